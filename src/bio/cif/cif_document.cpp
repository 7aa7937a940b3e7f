#include "bio/cif/cif_document.hpp"
#include "bio/cif/cif_tokenizer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvex::bio {
namespace {

using errors::CifErrorKind;
using errors::CifReadError;

enum class CifTokenKind : std::uint8_t { DataHeader, Global, Loop, SaveStart, SaveEnd, Stop, Tag, Value };

struct CifToken {
  CifTokenKind kind = CifTokenKind::Value;
  // The raw token; the name for headers and frames. Held as pointer and
  // size: g++ builds a string_view on the stack and reloads it whole, a
  // store-forwarding stall on every token.
  const char* begin = nullptr;
  std::size_t size = 0;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  [[nodiscard]] std::string_view text() const { return {begin, size}; }
  void set_text(const char* from, std::size_t length) {
    begin = from;
    size = length;
  }
};

char cif_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string cif_lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = cif_lower(c);
  return lowered;
}

bool cif_starts_with_folded(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    if (cif_lower(text[i]) != lower_prefix[i]) return false;
  }
  return true;
}

bool cif_equals_folded(std::string_view text, std::string_view lower_word) {
  return text.size() == lower_word.size() && cif_starts_with_folded(text, lower_word);
}

// Byte classes of the tokenizer.
enum : std::uint8_t { kCifOther = 0, kCifBlank = 1, kCifNewline = 2, kCifHash = 3, kCifBad = 4 };

constexpr std::array<std::uint8_t, 256> cif_byte_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) classes[c] = (c >= '!' && c <= '~') ? kCifOther : kCifBad;
  classes['\t'] = classes['\r'] = classes[' '] = kCifBlank;
  classes['\n'] = kCifNewline;
  classes['#'] = kCifHash;
  return classes;
}
constexpr std::array<std::uint8_t, 256> kCifByteClass = cif_byte_classes();

// The bytes that may open a plain unquoted value: printable, and none of
// the bytes that open comments, tags, quotes, text fields or frame codes.
constexpr std::array<bool, 256> cif_plain_starts() {
  std::array<bool, 256> starts{};
  for (int c = '!'; c <= '~'; ++c) starts[c] = true;
  for (const char c : {'#', '_', '\'', '"', '$', ';'}) starts[static_cast<unsigned char>(c)] = false;
  return starts;
}
constexpr std::array<bool, 256> kCifPlainStart = cif_plain_starts();

// Most of a CIF text is short unquoted tokens separated by runs of spaces,
// so both are scanned eight bytes at a time: the lowest flagged byte of a
// word ends the run exactly (the borrow of the subtraction tricks only ever
// flags bytes above a true hit).
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr bool kSwarScan = std::endian::native == std::endian::little;

std::uint64_t load_word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The high bit of every byte that is not a space.
std::uint64_t non_space_bytes(std::uint64_t word) {
  const std::uint64_t x = word ^ (kEveryByte * ' ');
  return (((x & ~kHighBits) + ~kHighBits) | x) & kHighBits;
}

// The high bit of the first byte outside '!'..'~' (and perhaps of later ones).
std::uint64_t non_printable_bytes(std::uint64_t word) {
  const std::uint64_t below = (word - kEveryByte * '!') & ~word & kHighBits;
  const std::uint64_t del = word ^ (kEveryByte * 0x7F);
  return below | ((del - kEveryByte) & ~del & kHighBits) | (word & kHighBits);
}

std::size_t skip_spaces(const char* bytes, std::size_t at, std::size_t n) {
  if constexpr (kSwarScan) {
    for (; at + 8 <= n; at += 8) {
      if (const std::uint64_t hit = non_space_bytes(load_word(bytes + at))) return at + std::countr_zero(hit) / 8;
    }
  }
  while (at < n && bytes[at] == ' ') ++at;
  return at;
}

std::size_t skip_printable(const char* bytes, std::size_t at, std::size_t n) {
  if constexpr (kSwarScan) {
    for (; at + 8 <= n; at += 8) {
      if (const std::uint64_t hit = non_printable_bytes(load_word(bytes + at))) return at + std::countr_zero(hit) / 8;
    }
  }
  while (at < n && static_cast<unsigned char>(bytes[at] - '!') <= '~' - '!') ++at;
  return at;
}

// The blanks, line feeds and bytes outside printable ASCII that are no
// blank among the 64 bytes from `at`, bit i standing for byte i.
struct CifBlockMasks {
  std::uint64_t blank = 0;
  std::uint64_t newline = 0;
  std::uint64_t bad = 0;
};

