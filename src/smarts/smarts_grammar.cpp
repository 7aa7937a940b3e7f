/*
 * Parses a SMARTS token stream into a QueryGraphCarrier by recursive descent. molecule() reads the
 * first atom and hands over to chain(), which walks the tokens with a branch stack and appends
 * atoms and bonds to parallel lists. Bond expressions pass through nested precedence levels into a
 * predicate tree. Ring numbers are only recorded on the way and become bonds after the last token,
 * so ring bonds follow the chain bonds. The parser state carries the cursor, the ring records and
 * a pointer to the caller's bond counter. The predicate helpers at the end serve atom and bond
 * trees alike.
 */
#include "smarts/smarts_grammar.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "model/invariant.hpp"
#include "smarts/smarts_atoms.hpp"

namespace tarvex::smarts {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondPredicate;
using model::PredicateNode;


BondPredicate order_leaf(BondOrder order) { return BondPredicate::of(model::BondOrderLeaf{order}); }

// What a bond that isn't written means in SMARTS. "/" and "\" use it too, since they add only a
// direction.
BondPredicate single_or_aromatic() {
  return BondPredicate::of(model::BondOrderInLeaf{{BondOrder::Single, BondOrder::Aromatic}});
}

// The order stays Unspecified here because the other ring atom may not be known yet;
// resolve_ring_closures settles it from the aromatic flags.
ParsedBond implicit_bond() { return ParsedBond{BondOrder::Unspecified, single_or_aromatic(), true}; }

// And and Semi can't begin a valid expression. They still go to bond_expression, so the failure
// reads "expected bond query primitive" instead of coming from the atom parser.
bool is_bond_start(TokenKind kind) {
  return kind == TokenKind::Bond || kind == TokenKind::And || kind == TokenKind::Semi ||
         kind == TokenKind::Not;
}

bool is_ring(TokenKind kind) { return kind == TokenKind::RingDigit || kind == TokenKind::RingNumber; }

// The same mark read from the bond's other end: "/" becomes "\" and the reverse. Other values,
// None included, pass through.
BondDirection swapped_direction(BondDirection direction) {
  if (direction == BondDirection::EndUpRight) return BondDirection::EndDownRight;
  if (direction == BondDirection::EndDownRight) return BondDirection::EndUpRight;
  return direction;
}

class Grammar {
 public:
  Grammar(SmartsParserState& state, QueryGraphCarrier& carrier) : s_(state), c_(carrier) {}

  std::expected<void, SmartsParseError> molecule() {
    auto first = append_atom();
    if (!first) return std::unexpected(std::move(first.error()));
    const std::size_t root = *first;
    // 1 marks the first atom of the pattern, 2 an atom after a separator, and 0 an atom bonded to
    // an earlier one.
    c_.component_starts[root] = 1;
    if (auto ok = chain(root); !ok) return ok;
    const SmartsToken& t = s_.current();
    if (t.kind == TokenKind::BadCharacter) {
      return std::unexpected(SmartsParseError::UnexpectedCharacter{
          t.span.rel_end, t.byte, "unexpected character in SMARTS string"});
    }
    // chain() also stops at a ")" that closes nothing, so "C)" ends up here.
    if (t.kind != TokenKind::EndOfStream) {
      return std::unexpected(SmartsParseError::UnexpectedCharacter{
          t.span.rel_end, source_byte(t.span.abs_start),
          "unexpected trailing token in molecule SMARTS"});
    }
    ++s_.cursor;
    // Has to wait for the end: both atoms of each ring must exist, with their aromatic flags set,
    // and ring bonds take the rows after the last chain bond.
    return resolve_ring_closures();
  }

 private:
  [[nodiscard]] std::uint8_t source_byte(std::size_t offset) const {
    return offset < s_.source.size() ? static_cast<std::uint8_t>(s_.source[offset]) : 0;
  }

