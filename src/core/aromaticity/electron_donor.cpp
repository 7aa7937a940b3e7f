/*
 * Works out how many pi electrons an atom can offer a ring and turns that count into a donor type.
 * Without query rows, classify_electron_donor first tries plain_donor, which reads the atom's row
 * once and returns nothing as soon as anything is unusual. The checked route then calls
 * count_available_pi_electrons, exocyclic_partner and the multiple bond tests, which return
 * errors. Both routes share pi_electrons_for_degree, but the decisions on the count are written
 * out twice and have to stay in step, or an atom's type would depend on the route taken. Valence
 * rows and ring membership must be worked out beforehand, as they are only read here.
 */
#include "core/aromaticity/electron_donor.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/aromaticity/aromaticity_detail.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/elements/valence_row_check.hpp"

namespace tarvex::core {

namespace {

using errors::AromaticityError;
using namespace aromaticity_detail;

// The checked functions index topology.atoms[atom] directly, so this has to come before their
// first use of the atom.
std::expected<void, AromaticityError> check_atom(const model::TopologyBlock& topology,
                                                 std::uint64_t atom) {
  if (atom >= topology.atoms.size())
    return std::unexpected(atom_out_of_range(atom, topology.atoms.size()));
  return {};
}

// On success the pointer is non-null and points into topology.bonds, so it is good only while that
// container is neither resized nor destroyed.
std::expected<const model::Bond*, AromaticityError> bond_at(const model::TopologyBlock& topology,
                                                            model::BondId bond) {
  if (bond.value >= topology.bonds.size()) {
    return std::unexpected(bond_out_of_range(bond.value, topology.bonds.size()));
  }
  return &topology.bonds[bond.index()];
}

// Both valence rows must reach the atom.
std::expected<void, AromaticityError> check_rows_reach(const ValenceRows& rows,
                                                       std::uint64_t atom) {
  // The expected length reported is the shortest that would reach this atom, not the atom count:
  // for atom 5 and a row of five entries it is 6.
  if (rows.explicit_valence.size() <= atom) {
    return std::unexpected(row_length("explicit_valence", rows.explicit_valence.size(), atom + 1));
  }
  if (rows.implicit_hydrogens.size() <= atom) {
    return std::unexpected(
        row_length("implicit_hydrogens", rows.implicit_hydrogens.size(), atom + 1));
  }
  return {};
}

// The first exocyclic multiple bond's other atom, if any.
std::expected<std::optional<std::uint64_t>, AromaticityError> exocyclic_partner(
    const model::TopologyBlock& topology, BondRingRows bond_members, std::uint64_t atom) {
  for (const model::AdjacencyEntry& entry : neighbors(topology, atom)) {
    const auto bond = bond_at(topology, entry.bond);
    if (!bond) return std::unexpected(bond.error());
    // Ring bonds are skipped before their order is looked at, so a rejected order on a ring bond
    // gives no error here.
    if (bond_in_ring(bond_members, entry.bond.value)) continue;
    const auto multiple = is_multiple_bond(**bond);
    if (!multiple) return std::unexpected(valence_error(multiple.error()));
    // The neighbour index is passed on without a range test. Whoever uses it to read an atom has
    // to test it first, as partner_steals does.
    if (*multiple) return entry.neighbor.value;
  }
  return std::nullopt;
}

// `partner` is more electronegative than `atom`.
std::expected<bool, AromaticityError> partner_steals(const model::TopologyBlock& topology,
                                                     std::uint64_t partner, std::uint64_t atom) {
  // Only the partner is tested, since it comes from an adjacency entry; the caller must already
  // have checked `atom`.
  if (partner >= topology.atoms.size()) {
    return std::unexpected(atom_out_of_range(partner, topology.atoms.size()));
  }
  const auto more = more_electronegative(topology.atoms[partner].atomic_number,
                                         topology.atoms[atom].atomic_number);
  if (!more) return std::unexpected(valence_error(more.error()));
  return *more;
}

// What one walk of a plain row tells: every bond in range with an order
// that counts toward the atom's valence (so a query can change nothing), and
// every neighbour within the atom rows.
// Plain scalars filled in place: a walk result held in an optional went
// through memory in pieces and was read back whole, which stalled the reads.
struct PlainRow {
  // The largest 64-bit value cannot be mistaken for a real partner, because plain_row accepts only
  // neighbours below the atom count.
  static constexpr std::uint64_t kNoPartner = std::numeric_limits<std::uint64_t>::max();
  std::int64_t degree = 0;
  // The first neighbour over a multiple bond outside rings, in row order;
  // kNoPartner when there is none.
  std::uint64_t exocyclic_partner = kNoPartner;
  // Like the other fields, this is complete only when plain_row returned true; an early false
  // leaves the walk half done.
  bool ring_multiple_bond = false;