#if defined(__SSE2__)

CifBlockMasks cif_block_masks(const char* at) {
  std::uint64_t blank = 0, newline = 0, printable = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    const __m128i lf = _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'));
    const __m128i blanks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), lf),
                                        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\t')),
                                                     _mm_cmpeq_epi8(x, _mm_set1_epi8('\r'))));
    // Signed bytes: everything from 0x80 up is negative, so below '!'.
    const __m128i shown = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(' ')), _mm_cmplt_epi8(x, _mm_set1_epi8(0x7F)));
    const int shift = 16 * part;
    blank |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(blanks))} << shift;
    newline |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lf))} << shift;
    printable |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(shown))} << shift;
  }
  return {blank, newline, ~(blank | printable)};
}
#else
CifBlockMasks cif_block_masks(const char* at) {
  CifBlockMasks masks;
  for (unsigned i = 0; i < 64; ++i) {
    const std::uint8_t kind = kCifByteClass[static_cast<unsigned char>(at[i])];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (kind == kCifBlank || kind == kCifNewline) masks.blank |= bit;
    if (kind == kCifNewline) masks.newline |= bit;
    if (kind == kCifBad) masks.bad |= bit;
  }
  return masks;
}
#endif

// The first `quote` or line feed from `at`, or `n`.
std::size_t find_quote_or_feed(const char* bytes, std::size_t at, std::size_t n, char quote) {
#if defined(__SSE2__)
  const __m128i quotes = _mm_set1_epi8(quote);
  const __m128i feeds = _mm_set1_epi8('\n');
  for (; at + 16 <= n; at += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    if (const int hit = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, quotes), _mm_cmpeq_epi8(x, feeds)))) {
      return at + static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(hit)));
    }
  }
#endif
  while (at < n && bytes[at] != quote && bytes[at] != '\n') ++at;
  return at;
}

// The UTF-8 continuation bytes among [from, to).
std::uint64_t continuation_bytes(const char* bytes, std::size_t from, std::size_t to) {
  std::uint64_t count = 0;
#if defined(__SSE2__)
  // As signed bytes, 0x80 to 0xBF are the ones below 0xC0 (-64).
  for (; from + 16 <= to; from += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    count += static_cast<unsigned>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(x, _mm_set1_epi8(-64))))));
  }
#endif
  for (; from < to; ++from) count += (static_cast<unsigned char>(bytes[from]) & 0xC0) == 0x80;
  return count;
}

// Columns are counted lazily from the start of the line: a character of
// several UTF-8 bytes inside a quoted string or text field counts once
// (`wide_` holds the bytes it adds beyond one), every other byte once.
class CifTokenizer {
 public:
  CifTokenizer(std::string_view text, std::string_view source) : text_(text), source_(source) {}

  enum class Scan : std::uint8_t { Token, End, Fault };

  // Reads the next token into `token`. After a fault, `fault()` holds it.
  Scan scan(CifToken& token) {
    skip_blanks_and_comments();
    if (at_ >= text_.size()) return Scan::End;
    if (plain_word(token)) return Scan::Token;
    return next_token(token) ? Scan::Token : Scan::Fault;
  }
  [[nodiscard]] CifReadError fault() const { return *fault_; }

  // Reads the next token into `token`; false at the end of the text.
  std::expected<bool, CifReadError> next(CifToken& token) {
    switch (scan(token)) {
      case Scan::Token: return true;
      case Scan::End: return false;
      case Scan::Fault: break;
    }
    return std::unexpected(fault());
  }

  // Appends the values ahead that are plain unquoted words, as `scan` would
  // read them, until `values` holds `limit`; stops in front of anything
  // else (quotes, text fields, comments, tags, keywords, bad bytes, the end)
  // and leaves it to `scan`. The body of a large loop is almost all such
  // words, and taking them here spares the token record and its dispatch;
  // where the processor allows, 64 bytes are classified at once and their
  // words taken from the masks.
  void scan_plain_values(std::vector<CifValue>& values, std::size_t limit) {
    std::size_t left = limit > values.size() ? limit - values.size() : 0;
    while (left > 0) {
#if defined(__SSE2__)
      if (at_ + 64 <= text_.size()) {
        const Block block = plain_values_in_block(values, left);
        if (block == Block::Stop) return;
        if (block == Block::Next) continue;
      }
#endif
      if (!plain_value(values)) return;
      --left;
    }
  }

