/*
 * Turns a CID string into a `BioSelection`, writes one back as text, and applies it to a
 * structure. `from_cid` runs a `CidParser`, whose methods share one text and fill one selection
 * while an index moves to the right; the first failure ends the parse and no partial selection is
 * returned. The `selection_keeps_*` tests decide a single row, and both `selected_atom_ids` and
 * `with_selection` walk models, chains, residues and atoms with them, skipping a whole subtree
 * once its parent fails. The first walk collects ids, while the second rebuilds the rows with new
 * spans and parent ids. `retain_selection` replaces a structure with such a copy.
 */
#include "bio/selection.hpp"

#include <charconv>
#include <cstdlib>
#include <string>

#include "bio/number_format.hpp"
#include "bio/pdb/pdb_fields.hpp"
#include "model/element.hpp"

namespace tarvex::bio {
namespace {

using errors::SelectionParseError;
using SelectionParse = std::expected<void, SelectionParseError>;

// Differs from `kNameForbidden` only in '-', which a chain id may contain.
constexpr std::string_view kChainForbidden = "[]()!/*.:;";
constexpr std::string_view kNameForbidden = "-[]()!/*.:;";
constexpr std::size_t kNone = std::string_view::npos;

// Index 0 (unknown), 117, 118 and 119 (deuterium) fall outside these ranges, so "nonmetals" covers
// them.
bool cid_metal(std::size_t z) {
  return (z >= 3 && z <= 4) || (z >= 11 && z <= 13) || (z >= 19 && z <= 32) ||
         (z >= 37 && z <= 51) || (z >= 55 && z <= 84) || (z >= 87 && z <= 116);
}

// Takes an element index of 0 to 119. The two ends are answered first because they are not atomic
// numbers, and the lookup below is dereferenced unchecked, so a larger index must not be passed.
std::string cid_element_symbol(std::size_t index) {
  if (index == 0) return "X";
  if (index == 119) return "D";
  return std::string(model::Element::from_atomic_number(static_cast<std::uint8_t>(index))->symbol());
}

// ASCII letters fold to upper case by clearing bit 0x20; so do the blank
// (to 0) and the punctuation up to '-' (to 1 .. 13).
unsigned fold(char c) { return static_cast<unsigned char>(c) & ~0x20u; }

// The element index of a one-letter symbol, 0 for a letter that is none.
std::size_t one_letter_element(char c) {
  // Upper and lower case meet in the same case label. 'X' falls to the default as well, so a
  // caller has to tell an explicit unknown from a letter that names nothing.
  switch (fold(c)) {
    case 'B': return 5;
    case 'C': return 6;
    case 'D': return 119;
    case 'F': return 9;
    case 'H': return 1;
    case 'I': return 53;
    case 'K': return 19;
    case 'N': return 7;
    case 'O': return 8;
    case 'P': return 15;
    case 'S': return 16;
    case 'U': return 92;
    case 'V': return 23;
    case 'W': return 74;
    case 'Y': return 39;
    default: return 0;
  }
}

// The element index of a symbol of one or two characters without regard to
// case, 0 when it names no element. A second character that folds below 14
// (NUL, blank, control characters, punctuation up to '-') ends the symbol.
std::size_t cid_element_index(char c1, char c2) {
  // A leading blank or NUL makes the second character the symbol, so " C" gives 6 just as "C"
  // does.
  if (fold(c1) == 0) return one_letter_element(c2);
  if (fold(c2) < 14) return one_letter_element(c1);
  // Only two-character symbols are compared, so "CA" and "ca" both give 20 and are never cut down
  // to carbon. Deuterium needs no turn here, as its symbol has one letter.
  for (std::size_t z = 1; z <= 118; ++z) {
    const std::string sym = cid_element_symbol(z);
    if (sym.size() == 2 && fold(sym[0]) == fold(c1) && fold(sym[1]) == fold(c2)) return z;
  }
  return 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// The range from tab to carriage return also takes in line feed, vertical tab and form feed,
// independent of the locale.
bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Copies the text into the error, so the error stays valid after the caller's view is gone.
SelectionParseError syntax(std::string_view text, std::optional<std::string> info, std::size_t position) {
  return SelectionParseError::Syntax{std::string(text), std::move(info), position};
}

// The parser walks the pieces in order (model, chains, residues, atoms),
// each starting where the one before ended; the first semicolon of the
// text ends the hierarchy, and everything from it on is properties.
struct CidParser {
  // A view of the caller's text; it must outlive the parser, which `from_cid` ensures by keeping
  // the parser local.
  std::string_view text;
  BioSelection selection;
  // Set by `parse` before any piece is read. It equals `text.size()` when there is no semicolon,
  // so it can serve as an end position without a further check.
  std::size_t first_semicolon = 0;

  // Reading past the end gives NUL, which lets the methods look ahead without a bounds check. A
  // NUL inside the text looks the same, so places that must tell the two apart compare the index
  // with `text.size()` too.
  [[nodiscard]] char at(std::size_t i) const { return i < text.size() ? text[i] : '\0'; }

  // A list over [start, end): a leading '*' accepts everything, a leading
  // '!' inverts; the first forbidden character of the rest is an error.
  SelectionParse list(std::size_t start, std::size_t end, std::string_view forbidden, CidList& out) const {
    // The output is reset first and `all` turned off, because a default `CidList` accepts
    // everything. An empty range therefore gives a list that accepts only the empty name, and a
    // lone "!" gives one that accepts all but the empty name.
    out = CidList{};
    out.all = false;
    std::size_t begin = start;
    if (start < text.size() && text[start] == '*') {
      out.all = true;
      ++begin;
    } else if (start < text.size() && text[start] == '!') {
      out.inverted = true;
      ++begin;
    }
    // Brings an end of `npos`, left by a failed search, back to the end of the text.
    if (end < begin || end > text.size()) end = text.size();
    out.text = std::string(text.substr(begin, end - begin));
    // Starts after the leading mark, so one '!' is allowed in front but a second one further on is
    // an error.
    for (std::size_t k = begin; k < end; ++k) {
      if (forbidden.find(text[k]) != kNone) {
        return std::unexpected(syntax(text, std::string(" ('") + text[k] + "' in a list)", k));
      }
    }
    return {};
  }

  // Decimal digits from `digits` on, read as strtol does (saturating) with
  // the sign of text[sign]; `from` is where the number's text begins.
  std::expected<std::int32_t, SelectionParseError> decimal(std::size_t from, std::size_t digits,
                                                           std::size_t& end, bool negative) const {
    std::uint64_t magnitude = 0;
    bool overflow = false;
    end = digits;
    while (end < text.size() && is_digit(text[end])) {
      // Accumulation stops once the value exceeds 2^31, so the 64-bit product cannot wrap however
      // many digits follow. The digits are still consumed, which puts the whole number into the
      // range error.
      if (!overflow) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[end] - '0');
        overflow = magnitude > std::uint64_t{1} << 31;
      }
      ++end;
    }
    // The negative side reaches one further: -2147483648 is accepted while 2147483648 is a range
    // error.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : std::uint64_t{INT32_MAX};
    if (overflow || magnitude > limit) {
      return std::unexpected(SelectionParseError::SequenceNumberRange{std::string(text.substr(from, end - from))});
    }
    // Negated in 64 bits because 2^31 has no positive 32-bit form.
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                              : static_cast<std::int64_t>(magnitude));
  }