  // Reads the next atom straight into a new row of the carrier.
  std::expected<std::size_t, SmartsParseError> append_atom() {
    const std::size_t index = c_.atoms.size();
    // This reference is valid only while c_.atoms doesn't grow, so nothing may append an atom
    // before the function is done with the row. If parsing fails, the half-filled row stays
    // behind, but parse_smarts_molecule then discards the carrier.
    model::QueryAtom& row = c_.atoms.emplace_back();
    row.predicate = model::AtomPredicate::of(model::AtomAnyLeaf{});
    if (auto ok = parse_smarts_atom(s_, row); !ok) return std::unexpected(std::move(ok.error()));
    row.id = model::AtomId(index);
    // Keeps component_starts as long as atoms; molecule() and the separator case overwrite the 0.
    c_.component_starts.push_back(0);
    return index;
  }

  // The bond lists are parallel, and a bond's index is its row in each of them, so every push here
  // must happen together.
  void add_bond(std::size_t begin, std::size_t end, BondOrder order, BondPredicate predicate,
                BondDirection direction, std::uint32_t source_number, bool implicit) {
    c_.bond_predicates.push_back(std::move(predicate));
    c_.bond_orders.push_back(order);
    c_.bond_directions.push_back(direction);
    c_.bond_source_numbers.push_back(static_cast<std::int32_t>(source_number));
    c_.bond_implicit.push_back(implicit ? 1 : 0);
    c_.bond_ends.emplace_back(begin, end);
  }

  // Numbers follow the reading order, unlike rows. "C1CC1C" gives bond 0-1 number 0, bond 1-2
  // number 1, the ring bond number 2 and bond 2-3 number 3, yet the ring bond sits in the last
  // row, 3.
  std::uint32_t next_source_number() { return (*s_.bond_counter)++; }

  bool aromatic_pair(std::size_t a, std::size_t b) const {
    return c_.atoms[a].body.is_aromatic && c_.atoms[b].body.is_aromatic;
  }