 private:
  // Whether a plain word of `size` bytes at `at` may be a keyword: only
  // words starting d, l, s or g can be data_, loop_, save_, stop_ or
  // global_.
  [[nodiscard]] bool maybe_keyword(std::size_t at, std::size_t size) const {
    if (size < 5 || (text_[at + 4] != '_' && size != 7)) return false;
    const char folded = cif_lower(text_[at]);
    return folded == 'd' || folded == 'l' || folded == 's' || folded == 'g';
  }

  void push_plain(std::vector<CifValue>& values, std::size_t at, std::size_t size) const {
    values.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(line_),
                      static_cast<std::uint32_t>(at - line_start_ + 1 - wide_)});
  }

  // Skips the blanks ahead and takes one plain word; false, with the
  // cursor on what lies ahead, when that is no plain word.
  bool plain_value(std::vector<CifValue>& values) {
    const std::size_t n = text_.size();
    const char* bytes = text_.data();
    std::size_t at = at_;
    while (true) {
      at = skip_spaces(bytes, at, n);
      if (at >= n) break;
      const auto first = static_cast<unsigned char>(bytes[at]);
      if (kCifPlainStart[first]) {
        const std::size_t end = skip_printable(bytes, at, n);
        if ((end < n && kCifByteClass[static_cast<unsigned char>(bytes[end])] == kCifBad) ||
            maybe_keyword(at, end - at)) {
          break;
        }
        push_plain(values, at, end - at);
        at_ = end;
        return true;
      }
      if (first == '\n') {
        new_line_at(at);
      } else if (first != '\t' && first != '\r') {
        break;
      }
      ++at;
    }
    at_ = at;
    return false;
  }

#if defined(__SSE2__)
  // Next: the block's words are taken and the cursor moved on; Stop: the
  // cursor is on what is no plain word, or `left` ran out; Word: a word
  // longer than the block lies ahead, for `plain_value`.
  enum class Block : std::uint8_t { Next, Stop, Word };

  // The words that lie whole in the 64 bytes from the cursor (a word ends
  // at a blank; the byte before the cursor is a blank or the end of a
  // token, so a word can start at the cursor).
  Block plain_values_in_block(std::vector<CifValue>& values, std::size_t& left) {
    const std::size_t at = at_;
    const CifBlockMasks masks = cif_block_masks(text_.data() + at);
    const unsigned first_bad = masks.bad == 0 ? 64 : static_cast<unsigned>(std::countr_zero(masks.bad));
    std::uint64_t starts = ~masks.blank & ((masks.blank << 1) | 1);
    std::uint64_t feeds = masks.newline;  // the line feeds not yet counted
    // Moves the line count past the line feeds among `passed`.
    const auto count_lines = [&](std::uint64_t passed) {
      line_ += static_cast<std::uint64_t>(std::popcount(passed));
      line_start_ = at + 64 - static_cast<unsigned>(std::countl_zero(passed));
      wide_ = 0;
      feeds &= ~passed;
    };
    // The block holds at most 32 words: their places are written straight
    // into room made for them, and the room left over is given back.
    const std::size_t first = values.size();
    values.resize(first + std::min<std::size_t>(left, 32));
    CifValue* out = values.data() + first;
    CifValue* const room_end = values.data() + values.size();
    Block result = Block::Next;
    std::size_t next = at + 64;
    while (starts != 0) {
      const unsigned start = static_cast<unsigned>(std::countr_zero(starts));
      if (const std::uint64_t passed = feeds & ((std::uint64_t{1} << start) - 1)) count_lines(passed);
      const std::uint64_t after = masks.blank >> start;
      if (after == 0) {
        next = at + start;
        result = start == 0 ? Block::Word : Block::Next;
        break;
      }
      const unsigned end = start + static_cast<unsigned>(std::countr_zero(after));
      if (end > first_bad || !kCifPlainStart[static_cast<unsigned char>(text_[at + start])] ||
          maybe_keyword(at + start, end - start)) {
        next = at + start;
        result = Block::Stop;
        break;
      }
      *out++ = {static_cast<std::uint32_t>(at + start), end - start, static_cast<std::uint32_t>(line_),
                static_cast<std::uint32_t>(at + start - line_start_ + 1 - wide_)};
      if (out == room_end) {
        next = at + end;
        // Out of room: the words of 64 bytes are at most 32, so only
        // `left` can have run out.
        result = static_cast<std::size_t>(out - (values.data() + first)) == left ? Block::Stop : Block::Next;
        break;
      }
      starts &= starts - 1;
    }
    if (starts == 0 && feeds != 0) count_lines(feeds);
    left -= static_cast<std::size_t>(out - (values.data() + first));
    values.resize(static_cast<std::size_t>(out - values.data()));
    at_ = next;
    return result;
  }
