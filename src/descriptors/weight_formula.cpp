/*
 * Sums atomic masses or counts symbols over a molecule's atoms to give its average weight, its
 * exact weight and its formula text. Where valence rows are needed they come through ResolvedRows,
 * and the loops then read one hydrogen count per atom and stop at the first error. The average
 * weight starts in plain_leading_weight, which handles a run of simple atoms, and continues in a
 * general loop from the first atom that run could not take. The formula collects symbol and
 * isotope pairs in a small list, sorts it and writes it out.
 */
#include "descriptors/weight_formula.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "core/elements/periodic_table.hpp"
#include "core/elements/valence.hpp"
#include "model/element.hpp"

namespace tarvex::descriptors {
namespace {

// The prepared rows, or rows assigned for this call.
class ResolvedRows {
 public:
  [[nodiscard]] const ValenceRowsView& view() const { return view_; }

  // Takes the prepared rows as they are, or assigns rows leniently and views those. A failed
  // assignment becomes Unsupported with the assignment's own message, under the name in
  // `function`.
  static std::expected<ResolvedRows, DescriptorError> resolve(
      std::string_view function, const model::TopologyBlock& topology,
      const std::optional<ValenceRowsView>& prepared) {
    ResolvedRows rows;
    if (prepared) {
      rows.view_ = *prepared;
    } else {
      auto assigned = core::assign_valences_lenient(topology);
      if (!assigned) {
        return std::unexpected(DescriptorError::Unsupported{function, assigned.error().message()});
      }
      rows.owned_ = std::move(*assigned);
      rows.view_ = view_of(rows.owned_);
    }
    if (auto checked = check_valence_rows(function, topology.atoms.size(), rows.view_); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
    return rows;
  }

  ResolvedRows() = default;
  // A copied view would still point into the source's buffers and dangle once the source is gone,
  // so copying is ruled out.
  ResolvedRows(const ResolvedRows&) = delete;
  ResolvedRows& operator=(const ResolvedRows&) = delete;
  // The view follows the owned rows, whose buffers a move keeps.
  ResolvedRows(ResolvedRows&& other) noexcept
      : owned_(std::move(other.owned_)), view_(other.view_) {}
  ResolvedRows& operator=(ResolvedRows&&) = delete;
  ~ResolvedRows() = default;

 private:
  core::ValenceRows owned_;
  ValenceRowsView view_;
};

std::string unknown_isotope_detail(std::uint16_t isotope, std::uint8_t atomic_number) {
  return "unknown isotope " + std::to_string(isotope) + " for element " +
         std::to_string(atomic_number);
}

std::string beyond_table_detail(std::string_view field, std::uint8_t atomic_number) {
  return model::AtomValenceError(
             model::AtomValenceError::PeriodicTableLookup{atomic_number, field})
      .message();
}

// The element row of an atom, or Unsupported naming `field`.
std::expected<const core::ElementRow*, DescriptorError> row_of(std::string_view function,
                                                               std::uint8_t atomic_number,
                                                               std::string_view field) {
  // The largest atomic number itself is accepted and so is 0, which reads row 0 of the table.
  if (atomic_number > model::Element::max_atomic_number) {
    return std::unexpected(
        DescriptorError::Unsupported{function, beyond_table_detail(field, atomic_number)});
  }
  return &core::periodic_table().rows[atomic_number];
}

// The exact mass of a labelled isotope of the element.
std::expected<double, DescriptorError> isotope_mass(std::string_view function,
                                                    const core::ElementRow& row,
                                                    std::uint8_t atomic_number,
                                                    std::uint16_t isotope) {
  // The binary search needs the isotope rows sorted by rising mass number. It stops at the first
  // entry not below `isotope`, which may be a heavier one: with rows 12, 13 and 14, a search for
  // 11 lands on 12, so the equality test below is what rejects it.
  const auto found = std::lower_bound(
      row.isotopes.begin(), row.isotopes.end(), isotope,
      [](const core::IsotopeRow& entry, std::uint16_t mass) { return entry.mass_number < mass; });
  if (found == row.isotopes.end() || found->mass_number != isotope) {
    return std::unexpected(
        DescriptorError::Unsupported{function, unknown_isotope_detail(isotope, atomic_number)});
  }
  return found->mass;
}

// The average weight of the leading atoms that need no isotope lookup and
// whose hydrogen count is at hand, summed in atom order as the general loop
// sums it; `next` is the first other atom, where the general loop goes on.
// Nothing in this loop calls out and it is kept out of line, so the running
// sum stays in a register instead of making a round trip through memory per
// term, as it does in a loop shared with calls.
struct LeadingWeight {
  double total = 0.0;
  std::size_t next = 0;
};

// Atoms are taken from the front until one needs something the plain sum lacks; that atom is left
// wholly uncounted, with nothing of it in `total`. For five atoms with an isotope label on the
// third, the result holds the sum of two atoms and `next` is 2.
[[gnu::noinline]] LeadingWeight plain_leading_weight(std::span<const model::Atom> atoms,
                                                     std::span<const std::int32_t> implicit,
                                                     const core::PeriodicTable& table) {
  const double hydrogen_mass = table.rows[1].atomic_weight;
  double total = 0.0;
  // Rows of a molecule held among thousands are rarely still in cache: ask
  // for every line at once, the implicit counts first (the first atom needs
  // them), then the leading 32 bytes of each atom row, which hold every
  // field read here.
  constexpr std::size_t kCountsPerLine = 64 / sizeof(std::int32_t);
  for (std::size_t i = 0; i < implicit.size(); i += kCountsPerLine) {
    __builtin_prefetch(&implicit[i]);
  }
  // Steps of 16 counts can miss the last cache line when the array does not start on a line
  // boundary. With 20 counts starting 60 bytes into a line, the loop touches counts 0 and 16,
  // while counts 17 to 19 lie one line further on.
  if (!implicit.empty()) __builtin_prefetch(&implicit.back());
  for (const model::Atom& atom : atoms) {
    __builtin_prefetch(&atom);
    __builtin_prefetch(reinterpret_cast<const char*>(&atom) + 31);
  }
  std::size_t i = 0;
  for (; i < atoms.size(); ++i) {
    const model::Atom& atom = atoms[i];
    if (atom.atomic_number > model::Element::max_atomic_number || atom.body.isotope) break;
    const std::uint64_t id = atom.id.value;
    if (id >= atoms.size()) break;
    std::uint32_t hydrogens = atom.body.explicit_hydrogens;
    if (!atom.body.no_implicit) {
      // The sign is tested before the cast, since -1 would turn into 4294967295 hydrogens.
      if (id >= implicit.size() || implicit[id] < 0) break;
      hydrogens += static_cast<std::uint32_t>(implicit[id]);
    }
    // Atom and hydrogens are added in two steps, as in the general loop. Adding them as one term
    // could round differently and change the last digits of the result.
    total += table.rows[atom.atomic_number].atomic_weight;
    total += static_cast<double>(hydrogens) * hydrogen_mass;
  }
  return {total, i};
}

}  // namespace

std::optional<double> plain_molecular_weight(std::span<const model::Atom> atoms,
                                             std::span<const std::int32_t> implicit_hydrogens) {
  if (implicit_hydrogens.size() != atoms.size()) return std::nullopt;
  const LeadingWeight leading =
      plain_leading_weight(atoms, implicit_hydrogens, core::periodic_table());
  // An empty molecule passes this test, with `next` and the size both 0, and weighs 0.0.
  if (leading.next != atoms.size()) return std::nullopt;
  return leading.total;
}

std::expected<double, DescriptorError> compute_molecular_weight(
    const model::TopologyBlock& topology, bool only_heavy,
    const std::optional<ValenceRowsView>& prepared) {
  constexpr std::string_view kFunction = "molecular_weight";
  const core::PeriodicTable& table = core::periodic_table();
  const auto atom_mass = [&](const model::Atom& atom) -> std::expected<double, DescriptorError> {
    if (atom.atomic_number > model::Element::max_atomic_number) {
      return std::unexpected(DescriptorError::Unsupported{
          kFunction, beyond_table_detail("atomic_weight", atom.atomic_number)});
    }
    const core::ElementRow& row = table.rows[atom.atomic_number];
    if (!atom.body.isotope) return row.atomic_weight;
    return isotope_mass(kFunction, row, atom.atomic_number, *atom.body.isotope);
  };
  double total = 0.0;
  if (only_heavy) {
    for (const model::Atom& atom : topology.atoms) {
      // Skips by atomic number alone, so labelled hydrogen atoms of mass 2 or 3 are left out too.
      if (atom.atomic_number == 1) continue;
      auto mass = atom_mass(atom);
      if (!mass) return std::unexpected(std::move(mass.error()));
      total += *mass;
    }
    return total;
  }
  auto rows = ResolvedRows::resolve(kFunction, topology, prepared);
  if (!rows) return std::unexpected(std::move(rows.error()));
  const ValenceRowsView& valence = rows->view();
  const double hydrogen_mass = table.rows[1].atomic_weight;
  const LeadingWeight leading =
      plain_leading_weight(topology.atoms, valence.implicit_hydrogens, table);
  total = leading.total;
  // Goes on from the partial sum, so atoms before `leading.next` must not be visited again. The
  // loop does not run when the plain run took them all.
  for (std::size_t i = leading.next; i < topology.atoms.size(); ++i) {
    auto mass = atom_mass(topology.atoms[i]);
    if (!mass) return std::unexpected(std::move(mass.error()));
    total += *mass;
    auto hydrogens = atom_hydrogen_count(kFunction, topology, valence, i);
    if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
    total += static_cast<double>(*hydrogens) * hydrogen_mass;
  }
  return total;
}

std::expected<double, DescriptorError> compute_exact_molecular_weight(
    const model::TopologyBlock& topology, bool only_heavy,
    const std::optional<ValenceRowsView>& prepared) {
  constexpr std::string_view kFunction = "exact_molecular_weight";
  // Empty in the heavy-atom case. The `continue` further down keeps the loop from reaching
  // `rows->view()` then.
  std::optional<ResolvedRows> rows;
  if (!only_heavy) {
    auto resolved = ResolvedRows::resolve(kFunction, topology, prepared);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    rows.emplace(std::move(*resolved));
  }
  double total = 0.0;
  // Hydrogens are gathered as a whole number and multiplied once at the end, unlike in the average
  // weight, so fewer roundings enter the sum.
  std::int32_t hydrogens = 0;
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    const model::Atom& atom = topology.atoms[i];
    if (only_heavy && atom.atomic_number == 1) continue;
    auto row = row_of(kFunction, atom.atomic_number, "common_isotope_mass");
    if (!row) return std::unexpected(std::move(row.error()));
    if (atom.body.isotope) {
      auto mass = isotope_mass(kFunction, **row, atom.atomic_number, *atom.body.isotope);
      if (!mass) return std::unexpected(std::move(mass.error()));
      total += *mass;
    } else {
      total += (*row)->common_isotope_mass;
    }
    // A cation loses mass and an anion gains it: a charge of -1 adds 0.00054857991.
    total -= kElectronMass * atom.body.formal_charge;
    if (only_heavy) continue;
    auto count = atom_hydrogen_count(kFunction, topology, rows->view(), i);
    if (!count) return std::unexpected(std::move(count.error()));
    // Compares with the room left rather than adding first, because signed overflow is undefined.
    // `hydrogens` is never negative, so the cast keeps its value: at 2147483640 there is room for
    // 7, and a count of 8 is refused.
    if (*count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max() - hydrogens)) {
      return std::unexpected(count_overflow(kFunction, "hydrogens"));
    }
    hydrogens += static_cast<std::int32_t>(*count);
  }
  total += static_cast<double>(hydrogens) * core::periodic_table().rows[1].common_isotope_mass;
  return total;
}

