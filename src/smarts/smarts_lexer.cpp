/*
 * Turns SMARTS text into grammar tokens in two passes. `tokenize_smarts_text` trims the window,
 * the scanner cuts it into byte-level tokens, and the stream builder folds those into the tokens
 * the grammar reads. The scanner keeps a stack of nesting contexts whose top decides how a letter
 * is read. The builder relies on the order the scanner keeps: a Start token first and, if there is
 * a bad byte, that byte last.
 */
#include "smarts/smarts_lexer.hpp"

#include <array>
#include <string>

#include "model/invariant.hpp"

namespace tarvex::smarts {
namespace {

// Element symbols that only brackets know, tried in this order; the first
// match wins (so "Uut" before "U", "Sc" before "S" is never tried here since
// the organic symbols are read by the molecule-level rules).
constexpr std::array<std::string_view, 105> kBracketElements = {
    "Uut", "Uup", "He", "Li", "Be", "Ne", "Na", "Mg", "Al", "Si", "Ar", "Ca", "Sc", "Ti", "Cr",
    "Mn",  "Co",  "Fe", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Kr", "Rb", "Sr", "Zr", "Nb",
    "Mo",  "Tc",  "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "Xe", "Cs", "Ba", "La",
    "Ce",  "Pr",  "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf",
    "Ta",  "Re",  "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra",
    "Ac",  "Th",  "Pa", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf",
    "Db",  "Sg",  "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Fl", "Lv", "K",  "V",  "Y",  "W",  "U"};

// What an opening character pushes on the scanner's stack. Only the top entry decides how a letter
// is read: in [$(Co)] the "$(" puts kRecursion above kBracket, so "Co" is read as C and then o,
// while [Co] is one cobalt symbol. kMolecule is the bottom entry and is not popped.
enum Context : std::uint8_t { kMolecule = 0, kBracket = 1, kGroup = 2, kRecursion = 3 };

// Indexed by the numeric value of ScanKind in `debug_string`, so the order must follow the enum
// exactly. The names also end up in the error text that `unexpected_token` builds.
constexpr std::array<std::string_view, 34> kScanKindNames = {
    "Start",        "OrganicElement", "AromaticElement", "SimpleAtomQuery", "AtomElement",
    "AtomPrimitive", "BondSpec",      "DativeRight",     "DativeLeft",      "ChiralClass",
    "At",           "Hybridization",  "GroupOpen",       "GroupClose",      "BeginRecurse",
    "EndRecurse",   "AtomOpen",       "AtomClose",       "RangeOpen",       "RangeClose",
    "Colon",        "Underscore",     "Hash",            "Minus",           "Plus",
    "Separator",    "Percent",        "Digit",           "BadCharacter",    "Not",
    "Semi",         "And",            "Or",              "EndOfStream"};

// One pass from left to right, for a single use, since `run` moves the token vector out. Each
// `step` emits one token and consumes at least one byte, which ends the loop and bounds the token
// count.
class Scanner {
 public:
  explicit Scanner(const SmartsScanner& input)
      : src_(input.source), first_(input.first), end_(input.end), at_(input.first) {}

  std::expected<std::vector<SmartsScanToken>, SmartsParseError> run(ScanStart start) {
    tokens_.reserve((end_ - first_) + 2);
    SmartsScanToken head;
    head.kind = ScanKind::Start;
    head.start = start;
    head.span = span(at_, at_);
    tokens_.push_back(head);
    stack_.push_back(kMolecule);
    while (at_ < end_) {
      // A line feed or a bad byte ends the scan before the bracket check below, so "[C" followed
      // by a line feed comes back as tokens, and `StreamBuilder::bracket` is what reports the
      // missing "]".
      if (!step()) return std::move(tokens_);
    }
    // A kBracket entry left in the stack means that a "]" was missing, or came while a group or
    // recursive pattern was on top, as in [$(C]. Open parentheses are not reported here: "C(C"
    // scans normally. The offset is that of the last "[" scanned, 1 for "C[N".
    for (const std::uint8_t context : stack_) {
      if (context != kBracket) continue;
      std::size_t position = 0;
      for (auto it = tokens_.rbegin(); it != tokens_.rend(); ++it) {
        if (it->kind == ScanKind::AtomOpen) {
          position = it->span.rel_start;
          break;
        }
      }
      return std::unexpected(SmartsParseError::UnclosedBracket{position});
    }
    emit(ScanKind::EndOfStream, at_, at_);
    return std::move(tokens_);
  }

