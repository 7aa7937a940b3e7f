#include "core/elements/valence.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "core/elements/periodic_table.hpp"
#include "model/element.hpp"

namespace tarvex::core {
namespace {

using model::AtomValenceError;
using model::BondOrder;

constexpr std::int32_t kAnyValence = -1;
constexpr int kMaxAtomicNumber = model::Element::max_atomic_number;

std::int32_t first_valence(std::span<const std::int32_t> valences) {
  return valences.empty() ? kAnyValence : valences.front();
}

std::int32_t last_valence(std::span<const std::int32_t> valences) {
  return valences.empty() ? kAnyValence : valences.back();
}

// The valence list "-1 alone": an element without valence rules.
bool has_no_valence_rules(std::span<const std::int32_t> valences) {
  return valences.size() == 1 && valences.front() == kAnyValence;
}

std::int32_t saturate_to_int32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t saturate_to_int32(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// The low 8 bits, two's complement.
std::int8_t narrow_to_int8(std::int32_t value) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xff));
}

// The atomic numbers the expanded-octet rule names.
constexpr int kPhosphorus = 15;
constexpr int kSulfur = 16;
constexpr int kArsenic = 33;
constexpr int kSelenium = 34;

// P and S whose negative charge makes them isoelectronic with an element
// past sulfur, As and Se past selenium: their own expanded-octet valences
// still apply (e.g. S- with five bonds), shifted by the charge, instead of
// the halogen's or noble gas's list.
bool keeps_own_hypervalent_list(int atomic_number, int effective) {
  if (effective <= kSulfur) return false;
  if (atomic_number == kPhosphorus || atomic_number == kSulfur) return true;
  return effective > kSelenium && (atomic_number == kArsenic || atomic_number == kSelenium);
}

std::span<const std::int32_t> valence_list(int atomic_number) {
  return periodic_table().rows[static_cast<std::size_t>(atomic_number)].valences;
}

std::expected<std::string_view, AtomValenceError> element_symbol(std::uint8_t atomic_number) {
  const auto element = model::Element::from_atomic_number(atomic_number);
  if (!element) {
    return std::unexpected(AtomValenceError::PeriodicTableLookup{
        .atomic_number = atomic_number, .field = "symbol"});
  }
  return element->symbol();
}

AtomValenceError invalid_valence(std::string message, std::optional<std::int32_t> calculated,
                                 std::string_view reason, const model::Atom& atom,
                                 model::AtomId id, model::ValencePhase phase) {
  return AtomValenceError::InvalidValence{
      .message = std::move(message),
      .calculated = calculated,
      .reason = reason,
      .atom = id,
      .phase = phase,
      .atomic_number = atom.atomic_number,
      .formal_charge = atom.body.formal_charge,
  };
}

bool is_aromatic_bond(const model::Bond& bond) {
  return bond.is_aromatic || bond.order == BondOrder::Aromatic;
}

const model::Bond& bond_row(const model::Bond& bond) { return bond; }
const model::Bond& bond_row(const model::QueryBond& bond) { return bond.bond; }

// The checked adjacency row of `atom`; `visit` sees each bond right after
// its entry passed the checks. Visitors only record, so seeing a bond before
// a later entry fails its check changes no result.
template <class BondRow, class Visit>
std::expected<std::span<const model::AdjacencyEntry>, AtomValenceError> checked_row(
    std::uint64_t atom_count, std::span<const BondRow> bonds, const model::Adjacency& adjacency,
    model::AtomId atom, Visit&& visit) {
  if (atom.value >= atom_count) {
    return std::unexpected(
        AtomValenceError::AtomOutOfRange{.atom = atom, .atom_count = atom_count});
  }
  // A row exists when both of its offsets do; offsets that do not describe a
  // slice of the entries give no row either.
  std::span<const model::AdjacencyEntry> row;
  const auto& offsets = adjacency.offsets;
  if (atom.value + 1 < offsets.size()) {
    const std::uint64_t begin = offsets[atom.index()];
    const std::uint64_t end = offsets[atom.index() + 1];
    if (begin <= end && end <= adjacency.entries.size()) {
      row = std::span<const model::AdjacencyEntry>(adjacency.entries)
                .subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
    }
  }
  for (const model::AdjacencyEntry& entry : row) {
    if (entry.neighbor.value >= atom_count) {
      return std::unexpected(AtomValenceError::AdjacencyAtomOutOfRange{
          .atom = atom, .neighbor_atom = entry.neighbor, .atom_count = atom_count});
    }
    if (entry.bond.value >= bonds.size()) {
      return std::unexpected(AtomValenceError::AdjacencyBondOutOfRange{
          .atom = atom, .bond = entry.bond, .bond_count = bonds.size()});
    }
    const model::Bond& bond = bond_row(bonds[entry.bond.index()]);
    const bool joins = (bond.begin == atom && bond.end == entry.neighbor) ||
                       (bond.begin == entry.neighbor && bond.end == atom);
    if (!joins) {
      return std::unexpected(AtomValenceError::AdjacencyEndpointMismatch{
          .atom = atom,
          .neighbor_atom = entry.neighbor,
          .bond = entry.bond,
          .begin = bond.begin,
          .end = bond.end});
    }
    visit(bond);
  }
  return row;
}

