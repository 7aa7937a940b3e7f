// V3000 atom lines: index, type, x, y, z, map number, then KEY=value fields.
// Values the model cannot hold (charges, isotopes, hydrogen counts beyond
// their widths) are refused with the unsupported-format error rather than
// truncated.
#include <cmath>
#include <limits>
#include <utility>

#include "core/coords/coordinate_input.hpp"
#include "core/values/float_text.hpp"
#include "model/element.hpp"
#include "molfile/atom_queries.hpp"
#include "molfile/query_counts.hpp"
#include "molfile/v3000.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileReadError;
using model::AtomPredicate;

bool v3000_atom_is_digit(char c) { return c >= '0' && c <= '9'; }

std::string v3000_atom_line_no(std::uint64_t n) { return decimal(static_cast<std::int64_t>(n)); }

// C's atoi: white space, one sign, digits; a value beyond 64 bits gives -1
// (0 when negative); otherwise the low 32 bits.
std::int32_t read_atoi(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned __int128 value = 0;
  for (; i < text.size() && v3000_atom_is_digit(text[i]); ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    // The bound is one above the signed maximum, so that the magnitude of the lowest 64-bit number
    // still passes; the positive case is cut off after the loop. Testing at each digit also keeps
    // the 128-bit value from overflowing on a long run of digits.
    if (value > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + 1) {
      // These are the low 32 bits of the 64-bit limits: the largest value ends in all ones, which
      // is -1, and the lowest ends in zeros.
      return negative ? 0 : -1;
    }
  }
  if (!negative && value > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) {
    return -1;
  }
  const auto magnitude = static_cast<std::uint64_t>(value);
  // Negating in unsigned arithmetic is defined for every magnitude, 2^63 included. Keeping the low
  // half then makes "-5" read -5 and "4294967297" read 1.
  const std::uint64_t bits = negative ? 0 - magnitude : magnitude;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// What the type token alone says about an atom. read_v3000_atom_line copies it into the row before
// the KEY=value fields are applied. An atomic number of 0 goes with a dummy label or a query that
// describes the atom instead.
struct AtomType {
  std::uint8_t atomic_number = 0;
  std::optional<std::uint16_t> isotope;
  bool no_implicit = false;
  std::optional<std::string> dummy_label;
  std::optional<std::string> atom_label;
  std::optional<AtomPredicate> query;
};

// Compares text, not numbers: the character after R must be a digit, and the first three
// characters must not sort after "R99". "R1", "R12" and "R100" pass; "R", "R#" and "Ru" do not,
// nor does "R9a". Characters past the third are not looked at, so the caller must still check that
// the rest is a number.
bool in_r_group_range(std::string_view t) {
  return t.starts_with("R") && t.substr(0, 2) >= std::string_view("R0") &&
         t.substr(0, 3) <= std::string_view("R99");
}

ReadResult<AtomType> r_group_type(std::string_view t) {
  AtomType type;
  type.dummy_label = std::string(t);
  // "R" and "R#" carry no number of their own; an RGROUPS field later on the line can supply it.
  // "R7" gets isotope 7, "R0" keeps only its label, and "R70000" is refused because the isotope
  // has 16 bits.
  if (t != "R" && t != "R#" && in_r_group_range(t)) {
    if (auto label = read_signed_number(t.substr(1)); label && *label >= 1) {
      if (*label > 65535) {
        return std::unexpected(
            MolfileReadError::Unsupported{"V3000 R-group isotope is outside the detached isotope model"});
      }
      type.isotope = static_cast<std::uint16_t>(*label);
    }
  }
  return type;
}

// `lookup` is the spelling searched for, while `t` is the one written in the file, used for the
// message and the label. In lenient reading an unknown symbol becomes a dummy atom labelled with
// that text; an empty type is refused in both modes.
ReadResult<AtomType> element_type(std::string_view t, std::string_view lookup, bool strict) {
  AtomType type;
  if (auto number = model::Element::from_symbol(lookup)) {
    type.atomic_number = *number;
    return type;
  }
  if (strict || t.empty()) {
    return std::unexpected(errors::molfile_parse_error("Element '" + std::string(t) + "' not found"));
  }
  type.dummy_label = std::string(t);
  return type;
}

// Lets a symbol in capitals match the element table: "CL" becomes "Cl". Texts of any other length,
// and the first letter, stay as they are.
std::string lowered_pair(std::string_view t) {
  std::string out(t);
  if (out.size() == 2 && out[1] >= 'A' && out[1] <= 'Z') out[1] = static_cast<char>(out[1] - 'A' + 'a');
  return out;
}

// Takes the first reading that fits, in this order: atom list, exact element symbol, query symbol,
// the one-letter cases, R group, Pol or Mod, generic group label, and last an element with its
// second letter lowered. The order decides what an ambiguous spelling means, so a new case must go
// in at the right place.
ReadResult<AtomType> parse_v3000_atom_type(std::string_view token, std::uint64_t n, bool strict) {
  std::string_view t = trim_ascii(token);
  bool negated = false;
  // The prefix matches in any letter case. With at least four characters required, a bare "NOT" is
  // read as an ordinary type, while a longer text that starts with NOT must go on with a bracket
  // or is refused.
  if (t.size() >= 4 && ascii_upper(t.substr(0, 3)) == "NOT") {
    negated = true;
    t = trim_ascii(t.substr(3));
    if (t.empty() || t.front() != '[') {
      return std::unexpected(errors::molfile_parse_error(
          "NOT tokens only supported for atom lists. line " + v3000_atom_line_no(n)));
    }
  }
  if (!t.empty() && t.front() == '[') {
    if (t.back() != ']' || t.size() < 2) {
      return std::unexpected(errors::molfile_parse_error("Bad atom token '" + std::string(t) +
                                                         "' on line: " + v3000_atom_line_no(n)));
    }
    std::vector<std::uint8_t> elements;
    std::string_view inner = t.substr(1, t.size() - 2);
    // Empty pieces are skipped, so "[C,,N]" gives 6 and 7, and "[,]" gives nothing and is refused
    // below. Blanks around a symbol do not matter, and "[CL,BR]" reads as 17 and 35. One unknown
    // symbol refuses the whole line, in lenient reading too.
    while (true) {
      const std::size_t comma = inner.find(',');
      const std::string_view piece = trim_ascii(inner.substr(0, comma));
      if (!piece.empty()) {
        const std::string symbol = lowered_pair(piece);
        const auto number = model::Element::from_symbol(symbol);
        if (!number) {
          return std::unexpected(errors::molfile_parse_error(
              "Element '" + symbol + "' not found on line " + v3000_atom_line_no(n)));
        }
        elements.push_back(*number);
      }
      if (comma == std::string_view::npos) break;
      inner.remove_prefix(comma + 1);
    }
    if (elements.empty()) {
      return std::unexpected(errors::molfile_parse_error("Empty atom list '" + std::string(t) +
                                                         "' on line: " + v3000_atom_line_no(n)));
    }
    // The atomic number stays 0 for a list; only the query knows the elements.
    AtomType type;
    if (negated) {
      type.query = AtomPredicate::of(model::AtomicNumberNotInLeaf{std::move(elements)});
    } else {
      type.query = AtomPredicate::of(model::AtomicNumberInLeaf{std::move(elements)});
    }
    return type;
  }
  // Element symbols as written come first: no query symbol, label or
  // R-group spelling is one.
  if (t != "*") {
    // The star is kept out of this lookup so that it cannot be typed as an element here.
    if (auto number = element_from_symbol(t)) {
      AtomType type;
      type.atomic_number = *number;
      return type;
    }
  }
  if (auto query = query_symbol_predicate(t)) {
    AtomType type;
    type.query = std::move(*query);
    type.no_implicit = true;
    return type;
  }
  // The label is kept as text, and the query tests for atomic number 0, the number the atom itself
  // keeps. Implicit hydrogens are not switched off here, unlike for the query symbols and the
  // star.
  const auto generic = [&]() {
    AtomType type;
    type.atom_label = std::string(t);
    type.query = AtomPredicate::of(model::AtomicNumberLeaf{0});
    return type;
  };
  if (t.size() == 1) {
    if (t == "*") {
      AtomType type;
      type.query = AtomPredicate::of(model::AtomAnyLeaf{});
      type.no_implicit = true;
      return type;
    }
    if (t == "D" || t == "T") {
      AtomType type;
      type.atomic_number = 1;
      type.isotope = static_cast<std::uint16_t>(t == "D" ? 2 : 3);
      return type;
    }
    if (t == "R") return r_group_type(t);
    if (is_generic_group_label(t)) return generic();
    return element_type(t, t, strict);
  }
  if (t == "R#" || in_r_group_range(t)) return r_group_type(t);
  if (t == "Pol" || t == "Mod") {
    AtomType type;
    type.dummy_label = std::string(t);
    return type;
  }
  if (is_generic_group_label(t)) return generic();
  // The spelling as written has already failed as an element, so only the lowered form is new
  // here: "BR" is found as "Br". An error or a dummy label still shows the text of the file.
  return element_type(t, lowered_pair(t), strict);
}

// `r` is the zero-based row, shown counted from one; it is not the index written at the start of
// the atom line.
MolfileReadError attchord_error(std::string_view value, std::size_t r, std::uint64_t n) {
  return errors::molfile_parse_error("Invalid ATTCHORD value: '" + std::string(value) +
                                     "' for atom " + decimal(static_cast<std::int64_t>(r + 1)) +
                                     " on line " + v3000_atom_line_no(n));
}

// A positive number of the ATTCHORD list: digits, blanks and signs only, an
// optional '-' and digits after leading blanks, within the signed range.
std::optional<std::int32_t> attchord_number(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  for (char c : piece) {
    // This test looks at characters only, not at their order. The digits end at the first other
    // character, so "5-3" reads 5, while "5x" is refused here.
    if (!(v3000_atom_is_digit(c) || c == ' ' || c == '+' || c == '-')) return std::nullopt;
  }
  std::size_t i = 0;
  while (i < piece.size() && piece[i] == ' ') ++i;
  // A plus sign gets through the character test but is not accepted as the leading sign.
  if (i < piece.size() && piece[i] == '+') return std::nullopt;
  bool negative = false;
  if (i < piece.size() && piece[i] == '-') {
    negative = true;
    ++i;
  }
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; i < piece.size() && v3000_atom_is_digit(piece[i]); ++i, ++digits) {
    value = value * 10 + (piece[i] - '0');
    // The magnitude is checked before the sign is applied, and at each digit, so the 64-bit value
    // cannot overflow.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Accepts two forms. A bare number is kept as the text property, with an empty value standing for
// 0. A value that opens with a parenthesis is a count followed by pairs of neighbour and label:
// "(4 2 Al 3 Br)" has count 4 and gives the entries (atom id 1, "Al") and (atom id 2, "Br").
ReadResult<void> apply_attchord(AtomRowView row, std::string_view value, std::size_t r,
                                std::uint64_t n) {
  if (value.empty()) return set_atom_text(row, "molAttachOrder", "0");
  if (value.front() != '(') {
    auto order = read_v3000_int_field(value, "V3000 attachment order", n);
    if (!order) return std::unexpected(std::move(order.error()));
    return set_atom_text(row, "molAttachOrder", decimal(*order));
  }
  if (value.size() < 2) return std::unexpected(attchord_error(value, r, n));
  std::vector<std::string_view> pieces;
  std::string_view inner = value.substr(1, value.size() - 2);
  std::size_t start = 0;
  // The loop runs one step past the last character to close the final piece, so there is always at
  // least one piece and front() is valid. Two blanks in a row give an empty piece, which then
  // counts against the declared number.
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i == inner.size() || inner[i] == ' ' || inner[i] == '\t') {
      pieces.push_back(inner.substr(start, i - start));
      start = i + 1;
    }
  }
  const auto count = attchord_number(pieces.front());
  // The count covers neighbours and labels together, so it must be even and must match the pieces
  // after it exactly. It is known to be positive before the cast to an unsigned size.
  if (!count || *count <= 0 || *count % 2 != 0 ||
      pieces.size() != static_cast<std::size_t>(*count) + 1) {
    return std::unexpected(attchord_error(value, r, n));
  }
  model::TemplateAttachmentOrder order;
  for (std::size_t k = 1; k + 1 < pieces.size(); k += 2) {
    const auto neighbour = attchord_number(pieces[k]);
    if (!neighbour || *neighbour < 1) return std::unexpected(attchord_error(value, r, n));
    // Neighbours are written from 1 and atom ids start at 0. The test above for a value of at
    // least 1 keeps the subtraction from going negative before the cast.
    model::TemplateAttachment entry{model::AtomId(static_cast<std::uint64_t>(*neighbour - 1)),
                                    std::string(pieces[k + 1])};
    // Neither a neighbour nor a label may appear twice: "(4 2 Al 2 Br)" and "(4 2 Al 3 Al)" are
    // both refused.
    for (const model::TemplateAttachment& earlier : order.entries) {
      if (earlier.target == entry.target || earlier.label == entry.label) {
        return std::unexpected(attchord_error(value, r, n));
      }
    }
    order.entries.push_back(std::move(entry));
  }
  // Assigned only after every pair has passed, so a refused list leaves the atom's attachment
  // order as it was.
  row.atom.body.template_attachment_order = std::move(order);
  return {};
}