  // The chain rule, iterative over branches: `branches` holds the branch
  // point of every open parenthesis.
  std::expected<void, SmartsParseError> chain(std::size_t previous) {
    std::vector<std::size_t> branches;
    while (true) {
      const SmartsToken& t = s_.current();
      if (is_bond_start(t.kind)) {
        auto bond = bond_expression();
        if (!bond) return std::unexpected(std::move(bond.error()));
        auto& [parsed, direction] = *bond;
        // A bond before a ring number belongs to the ring closure, as in "C=1". No atom is added,
        // so previous stays.
        if (is_ring(s_.current().kind)) {
          const std::uint32_t number = s_.current().number;
          ++s_.cursor;
          if (auto ok = record_ring_closure(number, previous, std::move(parsed), direction, true);
              !ok) {
            return ok;
          }
          continue;
        }
        bool reversed = false;
        // The arrow turns into a plain Dative order plus the direction from begin to end. In
        // "[Cu]<-N" the new atom 1 becomes begin and atom 0 becomes end.
        if (parsed.order == BondOrder::DativeRight || parsed.order == BondOrder::DativeLeft) {
          reversed = parsed.order == BondOrder::DativeLeft;
          parsed.order = BondOrder::Dative;
          parsed.predicate = order_leaf(BondOrder::Dative);
        }
        auto atom = append_atom();
        if (!atom) return std::unexpected(std::move(atom.error()));
        const std::size_t next = *atom;
        const std::uint32_t source = next_source_number();
        if (reversed) {
          add_bond(next, previous, parsed.order, std::move(parsed.predicate), direction, source,
                   parsed.implicit);
        } else {
          add_bond(previous, next, parsed.order, std::move(parsed.predicate), direction, source,
                   parsed.implicit);
        }
        previous = next;
        continue;
      }
      switch (t.kind) {
        case TokenKind::GroupOpen: {
          ++s_.cursor;
          const TokenKind next = s_.current().kind;
          // A branch must start with an atom, with or without a bond before it, so "C()" and
          // "C(1)" fail here, before the branch point is pushed.
          if (next == TokenKind::GroupOpen || next == TokenKind::GroupClose || is_ring(next) ||
              next == TokenKind::Separator || next == TokenKind::EndOfStream) {
            const SmartsToken& bad = s_.current();
            return std::unexpected(unexpected_token_error(s_, bad.span.abs_start, bad.span.rel_end,
                                                          "expected atom expression"));
          }
          branches.push_back(previous);
          continue;
        }
        case TokenKind::GroupClose:
        case TokenKind::EndOfStream: {
          // Without an open branch the token is left unread for molecule(), which decides whether
          // it is a proper end.
          if (branches.empty()) return {};
          if (t.kind != TokenKind::GroupClose) {
            return std::unexpected(unexpected_token_error(s_, t.span.abs_start, t.span.rel_end,
                                                          "expected close parenthesis"));
          }
          ++s_.cursor;
          // Goes back to the atom before "(": in "C(O)N" previous changes from atom 1 to atom 0,
          // so N is bonded to the C.
          previous = branches.back();
          branches.pop_back();
          continue;
        }
        case TokenKind::RingDigit:
        case TokenKind::RingNumber: {
          const std::uint32_t number = t.number;
          ++s_.cursor;
          if (auto ok = record_ring_closure(number, previous, implicit_bond(), BondDirection::None,
                                            false);
              !ok) {
            return ok;
          }
          continue;
        }
        case TokenKind::Separator: {
          ++s_.cursor;
          auto atom = append_atom();
          if (!atom) return std::unexpected(std::move(atom.error()));
          previous = *atom;
          // The atom after a separator gets no bond, and later atoms continue from it.
          c_.component_starts[previous] = 2;
          continue;
        }
        default: {
          auto atom = append_atom();
          if (!atom) return std::unexpected(std::move(atom.error()));
          const std::size_t next = *atom;
          // The order is a fixed guess from the two atoms, Aromatic for "cc" and Single for "cC",
          // while the predicate still matches both kinds.
          const BondOrder order = aromatic_pair(previous, next) ? BondOrder::Aromatic : BondOrder::Single;
          add_bond(previous, next, order, single_or_aromatic(), BondDirection::None,
                   next_source_number(), true);
          previous = next;
          continue;
        }
      }
    }
  }

  // ---- bond expressions ----------------------------------------------------

  using BondResult = std::expected<std::pair<ParsedBond, BondDirection>, SmartsParseError>;

  BondResult bond_expression() {
    BondDirection direction = BondDirection::None;
    // Looks ahead without moving the cursor. Leading "!" tokens are skipped, and only the first
    // bond token can set the direction; a later "/" in the same expression has no effect on it.
    for (std::size_t k = s_.cursor; k < s_.stream->tokens.size(); ++k) {
      const SmartsToken& t = s_.stream->tokens[k];
      if (t.kind == TokenKind::Not) continue;
      if (t.kind == TokenKind::Bond && t.bond == BondTokenKind::Plain) {
        if (t.byte == '/') direction = BondDirection::EndUpRight;
        if (t.byte == '\\') direction = BondDirection::EndDownRight;
      }
      break;
    }
    // The count is per bond expression; the depth around it comes from s_.nesting_levels.
    bond_tokens_ = 0;
    auto bond = low_and();
    if (!bond) return std::unexpected(std::move(bond.error()));
    return std::make_pair(std::move(*bond), direction);
  }

  using Parsed = std::expected<ParsedBond, SmartsParseError>;