#endif

  CifReadError syntax(std::string message, std::uint64_t line, std::uint64_t column) const {
    return CifReadError(CifErrorKind::Syntax, std::string(source_), line, column == 0 ? 0 : column - 1,
                        std::move(message));
  }

  [[nodiscard]] std::uint64_t column() const { return at_ - line_start_ + 1 - wide_; }

  void new_line_at(std::size_t newline) {
    ++line_;
    line_start_ = newline + 1;
    wide_ = 0;
  }

  // The byte classes of the 64 bytes from `window_` (past the end of the
  // text, spaces): blanks, line feeds and the ends of plain words are found
  // from them while the cursor stays inside, most tokens with no byte loop.
  // They depend on the text alone, so any step may move the cursor.
  void load_window(std::size_t at) {
    window_ = at;
    if (at + 64 <= text_.size()) {
      masks_ = cif_block_masks(text_.data() + at);
      return;
    }
    char padded[64];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, text_.data() + at, text_.size() - at);
    masks_ = cif_block_masks(padded);
  }

  // The offset of `at` in the window, which is moved to `at` when it lies
  // outside (below it too: the difference then wraps to a large value).
  unsigned window_offset(std::size_t at) {
    if (at - window_ >= 64) load_window(at);
    return static_cast<unsigned>(at - window_);
  }

  // Counts the line feeds of `feeds`, bit i standing for byte `from` + i.
  void pass_lines(std::uint64_t feeds, std::size_t from) {
    if (feeds == 0) return;
    // Mostly one (and a population count is a library call on plain x86-64).
    line_ += (feeds & (feeds - 1)) == 0 ? 1 : static_cast<std::uint64_t>(std::popcount(feeds));
    line_start_ = from + 64 - static_cast<unsigned>(std::countl_zero(feeds));
    wide_ = 0;
  }

  // Leaves the cursor on the first byte of a token, inside the window, or
  // at the end of the text.
  void skip_blanks_and_comments() {
    const std::size_t n = text_.size();
    std::size_t at = at_;
    while (at < n) {
      const unsigned offset = window_offset(at);
      const std::uint64_t feeds = masks_.newline >> offset;
      const std::uint64_t shown = ~masks_.blank >> offset;
      if (shown == 0) {
        pass_lines(feeds, at);
        at = window_ + 64;
        continue;
      }
      const auto skip = static_cast<unsigned>(std::countr_zero(shown));
      pass_lines(feeds & ((std::uint64_t{1} << skip) - 1), at);
      at += skip;
      if (text_[at] != '#') break;
      // A comment runs to the line feed, which the next step counts.
      if (const std::uint64_t feed = feeds >> skip) {
        at += static_cast<unsigned>(std::countr_zero(feed));
        continue;
      }
      const std::size_t beyond = window_ + 64;
      const void* newline = beyond >= n ? nullptr : std::memchr(text_.data() + beyond, '\n', n - beyond);
      at = newline == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(newline) - text_.data());
    }
    at_ = std::min(at, n);
  }

  // The common token, read from the window alone: a plain value that can
  // be no keyword, or a tag, ending inside the window at a blank. Anything
  // else (keywords, quotes, text fields, faults, words running past the
  // window) is left to `next_token`. The cursor is on the token's first
  // byte, inside the window.
  bool plain_word(CifToken& token) {
    const std::size_t at = at_;
    const char* word = text_.data() + at;
    const auto first = static_cast<unsigned char>(*word);
    const bool tag = first == '_';
    if (!kCifPlainStart[first] && !tag) return false;
    const auto offset = static_cast<unsigned>(at - window_);
    const std::uint64_t blanks = masks_.blank >> offset;
    const std::uint64_t ends = blanks | (masks_.bad >> offset);
    if (ends == 0) return false;
    const auto size = static_cast<unsigned>(std::countr_zero(ends));
    if (((blanks >> size) & 1) == 0) return false;
    if (tag ? size == 1 : (size >= 5 && (word[4] == '_' || size == 7))) return false;
    const std::uint64_t column = at - line_start_ + 1 - wide_;
    at_ = at + size;
    token.kind = tag ? CifTokenKind::Tag : CifTokenKind::Value;
    token.begin = word;
    token.size = size;
    token.line = line_;
    token.column = column;
    return true;
  }

  // Bytes [from, to) of a quoted string or text-field line, none a newline.
  void count_wide(std::size_t from, std::size_t to) { wide_ += continuation_bytes(text_.data(), from, to); }

  // Fills `token` in place, or records the fault and answers false.
  bool next_token(CifToken& token) {
    const std::size_t start = at_;
    token.kind = CifTokenKind::Value;
    token.line = line_;
    token.column = column();
    const auto first = static_cast<unsigned char>(text_[at_]);
    if (first == ';' && token.column == 1) {
      ++at_;
      while (true) {
        const std::size_t newline = text_.find('\n', at_);
        if (newline == std::string_view::npos) return fail(syntax("unterminated text field", token.line, 0));
        new_line_at(newline);
        at_ = newline + 1;
        if (at_ < text_.size() && text_[at_] == ';') {
          ++at_;
          break;
        }
      }
      token.set_text(text_.data() + start, at_ - start);
      return true;
    }
    if (first == '\'' || first == '"') {
      std::size_t k = at_ + 1;
      while (true) {
        const std::size_t quote = find_quote_or_feed(text_.data(), k, text_.size(), static_cast<char>(first));
        if (quote == text_.size() || text_[quote] == '\n') {
          const std::size_t end = quote;
          count_wide(at_, end);
          at_ = end;
          const std::string message = first == '\'' ? "unterminated 'string'" : "unterminated \"string\"";
          return fail(syntax(message, token.line, column()));
        }
        k = quote + 1;
        if (k >= text_.size()) break;
        const std::uint8_t after = kCifByteClass[static_cast<unsigned char>(text_[k])];
        if (after == kCifBlank || after == kCifNewline || after == kCifHash) break;
      }
      count_wide(at_, k);
      at_ = k;
      token.set_text(text_.data() + start, at_ - start);
      return true;
    }
    if (kCifByteClass[first] == kCifBad) {
      return fail(syntax("unexpected non-ASCII byte outside a quoted/text value", line_, column()));
    }
    const std::size_t n = text_.size();
    const char* bytes = text_.data();
    // The word ends at the first byte outside printable ASCII; the cursor
    // is inside the window, and a word running past it is looked at again
    // from its start.
    unsigned offset = static_cast<unsigned>(at_ - window_);
    std::uint64_t ends = (masks_.blank | masks_.bad) >> offset;
    if (ends == 0 && offset != 0) {
      load_window(at_);
      offset = 0;
      ends = masks_.blank | masks_.bad;
    }
    at_ = ends != 0 ? at_ + static_cast<unsigned>(std::countr_zero(ends)) : skip_printable(bytes, window_ + 64, n);
    if (at_ < n && kCifByteClass[static_cast<unsigned char>(bytes[at_])] == kCifBad) {
      return fail(syntax("unexpected non-ASCII byte in unquoted value", token.line, column()));
    }
    const std::string_view word(bytes + start, at_ - start);
    token.set_text(word.data(), word.size());
    if (word[0] != '_' && word[0] != '$' && word.size() >= 5 && (word[4] == '_' || word.size() == 7)) {
      if (cif_starts_with_folded(word, "data_")) {
        token.kind = CifTokenKind::DataHeader;
        token.set_text(word.data() + 5, word.size() - 5);
      } else if (cif_equals_folded(word, "loop_")) {
        token.kind = CifTokenKind::Loop;
      } else if (cif_equals_folded(word, "save_")) {
        token.kind = CifTokenKind::SaveEnd;
        token.size = 0;
      } else if (cif_starts_with_folded(word, "save_")) {
        token.kind = CifTokenKind::SaveStart;
        token.set_text(word.data() + 5, word.size() - 5);
      } else if (cif_equals_folded(word, "stop_")) {
        token.kind = CifTokenKind::Stop;
      } else if (cif_equals_folded(word, "global_")) {
        token.kind = CifTokenKind::Global;
      }
    } else if (word[0] == '_' && word.size() > 1) {
      token.kind = CifTokenKind::Tag;
    } else if (word[0] == '$' || (word.size() == 1 && word[0] == '_')) {
      std::string message = "invalid unquoted CIF token \"";
      for (const char c : word) {
        if (c == '"' || c == '\\') message.push_back('\\');
        message.push_back(c);
      }
      message.push_back('"');
      return fail(syntax(std::move(message), token.line, token.column));
    }
    return true;
  }

  bool fail(CifReadError error) {
    fault_.emplace(std::move(error));
    return false;
  }

  std::string_view text_;
  std::string_view source_;
  std::size_t at_ = 0;
  std::uint64_t line_ = 1;
  std::size_t line_start_ = 0;
  std::uint64_t wide_ = 0;
  // No window yet: every offset lies outside.
  std::size_t window_ = text_.size() + 64;
  CifBlockMasks masks_;
  std::optional<CifReadError> fault_;
};