  // A residue bound at `i`: '*' (open number, any insertion code), a signed
  // number, or nothing (open number, no insertion code); then an optional
  // '.', and after anything consumed an insertion letter or '*'.
  std::expected<CidSeqId, SelectionParseError> seqid(std::size_t& i, std::int32_t open) const {
    // `open` is the number that stands for no bound on this side: INT32_MIN for a lower bound,
    // INT32_MAX for an upper one.
    CidSeqId id{open, ' '};
    bool consumed = false;
    if (at(i) == '*') {
      id.ins_code = '*';
      ++i;
      consumed = true;
    } else if (is_digit(at(i)) || at(i) == '-') {
      const bool negative = at(i) == '-';
      const std::size_t digits = negative ? i + 1 : i;
      if (!is_digit(at(digits))) {
        id.number = 0;
      } else {
        std::size_t end = digits;
        auto number = decimal(i, digits, end, negative);
        if (!number) return std::unexpected(number.error());
        id.number = *number;
        i = end;
        consumed = true;
      }
    }
    if (at(i) == '.') {
      ++i;
      consumed = true;
    }
    // Without the `consumed` guard a letter where no number was written would be taken as an
    // insertion code. "10A" and "10.A" both give {10, 'A'}, and "10.*" gives {10, '*'}.
    if (consumed && i < text.size() && (is_letter(text[i]) || text[i] == '*')) id.ins_code = text[i++];
    return id;
  }