  // Joins operands from left to right, so a;b;c becomes And(And(a, b), c). A level calls the next
  // tighter one through `next`, and a separator it doesn't own ends its loop.
  template <class Next>
  Parsed fold(TokenKind separator, PredicateNode op, Next next) {
    auto acc = next();
    if (!acc) return acc;
    while (s_.current().kind == separator) {
      ++s_.cursor;
      if (auto ok = count_bond_token(); !ok) return std::unexpected(std::move(ok.error()));
      auto other = next();
      if (!other) return other;
      // Only the predicate grows; the order stays that of the first operand. "-,=" keeps the order
      // Single with the predicate Or(Single, Double).
      combine_bond_predicates(acc->predicate, std::move(other->predicate), op);
    }
    return acc;
  }

  // The loosest level. "-,=;@" is read as And(Or(Single, Double), in ring), because the "," is
  // used up one level down before ";" is seen.
  Parsed low_and() {
    return fold(TokenKind::Semi, PredicateNode::And, [this] { return or_level(); });
  }
  Parsed or_level() {
    return fold(TokenKind::Or, PredicateNode::Or, [this] { return high_and(); });
  }
  Parsed high_and() {
    return fold(TokenKind::And, PredicateNode::And, [this] { return juxtaposed(); });
  }
  Parsed juxtaposed() {
    auto acc = bond_primitive();
    if (!acc) return acc;
    // Primitives written side by side are joined by And, tighter than "&": "-!@" means single and
    // not in a ring.
    while (s_.current().kind == TokenKind::Bond || s_.current().kind == TokenKind::Not) {
      auto other = bond_primitive();
      if (!other) return other;
      combine_bond_predicates(acc->predicate, std::move(other->predicate), PredicateNode::And);
    }
    return acc;
  }

  // Every operand and operator adds at most one level to the bond's tree.
  std::expected<void, SmartsParseError> count_bond_token() {
    // "-,=" costs three: two primitives and one separator; each "!" costs one more. Reaching the
    // limit is allowed, passing it is not. This bounds the depth of the trees that other code
    // walks.
    if (s_.nesting_levels + ++bond_tokens_ > kMaxNestedExpressionLevels) {
      return std::unexpected(
          SmartsParseError::Parse{std::string("bond expression exceeds the nesting limit")});
    }
    return {};
  }

  Parsed bond_primitive() {
    std::size_t negations = 0;
    while (s_.current().kind == TokenKind::Not) {
      ++negations;
      ++s_.cursor;
      if (auto ok = count_bond_token(); !ok) return std::unexpected(std::move(ok.error()));
    }
    const SmartsToken& t = s_.current();
    if (t.kind == TokenKind::BadCharacter) {
      return std::unexpected(SmartsParseError::UnexpectedCharacter{
          t.span.rel_end, t.byte, "unexpected character in SMARTS string"});
    }
    if (t.kind != TokenKind::Bond) {
      return std::unexpected(unexpected_token_error(s_, t.span.abs_start, t.span.rel_end,
                                                    "expected bond query primitive"));
    }
    ++s_.cursor;
    if (auto ok = count_bond_token(); !ok) return std::unexpected(std::move(ok.error()));
    ParsedBond bond;
    if (t.bond == BondTokenKind::DativeRight) {
      bond.order = BondOrder::DativeRight;
      bond.predicate = order_leaf(BondOrder::DativeRight);
    } else if (t.bond == BondTokenKind::DativeLeft) {
      bond.order = BondOrder::DativeLeft;
      bond.predicate = order_leaf(BondOrder::DativeLeft);
    } else {
      switch (t.byte) {
        case '-': bond = {BondOrder::Single, order_leaf(BondOrder::Single), false}; break;
        case '=': bond = {BondOrder::Double, order_leaf(BondOrder::Double), false}; break;
        case '#': bond = {BondOrder::Triple, order_leaf(BondOrder::Triple), false}; break;
        case '$': bond = {BondOrder::Quadruple, order_leaf(BondOrder::Quadruple), false}; break;
        case ':': bond = {BondOrder::Aromatic, order_leaf(BondOrder::Aromatic), false}; break;
        case '/':
        // Matches like an unwritten bond, but implicit is false, so a ring closure treats it as
        // written. The direction was already taken by bond_expression.
        case '\\': bond = {BondOrder::Single, single_or_aromatic(), false}; break;
        case '@':
          // Says nothing about bond order, only that the bond is in a ring, so the order is
          // Unspecified.
          bond = {BondOrder::Unspecified, BondPredicate::of(model::BondIsInRingLeaf{true}), false};
          break;
        default:
          bond = {BondOrder::Unspecified, BondPredicate::of(model::BondAnyLeaf{}), false};
          break;
      }
    }
    // Each "!" toggles, so only the parity of the run matters.
    if (negations % 2 == 1) set_bond_negation(bond.predicate, true);
    return bond;
  }

