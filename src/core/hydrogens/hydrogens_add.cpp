#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "core/hydrogens/hydrogens_borrowed.hpp"
#include "core/hydrogens/hydrogens_placement.hpp"
#include "core/hydrogens/hydrogens_support.hpp"
#include "core/elements/valence.hpp"

namespace tarvex::core {

namespace {

using errors::HydrogenError;

// A valence row entry as the signed 8-bit value the rows hold.
std::int8_t narrow(std::int32_t value) { return static_cast<std::int8_t>(value & 0xff); }

std::expected<void, HydrogenError> check_row_lengths(const ValenceRowsView& rows,
                                                     std::uint64_t atom_count) {
  if (rows.explicit_valence.size() != atom_count) {
    return std::unexpected(HydrogenError::ValenceAssignmentLength{"explicit_valence", atom_count,
                                                                  rows.explicit_valence.size()});
  }
  if (rows.implicit_hydrogens.size() != atom_count) {
    return std::unexpected(HydrogenError::ValenceAssignmentLength{"implicit_hydrogens", atom_count,
                                                                  rows.implicit_hydrogens.size()});
  }
  return {};
}

std::expected<void, HydrogenError> check_row_lengths(const ValenceRows& rows,
                                                     std::uint64_t atom_count) {
  return check_row_lengths(ValenceRowsView{rows.explicit_valence, rows.implicit_hydrogens},
                           atom_count);
}

// Every conformer must describe the atoms it is extended for.
std::expected<void, HydrogenError> check_conformer_rows(const model::CoordinateBlock& block,
                                                        std::uint64_t atom_count) {
  for (const auto& conformer : block.conformers_2d) {
    if (conformer.coordinates.size() != atom_count) {
      return std::unexpected(HydrogenError::InvalidCoordinates{
          model::CoordinateBlockError(model::CoordinateBlockError::RowCount{
              "2D", conformer.id, conformer.coordinates.size(), atom_count})});
    }
  }
  for (const auto& conformer : block.conformers_3d) {
    if (conformer.coordinates.size() != atom_count) {
      return std::unexpected(HydrogenError::InvalidCoordinates{
          model::CoordinateBlockError(model::CoordinateBlockError::RowCount{
              "3D", conformer.id, conformer.coordinates.size(), atom_count})});
    }
  }
  return {};
}

// Whether the atom or one of its bonds carries a predicate of its own.
bool has_explicit_query(const model::TopologyBlock& topology, const model::QueryState& query,
                        std::uint64_t atom) {
  if (atom < query.atoms.size() &&
      query.atoms[atom].predicate_origin == model::PredicateOrigin::Explicit) {
    return true;
  }
  for (const auto& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const std::size_t bond = entry.bond.index();
    if (bond < query.bonds.size() &&
        query.bonds[bond].predicate_origin == model::PredicateOrigin::Explicit) {
      return true;
    }
  }
  return false;
}

// The k-th isotope of an atom's tracked list goes to its k-th new hydrogen.
// `tracked` lists only the selected atoms whose list is not empty, in atom
// order; `additions` holds every parent's hydrogens together, parents in
// atom order.
void restore_tracked_isotopes(
    model::TopologyBlock& topology, std::span<const HydrogenAddition> additions,
    const std::vector<std::pair<std::uint64_t, std::vector<std::uint16_t>>>& tracked,
    std::vector<HydrogenNotice>& notices) {
  std::size_t cursor = 0;
  for (const auto& [atom, isotopes] : tracked) {
    topology.atoms[atom].body.tracked_isotopic_hydrogens.clear();
    while (cursor < additions.size() && additions[cursor].parent < atom) ++cursor;
    const std::size_t block_start = cursor;
    while (cursor < additions.size() && additions[cursor].parent == atom) ++cursor;
    const std::size_t block = cursor - block_start;
    const std::size_t shared = std::min(block, isotopes.size());
    for (std::size_t k = 0; k < shared; ++k) {
      auto& hydrogen = topology.atoms[additions[block_start + k].hydrogen].body;
      if (isotopes[k] != 0) hydrogen.isotope = isotopes[k];
    }
    if (isotopes.size() > block) {
      notices.push_back(HydrogenNotice{
          HydrogenNotice::ExtraTrackedIsotopes{model::AtomId(atom), isotopes.size() - block}});
    }
  }
}

}  // namespace

std::expected<std::vector<bool>, HydrogenError> select_hydrogen_targets(
    std::uint64_t atom_count, const std::optional<std::vector<std::uint64_t>>& only_on_atoms) {
  if (!only_on_atoms) return std::vector<bool>(atom_count, true);
  std::vector<bool> selected(atom_count, false);
  for (const std::uint64_t atom : *only_on_atoms) {
    if (atom >= atom_count) {
      return std::unexpected(HydrogenError::OnlyOnAtomOutOfRange{model::AtomId(atom), atom_count});
    }
    selected[atom] = true;
  }
  return selected;
}

namespace {

// Fills the rows of one new hydrogen (`atom`, at index `hydrogen`), its
// single bond from `parent` (`bond`, at `bond_index`) and its record, each
// made as a fresh row.
void make_hydrogen(model::Atom& atom, model::Bond& bond, HydrogenAddition& addition,
                   std::uint64_t hydrogen, std::uint64_t bond_index, std::uint64_t parent,
                   bool implicit_origin) {
  atom.id = model::AtomId(hydrogen);
  atom.atomic_number = 1;
  atom.body.implicit_hydrogen = implicit_origin;
  bond.id = model::BondId(bond_index);
  bond.begin = model::AtomId(parent);
  bond.end = model::AtomId(hydrogen);
  bond.order = model::BondOrder::Single;
  addition = HydrogenAddition{hydrogen, bond_index, parent, implicit_origin};
}

}  // namespace

void append_hydrogen(std::vector<model::Atom>& atoms, std::vector<model::Bond>& bonds,
                     std::vector<HydrogenAddition>& additions, std::uint64_t parent,
                     bool implicit_origin) {
  const std::uint64_t hydrogen = atoms.size();
  const std::uint64_t bond_index = bonds.size();
  // Made in place: a row built aside and moved in costs a second row.
  make_hydrogen(atoms.emplace_back(), bonds.emplace_back(), additions.emplace_back(), hydrogen,
                bond_index, parent, implicit_origin);
}

void resize_valence_row(std::vector<std::int32_t>& row, std::size_t length) {
  row.resize(length, -1);
}

namespace {

// The atoms that receive hydrogens: every atom (nearly every call, which
// then needs no list), or those flagged.
struct Selection {
  bool every_atom = true;
  std::vector<bool> flags;
  bool operator[](std::uint64_t atom) const { return every_atom || flags[atom]; }
};

// What the valence rules read of each source atom but its stored
// hydrogens, summed once over the source's bonds, for a molecule of drug
// size whose every atom and bond reads plainly. The result's rows are built
// from its bonds, so a parent's new row lists its old bonds and one single
// bond per hydrogen it now holds: its sum is the old bonds' plus two halves
// per hydrogen, and its aromatic flag is the old one.
struct SourceBondSums {
  static constexpr std::size_t kMostAtoms = 256;
  std::array<std::int32_t, kMostAtoms> half_sums;
  std::array<std::int32_t, kMostAtoms> aromatic;
  bool valid = false;