constexpr auto kNoVisit = [](const model::Bond&) {};

// What one pass over a checked adjacency row tells about an atom's bonds.
struct BondSummary {
  double sum = 0.0;
  // The first bond without a valence contribution.
  const model::Bond* bad_bond = nullptr;
  bool aromatic_bond = false;
  bool complex_order_query = false;
};

void add_to_summary(BondSummary& summary, const model::Bond& bond, model::AtomId atom) {
  const std::optional<double> contribution = valence_contribution(bond, atom);
  if (contribution) {
    summary.sum += *contribution;
  } else if (summary.bad_bond == nullptr) {
    summary.bad_bond = &bond;
  }
  summary.aromatic_bond = summary.aromatic_bond || is_aromatic_bond(bond);
  if (bond.query && !summary.complex_order_query) {
    summary.complex_order_query = has_complex_bond_order_query(bond.query->predicate);
  }
}

AtomValenceError bad_bond_type(const model::Bond& bond) {
  return AtomValenceError::BadBondType{.bond = bond.id, .order = bond.order};
}

std::expected<std::uint8_t, AtomValenceError> effective_number(const model::Atom& atom,
                                                               model::AtomId id,
                                                               bool check_violations) {
  const int difference = int{atom.atomic_number} - int{atom.body.formal_charge};
  if (difference >= 0 && difference <= kMaxAtomicNumber) {
    return static_cast<std::uint8_t>(difference);
  }
  if (check_violations) {
    return std::unexpected(invalid_valence(
        "Effective atomic number out of range", difference, "effective atomic number out of range",
        atom, id, model::ValencePhase::EffectiveAtomicNumber));
  }
  return static_cast<std::uint8_t>(difference < 0 ? 0 : kMaxAtomicNumber);
}

// The effective atomic number, honouring elements without valence rules.
std::expected<std::uint8_t, AtomValenceError> effective_number_for(
    const model::Atom& atom, model::AtomId id, std::span<const std::int32_t> own_valences,
    bool check_violations) {
  if (has_no_valence_rules(own_valences)) return atom.atomic_number;
  return effective_number(atom, id, check_violations);
}