 private:
  [[nodiscard]] std::uint8_t byte(std::size_t i) const {
    return i < src_.size() ? static_cast<std::uint8_t>(src_[i]) : 0;
  }
  [[nodiscard]] std::size_t left() const { return end_ - at_; }
  [[nodiscard]] bool in_bracket() const { return stack_.back() == kBracket; }
  [[nodiscard]] SourceSpan span(std::size_t begin, std::size_t end) const {
    return SourceSpan{begin, end, begin - first_, end - first_};
  }

  SmartsScanToken& emit(ScanKind kind, std::size_t begin, std::size_t end) {
    SmartsScanToken token;
    token.kind = kind;
    token.span = span(begin, end);
    tokens_.push_back(token);
    return tokens_.back();
  }
  void emit_byte(ScanKind kind, std::size_t width, std::uint8_t value) {
    emit(kind, at_, at_ + width).byte = value;
    at_ += width;
  }
  void emit_text(ScanKind kind, std::size_t width) {
    emit(kind, at_, at_ + width).text = src_.substr(at_, width);
    at_ += width;
  }
  void emit_plain(ScanKind kind, std::size_t width) {
    emit(kind, at_, at_ + width);
    at_ += width;
  }
  // The length of the bracket-table symbol at the cursor, or 0. The table
  // is tried in order with the first match winning: its three-letter
  // symbols come first, then the two-letter ones, then K, V, Y, W and U.
  [[nodiscard]] std::size_t bracket_element_length() const {
    // Built once, on the first call: one flag per pair of capital and small letter, so "He" is
    // slot 7 * 26 + 4 = 186. Symbols of other lengths are skipped, so a one- or three-letter
    // symbol added to kBracketElements also needs a test of its own below.
    static const std::array<std::uint8_t, 26 * 26> two_letter = [] {
      std::array<std::uint8_t, 26 * 26> table{};
      for (const std::string_view symbol : kBracketElements) {
        if (symbol.size() == 2) table[(symbol[0] - 'A') * 26 + (symbol[1] - 'a')] = 1;
      }
      return table;
    }();
    const std::uint8_t c = byte(at_);
    if (c < 'A' || c > 'Z') return 0;
    // Tested first because "Uu" is no symbol: "Uut" would otherwise be read as U, and the "u"
    // after it would be a bad byte.
    if (c == 'U' && left() >= 3 && byte(at_ + 1) == 'u' &&
        (byte(at_ + 2) == 't' || byte(at_ + 2) == 'p')) {
      return 3;
    }
    if (left() >= 2) {
      const std::uint8_t d = byte(at_ + 1);
      if (d >= 'a' && d <= 'z' && two_letter[(c - 'A') * 26 + (d - 'a')] != 0) return 2;
    }
    return (c == 'K' || c == 'V' || c == 'Y' || c == 'W' || c == 'U') ? 1 : 0;
  }

  // Pops when the closing character matches the innermost context, and never the bottom entry, so
  // `stack_.back()` stays valid however many closers the input has. On a mismatch the stack is
  // left alone and the caller still emits its token.
  void pop_if(std::uint8_t context) {
    if (stack_.size() > 1 && stack_.back() == context) stack_.pop_back();
  }

