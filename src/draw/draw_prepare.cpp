/*
 * Turns a borrowed molecule into the arguments of render_svg_document by passing one Working state
 * through a fixed chain of steps. Kekulization fills the topology, hydrogen addition may extend
 * topology, coordinates and properties together, layout makes sure a 2D conformer exists, and
 * wedging rewrites bonds and puts the rings back. The order matters: layout has to place the added
 * hydrogens, and wedging reads the finished coordinates. Each step returns an expected value, and
 * the first error ends the drawing.
 */
#include "draw/draw_prepare.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include "core/aromaticity/kekulize.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "core/stereo/atropisomer_wedging.hpp"
#include "core/stereo/wedge_selection.hpp"
#include "depict/coordinate_generation.hpp"
#include "depict/sd_property_lists.hpp"
#include "draw/svg_document.hpp"
#include "model/adjacency.hpp"

namespace tarvex::draw {
namespace {

using errors::DrawingError;

// Wraps one alternative of DrawingError as std::unexpected, which converts to the return type of
// the void steps and of the string-returning entry alike.
template <class T>
std::unexpected<DrawingError> fail(T variant) {
  return std::unexpected(DrawingError(std::move(variant)));
}

// Runs twice, on the caller's molecule and again on the finished working copy, because adding
// hydrogens can change the atom and bond counts that the lists are measured against.
std::expected<void, DrawingError> check_sd_lists(const model::MoleculeProperties& properties,
                                                 const model::TopologyBlock& topology) {
  auto checked = depict::check_sdf_property_list_lengths(
      properties.sdf_property_lists, topology.atoms.size(), topology.bonds.size());
  if (!checked) return fail(DrawingError::Hydrogen{std::move(checked.error())});
  return {};
}

// Refuses surplus rows but accepts missing ones, since short tables can be grown later while a
// surplus row belongs to no atom or bond. With 10 atoms, 8 atom rows pass and 11 give StateRows
// with 11 and 10.
std::expected<void, DrawingError> check_ring_rows(const core::RingInfo& rings,
                                                  std::uint64_t atom_count,
                                                  std::uint64_t bond_count) {
  if (rings.atom_members.size() > atom_count) {
    return fail(DrawingError::StateRows{"ring atom memberships", rings.atom_members.size(),
                                        atom_count});
  }
  if (rings.bond_members.size() > bond_count) {
    return fail(DrawingError::StateRows{"ring bond memberships", rings.bond_members.size(),
                                        bond_count});
  }
  return {};
}

// The private state handed from step to step. The topology starts empty and must be filled by
// kekulize before another step reads it.
struct Working {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
  // Empty when the caller gave no ring information. It can also be present but not initialized,
  // and the steps below treat that like having none.
  std::optional<core::RingInfo> rings;
};

// Kekulizes the caller's topology into the working one: the kekulized form
// is a new topology, so the caller's is copied only when it stays as it is.
// The molecule's own valence rows, when it holds them, were assigned from
// this topology: kekulization takes them instead of working them out again.
std::expected<void, DrawingError> kekulize(const model::TopologyBlock& topology,
                                           const core::ValenceRows* valences, Working& work) {
  // Without bonds there is nothing to kekulize, so the topology is copied as it is.
  if (topology.bonds.empty()) {
    work.topology = topology;
    return {};
  }
  // valences_current is set exactly when valence rows are passed below, so the flag and the
  // pointer cannot disagree.
  const core::KekulizeParams params{.mark_atoms_bonds = false, .canonical = true,
                                    .max_backtracks = 100,
                                    .valences_current = valences != nullptr};
  core::TryKekulizeResult result = core::try_kekulize_all(
      topology, params, nullptr, work.rings ? &*work.rings : nullptr, valences);
  if (auto* done = std::get_if<core::TryKekulizeResult::Kekulized>(&result.value)) {
    work.topology = std::move(done->state.topology);
    // The rings are replaced only when the result brings its own; otherwise the copy made from the
    // caller's stays in use.
    if (done->state.ring_info) work.rings = std::move(done->state.ring_info);
    return {};
  }
  // Failed ends the drawing. An outcome that is neither Kekulized nor Failed is no error and
  // reaches the plain copy below, which keeps the bonds as the caller had them.
  if (auto* failed = std::get_if<core::TryKekulizeResult::Failed>(&result.value)) {
    return fail(DrawingError::Kekulize{std::move(failed->error)});
  }
  work.topology = topology;
  return {};
}

// The checks that the hydrogens were appended as new terminal atoms, each
// with one new single bond to an atom that was there before.
std::expected<void, DrawingError> check_paired_append(const Working& before,
                                                      const core::HydrogenAdditionResult& after) {
  const std::uint64_t old_atoms = before.topology.atoms.size();
  const std::uint64_t old_bonds = before.topology.bonds.size();
  const std::uint64_t new_atoms = after.topology.atoms.size();
  const std::uint64_t new_bonds = after.topology.bonds.size();
  const model::TopologyIndexMap& map = after.mapping;
  // The two smaller-than tests come first because the counts are unsigned and a difference such as
  // 5 - 6 would wrap round. Going from 10 atoms and 11 bonds to 12 and 13 passes, as both grew by
  // 2. Checking the map sizes here lets the loops below index the maps without bounds tests.
  if (new_atoms < old_atoms || new_bonds < old_bonds ||
      new_atoms - old_atoms != new_bonds - old_bonds || map.atom_old_to_new.size() != old_atoms ||
      map.atom_new_to_old.size() != new_atoms || map.bond_old_to_new.size() != old_bonds ||
      map.bond_new_to_old.size() != new_bonds) {
    return fail(DrawingError::HydrogenAppend{std::nullopt, "atom/bond counts are not a paired append"});
  }
  // Retained atoms must keep their row, their ID and an identity mapping in both directions, since
  // the ring rows held in Working are reused by index after the append.
  for (std::uint64_t i = 0; i < old_atoms; ++i) {
    const std::uint64_t id = before.topology.atoms[i].id.value;
    if (after.topology.atoms[i].id.value != id || map.atom_old_to_new[i] != id ||
        map.atom_new_to_old[i] != id) {
      return fail(DrawingError::HydrogenAppend{i, "retained atom IDs/mappings changed"});
    }
  }
  // Retained bonds are compared by ID, ends and mappings. Their order and direction are not looked
  // at.
  for (std::uint64_t j = 0; j < old_bonds; ++j) {
    const model::Bond& old_bond = before.topology.bonds[j];
    const model::Bond& new_bond = after.topology.bonds[j];
    const std::uint64_t id = old_bond.id.value;
    if (new_bond.id.value != id || new_bond.begin != old_bond.begin ||
        new_bond.end != old_bond.end || map.bond_old_to_new[j] != id ||
        map.bond_new_to_old[j] != id) {
      return fail(DrawingError::HydrogenAppend{j, "retained bond IDs/endpoints/mappings changed"});
    }
  }
  // An appended atom must map to no old atom, be a hydrogen and have exactly one neighbour. The
  // neighbour count is tested before neighbours[0] is read below.
  for (std::uint64_t k = old_atoms; k < new_atoms; ++k) {
    const auto neighbours = model::adjacency_neighbors(after.topology.adjacency, k);
    if (map.atom_new_to_old[k].has_value() || after.topology.atoms[k].atomic_number != 1 ||
        neighbours.size() != 1) {
      return fail(DrawingError::HydrogenAppend{k, "appended atom is not a new terminal hydrogen"});
    }
    // With 10 old atoms and 11 old bonds, the neighbour must have an index below 10 and the bond
    // an index of 11 or more.
    if (neighbours[0].neighbor.value >= old_atoms || neighbours[0].bond.value < old_bonds) {
      return fail(DrawingError::HydrogenAppend{
          k, "appended hydrogen is not bonded to one retained atom by a new bond"});
    }
  }
  // begin_old == end_old refuses a bond between two retained atoms as well as one between two new
  // atoms, so exactly one end is new.
  for (std::uint64_t j = old_bonds; j < new_bonds; ++j) {
    const model::Bond& bond = after.topology.bonds[j];
    const bool begin_old = bond.begin.value < old_atoms;
    const bool end_old = bond.end.value < old_atoms;
    if (map.bond_new_to_old[j].has_value() || bond.order != model::BondOrder::Single ||
        begin_old == end_old) {
      return fail(DrawingError::HydrogenAppend{
          j, "appended bond is not a new single bond to a terminal hydrogen"});
    }
  }
  return {};
}

// Adds explicit hydrogens to atoms that carry a tetrahedral tag and belong to at least two rings.
// Without initialized rings no atom can qualify, and the molecule passes through unchanged.
std::expected<void, DrawingError> add_fusion_hydrogens(Working& work) {
  if (!work.rings || !work.rings->initialized) return {};
  if (auto rows = check_ring_rows(*work.rings, work.topology.atoms.size(),
                                  work.topology.bonds.size());
      !rows) {
    return rows;
  }
  std::vector<std::uint64_t> candidates;
  for (std::uint64_t a = 0; a < work.topology.atoms.size(); ++a) {
    const model::ChiralTag tag = work.topology.atoms[a].body.chiral_tag;
    if (tag != model::ChiralTag::TetrahedralCw && tag != model::ChiralTag::TetrahedralCcw) continue;
    // The size test guards the index: check_ring_rows lets a table through that has fewer rows
    // than there are atoms.
    if (a < work.rings->atom_members.size() && work.rings->atom_members[a].size() >= 2) {
      candidates.push_back(a);
    }
  }
  if (candidates.empty()) return {};
  const bool has_conformer =
      !work.coordinates.conformers_2d.empty() || !work.coordinates.conformers_3d.empty();
  core::AddHsParams params;
  // Hydrogens get coordinates only if some conformer, 2D or 3D, is there to extend. Otherwise
  // lay_out places them together with the other atoms.
  params.add_coords = has_conformer;
  params.only_on_atoms = std::move(candidates);
  // The topology is copied before it is moved away below, because the append check compares the
  // old and new forms. It reads no other part of `before`, so the rest stays empty.
  Working before{.topology = work.topology, .coordinates = {}, .properties = {}, .rings = {}};
  // Topology, coordinates and properties move in here and come back from the result at the end. On
  // an error in between, `work` is left without them, which is harmless because the drawing stops
  // there.
  auto added = core::add_hydrogens_with_valences(std::move(work.topology),
                                                 std::move(work.coordinates),
                                                 std::move(work.properties), params);
  if (!added) return fail(DrawingError::Hydrogen{std::move(added.error())});
  if (auto paired = check_paired_append(before, *added); !paired) return paired;
  const std::uint64_t atoms = added->topology.atoms.size();
  const std::uint64_t bonds = added->topology.bonds.size();
  // The ring tables still have rows for the molecule before the append. They are checked against
  // the new counts first and then resized to them, so that the appended atoms and bonds have rows
  // too.
  if (auto rows = check_ring_rows(*work.rings, atoms, bonds); !rows) return rows;
  core::resize_ring_membership_rows(*work.rings, atoms, bonds);
  work.topology = std::move(added->topology);
  work.coordinates = std::move(added->coordinates);
  work.properties = std::move(added->properties);
  return {};
}

// Computes a 2D conformer unless one is stored; a 3D conformer alone does not count. After success
// conformers_2d is not empty, and the later steps rely on this when they call front().
std::expected<void, DrawingError> lay_out(Working& work) {
  if (!work.coordinates.conformers_2d.empty()) return {};
  depict::Coordinate2DParams params;
  params.canonical_orientation = true;
  auto conformer = depict::compute_2d_coords(work.topology, work.properties, params);
  if (!conformer) return fail(DrawingError::CoordinateGeneration{std::move(conformer.error())});
  // The order entry and the conformer are added together, and only after the layout has succeeded,
  // so the order list does not name a conformer that is absent.
  model::push_conformer_order_entry(work.coordinates, model::CoordinateDimension::TwoD);
  work.coordinates.conformers_2d.push_back(std::move(*conformer));
  return {};
}

// Drawing coordinates must be one finite point per atom.
std::expected<void, DrawingError> check_conformer(const model::Conformer2D& conformer,
                                                  std::uint64_t atom_count) {
  // The count has to be tested first, because the loop below indexes the coordinates up to
  // atom_count.
  if (conformer.coordinates.size() != atom_count) {
    return fail(DrawingError::Coordinates{model::CoordinateBlockError::RowCount{
        "2D", conformer.id, conformer.coordinates.size(), atom_count}});
  }
  // Each row is tested x first, then y, and the first bad value is reported. A NaN in
  // coordinates[3][1] gives row 3 and "y"; an infinity is refused in the same way.
  for (std::uint64_t row = 0; row < atom_count; ++row) {
    for (std::size_t axis = 0; axis < 2; ++axis) {
      if (!std::isfinite(conformer.coordinates[row][axis])) {
        return fail(DrawingError::Coordinates{model::CoordinateBlockError::NonFiniteCoordinate{
            "2D", conformer.id, row, axis == 0 ? "x" : "y"}});
      }
    }
  }
  return {};
}

// Chooses wedge bonds from the first 2D conformer and writes their direction and ends into the
// working topology. It needs lay_out and check_conformer to have succeeded, and leaves the ring
// information set when it succeeds.
std::expected<void, DrawingError> wedge(Working& work) {
  model::TopologyBlock& topology = work.topology;
  if (auto filled = core::fill_axis_valence_caches(topology); !filled) {
    return fail(DrawingError::Valence{std::move(filled.error())});
  }
  const model::Conformer2D& conformer = work.coordinates.conformers_2d.front();
  const core::ConformerView view = core::ConformerView::two_d(conformer.coordinates);
  // The selection hands the rings back (perceived when there were none), and
  // they replace the working ones: the working ones move in.
  std::optional<core::RingInfo> rings;
  // Rings that are present but not initialized are not handed on, so the selection perceives its
  // own.
  if (work.rings && work.rings->initialized) rings = std::move(work.rings);
  // Unlike check_ring_rows, this asks for exact row counts, so tables that are too short are
  // resized before the selection gets them.
  if (rings &&
      (rings->atom_members.size() != topology.atoms.size() ||
       rings->bond_members.size() != topology.bonds.size())) {
    core::resize_ring_membership_rows(*rings, topology.atoms.size(), topology.bonds.size());
  }
  auto selected = core::wedge_molecule_bonds(topology, view, std::move(rings));
  if (!selected) return fail(DrawingError::Wedge{std::move(selected.error())});
  struct Mark {
    std::uint64_t bond;
    model::BondDirection direction;
    std::uint64_t begin;
    std::uint64_t end;
  };
  // The marks are collected first and applied after the loop. bond_wedge_direction reads the
  // topology, so turning a bond round inside the loop would change what the later calls see.
  std::vector<Mark> marks;
  for (const auto& [bond, choice] : selected->first.wedges) {
    // A choice that names a bond past the table is skipped without an error.
    if (bond >= topology.bonds.size()) continue;
    if (choice.is_chiral_center()) {
      auto direction = core::bond_wedge_direction(topology, bond, choice.atom, view);
      if (!direction) return fail(DrawingError::Wedge{std::move(direction.error())});
      // A direction other than a begin wedge or begin dash leaves the bond as it stands; that is
      // not an error.
      if (*direction != model::BondDirection::BeginWedge &&
          *direction != model::BondDirection::BeginDash) {
        continue;
      }
      const model::Bond& row = topology.bonds[bond];
      // The mark has to start at the chiral atom. For a bond from 4 to 7 with choice.atom 7,
      // `other` is 4 and the bond is later rewritten to run from 7 to 4.
      const std::uint64_t other =
          row.begin.value == choice.atom ? row.end.value : row.begin.value;
      marks.push_back({bond, *direction, choice.atom, other});
    } else {
      // For the other choices the ends come from the choice itself. The cast carries the number of
      // choice.kind over unchanged, so its values must match those of BondDirection.
      marks.push_back({bond, static_cast<model::BondDirection>(choice.kind), choice.begin,
                       choice.end});
    }
  }
  for (const Mark& mark : marks) {
    model::Bond& row = topology.bonds[mark.bond];
    // The direction and both ends are written together, since BeginWedge and BeginDash are read
    // from the bond's begin atom.
    row.direction = mark.direction;
    row.begin = model::AtomId(mark.begin);
    row.end = model::AtomId(mark.end);
  }
  // The rings are set from here on, which is why draw_molecule_svg dereferences them without a
  // test.
  work.rings = std::move(selected->second);
  return {};
}

}  // namespace

std::expected<std::string, DrawingError> draw_molecule_svg(const DrawingInput& input,
                                                           std::uint32_t width,
                                                           std::uint32_t height,
                                                           bool public_namespace) {
  // Tested before anything is copied, so an empty canvas costs no work on the molecule.
  if (width == 0 || height == 0) return fail(DrawingError::InvalidDimensions{width, height});
  const std::uint64_t atom_count = input.topology.atoms.size();
  const std::uint64_t bond_count = input.topology.bonds.size();
  if (auto lists = check_sd_lists(input.properties, input.topology); !lists) {
    return std::unexpected(lists.error());
  }
  // Valence rows must match the atom count exactly, whereas ring rows may be too few and are
  // filled up below.
  if (input.valences != nullptr) {
    if (input.valences->explicit_valence.size() != atom_count) {
      return fail(DrawingError::StateRows{"explicit valence",
                                          input.valences->explicit_valence.size(), atom_count});
    }
    if (input.valences->implicit_hydrogens.size() != atom_count) {
      return fail(DrawingError::StateRows{"implicit hydrogens",
                                          input.valences->implicit_hydrogens.size(), atom_count});
    }
  }
  if (input.ring_info != nullptr) {
    if (auto rows = check_ring_rows(*input.ring_info, atom_count, bond_count); !rows) {
      return std::unexpected(rows.error());
    }
  }
  Working work{.topology = {},
               .coordinates = input.coordinates,
               .properties = input.properties,
               .rings = {}};
  if (input.ring_info != nullptr) {
    work.rings = *input.ring_info;
    // Initialized tables that are short get their missing rows here, before kekulization uses
    // them. Uninitialized rings are copied but left as they are.
    if (work.rings->initialized && (work.rings->atom_members.size() < atom_count ||
                                    work.rings->bond_members.size() < bond_count)) {
      core::resize_ring_membership_rows(*work.rings, atom_count, bond_count);
    }
  }
  if (auto done = kekulize(input.topology, input.valences, work); !done) return std::unexpected(done.error());
  if (auto done = add_fusion_hydrogens(work); !done) return std::unexpected(done.error());
  if (auto done = lay_out(work); !done) return std::unexpected(done.error());
  // A stored conformer goes through this check as well as a computed one. It uses the working atom
  // count, so hydrogens added above must have their points too.
  if (auto done = check_conformer(work.coordinates.conformers_2d.front(),
                                  work.topology.atoms.size());
      !done) {
    return std::unexpected(done.error());
  }
  if (auto done = wedge(work); !done) return std::unexpected(done.error());
  if (auto lists = check_sd_lists(work.properties, work.topology); !lists) {
    return std::unexpected(lists.error());
  }
  // Checked again because the rings now come from the wedge selection and the topology may have
  // grown since the first check.
  if (auto rows = check_ring_rows(*work.rings, work.topology.atoms.size(),
                                  work.topology.bonds.size());
      !rows) {
    return std::unexpected(rows.error());
  }
  // The caller's valence rows cannot be used here: they describe the topology before kekulization
  // and may lack rows for the added hydrogens.
  auto valences = core::assign_valences_lenient(work.topology);
  if (!valences) return fail(DrawingError::Valence{std::move(valences.error())});
  return render_svg_document(work.topology, work.coordinates.conformers_2d.front().coordinates,
                             work.properties, *valences, &*work.rings, width, height,
                             public_namespace);
}

}  // namespace tarvex::draw