  // The model number after the leading '/', up to `sep`.
  SelectionParse model(std::size_t sep) {
    // An empty piece or one that begins with '*' leaves `model` at 0, which matches any model.
    if (sep == 1 || at(1) == '*') return {};
    std::size_t k = 1;
    while (k < text.size() && is_c_space(text[k])) ++k;
    bool negative = false;
    if (at(k) == '+' || at(k) == '-') negative = text[k++] == '-';
    // Starts at 1, which cannot equal `sep` here, so a piece without digits fails the check at the
    // end. For "/12/A" `decimal` moves `end` to 3, the position of the second '/', and the piece
    // passes; for "/1x/A" it stops at 2 while `sep` is 3.
    std::size_t end = 1;
    if (is_digit(at(k))) {
      auto number = decimal(1, k, end, negative);
      if (!number) return std::unexpected(number.error());
      selection.model = *number;
    }
    if (end != sep) return std::unexpected(syntax(text, " (at model number)", 0));
    return {};
  }

  // The residue piece from `i`; `i` ends on the character after it.
  SelectionParse residues(std::size_t& i) {
    // A piece that opens with names has no lower bound, so "(ALA)" covers all residue numbers and
    // insertion codes.
    if (at(i) == '(') {
      selection.from_seqid = {INT32_MIN, '*'};
    } else {
      auto from = seqid(i, INT32_MIN);
      if (!from) return std::unexpected(from.error());
      selection.from_seqid = *from;
    }
    if (at(i) == '(') {
      const std::size_t close = text.find(')', i + 1);
      if (close == kNone) return std::unexpected(syntax(text, " (no matching ')')", 0));
      if (auto r = list(i + 1, close, kNameForbidden, selection.residue_names); !r) return r;
      i = close + 1;
    }
    // Accepted after the names without effect, so "(CYS).*" reads like "(CYS)".
    if (at(i) == '.') ++i;
    if (at(i) == '*') ++i;
    if (at(i) == '-') {
      ++i;
      auto to = seqid(i, INT32_MAX);
      if (!to) return std::unexpected(to.error());
      selection.to_seqid = *to;
    } else {
      // Without a '-', a numbered piece is a single residue: "10" gives {10, ' '} for both bounds.
      // An open lower bound is paired with an open upper bound instead.
      selection.to_seqid =
          selection.from_seqid.number == INT32_MIN ? CidSeqId{INT32_MAX, '*'} : selection.from_seqid;
    }
    // Whatever the steps above did not consume is an error, so a misspelt range is not silently
    // shortened.
    if (i < text.size() && text[i] != '/' && text[i] != ';' && text[i] != '\0') {
      return std::unexpected(syntax(text, " (at residue)", 0));
    }
    return {};
  }

  // Reads the bracket's content in [start, end). A leading '*' leaves `elements` unset, which
  // keeps atoms of any element, and the selection is written only after the last item has been
  // read.
  SelectionParse elements(std::size_t start, std::size_t end) {
    if (start < end && text[start] == '*') return {};
    const bool inverted = start < end && text[start] == '!';
    std::array<bool, 120> flags{};
    // With '!' the flags start set and each item clears its own, so "!C,H" keeps all but carbon
    // and hydrogen; without it they start clear and items set them.
    flags.fill(inverted);
    std::size_t i = inverted ? start + 1 : start;
    while (true) {
      std::size_t comma = text.find(',', i);
      // The search runs over the whole text, so a comma beyond the bracket, as in "[C]:A,B", must
      // be cut back to `end`.
      if (comma == kNone || comma > end) comma = end;
      const std::string_view item = text.substr(i, comma - i);
      if (item == "metals" || item == "nonmetals") {
        for (std::size_t z = 0; z < flags.size(); ++z) {
          if (cid_metal(z) == (item == "metals")) flags[z] = !inverted;
        }
      } else if (item.size() == 1 || item.size() == 2) {
        const std::size_t index = cid_element_index(item[0], item.size() == 2 ? item[1] : '\0');
        // Index 0 means both "X" and no match, so only the literal item tells a request for
        // unknown elements from a bad symbol.
        if (index == 0 && item != "X" && item != "x") {
          return std::unexpected(syntax(text, " (invalid element in [...])", 0));
        }
        flags[index] = !inverted;
      } else {
        return std::unexpected(syntax(text, " in [...]", 0));
      }
      if (comma == end) break;
      i = comma + 1;
    }
    selection.elements = flags;
    return {};
  }