  // One token; false when scanning stops (line feed or a bad byte).
  bool step() {
    // The order of the tests matters: bracket rules come before the shared letter rules, and
    // two-character forms before their first character alone. In a bracket "Sn" is tin; at
    // molecule level it is S and then n.
    const std::uint8_t c = byte(at_);
    if (c == '@') {
      // Spaces between "@" and a class are skipped: "@ TH" gives one ChiralClass token that spans
      // four bytes and has the text "TH". If no class follows, the cursor has not moved and a lone
      // "@" is emitted, so "@@" arrives as two At tokens.
      std::size_t next = at_ + 1;
      while (next < end_ && byte(next) == ' ') ++next;
      if (next + 2 <= end_) {
        const char pair[2] = {static_cast<char>(byte(next)), static_cast<char>(byte(next + 1))};
        const std::string_view cls(pair, 2);
        if (cls == "TH" || cls == "AL" || cls == "SP" || cls == "TB" || cls == "OH") {
          emit(ScanKind::ChiralClass, at_, next + 2).text = src_.substr(next, 2);
          at_ = next + 2;
          return true;
        }
      }
      emit_plain(ScanKind::At, 1);
      return true;
    }
    if (c == '\n') {
      emit_plain(ScanKind::EndOfStream, 1);
      return false;
    }
    if (in_bracket() && c == '$' && at_ + 1 < end_ && byte(at_ + 1) == '(') {
      stack_.push_back(kRecursion);
      emit_plain(ScanKind::BeginRecurse, 2);
      return true;
    }
    if (c == '(') {
      stack_.push_back(kGroup);
      emit_plain(ScanKind::GroupOpen, 1);
      return true;
    }
    if (c == ')') {
      // The stack top tells what a ")" ends. In [$(C(C)N)] the first one pops kGroup and the
      // second pops kRecursion, after which the bracket rules apply again.
      if (stack_.back() == kRecursion) {
        pop_if(kRecursion);
        emit_plain(ScanKind::EndRecurse, 1);
      } else {
        pop_if(kGroup);
        emit_plain(ScanKind::GroupClose, 1);
      }
      return true;
    }
    if (c == '[') {
      stack_.push_back(kBracket);
      emit_plain(ScanKind::AtomOpen, 1);
      return true;
    }
    if (c == ']') {
      pop_if(kBracket);
      emit_plain(ScanKind::AtomClose, 1);
      return true;
    }
    if (in_bracket()) {
      // Symbols are tried before the primitives below: [Rh] is rhodium, not R followed by h, while
      // in [R2] no symbol fits and R becomes an AtomPrimitive.
      if (const std::size_t length = bracket_element_length(); length > 0) {
        emit_text(ScanKind::AtomElement, length);
        return true;
      }
      if (left() >= 2) {
        const std::uint8_t d = byte(at_ + 1);
        if ((c == 's' && d == 'i') || (c == 'a' && d == 's') || (c == 's' && d == 'e') ||
            (c == 't' && d == 'e')) {
          emit_text(ScanKind::AromaticElement, 2);
          return true;
        }
      }
      switch (c) {
        case 'D': case 'R': case 'X': case 'Z': case 'd': case 'h':
        case 'k': case 'r': case 'v': case 'x': case 'z':
          emit_byte(ScanKind::AtomPrimitive, 1, c);
          return true;
        default:
          break;
      }
      if (c == '^' && at_ + 1 < end_ && byte(at_ + 1) >= '0' && byte(at_ + 1) <= '5') {
        emit_byte(ScanKind::Hybridization, 2, static_cast<std::uint8_t>(byte(at_ + 1) - '0'));
        return true;
      }
    }
    if (left() >= 2) {
      const std::uint8_t d = byte(at_ + 1);
      if ((c == 'C' && d == 'l') || (c == 'B' && d == 'r')) {
        emit_text(ScanKind::OrganicElement, 2);
        return true;
      }
    }
    switch (c) {
      case '*': case 'A': case 'a':
        emit_byte(ScanKind::SimpleAtomQuery, 1, c);
        return true;
      case 'B': case 'C': case 'N': case 'O': case 'F': case 'P': case 'S': case 'I':
        emit_text(ScanKind::OrganicElement, 1);
        return true;
      case 'H':
        emit_byte(ScanKind::AtomPrimitive, 1, c);
        return true;
      case 'b': case 'c': case 'n': case 'o': case 'p': case 's':
        emit_text(ScanKind::AromaticElement, 1);
        return true;
      default:
        break;
    }
    // Must come before the single "-", which would leave the ">" behind as a bad byte. A "<"
    // without "-" after it matches no rule and stops the scan.
    if (left() >= 2) {
      const std::uint8_t d = byte(at_ + 1);
      if (c == '-' && d == '>') {
        emit_plain(ScanKind::DativeRight, 2);
        return true;
      }
      if (c == '<' && d == '-') {
        emit_plain(ScanKind::DativeLeft, 2);
        return true;
      }
    }
    switch (c) {
      case '$': case '/': case '=': case '~':
        emit_byte(ScanKind::BondSpec, 1, c);
        return true;
      case '\\': {
        const std::size_t width = (at_ + 1 < end_ && byte(at_ + 1) == '\\') ? 2 : 1;
        emit_byte(ScanKind::BondSpec, width, c);
        return true;
      }
      case '!': emit_plain(ScanKind::Not, 1); return true;
      case '#': emit_plain(ScanKind::Hash, 1); return true;
      case '%': emit_plain(ScanKind::Percent, 1); return true;
      case '&': emit_plain(ScanKind::And, 1); return true;
      case '+': emit_plain(ScanKind::Plus, 1); return true;
      case ',': emit_plain(ScanKind::Or, 1); return true;
      case '-': emit_plain(ScanKind::Minus, 1); return true;
      case '.': emit_plain(ScanKind::Separator, 1); return true;
      case ':': emit_plain(ScanKind::Colon, 1); return true;
      case ';': emit_plain(ScanKind::Semi, 1); return true;
      case '_': emit_plain(ScanKind::Underscore, 1); return true;
      case '{': emit_plain(ScanKind::RangeOpen, 1); return true;
      case '}': emit_plain(ScanKind::RangeClose, 1); return true;
      default:
        break;
    }
    if (c >= '0' && c <= '9') {
      emit_byte(ScanKind::Digit, 1, static_cast<std::uint8_t>(c - '0'));
      return true;
    }
    // Whatever matched no rule, including a space or tab within the pattern, becomes the last
    // token. The scan ends without an error, so the next pass still gets the tokens before it and
    // its position.
    emit_byte(ScanKind::BadCharacter, 1, c);
    return false;
  }