namespace {

struct FormulaKey {
  std::string_view symbol;
  std::uint16_t isotope = 0;
  std::uint64_t count = 0;
};

// C first, then H, D, T; within each by mass number; then the rest by mass
// number and symbol.
int symbol_rank(std::string_view symbol) {
  if (symbol == "C") return 0;
  if (symbol == "H") return 1;
  if (symbol == "D") return 2;
  if (symbol == "T") return 3;
  return 4;
}

// Isotope is compared before symbol, so among the remaining elements the unlabelled forms precede
// the labelled ones. A sorted list can read C, [13C], H, D, N, O, [15N].
bool formula_order(const FormulaKey& a, const FormulaKey& b) {
  const int rank_a = symbol_rank(a.symbol);
  const int rank_b = symbol_rank(b.symbol);
  if (rank_a != rank_b) return rank_a < rank_b;
  if (a.isotope != b.isotope) return a.isotope < b.isotope;
  return a.symbol < b.symbol;
}

void add_key(std::vector<FormulaKey>& keys, std::string_view symbol, std::uint16_t isotope,
             std::uint64_t count) {
  for (FormulaKey& key : keys) {
    if (key.symbol == symbol && key.isotope == isotope) {
      key.count += count;
      return;
    }
  }
  keys.push_back({symbol, isotope, count});
}

}  // namespace