// The longest prefix the tags share under ASCII case folding, in the first
// tag's letters.
std::string cif_common_prefix(const std::vector<std::string>& tags) {
  std::size_t length = tags.front().size();
  for (const std::string& tag : tags) {
    std::size_t k = 0;
    while (k < length && k < tag.size() && cif_lower(tag[k]) == cif_lower(tags.front()[k])) ++k;
    length = k;
  }
  return tags.front().substr(0, length);
}

// Tokens are read one ahead of the parser. A parse error found before the
// end is reported only when the rest of the text tokenizes, so a token
// fault anywhere in the text wins, as if the whole text were tokenized
// first.
class CifParser {
 public:
  CifParser(std::string_view text, std::string_view source) : tokens_(text, source), text_(text), source_(source) {}

  std::expected<CifDocument, CifReadError> run(CifDocument& document) {
    auto built = blocks(document);
    if (built) return std::move(document);
    if (token_fault_) return std::unexpected(std::move(built.error()));
    CifToken rest;
    while (true) {
      auto more = tokens_.next(rest);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return std::unexpected(std::move(built.error()));
    }
  }

 private:
  using Step = std::expected<void, CifReadError>;

  CifReadError syntax(std::string message, std::uint64_t line, std::uint64_t column) const {
    return CifReadError(CifErrorKind::Syntax, std::string(source_), line, column, std::move(message));
  }
  CifReadError syntax_at(std::string message, const CifToken& token) const {
    return syntax(std::move(message), token.line, token.column == 0 ? 0 : token.column - 1);
  }