  std::string_view src_;
  std::size_t first_;
  std::size_t end_;
  std::size_t at_;
  std::vector<std::uint8_t> stack_;
  std::vector<SmartsScanToken> tokens_;
};

// Walks the scan tokens by index. Most kinds map one to one; `ring_number` and `bracket` consume
// several and return the index to go on from, which is why their cases in `run` use `continue` to
// pass over the `++i`. `in_` is a reference, so the scanned vector must outlive the builder.
class StreamBuilder {
 public:
  StreamBuilder(std::string_view pattern, const std::vector<SmartsScanToken>& scanned)
      : pattern_(pattern), in_(scanned) {}

  std::expected<SmartsTokenStream, SmartsParseError> run() {
    out_.tokens.reserve(in_.size());
    std::size_t i = 1;  // the Start token is not carried over
    while (i < in_.size()) {
      const SmartsScanToken& t = in_[i];
      switch (t.kind) {
        case ScanKind::Start:
          model::broken_invariant("internal error: entered unreachable code: start token is first");
        case ScanKind::OrganicElement:
        case ScanKind::AtomElement:
          push_text(TokenKind::Element, t);
          break;
        case ScanKind::AromaticElement:
          push_text(TokenKind::AromaticElement, t);
          break;
        case ScanKind::SimpleAtomQuery:
          push_byte(TokenKind::SimpleAtomQuery, t, t.byte);
          break;
        case ScanKind::BadCharacter:
          push_byte(TokenKind::BadCharacter, t, t.byte);
          break;
        case ScanKind::BondSpec:
          push_byte(TokenKind::Bond, t, t.byte);
          break;
        // The scanner emits these characters as neutral kinds because they have other uses in a
        // bracket. `bracket` consumes bracket atoms whole, so what arrives here stands outside
        // them and is a bond.
        case ScanKind::Minus: push_byte(TokenKind::Bond, t, '-'); break;
        case ScanKind::Hash: push_byte(TokenKind::Bond, t, '#'); break;
        case ScanKind::Colon: push_byte(TokenKind::Bond, t, ':'); break;
        case ScanKind::At: push_byte(TokenKind::Bond, t, '@'); break;
        case ScanKind::DativeRight:
          push_byte(TokenKind::Bond, t, 0).bond = BondTokenKind::DativeRight;
          break;
        case ScanKind::DativeLeft:
          push_byte(TokenKind::Bond, t, 0).bond = BondTokenKind::DativeLeft;
          break;
        case ScanKind::GroupOpen: push_byte(TokenKind::GroupOpen, t, 0); break;
        case ScanKind::GroupClose: push_byte(TokenKind::GroupClose, t, 0); break;
        case ScanKind::Digit:
          push_byte(TokenKind::RingDigit, t, 0).number = t.byte;
          break;
        case ScanKind::And: push_byte(TokenKind::And, t, 0); break;
        case ScanKind::Semi: push_byte(TokenKind::Semi, t, 0); break;
        case ScanKind::Or: push_byte(TokenKind::Or, t, 0); break;
        case ScanKind::Not: push_byte(TokenKind::Not, t, 0); break;
        case ScanKind::Separator: push_byte(TokenKind::Separator, t, 0); break;
        case ScanKind::EndOfStream: push_byte(TokenKind::EndOfStream, t, 0); break;
        case ScanKind::Percent: {
          auto next = ring_number(i);
          if (!next) return std::unexpected(std::move(next.error()));
          i = *next;
          continue;
        }
        case ScanKind::AtomOpen: {
          auto next = bracket(i);
          if (!next) return std::unexpected(std::move(next.error()));
          // Zero cannot be a real continuation, since the index after a "]" is at least 3. The
          // tokens so far, with BadCharacter last, count as a successful result.
          if (*next == 0) return std::move(out_);  // stopped at a bad byte
          i = *next;
          continue;
        }
        // Kinds with no meaning outside a bracket, such as "+", "H" or a stray "]". For "CH" the
        // message names AtomPrimitive(72), and the position is 2, the offset after the byte.
        default:
          return std::unexpected(unexpected_token(t));
      }
      ++i;
    }
    return std::move(out_);
  }