// Reads "(n r1 ... rn)" and turns the atom into an R group: "(1 3)" sets the label texts "3" and
// "R3", isotope 3 and a query that matches any atom.
ReadResult<void> apply_rgroups(AtomRowView row, std::string_view value, std::uint64_t n) {
  const auto fail_parens = [&](std::string_view why) {
    return std::unexpected(errors::molfile_parse_error("Bad RGROUPS specification '" +
                                                       std::string(value) + "' on line " +
                                                       v3000_atom_line_no(n) + ". " + std::string(why)));
  };
  if (value.size() < 2 || value.front() != '(' || value.back() != ')') {
    return fail_parens("Missing parens.");
  }
  std::vector<std::string_view> pieces;
  std::string_view inner = value.substr(1, value.size() - 2);
  while (true) {
    const std::size_t blank = inner.find(' ');
    pieces.push_back(inner.substr(0, blank));
    if (blank == std::string_view::npos) break;
    inner.remove_prefix(blank + 1);
  }
  const auto number_of = [&](std::string_view piece) -> ReadResult<std::int32_t> {
    if (auto read = read_signed_number(piece)) return *read;
    return std::unexpected(errors::molfile_parse_error("Cannot convert '" + std::string(piece) +
                                                       "' to int on line" + v3000_atom_line_no(n)));
  };
  auto count = number_of(pieces.front());
  if (!count) return std::unexpected(std::move(count.error()));
  // The sign is tested first because a negative count would become a huge unsigned number. A count
  // of zero or less succeeds and changes nothing, and values beyond the count are not read: "(1 3
  // 5)" uses only the 3.
  if (*count > 0 && pieces.size() - 1 < static_cast<std::size_t>(*count)) {
    return fail_parens("Not enough values.");
  }
  for (std::int32_t k = 0; k < *count; ++k) {
    auto label = number_of(pieces[static_cast<std::size_t>(k) + 1]);
    if (!label) return std::unexpected(std::move(label.error()));
    if (*label < 0 || *label > 65535) {
      return std::unexpected(
          MolfileReadError::Unsupported{"V3000 R-group labels outside the detached u16 isotope model"});
    }
    const std::string text = decimal(*label);
    if (auto set = set_atom_text(row, "_MolFileRLabel", text); !set) return set;
    if (auto set = set_atom_text(row, "dummyLabel", "R" + text); !set) return set;
    set_atom_isotope(row, static_cast<std::uint16_t>(*label));
    // This replaces the query instead of joining it, so tests from the type token or from earlier
    // fields are dropped. Fields that follow RGROUPS on the line narrow the any-atom test.
    row.query = AtomPredicate::of(model::AtomAnyLeaf{});
  }
  return {};
}

