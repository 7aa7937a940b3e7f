#include "core/elements/valence.hpp"

#include <array>
#include <atomic>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "core/elements/periodic_table.hpp"
#include "core/elements/valence_facts.hpp"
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

// The valence list of every element, read once from the element rows so
// that the per-atom work indexes one flat array instead of going through the
// rows and their lookup checks.
using ValenceLists = std::array<std::span<const std::int32_t>, kMaxAtomicNumber + 1>;

ValenceLists read_valence_lists() {
  ValenceLists out;
  const PeriodicTable& table = periodic_table();
  static_assert(std::tuple_size_v<decltype(table.rows)> == std::tuple_size_v<ValenceLists>);
  for (std::size_t z = 0; z < out.size(); ++z) out[z] = table.rows[z].valences;
  return out;
}

[[gnu::always_inline]] inline const ValenceLists& valence_lists() {
  static const ValenceLists lists = read_valence_lists();
  return lists;
}

[[gnu::always_inline]] inline std::span<const std::int32_t> valence_list(int atomic_number) {
  return valence_lists()[static_cast<std::size_t>(atomic_number)];
}

// The atom's own valence list; an atomic number beyond the table is the
// element lookup's error.
std::expected<std::span<const std::int32_t>, AtomValenceError> own_valence_list(
    const model::Atom& atom) {
  if (atom.atomic_number > kMaxAtomicNumber) {
    return std::unexpected(AtomValenceError::PeriodicTableLookup{
        .atomic_number = atom.atomic_number, .field = "valences"});
  }
  return valence_list(atom.atomic_number);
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

// Contributions in half units, indexed by order code; every contribution is
// a multiple of one half, so sums of them are exact as integers. A table
// rather than a switch because the orders of neighbouring bonds alternate
// unpredictably.
constexpr std::int8_t kNoContribution = -1;
constexpr std::array<std::int8_t, 22> kHalfContribution = {
    0,                // Unspecified
    2,                // Single
    4,                // Double
    6,                // Triple
    8,                // Quadruple
    10,               // Quintuple
    12,               // Hextuple
    3,                // OneAndHalf
    5,                // TwoAndHalf
    7,                // ThreeAndHalf
    9,                // FourAndHalf
    11,               // FiveAndHalf
    3,                // Aromatic
    0,                // Ionic
    0,                // Hydrogen
    kNoContribution,  // ThreeCenter
    2,                // DativeOne
    2,                // Dative
    kNoContribution,  // DativeLeft
    kNoContribution,  // DativeRight
    kNoContribution,  // Other
    0,                // Zero
};

// What `bond` adds to the valence of `atom` in half units, or
// kNoContribution.
[[gnu::always_inline]] inline int half_contribution(const model::Bond& bond, model::AtomId atom) {
  const std::uint64_t code = model::code(bond.order);
  if (code >= kHalfContribution.size()) return kNoContribution;
  // The donor of a dative bond gives the pair: only the acceptor's valence
  // grows.
  if ((bond.order == BondOrder::Dative || bond.order == BondOrder::DativeOne) && bond.end != atom) {
    return 0;
  }
  return kHalfContribution[code];
}

// What one pass over a checked adjacency row tells about an atom's bonds.
struct BondSummary {
  // The summed contributions in half units.
  std::int64_t half_sum = 0;
  // The first bond without a valence contribution.
  const model::Bond* bad_bond = nullptr;
  bool aromatic_bond = false;
  bool complex_order_query = false;

  // The bond sum plus `hydrogens`, in half units.
  [[nodiscard]] std::int64_t total_half(std::uint8_t hydrogens) const {
    return half_sum + 2 * std::int64_t{hydrogens};
  }
};

inline void add_to_summary(BondSummary& summary, const model::Bond& bond, model::AtomId atom) {
  const int half = half_contribution(bond, atom);
  if (half != kNoContribution) {
    summary.half_sum += half;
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

// Atomic number minus formal charge, when it lies in 0..118.
inline std::optional<std::uint8_t> in_range_difference(const model::Atom& atom) {
  const int difference = int{atom.atomic_number} - int{atom.body.formal_charge};
  if (difference < 0 || difference > kMaxAtomicNumber) return std::nullopt;
  return static_cast<std::uint8_t>(difference);
}

std::expected<std::uint8_t, AtomValenceError> effective_number(const model::Atom& atom,
                                                               model::AtomId id,
                                                               bool check_violations) {
  if (const auto difference = in_range_difference(atom)) return *difference;
  const int difference = int{atom.atomic_number} - int{atom.body.formal_charge};
  if (check_violations) {
    return std::unexpected(invalid_valence(
        "Effective atomic number out of range", difference, "effective atomic number out of range",
        atom, id, model::ValencePhase::EffectiveAtomicNumber));
  }
  return static_cast<std::uint8_t>(difference < 0 ? 0 : kMaxAtomicNumber);
}

// The valence lists an atom is judged by.
struct JudgedLists {
  std::span<const std::int32_t> own;
  // The list of the isoelectronic element.
  std::span<const std::int32_t> effective;
  std::uint8_t effective_number = 0;
  // The own list applies instead, shifted by the charge (see
  // keeps_own_hypervalent_list).
  bool own_hypervalent = false;
};

[[gnu::always_inline]] inline JudgedLists judged_lists(const model::Atom& atom,
                                                      std::span<const std::int32_t> own,
                                                      std::uint8_t effective) {
  return JudgedLists{.own = own,
                     .effective = valence_list(effective),
                     .effective_number = effective,
                     .own_hypervalent = keeps_own_hypervalent_list(atom.atomic_number, effective)};
}

// The lists of an atom whose element is in the table, with the effective
// atomic number clamped into range (an element without valence rules keeps
// its own).
[[gnu::always_inline]] inline JudgedLists clamped_lists(const model::Atom& atom) {
  const std::span<const std::int32_t> own = valence_list(atom.atomic_number);
  if (has_no_valence_rules(own)) return judged_lists(atom, own, atom.atomic_number);
  if (const auto difference = in_range_difference(atom)) {
    return judged_lists(atom, own, *difference);
  }
  const bool below = int{atom.atomic_number} < int{atom.body.formal_charge};
  return judged_lists(atom, own, below ? 0 : kMaxAtomicNumber);
}

// The lists with their lookup errors: an element beyond the table, and with
// `check_violations` an effective atomic number out of range.
std::expected<JudgedLists, AtomValenceError> checked_lists(const model::Atom& atom,
                                                           model::AtomId id,
                                                           bool check_violations) {
  const auto own = own_valence_list(atom);
  if (!own) return std::unexpected(own.error());
  if (check_violations && !has_no_valence_rules(*own)) {
    const auto effective = effective_number(atom, id, true);
    if (!effective) return std::unexpected(effective.error());
  }
  return clamped_lists(atom);
}

// The explicit valence from a bond sum in half units (stored hydrogens
// included): an aromatic atom's bonds count 1.5 each, so its sum is snapped
// down to the largest allowed valence it exceeds by at most 1.5 (pyrrole N:
// 1.5 + 1.5 + 1 = 4 becomes 3), then rounded, halves up.
inline std::int32_t explicit_from_half_sum(std::int64_t half_sum,
                                           std::span<const std::int32_t> valences, bool aromatic) {
  const std::int32_t default_valence = first_valence(valences);
  if (default_valence != kAnyValence && half_sum > 2 * std::int64_t{default_valence} && aromatic) {
    std::int64_t kept = default_valence;
    for (const std::int32_t valence : valences) {
      if (valence == kAnyValence || 2 * std::int64_t{valence} > half_sum) break;
      kept = valence;
    }
    if (half_sum - 2 * kept <= 3) half_sum = 2 * kept;
  }
  return saturate_to_int32((half_sum + 1) / 2);
}

// A rule's value, and whether the atom breaks the rule (the value then
// stands for the lenient answer).
struct RuleValue {
  std::int32_t value = 0;
  bool broken = false;
};

// The explicit valence, broken when above every valence the atom may have.
inline RuleValue explicit_rule(const model::Atom& atom, const JudgedLists& lists,
                               std::int64_t half_sum, bool aromatic) {
  const std::int32_t result = explicit_from_half_sum(half_sum, lists.effective, aromatic);
  const int charge = atom.body.formal_charge;
  std::int64_t limit = last_valence(lists.effective);
  std::int64_t offset = 0;
  if (lists.own_hypervalent) {
    limit = last_valence(lists.own);
    offset = -charge;
  } else if (atom.atomic_number == 1 && charge == -1) {
    limit = 2;  // hydride bridging two atoms
  }
  const bool violation =
      limit >= 0 && last_valence(lists.own) >= 0 && std::int64_t{result} + offset > limit;
  return RuleValue{.value = result, .broken = violation};
}

// How the implicit hydrogen rule fails.
enum class ImplicitBreak : std::uint8_t {
  None,
  HydrogenCharge,    // a bare hydrogen with a charge other than 0 or 1
  AboveValences,     // the valence exceeds every allowed one
  AromaticMismatch,  // an aromatic atom's valence is no allowed one
};

struct ImplicitValue {
  std::int32_t value = 0;
  ImplicitBreak broken = ImplicitBreak::None;
  // What the allowed valences were compared with.
  std::int64_t demand = 0;
};

// A bare hydrogen (no bonds, no radical) is decided by its charge alone.
inline std::optional<ImplicitValue> bare_hydrogen_rule(const model::Atom& atom,
                                                       std::int32_t explicit_valence) {
  if (explicit_valence != 0 || atom.atomic_number != 1 || atom.body.radical_electrons != 0) {
    return std::nullopt;
  }
  const int charge = atom.body.formal_charge;
  if (charge == 0) return ImplicitValue{.value = 1};
  if (charge == 1 || charge == -1) return ImplicitValue{};
  return ImplicitValue{.broken = ImplicitBreak::HydrogenCharge};
}

// The implicit hydrogen count past the bare-hydrogen case: the smallest
// allowed valence that holds the atom's demand (its explicit valence and
// radicals, charge-shifted for an own hypervalent list) less the demand.
inline ImplicitValue implicit_rule(const model::Atom& atom, const JudgedLists& lists,
                                   std::int32_t explicit_valence, bool aromatic) {
  if (lists.effective_number == 0) return {};
  const std::int32_t default_valence = first_valence(lists.effective);
  if (default_valence == kAnyValence) return {};

  std::int64_t demand = std::int64_t{explicit_valence} + atom.body.radical_electrons;
  std::span<const std::int32_t> valences = lists.effective;
  if (lists.own_hypervalent) {
    demand -= atom.body.formal_charge;
    valences = lists.own;
  }

  if (!aromatic) {
    for (const std::int32_t valence : valences) {
      if (valence < 0) break;
      if (valence >= demand) return ImplicitValue{.value = saturate_to_int32(valence - demand)};
    }
    if (last_valence(valences) == kAnyValence || last_valence(lists.own) <= 0) return {};
    return ImplicitValue{.broken = ImplicitBreak::AboveValences, .demand = demand};
  }

  if (default_valence >= demand) {
    return ImplicitValue{.value = saturate_to_int32(default_valence - demand)};
  }
  for (const std::int32_t valence : valences) {
    if (valence == demand) return {};
    if (valence <= 0) break;
  }
  return ImplicitValue{.broken = ImplicitBreak::AromaticMismatch, .demand = demand};
}

// Both rules' outcomes for neutral atoms, read from tables the rules fill
// once: a neutral atom's lists are its element's own, so its outcome depends
// only on its element, the aromatic flag and the bond sum (explicit rule) or
// the demand (hydrogen rule). Broken rules, values beyond a byte and sums
// beyond the tables ask the rules themselves.
constexpr std::size_t kTabledHalfSums = 32;
constexpr std::size_t kTabledDemands = 16;
constexpr std::int8_t kAskTheRules = std::numeric_limits<std::int8_t>::min();

struct NeutralRuleTables {
  template <std::size_t kColumns>
  using Table = std::array<std::array<std::array<std::int8_t, kColumns>, kMaxAtomicNumber + 1>, 2>;
  // By aromatic flag, atomic number and bond sum in half units.
  Table<kTabledHalfSums> explicit_valence{};
  // By aromatic flag, atomic number and demand (explicit valence plus
  // radicals).
  Table<kTabledDemands> implicit_hydrogens{};
};

std::int8_t tabled(std::int32_t value, bool broken) {
  if (broken || value <= kAskTheRules || value > std::numeric_limits<std::int8_t>::max()) {
    return kAskTheRules;
  }
  return static_cast<std::int8_t>(value);
}

NeutralRuleTables fill_neutral_rule_tables() {
  NeutralRuleTables tables;
  for (const bool aromatic : {false, true}) {
    for (int z = 0; z <= kMaxAtomicNumber; ++z) {
      model::Atom atom;
      atom.atomic_number = static_cast<std::uint8_t>(z);
      const JudgedLists lists = clamped_lists(atom);
      auto& explicit_row = tables.explicit_valence[aromatic ? 1 : 0][static_cast<std::size_t>(z)];
      for (std::size_t half = 0; half < kTabledHalfSums; ++half) {
        const RuleValue rule =
            explicit_rule(atom, lists, static_cast<std::int64_t>(half), aromatic);
        explicit_row[half] = tabled(rule.value, rule.broken);
      }
      auto& implicit_row = tables.implicit_hydrogens[aromatic ? 1 : 0][static_cast<std::size_t>(z)];
      for (std::size_t demand = 0; demand < kTabledDemands; ++demand) {
        const ImplicitValue rule =
            implicit_rule(atom, lists, static_cast<std::int32_t>(demand), aromatic);
        implicit_row[demand] = tabled(rule.value, rule.broken != ImplicitBreak::None);
      }
    }
  }
  return tables;
}

[[gnu::always_inline]] inline const NeutralRuleTables& neutral_rule_tables() {
  static const NeutralRuleTables tables = fill_neutral_rule_tables();
  return tables;
}

// The explicit rule for an atom whose bonds sum to `half_sum` half units.
[[gnu::always_inline]] inline RuleValue sum_explicit_rule(const model::Atom& atom,
                                                          std::int64_t half_sum, bool aromatic) {
  if (atom.body.formal_charge == 0 && atom.atomic_number <= kMaxAtomicNumber && half_sum >= 0 &&
      half_sum < static_cast<std::int64_t>(kTabledHalfSums)) {
    const std::int8_t value = neutral_rule_tables()
                                  .explicit_valence[aromatic ? 1 : 0][atom.atomic_number]
                                                   [static_cast<std::size_t>(half_sum)];
    if (value != kAskTheRules) return RuleValue{.value = value};
  }
  return explicit_rule(atom, clamped_lists(atom), half_sum, aromatic);
}

// The explicit valence from a checked adjacency row.
std::expected<std::int32_t, AtomValenceError> explicit_from_summary(const model::Atom& atom,
                                                                    model::AtomId id,
                                                                    const BondSummary& summary,
                                                                    bool strict,
                                                                    bool check_violations) {
  if (summary.bad_bond != nullptr) return std::unexpected(bad_bond_type(*summary.bad_bond));
  const auto lists = checked_lists(atom, id, check_violations);
  if (!lists) return std::unexpected(lists.error());
  const bool aromatic = atom.body.is_aromatic || summary.aromatic_bond;
  const RuleValue rule =
      explicit_rule(atom, *lists, summary.total_half(atom.body.explicit_hydrogens), aromatic);
  if ((!strict && !check_violations) || !rule.broken) return rule.value;
  if (!strict) return -1;
  const auto symbol = element_symbol(atom.atomic_number);
  if (!symbol) return std::unexpected(symbol.error());
  return std::unexpected(invalid_valence("Explicit valence for atom # " + std::to_string(id.value) +
                                             " " + std::string(*symbol) + ", " +
                                             std::to_string(rule.value) +
                                             ", is greater than permitted",
                                         rule.value, "greater than permitted", atom, id,
                                         model::ValencePhase::Explicit));
}

// The error or lenient value of a broken implicit rule.
std::expected<std::int32_t, AtomValenceError> broken_implicit(const model::Atom& atom,
                                                              model::AtomId id,
                                                              const ImplicitValue& rule,
                                                              bool strict, bool check_violations) {
  if (!strict) return check_violations ? -1 : 0;
  switch (rule.broken) {
    case ImplicitBreak::HydrogenCharge:
      return std::unexpected(invalid_valence(
          "Unreasonable formal charge on atom # " + std::to_string(id.value) + ".", 0,
          "unreasonable hydrogen formal charge", atom, id, model::ValencePhase::Implicit));
    case ImplicitBreak::AboveValences: {
      const auto symbol = element_symbol(atom.atomic_number);
      if (!symbol) return std::unexpected(symbol.error());
      return std::unexpected(invalid_valence("Explicit valence for atom # " +
                                                 std::to_string(id.value) + " " +
                                                 std::string(*symbol) + " greater than permitted",
                                             saturate_to_int32(rule.demand),
                                             "greater than permitted", atom, id,
                                             model::ValencePhase::Implicit));
    }
    case ImplicitBreak::AromaticMismatch:
    case ImplicitBreak::None:
      break;
  }
  return std::unexpected(invalid_valence(
      "Explicit valence for aromatic atom # " + std::to_string(id.value) +
          " not equal to any accepted valence\n",
      saturate_to_int32(rule.demand), "aromatic valence is not accepted", atom, id,
      model::ValencePhase::Implicit));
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
  std::optional<ImplicitValue> rule = bare_hydrogen_rule(atom, explicit_valence);
  if (!rule) {
    const auto lists = checked_lists(atom, id, check_violations);
    if (!lists) return std::unexpected(lists.error());
    const bool aromatic = atom.body.is_aromatic || summary.aromatic_bond;
    rule = implicit_rule(atom, *lists, explicit_valence, aromatic);
  }
  if (rule->broken == ImplicitBreak::None) return rule->value;
  return broken_implicit(atom, id, *rule, strict, check_violations);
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

// Both values of one atom, with `check_violations` off.
inline std::expected<AtomValence, AtomValenceError> atom_valence(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom, bool strict) {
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

// What the rules read of an atom whose row and element need none of the
// checked walk's reports: the bond sum with stored hydrogens in half units
// and the aromatic flag (own or from a bond).
struct PlainAtom {
  std::int64_t half_sum = 0;
  bool aromatic = false;
};

// The plain reading of `atom`, or nothing when the checked walk must decide:
// the atom, a neighbour or a bond out of range, a row without both offsets
// or with an entry whose bond does not join the two atoms, a bond without a
// valence contribution or with a query, an element beyond the table, or
// (with `check_violations`) an effective atomic number out of range.
[[gnu::always_inline]] inline std::optional<PlainAtom> plain_atom(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom, bool check_violations) {
  const std::uint64_t atom_count = atoms.size();
  const auto& offsets = adjacency.offsets;
  const auto& entries = adjacency.entries;
  if (atom.value >= atom_count || atom.value + 1 >= offsets.size()) return std::nullopt;
  const model::Atom& row = atoms[atom.index()];
  if (row.atomic_number > kMaxAtomicNumber) return std::nullopt;
  const std::uint64_t begin = offsets[atom.index()];
  const std::uint64_t end = offsets[atom.index() + 1];
  if (begin > end || end > entries.size()) return std::nullopt;
  PlainAtom plain{.half_sum = 2 * std::int64_t{row.body.explicit_hydrogens},
                  .aromatic = row.body.is_aromatic};
  for (std::uint64_t k = begin; k < end; ++k) {
    const model::AdjacencyEntry& entry = entries[k];
    if (entry.neighbor.value >= atom_count || entry.bond.value >= bonds.size()) return std::nullopt;
    const model::Bond& bond = bonds[entry.bond.index()];
    const bool joins = (bond.begin == atom && bond.end == entry.neighbor) ||
                       (bond.begin == entry.neighbor && bond.end == atom);
    if (!joins || bond.query) return std::nullopt;
    const int half = half_contribution(bond, atom);
    if (half == kNoContribution) return std::nullopt;
    plain.half_sum += half;
    plain.aromatic = plain.aromatic || is_aromatic_bond(bond);
  }
  if (check_violations && !in_range_difference(row) &&
      !has_no_valence_rules(valence_list(row.atomic_number))) {
    return std::nullopt;
  }
  return plain;
}

// The implicit hydrogen count of a plain atom for a given explicit valence.
inline ImplicitValue plain_implicit(const model::Atom& atom, const PlainAtom& plain,
                                    std::int32_t explicit_valence) {
  if (const auto bare = bare_hydrogen_rule(atom, explicit_valence)) return *bare;
  const std::int64_t demand = std::int64_t{explicit_valence} + atom.body.radical_electrons;
  if (atom.body.formal_charge == 0 && atom.atomic_number <= kMaxAtomicNumber && demand >= 0 &&
      demand < static_cast<std::int64_t>(kTabledDemands)) {
    const std::int8_t value = neutral_rule_tables()
                                  .implicit_hydrogens[plain.aromatic ? 1 : 0][atom.atomic_number]
                                                     [static_cast<std::size_t>(demand)];
    if (value != kAskTheRules) return ImplicitValue{.value = value};
  }
  return implicit_rule(atom, clamped_lists(atom), explicit_valence, plain.aromatic);
}

// Both values of a plain atom with `check_violations` off, or nothing when
// `strict` and a rule is broken (the checked walk then gives the error).
inline std::optional<AtomValence> plain_values(const model::Atom& atom, const PlainAtom& plain,
                                               bool strict) {
  const RuleValue explicit_valence = sum_explicit_rule(atom, plain.half_sum, plain.aromatic);
  if (strict && explicit_valence.broken) return std::nullopt;
  AtomValence result{.explicit_valence = narrow_to_int8(explicit_valence.value),
                     .implicit_hydrogens = 0};
  if (atom.body.no_implicit || atom.atomic_number == 0) return result;
  const ImplicitValue implicit = plain_implicit(atom, plain, result.explicit_valence);
  if (strict && implicit.broken != ImplicitBreak::None) return std::nullopt;
  result.implicit_hydrogens = narrow_to_int8(implicit.value);
  return result;
}

// Both values of a plain neutral atom straight from the tables, when both
// are tabled (so neither rule is broken and `strict` changes nothing): what
// plain_values gives. Nothing when the rules must be asked.
[[gnu::always_inline]] inline std::optional<AtomValence> neutral_plain_values(
    const model::Atom& atom, std::int64_t half_sum, bool aromatic) {
  const model::AtomProperties& body = atom.body;
  if (body.formal_charge != 0 || atom.atomic_number > kMaxAtomicNumber || half_sum < 0 ||
      half_sum >= static_cast<std::int64_t>(kTabledHalfSums)) {
    return std::nullopt;
  }
  const NeutralRuleTables& tables = neutral_rule_tables();
  const std::size_t flag = aromatic ? 1 : 0;
  const std::int8_t explicit_valence =
      tables.explicit_valence[flag][atom.atomic_number][static_cast<std::size_t>(half_sum)];
  if (explicit_valence == kAskTheRules) return std::nullopt;
  AtomValence result{.explicit_valence = explicit_valence, .implicit_hydrogens = 0};
  if (body.no_implicit || atom.atomic_number == 0) return result;
  // A bare neutral hydrogen (bare_hydrogen_rule) takes one.
  if (atom.atomic_number == 1 && explicit_valence == 0 && body.radical_electrons == 0) {
    result.implicit_hydrogens = 1;
    return result;
  }
  const std::int32_t demand = std::int32_t{explicit_valence} + body.radical_electrons;
  if (demand >= static_cast<std::int32_t>(kTabledDemands)) return std::nullopt;
  const std::int8_t implicit =
      tables.implicit_hydrogens[flag][atom.atomic_number][static_cast<std::size_t>(demand)];
  if (implicit == kAskTheRules) return std::nullopt;
  result.implicit_hydrogens = implicit;
  return result;
}

// What neutral_plain_values gives an atom without radicals that takes
// implicit hydrogens, by aromatic flag, atomic number and bond sum in half
// units, so that the common atom costs one lookup instead of one per rule:
// the explicit valence (kAskTheRules when untabled) and the hydrogen count
// (kAskTheRules when neutral_plain_values gives nothing). An atom that takes
// no implicit hydrogens has the same explicit valence and none.
struct NeutralValues {
  std::int8_t explicit_valence;
  std::int8_t implicit_hydrogens;
};
using NeutralValueTable =
    std::array<std::array<std::array<NeutralValues, kTabledHalfSums>, kMaxAtomicNumber + 1>, 2>;

[[gnu::noinline]] NeutralValueTable fill_neutral_value_table() {
  NeutralValueTable table{};
  const NeutralRuleTables& rules = neutral_rule_tables();
  for (const bool aromatic : {false, true}) {
    const std::size_t flag = aromatic ? 1 : 0;
    for (int z = 0; z <= kMaxAtomicNumber; ++z) {
      model::Atom atom;
      atom.atomic_number = static_cast<std::uint8_t>(z);
      for (std::size_t half = 0; half < kTabledHalfSums; ++half) {
        const auto values = neutral_plain_values(atom, static_cast<std::int64_t>(half), aromatic);
        table[flag][static_cast<std::size_t>(z)][half] = NeutralValues{
            .explicit_valence = rules.explicit_valence[flag][static_cast<std::size_t>(z)][half],
            .implicit_hydrogens = values ? values->implicit_hydrogens : kAskTheRules};
      }
    }
  }
  return table;
}

// The table once neutral_value_table has filled it (null before), for a
// per-atom call whose short body must not hold the filling's frame.
std::atomic<const NeutralValueTable*> filled_neutral_value_table{nullptr};

const NeutralValueTable& neutral_value_table() {
  static const NeutralValueTable table = fill_neutral_value_table();
  filled_neutral_value_table.store(&table, std::memory_order_release);
  return table;
}

// neutral_plain_values for a neutral atom without radicals, from one entry of
// the table; nothing for any other atom or when the rules must be asked.
[[gnu::always_inline]] inline std::optional<AtomValence> tabled_neutral_values(
    const NeutralValueTable& table, const model::Atom& atom, std::int64_t half_sum,
    bool aromatic) {
  const model::AtomProperties& body = atom.body;
  if (body.formal_charge != 0 || body.radical_electrons != 0 ||
      atom.atomic_number > kMaxAtomicNumber ||
      static_cast<std::uint64_t>(half_sum) >= kTabledHalfSums) {
    return std::nullopt;
  }
  const NeutralValues values =
      table[aromatic ? 1 : 0][atom.atomic_number][static_cast<std::size_t>(half_sum)];
  const std::int8_t implicit = body.no_implicit ? std::int8_t{0} : values.implicit_hydrogens;
  if (values.explicit_valence == kAskTheRules || implicit == kAskTheRules) return std::nullopt;
  return AtomValence{.explicit_valence = values.explicit_valence, .implicit_hydrogens = implicit};
}

// Whether the adjacency rows list exactly the bonds at their atoms, so that
// summing each bond once over its two ends gives what walking every row
// gives: the rows cover the entries, twice as many as bonds, and each entry
// names a bond in range, no self-loop, that joins its atom to the neighbour
// it names, with rising bond indices along a row. Rising indices list no
// bond twice in a row and a bond is listed only in the rows of its two
// ends, so with twice as many entries as bonds each is listed at both ends.
// Rows the adjacency is built with rise so; others take the walk per atom.
bool rows_list_each_bond_at_both_ends(std::uint64_t atom_count, std::span<const model::Bond> bonds,
                                      const model::Adjacency& adjacency) {
  const std::span<const std::uint64_t> offsets = adjacency.offsets;
  const std::span<const model::AdjacencyEntry> entries = adjacency.entries;
  if (offsets.size() != atom_count + 1 || offsets[0] != 0 || offsets[atom_count] != entries.size() ||
      entries.size() != 2 * bonds.size()) {
    return false;
  }
  if (adjacency.built_as_plain_rows()) {
    // Rows as built for this many atoms and bonds already list each bond
    // position once in the rows of two distinct atoms, rising, in range,
    // each naming the other as neighbour: a bond whose current ends include
    // both row atoms has them as its ends, so it joins the pair both
    // entries name. The two entries of a bond name those two atoms as
    // neighbours too, so each entry's neighbour is asked for instead of its
    // row's atom, in one pass over the entries without their rows. Which
    // end an entry names follows no pattern, so both are compared and the
    // answers gathered over the pass, without a branch on either.
    bool every_entry_joins = true;
    for (const model::AdjacencyEntry& entry : entries) {
      const model::Bond& bond = bonds[entry.bond.index()];
      every_entry_joins &= static_cast<unsigned>(bond.begin == entry.neighbor) |
                           static_cast<unsigned>(bond.end == entry.neighbor);
    }
    return every_entry_joins;
  }
  for (std::uint64_t i = 0; i < atom_count; ++i) {
    const std::uint64_t begin = offsets[i];
    const std::uint64_t end = offsets[i + 1];
    if (begin > end) return false;
    std::uint64_t next_bond = 0;
    for (std::uint64_t k = begin; k < end; ++k) {
      const model::AdjacencyEntry& entry = entries[k];
      if (entry.bond.value < next_bond || entry.bond.value >= bonds.size()) return false;
      next_bond = entry.bond.value + 1;
      const model::Bond& bond = bonds[entry.bond.index()];
      const bool joins = (bond.begin.value == i && bond.end == entry.neighbor) ||
                         (bond.begin == entry.neighbor && bond.end.value == i);
      if (!joins || entry.neighbor.value == i) return false;
    }
  }
  return true;
}

// What a bond of each order code adds in half units at its begin and at its
// end (kNoContribution for an order without one), and whether the order is
// the aromatic one: the per-bond tests of the sums below as one lookup.
struct OrderContribution {
  std::int8_t at_begin = kNoContribution;
  std::int8_t at_end = kNoContribution;
  bool aromatic_order = false;
};

constexpr std::array<OrderContribution, 256> kOrderContributions = [] {
  std::array<OrderContribution, 256> rows{};
  for (std::size_t code = 0; code < kHalfContribution.size(); ++code) {
    const auto order = static_cast<BondOrder>(code);
    const std::int8_t half = kHalfContribution[code];
    // The donor of a dative bond gives the pair: only the acceptor's
    // valence grows.
    const bool dative = order == BondOrder::Dative || order == BondOrder::DativeOne;
    rows[code] = OrderContribution{.at_begin = half == kNoContribution || !dative ? half
                                                                                  : std::int8_t{0},
                                   .at_end = half,
                                   .aromatic_order = order == BondOrder::Aromatic};
  }
  return rows;
}();

// What plain_atom sums for every atom over rows that list each bond at its
// two ends, found by adding each bond once to them: the bond contributions
// plus the stored hydrogens in half units in `half_sums`, and 1 in
// `aromatic` where the atom or one of its bonds is aromatic. False, the rows
// partly written, when the walk per atom must decide: an atom without its
// index as id or beyond the table, a bond with a query, without a
// contribution, with an end out of range or joining an atom to itself, or
// more bonds than keep the sums far from overflow.
bool plain_sums_over_bonds(std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
                           std::span<std::int32_t> half_sums, std::span<std::int32_t> aromatic) {
  constexpr std::size_t kMostBonds = std::size_t{1} << 18U;
  const std::uint64_t atom_count = atoms.size();
  if (bonds.size() > kMostBonds) return false;
  for (std::size_t i = 0; i < atom_count; ++i) {
    const model::Atom& atom = atoms[i];
    if (atom.id.value != i || atom.atomic_number > kMaxAtomicNumber) return false;
    half_sums[i] = 2 * std::int32_t{atom.body.explicit_hydrogens};
    aromatic[i] = atom.body.is_aromatic ? 1 : 0;
  }
  for (const model::Bond& bond : bonds) {
    if (bond.query || bond.begin == bond.end || bond.begin.value >= atom_count ||
        bond.end.value >= atom_count) {
      return false;
    }
    const OrderContribution& contribution =
        kOrderContributions[static_cast<std::uint8_t>(bond.order)];
    if (contribution.at_end == kNoContribution) return false;
    half_sums[bond.begin.index()] += contribution.at_begin;
    half_sums[bond.end.index()] += contribution.at_end;
    if (bond.is_aromatic || contribution.aromatic_order) {
      aromatic[bond.begin.index()] = 1;
      aromatic[bond.end.index()] = 1;
    }
  }
  return true;
}

// The same when `adjacency` is the rows the per-atom walk reads, which must
// then list each bond at its two ends.
bool plain_sums_by_bond(std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
                        const model::Adjacency& adjacency, std::span<std::int32_t> half_sums,
                        std::span<std::int32_t> aromatic) {
  return rows_list_each_bond_at_both_ends(atoms.size(), bonds, adjacency) &&
         plain_sums_over_bonds(atoms, bonds, half_sums, aromatic);
}

// Both values of a plain atom the neutral value table does not settle, or
// nothing when `strict` and a rule is broken. Out of line, so that the walk
// over the atoms the table settles keeps its rows in registers.
[[gnu::noinline]] std::optional<AtomValence> untabled_plain_values(const model::Atom& atom,
                                                                   std::int64_t half_sum,
                                                                   bool aromatic, bool strict) {
  if (const auto values = neutral_plain_values(atom, half_sum, aromatic)) return values;
  return plain_values(atom, PlainAtom{.half_sum = half_sum, .aromatic = aromatic}, strict);
}

// Both values of every atom from the sums plain_sums_over_bonds gives, in
// place of them; false when `strict` and a rule is broken, the rows then
// partly written.
bool plain_values_from_sums(std::span<const model::Atom> atoms, bool strict,
                            std::span<std::int32_t> half_sums_then_explicit,
                            std::span<std::int32_t> aromatic_then_implicit) {
  const NeutralValueTable& table = neutral_value_table();
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const model::Atom& atom = atoms[i];
    const std::int64_t half_sum = half_sums_then_explicit[i];
    const bool aromatic = aromatic_then_implicit[i] != 0;
    auto values = tabled_neutral_values(table, atom, half_sum, aromatic);
    if (!values) values = untabled_plain_values(atom, half_sum, aromatic, strict);
    if (!values) return false;
    half_sums_then_explicit[i] = values->explicit_valence;
    aromatic_then_implicit[i] = values->implicit_hydrogens;
  }
  return true;
}

// The values of every atom from the sums the rows hold, with the bond
// sums kept when asked for.
bool values_from_held_sums(std::span<const model::Atom> atoms, bool strict, ValenceRows& rows,
                           std::vector<std::int32_t>* bond_half_sums) {
  if (bond_half_sums != nullptr) {
    bond_half_sums->resize(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      (*bond_half_sums)[i] =
          rows.explicit_valence[i] - 2 * std::int32_t{atoms[i].body.explicit_hydrogens};
    }
  }
  return plain_values_from_sums(atoms, strict, rows.explicit_valence, rows.implicit_hydrogens);
}

// Both values of every atom when every atom is plain, has its index as id
// and (when `strict`) breaks no rule; false as soon as one does not, the
// rows then partly written.
bool assign_plain_valences(std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
                           const model::Adjacency& adjacency, bool strict, ValenceRows& rows,
                           std::vector<std::int32_t>* bond_half_sums = nullptr) {
  // The rows hold the sums until each atom's values replace them.
  if (plain_sums_by_bond(atoms, bonds, adjacency, rows.explicit_valence,
                         rows.implicit_hydrogens)) {
    return values_from_held_sums(atoms, strict, rows, bond_half_sums);
  }
  if (bond_half_sums != nullptr) bond_half_sums->clear();
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const model::Atom& atom = atoms[i];
    if (atom.id.value != i) return false;
    const auto plain = plain_atom(atoms, bonds, adjacency, atom.id, false);
    if (!plain) return false;
    auto values = neutral_plain_values(atom, plain->half_sum, plain->aromatic);
    if (!values) values = plain_values(atom, *plain, strict);
    if (!values) return false;
    rows.explicit_valence[i] = values->explicit_valence;
    rows.implicit_hydrogens[i] = values->implicit_hydrogens;
  }
  return true;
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
  const int half = half_contribution(bond, atom);
  if (half == kNoContribution) return std::nullopt;
  return half * 0.5;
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
  std::int64_t half_sum = 0;
  for (const model::AdjacencyEntry& entry : neighbors) {
    const model::Bond& bond = bonds[entry.bond.index()];
    const int half = half_contribution(bond, atom);
    if (half == kNoContribution) return std::unexpected(bad_bond_type(bond));
    half_sum += half;
  }
  return static_cast<double>(half_sum) * 0.5;
}

std::optional<std::int64_t> plain_bond_half_sum(std::span<const model::Atom> atoms,
                                                std::span<const model::Bond> bonds,
                                                const model::Adjacency& adjacency,
                                                model::AtomId atom) {
  const auto plain = plain_atom(atoms, bonds, adjacency, atom, false);
  if (!plain) return std::nullopt;
  return plain->half_sum - 2 * std::int64_t{atoms[atom.index()].body.explicit_hydrogens};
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

std::int32_t explicit_valence_from_half_sum(std::int64_t half_sum,
                                            std::span<const std::int32_t> valences,
                                            bool aromatic) {
  return explicit_from_half_sum(half_sum, valences, aromatic);
}

namespace {

// An atom flagged aromatic or on an aromatic bond, for molecule and query
// rows alike.
template <class AtomRow, class BondRow>
std::expected<bool, AtomValenceError> aromatic_row(std::span<const AtomRow> atoms,
                                                   std::span<const BondRow> bonds,
                                                   const model::Adjacency& adjacency, model::AtomId atom) {
  if (atom.value >= atoms.size()) {
    return std::unexpected(
        AtomValenceError::AtomOutOfRange{.atom = atom, .atom_count = atoms.size()});
  }
  if (atoms[atom.index()].body.is_aromatic) return true;
  const auto neighbors = checked_valence_neighbors(atoms.size(), bonds, adjacency, atom);
  if (!neighbors) return std::unexpected(neighbors.error());
  for (const model::AdjacencyEntry& entry : *neighbors) {
    if (is_aromatic_bond(bond_row(bonds[entry.bond.index()]))) return true;
  }
  return false;
}

}  // namespace

std::expected<bool, AtomValenceError> is_aromatic_atom(std::span<const model::Atom> atoms,
                                                       std::span<const model::Bond> bonds,
                                                       const model::Adjacency& adjacency,
                                                       model::AtomId atom) {
  return aromatic_row(atoms, bonds, adjacency, atom);
}

std::expected<bool, AtomValenceError> is_aromatic_query_atom(
    std::span<const model::QueryAtom> atoms, std::span<const model::QueryBond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom) {
  return aromatic_row(atoms, bonds, adjacency, atom);
}

bool has_complex_bond_order_query(const model::BondPredicate& predicate) {
  return complex_order_query(predicate, false);
}

std::expected<std::int32_t, AtomValenceError> calc_explicit_valence(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom, bool strict, bool check_violations) {
  if (const auto plain = plain_atom(atoms, bonds, adjacency, atom, check_violations)) {
    const RuleValue rule = sum_explicit_rule(atoms[atom.index()], plain->half_sum, plain->aromatic);
    if (!rule.broken || (!strict && !check_violations)) return rule.value;
  }
  const auto summary = checked_summary(atoms, bonds, adjacency, atom);
  if (!summary) return std::unexpected(summary.error());
  return explicit_from_summary(atoms[atom.index()], atom, *summary, strict, check_violations);
}

std::expected<void, AtomValenceError> store_source_explicit_valences(
    model::TopologyBlock& topology) {
  const std::span<const model::Atom> atoms = topology.atoms;
  const std::span<const model::Bond> bonds = topology.bonds;
  // Drug-sized molecules sum their bonds once into rows on the stack.
  constexpr std::size_t kStackAtoms = 256;
  if (atoms.size() <= kStackAtoms) {
    std::array<std::int32_t, kStackAtoms> half_sums;
    std::array<std::int32_t, kStackAtoms> aromatic;
    const std::span<std::int32_t> sums_row(half_sums.data(), atoms.size());
    const std::span<std::int32_t> aromatic_row(aromatic.data(), atoms.size());
    if (plain_sums_by_bond(atoms, bonds, topology.adjacency, sums_row, aromatic_row)) {
      for (std::size_t i = 0; i < atoms.size(); ++i) {
        model::Atom& atom = topology.atoms[i];
        const std::int32_t value =
            sum_explicit_rule(atom, sums_row[i], aromatic_row[i] != 0).value;
        atom.body.source_valence_facts.explicit_valence = static_cast<std::int8_t>(value);
      }
      return {};
    }
  }
  for (model::Atom& atom : topology.atoms) {
    std::int32_t value = 0;
    // The plain reading and rule of calc_explicit_valence, inlined here.
    if (const auto plain = plain_atom(atoms, bonds, topology.adjacency, atom.id, false)) {
      value = sum_explicit_rule(atom, plain->half_sum, plain->aromatic).value;
    } else {
      const auto checked =
          calc_explicit_valence(atoms, bonds, topology.adjacency, atom.id, false, false);
      if (!checked) return std::unexpected(checked.error());
      value = *checked;
    }
    atom.body.source_valence_facts.explicit_valence = static_cast<std::int8_t>(value);
  }
  return {};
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
  if (const auto plain = plain_atom(atoms, bonds, adjacency, atom, check_violations)) {
    std::int32_t given = explicit_valence;
    bool settled = true;
    if (given == -1) {
      const RuleValue rule = sum_explicit_rule(row, plain->half_sum, plain->aromatic);
      settled = !rule.broken || (!strict && !check_violations);
      given = narrow_to_int8(rule.value);
    }
    if (settled && row.atomic_number == 0) return 0;
    if (settled) {
      const ImplicitValue implicit = plain_implicit(row, *plain, given);
      if (implicit.broken == ImplicitBreak::None) return implicit.value;
      if (!strict && !check_violations) return 0;
    }
  }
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
  if (const auto plain = plain_atom(atoms, bonds, adjacency, atom, false)) {
    const model::Atom& row = atoms[atom.index()];
    if (const auto values = neutral_plain_values(row, plain->half_sum, plain->aromatic)) {
      return *values;
    }
    if (const auto values = plain_values(row, *plain, strict)) return *values;
  }
  return atom_valence(atoms, bonds, adjacency, atom, strict);
}

bool plain_valence_sums_over_bonds(std::span<const model::Atom> atoms,
                                   std::span<const model::Bond> bonds,
                                   std::span<std::int32_t> half_sums,
                                   std::span<std::int32_t> aromatic) {
  return plain_sums_over_bonds(atoms, bonds, half_sums, aromatic);
}

bool plain_valence_sums(std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
                        const model::Adjacency& adjacency, std::span<std::int32_t> half_sums,
                        std::span<std::int32_t> aromatic) {
  return plain_sums_by_bond(atoms, bonds, adjacency, half_sums, aromatic);
}

std::int32_t lenient_explicit_valence_from_plain_sum(const model::Atom& atom,
                                                     std::int64_t half_sum, bool aromatic) {
  return sum_explicit_rule(atom, half_sum, aromatic).value;
}

bool valences_from_plain_sums(std::span<const model::Atom> atoms, bool strict, ValenceRows& rows,
                              std::vector<std::int32_t>* bond_half_sums) {
  return values_from_held_sums(atoms, strict, rows, bond_half_sums);
}

void lenient_valences_from_plain_sums(std::span<const model::Atom> atoms,
                                      std::span<std::int32_t> half_sums_then_explicit,
                                      std::span<std::int32_t> aromatic_then_implicit) {
  // Without `strict` the rules always give values.
  (void)plain_values_from_sums(atoms, false, half_sums_then_explicit, aromatic_then_implicit);
}

std::expected<LenientAtomValence, AtomValenceError> calc_lenient_atom_valence(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom) {
  bool strict_holds = false;
  return calc_lenient_atom_valence(atoms, bonds, adjacency, atom, strict_holds);
}

namespace {

// plain_lenient_values when the tables do not hold the atom's values: the
// rules asked. Out of line, so that the tabled values (most atoms) need no
// frame of their own.
[[gnu::noinline]] LenientAtomValence plain_lenient_values_by_the_rules(const model::Atom& row,
                                                                      const PlainAtom& plain,
                                                                      bool& strict_holds) {
  const RuleValue explicit_valence = sum_explicit_rule(row, plain.half_sum, plain.aromatic);
  LenientAtomValence values{.explicit_valence = explicit_valence.value};
  bool broken = explicit_valence.broken;
  if (!row.body.no_implicit && row.atomic_number != 0) {
    // A broken rule counts no hydrogens when violations are not looked for.
    const ImplicitValue implicit = plain_implicit(row, plain, values.explicit_valence);
    values.implicit_hydrogens = implicit.value;
    broken = broken || implicit.broken != ImplicitBreak::None;
  }
  // The strict values are these, narrowed: the same when they fit.
  const auto small = [](std::int32_t value) { return value >= 0 && value <= 127; };
  strict_holds = !broken && small(values.explicit_valence) && small(values.implicit_hydrogens);
  return values;
}

// The plain branch of calc_lenient_atom_valence: the values of an atom of
// the table from its plain reading.
[[gnu::always_inline]] inline LenientAtomValence plain_lenient_values(const model::Atom& row,
                                                                      const PlainAtom& plain,
                                                                      bool& strict_holds) {
  // Tabled values break no rule.
  if (const auto values = neutral_plain_values(row, plain.half_sum, plain.aromatic)) {
    strict_holds = values->explicit_valence >= 0 && values->implicit_hydrogens >= 0;
    return LenientAtomValence{.explicit_valence = values->explicit_valence,
                              .implicit_hydrogens = values->implicit_hydrogens};
  }
  return plain_lenient_values_by_the_rules(row, plain, strict_holds);
}

}  // namespace

namespace {

// lenient_valence_from_plain_sum past the neutral value table.
[[gnu::noinline]] std::optional<LenientAtomValence> untabled_lenient_valence(
    const model::Atom& atom, std::int64_t half_sum, bool aromatic, bool& strict_holds) {
  strict_holds = false;
  if (atom.atomic_number > kMaxAtomicNumber) return std::nullopt;
  return plain_lenient_values(atom, PlainAtom{.half_sum = half_sum, .aromatic = aromatic},
                              strict_holds);
}

}  // namespace

std::optional<LenientAtomValence> lenient_valence_from_plain_sum(const model::Atom& atom,
                                                                 std::int64_t half_sum,
                                                                 bool aromatic,
                                                                 bool& strict_holds) {
  // What plain_lenient_values gives for tabled values, from one lookup (the
  // rules answer until the valence assignment has filled the table).
  const NeutralValueTable* table = filled_neutral_value_table.load(std::memory_order_acquire);
  if (table != nullptr) {
    if (const auto values = tabled_neutral_values(*table, atom, half_sum, aromatic)) {
      strict_holds = values->explicit_valence >= 0 && values->implicit_hydrogens >= 0;
      return LenientAtomValence{.explicit_valence = values->explicit_valence,
                                .implicit_hydrogens = values->implicit_hydrogens};
    }
  }
  return untabled_lenient_valence(atom, half_sum, aromatic, strict_holds);
}

std::optional<std::int32_t> half_valence_contribution(model::BondOrder order, bool at_end) {
  const std::uint64_t code = model::code(order);
  if (code >= kHalfContribution.size() || kHalfContribution[code] == kNoContribution) {
    return std::nullopt;
  }
  // The donor of a dative bond gives the pair: only the acceptor's valence
  // grows.
  if ((order == BondOrder::Dative || order == BondOrder::DativeOne) && !at_end) return 0;
  return kHalfContribution[code];
}

std::expected<LenientAtomValence, AtomValenceError> calc_lenient_atom_valence(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom, bool& strict_holds) {
  strict_holds = false;
  if (const auto plain = plain_atom(atoms, bonds, adjacency, atom, false)) {
    return plain_lenient_values(atoms[atom.index()], *plain, strict_holds);
  }
  const auto explicit_valence = calc_explicit_valence(atoms, bonds, adjacency, atom, false, false);
  if (!explicit_valence) return std::unexpected(explicit_valence.error());
  LenientAtomValence values{.explicit_valence = *explicit_valence};
  const model::Atom& row = atoms[atom.index()];
  if (!row.body.no_implicit && row.atomic_number != 0) {
    const auto implicit =
        calc_implicit_valence(atoms, bonds, adjacency, atom, *explicit_valence, false, false);
    if (!implicit) return std::unexpected(implicit.error());
    values.implicit_hydrogens = *implicit;
  }
  return values;
}

bool lenient_valences_cannot_fail(const model::TopologyBlock& topology) {
  // Spans held here keep the row bounds out of the loops.
  const std::span<const model::Atom> atoms = topology.atoms;
  const std::span<const model::Bond> bonds = topology.bonds;
  const std::span<const std::uint64_t> offsets = topology.adjacency.offsets;
  const std::span<const model::AdjacencyEntry> entries = topology.adjacency.entries;
  const std::uint64_t atom_count = atoms.size();
  for (std::uint64_t i = 0; i < atom_count; ++i) {
    if (atoms[i].atomic_number > kMaxAtomicNumber) return false;
    // The row as `checked_row` reads it: none unless both offsets describe a
    // slice of the entries.
    if (i + 1 >= offsets.size()) continue;
    const std::uint64_t begin = offsets[i];
    const std::uint64_t end = offsets[i + 1];
    if (begin > end || end > entries.size()) continue;
    for (std::uint64_t k = begin; k < end; ++k) {
      const model::AdjacencyEntry& entry = entries[k];
      if (entry.neighbor.value >= atom_count || entry.bond.value >= bonds.size()) return false;
      const model::Bond& bond = bonds[entry.bond.index()];
      const bool joins = (bond.begin.value == i && bond.end == entry.neighbor) ||
                         (bond.begin == entry.neighbor && bond.end.value == i);
      // Whether the order contributes at all does not depend on the end the
      // bond is read from (a dative donor's zero is a contribution).
      const std::uint64_t code = model::code(bond.order);
      if (!joins || code >= kHalfContribution.size() ||
          kHalfContribution[code] == kNoContribution) {
        return false;
      }
    }
  }
  return true;
}

std::expected<ValenceRows, AtomValenceError> assign_valences(std::span<const model::Atom> atoms,
                                                             std::span<const model::Bond> bonds,
                                                             const model::Adjacency& adjacency,
                                                             bool strict) {
  return assign_valences(atoms, bonds, adjacency, strict, nullptr);
}

std::expected<ValenceRows, AtomValenceError> assign_valences(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, bool strict, std::vector<std::int32_t>* bond_half_sums) {
  ValenceRows rows;
  rows.explicit_valence.resize(atoms.size());
  rows.implicit_hydrogens.resize(atoms.size());
  if (assign_plain_valences(atoms, bonds, adjacency, strict, rows, bond_half_sums)) return rows;
  if (bond_half_sums != nullptr) bond_half_sums->clear();
  // Something needs the checked walk (and its errors): every atom again,
  // through it.
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const auto valence = atom_valence(atoms, bonds, adjacency, atoms[i].id, strict);
    if (!valence) return std::unexpected(valence.error());
    rows.explicit_valence[i] = valence->explicit_valence;
    rows.implicit_hydrogens[i] = valence->implicit_hydrogens;
  }
  return rows;
}

std::expected<ValenceRows, AtomValenceError> assign_valences_strict(
    const model::TopologyBlock& topology) {
  return assign_valences(topology.atoms, topology.bonds, topology.adjacency, true);
}

std::optional<ValenceRows> plain_strict_valences(const model::TopologyBlock& topology) {
  ValenceRows rows;
  rows.explicit_valence.resize(topology.atoms.size());
  rows.implicit_hydrogens.resize(topology.atoms.size());
  if (!assign_plain_valences(topology.atoms, topology.bonds, topology.adjacency, true, rows)) {
    return std::nullopt;
  }
  return rows;
}

std::expected<ValenceRows, AtomValenceError> assign_valences_lenient(
    const model::TopologyBlock& topology) {
  return assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
}

}  // namespace tarvex::core