 private:
  [[nodiscard]] std::uint8_t byte_at(std::size_t index) const {
    return index < pattern_.size() ? static_cast<std::uint8_t>(pattern_[index]) : 0;
  }

  SmartsToken& push_byte(TokenKind kind, const SmartsScanToken& t, std::uint8_t value) {
    SmartsToken token;
    token.kind = kind;
    token.byte = value;
    token.span = t.span;
    out_.tokens.push_back(token);
    return out_.tokens.back();
  }
  void push_text(TokenKind kind, const SmartsScanToken& t) {
    SmartsToken token;
    token.kind = kind;
    token.text = t.text;
    token.span = t.span;
    out_.tokens.push_back(token);
  }

  SmartsParseError unexpected_token(const SmartsScanToken& t) const {
    return SmartsParseError::UnexpectedCharacter{
        t.span.rel_end, byte_at(t.span.abs_start),
        "unexpected " + debug_string(t) + " token in molecule SMARTS"};
  }

  // Returns the index after the ring number.
  std::expected<std::size_t, SmartsParseError> ring_number(std::size_t i) {
    const SmartsScanToken& percent = in_[i];
    // Picks the error by what stands at index k: the end of the input, a bad byte, or a valid
    // token in the wrong place. The last case reads the character from the pattern because a Digit
    // token holds the digit's value: for "%05" the error carries 48, not 0.
    auto fail_at = [&](std::size_t k) -> SmartsParseError {
      if (k >= in_.size() || in_[k].kind == ScanKind::EndOfStream) {
        return SmartsParseError::UnexpectedEnd{std::string("expected ring closure number")};
      }
      const SmartsScanToken& t = in_[k];
      if (t.kind == ScanKind::BadCharacter) {
        return SmartsParseError::UnexpectedCharacter{t.span.rel_end, t.byte,
                                                     "unexpected character in SMARTS string"};
      }
      return SmartsParseError::UnexpectedCharacter{t.span.rel_end, byte_at(t.span.abs_start),
                                                   "invalid ring closure number"};
    };
    auto is_digit = [&](std::size_t k) { return k < in_.size() && in_[k].kind == ScanKind::Digit; };
    std::uint32_t value = 0;
    std::size_t last = 0;
    // Without parentheses exactly two digits are taken, and the first may not be 0: "%12" is ring
    // 12, and "%123" is ring 12 followed by ring digit 3.
    if (is_digit(i + 1)) {
      if (in_[i + 1].byte == 0) return std::unexpected(fail_at(i + 1));
      if (!is_digit(i + 2)) return std::unexpected(fail_at(i + 2));
      value = 10u * in_[i + 1].byte + in_[i + 2].byte;
      last = i + 2;
    } else if (i + 1 < in_.size() && in_[i + 1].kind == ScanKind::GroupOpen) {
      std::size_t k = i + 2;
      std::size_t count = 0;
      // At most five digits are read, so the value stays at or below 99999 and cannot overflow. A
      // sixth digit is left at k and fails the ")" test below. Leading zeros are accepted here:
      // "%(012)" is ring 12.
      while (is_digit(k) && count < 5) {
        value = value * 10u + in_[k].byte;
        ++count;
        ++k;
      }
      if (count == 0) return std::unexpected(fail_at(k));
      if (k >= in_.size() || in_[k].kind != ScanKind::GroupClose) {
        return std::unexpected(fail_at(k));
      }
      last = k;
    } else {
      return std::unexpected(fail_at(i + 1));
    }
    SmartsToken token;
    token.kind = TokenKind::RingNumber;
    token.number = value;
    token.span = SourceSpan{percent.span.abs_start, in_[last].span.abs_end, percent.span.rel_start,
                            in_[last].span.rel_end};
    out_.tokens.push_back(token);
    return last + 1;
  }