  // ---- ring closures ---------------------------------------------------------

  std::expected<void, SmartsParseError> record_ring_closure(std::uint32_t number, std::size_t atom,
                                                            ParsedBond bond,
                                                            BondDirection direction, bool explicit_bond) {
    // The outer list grows only when a ring number is met, so it can be shorter than atoms, and
    // readers must check its size.
    if (c_.ring_closures.size() <= atom) c_.ring_closures.resize(c_.atoms.size());
    // Holds the place of the ring bond in the atom's neighbour order until its index is known.
    // Ring 0 gives -1 and ring 1 gives -2, negative and so distinct from bond indexes.
    c_.ring_closures[atom].push_back(static_cast<std::int32_t>(~number));
    std::vector<RingClosureRecord>& records = s_.ring_closures[number];
    // Records of one number alternate between opening and closing, so an odd count before this
    // push means a ring is open. This lets a number be reused after it closes.
    const bool closes = records.size() % 2 == 1;
    RingClosureRecord record;
    record.direction = direction;
    record.bond = std::move(bond);
    record.atom = atom;
    // An opening without a written bond takes no number, since its bond is counted where the ring
    // closes. An opening with one takes a number at once.
    if (closes || explicit_bond) {
      record.has_source_number = true;
      record.source_number = next_source_number();
    }
    records.push_back(std::move(record));
    return {};
  }

  static std::uint64_t pair_key(std::size_t a, std::size_t b) {
    // Puts the smaller index first, so (3, 1) and (1, 3) both give 4294967299. Indexes must fit in
    // 32 bits to keep keys distinct.
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(a) << 32) ^ static_cast<std::uint64_t>(b);
  }

  std::expected<void, SmartsParseError> replace_placeholder(std::size_t atom, std::uint32_t number,
                                                            std::size_t bond) {
    if (atom >= c_.ring_closures.size() || c_.ring_closures[atom].empty()) {
      return std::unexpected(
          SmartsParseError::Parse{std::string("missing ring atom-order placeholder")});
    }
    std::vector<std::int32_t>& list = c_.ring_closures[atom];
    const auto placeholder = static_cast<std::int32_t>(~number);
    // Takes the first match, which matters when an atom closes and reopens one number. In
    // "C1CC11CC1" atom 2 holds -2 twice; pairs are resolved in reading order, so the first ring
    // fills the first place.
    auto it = std::find(list.begin(), list.end(), placeholder);
    if (it == list.end()) {
      return std::unexpected(
          SmartsParseError::Parse{std::string("missing unresolved ring atom-order placeholder")});
    }
    *it = static_cast<std::int32_t>(bond);
    return {};
  }