// The mass goes to one of two places: an atom that already has a query gets an isotope test, any
// other atom gets the isotope itself. The place of MASS among the fields therefore matters: after
// UNSAT=1 it is always a test.
ReadResult<void> apply_mass(AtomRowView row, std::string_view raw, std::size_t r,
                            std::uint64_t n) {
  // The number ends at the first NUL character, while the error message shows the whole value.
  const std::size_t nul = raw.find('\0');
  const std::string_view value = nul == std::string_view::npos ? raw : raw.substr(0, nul);
  const auto bad = [&]() {
    return std::unexpected(errors::molfile_parse_error(
        "Bad value for MASS :" + std::string(raw) + " for atom " +
        decimal(static_cast<std::int64_t>(r + 1)) + " on line " + v3000_atom_line_no(n)));
  };
  std::int64_t mass = 0;
  const LeadingInt integer = parse_leading_int(value);
  if (!integer.bad_character) {
    mass = integer.value;
  } else {
    for (char c : value) {
      if (!(v3000_atom_is_digit(c) || c == ' ' || c == '+' || c == ',' || c == '-' || c == '.')) return bad();
    }
    // A fraction is rounded down: 13.7 gives 13, and -0.5 gives -1, which the sign test below
    // refuses.
    const double floored = std::floor(core::parse_float_text(value).value);
    // The range is checked on the floating-point value because converting NaN, an infinity or a
    // number too large for the integer type is undefined.
    if (!std::isfinite(floored) || floored < -2147483648.0 || floored > 2147483647.0) {
      return std::unexpected(MolfileReadError::Unsupported{
          "V3000 fractional MASS outside the defined source int-conversion range"});
    }
    mass = static_cast<std::int64_t>(floored);
  }
  if (mass < 0) return bad();
  if (row.query) {
    row.query = and_atom_predicates(std::move(row.query),
                                    AtomPredicate::of(model::IsotopeLeaf{static_cast<decltype(model::IsotopeLeaf::value)>(static_cast<std::uint32_t>(mass))}));
    return {};
  }
  // The 16-bit limit concerns the isotope field only, so the query branch above returns before it.
  if (mass > 65535) {
    return std::unexpected(
        MolfileReadError::Unsupported{"V3000 isotope mass outside the detached u16 isotope model"});
  }
  set_atom_isotope(row, static_cast<std::uint16_t>(mass));
  return {};
}