  // Returns the index after the matching "]", or 0 when the stream ended at
  // a bad byte inside the bracket.
  std::expected<std::size_t, SmartsParseError> bracket(std::size_t i) {
    // In "C[nH]" the bracket opens at 1, so the token gets span 1 to 5, content 2 to 4 and text
    // "nH". Its one inner token is n, at 0 to 1 after rebasing.
    const SmartsScanToken& open = in_[i];
    // Recursive patterns can hold brackets of their own: over [$([N])] the depth goes 1, 2, 1, 0,
    // and the last "]" closes the token.
    std::size_t depth = 1;
    std::size_t k = i + 1;
    const std::uint32_t inner_begin = static_cast<std::uint32_t>(out_.inner.size());
    const std::size_t content_abs = open.span.abs_end;
    const std::size_t content_rel = open.span.rel_end;
    // Called for tokens at any depth, so aromatic atoms inside a nested recursive pattern are
    // recorded too. The relative and absolute offsets of a copy are equal and no longer give
    // positions in the pattern.
    auto add_inner = [&](const SmartsScanToken& t) {
      if (t.kind != ScanKind::AromaticElement && t.kind != ScanKind::SimpleAtomQuery) return;
      SmartsScanToken copy = t;
      copy.span = SourceSpan{t.span.abs_start - content_abs, t.span.abs_end - content_abs,
                             t.span.abs_start - content_abs, t.span.abs_end - content_abs};
      out_.inner.push_back(copy);
    };
    auto make = [&](std::size_t close_abs_start, std::size_t close_rel_start,
                    std::size_t span_abs_end, std::size_t span_rel_end) {
      SmartsToken token;
      token.kind = TokenKind::BracketAtom;
      token.text = pattern_.substr(content_abs, close_abs_start - content_abs);
      token.span = SourceSpan{open.span.abs_start, span_abs_end, open.span.rel_start, span_rel_end};
      token.content = SourceSpan{content_abs, close_abs_start, content_rel, close_rel_start};
      token.inner_begin = inner_begin;
      token.inner_end = static_cast<std::uint32_t>(out_.inner.size());
      out_.tokens.push_back(token);
    };
    if (k >= in_.size()) {
      return std::unexpected(SmartsParseError::UnclosedBracket{open.span.rel_start});
    }
    for (; k < in_.size(); ++k) {
      const SmartsScanToken& t = in_[k];
      if (t.kind == ScanKind::BadCharacter) {
        // What precedes the bad byte is still handed on as a BracketAtom whose span ends at that
        // byte: "[c?]" gives the content "c" and then BadCharacter. In "[?]" there is no content,
        // so BadCharacter is pushed alone.
        if (t.span.abs_start > content_abs) {
          make(t.span.abs_start, t.span.rel_start, t.span.abs_start, t.span.rel_start);
        }
        push_byte(TokenKind::BadCharacter, t, t.byte);
        return 0;
      }
      if (t.kind == ScanKind::AtomOpen) {
        ++depth;
      } else if (t.kind == ScanKind::AtomClose) {
        if (--depth == 0) {
          make(t.span.abs_start, t.span.rel_start, t.span.abs_end, t.span.rel_end);
          return k + 1;
        }
      }
      add_inner(t);
    }
    // The scanner already refuses a bracket left open at the end of the window; this catches one
    // cut off by a line feed.
    return std::unexpected(SmartsParseError::UnclosedBracket{open.span.rel_start});
  }