// The explicit valence from a checked adjacency row.
std::expected<std::int32_t, AtomValenceError> explicit_from_summary(const model::Atom& atom,
                                                                    model::AtomId id,
                                                                    const BondSummary& summary,
                                                                    bool strict,
                                                                    bool check_violations) {
  if (summary.bad_bond != nullptr) return std::unexpected(bad_bond_type(*summary.bad_bond));
  const auto own_row = element_row(atom.atomic_number, "valences");
  if (!own_row) return std::unexpected(own_row.error());
  const std::span<const std::int32_t> own_valences = (*own_row)->valences;
  const auto effective = effective_number_for(atom, id, own_valences, check_violations);
  if (!effective) return std::unexpected(effective.error());
  const std::span<const std::int32_t> effective_valences = valence_list(*effective);

  const double sum = summary.sum + atom.body.explicit_hydrogens;
  const bool aromatic = atom.body.is_aromatic || summary.aromatic_bond;
  const std::int32_t result = explicit_valence_from_sum(sum, effective_valences, aromatic);
  if (!strict && !check_violations) return result;

  const int charge = atom.body.formal_charge;
  std::int64_t limit = last_valence(effective_valences);
  std::int64_t offset = 0;
  if (keeps_own_hypervalent_list(atom.atomic_number, *effective)) {
    limit = last_valence(own_valences);
    offset = -charge;
  } else if (atom.atomic_number == 1 && charge == -1) {
    limit = 2;  // hydride bridging two atoms
  }
  const bool violation =
      limit >= 0 && last_valence(own_valences) >= 0 && std::int64_t{result} + offset > limit;
  if (!violation) return result;
  if (!strict) return -1;
  const auto symbol = element_symbol(atom.atomic_number);
  if (!symbol) return std::unexpected(symbol.error());
  return std::unexpected(invalid_valence("Explicit valence for atom # " + std::to_string(id.value) +
                                             " " + std::string(*symbol) + ", " +
                                             std::to_string(result) + ", is greater than permitted",
                                         result, "greater than permitted", atom, id,
                                         model::ValencePhase::Explicit));
}

// The implicit hydrogen count from the hydrogen rule on; the caller has
// handled `no_implicit`, the explicit valence, dummy atoms and the adjacency
// checks.
std::expected<std::int32_t, AtomValenceError> implicit_from_summary(const model::Atom& atom,
                                                                    model::AtomId id,
                                                                    const BondSummary& summary,
                                                                    std::int32_t explicit_valence,
                                                                    bool strict,
                                                                    bool check_violations) {
  if (summary.complex_order_query) return 0;
  const int charge = atom.body.formal_charge;

  if (explicit_valence == 0 && atom.atomic_number == 1 && atom.body.radical_electrons == 0) {
    if (charge == 0) return 1;
    if (charge == 1 || charge == -1) return 0;
    if (strict) {
      return std::unexpected(invalid_valence(
          "Unreasonable formal charge on atom # " + std::to_string(id.value) + ".", 0,
          "unreasonable hydrogen formal charge", atom, id, model::ValencePhase::Implicit));
    }
    return check_violations ? -1 : 0;
  }

  const auto own_row = element_row(atom.atomic_number, "valences");
  if (!own_row) return std::unexpected(own_row.error());
  const std::span<const std::int32_t> own_valences = (*own_row)->valences;
  const auto effective = effective_number_for(atom, id, own_valences, check_violations);
  if (!effective) return std::unexpected(effective.error());
  if (*effective == 0) return 0;
  const std::span<const std::int32_t> effective_valences = valence_list(*effective);
  const std::int32_t default_valence = first_valence(effective_valences);
  if (default_valence == kAnyValence) return 0;

  std::int64_t demand = std::int64_t{explicit_valence} + atom.body.radical_electrons;
  std::span<const std::int32_t> valences = effective_valences;
  if (keeps_own_hypervalent_list(atom.atomic_number, *effective)) {
    demand -= charge;
    valences = own_valences;
  }

  const bool aromatic = atom.body.is_aromatic || summary.aromatic_bond;
  if (!aromatic) {
    for (const std::int32_t valence : valences) {
      if (valence < 0) break;
      if (valence >= demand) return saturate_to_int32(valence - demand);
    }
    if (!strict && !check_violations) return 0;
    if (last_valence(valences) == kAnyValence) return 0;
    if (last_valence(own_valences) <= 0) return 0;
    if (!strict) return -1;
    const auto symbol = element_symbol(atom.atomic_number);
    if (!symbol) return std::unexpected(symbol.error());
    return std::unexpected(invalid_valence("Explicit valence for atom # " +
                                               std::to_string(id.value) + " " +
                                               std::string(*symbol) + " greater than permitted",
                                           saturate_to_int32(demand), "greater than permitted",
                                           atom, id, model::ValencePhase::Implicit));
  }

  if (default_valence >= demand) return saturate_to_int32(default_valence - demand);
  for (const std::int32_t valence : valences) {
    if (valence == demand) return 0;
    if (valence <= 0) break;
  }
  if (strict) {
    return std::unexpected(invalid_valence(
        "Explicit valence for aromatic atom # " + std::to_string(id.value) +
            " not equal to any accepted valence\n",
        saturate_to_int32(demand), "aromatic valence is not accepted", atom, id,
        model::ValencePhase::Implicit));
  }
  return check_violations ? -1 : 0;
}