// Gives an atom without a pending query its generated predicate, so that a
// joined test narrows the atom instead of replacing it.
void base_query_first(AtomRowView row) {
  if (!row.query) row.query = default_atom_query(row);
}

// The pending query is moved out, combined with the leaf and put back. Callers make sure there is
// one: CHG checks for it, and UNSAT, RBCNT and HCOUNT call base_query_first just before.
void join(AtomRowView row, model::AtomPredicateLeaf leaf) {
  row.query = and_atom_predicates(std::move(row.query), AtomPredicate::of(std::move(leaf)));
}

// Applies the fields in the order written, which can change the result, since some of them act
// differently once the row has a query. The first error ends the line. Returns whether an RBCNT=-2
// was met, which the caller passes on in V3000Atom.
ReadResult<bool> apply_v3000_atom_keys(AtomRowView row,
                                       std::span<const std::string_view> tokens, std::size_t r,
                                       std::uint64_t n, bool strict) {
  bool needs_query_scan = false;
  bool attach_point_seen = false;
  const std::string atom = decimal(static_cast<std::int64_t>(r + 1));
  for (const std::string_view token : tokens) {
    const auto field = split_v3000_field(token);
    if (!field) {
      return std::unexpected(errors::molfile_parse_error("Invalid atom property: '" +
                                                         std::string(token) + "' for atom " + atom +
                                                         " on line " + v3000_atom_line_no(n)));
    }
    const std::string& key = field->key;
    const std::string_view value = field->value;
    const auto integer = [&](std::string_view name) {
      return read_v3000_int_field(value, name, n);
    };
    const auto store = [&](std::string_view property, std::string_view name) -> ReadResult<void> {
      auto v = integer(name);
      if (!v) return std::unexpected(std::move(v.error()));
      return set_atom_text(row, property, decimal(*v));
    };
    // Compares the text, not the number: "0" means that the field is absent for the keys that test
    // this flag, while "00" is still read as an integer.
    const bool zero = value == "0";
    // Starts out as success, so a branch that stores nothing passes the check at the end of the
    // loop.
    ReadResult<void> done;
    if (key == "CHG") {
      auto v = integer("V3000 atom charge");
      if (!v) return std::unexpected(std::move(v.error()));
      // With UNSAT=1 CHG=1 the charge becomes one more test on the query. With CHG=1 UNSAT=1 it is
      // set on the atom first, and the default query is built from the atom afterwards. The 8-bit
      // limit applies only to the charge held by the atom.
      if (row.query) {
        join(row, model::FormalChargeLeaf{static_cast<decltype(model::FormalChargeLeaf::value)>(*v)});
      } else if (*v < -128 || *v > 127) {
        return std::unexpected(
            MolfileReadError::Unsupported{"V3000 atom charges outside the detached i8 charge model"});
      } else {
        row.atom.body.formal_charge = static_cast<std::int8_t>(*v);
      }
    } else if (key == "RAD") {
      auto v = integer("V3000 radical");
      if (!v) return std::unexpected(std::move(v.error()));
      // The value is a spin state, not a count: singlet (1) and triplet (3) both have two unpaired
      // or paired radical electrons, a doublet (2) has one. RAD=0 leaves the atom unchanged.
      if (*v == 1 || *v == 3) {
        row.atom.body.radical_electrons = 2;
      } else if (*v == 2) {
        row.atom.body.radical_electrons = 1;
      } else if (*v != 0) {
        return std::unexpected(errors::molfile_parse_error("Unrecognized RAD value " + decimal(*v) +
                                                           " for atom " + atom + " on line " +
                                                           v3000_atom_line_no(n)));
      }
    } else if (key == "CFG") {
      auto v = integer("V3000 atom CFG");
      if (!v) return std::unexpected(std::move(v.error()));
      if (*v < 0 || *v > 3) {
        return std::unexpected(errors::molfile_parse_error("Unrecognized CFG value : " +
                                                           decimal(*v) + " for atom " + atom +
                                                           " on line " + v3000_atom_line_no(n)));
      }
      // A parity is kept both as a number on the atom and as a text property; zero sets neither.
      if (*v != 0) {
        row.atom.body.mol_parity = *v;
        done = set_atom_text(row, "molParity", decimal(*v));
      }
    } else if (key == "VAL") {
      if (!zero) done = store("molTotValence", "V3000 total valence");
    } else if (key == "MASS") {
      done = apply_mass(row, value, r, n);
    } else if (key == "UNSAT") {
      if (value == "1") {
        base_query_first(row);
        join(row, model::IsUnsaturatedLeaf{});
      }
    } else if (key == "RBCNT") {
      if (!zero) {
        auto v = integer("V3000 RBCNT");
        if (!v) return std::unexpected(std::move(v.error()));
        if (auto set = set_atom_text(row, "molRingBondCount", decimal(*v)); !set) return std::unexpected(std::move(set.error()));
        // The text property keeps the number as written, while the query gets a translated one: -1
        // becomes 0, 1 to 3 stay, and 7 becomes 4. For -2 a placeholder goes in, because the bonds
        // are not known while an atom line is read, and the flag tells the caller that the count
        // is still open.
        std::uint32_t count = static_cast<std::uint32_t>(*v);
        if (*v == -2) {
          count = kAsDrawnCount;
          needs_query_scan = true;
        } else if (*v == -1) {
          count = 0;
        } else if (*v > 3) {
          count = 4;
        }
        base_query_first(row);
        join(row, model::RingBondCountLeaf{static_cast<decltype(model::RingBondCountLeaf::value)>(count)});
      }
    } else if (key == "STBOX") {
      if (!zero) done = store("molStereoCare", "V3000 stereo care");
    } else if (key == "SUBST") {
      if (!zero) done = store("molSubstCount", "V3000 substitution count");
    } else if (key == "CLASS") {
      done = set_atom_text(row, "molAtomClass", value);
    } else if (key == "SEQID") {
      if (!zero) done = store("molAtomSeqId", "V3000 sequence id");
    } else if (key == "SEQNAME") {
      if (!value.empty()) done = set_atom_text(row, "molAtomSeqName", value);
    } else if (key == "HCOUNT") {
      if (!zero) {
        auto v = integer("V3000 HCOUNT");
        if (!v) return std::unexpected(std::move(v.error()));
        base_query_first(row);
        // HCOUNT=-1 asks for a count of exactly zero and HCOUNT=2 joins a less-equal test with 2.
        // HCOUNT=0 does not get this far and adds no test.
        const std::int32_t count = *v == -1 ? 0 : *v;
        if (count > 255) {
          return std::unexpected(MolfileReadError::Unsupported{
              "V3000 HCOUNT values above 255 are outside the detached "
              "implicit-hydrogen-count query model"});
        }
        if (count > 0) {
          join(row, model::ImplicitHydrogenCountLessEqualLeaf{static_cast<decltype(model::ImplicitHydrogenCountLessEqualLeaf::value)>(static_cast<std::uint32_t>(count))});
        } else {
          join(row, model::ImplicitHydrogenCountLeaf{static_cast<decltype(model::ImplicitHydrogenCountLeaf::value)>(0)});
        }
      }
    } else if (key == "EXACHG") {
      if (!zero) done = store("molRxnExachg", "V3000 exact-change flag");
    } else if (key == "INVRET") {
      if (!zero) {
        auto v = integer("V3000 inversion flag");
        if (!v) return std::unexpected(std::move(v.error()));
        row.atom.body.mol_inversion_flag = *v;
      }
    } else if (key == "ATTCHPT") {
      if (!zero) {
        auto v = integer("V3000 attachment point");
        if (!v) return std::unexpected(std::move(v.error()));
        // The first nonzero value wins: strict reading refuses a second one, lenient reading
        // ignores it. The number is parsed before this test, so a malformed second value fails in
        // both modes.
        if (attach_point_seen) {
          if (strict) {
            return std::unexpected(errors::molfile_parse_error(
                "Multiple ATTCHPT values for atom " + atom + " on line " + v3000_atom_line_no(n)));
          }
        } else {
          attach_point_seen = true;
          done = set_atom_text(row, "molAttachPoint", decimal(*v));
        }
      }
    } else if (key == "ATTCHORD") {
      done = apply_attchord(row, value, r, n);
    } else if (key == "RGROUPS") {
      done = apply_rgroups(row, value, n);
    }
    // Keys not named above fall through the chain and are ignored, so a new key does not stop the
    // reading. Errors that the branches left in `done` surface here.
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return needs_query_scan;
}

MolfileReadError bad_atom_line(std::string_view line, std::uint64_t n) {
  return errors::molfile_parse_error("Bad atom line : '" + std::string(line) + "' on line " +
                                     v3000_atom_line_no(n));
}

}  // namespace