  // Whether a token is ahead; false at the end and on a token fault
  // (`token_fault_` set, the fault kept by the tokenizer).
  bool has_token() {
    if (has_ahead_) return true;
    if (ended_ || token_fault_) return false;
    switch (tokens_.scan(ahead_)) {
      case CifTokenizer::Scan::Token:
        has_ahead_ = true;
        last_line_ = ahead_.line;
        return true;
      case CifTokenizer::Scan::End:
        ended_ = true;
        return false;
      case CifTokenizer::Scan::Fault:
        token_fault_ = true;
        return false;
    }
    return false;
  }

  // The token ahead, or null at the end.
  std::expected<const CifToken*, CifReadError> peek() {
    if (has_token()) return &ahead_;
    if (token_fault_) return std::unexpected(tokens_.fault());
    return nullptr;
  }
  void take() { has_ahead_ = false; }

  // The text is below 4 GiB, so its offsets, lines and columns fit.
  [[nodiscard]] CifValue value_of(const CifToken& token) const {
    return {static_cast<std::uint32_t>(token.begin - text_.data()), static_cast<std::uint32_t>(token.size),
            static_cast<std::uint32_t>(token.line), static_cast<std::uint32_t>(token.column)};
  }

  // A loop's values grow one array; once it is clearly large it is sized
  // for the rows up to the next line that starts a tag, keyword or comment,
  // so the values of a big table are neither copied over and over nor
  // faulted in twice. The guess only sizes the array.
  void reserve_loop(CifLoop& loop, const CifToken& next, std::size_t loop_start) const {
    const std::size_t at = static_cast<std::size_t>(next.begin - text_.data());
    const std::size_t end = likely_loop_end(at);
    const std::size_t read = at > loop_start ? at - loop_start : 1;
    const std::size_t count = loop.values.size();
    loop.values.reserve(count + (end - at) / read * count + (end - at) % read * count / read + loop.tags.size());
  }

  [[nodiscard]] std::size_t likely_loop_end(std::size_t at) const {
    const char* bytes = text_.data();
    const std::size_t n = text_.size();
    while (at < n) {
      const void* newline = std::memchr(bytes + at, '\n', n - at);
      if (newline == nullptr) return n;
      at = static_cast<std::size_t>(static_cast<const char*>(newline) - bytes) + 1;
      if (at >= n) return n;
      const char c = bytes[at];
      if (c == '_' || c == '#') return at;
      const std::string_view line(bytes + at, std::min<std::size_t>(n - at, 7));
      if (cif_starts_with_folded(line, "loop_") || cif_starts_with_folded(line, "data_") ||
          cif_starts_with_folded(line, "save_") || cif_starts_with_folded(line, "stop_") ||
          cif_starts_with_folded(line, "global_")) {
        return at;
      }
    }
    return n;
  }