// The checked adjacency row, then the summary of its bonds.
std::expected<BondSummary, AtomValenceError> checked_summary(std::span<const model::Atom> atoms,
                                                             std::span<const model::Bond> bonds,
                                                             const model::Adjacency& adjacency,
                                                             model::AtomId atom) {
  BondSummary summary;
  const auto neighbors = checked_row(atoms.size(), bonds, adjacency, atom,
                                     [&](const model::Bond& bond) { add_to_summary(summary, bond, atom); });
  if (!neighbors) return std::unexpected(neighbors.error());
  return summary;
}

// The Not wrappers of a predicate node peeled off.
struct Stripped {
  const model::BondPredicate* node;
  bool negated;
};

Stripped strip_not(const model::BondPredicate& predicate) {
  Stripped stripped{&predicate, false};
  while (stripped.node->node == model::PredicateNode::Not &&
         stripped.node->children.size() == 1) {
    stripped.node = &stripped.node->children.front();
    stripped.negated = true;
  }
  return stripped;
}

bool is_order_leaf(const model::BondPredicate& node) {
  return node.node == model::PredicateNode::Leaf &&
         std::holds_alternative<model::BondOrderLeaf>(node.leaf);
}

// `after_order`: an earlier sibling in the enclosing list already tested an
// order, so a further order test makes the order a choice.
bool complex_order_query(const model::BondPredicate& predicate, bool after_order) {
  const Stripped stripped = strip_not(predicate);
  const model::BondPredicate& node = *stripped.node;
  switch (node.node) {
    case model::PredicateNode::Leaf:
      if (std::holds_alternative<model::BondOrderInLeaf>(node.leaf)) return true;
      if (std::holds_alternative<model::BondOrderLeaf>(node.leaf)) {
        return after_order || stripped.negated;
      }
      return false;
    case model::PredicateNode::And:
    case model::PredicateNode::Or:
    case model::PredicateNode::Xor: {
      bool flag = after_order;
      for (const model::BondPredicate& child : node.children) {
        if (complex_order_query(child, flag)) return true;
        if (is_order_leaf(*strip_not(child).node)) flag = true;
      }
      return false;
    }
    case model::PredicateNode::Not:  // a malformed Not without exactly one child
      return false;
  }
  return false;
}

}  // namespace

std::optional<double> valence_contribution(const model::Bond& bond, model::AtomId atom) {
  // Indexed by order code; a table rather than a switch because the orders
  // of neighbouring bonds alternate unpredictably.
  constexpr double kNone = -1.0;
  constexpr std::array<double, 22> kContribution = {
      0.0,   // Unspecified
      1.0,   // Single
      2.0,   // Double
      3.0,   // Triple
      4.0,   // Quadruple
      5.0,   // Quintuple
      6.0,   // Hextuple
      1.5,   // OneAndHalf
      2.5,   // TwoAndHalf
      3.5,   // ThreeAndHalf
      4.5,   // FourAndHalf
      5.5,   // FiveAndHalf
      1.5,   // Aromatic
      0.0,   // Ionic
      0.0,   // Hydrogen
      kNone,  // ThreeCenter
      1.0,   // DativeOne
      1.0,   // Dative
      kNone,  // DativeLeft
      kNone,  // DativeRight
      kNone,  // Other
      0.0,   // Zero
  };
  const std::uint64_t code = model::code(bond.order);
  if (code >= kContribution.size() || kContribution[code] == kNone) return std::nullopt;
  // The donor of a dative bond gives the pair: only the acceptor's valence
  // grows.
  if ((bond.order == BondOrder::Dative || bond.order == BondOrder::DativeOne) && bond.end != atom) {
    return 0.0;
  }
  return kContribution[code];
}

std::expected<std::span<const model::AdjacencyEntry>, AtomValenceError> checked_valence_neighbors(
    std::uint64_t atom_count, std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
    model::AtomId atom) {
  return checked_row(atom_count, bonds, adjacency, atom, kNoVisit);
}