// Reads a line such as "1 C 0.5 0 0 0 CHG=1": index, type, three coordinates and map number by
// position, then the fields from the seventh token on. Errors are reported in that order, so a bad
// type is named before a missing coordinate. `row_number` is zero-based and serves only the
// messages.
ReadResult<V3000Atom> read_v3000_atom_line(std::string_view line, std::uint64_t line_number,
                                           std::size_t row_number, bool strict) {
  std::vector<std::string_view> tokens = split_v3000_tokens(line);
  // A negated atom list is usually written "NOT [N,O]", which the blank
  // splits in two: the two tokens are one type.
  if (tokens.size() >= 3 && tokens[1].size() == 3 && ascii_upper(tokens[1]) == "NOT" &&
      tokens[2].starts_with('[')) {
    // The tokens are views into `line`, so pointer differences give their offsets, and the new
    // token spans both parts with the blanks between them. Tokens held in strings of their own
    // would break this. Erasing the third token moves the coordinates back to their usual
    // positions.
    const std::size_t begin = static_cast<std::size_t>(tokens[1].data() - line.data());
    const std::size_t end = static_cast<std::size_t>(tokens[2].data() - line.data()) + tokens[2].size();
    tokens[1] = line.substr(begin, end - begin);
    tokens.erase(tokens.begin() + 2);
  }
  // Guards the access to the type token only; the full length is checked once the type has been
  // read.
  if (tokens.size() < 2) return std::unexpected(bad_atom_line(line, line_number));
  V3000Atom out;
  out.index = read_leading_unsigned(tokens[0]);
  auto type = parse_v3000_atom_type(tokens[1], line_number, strict);
  if (!type) return std::unexpected(std::move(type.error()));
  MolfileAtomRow& row = out.row;
  row.atom.atomic_number = type->atomic_number;
  row.atom.body.isotope = type->isotope;
  row.atom.body.no_implicit = type->no_implicit;
  if (type->dummy_label) {
    if (auto set = set_atom_text(row, "dummyLabel", *type->dummy_label); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  if (type->atom_label) {
    if (auto set = set_atom_text(row, "atomLabel", *type->atom_label); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  // Must be set before the fields are applied: CHG and MASS look at it to choose between a value
  // on the atom and a test in the query.
  row.query = std::move(type->query);
  if (tokens.size() < 6) return std::unexpected(bad_atom_line(line, line_number));
  for (std::size_t axis = 0; axis < 3; ++axis) {
    out.point[axis] = read_decimal(tokens[2 + axis]);
  }
  // "nan", "inf" and decimals beyond the double range read as numbers here;
  // they are refused as the fixed-column atom lines refuse a bad coordinate.
  if (core::first_non_finite_axis(out.point)) {
    return std::unexpected(
        errors::molfile_parse_error("Cannot process coordinates on line " + v3000_atom_line_no(line_number)));
  }
  // Zero and negative numbers leave the atom unmapped, and so does a positive number beyond 64
  // bits, which reads as -1.
  const std::int32_t map_number = read_atoi(tokens[5]);
  if (map_number > 0) {
    row.atom.body.atom_map = static_cast<std::uint32_t>(map_number);
    if (auto set = set_atom_text(row, "molAtomMapNumber", decimal(map_number)); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  // At least six tokens are certain here, so the subspan is valid, and it is empty when the line
  // has no fields.
  auto keys = apply_v3000_atom_keys(row, std::span(tokens).subspan(6), row_number, line_number,
                                    strict);
  if (!keys) return std::unexpected(std::move(keys.error()));
  out.needs_query_scan = *keys;
  return out;
}

}  // namespace tarvex::molfile