  std::expected<void, SmartsParseError> resolve_ring_closures() {
    auto ring_map = std::move(s_.ring_closures);
    s_.ring_closures.clear();
    if (ring_map.empty()) return {};
    std::unordered_set<std::uint64_t> bonded;
    bonded.reserve(c_.bond_ends.size() * 2);
    // Starts with the chain bonds and gains each ring bond below, so "C12CC12" is rejected at the
    // second ring between atoms 0 and 2.
    for (const auto& [a, b] : c_.bond_ends) bonded.insert(pair_key(a, b));
    for (auto& [number, records] : ring_map) {
      for (std::size_t k = 0; k < records.size(); k += 2) {
        // An odd number of records means that the last opening never closed.
        if (k + 1 >= records.size()) {
          return std::unexpected(SmartsParseError::Parse{std::string("unclosed ring")});
        }
        RingClosureRecord& open = records[k];
        RingClosureRecord& close = records[k + 1];
        if (open.atom == close.atom) {
          return std::unexpected(SmartsParseError::SelfRingClosure{number, open.atom});
        }
        if (bonded.contains(pair_key(open.atom, close.atom))) {
          return std::unexpected(SmartsParseError::DuplicateRingBond{number, open.atom, close.atom});
        }
        // A bond written at the opening wins, even if the closing has one too; otherwise the
        // closing decides. The chosen side also gives begin: "C=1CCC1" yields a double bond from
        // atom 0 to atom 3, and "C1CCC=1" one from 3 to 0.
        const bool from_open = !open.bond.implicit;
        RingClosureRecord& chosen = from_open ? open : close;
        RingClosureRecord& other = from_open ? close : open;
        std::size_t begin = from_open ? open.atom : close.atom;
        std::size_t end = from_open ? close.atom : open.atom;
        if (chosen.bond.order == BondOrder::DativeLeft) std::swap(begin, end);
        BondDirection direction = chosen.direction;
        // The other side's mark was written looking from the opposite atom, so it is swapped to
        // fit the chosen begin and end.
        if (direction == BondDirection::None) direction = swapped_direction(other.direction);
        BondOrder order = chosen.bond.order;
        if (order == BondOrder::DativeRight || order == BondOrder::DativeLeft) {
          // The arrow only said which end donates, and begin and end now say
          // that: the bond is a dative bond like one written in the chain.
          order = BondOrder::Dative;
          chosen.bond.predicate = order_leaf(BondOrder::Dative);
        } else if (chosen.bond.implicit) {
          // The chosen bond is implicit only if neither end wrote one, so the same rule as for
          // neighbouring chain atoms applies.
          order = aromatic_pair(open.atom, close.atom) ? BondOrder::Aromatic : BondOrder::Single;
        }
        std::uint32_t source = 0;
        // When both ends took a number, the closing one is used, and the opening one belongs to no
        // bond.
        if (close.has_source_number) {
          source = close.source_number;
        } else if (open.has_source_number) {
          source = open.source_number;
        } else {
          return std::unexpected(
              SmartsParseError::Parse{std::string("closed SMARTS ring has no source bond index")});
        }
        // This is the row add_bond is about to fill, so it must be read before that call.
        const std::size_t index = c_.bond_ends.size();
        // The atom lists store indexes as signed 32-bit values; a larger index would turn negative
        // and look like a placeholder.
        if (index > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
          return std::unexpected(SmartsParseError::Parse{
              std::string("ring bond index exceeds the source signed carrier")});
        }
        add_bond(begin, end, order, std::move(chosen.bond.predicate), direction, source,
                 chosen.bond.implicit);
        bonded.insert(pair_key(open.atom, close.atom));
        // Both atoms get the same bond index, each at the place where the ring number was written.
        if (auto ok = replace_placeholder(open.atom, number, index); !ok) return ok;
        if (auto ok = replace_placeholder(close.atom, number, index); !ok) return ok;
      }
    }
    return {};
  }

  SmartsParserState& s_;
  QueryGraphCarrier& c_;
  std::size_t bond_tokens_ = 0;
};