  void sum(const model::TopologyBlock& source) {
    const std::size_t count = source.atoms.size();
    valid = count <= kMostAtoms &&
            plain_valence_sums_over_bonds(source.atoms, source.bonds,
                                          std::span<std::int32_t>(half_sums.data(), count),
                                          std::span<std::int32_t>(aromatic.data(), count));
    if (!valid) return;
    for (std::size_t atom = 0; atom < count; ++atom) {
      half_sums[atom] -= 2 * std::int32_t{source.atoms[atom].body.explicit_hydrogens};
    }
  }
};

// The valence rows for the new atom count: the rows read in place (`copied`,
// if any) copied once with room for the hydrogens, absent values for the new
// atoms, then each selected parent's hydrogens and the parent. Written as
// signed rows or, for a caller that keeps them unsigned, straight into its
// unsigned rows (the same bit patterns, as converting the signed rows would
// give). The parents' values come from `sums` when they hold, which then
// become the parents' new sums and values.
template <class Value>
std::expected<void, HydrogenError> fill_valence_rows(
    std::vector<Value>& explicit_row, std::vector<Value>& implicit_row,
    const ValenceRowsView* copied, const model::TopologyBlock& result, const Selection& selected,
    std::span<const HydrogenAddition> additions, std::uint64_t atom_count, SourceBondSums& sums) {
  const std::size_t new_count = result.atoms.size();
  if (copied != nullptr) {
    explicit_row.reserve(new_count);
    explicit_row.assign(copied->explicit_valence.begin(), copied->explicit_valence.end());
    implicit_row.reserve(new_count);
    implicit_row.assign(copied->implicit_hydrogens.begin(), copied->implicit_hydrogens.end());
  }
  explicit_row.resize(new_count, static_cast<Value>(-1));
  implicit_row.resize(new_count, static_cast<Value>(-1));
  Value* const explicit_values = explicit_row.data();
  Value* const implicit_values = implicit_row.data();
  // Every added hydrogen is the same row on one single bond, and valences
  // read nothing that differs between them (ids, the parent, whether the
  // count was implicit): the first one's values are every one's.
  std::optional<AtomValence> hydrogen_facts;
  const auto hydrogen_values = [&](std::uint64_t hydrogen) -> std::expected<void, HydrogenError> {
    if (!hydrogen_facts) {
      auto facts = calc_atom_valence(result.atoms, result.bonds, result.adjacency,
                                     model::AtomId(hydrogen), true);
      if (!facts) return std::unexpected(HydrogenError::Valence{std::move(facts.error())});
      hydrogen_facts = *facts;
    }
    explicit_values[hydrogen] = static_cast<Value>(std::int32_t{hydrogen_facts->explicit_valence});
    implicit_values[hydrogen] = static_cast<Value>(std::int32_t{hydrogen_facts->implicit_hydrogens});
    return {};
  };
  if (sums.valid) {
    // The parents' values cannot fail: the hydrogens in their order, each
    // adding its bond to its parent's sum, then every atom's values at once
    // (the unselected atoms' sums lack their stored hydrogens, and their
    // values are not read).
    for (const HydrogenAddition& addition : additions) {
      if (auto done = hydrogen_values(addition.hydrogen); !done) return done;
      sums.half_sums[addition.parent] += 2;
    }
    for (std::uint64_t parent = 0; parent < atom_count; ++parent) {
      if (!selected[parent]) continue;
      sums.half_sums[parent] += 2 * std::int32_t{result.atoms[parent].body.explicit_hydrogens};
    }
    lenient_valences_from_plain_sums(std::span<const model::Atom>(result.atoms.data(), atom_count),
                                     std::span<std::int32_t>(sums.half_sums.data(), atom_count),
                                     std::span<std::int32_t>(sums.aromatic.data(), atom_count));
    for (std::uint64_t parent = 0; parent < atom_count; ++parent) {
      if (!selected[parent]) continue;
      explicit_values[parent] = static_cast<Value>(sums.half_sums[parent]);
      implicit_values[parent] = static_cast<Value>(sums.aromatic[parent]);
    }
    return {};
  }
  // Parents in atom order, as `additions` holds them, each after its
  // hydrogens.
  std::size_t next = 0;
  for (std::uint64_t parent = 0; parent < atom_count; ++parent) {
    if (!selected[parent]) continue;
    for (; next < additions.size() && additions[next].parent == parent; ++next) {
      if (auto done = hydrogen_values(additions[next].hydrogen); !done) return done;
    }
    auto facts = calc_atom_valence(result.atoms, result.bonds, result.adjacency,
                                   model::AtomId(parent), false);
    if (!facts) return std::unexpected(HydrogenError::Valence{std::move(facts.error())});
    explicit_values[parent] = static_cast<Value>(std::int32_t{facts->explicit_valence});
    implicit_values[parent] = static_cast<Value>(std::int32_t{facts->implicit_hydrogens});
  }
  return {};
}

// The additions of one call, kept with the thread between calls whose
// caller does not read them.
struct AdditionRows {
  std::vector<HydrogenAddition> additions;
  void release_large_rows() { release_if_large(additions); }
};

// The valence rows the addition starts from: taken from the caller
// (`owned`), copied from rows it reads in place (`view`), or, with neither,
// rows of absent values.
struct StartingValences {
  std::optional<ValenceRows> owned;
  std::optional<ValenceRowsView> view;
};

// The body of both forms. The plan reads `topology`; the result's rows are
// `owned`'s (then the very block `topology` names), moved, or else copies of
// `topology`'s made at once with room for the hydrogens: a copy taken first
// and grown afterwards would move every row a second time. Valence rows read
// in place are copied once too, straight into rows with room for the
// hydrogens.
std::expected<HydrogenAdditionResult, HydrogenError> add_hydrogens_to(
    const model::TopologyBlock& topology, model::TopologyBlock* owned,
    model::CoordinateBlock coordinates, model::MoleculeProperties properties,
    const AddHsParams& params, const model::QueryState* query, StartingValences valences,
    const AdditionFacts& known) {
  const std::uint64_t atom_count = topology.atoms.size();
  const std::uint64_t bond_count = topology.bonds.size();

  Selection selection;
  if (params.only_on_atoms || (params.skip_queries && query != nullptr)) {
    auto flags = select_hydrogen_targets(atom_count, params.only_on_atoms);
    if (!flags) return std::unexpected(std::move(flags.error()));
    selection = Selection{false, std::move(*flags)};
  }
  if (params.skip_queries && query != nullptr) {
    for (std::uint64_t atom = 0; atom < atom_count; ++atom) {
      if (selection[atom] && has_explicit_query(topology, *query, atom)) {
        selection.flags[atom] = false;
      }
    }
  }
  const Selection* selected = &selection;

  // The rows the plan reads: the caller's, or absent values.
  ValenceRows rows;
  if (valences.owned) {
    rows = std::move(*valences.owned);
  } else if (!valences.view) {
    rows = ValenceRows{std::vector<std::int32_t>(atom_count, -1),
                       std::vector<std::int32_t>(atom_count, -1)};
  }
  const ValenceRowsView read = valences.view ? *valences.view
                                             : ValenceRowsView{rows.explicit_valence,
                                                               rows.implicit_hydrogens};

  // One pass over the source atoms finds the hydrogens to add (exactly, when
  // every count is sound; a capacity otherwise), the first atom whose
  // implicit count is missing (an error even for atoms that get no
  // hydrogens, reported after the steps that come before it), and the atoms
  // with tracked isotopic hydrogens. Only those few are listed: nearly every
  // molecule has none, and a list of every selected atom costs a block per
  // molecule. Counts are read from `read` while the rows it may name are not
  // yet resized.
  std::vector<std::pair<std::uint64_t, std::vector<std::uint16_t>>> tracked;
  std::optional<model::AtomId> missing_count;
  std::uint64_t total = 0;
  for (std::uint64_t atom = 0; atom < atom_count; ++atom) {
    const model::Atom& row = topology.atoms[atom];
    std::int8_t count = 0;
    if (!row.body.no_implicit) {
      const std::uint64_t id = row.id.value;
      count = id < read.implicit_hydrogens.size() ? narrow(read.implicit_hydrogens[id]) : -1;
      if (count < 0 && !missing_count) missing_count = row.id;
    }
    if (!(*selected)[atom]) continue;
    total += row.body.explicit_hydrogens;
    if (!params.explicit_only && count > 0) total += static_cast<std::uint8_t>(count);
    const auto& isotopes = row.body.tracked_isotopic_hydrogens;
    if (!isotopes.empty()) {
      tracked.emplace_back(atom, std::vector<std::uint16_t>(isotopes.begin(), isotopes.end()));
    }
  }

  model::TopologyBlock copied;
  if (owned == nullptr) {
    copied.atoms.reserve(atom_count + total);
    copied.atoms.assign(topology.atoms.begin(), topology.atoms.end());
    copied.bonds.reserve(bond_count + total);
    copied.bonds.assign(topology.bonds.begin(), topology.bonds.end());
  }
  model::TopologyBlock& rows_block = owned != nullptr ? *owned : copied;
  if (auto done = clear_hydrogen_computed_props(rows_block, properties); !done) {
    return std::unexpected(std::move(done.error()));
  }

  if (auto done = check_row_lengths(read, atom_count); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (missing_count) {
    return std::unexpected(HydrogenError::Valence{model::AtomValenceError(
        model::AtomValenceError::ImplicitValenceCacheNotInitialized{*missing_count})});
  }
  // Of a row of `topology` or its copy in the new rows (which the taking
  // form moves out of `topology`): they agree in the fields read.
  const auto implicit_count = [&](const model::Atom& row) -> std::uint8_t {
    if (row.body.no_implicit) return 0;
    return static_cast<std::uint8_t>(narrow(read.implicit_hydrogens[row.id.value]));
  };

  std::vector<model::SubstanceGroup> substance_groups;
  std::vector<model::StereoGroup> stereo_groups;
  if (owned != nullptr) {
    substance_groups = std::move(owned->substance_groups);
    stereo_groups = std::move(owned->stereo_groups);
  } else {
    substance_groups = topology.substance_groups;
    stereo_groups = topology.stereo_groups;
  }
  // Summed before the taking form moves the rows out of `topology`.
  SourceBondSums sums;
  sums.sum(topology);
  std::vector<model::Atom> atoms = std::move(rows_block.atoms);
  std::vector<model::Bond> bonds = std::move(rows_block.bonds);
  // Rows copied from a borrowed block already have this room.
  atoms.reserve(atom_count + total);
  bonds.reserve(bond_count + total);
  // The additions are the result's, or, for a caller that does not read
  // them, working rows kept with the thread.
  std::vector<HydrogenAddition> own_additions;
  std::optional<ThreadRows<AdditionRows>> kept_additions;
  if (known.additions_unread) kept_additions.emplace();
  std::vector<HydrogenAddition>& additions =
      kept_additions ? (*kept_additions)->additions : own_additions;
  additions.clear();
  // The new rows are made fresh all at once, `total` being exactly the
  // hydrogens added below, then filled in place.
  atoms.resize(atom_count + total);
  bonds.resize(bond_count + total);
  additions.resize(total);
  std::uint64_t made = 0;
  const auto add_hydrogen = [&](std::uint64_t parent, bool implicit_origin) {
    make_hydrogen(atoms[atom_count + made], bonds[bond_count + made], additions[made],
                  atom_count + made, bond_count + made, parent, implicit_origin);
    ++made;
  };
  // Every row's computed properties are already cleared, selected or not.
  for (std::uint64_t atom = 0; atom < atom_count; ++atom) {
    if (!(*selected)[atom]) continue;
    const std::uint8_t stored = atoms[atom].body.explicit_hydrogens;
    for (std::uint8_t k = 0; k < stored; ++k) add_hydrogen(atom, false);
    atoms[atom].body.explicit_hydrogens = 0;
    if (!params.explicit_only) {
      const std::uint8_t implicit = implicit_count(atoms[atom]);
      for (std::uint8_t k = 0; k < implicit; ++k) add_hydrogen(atom, true);
    }
  }

  auto rebuilt = model::topology_from_rows(std::move(atoms), std::move(bonds),
                                           std::move(substance_groups), std::move(stereo_groups));
  if (!rebuilt) return std::unexpected(HydrogenError::InvalidTopology{std::move(rebuilt.error())});
  model::TopologyBlock result = std::move(*rebuilt);

  const std::uint64_t new_count = result.atoms.size();
  const ValenceRowsView* read_rows = valences.view ? &read : nullptr;
  if (valences.view && known.unsigned_rows != nullptr) {
    if (auto done = fill_valence_rows(known.unsigned_rows->explicit_valence,
                                      known.unsigned_rows->implicit_hydrogens, read_rows, result,
                                      *selected, additions, atom_count, sums);
        !done) {
      return std::unexpected(std::move(done.error()));
    }
  } else {
    if (auto done = fill_valence_rows(rows.explicit_valence, rows.implicit_hydrogens, read_rows,
                                      result, *selected, additions, atom_count, sums);
        !done) {
      return std::unexpected(std::move(done.error()));
    }
    if (auto done = check_row_lengths(rows, new_count); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }

  // The map is made when it is read: by the SD property lists, which follow
  // the rows through it, or by the caller.
  model::TopologyIndexMap mapping;
  if (!known.mapping_unread || !properties.sdf_property_lists.empty()) {
    mapping = model::identity_maps_with_additions(atom_count, bond_count, total, total);
    model::remap_sdf_property_lists(properties, mapping.atom_new_to_old, mapping.bond_new_to_old);
  }

  if (auto done = check_conformer_rows(coordinates, atom_count); !done) {
    return std::unexpected(std::move(done.error()));
  }
  for (auto& conformer : coordinates.conformers_2d) {
    conformer.coordinates.resize(new_count, {0.0, 0.0});
  }
  for (auto& conformer : coordinates.conformers_3d) {
    conformer.coordinates.resize(new_count, {0.0, 0.0, 0.0});
  }

  if (params.add_coords && !additions.empty()) {
    if (auto done = place_added_hydrogens(result, additions, coordinates); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  if (params.add_residue_info) {
    if (auto done = assign_hydrogen_residue_info(result); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }

  std::vector<HydrogenNotice> notices;
  restore_tracked_isotopes(result, additions, tracked, notices);

  return HydrogenAdditionResult{std::move(result), std::move(coordinates), std::move(properties),
                                std::move(notices),  std::move(rows),        std::move(own_additions),
                                std::move(mapping)};
}

}  // namespace

std::expected<HydrogenAdditionResult, HydrogenError> add_hydrogens(
    model::TopologyBlock topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, const AddHsParams& params, const model::QueryState* query,
    std::optional<ValenceRows> valences) {
  return add_hydrogens_to(topology, &topology, std::move(coordinates), std::move(properties), params,
                          query, StartingValences{std::move(valences), std::nullopt}, {});
}

std::expected<HydrogenAdditionResult, HydrogenError> add_hydrogens_from(
    const model::TopologyBlock& topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, const AddHsParams& params, const model::QueryState* query,
    std::optional<ValenceRows> valences) {
  return add_hydrogens_to(topology, nullptr, std::move(coordinates), std::move(properties), params,
                          query, StartingValences{std::move(valences), std::nullopt}, {});
}

std::expected<HydrogenAdditionResult, HydrogenError> add_hydrogens_from(
    const model::TopologyBlock& topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, const AddHsParams& params, ValenceRowsView valences,
    const AdditionFacts& known) {
  return add_hydrogens_to(topology, nullptr, std::move(coordinates), std::move(properties), params,
                          nullptr, StartingValences{std::nullopt, valences}, known);
}

std::expected<HydrogenAdditionResult, HydrogenError> add_hydrogens_with_valences(
    model::TopologyBlock topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, const AddHsParams& params) {
  auto rows = assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  if (!rows) return std::unexpected(HydrogenError::Valence{std::move(rows.error())});
  return add_hydrogens(std::move(topology), std::move(coordinates), std::move(properties), params,
                       nullptr, std::move(*rows));
}

std::expected<HydrogenAdditionResult, HydrogenError> add_hydrogens_with_valences_from(
    const model::TopologyBlock& topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, const AddHsParams& params) {
  auto rows = assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  if (!rows) return std::unexpected(HydrogenError::Valence{std::move(rows.error())});
  return add_hydrogens_from(topology, std::move(coordinates), std::move(properties), params,
                            nullptr, std::move(*rows));
}

std::expected<void, errors::ScaffoldError> make_hydrogen_counts_explicit(
    model::TopologyBlock& topology, const ValenceRows* valences) {
  const std::uint64_t atom_count = topology.atoms.size();
  if (valences != nullptr) {
    if (valences->explicit_valence.size() != atom_count) {
      return std::unexpected(errors::ScaffoldError::ValenceRowCount{
          "explicit_valence", valences->explicit_valence.size(), atom_count});
    }
    if (valences->implicit_hydrogens.size() != atom_count) {
      return std::unexpected(errors::ScaffoldError::ValenceRowCount{
          "implicit_hydrogens", valences->implicit_hydrogens.size(), atom_count});
    }
  }
  // Counts first, so that a failure leaves the topology unchanged.
  std::vector<std::int32_t> counts(atom_count, 0);
  for (std::uint64_t atom = 0; atom < atom_count; ++atom) {
    const model::AtomProperties& body = topology.atoms[atom].body;
    if (body.no_implicit) continue;
    const std::int32_t count = valences != nullptr ? valences->implicit_hydrogens[atom]
                                                   : body.source_valence_facts.implicit_valence;
    if (count < 0) {
      return std::unexpected(errors::ScaffoldError::MissingImplicitHydrogens{model::AtomId(atom)});
    }
    // A stored count is one byte; more hydrogens than that is no molecule.
    if (body.explicit_hydrogens + count > std::numeric_limits<std::uint8_t>::max()) {
      return std::unexpected(errors::ScaffoldError::Valence{
          model::AtomValenceError(model::AtomValenceError::HydrogenCountOverflow{
              model::AtomId(atom), body.explicit_hydrogens, count, 0})});
    }
    counts[atom] = count;
  }
  model::TopologyBlock working = topology;
  for (std::uint64_t atom = 0; atom < atom_count; ++atom) {
    model::AtomProperties& body = working.atoms[atom].body;
    body.explicit_hydrogens = static_cast<std::uint8_t>(body.explicit_hydrogens + counts[atom]);
    body.no_implicit = true;
  }
  for (std::uint64_t atom = 0; atom < atom_count; ++atom) {
    auto facts = calc_atom_valence(working.atoms, working.bonds, working.adjacency,
                                   model::AtomId(atom), false);
    if (!facts) return std::unexpected(errors::ScaffoldError::Valence{std::move(facts.error())});
    working.atoms[atom].body.source_valence_facts =
        model::SourceAtomValenceFacts{facts->explicit_valence, facts->implicit_hydrogens};
  }
  topology = std::move(working);
  return {};
}

}  // namespace tarvex::core