  [[nodiscard]] bool has_exocyclic_partner() const { return exocyclic_partner != kNoPartner; }
};

// Reads the atom's row into `out`; false when some bond is out of range,
// rejected or not counted, or a neighbour is out of range: the checked
// functions then decide, with their errors.
[[gnu::always_inline]] inline bool plain_row(const model::TopologyBlock& topology,
                                             BondRingRows bond_members, std::uint64_t atom,
                                             PlainRow& out) {
  const std::span<const model::Bond> bonds = topology.bonds;
  const std::uint64_t atom_count = topology.atoms.size();
  const auto adjacent = neighbors(topology, atom);
  // The whole row length can serve as the degree because a row with even one uncounted bond is
  // refused below.
  out.degree = static_cast<std::int64_t>(adjacent.size());
  for (const model::AdjacencyEntry& entry : adjacent) {
    // Both indices are tested before use: the bond is read on the next line, and the neighbour may
    // later be read as the exocyclic partner.
    if (entry.bond.value >= bonds.size() || entry.neighbor.value >= atom_count) return false;
    const model::Bond& bond = bonds[entry.bond.index()];
    if (!counts_toward_valence(bond, atom)) return false;
    if (!is_multiple_order(bond.order)) continue;
    if (bond_in_ring(bond_members, entry.bond.value)) {
      out.ring_multiple_bond = true;
    } else if (!out.has_exocyclic_partner()) {
      // Keeping the first match mirrors the early return in exocyclic_partner. If an atom has two
      // such bonds, both routes then compare electronegativity with the same neighbour.
      out.exocyclic_partner = entry.neighbor.value;
    }
  }
  return true;
}

// The degree of an atom whose row is plain (see plain_row).
[[gnu::always_inline]] inline std::optional<std::int64_t> plain_degree(
    const model::TopologyBlock& topology, std::uint64_t atom) {
  // Unlike plain_row, this leaves neighbour indices untested, since only the number of entries is
  // used and no neighbour is read.
  const std::span<const model::Bond> bonds = topology.bonds;
  const auto adjacent = neighbors(topology, atom);
  for (const model::AdjacencyEntry& entry : adjacent) {
    if (entry.bond.value >= bonds.size() ||
        !counts_toward_valence(bonds[entry.bond.index()], atom)) {
      return std::nullopt;
    }
  }
  return static_cast<std::int64_t>(adjacent.size());
}

// The pi electrons of an atom with `total_degree` neighbours and hydrogens
// that count (the rule both walks apply); nothing when the count overflows.
[[gnu::always_inline]] inline std::optional<std::int32_t> pi_electrons_for_degree(
    const model::Atom& row, const ElementRow& element, std::int64_t total_degree,
    std::int32_t explicit_valence, std::int64_t degree) {
  // A negative result means the atom cannot take part at all, which callers keep apart from 0,
  // where a multiple bond can still decide the type.
  if (total_degree > 3) return -1;
  const std::int32_t default_valence = element.valences.front();
  // The floor at zero matters for cations. With four outer electrons, default valence 4 and charge
  // +1 the difference is -1; left negative, it would cancel the one electron that a carbon with
  // three neighbours and hydrogens has over.
  const std::int64_t lone_pair_electrons =
      std::max<std::int64_t>(0, std::int64_t{element.outer_electrons} -
                                    (std::int64_t{default_valence} + row.body.formal_charge));
  // For a benzene carbon (default valence 4, total degree 3, no lone pair) this gives 4 - 3 + 0 =
  // 1. A pyrrole nitrogen (default valence 3, five outer electrons, total degree 3) gives 0 + 2 =
  // 2, and a pyridine nitrogen with total degree 2 gives 1 + 2 = 3.
  const std::int64_t count =
      (default_valence - total_degree) + lone_pair_electrons - row.body.radical_electrons;
  if (!fits_int32(count)) return std::nullopt;
  // A triple bond or two unsaturations leave one electron for the ring.
  if (count >= 2 && std::int64_t{explicit_valence} - degree >= 2) return 1;
  // The count itself can be negative too, for instance when radical electrons exceed what is left
  // over; callers treat that like the -1 above.
  return static_cast<std::int32_t>(count);
}

// count_available_pi_electrons for a plain row: the same rules, read from
// the walk.
[[gnu::always_inline]] inline std::optional<std::int32_t> plain_pi_electrons(
    const model::Atom& row, const ElementRow& element, const ValenceRows& valence_rows,
    std::uint64_t atom, std::int64_t degree) {
  const std::int32_t default_valence = element.valences.front();
  if (default_valence < 2) return -1;
  const std::int64_t total_degree =
      std::int64_t{row.body.explicit_hydrogens} + degree + valence_rows.implicit_hydrogens[atom];
  // An overflow yields nothing rather than an error, so that the checked walk runs next and
  // reports it.
  if (!fits_int32(total_degree) || degree > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return pi_electrons_for_degree(row, element, total_degree, valence_rows.explicit_valence[atom],
                                 degree);
}

// classify_electron_donor for an atom whose checks all pass and whose row is
// plain (see plain_row), in one walk of the row instead of three; nothing
// when the checked classification must decide.
[[gnu::always_inline]] inline std::optional<ElectronDonorType> plain_donor(
    const model::TopologyBlock& topology, BondRingRows bond_members,
    const ValenceRows& valence_rows, std::uint64_t atom, bool exocyclic_bonds_steal_electrons) {
  const std::uint64_t atom_count = topology.atoms.size();
  // Failed bounds give nothing instead of an error. classify_electron_donor then takes the checked
  // route, which repeats the tests and builds the report.
  if (atom >= atom_count || atom >= valence_rows.explicit_valence.size() ||
      atom >= valence_rows.implicit_hydrogens.size()) {
    return std::nullopt;
  }
  const model::Atom& row = topology.atoms[atom];
  const PeriodicTable& table = periodic_table();
  // Atomic number 0 is left to the checked route, which decides it from ring multiple bonds and
  // not from an electron count.
  if (row.atomic_number == 0 || row.atomic_number >= table.rows.size()) return std::nullopt;
  PlainRow row_walk;
  if (!plain_row(topology, bond_members, atom, row_walk)) return std::nullopt;
  const PlainRow* const walk = &row_walk;
  const auto electrons =
      plain_pi_electrons(row, table.rows[row.atomic_number], valence_rows, atom, walk->degree);
  if (!electrons) return std::nullopt;
  std::int32_t e = *electrons;
  // The partner's outer electrons against the atom's: see more_electronegative.
  const auto partner_steals = [&]() -> std::optional<bool> {
    // Call this only when has_exocyclic_partner() is true, because kNoPartner is no valid index.
    // The range of a real partner was already tested by plain_row.
    const std::uint8_t partner = topology.atoms[walk->exocyclic_partner].atomic_number;
    if (partner >= table.rows.size()) return std::nullopt;
    const std::int32_t outer_partner = table.rows[partner].outer_electrons;
    const std::int32_t outer_atom = table.rows[row.atomic_number].outer_electrons;
    return outer_partner > outer_atom ||
           (outer_partner == outer_atom && partner < row.atomic_number);
  };
  if (e < 0) return ElectronDonorType::NoElectron;
  if (e == 0) {
    if (walk->has_exocyclic_partner()) return ElectronDonorType::Vacant;
    return walk->ring_multiple_bond ? ElectronDonorType::OneElectron
                                    : ElectronDonorType::NoElectron;
  }
  if (e == 1) {
    // A ring carbonyl carbon lands here: total degree 3 leaves one electron. Oxygen has six outer
    // electrons against four, so with stealing on the carbon becomes Vacant. With an exocyclic
    // carbon partner neither atom wins and it stays OneElectron.
    if (walk->has_exocyclic_partner()) {
      if (!exocyclic_bonds_steal_electrons) return ElectronDonorType::OneElectron;
      const auto steals = partner_steals();
      if (!steals) return std::nullopt;
      return *steals ? ElectronDonorType::Vacant : ElectronDonorType::OneElectron;
    }
    // has_incident_multiple_bond: every bond of a plain row counts.
    const std::int64_t count = std::int64_t{row.body.explicit_hydrogens} + walk->degree;
    // Explicit valence equals neighbours plus explicit hydrogens when the bonds are all single, so
    // a difference shows unsaturation. A ring CH with one double and one single bond and an
    // implicit hydrogen has valence 3 against a count of 2.
    if (valence_rows.explicit_valence[atom] != count) return ElectronDonorType::OneElectron;
    if (row.body.formal_charge == 1) return ElectronDonorType::Vacant;
    return ElectronDonorType::NoElectron;
  }
  if (exocyclic_bonds_steal_electrons && walk->has_exocyclic_partner()) {
    const auto steals = partner_steals();
    if (!steals) return std::nullopt;
    // Only the parity of what remains matters: a count of 2 drops to 1 and changes the type from
    // TwoElectron to OneElectron.
    if (*steals) --e;
  }
  // The count was at least 2 and lost at most one, so the remainder is never negative. The
  // pyridine nitrogen's 3 gives OneElectron, while a furan oxygen's 4 gives TwoElectron.
  return e % 2 == 1 ? ElectronDonorType::OneElectron : ElectronDonorType::TwoElectron;
}

}  // namespace

// The views refer to string literals and so stay valid for the whole run. A value outside the
// enumerators falls through the switch to the final return.
std::string_view name(ElectronDonorType type) {
  switch (type) {
    case ElectronDonorType::Vacant:
      return "Vacant";
    case ElectronDonorType::OneElectron:
      return "OneElectron";
    case ElectronDonorType::TwoElectron:
      return "TwoElectron";
    case ElectronDonorType::OneOrTwoElectron:
      return "OneOrTwoElectron";
    case ElectronDonorType::AnyElectron:
      return "AnyElectron";
    case ElectronDonorType::NoElectron:
      return "NoElectron";
  }
  return "<invalid>";
}

// A bond beyond the end of the rows counts as outside rings and is no error. With empty rows,
// every multiple bond is therefore treated as exocyclic.
bool bond_in_ring(BondRingRows bond_members, std::uint64_t bond) {
  return bond < bond_members.size() && !bond_members[bond].empty();
}

// Four orders are errors because they cannot be judged as multiple or not. Dative, DativeOne,
// Hydrogen and Zero are not among them and go through is_multiple_order like the ordinary orders.
std::expected<bool, model::AtomValenceError> is_multiple_bond(const model::Bond& bond) {
  using model::BondOrder;
  switch (bond.order) {
    case BondOrder::ThreeCenter:
    case BondOrder::DativeLeft:
    case BondOrder::DativeRight:
    case BondOrder::Other:
      return std::unexpected(
          model::AtomValenceError::BadBondType{.bond = bond.id, .order = bond.order});
    default:
      return is_multiple_order(bond.order);
  }
}

std::expected<std::uint8_t, model::AtomValenceError> effective_atomic_number(
    const model::Atom& atom) {
  return clamped_effective_atomic_number(atom, /*check_violations=*/true);
}

std::expected<bool, model::AtomValenceError> more_electronegative(std::uint8_t a, std::uint8_t b) {
  // Checking the larger number covers both, since the table is indexed by atomic number and the
  // smaller one then fits as well.
  const std::uint8_t larger = std::max(a, b);
  const auto checked = element_row(larger, "electronegativity");
  if (!checked) return std::unexpected(checked.error());
  const PeriodicTable& table = periodic_table();
  const std::int32_t outer_a = table.rows[a].outer_electrons;
  const std::int32_t outer_b = table.rows[b].outer_electrons;
  // With equal outer electrons the lighter element wins: oxygen over sulfur, as 8 < 16. For two
  // atoms of the same element the result is false in both directions, so neither steals.
  return outer_a > outer_b || (outer_a == outer_b && a < b);
}

std::expected<bool, AromaticityError> has_ring_multiple_bond(const model::TopologyBlock& topology,
                                                             BondRingRows bond_members,
                                                             std::uint64_t atom) {
  if (auto ok = check_atom(topology, atom); !ok) return std::unexpected(ok.error());
  for (const model::AdjacencyEntry& entry : neighbors(topology, atom)) {
    const auto bond = bond_at(topology, entry.bond);
    if (!bond) return std::unexpected(bond.error());
    // The ring test comes before the order test, the mirror image of exocyclic_partner: a rejected
    // order outside rings is passed over here.
    if (!bond_in_ring(bond_members, entry.bond.value)) continue;
    const auto multiple = is_multiple_bond(**bond);
    if (!multiple) return std::unexpected(valence_error(multiple.error()));
    // The walk stops at the first hit, so entries after it are not validated.
    if (*multiple) return true;
  }
  return false;
}

// No bond order is tested for being multiple. The explicit valence is compared with the number of
// counted neighbours and explicit hydrogens, and a difference in either direction gives true.
std::expected<bool, AromaticityError> has_incident_multiple_bond(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows, std::uint64_t atom) {
  if (auto ok = check_atom(topology, atom); !ok) return std::unexpected(ok.error());
  const auto row = neighbors(topology, atom);
  std::int64_t count = std::int64_t{topology.atoms[atom].body.explicit_hydrogens} +
                       static_cast<std::int64_t>(row.size());
  if (!fits_int32(count)) return std::unexpected(overflow("atom degree"));
  for (const model::AdjacencyEntry& entry : row) {
    const auto bond = bond_at(topology, entry.bond);
    if (!bond) return std::unexpected(bond.error());
    const auto kind = bond_class(**bond, atom);
    if (!kind) return std::unexpected(valence_error(kind.error()));
    // A bond that adds nothing to the valence must leave the count as well, or an atom with only
    // single bonds besides it would look unsaturated.
    if (*kind == BondClass::NotCounted) --count;
  }
  // The rows are tested after the bond walk, so a bad bond is reported ahead of a short row.
  if (auto ok = check_rows_reach(valence_rows, atom); !ok) return std::unexpected(ok.error());
  return valence_rows.explicit_valence[atom] != count;
}

// Returns a negative number for an atom that cannot join a pi system, otherwise the electrons it
// has available. `query_state` may be null; when given, it can turn an uncounted bond back into a
// neighbour.
std::expected<std::int32_t, AromaticityError> count_available_pi_electrons(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows, std::uint64_t atom,
    const model::QueryState* query_state) {
  if (auto ok = check_atom(topology, atom); !ok) return std::unexpected(ok.error());
  const model::Atom& row = topology.atoms[atom];
  const PeriodicTable& table = periodic_table();
  // Without query rows, a plain row (every bond counted) is read in one walk
  // without the checks' reports.
  if (query_state == nullptr && row.atomic_number < table.rows.size() &&
      atom < valence_rows.explicit_valence.size() &&
      atom < valence_rows.implicit_hydrogens.size()) {
    // An empty result is not a failure here. It may only mean that some bond does not count toward
    // this atom, and the checked walk below then subtracts that bond.
    if (const auto degree = plain_degree(topology, atom)) {
      if (const auto electrons = plain_pi_electrons(row, table.rows[row.atomic_number],
                                                    valence_rows, atom, *degree)) {
        return *electrons;
      }
    }
  }
  if (row.atomic_number >= table.rows.size()) {
    // error() may be read only from a failed result, so the bound tested here has to agree with
    // the one on which element_row fails.
    return std::unexpected(valence_error(element_row(row.atomic_number, "valences").error()));
  }
  const ElementRow& element = table.rows[row.atomic_number];
  const std::int32_t default_valence = element.valences.front();
  // Univalent elements and those with any valence never join a pi system.
  if (default_valence < 2) return -1;
  if (auto ok = check_rows_reach(valence_rows, atom); !ok) return std::unexpected(ok.error());

  const auto adjacent = neighbors(topology, atom);
  if (adjacent.size() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::unexpected(overflow("atom degree"));
  }
  // This stays the full row length, while total_degree shrinks below for uncounted bonds. The
  // unsaturation test in pi_electrons_for_degree uses the former, the electron count the latter.
  const auto degree = static_cast<std::int64_t>(adjacent.size());
  std::int64_t total_degree =
      std::int64_t{row.body.explicit_hydrogens} + degree + valence_rows.implicit_hydrogens[atom];
  if (!fits_int32(total_degree)) return std::unexpected(overflow("atom degree"));
  const std::uint64_t bond_count = topology.bonds.size();
  for (const model::AdjacencyEntry& entry : adjacent) {
    if (entry.bond.value >= bond_count) {
      return std::unexpected(bond_out_of_range(entry.bond.value, bond_count));
    }
    const model::Bond& bond = topology.bonds[entry.bond.index()];
    const auto kind = bond_class(bond, atom);
    if (!kind) return std::unexpected(valence_error(kind.error()));
    if (*kind == BondClass::Counted) continue;
    if (query_state != nullptr) {
      // Query rows are looked up by the bond's own id, not by its position in the adjacency entry,
      // so the bound is tested separately.
      const std::uint64_t id = bond.id.value;
      if (id >= query_state->bonds.size()) {
        return std::unexpected(
            AromaticityError::InvalidQueryState{model::QueryStateError::BondCount{
                .actual = query_state->bonds.size(), .expected = topology.bonds.size()}});
      }
      const model::QueryBond& query = query_state->bonds[id];
      // A query that pins the order makes the bond a real neighbour.
      if (query.predicate_origin == model::PredicateOrigin::Explicit &&
          query_fixes_bond_order(query.predicate)) {
        continue;
      }
    }
    // Leaving out an uncounted neighbour frees a valence. A carbon with three neighbours, one of
    // them over such a bond, goes from total degree 3 to 2 and its count from 1 to 2.
    --total_degree;
    if (!fits_int32(total_degree)) return std::unexpected(overflow("atom degree"));
  }
  const auto electrons = pi_electrons_for_degree(
      row, element, total_degree, valence_rows.explicit_valence[atom], degree);
  if (!electrons) return std::unexpected(overflow("available pi electrons"));
  return *electrons;
}

std::expected<ElectronDonorType, AromaticityError> classify_electron_donor(
    const model::TopologyBlock& topology, BondRingRows bond_members,
    const ValenceRows& valence_rows, std::uint64_t atom, bool exocyclic_bonds_steal_electrons,
    const model::QueryState* query_state) {
  // The order of the routes does not show in the result as long as plain_donor answers only where
  // the checked route would succeed with the same type.
  if (query_state == nullptr) {
    if (const auto plain = plain_donor(topology, bond_members, valence_rows, atom,
                                       exocyclic_bonds_steal_electrons)) {
      return *plain;
    }
  }
  if (auto ok = check_atom(topology, atom); !ok) return std::unexpected(ok.error());
  // This has to precede the electron count, because an atom with number 0 gets its type from its
  // bonds: OneElectron with a multiple bond in a ring, AnyElectron without.
  if (topology.atoms[atom].atomic_number == 0) {
    const auto ring_multiple = has_ring_multiple_bond(topology, bond_members, atom);
    if (!ring_multiple) return std::unexpected(ring_multiple.error());
    return *ring_multiple ? ElectronDonorType::OneElectron : ElectronDonorType::AnyElectron;
  }
  const auto electrons = count_available_pi_electrons(topology, valence_rows, atom, query_state);
  if (!electrons) return std::unexpected(electrons.error());
  // The partner is looked up before the count is examined, so a bad bond outside rings is still
  // reported for an atom whose count is negative and came back without a bond walk.
  const auto partner = exocyclic_partner(topology, bond_members, atom);
  if (!partner) return std::unexpected(partner.error());
  std::int32_t e = *electrons;

  if (e < 0) return ElectronDonorType::NoElectron;
  if (e == 0) {
    if (partner->has_value()) return ElectronDonorType::Vacant;
    const auto ring_multiple = has_ring_multiple_bond(topology, bond_members, atom);
    if (!ring_multiple) return std::unexpected(ring_multiple.error());
    return *ring_multiple ? ElectronDonorType::OneElectron : ElectronDonorType::NoElectron;
  }
  if (e == 1) {
    if (partner->has_value()) {
      // Tested ahead of the stealing flag, so an out-of-range partner is an error even when its
      // element would not be needed.
      if (**partner >= topology.atoms.size()) {
        return std::unexpected(atom_out_of_range(**partner, topology.atoms.size()));
      }
      if (!exocyclic_bonds_steal_electrons) return ElectronDonorType::OneElectron;
      const auto steals = partner_steals(topology, **partner, atom);
      if (!steals) return std::unexpected(steals.error());
      return *steals ? ElectronDonorType::Vacant : ElectronDonorType::OneElectron;
    }
    // Without an exocyclic partner, a single electron belongs to the ring only if the atom is
    // unsaturated. Otherwise the charge decides between an empty orbital and no contribution.
    const auto unsaturated = has_incident_multiple_bond(topology, valence_rows, atom);
    if (!unsaturated) return std::unexpected(unsaturated.error());
    if (*unsaturated) return ElectronDonorType::OneElectron;
    // The tropylium and cyclopropenyl cation carbons offer an empty orbital.
    if (topology.atoms[atom].body.formal_charge == 1) return ElectronDonorType::Vacant;
    return ElectronDonorType::NoElectron;
  }
  if (exocyclic_bonds_steal_electrons && partner->has_value()) {
    // No range test is needed beforehand, since partner_steals checks the partner itself and
    // returns the error.
    const auto steals = partner_steals(topology, **partner, atom);
    if (!steals) return std::unexpected(steals.error());
    if (*steals) --e;
  }
  return e % 2 == 1 ? ElectronDonorType::OneElectron : ElectronDonorType::TwoElectron;
}

}  // namespace tarvex::core