std::expected<std::span<const model::AdjacencyEntry>, AtomValenceError> checked_valence_neighbors(
    std::uint64_t atom_count, std::span<const model::QueryBond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom) {
  return checked_row(atom_count, bonds, adjacency, atom, kNoVisit);
}

std::expected<double, AtomValenceError> bond_valence_sum(
    std::span<const model::Bond> bonds, std::span<const model::AdjacencyEntry> neighbors,
    model::AtomId atom) {
  double sum = 0.0;
  for (const model::AdjacencyEntry& entry : neighbors) {
    const model::Bond& bond = bonds[entry.bond.index()];
    const std::optional<double> contribution = valence_contribution(bond, atom);
    if (!contribution) return std::unexpected(bad_bond_type(bond));
    sum += *contribution;
  }
  return sum;
}

std::expected<std::uint8_t, AtomValenceError> clamped_effective_atomic_number(
    const model::Atom& atom, bool check_violations) {
  return effective_number(atom, atom.id, check_violations);
}

std::optional<std::uint8_t> effective_atomic_number(std::uint8_t atomic_number,
                                                    std::int8_t formal_charge) {
  if (atomic_number > kMaxAtomicNumber) return std::nullopt;
  if (has_no_valence_rules(valence_list(atomic_number))) return atomic_number;
  const int difference = int{atomic_number} - int{formal_charge};
  if (difference < 0) return std::uint8_t{0};
  if (difference > kMaxAtomicNumber) return static_cast<std::uint8_t>(kMaxAtomicNumber);
  return static_cast<std::uint8_t>(difference);
}

std::int32_t explicit_valence_from_sum(double sum, std::span<const std::int32_t> valences,
                                       bool aromatic) {
  const std::int32_t default_valence = first_valence(valences);
  // An aromatic atom's bonds count 1.5 each; snap the sum down to the largest
  // allowed valence it exceeds by at most 1.5 (pyrrole N: 1.5 + 1.5 + 1 = 4
  // becomes 3).
  if (default_valence != kAnyValence && sum > default_valence && aromatic) {
    std::int32_t kept = default_valence;
    for (const std::int32_t valence : valences) {
      if (valence == kAnyValence || valence > sum) break;
      kept = valence;
    }
    if (sum - kept <= 1.5) sum = kept;
  }
  return saturate_to_int32(std::round(sum + 0.1));
}

std::expected<bool, AtomValenceError> is_aromatic_atom(std::span<const model::Atom> atoms,
                                                       std::span<const model::Bond> bonds,
                                                       const model::Adjacency& adjacency,
                                                       model::AtomId atom) {
  if (atom.value >= atoms.size()) {
    return std::unexpected(
        AtomValenceError::AtomOutOfRange{.atom = atom, .atom_count = atoms.size()});
  }
  if (atoms[atom.index()].body.is_aromatic) return true;
  const auto neighbors = checked_valence_neighbors(atoms.size(), bonds, adjacency, atom);
  if (!neighbors) return std::unexpected(neighbors.error());
  for (const model::AdjacencyEntry& entry : *neighbors) {
    if (is_aromatic_bond(bonds[entry.bond.index()])) return true;
  }
  return false;
}

bool has_complex_bond_order_query(const model::BondPredicate& predicate) {
  return complex_order_query(predicate, false);
}

std::expected<std::int32_t, AtomValenceError> calc_explicit_valence(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom, bool strict, bool check_violations) {
  const auto summary = checked_summary(atoms, bonds, adjacency, atom);
  if (!summary) return std::unexpected(summary.error());
  return explicit_from_summary(atoms[atom.index()], atom, *summary, strict, check_violations);
}

std::expected<std::int32_t, AtomValenceError> calc_implicit_valence(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom, std::int32_t explicit_valence,
    bool strict, bool check_violations) {
  if (atom.value >= atoms.size()) {
    return std::unexpected(
        AtomValenceError::AtomOutOfRange{.atom = atom, .atom_count = atoms.size()});
  }
  const model::Atom& row = atoms[atom.index()];
  if (row.body.no_implicit) return 0;
  // One checked walk of the row serves the explicit valence (when asked
  // for) and the implicit count.
  const auto summary = checked_summary(atoms, bonds, adjacency, atom);
  if (explicit_valence == -1) {
    if (!summary) return std::unexpected(summary.error());
    const auto computed = explicit_from_summary(row, atom, *summary, strict, check_violations);
    if (!computed) return std::unexpected(computed.error());
    explicit_valence = narrow_to_int8(*computed);
  }
  if (row.atomic_number == 0) return 0;
  if (!summary) return std::unexpected(summary.error());
  return implicit_from_summary(row, atom, *summary, explicit_valence, strict, check_violations);
}