  // The atom piece from `i`: names, an element list in brackets, then ':'
  // and the alternate locations.
  SelectionParse atoms(std::size_t i) {
    std::size_t end = text.find_first_of(":;[", i);
    if (end == kNone) end = text.size();
    // With no names written the default of accepting all must stay; calling `list` on the empty
    // range would accept only atoms with an empty name.
    if (end != i) {
      if (auto r = list(i, end, kNameForbidden, selection.atom_names); !r) return r;
      if (!selection.atom_names.inverted && selection.atom_names.text.empty()) selection.atom_names.all = true;
    }
    i = end;
    if (at(i) == '[') {
      const std::size_t close = text.find(']', i + 1);
      if (close == kNone) return std::unexpected(syntax(text, " (no matching ']')", 0));
      if (auto r = elements(i + 1, close); !r) return r;
      i = close + 1;
    }
    if (i < text.size() && text[i] == ':') {
      std::size_t alt_end = text.find(';', i + 1);
      if (alt_end == kNone) alt_end = text.size();
      // Here an empty list is meaningful: "CA:" keeps only atoms without an alternate location,
      // and "CA:A," keeps those and location A.
      if (auto r = list(i + 1, alt_end, kNameForbidden, selection.altlocs); !r) return r;
    }
    return {};
  }

  // Reads one test such as "b<30" from [begin, end). The caller has trimmed the blanks and found a
  // relation sign in the range, so `text[begin]` exists.
  SelectionParse inequality(std::size_t begin, std::size_t end) {
    CidInequality test;
    if (text[begin] != 'q' && text[begin] != 'b') return std::unexpected(syntax(text, std::nullopt, begin));
    test.property = text[begin];
    std::size_t k = begin + 1;
    while (k < end && text[k] == ' ') ++k;
    if (k >= end || std::string_view("<=>").find(text[k]) == kNone) {
      return std::unexpected(syntax(text, std::nullopt, k));
    }
    test.relation = text[k] == '<' ? -1 : text[k] == '=' ? 0 : 1;
    ++k;
    const SourceNumber number = parse_source_number(text.substr(k, end - k));
    if (number.status != 2) return std::unexpected(syntax(text, " (expected number)", k));
    std::size_t after = k + number.consumed;
    while (after < end && text[after] == ' ') ++after;
    // Only blanks may stand between the number and the end of the property.
    if (after != end) return std::unexpected(syntax(text, std::nullopt, after));
    test.value = number.value;
    // Tests add up, so "b>10;b<30" keeps atoms that pass both.
    selection.inequalities.push_back(test);
    return {};
  }

  // An entity-type list; only the last one of a text counts.
  SelectionParse entity_types(std::size_t begin, std::size_t end) {
    CidList types;
    if (auto r = list(begin, end, kNameForbidden, types); !r) return r;
    bool polymer = false, solvent = false;
    std::size_t w = 0;
    while (true) {
      std::size_t comma = types.text.find(',', w);
      if (comma == std::string::npos) comma = types.text.size();
      const std::string_view word = std::string_view(types.text).substr(w, comma - w);
      if (word == "polymer") polymer = true;
      else if (word == "solvent") solvent = true;
      else return std::unexpected(syntax(text, " at " + std::string(word), 0));
      if (comma == types.text.size()) break;
      w = comma + 1;
    }
    // "polymer" sets that one flag alone, while "!solvent" starts with all flags set and clears
    // the one for water.
    selection.entity_flags.fill(types.inverted);
    if (polymer) selection.entity_flags[static_cast<std::size_t>(EntityKind::Polymer)] = !types.inverted;
    if (solvent) selection.entity_flags[static_cast<std::size_t>(EntityKind::Water)] = !types.inverted;
    // Moved last, since the words above are views into `types.text` and the flags need
    // `types.inverted`.
    selection.entity_types = std::move(types);
    return {};
  }