  std::string_view pattern_;
  const std::vector<SmartsScanToken>& in_;
  SmartsTokenStream out_;
};

}  // namespace

std::string debug_string(const SmartsScanToken& token) {
  std::string out(kScanKindNames[static_cast<std::size_t>(token.kind)]);
  switch (token.kind) {
    case ScanKind::Start:
      out += token.start == ScanStart::Molecule ? "(Molecule)"
             : token.start == ScanStart::Atom   ? "(Atom)"
                                                : "(Bond)";
      break;
    case ScanKind::OrganicElement:
    case ScanKind::AromaticElement:
    case ScanKind::AtomElement:
    case ScanKind::ChiralClass:
      out += "(\"";
      out += token.text;
      out += "\")";
      break;
    case ScanKind::SimpleAtomQuery:
    case ScanKind::AtomPrimitive:
    case ScanKind::BondSpec:
    case ScanKind::Hybridization:
    case ScanKind::Digit:
    case ScanKind::BadCharacter:
      out += "(" + std::to_string(token.byte) + ")";
      break;
    default:
      break;
  }
  return out;
}

std::expected<std::vector<SmartsScanToken>, SmartsParseError> scan_smarts_tokens(
    const SmartsScanner& scanner) {
  return Scanner(scanner).run(scanner.start);
}

// Bracket texts are cut from `pattern` with the absolute offsets in `scanned`, so `pattern` has to
// be the string that was scanned.
std::expected<SmartsTokenStream, SmartsParseError> build_smarts_token_stream(
    std::string_view pattern, const std::vector<SmartsScanToken>& scanned) {
  return StreamBuilder(pattern, scanned).run();
}

std::expected<SmartsTokenStream, SmartsParseError> tokenize_smarts_text(std::string_view text) {
  std::size_t first = text.size();
  std::size_t last = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The byte is compared as signed, so values from 0x80 up are negative and are trimmed at the
    // ends like blanks. Inside the window they become a BadCharacter.
    if (static_cast<std::int8_t>(text[i]) > 32) {
      if (first == text.size()) first = i;
      last = i;
    }
  }
  // For "  CC " the window is [2, 4), and error positions count from index 2. If no byte passes
  // the test, both indices stay at text.size() and the window is the one position past the text.
  // That reads as 0 and yields a BadCharacter, so blank text does not give an empty token list.
  const std::size_t end = last + 1;
  auto scanned = scan_smarts_tokens(SmartsScanner{text, first, end, ScanStart::Molecule});
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  return build_smarts_token_stream(text, *scanned);
}

}  // namespace tarvex::smarts