  Step blocks(CifDocument& document) {
    auto first = peek();
    if (!first) return std::unexpected(std::move(first.error()));
    if (*first == nullptr) return std::unexpected(syntax("expected block header (data_)", 1, 0));
    while (true) {
      auto header = peek();
      if (!header) return std::unexpected(std::move(header.error()));
      if (*header == nullptr) return {};
      const CifToken token = **header;
      if (token.kind != CifTokenKind::DataHeader && token.kind != CifTokenKind::Global) {
        return std::unexpected(syntax_at("expected block header (data_)", token));
      }
      take();
      CifBlock block;
      block.name = token.kind == CifTokenKind::Global ? std::string()
                   : token.size == 0                   ? std::string(" ")
                                                       : std::string(token.text());
      block.line = token.line;
      block.source = text_;
      if (auto items = parse_items(block.items, false); !items) return items;
      document.blocks.push_back(std::move(block));
    }
  }

  Step parse_items(std::vector<CifItem>& items, bool in_frame) {
    while (true) {
      auto ahead = peek();
      if (!ahead) return std::unexpected(std::move(ahead.error()));
      if (*ahead == nullptr) break;
      const CifToken token = **ahead;
      switch (token.kind) {
        case CifTokenKind::Tag: {
          take();
          CifPair pair{std::string(token.text()), std::nullopt, token.line};
          auto next = peek();
          if (!next) return std::unexpected(std::move(next.error()));
          if (*next != nullptr) {
            if ((*next)->kind == CifTokenKind::Value) {
              pair.value = value_of(**next);
              take();
            } else if ((*next)->column != 1) {
              return std::unexpected(syntax_at("parse error after tag", **next));
            }
          }
          items.push_back({std::move(pair)});
          break;
        }
        case CifTokenKind::Loop: {
          take();
          auto next = peek();
          if (!next) return std::unexpected(std::move(next.error()));
          if (*next == nullptr) return std::unexpected(syntax("loop_ without tags", token.line, 0));
          if ((*next)->kind != CifTokenKind::Tag) return std::unexpected(syntax_at("loop_ without tags", **next));
          CifLoop loop;
          loop.line = token.line;
          loop.source = text_;
          while (true) {
            auto tag = peek();
            if (!tag) return std::unexpected(std::move(tag.error()));
            if (*tag == nullptr || (*tag)->kind != CifTokenKind::Tag) break;
            loop.tags.emplace_back((*tag)->text());
            take();
          }
          std::size_t loop_start = 0;
          while (has_token()) {
            if (ahead_.kind == CifTokenKind::Stop) {
              take();
              break;
            }
            if (ahead_.kind != CifTokenKind::Value) break;
            if (loop.values.empty()) {
              loop_start = static_cast<std::size_t>(ahead_.begin - text_.data());
            } else if (loop.values.size() == kReserveAfter) {
              reserve_loop(loop, ahead_, loop_start);
            }
            loop.values.push_back(value_of(ahead_));
            take();
            tokens_.scan_plain_values(loop.values, loop.values.size() < kReserveAfter ? kReserveAfter : SIZE_MAX);
            last_line_ = loop.values.back().line;
          }
          if (token_fault_) return std::unexpected(tokens_.fault());
          if (loop.values.size() % loop.tags.size() != 0) {
            return std::unexpected(
                syntax("Wrong number of values in loop " + cif_common_prefix(loop.tags) + "*", loop.line, 0));
          }
          items.push_back({std::move(loop)});
          break;
        }
        case CifTokenKind::SaveStart: {
          if (in_frame) return std::unexpected(syntax_at("nested or unnamed save_ frame", token));
          take();
          CifFrame frame{std::string(token.text()), {}, token.line};
          if (auto inner = parse_items(frame.items, true); !inner) return inner;
          items.push_back({std::move(frame)});
          break;
        }
        case CifTokenKind::SaveEnd:
          if (!in_frame) return std::unexpected(syntax_at("parse error", token));
          take();
          return {};
        case CifTokenKind::DataHeader:
        case CifTokenKind::Global:
          if (in_frame) return std::unexpected(syntax_at("parse error", token));
          return {};
        case CifTokenKind::Stop:
        case CifTokenKind::Value:
          return std::unexpected(syntax_at("parse error", token));
      }
    }
    if (in_frame) return std::unexpected(syntax("unterminated save_ frame", last_line_, 0));
    return {};
  }