  // Takes the semicolon-separated pieces one at a time, blanks trimmed at both ends. A relation
  // sign anywhere in a piece makes it an inequality, otherwise it is an entity list; an empty
  // piece is therefore an error, as after a trailing semicolon.
  SelectionParse properties() {
    std::size_t semicolon = first_semicolon;
    while (semicolon < text.size()) {
      std::size_t next = text.find(';', semicolon + 1);
      if (next == kNone) next = text.size();
      std::size_t begin = semicolon + 1, end = next;
      while (begin < end && text[begin] == ' ') ++begin;
      while (end > begin && text[end - 1] == ' ') --end;
      const bool test = text.substr(begin, end - begin).find_first_of("<=>") != kNone;
      if (auto r = test ? inequality(begin, end) : entity_types(begin, end); !r) return r;
      semicolon = next;
    }
    return {};
  }

  // Finds which piece the text starts with, then falls through the later ones. It reads `text[0]`
  // directly, so the text must not be empty.
  SelectionParse hierarchy() {
    enum class Piece { Chain, Residue, Atom, None } piece = Piece::Chain;
    std::size_t i = 0;
    if (text[0] == '/') {
      // Cut off at the first semicolon so that a '/' within the properties is not taken for a
      // separator.
      const std::size_t sep = std::min(text.find('/', 1), first_semicolon);
      if (auto r = model(sep); !r) return r;
      if (sep >= text.size() || text[sep] != '/') return {};
      // After a leading '/' the next piece is the chain, whatever it starts with. "//1" thus names
      // chain 1, while a bare "1" is residue 1.
      i = sep + 1;
    } else if (is_digit(text[0]) || text[0] == '(' || text[0] == '-' || text[0] == '.') {
      piece = Piece::Residue;
    } else {
      // Without a leading '/', the first delimiter decides: "CA[C]" starts at the atoms, "*(ALA)"
      // at the residues, "A/10" at the chain, and ";polymer" has properties only.
      const std::size_t first = text.find_first_of("(/:;[");
      const char c = first == kNone ? '\0' : text[first];
      if (c == '(') piece = Piece::Residue;
      else if (c == ':' || c == '[') piece = Piece::Atom;
      else if (text[0] == ';') piece = Piece::None;
    }
    if (piece == Piece::Chain) {
      const std::size_t end = std::min(text.find('/', i), first_semicolon);
      if (auto r = list(i, end, kChainForbidden, selection.chain_ids); !r) return r;
      if (end >= text.size() || text[end] != '/') return {};
      i = end + 1;
      piece = Piece::Residue;
    }
    if (piece == Piece::Residue) {
      if (auto r = residues(i); !r) return r;
      if (i >= text.size() || text[i] == ';') return {};
      ++i;  // past the '/' or NUL
      piece = Piece::Atom;
    }
    if (piece == Piece::Atom && i < first_semicolon && i < text.size()) return atoms(i);
    return {};
  }

  SelectionParse parse() {
    // Both forms leave the default selection, which keeps everything.
    if (text.empty() || text == "*") return {};
    // Must come before `hierarchy`, which uses it as the limit of its pieces, and `properties`,
    // which starts from it.
    first_semicolon = std::min(text.find(';'), text.size());
    if (auto r = hierarchy(); !r) return r;
    return properties();
  }
};

std::string cid_list_text(const CidList& list) {
  if (list.all) return "*";
  return (list.inverted ? "!" : "") + list.text;
}

// A blank code still writes the dot: {10, ' '} gives "10." and {10, 'A'} gives "10.A".
std::string cid_seqid_text(const CidSeqId& id) {
  std::string out = std::to_string(id.number);
  if (id.ins_code != '*') {
    out.push_back('.');
    if (id.ins_code != ' ') out.push_back(id.ins_code);
  }
  return out;
}

