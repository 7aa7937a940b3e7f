/*
 * Derives chiral tags from atom positions. assign_chiral_tags_from_3d picks and checks a
 * conformer, copies the topology and passes the atoms to be tagged through tag_atom in index
 * order; the atropisomer step then works on that same copy. tag_atom tries the non-tetrahedral
 * classifier first for atomic numbers from 15 up, and otherwise relies on the sign of a triple
 * product. An error on the way discards the copy, so the caller's topology stays as it was.
 */
#include "core/stereo/structure_tags.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "core/stereo/atropisomer.hpp"
#include "core/stereo/atropisomer_legacy_steps.hpp"
#include "core/stereo/nontetrahedral.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/values/property_i32.hpp"

namespace tarvex::core {

namespace {

using errors::StereoGeometryError;
using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;
using Vec3 = std::array<double, 3>;

// Compared with a triple product of unnormalised bond vectors, so it scales with the cube of the
// bond length: ideal tetrahedral directions give about 0.77 at length 1 and about 2.6 at length
// 1.5.
constexpr double kVolumeTolerance = 0.1;
constexpr double kTagNormFloor = 1e-16;

// Just the exact text "0" turns the step off; an unset variable or a value such as "false" leaves
// it on.
bool nontetrahedral_enabled() {
  const char* value = std::getenv(nontetrahedral_stereo_switch);
  return value == nullptr || std::string_view(value) != "0";
}

Vec3 tag_minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// a · (b × c), positive for a right-handed set: (1,0,0), (0,1,0), (0,0,1) gives 1, and swapping
// two of the vectors gives -1.
double tag_triple(const Vec3& a, const Vec3& b, const Vec3& c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// Atoms whose stereo the input states itself: the narrow end of a wedge or
// hash, and every atom already tagged.
std::vector<bool> explicit_atoms(const model::TopologyBlock& topology) {
  std::vector<bool> mask(topology.atoms.size(), false);
  for (const model::Bond& bond : topology.bonds) {
    if (bond.direction == BondDirection::BeginWedge || bond.direction == BondDirection::BeginDash) {
      // A begin atom outside the rows is passed over, since the write would fall beyond the mask.
      if (bond.begin.index() < mask.size()) mask[bond.begin.index()] = true;
    }
  }
  for (const model::Atom& atom : topology.atoms) {
    if (atom.body.chiral_tag != ChiralTag::Unspecified) mask[atom.id.index()] = true;
  }
  return mask;
}

// Whether a single bond starting at `atom` is drawn wavy, which leaves the
// atom's configuration open.
std::expected<bool, StereoGeometryError> has_wavy_bond(const model::TopologyBlock& topology,
                                                       std::uint64_t atom) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const model::Bond& bond = topology.bonds[entry.bond.index()];
    if (bond.begin.value != atom || bond.order != BondOrder::Single) continue;
    if (bond.direction == BondDirection::Unknown || bond.unknown_stereo) return true;
    // A stored 0 means not wavy and the search goes on; a value that cannot be read as an integer
    // is an error, not a no.
    if (const model::PropertyValue* value = bond.properties.get("_UnknownStereo")) {
      auto read = property_value_as_i32(*value);
      if (!read) {
        return std::unexpected(
            StereoGeometryError::UnknownStereoProperty{bond.id, std::move(read.error())});
      }
      if (*read != 0) return true;
    }
  }
  return false;
}

std::expected<void, StereoGeometryError> set_tag_atom_property(model::Atom& atom, std::string_view key,
                                                           model::PropertyValue value) {
  if (auto inserted = atom.body.props.insert(model::PropertyText(key), std::move(value));
      !inserted) {
    return std::unexpected(StereoGeometryError::AtomProperty{
        model::AtomPropertyError(model::AtomPropertyError::EmptyKey{})});
  }
  return {};
}

std::expected<void, StereoGeometryError> mark_non_explicit(model::Atom& atom, bool is_explicit) {
  if (is_explicit) return {};
  return set_tag_atom_property(atom, "_NonExplicit3DChirality", model::PropertyValue::int32(1));
}

// Tags one atom of the working copy from the conformer rows.
std::expected<void, StereoGeometryError> tag_atom(model::TopologyBlock& work, std::uint64_t a,
                                                  std::span<const Vec3> rows,
                                                  const ValenceRows& valences, bool is_explicit,
                                                  bool nontetrahedral) {
  model::Atom& atom = work.atoms[a];
  // The non-tetrahedral step uses these entries unfiltered, while the tetrahedral one uses
  // `heavy`, so a dative bond leaving the atom has a direction in the first and no place in the
  // second.
  const auto entries = model::adjacency_neighbors(work.adjacency, a);

  std::vector<std::uint64_t> heavy;  // neighbours through bonds that count for the degree
  for (const model::AdjacencyEntry& entry : entries) {
    const model::Bond& bond = work.bonds[entry.bond.index()];
    if (bond.begin.value != a && bond.end.value != a) {
      return std::unexpected(StereoGeometryError::StereoOrder{
          errors::StereoOrderError::BondNotIncident{bond.id, model::AtomId(a)}});
    }
    const auto order = model::code(bond.order);
    if (order < 1 || order > 20) continue;
    if (bond.order == BondOrder::Dative && bond.begin.value == a) continue;
    heavy.push_back(entry.neighbor.value);
  }

  std::int64_t hydrogens = atom.body.explicit_hydrogens;
  if (!atom.body.no_implicit) {
    const std::int32_t row = valences.implicit_hydrogens[a];
    // Only the signed low byte counts: a row of 3 reads as 3, 257 as 1, and 255 as -1, which is
    // refused.
    const auto implicit = static_cast<std::int8_t>(row & 0xff);
    if (implicit < 0) {
      return std::unexpected(
          StereoGeometryError::InvalidValenceValue{"implicit_hydrogens", model::AtomId(a), row});
    }
    hydrogens += implicit;
  }
  const auto degree = static_cast<std::int64_t>(heavy.size());
  // The lower bound also protects the tetrahedral step, which reads u[0] to u[2] without checking
  // the size.
  if (degree < 3 || degree + hydrogens > 6) return {};

  if (nontetrahedral && atom.atomic_number >= 15) {
    auto wavy = has_wavy_bond(work, a);
    if (!wavy) return std::unexpected(std::move(wavy.error()));
    if (!*wavy && entries.size() >= 3 && entries.size() <= 6) {
      std::vector<LigandDirection> directions;
      for (const model::AdjacencyEntry& entry : entries) {
        const Vec3 d = tag_minus(rows[entry.neighbor.index()], rows[a]);
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Keeps the division below from blowing up when two atoms coincide. The tetrahedral step
        // needs no such guard, because a zero vector merely gives volume 0.
        if (length < kTagNormFloor) {
          return std::unexpected(
              StereoGeometryError::ZeroLengthVector{model::AtomId(a), entry.neighbor});
        }
        directions.push_back({d[0] / length, d[1] / length, d[2] / length});
      }
      if (const auto found = classify_nontetrahedral(directions)) {
        atom.body.chiral_tag = found->tag;
        atom.body.chiral_permutation = found->permutation;
        if (auto ok = set_tag_atom_property(atom, "_chiralPermutation",
                                        model::PropertyValue::uint32(found->permutation));
            !ok) {
          return ok;
        }
        return mark_non_explicit(atom, is_explicit);
      }
    }
  }

  if (degree + hydrogens > 4) return {};
  // Four neighbours, or three and one hydrogen, pass for any element. Sulfur and selenium also
  // pass with three neighbours and no hydrogen; phosphorus with that total of 3 stops here.
  const bool chalcogen = atom.atomic_number == 16 || atom.atomic_number == 34;
  if (!chalcogen && degree + hydrogens != 4) return {};
  auto wavy = has_wavy_bond(work, a);
  if (!wavy) return std::unexpected(std::move(wavy.error()));
  if (*wavy) return {};

  std::vector<Vec3> u;
  // The vectors keep adjacency order, and the tag is relative to that order: exchanging two
  // neighbours reverses the sign and so the tag.
  for (std::size_t k = 0; k < heavy.size() && k < 4; ++k)
    u.push_back(tag_minus(rows[heavy[k]], rows[a]));
  ChiralTag tag = ChiralTag::Unspecified;
  // With vectors (1,0,0), (0,1,0), (0,0,1) the volume is 1 and the tag is TetrahedralCcw; with the
  // last at (0,0,-1) it is -1 and the tag is TetrahedralCw.
  const double volume = tag_triple(u[0], u[1], u[2]);
  if (volume < -kVolumeTolerance) {
    tag = ChiralTag::TetrahedralCw;
  } else if (volume > kVolumeTolerance) {
    tag = ChiralTag::TetrahedralCcw;
  } else if (u.size() == 4) {
    // The first three neighbours lie in one plane with the centre; the
    // fourth, taking the third's place, reads with the opposite sign.
    const double w = tag_triple(u[0], u[1], u[3]);
    if (w > kVolumeTolerance)
      tag = ChiralTag::TetrahedralCw;
    else if (w < -kVolumeTolerance)
      tag = ChiralTag::TetrahedralCcw;
  }
  // A centre too flat to read keeps the Unspecified tag the caller set before the call, and gets
  // no property.
  if (tag == ChiralTag::Unspecified) return {};
  atom.body.chiral_tag = tag;
  return mark_non_explicit(atom, is_explicit);
}

}  // namespace

