/*
 * Reads one atom of a SMARTS pattern into a query atom row. Tokens outside brackets map straight
 * to a predicate; bracket text goes through a parser that strips the atom map, tries the
 * lone-hydrogen form, and otherwise folds operands into terms, clauses and a whole expression.
 * Each operand becomes a small row pairing a predicate with the atom fields it implies, and the
 * merges decide which of those fields survive. A recursive pattern starts a nested parse that
 * inherits the nesting counts, so the depth limits hold across nested patterns. The token cursor
 * moves on only after an atom has been read successfully.
 */
#include "smarts/smarts_atoms.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string>

#include "model/element.hpp"
#include "smarts/smarts_chirality.hpp"

namespace tarvex::smarts {
namespace {

using model::AtomPredicate;
using model::ChiralTag;
using model::PredicateNode;

AtomPredicate leaf(model::AtomPredicateLeaf value) { return AtomPredicate::of(std::move(value)); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// Two-letter element symbols by (first - 'A') * 26 + (second - 'a'); 0 when
// the pair is not a symbol.
const std::array<std::uint8_t, 26 * 26>& two_letter_symbols() {
  // Filled on first use; the initialisation of a local static is thread-safe, so parsers on
  // several threads can share the table.
  static const std::array<std::uint8_t, 26 * 26> table = [] {
    std::array<std::uint8_t, 26 * 26> t{};
    for (std::uint8_t z = 1; z <= model::Element::max_atomic_number; ++z) {
      const std::string_view symbol = model::Element::from_atomic_number(z)->symbol();
      // "Cl" lands at 2 * 26 + 11 = 63, which then holds 17. One-letter symbols are left to the
      // switches further down.
      if (symbol.size() == 2) t[(symbol[0] - 'A') * 26 + (symbol[1] - 'a')] = z;
    }
    return t;
  }();
  return table;
}

// The case tests keep the index within 0..675. Zero can stand for "no symbol" because atomic
// numbers start at 1.
std::uint8_t two_letter_number(char a, char b) {
  if (!is_upper(a) || !is_lower(b)) return 0;
  return two_letter_symbols()[(a - 'A') * 26 + (b - 'a')];
}

SmartsParseError primitive_error(std::size_t position, std::string detail) {
  return SmartsParseError::InvalidAtomPrimitive{position, std::move(detail)};
}

// The fields of a query atom row a primitive can imply, with the two marks
// the term merge reads; the predicate starts as Any.
struct PrimitiveRow {
  model::AtomPredicate predicate;
  std::uint8_t atomic_number = 0;
  // True for a number that fits a byte but lies above the last known element, as "#200" can give.
  bool non_element = false;
  bool is_aromatic = false;
  bool no_implicit = false;
  std::int8_t formal_charge = 0;
  std::uint8_t explicit_hydrogens = 0;
  std::optional<std::uint16_t> isotope;
  ChiralTag chiral_tag = ChiralTag::Unspecified;
  // Absent for plain "@" and "@@"; 0 for a class written without a number, such as "@TH".
  std::optional<std::uint32_t> chiral_permutation;
  // Tells a written zero from nothing written: in "H0H2" the second count must meet a conflict,
  // not fill an empty field. charge_set does the same for "+0". Neither mark is stored in the
  // query atom.
  bool hydrogen_set = false;
  bool charge_set = false;

  // Writes the fields into a query atom row.
  void store(model::QueryAtom& row) && {
    row.predicate = std::move(predicate);
    row.atomic_number = atomic_number;
    row.non_element = non_element;
    row.body.is_aromatic = is_aromatic;
    row.body.no_implicit = no_implicit;
    row.body.formal_charge = formal_charge;
    row.body.explicit_hydrogens = explicit_hydrogens;
    row.body.isotope = isotope;
    row.body.chiral_tag = chiral_tag;
    row.body.chiral_permutation = chiral_permutation;
  }
};

// Readers of "#" test for 255 themselves before calling this, because they narrow the number to a
// byte for the predicate first. On failure the row is left as it was.
std::expected<void, SmartsParseError> set_atomic_number(PrimitiveRow& row, std::uint32_t atomic_number,
                                                        bool aromatic, std::size_t position) {
  if (atomic_number >= 256) {
    return std::unexpected(SmartsParseError::InvalidAtomPrimitive{
        position, "atomic number is outside the parser carrier's u8 range"});
  }
  row.atomic_number = static_cast<std::uint8_t>(atomic_number);
  row.non_element = atomic_number > model::Element::max_atomic_number;
  row.is_aromatic = aromatic;
  return {};
}

// Only the atom field is narrowed; the predicate keeps the number as written. "+200" gives a field
// of 127 and a charge predicate of 200.
std::int8_t clamp_charge(std::int32_t value) {
  if (value > std::numeric_limits<std::int8_t>::max()) return std::numeric_limits<std::int8_t>::max();
  if (value < std::numeric_limits<std::int8_t>::min()) return std::numeric_limits<std::int8_t>::min();
  return static_cast<std::int8_t>(value);
}

// Saturates at the ends of a byte, so "H300" stores 255 in the atom field while its predicate
// still asks for 300.
std::uint8_t clamp_count(std::int32_t value) {
  if (value < 0) return 0;
  return value > 255 ? std::uint8_t{255} : static_cast<std::uint8_t>(value);
}

// The bracket-expression parser over the text between "[" and "]".
class BracketParser {
 public:
  // Holds views into the token's text and the stream's inner tokens, so both must outlive the
  // parser. The positions it works with are offsets into the bracket text.
  BracketParser(SmartsParserState& state, const SmartsToken& token)
      : state_(state),
        text_(token.text),
        inner_(state.stream->inner.data() + token.inner_begin,
               state.stream->inner.data() + token.inner_end) {}

  // Takes the atom map off first, since the remaining text decides between the hydrogen form and
  // an expression: "H:1" must be seen as "H". Nothing is written to out_row until the text has
  // been read successfully.
  std::expected<void, SmartsParseError> run(model::QueryAtom& out_row) {
    std::optional<std::uint32_t> atom_map;
    std::string_view text = text_;
    // The atom map: ":" and digits at the very end.
    std::size_t digits = 0;
    while (digits < text.size() && is_digit(text[text.size() - 1 - digits])) ++digits;
    // Digits count as a map only behind a colon. "C:12" gives map 12 and leaves "C", while the
    // digits of "D3" stay in the expression. Text that is all digits has no character before them
    // to test, hence the size check.
    if (digits > 0 && digits < text.size() && text[text.size() - 1 - digits] == ':') {
      const std::size_t start = text.size() - digits;
      std::uint64_t value = 0;
      for (std::size_t i = start; i < text.size(); ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Tested after each digit, so the 64-bit value stays far from wrapping. A map may have
        // leading zeros, unlike the numbers read by parse_smarts_number.
        if (value > std::numeric_limits<std::uint32_t>::max()) {
          return std::unexpected(primitive_error(start, "atom map number is out of range"));
        }
      }
      atom_map = static_cast<std::uint32_t>(value);
      text = text.substr(0, start - 1);
    }
    text_ = text;
    // Reached by ":5" as well, whose text is used up by the map. The expression reader relies on
    // this check, because it takes for granted that at least one operand was read.
    if (text.empty()) return std::unexpected(primitive_error(0, "empty atom expression"));
    if (auto hydrogen = hydrogen_form()) {
      out_row = std::move(*hydrogen);
    } else {
      auto row = expression();
      if (!row) return std::unexpected(std::move(row.error()));
      std::move(*row).store(out_row);
    }
    // Set after both branches because the hydrogen form replaces the whole row; written earlier,
    // the map would be lost there.
    out_row.body.atom_map = atom_map;
    return {};
  }

 private:
  // [H], [2H], [H+], [2H-]: a hydrogen atom rather than a hydrogen count.
  std::optional<model::QueryAtom> hydrogen_form() const {
    std::size_t at = 0;
    std::optional<std::int32_t> isotope;
    if (at < text_.size() && is_digit(text_[at])) {
      auto number = parse_smarts_number(text_, at);
      // No error is raised here: the caller falls back to the expression reader, which meets the
      // same number and reports it.
      if (!number) return std::nullopt;
      isotope = number->value;
      at = number->next;
    }
    if (at >= text_.size() || text_[at] != 'H') return std::nullopt;
    ++at;
    auto charge = parse_optional_charge(text_, at);
    if (!charge) return std::nullopt;
    if (*charge) at = (*charge)->next;
    // Anything left over means this is not a lone hydrogen. "H1" and "HC" end up here and are read
    // as expressions, where "H" is a hydrogen count.
    if (at != text_.size()) return std::nullopt;
    model::QueryAtom row = fresh_query_atom();
    row.atomic_number = 1;
    row.predicate = leaf(model::AtomicNumberLeaf{1});
    if (isotope) {
      combine_atom_predicates(row.predicate, leaf(model::IsotopeLeaf{*isotope}), PredicateNode::And);
      // A mass of zero is kept in the predicate but leaves the atom field unset.
      if (*isotope != 0) row.body.isotope = static_cast<std::uint16_t>(*isotope);
    }
    if (*charge) {
      combine_atom_predicates(row.predicate, leaf(model::FormalChargeLeaf{(*charge)->value}),
                              PredicateNode::And);
      row.body.formal_charge = clamp_charge((*charge)->value);
    }
    return row;
  }

  // ---- merges --------------------------------------------------------------

  static void take_chirality(PrimitiveRow& into, const PrimitiveRow& from) {
    // The tag and its permutation move together, so a permutation is never paired with a tag from
    // another operand.
    if (into.chiral_tag == ChiralTag::Unspecified && from.chiral_tag != ChiralTag::Unspecified) {
      into.chiral_tag = from.chiral_tag;
      into.chiral_permutation = from.chiral_permutation;
    }
  }

  // The term merge (AND), one row at a time: the predicates fold left to
  // right; the first chirality, hydrogen count and charge written stay, and a
  // second, different count or charge clears it.
  static void merge_into_term(PrimitiveRow& merged, PrimitiveRow other) {
    // Predicates are joined even where the fields conflict. For "CH2+" the merged row keeps atomic
    // number 6 from its first operand and gains 2 hydrogens and charge 1. Atomic number, isotope
    // and aromatic flag are not taken from later operands.
    combine_atom_predicates(merged.predicate, std::move(other.predicate), PredicateNode::And);
    take_chirality(merged, other);
    if (other.hydrogen_set) {
      if (!merged.hydrogen_set) {
        merged.hydrogen_set = true;
        merged.explicit_hydrogens = other.explicit_hydrogens;
        merged.no_implicit = true;
      } else if (merged.explicit_hydrogens != other.explicit_hydrogens) {
        // "H1H2" ends with a count of 0, while its predicate still demands both. The mark stays
        // set, so a later count cannot fill the field again.
        merged.explicit_hydrogens = 0;
      }
    }
    if (other.charge_set) {
      if (!merged.charge_set) {
        merged.charge_set = true;
        merged.formal_charge = other.formal_charge;
      } else if (merged.formal_charge != other.formal_charge) {
        merged.formal_charge = 0;
      }
    }
  }

  // The clause (OR) and expression (AND) merges, one row at a time: once a
  // second row joins, the fields a combination no longer implies are cleared.
  static void merge_into_list(PrimitiveRow& merged, PrimitiveRow other, PredicateNode op) {
    combine_atom_predicates(merged.predicate, std::move(other.predicate), op);
    take_chirality(merged, other);
    // With "C,N" no single atomic number holds, so it goes back to 0. With "C;H2" the 6 stays,
    // because an AND still implies it, but the hydrogen count is dropped from the field and lives
    // on in the predicate alone.
    merged.isotope.reset();
    merged.formal_charge = 0;
    merged.explicit_hydrogens = 0;
    if (op == PredicateNode::Or) {
      merged.atomic_number = 0;
      merged.non_element = false;
    }
  }

  // The first row is stored untouched, and the merges run only from the second on. That is why
  // "[C+]" keeps its charge of 1 although it passes through the term, the clause and the whole
  // expression.
  static void push(std::optional<PrimitiveRow>& into, PrimitiveRow row, PredicateNode op, bool term) {
    if (!into) {
      into.emplace(std::move(row));
    } else if (term) {
      merge_into_term(*into, std::move(row));
    } else {
      merge_into_list(*into, std::move(row), op);
    }
  }

  // ---- the expression ----------------------------------------------------------

  // The levels the expression's tree may reach, counted as it is read: one
  // per operand, one per "!" and one per "," or ";" (an implicit or "&" AND
  // adds no level beyond its operands). The writer gives
  // the same tree back with no more of these, so whatever reads within the
  // limit writes text that reads within it too.
  std::expected<void, SmartsParseError> add_levels(std::size_t levels) {
    // Levels inherited from enclosing patterns count too, so nesting cannot get round the limit.
    // "!C,N" adds 2 for the negated operand, 1 for the comma and 1 for "N", 4 in all. Reaching the
    // limit exactly is still accepted.
    own_levels_ += levels;
    if (state_.nesting_levels + own_levels_ > kMaxNestedExpressionLevels) {
      return std::unexpected(primitive_error(0, "atom expression exceeds the nesting limit"));
    }
    return {};
  }

  static bool has_recursion(std::string_view text) { return text.find("$(") != std::string_view::npos; }

  // Precedence comes from three accumulators: operands side by side or joined by "&" fold into a
  // term, "," closes a term into the clause, and ";" closes the clause into the whole. "C,N;H1"
  // becomes (C or N) and H1, with 3 + 2 = 5 levels.
  std::expected<PrimitiveRow, SmartsParseError> expression() {
    own_levels_ = 0;
    nested_levels_ = 0;
    // The counting pass must not start another one, hence the test of counting_. In "C;$(N)" it
    // finds 1 + 1 + 1 = 3 levels, so the pattern inside starts 3 levels deeper than this
    // expression.
    if (!counting_ && has_recursion(text_)) {
      // A recursive pattern is charged with every level of the expression
      // around it: a first pass counts them without reading the patterns.
      BracketParser counter(*this);
      counter.counting_ = true;
      counter.next_inner_ = 0;
      auto counted = counter.expression();
      if (!counted) return std::unexpected(std::move(counted.error()));
      nested_levels_ = counter.own_levels_;
    }
    // The term, clause and expression being built, folded as they come.
    std::optional<PrimitiveRow> term;
    std::optional<PrimitiveRow> clause;
    std::optional<PrimitiveRow> whole;
    bool expect_operand = true;
    std::size_t at = 0;
    while (at < text_.size()) {
      const char c = text_[at];
      if (c == ';' || c == ',' || c == '&') {
        // Also guarantees that the term is set when it is dereferenced below: expect_operand is
        // false only after an operand has been pushed.
        if (expect_operand) {
          return std::unexpected(
              primitive_error(at, std::string("operator '") + c + "' has no left operand"));
        }
        // Refusing a trailing operator here keeps the final pushes after the loop valid, since
        // they need a term that is still open.
        if (at + 1 == text_.size()) {
          return std::unexpected(primitive_error(at, "atom expression ends without an operand"));
        }
        // A ";" ends the current alternative as well, so it closes the term by OR before it closes
        // the clause by AND. An "&" does neither: the next operand simply joins the open term.
        if (c == ';' || c == ',') {
          if (auto added = add_levels(1); !added) return std::unexpected(std::move(added.error()));
          push(clause, std::move(*term), PredicateNode::Or, false);
          term.reset();
        }
        if (c == ';') {
          push(whole, std::move(*clause), PredicateNode::And, false);
          clause.reset();
        }
        expect_operand = true;
        ++at;
        continue;
      }
      std::size_t negations = 0;
      const std::size_t operand_start = at;
      while (at < text_.size() && text_[at] == '!') {
        ++negations;
        ++at;
      }
      if (at >= text_.size()) {
        return std::unexpected(primitive_error(operand_start, "NOT has no point query"));
      }
      // Charged before the primitive is read, so an expression over the limit stops before it
      // opens a further recursive pattern.
      if (auto added = add_levels(1 + negations); !added) {
        return std::unexpected(std::move(added.error()));
      }
      auto primitive = read_primitive(at);
      if (!primitive) return std::unexpected(std::move(primitive.error()));
      PrimitiveRow& row = *primitive;
      // Pairs of "!" cancel, so only an odd count changes the predicate. A predicate whose top
      // node is already a Not has that negation taken off instead of a second one added.
      if (negations % 2 == 1) {
        set_atom_negation(row.predicate, row.predicate.node != PredicateNode::Not);
      }
      // Runs for "!!C" too: any written "!" clears these fields, even if the predicate ends up
      // unchanged. The hydrogen_set and charge_set marks stay, so in "!H1H2" the second count
      // meets a zero and the field remains 0.
      if (negations > 0) {
        row.atomic_number = 0;
        row.non_element = false;
        row.isotope.reset();
        row.formal_charge = 0;
        row.explicit_hydrogens = 0;
      }
      push(term, std::move(row), PredicateNode::And, true);
      expect_operand = false;
    }
    // The end of the text acts like a ";": it closes the last term and then the last clause. A
    // lone operand passes through both as a first row and keeps its fields.
    push(clause, std::move(*term), PredicateNode::Or, false);
    push(whole, std::move(*clause), PredicateNode::And, false);
    return std::move(*whole);
  }

  // ---- primitives ------------------------------------------------------------

  // The inner lexer token starting at `offset`, if any.
  const SmartsScanToken* token_at(std::size_t offset) {
    while (next_inner_ < inner_.size() && inner_[next_inner_].span.abs_start < offset) ++next_inner_;
    // The index only moves forward, so offsets must be asked for in rising order within one pass.
    // Cutting the map off the end of the text does not shift the token offsets.
    if (next_inner_ < inner_.size() && inner_[next_inner_].span.abs_start == offset) {
      return &inner_[next_inner_];
    }
    return nullptr;
  }

  // Checked together with a following "{". These characters have other meanings without the brace,
  // such as "+" for a charge or "Z" as the start of "Zn".
  static bool is_range_letter(char c) {
    switch (c) {
      case 'D': case 'd': case 'X': case 'v': case 'R': case 'z': case 'Z':
      case 'r': case 'x': case 'h': case '+': case '-': case 'k':
        return true;
      default:
        return false;
    }
  }

  static model::RangeQuantity range_quantity(char c) {
    using Q = model::RangeQuantity;
    switch (c) {
      case 'D': return Q::ExplicitDegree;
      case 'd': return Q::NonHydrogenDegree;
      case 'X': return Q::TotalDegree;
      case 'v': return Q::TotalValence;
      case 'R': return Q::NumAtomRings;
      case 'z': return Q::NumHeteroatomNeighbors;
      case 'Z': return Q::NumAliphaticHeteroatomNeighbors;
      case 'r': return Q::MinRingSize;
      case 'x': return Q::RingBondCount;
      case 'h': return Q::ImplicitHydrogenCount;
      case '+': return Q::FormalCharge;
      case '-': return Q::NegativeFormalCharge;
      // Callers pass only characters accepted by is_range_letter, so what is left for the default
      // is "k".
      default: return Q::AtomRingSize;
    }
  }

  // Accepts "D{2-4}", "D{2-}" and "D{-4}", but not "D{3}": the dash is required. The cursor moves
  // only on success, and syntax errors point at the letter rather than at the spot where reading
  // stopped.
  std::expected<PrimitiveRow, SmartsParseError> range(std::size_t& at) {
    const std::size_t letter = at;
    std::size_t p = at + 2;
    auto lower = parse_optional_number(text_, p);
    if (!lower) return std::unexpected(std::move(lower.error()));
    if (*lower) p = (*lower)->next;
    if (p >= text_.size() || text_[p] != '-') {
      return std::unexpected(primitive_error(letter, "expected '-' in atom range"));
    }
    ++p;
    auto upper = parse_optional_number(text_, p);
    if (!upper) return std::unexpected(std::move(upper.error()));
    if (*upper) p = (*upper)->next;
    if (p >= text_.size() || text_[p] != '}') {
      return std::unexpected(primitive_error(letter, "expected '}' to close atom range"));
    }
    if (!*lower && !*upper) return std::unexpected(primitive_error(letter, "empty atom range"));
    model::AtomRangeLeaf range;
    range.quantity = range_quantity(text_[letter]);
    // A missing bound is stored as -1, a value no written bound can have, and `bounds` says which
    // side counts. "D{2-}" gives lower 2, upper -1 and LowerOnly.
    range.lower = *lower ? (*lower)->value : -1;
    range.upper = *upper ? (*upper)->value : -1;
    range.bounds = !*upper ? model::RangeBounds::LowerOnly
                   : !*lower ? model::RangeBounds::UpperOnly
                             : model::RangeBounds::Both;
    at = p + 1;
    PrimitiveRow row;
    row.predicate = leaf(range);
    return row;
  }

  std::expected<PrimitiveRow, SmartsParseError> symbol_row(const SymbolLeaf& symbol,
                                                           std::size_t position) {
    PrimitiveRow row;
    row.predicate = leaf(symbol.leaf);
    if (auto ok = set_atomic_number(row, symbol.atomic_number, symbol.aromatic, position);
        !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    return row;
  }

  // An element symbol starting with an upper-case letter at `at`: "Uut",
  // "Uup", a two-letter symbol, or a one-letter symbol ("H" excluded, which
  // is the hydrogen count there). Advances `at` past it.
  std::optional<SymbolLeaf> upper_symbol(std::size_t& at) const {
    const char c = text_[at];
    // Tried before the shorter symbols, because "U" alone is a symbol as well (92) and would leave
    // "ut" or "up" behind as separate primitives.
    if (c == 'U' && at + 3 <= text_.size()) {
      const std::string_view three = text_.substr(at, 3);
      if (three == "Uut" || three == "Uup") {
        at += 3;
        return bracket_symbol_predicate(three);
      }
    }
    // The longest symbol wins, so "Cl" is chlorine and not "C" followed by "l". If the pair is no
    // symbol, the first letter is tried alone: "Nr5" reads as "N" and then "r5".
    if (at + 1 < text_.size() && is_lower(text_[at + 1])) {
      if (auto symbol = bracket_symbol_predicate(text_.substr(at, 2))) {
        at += 2;
        return symbol;
      }
    }
    if (c == 'H') return std::nullopt;
    if (auto symbol = bracket_symbol_predicate(text_.substr(at, 1))) {
      at += 1;
      return symbol;
    }
    return std::nullopt;
  }

  // The order of the tests settles the ambiguous letters: ranges first, then the scanner's
  // aromatic tokens, then signs and punctuation, then element symbols, and the one-letter queries
  // last. A failed read ends the whole expression, so `at` needs no restoring.
  std::expected<PrimitiveRow, SmartsParseError> read_primitive(std::size_t& at) {
    const char c = text_[at];
    if (is_range_letter(c) && at + 1 < text_.size() && text_[at + 1] == '{') return range(at);
    // Lower-case symbols rely on the scanner's split, which tells the two-letter "as" from the
    // query "a". Only tokens starting exactly at this position are considered.
    if (const SmartsScanToken* token = token_at(at)) {
      if (token->kind == ScanKind::AromaticElement) {
        auto symbol = element_token_predicate(token->text);
        if (!symbol) {
          return std::unexpected(primitive_error(
              at, "invalid aromatic simple atom '" + std::string(token->text) + "'"));
        }
        const std::size_t start = at;
        at += token->text.size();
        return symbol_row(*symbol, start);
      }
      if (token->kind == ScanKind::SimpleAtomQuery && token->byte == 'a') {
        ++at;
        PrimitiveRow row;
        row.predicate = leaf(model::AtomIsAromaticLeaf{true});
        row.is_aromatic = true;
        return row;
      }
    }
    switch (c) {
      case '#': {
        auto number = parse_smarts_number(text_, at + 1);
        if (!number) return std::unexpected(std::move(number.error()));
        // Must come before the leaf is built: the cast to a byte would turn 256 into 0.
        if (number->value > 255) {
          return std::unexpected(
              primitive_error(at + 1, "atomic number is outside the parser carrier's u8 range"));
        }
        PrimitiveRow row;
        row.predicate = leaf(model::AtomicNumberLeaf{static_cast<std::uint8_t>(number->value)});
        if (auto ok = set_atomic_number(row, static_cast<std::uint32_t>(number->value),
                                                  false, at + 1);
            !ok) {
          return std::unexpected(std::move(ok.error()));
        }
        at = number->next;
        return row;
      }
      case '$':
        return recursive(at);
      case '+':
      case '-': {
        auto charge = parse_optional_charge(text_, at);
        if (!charge) return std::unexpected(std::move(charge.error()));
        PrimitiveRow row;
        row.predicate = leaf(model::FormalChargeLeaf{(*charge)->value});
        row.formal_charge = clamp_charge((*charge)->value);
        // The mark is set even for "+0", whose field value equals the default.
        row.charge_set = true;
        at = (*charge)->next;
        return row;
      }
      case '@':
        return chirality(at);
      default:
        break;
    }
    // Symbols go before the letter queries, so "Zn", "Rb" and "Xe" are elements and not "Z", "R"
    // or "X" with something after them. Letters that form no symbol fall through with `at`
    // unmoved, because the attempt ran on a copy.
    if (is_upper(c)) {
      std::size_t p = at;
      if (auto symbol = upper_symbol(p)) {
        const std::size_t start = at;
        at = p;
        return symbol_row(*symbol, start);
      }
    }
    if (is_digit(c)) return isotope(at);
    return letter_primitive(at);
  }

  // Chirality travels only in the row's fields; the predicate stays Any and places no condition on
  // the atom by itself.
  std::expected<PrimitiveRow, SmartsParseError> chirality(std::size_t& at) {
    PrimitiveRow row;
    if (at + 1 < text_.size() && text_[at + 1] == '@') {
      row.chiral_tag = ChiralTag::TetrahedralCw;
      at += 2;
      return row;
    }
    // Blanks between "@" and a class name are skipped, as the scanner does.
    std::size_t cls = at + 1;
    while (cls < text_.size() && text_[cls] == ' ') ++cls;
    if (cls + 1 < text_.size()) {
      // A class code takes precedence over reading the letters as further primitives: "@OH" is the
      // octahedral class, not "@" followed by "O" and "H". Without a matching code the letters
      // stay unread and a plain "@" is returned.
      if (auto tag = chiral_class_code(text_[cls], text_[cls + 1])) {
        const std::size_t after = cls + 2;
        auto number = parse_optional_number(text_, after);
        if (!number) return std::unexpected(std::move(number.error()));
        std::uint32_t permutation = 0;
        std::size_t next = after;
        if (*number) {
          // Zero is refused because the stored 0 already means that no permutation was written.
          if ((*number)->value == 0) {
            return std::unexpected(primitive_error(after, "chiral permutation cannot be zero"));
          }
          permutation = static_cast<std::uint32_t>((*number)->value);
          next = (*number)->next;
        }
        row.chiral_tag = *tag;
        row.chiral_permutation = permutation;
        at = next;
        return row;
      }
    }
    row.chiral_tag = ChiralTag::TetrahedralCcw;
    ++at;
    return row;
  }

  // A mass and the symbol, hydrogen count, "#" number or "*" right behind it form one operand. A
  // "!" therefore covers both: "!13C" excludes carbon-13, not every atom of mass 13. Anything else
  // after the mass is left for the next operand.
  std::expected<PrimitiveRow, SmartsParseError> isotope(std::size_t& at) {
    auto number = parse_smarts_number(text_, at);
    if (!number) return std::unexpected(std::move(number.error()));
    const std::int32_t mass = number->value;
    std::size_t p = number->next;
    PrimitiveRow row;
    row.predicate = leaf(model::IsotopeLeaf{mass});
    // The field is capped at 65535 and left unset for 0; the predicate holds the mass as read.
    auto record_isotope = [&] {
      if (mass != 0) row.isotope = static_cast<std::uint16_t>(std::min(mass, 65535));
    };
    if (p < text_.size()) {
      const char c = text_[p];
      std::size_t q = p;
      std::optional<SymbolLeaf> symbol;
      if (is_upper(c)) symbol = upper_symbol(q);
      // For "13c" the upper-case attempt is skipped and the scanner's token supplies the aromatic
      // symbol. The token lookup uses an offset beyond the operand's start, which keeps the order
      // that token_at needs.
      if (!symbol) {
        if (const SmartsScanToken* token = token_at(p);
            token != nullptr && token->kind == ScanKind::AromaticElement) {
          symbol = element_token_predicate(token->text);
          q = p + token->text.size();
        }
      }
      if (symbol) {
        combine_atom_predicates(row.predicate, leaf(symbol->leaf), PredicateNode::And);
        if (auto ok = set_atomic_number(row, symbol->atomic_number, symbol->aromatic, p);
            !ok) {
          return std::unexpected(std::move(ok.error()));
        }
        record_isotope();
        at = q;
        return row;
      }
      // Reached when the text is more than a lone hydrogen, as in "2H1", since upper_symbol
      // declines "H". The letter is then a hydrogen count, with 1 as the default.
      if (c == 'H') {
        auto count = parse_optional_number(text_, p + 1);
        if (!count) return std::unexpected(std::move(count.error()));
        const std::int32_t hydrogens = *count ? (*count)->value : 1;
        combine_atom_predicates(row.predicate, leaf(model::HydrogenCountLeaf{hydrogens}),
                                PredicateNode::And);
        record_isotope();
        at = *count ? (*count)->next : p + 1;
        return row;
      }
      if (c == '#') {
        auto z = parse_smarts_number(text_, p + 1);
        if (!z) return std::unexpected(std::move(z.error()));
        if (z->value > 255) {
          return std::unexpected(primitive_error(p + 1, "atomic number is out of range"));
        }
        combine_atom_predicates(row.predicate,
                                leaf(model::AtomicNumberLeaf{static_cast<std::uint8_t>(z->value)}),
                                PredicateNode::And);
        if (auto ok = set_atomic_number(row, static_cast<std::uint32_t>(z->value), false,
                                                  p + 1);
            !ok) {
          return std::unexpected(std::move(ok.error()));
        }
        record_isotope();
        at = z->next;
        return row;
      }
      if (c == '*') {
        record_isotope();
        at = p + 1;
        return row;
      }
    }
    // A bare mass, as in "13" or "13A", where "A" is read afterwards as an operand of its own.
    record_isotope();
    at = p;
    return row;
  }

  std::expected<PrimitiveRow, SmartsParseError> letter_primitive(std::size_t& at) {
    const char c = text_[at];
    PrimitiveRow row;
    // A letter without a number takes `unit`, which is not always a count of one: bare "D" asks
    // for degree 1, but bare "x" asks for some ring bond while "x2" asks for exactly that count.
    // The finished row is moved out, so a case must return the result directly.
    auto with_number = [&](auto unit, auto make) -> std::expected<PrimitiveRow, SmartsParseError> {
      auto number = parse_optional_number(text_, at + 1);
      if (!number) return std::unexpected(std::move(number.error()));
      if (*number) {
        row.predicate = leaf(make((*number)->value));
        at = (*number)->next;
      } else {
        row.predicate = leaf(unit);
        at += 1;
      }
      return std::move(row);
    };
    switch (c) {
      // The row's predicate already is Any, so only the cursor has to move.
      case '*':
        ++at;
        return row;
      case 'A':
        row.predicate = leaf(model::AtomIsAromaticLeaf{false});
        ++at;
        return row;
      case 'u':
        row.predicate = leaf(model::IsUnsaturatedLeaf{});
        ++at;
        return row;
      case 'D':
        return with_number(model::ExplicitDegreeLeaf{1},
                           [](std::int32_t n) { return model::ExplicitDegreeLeaf{n}; });
      case 'd':
        return with_number(model::NonHydrogenDegreeLeaf{1}, [](std::int32_t n) {
          return model::NonHydrogenDegreeLeaf{static_cast<std::uint32_t>(n)};
        });
      case 'X':
        return with_number(model::TotalDegreeLeaf{1},
                           [](std::int32_t n) { return model::TotalDegreeLeaf{n}; });
      case 'v':
        return with_number(model::TotalValenceLeaf{1},
                           [](std::int32_t n) { return model::TotalValenceLeaf{n}; });
      // Unlike the other letters, "H" fills atom fields too: "H2" stores 2 explicit hydrogens and
      // sets no_implicit, and the mark lets the term merge spot a second count.
      case 'H': {
        auto number = parse_optional_number(text_, at + 1);
        if (!number) return std::unexpected(std::move(number.error()));
        const std::int32_t count = *number ? (*number)->value : 1;
        row.predicate = leaf(model::HydrogenCountLeaf{count});
        row.explicit_hydrogens = clamp_count(count);
        row.no_implicit = true;
        row.hydrogen_set = true;
        at = *number ? (*number)->next : at + 1;
        return row;
      }
      case 'h':
        return with_number(model::HasImplicitHydrogenLeaf{},
                           [](std::int32_t n) { return model::ImplicitHydrogenCountLeaf{n}; });
      case 'R':
        // Bare "R" carries -1 instead of a ring count; "R0" is the form that gives a real zero.
        return with_number(model::NumAtomRingsLeaf{-1},
                           [](std::int32_t n) { return model::NumAtomRingsLeaf{n}; });
      case 'r':
        return with_number(model::InRingLeaf{},
                           [](std::int32_t n) { return model::SmallestRingSizeLeaf{n}; });
      case 'k':
        return with_number(model::InRingLeaf{},
                           [](std::int32_t n) { return model::AtomInRingOfSizeLeaf{n}; });
      case 'x':
        return with_number(model::HasRingBondLeaf{},
                           [](std::int32_t n) { return model::RingBondCountLeaf{n}; });
      case 'z':
        return with_number(model::HasHeteroatomNeighborsLeaf{},
                           [](std::int32_t n) { return model::NumHeteroatomNeighborsLeaf{n}; });
      case 'Z':
        return with_number(model::HasAliphaticHeteroatomNeighborsLeaf{}, [](std::int32_t n) {
          return model::NumAliphaticHeteroatomNeighborsLeaf{n};
        });
      case '^': {
        auto number = parse_smarts_number(text_, at + 1);
        if (!number) return std::unexpected(std::move(number.error()));
        static constexpr std::array<model::Hybridization, 6> codes = {
            model::Hybridization::S,   model::Hybridization::Sp,   model::Hybridization::Sp2,
            model::Hybridization::Sp3, model::Hybridization::Sp3d, model::Hybridization::Sp3d2};
        // Guards the array index; the number reader returns no negatives. "^2" picks entry 2, Sp2,
        // and "^" without a digit is an error.
        if (number->value > 5) {
          return std::unexpected(primitive_error(at + 1, "hybridization must be in ^0..^5"));
        }
        row.predicate = leaf(model::HybridizationMatchLeaf{codes[number->value]});
        at = number->next;
        return row;
      }
      default:
        return std::unexpected(primitive_error(at, std::string("unexpected character '") + c + "'"));
    }
  }

  // For "$(CC)_2" the closing parenthesis is at 4, the inner text is "CC" and the serial number is
  // 2. The same code serves the counting pass, which needs `at` moved past the pattern but not the
  // pattern itself.
  std::expected<PrimitiveRow, SmartsParseError> recursive(std::size_t& at) {
    const std::size_t dollar = at;
    if (at + 1 >= text_.size() || text_[at + 1] != '(') {
      return std::unexpected(primitive_error(dollar, "expected '(' after '$'"));
    }
    std::size_t depth = 0;
    std::size_t close = text_.size();
    // Starts on the opening parenthesis, so the depth is 1 before a ")" can be met and the
    // unsigned counter cannot drop below zero.
    for (std::size_t p = at + 1; p < text_.size(); ++p) {
      if (text_[p] == '(') {
        ++depth;
      } else if (text_[p] == ')') {
        if (--depth == 0) {
          close = p;
          break;
        }
      }
    }
    if (close == text_.size()) return std::unexpected(SmartsParseError::UnclosedParenthesis{at + 1});
    const std::string_view inner = text_.substr(at + 2, close - at - 2);
    if (inner.empty()) {
      return std::unexpected(primitive_error(dollar, "recursive SMARTS requires a molecule"));
    }
    std::size_t next = close + 1;
    std::uint32_t serial = 0;
    if (next < text_.size() && text_[next] == '_') {
      // The first digit must be 1 to 9, which leaves a serial number of 0 to mean that none was
      // written.
      if (next + 1 >= text_.size() || text_[next + 1] < '1' || text_[next + 1] > '9') {
        return std::unexpected(
            primitive_error(next + 1, "recursive SMARTS serial number must be nonzero"));
      }
      auto number = parse_smarts_number(text_, next + 1);
      if (!number) return std::unexpected(std::move(number.error()));
      serial = static_cast<std::uint32_t>(number->value);
      next = number->next;
    }
    if (state_.nesting_level + 1 > kMaxRecursionNesting) {
      return std::unexpected(primitive_error(dollar, "recursive SMARTS nesting exceeds the limit"));
    }
    // The pattern counts as one operand here, and its syntax around the parentheses has been
    // checked. Its content is read once, in the second pass; reading it in both would double the
    // work at every depth.
    if (counting_) {
      at = next;
      return PrimitiveRow{};
    }
    auto graph = parse_recursive(inner);
    if (!graph) return std::unexpected(invalid_primitive_from_error(dollar, graph.error()));
    model::RecursiveStructureQuery query;
    query.query_graph = std::make_shared<const model::QueryGraph>(std::move(*graph));
    // Runs from the "$" to the closing parenthesis; the serial suffix is kept apart in its own
    // field.
    query.source_smarts = std::string(text_.substr(dollar, close + 1 - dollar));
    query.serial_number = serial;
    PrimitiveRow row;
    row.predicate = leaf(model::RecursiveSmartsLeaf(std::move(query)));
    at = next;
    return row;
  }

  std::expected<model::QueryGraph, SmartsParseError> parse_recursive(std::string_view inner) {
    auto tokens = tokenize_smarts_text(inner);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    // The bonds of a recursive pattern are its own: the CX block of the
    // text numbers only the bonds of the pattern it follows, as the writer
    // does, so they draw from a counter of their own.
    std::uint32_t nested_bonds = 0;
    SmartsParserState nested = init_smarts_parser_state(*tokens, inner, nested_bonds);
    // Uses the total from the counting pass, not own_levels_, which at this point covers only the
    // operands read so far. Otherwise the limit would depend on where in the expression the
    // pattern stands.
    nested.nesting_levels = state_.nesting_levels + nested_levels_;
    nested.nesting_level = state_.nesting_level + 1;
    auto carrier = parse_smarts_molecule(nested);
    if (!carrier) return std::unexpected(std::move(carrier.error()));
    // The adjustment is made on the pattern's own graph before it is handed back, as the graph is
    // shared as const from then on.
    return adjust_parsed_chirality(std::move(*carrier));
  }

  SmartsParserState& state_;
  std::string_view text_;
  std::span<const SmartsScanToken> inner_;
  std::size_t next_inner_ = 0;
  // Levels of this expression so far, and those of the whole expression
  // that its recursive patterns are charged with.
  std::size_t own_levels_ = 0;
  // Set at the start of an expression, before the first operand is read, and meaningful only when
  // the text contains a recursive pattern.
  std::size_t nested_levels_ = 0;
  // The first pass over an expression with recursive patterns.
  bool counting_ = false;
};

}  // namespace

// The row that matches any atom, on which readers build. The hydrogen form starts from it and then
// replaces the predicate.
model::QueryAtom fresh_query_atom() {
  model::QueryAtom row;
  row.predicate = leaf(model::AtomAnyLeaf{});
  return row;
}

// These symbols fix aromaticity as well as the element: "C" is type (6, false) and "c" is type (6,
// true). The wildcards "*", "A" and "a" report atomic number 0 because they name no element.
std::optional<SymbolLeaf> element_token_predicate(std::string_view symbol) {
  auto type = [](std::uint8_t z, bool aromatic) {
    return SymbolLeaf{model::AtomTypeLeaf{z, aromatic}, aromatic, z};
  };
  if (symbol.size() == 1) {
    switch (symbol[0]) {
      case 'B': return type(5, false);
      case 'C': return type(6, false);
      case 'N': return type(7, false);
      case 'O': return type(8, false);
      case 'P': return type(15, false);
      case 'S': return type(16, false);
      case 'F': return type(9, false);
      case 'I': return type(53, false);
      case 'b': return type(5, true);
      case 'c': return type(6, true);
      case 'n': return type(7, true);
      case 'o': return type(8, true);
      case 'p': return type(15, true);
      case 's': return type(16, true);
      case '*': return SymbolLeaf{model::AtomAnyLeaf{}, false, 0};
      case 'A': return SymbolLeaf{model::AtomIsAromaticLeaf{false}, false, 0};
      case 'a': return SymbolLeaf{model::AtomIsAromaticLeaf{true}, true, 0};
      default: return std::nullopt;
    }
  }
  if (symbol == "Cl") return type(17, false);
  if (symbol == "Br") return type(35, false);
  if (symbol == "as") return type(33, true);
  if (symbol == "se") return type(34, true);
  if (symbol == "si") return type(14, true);
  if (symbol == "te") return type(52, true);
  return std::nullopt;
}

// Symbols known outside brackets keep their meaning, aromaticity included; the rest test the
// atomic number alone. "Cl" gives an atom type with 17, "Fe" an atomic number of 26. "as" is
// aromatic arsenic, whereas "As" comes from the table and says nothing about aromaticity.
std::optional<SymbolLeaf> bracket_symbol_predicate(std::string_view symbol) {
  auto number = [](std::uint8_t z) { return SymbolLeaf{model::AtomicNumberLeaf{z}, false, z}; };
  if (symbol.size() == 1) {
    switch (symbol[0]) {
      case 'H': return number(1);
      case 'K': return number(19);
      case 'U': return number(92);
      case 'V': return number(23);
      case 'W': return number(74);
      case 'Y': return number(39);
      // Refused here so that the primitive reader handles them as queries; otherwise they would be
      // passed on and accepted as symbols.
      case '*': case 'A': case 'a': return std::nullopt;
      default: return element_token_predicate(symbol);
    }
  }
  if (symbol.size() == 2) {
    if (auto known = element_token_predicate(symbol)) return known;
    if (const std::uint8_t z = two_letter_number(symbol[0], symbol[1])) return number(z);
    return std::nullopt;
  }
  if (symbol == "Uut") return number(113);
  if (symbol == "Uup") return number(115);
  return std::nullopt;
}

std::expected<NumberRead, SmartsParseError> parse_smarts_number(std::string_view text,
                                                                std::size_t position) {
  if (position >= text.size() || !is_digit(text[position])) {
    return std::unexpected(SmartsParseError::UnexpectedEnd{std::string("expected number")});
  }
  // A leading zero is a complete number: "05" reads as 0 and leaves the "5" for the caller.
  if (text[position] == '0') return NumberRead{0, position + 1};
  std::int32_t value = 0;
  std::size_t p = position;
  while (p < text.size() && is_digit(text[p])) {
    // Checked before multiplying, so the signed value cannot overflow: 214748363 * 10 + 9 =
    // 2147483639 still fits 32 bits. That is also the largest number accepted.
    if (value > 214748363) return std::unexpected(primitive_error(position, "number too large"));
    value = value * 10 + (text[p] - '0');
    ++p;
  }
  return NumberRead{value, p};
}

// No digit is a normal outcome and gives an empty optional; an error arises only from a number
// that is too large. Callers must therefore test the result first and the optional second.
std::expected<std::optional<NumberRead>, SmartsParseError> parse_optional_number(
    std::string_view text, std::size_t position) {
  if (position >= text.size() || !is_digit(text[position])) return std::nullopt;
  auto number = parse_smarts_number(text, position);
  if (!number) return std::unexpected(std::move(number.error()));
  return *number;
}

// "+" gives 1, "--" gives -2, "-3" gives -3 and "+0" gives 0. An empty optional means no sign was
// there, so a caller that has already seen the sign may dereference it.
std::expected<std::optional<NumberRead>, SmartsParseError> parse_optional_charge(
    std::string_view text, std::size_t position) {
  if (position >= text.size() || (text[position] != '+' && text[position] != '-')) {
    return std::nullopt;
  }
  const char sign = text[position];
  const std::int32_t unit = sign == '+' ? 1 : -1;
  // A doubled sign is matched before digits are looked at and takes exactly two characters;
  // whatever follows is left to the caller.
  if (position + 1 < text.size() && text[position + 1] == sign) {
    return NumberRead{2 * unit, position + 2};
  }
  if (position + 1 < text.size() && is_digit(text[position + 1])) {
    auto number = parse_smarts_number(text, position + 1);
    if (!number) return std::unexpected(std::move(number.error()));
    return NumberRead{unit * number->value, number->next};
  }
  return NumberRead{unit, position + 1};
}

// Exact upper-case pairs only. An empty result tells the chirality reader to treat the "@" as
// complete.
std::optional<model::ChiralTag> chiral_class_code(char a, char b) {
  if (a == 'T' && b == 'H') return ChiralTag::Tetrahedral;
  if (a == 'A' && b == 'L') return ChiralTag::Allene;
  if (a == 'S' && b == 'P') return ChiralTag::SquarePlanar;
  if (a == 'T' && b == 'B') return ChiralTag::TrigonalBipyramidal;
  if (a == 'O' && b == 'H') return ChiralTag::Octahedral;
  return std::nullopt;
}

// The same range rule as set_atomic_number, applied straight to a query atom row. The row is not
// touched when the number is refused.
std::expected<void, SmartsParseError> check_carrier_atomic_number(model::QueryAtom& row,
                                                                 std::uint32_t atomic_number,
                                                                 bool aromatic,
                                                                 std::size_t position) {
  if (atomic_number >= 256) {
    return std::unexpected(
        primitive_error(position, "atomic number is outside the parser carrier's u8 range"));
  }
  row.atomic_number = static_cast<std::uint8_t>(atomic_number);
  row.non_element = atomic_number > model::Element::max_atomic_number;
  row.body.is_aromatic = aromatic;
  return {};
}

// Reports one past the given position: passing the place of a "#" makes the error point at the
// first digit, as the bracket reader does.
SmartsParseError atomic_number_out_of_range_error(std::size_t position) {
  return primitive_error(position + 1, "atomic number is out of range");
}

// Expects a row whose predicate is already Any, such as one from fresh_query_atom, since some
// paths write only part of it. On an error the cursor stays on the offending token.
std::expected<void, SmartsParseError> parse_smarts_atom(SmartsParserState& state, model::QueryAtom& row) {
  const SmartsToken& token = state.current();
  switch (token.kind) {
    case TokenKind::Element:
    case TokenKind::AromaticElement: {
      auto symbol = element_token_predicate(token.text);
      if (!symbol) {
        const std::string text(token.text);
        return std::unexpected(primitive_error(
            token.span.rel_end, token.kind == TokenKind::Element
                                    ? "invalid simple atom " + text
                                    : "invalid aromatic simple atom '" + text + "'"));
      }
      row.predicate = leaf(symbol->leaf);
      row.atomic_number = symbol->atomic_number;
      row.body.is_aromatic = symbol->aromatic;
      ++state.cursor;
      return {};
    }
    case TokenKind::SimpleAtomQuery: {
      // Another byte writes nothing and keeps the predicate the row came with.
      if (token.byte == 'A') {
        row.predicate = leaf(model::AtomIsAromaticLeaf{false});
      } else if (token.byte == 'a') {
        row.predicate = leaf(model::AtomIsAromaticLeaf{true});
        row.body.is_aromatic = true;
      }
      ++state.cursor;
      return {};
    }
    case TokenKind::BadCharacter:
      return std::unexpected(SmartsParseError::UnexpectedCharacter{
          token.span.rel_end, token.byte, "unexpected character in SMARTS string"});
    case TokenKind::BracketAtom: {
      BracketParser parser(state, token);
      // The row is filled only if the whole bracket reads; the single token covers the entire
      // bracket, so one cursor step passes it.
      if (auto ok = parser.run(row); !ok) return ok;
      ++state.cursor;
      return {};
    }
    case TokenKind::EndOfStream:
      return std::unexpected(SmartsParseError::UnexpectedEnd{std::string("expected atom but reached end")});
    default:
      return std::unexpected(unexpected_token_error(state, token.span.abs_start, token.span.rel_end,
                                                    "expected atom expression"));
  }
}

}  // namespace tarvex::smarts