// The two extreme values mark a missing bound and are not written as numbers.
bool open_end(std::int32_t number) { return number == INT32_MIN || number == INT32_MAX; }

}  // namespace

bool CidList::has(std::string_view name) const {
  if (all) return true;
  // The whole text is compared first, so a name that itself contains a comma can still match.
  bool found = text == name;
  std::size_t start = 0;
  // `<=` lets the loop see the empty item after a final comma, so "A," also accepts the empty
  // name. After the last item `start` is `text.size() + 1` and the loop ends.
  while (!found && start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    found = std::string_view(text).substr(start, comma - start) == name;
    start = comma + 1;
  }
  return found != inverted;
}

std::expected<BioSelection, SelectionParseError> from_cid(std::string_view text) {
  CidParser parser{text, {}, 0};
  if (auto parsed = parser.parse(); !parsed) return std::unexpected(parsed.error());
  return parser.selection;
}

std::string to_cid(const BioSelection& s) {
  std::string out = "/";
  if (s.model != 0) out += std::to_string(s.model);
  out += "/" + cid_list_text(s.chain_ids) + "/";
  if (!open_end(s.from_seqid.number)) out += cid_seqid_text(s.from_seqid);
  if (!s.residue_names.all) out += "(" + cid_list_text(s.residue_names) + ")";
  // Equal bounds are written once, so a single residue stays "10." while 10 to 20 gives "10.-20.".
  if (!(open_end(s.from_seqid.number) && open_end(s.to_seqid.number)) && !(s.from_seqid == s.to_seqid)) {
    out += "-";
    if (!open_end(s.to_seqid.number)) out += cid_seqid_text(s.to_seqid);
  }
  out += "/";
  if (!s.atom_names.all) out += cid_list_text(s.atom_names);
  if (s.elements) {
    std::size_t set = 0;
    for (const bool flag : *s.elements) set += flag;
    // Picks the form that keeps the list short. "[metals]" sets 94 of the 120 flags, so the 26
    // others are written instead, as "[!X,H,He" and so on.
    const bool inverted = set > 64;
    out += inverted ? "[!" : "[";
    bool first = true;
    for (std::size_t z = 0; z < 120; ++z) {
      // Skips the flags equal to the default that the chosen form implies: set ones after "[!",
      // clear ones after "[".
      if ((*s.elements)[z] == inverted) continue;
      if (!first) out += ",";
      out += cid_element_symbol(z);
      first = false;
    }
    out += "]";
  }
  if (!s.altlocs.all) out += ":" + cid_list_text(s.altlocs);
  if (!s.entity_types.all) out += ";" + cid_list_text(s.entity_types);
  for (const CidInequality& test : s.inequalities) {
    out += ";";
    out.push_back(test.property);
    out += test.relation < 0 ? "<" : test.relation == 0 ? "=" : ">";
    out += format_cif_general_number(test.value, 9);
  }
  return out;
}

bool selection_keeps_model(const BioSelection& s, const BioModelRow& model) {
  return s.model == 0 || model.source_model_number == s.model;
}

bool selection_keeps_residue(const BioSelection& s, const BioResidueRow& residue,
                             BioCoordinateFormat format) {
  if (!s.entity_types.all) {
    // The code is checked against the array's size, so a kind without a flag is dropped rather
    // than read out of bounds.
    const auto kind = static_cast<std::size_t>(residue.entity_kind);
    if (kind >= s.entity_flags.size() || !s.entity_flags[kind]) return false;
  }
  if (!s.residue_names.has(residue_name_text(residue.name, format))) return false;
  const bool numbered = residue.source.seq_id && residue.source.seq_id->has_number();
  // A residue without a number sorts below all numbered ones: it passes an open range but not one
  // with a numbered lower bound such as 10-20.
  const std::int32_t n = numbered ? residue.source.seq_id->seq_num : INT32_MIN;
  // A missing insertion code counts as a blank, which sorts before the letters. In 10-20 residue
  // 10A passes, since 'A' >= ' ', while 20A fails, since ' ' >= 'A' is false. The unsigned type
  // keeps bytes from 0x80 up above the letters.
  const auto code = static_cast<unsigned char>(
      residue.source.seq_id && residue.source.seq_id->ins_code ? *residue.source.seq_id->ins_code : ' ');
  const auto from_code = static_cast<unsigned char>(s.from_seqid.ins_code);
  const auto to_code = static_cast<unsigned char>(s.to_seqid.ins_code);
  const bool after = n > s.from_seqid.number ||
                     (n == s.from_seqid.number && (s.from_seqid.ins_code == '*' || code >= from_code));
  const bool before = n < s.to_seqid.number ||
                      (n == s.to_seqid.number && (s.to_seqid.ins_code == '*' || to_code >= code));
  return after && before;
}