std::expected<AtomValence, AtomValenceError> calc_atom_valence(std::span<const model::Atom> atoms,
                                                               std::span<const model::Bond> bonds,
                                                               const model::Adjacency& adjacency,
                                                               model::AtomId atom, bool strict) {
  // One checked walk serves both values: the explicit valence walks the
  // same row with the same checks before the implicit count looks at it.
  const auto summary = checked_summary(atoms, bonds, adjacency, atom);
  if (!summary) return std::unexpected(summary.error());
  const model::Atom& row = atoms[atom.index()];
  const auto explicit_valence = explicit_from_summary(row, atom, *summary, strict, false);
  if (!explicit_valence) return std::unexpected(explicit_valence.error());
  AtomValence result{.explicit_valence = narrow_to_int8(*explicit_valence),
                     .implicit_hydrogens = 0};
  if (row.body.no_implicit || row.atomic_number == 0) return result;
  // The narrowed value -1 reads as "not computed" and is computed again,
  // giving the same value.
  const auto implicit_hydrogens =
      implicit_from_summary(row, atom, *summary, result.explicit_valence, strict, false);
  if (!implicit_hydrogens) return std::unexpected(implicit_hydrogens.error());
  result.implicit_hydrogens = narrow_to_int8(*implicit_hydrogens);
  return result;
}

bool lenient_valences_cannot_fail(const model::TopologyBlock& topology) {
  const std::uint64_t atom_count = topology.atoms.size();
  const auto& offsets = topology.adjacency.offsets;
  const auto& entries = topology.adjacency.entries;
  const std::size_t rows = periodic_table().rows.size();
  for (std::uint64_t i = 0; i < atom_count; ++i) {
    if (topology.atoms[i].atomic_number >= rows) return false;
    // The row as `checked_row` reads it: none unless both offsets describe a
    // slice of the entries.
    if (i + 1 >= offsets.size()) continue;
    const std::uint64_t begin = offsets[i];
    const std::uint64_t end = offsets[i + 1];
    if (begin > end || end > entries.size()) continue;
    for (std::uint64_t k = begin; k < end; ++k) {
      const model::AdjacencyEntry& entry = entries[k];
      if (entry.neighbor.value >= atom_count || entry.bond.value >= topology.bonds.size()) {
        return false;
      }
      const model::Bond& bond = topology.bonds[entry.bond.index()];
      const bool joins = (bond.begin.value == i && bond.end == entry.neighbor) ||
                         (bond.begin == entry.neighbor && bond.end.value == i);
      if (!joins || !valence_contribution(bond, model::AtomId(i))) return false;
    }
  }
  return true;
}

std::expected<ValenceRows, AtomValenceError> assign_valences(std::span<const model::Atom> atoms,
                                                             std::span<const model::Bond> bonds,
                                                             const model::Adjacency& adjacency,
                                                             bool strict) {
  ValenceRows rows;
  rows.explicit_valence.reserve(atoms.size());
  rows.implicit_hydrogens.reserve(atoms.size());
  for (const model::Atom& atom : atoms) {
    const auto valence = calc_atom_valence(atoms, bonds, adjacency, atom.id, strict);
    if (!valence) return std::unexpected(valence.error());
    rows.explicit_valence.push_back(valence->explicit_valence);
    rows.implicit_hydrogens.push_back(valence->implicit_hydrogens);
  }
  return rows;
}

std::expected<ValenceRows, AtomValenceError> assign_valences_strict(
    const model::TopologyBlock& topology) {
  return assign_valences(topology.atoms, topology.bonds, topology.adjacency, true);
}

std::expected<ValenceRows, AtomValenceError> assign_valences_lenient(
    const model::TopologyBlock& topology) {
  return assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
}

}  // namespace tarvex::core