  static constexpr std::size_t kReserveAfter = 4096;

  CifTokenizer tokens_;
  std::string_view text_;
  std::string_view source_;
  CifToken ahead_;
  bool has_ahead_ = false;
  bool ended_ = false;
  bool token_fault_ = false;
  std::uint64_t last_line_ = 1;
};

std::optional<CifReadError> cif_missing_value(const std::vector<CifItem>& items, std::string_view source) {
  for (const CifItem& item : items) {
    if (const auto* pair = std::get_if<CifPair>(&item.value); pair && !pair->value) {
      return CifReadError(CifErrorKind::MissingValue, std::string(source), pair->line, 1,
                          pair->tag + " has no value");
    }
    if (const auto* frame = std::get_if<CifFrame>(&item.value)) {
      if (auto missing = cif_missing_value(frame->items, source)) return missing;
    }
  }
  return std::nullopt;
}

std::optional<CifReadError> cif_duplicate_names(const CifDocument& document) {
  const auto duplicate = [&](std::uint64_t line, std::string message) {
    return CifReadError(CifErrorKind::DuplicateName, document.source_name, line, 1, std::move(message));
  };
  std::unordered_set<std::string> block_names;
  for (const CifBlock& block : document.blocks) {
    if (!block_names.insert(cif_lowered(block.name)).second && !block.name.empty()) {
      return duplicate(block.line, "duplicate block name: " + block.name);
    }
  }
  for (const CifBlock& block : document.blocks) {
    std::unordered_set<std::string> tags, frames;
    for (const CifItem& item : block.items) {
      if (const auto* pair = std::get_if<CifPair>(&item.value)) {
        if (!tags.insert(cif_lowered(pair->tag)).second) return duplicate(pair->line, "duplicate tag " + pair->tag);
      } else if (const auto* loop = std::get_if<CifLoop>(&item.value)) {
        for (const std::string& tag : loop->tags) {
          if (!tags.insert(cif_lowered(tag)).second) return duplicate(loop->line, "duplicate tag " + tag);
        }
      } else if (const auto* frame = std::get_if<CifFrame>(&item.value)) {
        if (!frames.insert(cif_lowered(frame->name)).second) {
          return duplicate(frame->line, "duplicate save_" + frame->name);
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::uint64_t, errors::CifReadError> count_cif_tokens(std::string_view text,
                                                                    std::string_view source_name) {
  CifTokenizer tokens(text, source_name);
  CifToken token;
  std::uint64_t count = 0;
  while (true) {
    switch (tokens.scan(token)) {
      case CifTokenizer::Scan::Token: ++count; break;
      case CifTokenizer::Scan::End: return count;
      case CifTokenizer::Scan::Fault: return std::unexpected(tokens.fault());
    }
  }
}

namespace {

// Parses `text`, which the document's values view; `storage`, when given,
// holds `text` and goes to the document.
std::expected<CifDocument, errors::CifReadError> parse_cif_text(std::string_view text, std::string_view source_name,
                                                                std::unique_ptr<std::string> storage) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(CifReadError(CifErrorKind::Syntax, std::string(source_name), 1, 0,
                                        "CIF text of 4 GiB or more"));
  }
  CifDocument document;
  document.source_name = std::string(source_name);
  document.text_storage = std::move(storage);
  auto parsed = CifParser(text, source_name).run(document);
  if (!parsed) return parsed;
  for (const CifBlock& block : parsed->blocks) {
    if (auto missing = cif_missing_value(block.items, source_name)) return std::unexpected(std::move(*missing));
  }
  if (auto duplicate = cif_duplicate_names(*parsed)) return std::unexpected(std::move(*duplicate));
  return parsed;
}

}  // namespace

std::expected<CifDocument, errors::CifReadError> parse_cif(std::string_view text, std::string_view source_name) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return parse_cif_text(text, source_name, nullptr);
  auto storage = std::make_unique<std::string>(text);
  const std::string_view kept = *storage;
  return parse_cif_text(kept, source_name, std::move(storage));
}

std::expected<CifDocument, errors::CifReadError> parse_cif_viewing(std::string_view text,
                                                                   std::string_view source_name) {
  return parse_cif_text(text, source_name, nullptr);
}

}  // namespace tarvex::bio