bool selection_keeps_atom(const BioSelection& s, const BioAtomRow& atom, BioCoordinateFormat format) {
  if (!s.atom_names.has(atom_name_text(atom.name, format))) return false;
  if (s.elements) {
    std::size_t index = atom.element;
    // Deuterium is stored as hydrogen with mass number 2 but has its own flag, so "[H]" leaves it
    // out and "[D]" keeps it.
    if (atom.element == 1 && atom.isotope_mass_number == 2) index = 119;
    if (index >= 120 || !(*s.elements)[index]) return false;
  }
  const char altloc = atom.altloc ? static_cast<char>(*atom.altloc) : 0;
  // An atom without an alternate location is looked up as the empty name.
  if (!s.altlocs.has(altloc ? std::string_view(&altloc, 1) : std::string_view{})) return false;
  for (const CidInequality& test : s.inequalities) {
    // Both sides are narrowed to float, so "q=0.35" matches a stored value that rounds to the same
    // float. A NaN fails all three relations, which drops the atom.
    const float value = static_cast<float>(test.property == 'q' ? atom.occupancy : atom.b_iso);
    const float limit = static_cast<float>(test.value);
    const bool passes = test.relation < 0 ? value < limit : test.relation == 0 ? value == limit : value > limit;
    if (!passes) return false;
  }
  return true;
}

std::expected<std::vector<BioAtomId>, errors::SelectionMatchError> selected_atom_ids(
    const BioStructure& structure, const BioSelection& s) {
  std::vector<BioAtomId> ids;
  const BioCoordinateFormat format = structure.input_format();
  for (const BioModelRow& model : structure.models()) {
    // Checked before the model filter, so an unnumbered model is an error even when the selection
    // accepts any model.
    if (!model.source_model_number) return std::unexpected(errors::SelectionMatchError::ModelWithoutNumber{});
    if (!selection_keeps_model(s, model)) continue;
    for (std::uint64_t c = model.chain_span.start; c < model.chain_span.end(); ++c) {
      const BioChainRow& chain = structure.chains()[c];
      std::string_view name;
      // The author's chain id takes precedence and the label id is used only without it. A chain
      // with neither is an error, but only within a model that is kept.
      if (chain.source.auth_chain_id) name = chain.source.auth_chain_id->text();
      else if (chain.source.label_asym_id) name = *chain.source.label_asym_id;
      else return std::unexpected(errors::SelectionMatchError::ChainWithoutIdentity{});
      if (!s.chain_ids.has(name)) continue;
      for (std::uint64_t r = chain.residue_span.start; r < chain.residue_span.end(); ++r) {
        const BioResidueRow& residue = structure.residues()[r];
        if (!selection_keeps_residue(s, residue, format)) continue;
        for (std::uint64_t a = residue.atom_span.start; a < residue.atom_span.end(); ++a) {
          if (selection_keeps_atom(s, structure.atoms()[a], format)) ids.push_back(static_cast<BioAtomId>(a));
        }
      }
    }
  }
  return ids;
}

}  // namespace tarvex::bio