// Drops operands that can't change the result: true AND x is x, false AND x is false, true OR x is
// true, and false OR x is x. Only when neither side is constant does a new node with two children
// appear, so trees stay shallow.
template <class Tree, class AnyLeaf>
void combine(Tree& acc, Tree other, PredicateNode op) {
  const bool acc_true = model::is_true_predicate(acc);
  const bool acc_false = model::is_false_predicate(acc);
  const bool other_true = model::is_true_predicate(other);
  const bool other_false = model::is_false_predicate(other);
  if (op == PredicateNode::And) {
    if (acc_true) {
      acc = std::move(other);
      return;
    }
    if (acc_false || other_true) return;
    if (other_false) {
      acc = std::move(other);
      return;
    }
  } else {
    if (acc_true) return;
    if (acc_false) {
      acc = std::move(other);
      return;
    }
    if (other_true) {
      acc = std::move(other);
      return;
    }
    if (other_false) return;
  }
  acc = Tree::pair(op, std::move(acc), std::move(other));
}

// Sets the state instead of toggling it: negating a Not node changes nothing, and clearing removes
// one Not. Callers with several "!" must work out the parity first.
template <class Tree>
void negation(Tree& predicate, bool negate) {
  const bool is_not = predicate.node == PredicateNode::Not;
  if (negate && !is_not) {
    predicate = Tree::negate(std::move(predicate));
  } else if (!negate && is_not) {
    // The child is moved out first, because assigning it straight to predicate would overwrite the
    // node that owns it.
    Tree inner = std::move(predicate.children.front());
    predicate = std::move(inner);
  }
}

}  // namespace

// The state keeps the addresses of the stream and the counter, so both must outlive it. Sharing
// one counter between states gives their bonds a single run of numbers.
SmartsParserState init_smarts_parser_state(const SmartsTokenStream& stream,
                                           std::string_view source, std::uint32_t& counter) {
  SmartsParserState state;
  state.stream = &stream;
  state.source = source;
  state.bond_counter = &counter;
  return state;
}

std::expected<QueryGraphCarrier, SmartsParseError> parse_smarts_molecule(SmartsParserState& state) {
  QueryGraphCarrier carrier;
  // Every atom is at least one token, and so is nearly every bond.
  const std::size_t tokens = state.stream->tokens.size();
  // Only estimates to avoid reallocation; the lists still grow if needed.
  carrier.atoms.reserve(tokens / 2 + 1);
  carrier.bond_predicates.reserve(tokens);
  carrier.bond_orders.reserve(tokens);
  carrier.bond_directions.reserve(tokens);
  carrier.bond_source_numbers.reserve(tokens);
  carrier.bond_implicit.reserve(tokens);
  carrier.bond_ends.reserve(tokens);
  Grammar grammar(state, carrier);
  if (auto ok = grammar.molecule(); !ok) return std::unexpected(std::move(ok.error()));
  return carrier;
}

// acc is both the left operand and the result, so operand order is kept in the tree.
void combine_bond_predicates(model::BondPredicate& acc, model::BondPredicate other,
                             model::PredicateNode op) {
  combine<model::BondPredicate, model::BondAnyLeaf>(acc, std::move(other), op);
}

void combine_atom_predicates(model::AtomPredicate& acc, model::AtomPredicate other,
                             model::PredicateNode op) {
  combine<model::AtomPredicate, model::AtomAnyLeaf>(acc, std::move(other), op);
}

void set_bond_negation(model::BondPredicate& predicate, bool negate) { negation(predicate, negate); }
void set_atom_negation(model::AtomPredicate& predicate, bool negate) { negation(predicate, negate); }

// offset finds the byte in the source text, while position is the number shown to the user; the
// two may count from different starts. Call it while the bad token is still current, because that
// token decides between the two kinds of error.
SmartsParseError unexpected_token_error(const SmartsParserState& state, std::size_t offset,
                                        std::size_t position, std::string_view context) {
  if (state.current().kind == TokenKind::EndOfStream) {
    return SmartsParseError::UnexpectedEnd{std::string(context)};
  }
  // An offset past the text gives byte 0 instead of an out-of-range read.
  const std::uint8_t byte =
      offset < state.source.size() ? static_cast<std::uint8_t>(state.source[offset]) : 0;
  return SmartsParseError::UnexpectedCharacter{position, byte, std::string(context)};
}

}  // namespace tarvex::smarts