std::expected<std::string, DescriptorError> compute_molecular_formula(
    const model::TopologyBlock& topology, bool separate_isotopes, bool abbreviate_h_isotopes,
    const std::optional<ValenceRowsView>& prepared) {
  constexpr std::string_view kFunction = "molecular_formula";
  auto rows = ResolvedRows::resolve(kFunction, topology, prepared);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<FormulaKey> keys;
  std::uint32_t hydrogens = 0;
  std::int32_t charge = 0;
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    const model::Atom& atom = topology.atoms[i];
    const auto element = model::Element::from_atomic_number(atom.atomic_number);
    if (!element) {
      return std::unexpected(DescriptorError::Unsupported{
          kFunction, beyond_table_detail("symbol", atom.atomic_number)});
    }
    std::string_view symbol = element->symbol();
    std::uint16_t isotope = 0;
    if (separate_isotopes && atom.body.isotope) {
      const std::uint16_t mass = *atom.body.isotope;
      // Takes effect just under `separate_isotopes`. `isotope` stays 0 here, so the atom is
      // written D or T without brackets, while a hydrogen labelled with mass 1 still becomes [1H].
      if (atom.atomic_number == 1 && abbreviate_h_isotopes && (mass == 2 || mass == 3)) {
        symbol = mass == 2 ? "D" : "T";
      } else {
        isotope = mass;
      }
    }
    add_key(keys, symbol, isotope, 1);
    auto count = atom_hydrogen_count(kFunction, topology, rows->view(), i);
    if (!count) return std::unexpected(std::move(count.error()));
    if (*count > std::numeric_limits<std::uint32_t>::max() - hydrogens) {
      return std::unexpected(count_overflow(kFunction, "hydrogens"));
    }
    hydrogens += *count;
    charge += atom.body.formal_charge;
  }
  // Joins the entry of unlabelled hydrogen atoms when there is one: two such atoms and a count of
  // 4 give H6. Without the test for 0, an entry of count 0 would print as a bare H.
  if (hydrogens > 0) add_key(keys, "H", 0, hydrogens);
  std::sort(keys.begin(), keys.end(), formula_order);
  std::string text;
  for (const FormulaKey& key : keys) {
    if (key.isotope == 0) {
      text += key.symbol;
    } else {
      text += '[';
      text += std::to_string(key.isotope);
      text += key.symbol;
      text += ']';
    }
    if (key.count >= 2) text += std::to_string(key.count);
  }
  if (charge > 0) {
    text += '+';
    if (charge != 1) text += std::to_string(charge);
  } else if (charge < 0) {
    text += '-';
    // Widened before the sign change, because the negative of the lowest 32-bit value does not fit
    // in 32 bits.
    if (charge != -1) text += std::to_string(-static_cast<std::int64_t>(charge));
  }
  return text;
}

}  // namespace tarvex::descriptors