std::expected<StructureTagResult, StereoGeometryError> assign_chiral_tags_from_3d(
    const model::TopologyBlock& topology, std::span<const model::Conformer3D> conformers,
    const ValenceRows& valences, const StructureTagParams& params) {
  if (conformers.empty()) return StructureTagResult{std::nullopt, topology, false};
  // Ids are checked across the whole list even when the first conformer will be used; uniqueness
  // lets the lookup below run on without a break.
  std::set<std::uint64_t> seen;
  for (const model::Conformer3D& conformer : conformers) {
    if (!seen.insert(conformer.id).second) {
      return std::unexpected(StereoGeometryError::DuplicateConformerId{conformer.id});
    }
  }
  const model::Conformer3D* chosen = &conformers.front();
  if (params.conformer_id >= 0) {
    chosen = nullptr;
    for (const model::Conformer3D& conformer : conformers) {
      if (conformer.id == static_cast<std::uint64_t>(params.conformer_id)) chosen = &conformer;
    }
    if (chosen == nullptr) {
      return std::unexpected(StereoGeometryError::ConformerNotFound{params.conformer_id});
    }
  }
  // Comes before the size checks, so a conformer not flagged 3D returns the topology unchanged
  // even if its row count is wrong.
  if (!chosen->is_3d) return StructureTagResult{chosen->id, topology, false};

  const std::uint64_t atom_count = topology.atoms.size();
  if (chosen->coordinates.size() != atom_count) {
    return std::unexpected(StereoGeometryError::ConformerAtomCountMismatch{
        chosen->id, chosen->coordinates.size(), atom_count});
  }
  if (valences.explicit_valence.size() != atom_count) {
    return std::unexpected(StereoGeometryError::InvalidValence{
        "explicit_valence", valences.explicit_valence.size(), atom_count});
  }
  // tag_atom indexes the coordinates and these rows by atom without bounds checks, so the lengths
  // must be settled before the loop.
  if (valences.implicit_hydrogens.size() != atom_count) {
    return std::unexpected(StereoGeometryError::InvalidValence{
        "implicit_hydrogens", valences.implicit_hydrogens.size(), atom_count});
  }

  const bool nontetrahedral = nontetrahedral_enabled();
  // Must be read from the input: the loop clears tags in the copy, and a mask built later would
  // mark previously tagged atoms as non-explicit.
  const std::vector<bool> is_explicit = explicit_atoms(topology);
  model::TopologyBlock work = topology;
  for (std::uint64_t a = 0; a < atom_count; ++a) {
    model::Atom& atom = work.atoms[a];
    if (!params.replace_existing_tags && atom.body.chiral_tag != ChiralTag::Unspecified) continue;
    // Cleared before tagging, so with replacement on, an old tag does not survive on an atom whose
    // geometry yields none.
    atom.body.chiral_tag = ChiralTag::Unspecified;
    if (auto tagged =
            tag_atom(work, a, chosen->coordinates, valences, is_explicit[a], nontetrahedral);
        !tagged) {
      return std::unexpected(std::move(tagged.error()));
    }
  }

  // Runs after the loop, so it sees the copy with its new tags, and it follows the same
  // replacement setting.
  auto plan = perceive_atropisomers(work, AtropisomerCoordinates::three_d(*chosen),
                                    params.replace_existing_tags);
  if (!plan) return std::unexpected(StereoGeometryError::Atropisomer{std::move(plan.error())});
  if (auto applied = apply_atropisomer_perception(work, *plan); !applied) {
    return std::unexpected(StereoGeometryError::Atropisomer{std::move(applied.error())});
  }
  return StructureTagResult{chosen->id, std::move(work), true};
}

std::optional<double> element_vdw_radius(std::uint8_t atomic_number) {
  const PeriodicTable& table = periodic_table();
  // The atomic number is itself the row index, so the table must stay ordered by atomic number
  // from 0.
  if (atomic_number >= table.rows.size()) return std::nullopt;
  return table.rows[atomic_number].vdw_radius;
}

}  // namespace tarvex::core