namespace tarvex::bio {

std::expected<BioStructure, errors::BioSelectionCopyError> with_selection(const BioStructure& structure,
                                                                           const BioSelection& s) {
  using errors::BioSelectionCopyError;
  const BioCoordinateFormat format = structure.input_format();
  std::vector<BioModelRow> models;
  std::vector<BioChainRow> chains;
  std::vector<BioResidueRow> residues;
  std::vector<BioAtomRow> atoms;
  BioCoordinateBlock coordinates;
  for (const BioModelRow& model : structure.models()) {
    if (!model.source_model_number) return std::unexpected(BioSelectionCopyError::ModelWithoutNumber{});
    if (!selection_keeps_model(s, model)) continue;
    // Spans start at the current size of the child vector with length 0; the length is filled in
    // once the children have been appended.
    BioModelRow new_model{{static_cast<std::uint32_t>(chains.size()), 0}, model.source_model_number};
    for (std::uint64_t c = model.chain_span.start; c < model.chain_span.end(); ++c) {
      const BioChainRow& chain = structure.chains()[c];
      std::string_view name;
      if (chain.source.auth_chain_id) name = chain.source.auth_chain_id->text();
      else if (chain.source.label_asym_id) name = *chain.source.label_asym_id;
      else return std::unexpected(BioSelectionCopyError::ChainWithoutIdentity{});
      if (!s.chain_ids.has(name)) continue;
      BioChainRow new_chain = chain;
      // A parent row is appended after its children, so the vector's current size is the index it
      // will get. Appending it earlier would shift the parent ids by one.
      new_chain.model_id = static_cast<BioModelId>(models.size());
      new_chain.residue_span = {static_cast<std::uint32_t>(residues.size()), 0};
      for (std::uint64_t r = chain.residue_span.start; r < chain.residue_span.end(); ++r) {
        const BioResidueRow& residue = structure.residues()[r];
        if (!selection_keeps_residue(s, residue, format)) continue;
        BioResidueRow new_residue = residue;
        new_residue.chain_id = static_cast<BioChainId>(chains.size());
        new_residue.kind = residue_kind_of(residue.residue_info_kind);
        new_residue.atom_span = {static_cast<std::uint32_t>(atoms.size()), 0};
        for (std::uint64_t a = residue.atom_span.start; a < residue.atom_span.end(); ++a) {
          const BioAtomRow& atom = structure.atoms()[a];
          if (!selection_keeps_atom(s, atom, format)) continue;
          BioAtomRow new_atom = atom;
          new_atom.residue_id = static_cast<BioResidueId>(residues.size());
          new_atom.pdb_coordinate_text.reset();
          atoms.push_back(new_atom);
          // One position is pushed per kept atom, whether or not the source has one, so that
          // positions and atoms stay matched by index.
          coordinates.positions.push_back(structure.position(static_cast<BioAtomId>(a)).value_or(Vector3{}));
        }
        new_residue.atom_span.len = static_cast<std::uint32_t>(atoms.size() - new_residue.atom_span.start);
        // Appended even when no atom passed, with a span of length 0.
        residues.push_back(std::move(new_residue));
      }
      new_chain.residue_span.len = static_cast<std::uint32_t>(residues.size() - new_chain.residue_span.start);
      chains.push_back(std::move(new_chain));
    }
    new_model.chain_span.len = static_cast<std::uint32_t>(chains.size() - new_model.chain_span.start);
    models.push_back(new_model);
  }
  const BioStructureSourceState& old = structure.source_state();
  // Fields are carried over by name, so a field added to the source state later is left at its
  // default here unless it is copied as well.
  BioStructureSourceState state;
  state.name = old.name;
  state.resolution = old.resolution;
  state.has_origx = old.has_origx;
  state.origx = old.origx;
  state.info = old.info;
  state.raw_remarks = old.raw_remarks;
  auto made = structure.with_hierarchy(std::move(models), std::move(chains), std::move(residues),
                                       std::move(atoms), std::move(coordinates), std::move(state));
  if (!made) return std::unexpected(BioSelectionCopyError::Structure{made.error()});
  return std::move(*made);
}

std::expected<void, errors::BioSelectionCopyError> retain_selection(BioStructure& structure,
                                                                    const BioSelection& selection) {
  auto copied = with_selection(structure, selection);
  if (!copied) return std::unexpected(copied.error());
  // Assigned only after the copy has succeeded, as `with_selection` reads from this same structure
  // until it returns.
  structure = std::move(*copied);
  return {};
}

}  // namespace tarvex::bio
