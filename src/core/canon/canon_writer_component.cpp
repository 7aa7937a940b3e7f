/*
 * Cuts one component out of a topology: rows are copied, old indices are translated through
 * atom_map_ and bond_map_, and the copies are assembled by model::topology_from_rows. A one-atom
 * list and longer lists take separate paths, but both fill the maps first, then carry the groups,
 * and build the block last. Later steps read a filled map entry as "this row was copied", so the
 * maps must be right before the groups are looked at. The maps, flags and group tables outlive one
 * extraction, so each path holds a local guard whose destructor undoes its entries on success and
 * on error alike.
 */
#include "core/canon/canon_writer_component.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "model/commit.hpp"
#include "model/property_value.hpp"

namespace tarvex::core {
namespace {

using tarvex::TextError;
using model::BondStereo;
using OptionalIndexMap = std::vector<std::optional<std::uint64_t>>;

constexpr std::string_view kPreparationFailed =
    "SMILES writer stereochemistry preparation failed: ";

TextError smiles_error(std::string variant, std::string message,
                          std::optional<errors::AnyError> source = std::nullopt) {
  return TextError("SmilesError", std::move(variant), std::move(message), std::move(source));
}

// The inner text follows the fixed prefix, so callers pass only the specific reason; an underlying
// error, when there is one, travels along as the source.
TextError preparation_error(std::string inner, std::optional<errors::AnyError> source = {}) {
  return smiles_error("WriterStereo", std::string(kPreparationFailed) + inner, std::move(source));
}

TextError stereo_group_error(const model::StereoGroupMemberError& error) {
  return smiles_error("StereoGroup", error.message(), errors::AnyError(error));
}

// A stereo group failure inside a topology error is unwrapped first, so it is reported under the
// same StereoGroup variant as one raised directly while the groups are remapped. Other topology
// errors count as preparation failures.
TextError topology_error(const model::TopologyError& error) {
  if (const auto* group = error.get_if<model::TopologyError::StereoGroup>()) {
    return stereo_group_error(group->source);
  }
  return preparation_error(error.message(), errors::AnyError(error));
}

// The bounds test comes first, so an index past the end of the map counts as not copied instead of
// being read.
bool mapped(const OptionalIndexMap& map, std::uint64_t index) {
  return index < map.size() && map[index].has_value();
}

// Carries a bond's stereo reference atoms into the component: a reference
// that was not copied is replaced by another copied neighbour of the same
// bond end (which flips cis and trans), or dropped when there is none.
void carry_stereo_atoms(const model::TopologyBlock& topology, const model::Bond& source,
                        const OptionalIndexMap& atom_map, model::Bond& bond) {
  // The bond arrives as a copy of the source row, so its old reference indices are removed before
  // translated ones are appended. The caller must already have given every copied atom its new
  // index.
  bond.stereo_atoms.clear();
  const std::array<model::AtomId, 2> ends{source.begin, source.end};
  for (std::size_t k = 0; k < source.stereo_atoms.size(); ++k) {
    const model::AtomId reference = source.stereo_atoms[k];
    if (mapped(atom_map, reference.value)) {
      bond.stereo_atoms.emplace_back(*atom_map[reference.value]);
      continue;
    }
    // Position k in the list pairs a reference with bond end k, and there are just two ends. An
    // uncopied reference beyond the second has no end to search, so it is dropped.
    if (k >= 2) continue;
    const model::AtomId end = ends[k];
    const model::AtomId other = ends[1 - k];
    std::optional<std::uint64_t> replacement;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, end)) {
      // The opposite bond end is no substituent of this end, and the old reference is the one
      // being replaced. The first remaining copied neighbour in adjacency order wins.
      if (entry.neighbor == other || entry.neighbor == reference) continue;
      if (mapped(atom_map, entry.neighbor.value)) {
        replacement = *atom_map[entry.neighbor.value];
        break;
      }
    }
    if (!replacement) continue;
    bond.stereo_atoms.emplace_back(*replacement);
    // Each replacement flips once, so two cancel out. If end 0 loses reference 4 but keeps
    // neighbour 5, Cis becomes Trans; if end 1 also needs a substitute, it turns back to Cis.
    // Other stereo values are left alone.
    if (bond.stereo == BondStereo::Cis) {
      bond.stereo = BondStereo::Trans;
    } else if (bond.stereo == BondStereo::Trans) {
      bond.stereo = BondStereo::Cis;
    }
  }
}

// Rows over the atoms from (atom, group) pairs given by `each_pair`, which is
// called twice with the visitor: once to count, once to fill.
template <class EachPair>
void fill_rows(std::uint64_t atom_count, EachPair each_pair, std::vector<std::uint64_t>& offsets,
               std::vector<std::uint64_t>& entries) {
  // Counts are stored one slot to the right so that the running sum turns them into row starts.
  // For three atoms and the pairs (0,5), (2,5), (2,6) the counts are 0,1,0,2 and the offsets
  // become 0,1,1,3; the entries are 5,5,6, and atom 2 owns positions 1 and 2.
  offsets.assign(atom_count + 1, 0);
  each_pair([&](std::uint64_t atom, std::uint64_t) { ++offsets[atom + 1]; });
  for (std::uint64_t a = 0; a < atom_count; ++a) offsets[a + 1] += offsets[a];
  entries.resize(offsets[atom_count]);
  // A separate write cursor per atom leaves the offsets intact. The second pass must yield exactly
  // the pairs of the first, with atoms below atom_count, or writes would land outside their row.
  std::vector<std::uint64_t> fill(offsets.begin(), offsets.end() - 1);
  each_pair([&](std::uint64_t atom, std::uint64_t group) { entries[fill[atom]++] = group; });
}

}  // namespace

void WriterComponentExtractor::size_rows() {
  const std::uint64_t n = topology_.atoms.size();
  const std::uint64_t m = topology_.bonds.size();
  // Rows that already fit are kept as they are, which relies on the previous extraction having
  // reset its entries. Refilling them here would cost a pass over the whole topology for each
  // component.
  if (atom_map_.size() == n && bond_map_.size() == m) return;
  atom_map_.assign(n, std::nullopt);
  bond_map_.assign(m, std::nullopt);
}

std::vector<std::uint64_t> WriterComponentExtractor::candidate_groups(
    const GroupIndex& index, std::span<const std::uint64_t> atoms) {
  // Groups without references have no row that could lead to them, so they start off the list for
  // every component.
  std::vector<std::uint64_t> groups = index.unreferenced;
  for (const std::uint64_t a : atoms) {
    // The offsets hold one entry more than there are atoms, so with 3 atoms index 3 is already
    // skipped.
    if (a + 1 >= index.offsets.size()) continue;
    groups.insert(groups.end(), index.entries.begin() + static_cast<std::ptrdiff_t>(index.offsets[a]),
                  index.entries.begin() + static_cast<std::ptrdiff_t>(index.offsets[a + 1]));
  }
  // A group can be reached through several atoms, or several times through one. Sorting and
  // removing repeats makes callers handle it once, and keeps the old group order that the
  // renumbering depends on.
  std::ranges::sort(groups);
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  return groups;
}

// A substance group survives only when every atom and bond it names was
// copied, so one that names anything is brought in by the atoms it names
// and the begin atoms of the bonds it names.
const WriterComponentExtractor::GroupIndex& WriterComponentExtractor::substance_group_index() {
  if (substance_groups_) return *substance_groups_;
  const std::uint64_t n = topology_.atoms.size();
  const std::uint64_t m = topology_.bonds.size();
  const auto& groups = topology_.substance_groups;
  // Groups are visited in ascending order, which keeps each row ascending. References outside the
  // topology are left out here, because fill_rows uses the atom index unchecked. The begin atom is
  // enough to find a bond's groups, since a bond is copied only together with both its ends.
  const auto each_pair = [&](auto&& visit) {
    for (std::uint64_t g = 0; g < groups.size(); ++g) {
      const model::SubstanceGroup& group = groups[g];
      const auto atom = [&](model::AtomId id) {
        if (id.value < n) visit(id.value, g);
      };
      const auto bond = [&](model::BondId id) {
        if (id.value < m && topology_.bonds[id.value].begin.value < n) {
          visit(topology_.bonds[id.value].begin.value, g);
        }
      };
      std::ranges::for_each(group.atoms, atom);
      std::ranges::for_each(group.parent_atoms, atom);
      for (const model::SGroupAttachPoint& point : group.attach_points) {
        atom(point.atom);
        if (point.leaving_atom) atom(*point.leaving_atom);
      }
      std::ranges::for_each(group.bonds, bond);
      std::ranges::for_each(group.head_crossing_bonds, bond);
      std::ranges::for_each(group.crossing_bond_correspondence, bond);
      for (const model::SGroupCState& cstate : group.cstates) bond(cstate.bond);
    }
  };
  GroupIndex index;
  fill_rows(n, each_pair, index.offsets, index.entries);
  for (std::uint64_t g = 0; g < groups.size(); ++g) {
    const model::SubstanceGroup& group = groups[g];
    // A parent link is not looked at: a group that has only a parent still counts as unreferenced,
    // and the pruning in carry_substance_groups decides about it.
    if (group.atoms.empty() && group.parent_atoms.empty() && group.attach_points.empty() &&
        group.bonds.empty() && group.head_crossing_bonds.empty() &&
        group.crossing_bond_correspondence.empty() && group.cstates.empty()) {
      index.unreferenced.push_back(g);
    }
  }
  substance_groups_ = std::move(index);
  return *substance_groups_;
}

// A stereo group keeps a place in a component only through a member there:
// it is brought in by its member atoms and the begin atoms of its member
// bonds.
const WriterComponentExtractor::GroupIndex& WriterComponentExtractor::stereo_group_index() {
  if (stereo_groups_) return *stereo_groups_;
  const std::uint64_t n = topology_.atoms.size();
  const std::uint64_t m = topology_.bonds.size();
  const auto& groups = topology_.stereo_groups;
  const auto each_pair = [&](auto&& visit) {
    for (std::uint64_t g = 0; g < groups.size(); ++g) {
      for (const model::AtomId atom : groups[g].atoms) {
        if (atom.value < n) visit(atom.value, g);
      }
      for (const model::BondId bond : groups[g].bonds) {
        if (bond.value < m && topology_.bonds[bond.value].begin.value < n) {
          visit(topology_.bonds[bond.value].begin.value, g);
        }
      }
    }
  };
  GroupIndex index;
  fill_rows(n, each_pair, index.offsets, index.entries);
  for (std::uint64_t g = 0; g < groups.size(); ++g) {
    if (groups[g].atoms.empty() && groups[g].bonds.empty()) index.unreferenced.push_back(g);
  }
  stereo_groups_ = std::move(index);
  return *stereo_groups_;
}

// Substance groups whose every reference was copied, pruned until every
// survivor's parent survives too, renumbered in their old order. With
// `strict`, a survivor that cannot be renumbered is an error. Only the
// groups the component's atoms bring in can survive (substance_group_index).
std::expected<std::vector<model::SubstanceGroup>, TextError>
WriterComponentExtractor::carry_substance_groups(std::span<const std::uint64_t> atoms, bool strict) {
  const auto& groups = topology_.substance_groups;
  if (groups.empty()) return std::vector<model::SubstanceGroup>{};
  const std::uint64_t count = groups.size();
  const std::vector<std::uint64_t> candidates = candidate_groups(substance_group_index(), atoms);
  // Resizing does not touch existing flags, so the zeros for groups outside the candidates come
  // from the guard below. A parent that is no candidate therefore reads as not surviving.
  survives_.resize(count, 0);
  group_map_.resize(count);
  // Only the candidates are reset, as no other entry is ever set. The guard also covers the early
  // return in strict mode.
  struct Clear {
    WriterComponentExtractor& extractor;
    const std::vector<std::uint64_t>& groups;
    ~Clear() {
      for (const std::uint64_t g : groups) {
        extractor.survives_[g] = 0;
        extractor.group_map_[g].reset();
      }
    }
  } const clear{*this, candidates};
  for (const std::uint64_t g : candidates) {
    survives_[g] = model::substance_group_survives(groups[g], atom_map_, bond_map_) ? 1 : 0;
  }
  // One pass is not enough when a parent comes after its child. If 2 has parent 5 and 5 has parent
  // 7, which did not survive, the first pass keeps 2 and drops 5, the second drops 2, and the
  // third changes nothing and ends the loop. Every repeat needs a cleared flag, so the loop
  // terminates even if parents form a cycle.
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (const std::uint64_t g : candidates) {
      if (survives_[g] == 0) continue;
      const auto& parent = groups[g].parent;
      if (parent && (parent->value >= count || survives_[parent->value] == 0)) {
        survives_[g] = 0;
        dropped = true;
      }
    }
  }
  // All survivors get their numbers before any is remapped, because a child may stand before its
  // parent and the remapping is handed the whole group map. Survivors 3 and 8 become 0 and 1.
  std::uint64_t next = 0;
  for (const std::uint64_t g : candidates) {
    if (survives_[g] != 0) group_map_[g] = next++;
  }
  std::vector<model::SubstanceGroup> carried;
  for (const std::uint64_t g : candidates) {
    if (survives_[g] == 0) continue;
    auto remapped = model::remap_substance_group_through_index_maps(
        groups[g], model::SubstanceGroupId(*group_map_[g]), atom_map_, bond_map_, group_map_);
    if (!remapped) {
      if (strict)
        return std::unexpected(
            preparation_error("selected singleton SGroup could not be remapped"));
      continue;
    }
    carried.push_back(std::move(*remapped));
  }
  return carried;
}

std::expected<WriterComponent, TextError> WriterComponentExtractor::extract_single_atom(
    std::uint64_t a) {
  const model::TopologyBlock& topology = topology_;
  const std::uint64_t n = topology.atoms.size();
  // The atom is used as a direct index into the map and the rows, so an index out of range is an
  // error here, while extract_larger passes over such entries.
  if (a >= n)
    return std::unexpected(
        preparation_error("atom index " + std::to_string(a) + " is out of range"));
  size_rows();
  // The only copied atom becomes atom 0. The bond map stays empty, so no bond counts as copied on
  // this path.
  atom_map_[a] = 0;
  struct Clear {
    OptionalIndexMap& map;
    std::uint64_t atom;
    ~Clear() { map[atom].reset(); }
  } const clear{atom_map_, a};
  model::Atom atom = topology.atoms[a];
  atom.id = model::AtomId(0);
  if (auto cleared = model::clear_computed_props(atom.body.props); !cleared) {
    return std::unexpected(
        smiles_error("AtomProperty", "atom property operation failed: " + cleared.error().message(),
                     errors::AnyError(cleared.error())));
  }
  if (auto remapped = model::remap_template_attachment_order(atom, atom_map_); !remapped) {
    return std::unexpected(
        preparation_error(remapped.error().message(), errors::AnyError(remapped.error())));
  }
  std::vector<model::StereoGroup> stereo_groups;
  if (!topology.stereo_groups.empty()) {
    const std::uint64_t listed[] = {a};
    for (const std::uint64_t g : candidate_groups(stereo_group_index(), listed)) {
      const model::StereoGroup& group = topology.stereo_groups[g];
      // No bond is copied here, so a group with bond members is left out even if it also lists
      // this atom.
      if (!group.bonds.empty()) continue;
      std::vector<model::AtomId> members;
      for (const model::AtomId member : group.atoms) {
        if (member.value == a) members.emplace_back(0);
      }
      // A group that listed atoms but not this one has no place here. A group that listed none at
      // all passes, as it came in through the unreferenced list.
      if (!group.atoms.empty() && members.empty()) continue;
      auto made = model::new_stereo_group(group.kind, std::move(members), {});
      if (!made) return std::unexpected(stereo_group_error(made.error()));
      // The new group is built from kind and members alone, so its identifiers are taken over from
      // the old group afterwards.
      made->id = group.id;
      made->write_id = group.write_id;
      stereo_groups.push_back(std::move(*made));
    }
  }
  const std::uint64_t listed[] = {a};
  auto substance_groups = carry_substance_groups(listed, /*strict=*/true);
  if (!substance_groups) return std::unexpected(std::move(substance_groups.error()));
  std::vector<model::Atom> atoms;
  atoms.push_back(std::move(atom));
  auto block = model::topology_from_rows(std::move(atoms), {}, std::move(*substance_groups),
                                         std::move(stereo_groups));
  if (!block) return std::unexpected(topology_error(block.error()));
  return WriterComponent{std::move(*block), {a}, {}};
}

std::expected<WriterComponent, TextError> WriterComponentExtractor::extract_larger(
    std::span<const std::uint64_t> listed) {
  const model::TopologyBlock& topology = topology_;
  const std::uint64_t n = topology.atoms.size();
  const std::uint64_t m = topology.bonds.size();
  size_rows();
  // The listed atoms are marked in the atom map while the bonds between
  // them are found; the map then takes their new indices.
  std::vector<std::uint64_t> mapped_atoms;
  std::vector<std::uint64_t> mapped_bonds;
  // The guard refers to the two lists rather than copying them, so it undoes whatever they hold at
  // the moment of return. Any index set in a map must therefore be in its list by then. The
  // removed flags go back to true, the resting state the next component expects.
  struct Clear {
    WriterComponentExtractor& extractor;
    const std::vector<std::uint64_t>& listed;
    const std::vector<std::uint64_t>& bonds;
    ~Clear() {
      for (const std::uint64_t a : listed) extractor.atom_map_[a].reset();
      for (const std::uint64_t b : bonds) extractor.bond_map_[b].reset();
      if (extractor.removed_atoms_) {
        for (const std::uint64_t a : listed) extractor.removed_atoms_[a] = true;
        for (const std::uint64_t b : bonds) extractor.removed_bonds_[b] = true;
      }
    }
  } const clear{*this, mapped_atoms, mapped_bonds};
  for (const std::uint64_t a : listed) {
    // Indices out of range and repeats are passed over. The 0 stored here is only a mark, not a
    // new index.
    if (a < n && !atom_map_[a]) {
      atom_map_[a] = 0;
      mapped_atoms.push_back(a);
    }
  }
  // The bonds with both ends listed, in their order, and the atoms at their
  // ends, in theirs.
  for (const std::uint64_t a : mapped_atoms) {
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
      const std::uint64_t b = entry.bond.value;
      if (b >= m) continue;
      const model::Bond& bond = topology.bonds[b];
      // Adjacency shows a bond from both of its ends; taking it only at its begin atom avoids
      // collecting it twice. Rows whose id differs from their position are not copied.
      if (bond.begin.value != a || bond.id.value != b) continue;
      if (mapped(atom_map_, bond.end.value)) mapped_bonds.push_back(b);
    }
  }
  std::ranges::sort(mapped_bonds);
  mapped_bonds.erase(std::unique(mapped_bonds.begin(), mapped_bonds.end()), mapped_bonds.end());
  // Atoms are taken from the bonds, not from the list, so a listed atom without a bond to another
  // listed one is not copied. Bonds 3-5 and 5-9 give 3,5,5,9, then 3,5,9, which become atoms 0, 1
  // and 2.
  std::vector<std::uint64_t> ends;
  for (const std::uint64_t b : mapped_bonds) {
    ends.push_back(topology.bonds[b].begin.value);
    ends.push_back(topology.bonds[b].end.value);
  }
  std::ranges::sort(ends);
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  // The marks must go before real indices are written. A listed atom that is no bond end would
  // otherwise keep its 0 and be taken for new atom 0.
  for (const std::uint64_t a : mapped_atoms) atom_map_[a].reset();

  WriterComponent result;
  std::vector<model::Atom> atoms;
  for (const std::uint64_t a : ends) {
    const model::Atom& row = topology.atoms[a];
    model::Atom atom = row;
    atom.id = model::AtomId(atoms.size());
    if (auto cleared = model::clear_computed_props(atom.body.props); !cleared) {
      return std::unexpected(
          preparation_error(cleared.error().message(), errors::AnyError(cleared.error())));
    }
    atom_map_[a] = atoms.size();
    result.atom_new_to_old.push_back(a);
    atoms.push_back(std::move(atom));
  }
  // The atoms now mapped are the bond ends; the clearing walks them.
  mapped_atoms = ends;
  std::vector<model::Bond> bonds;
  for (const std::uint64_t b : mapped_bonds) {
    const model::Bond& row = topology.bonds[b];
    model::Bond bond = row;
    bond.id = model::BondId(bonds.size());
    // Both lookups are certain to find a value, since every end of a mapped bond was numbered in
    // the loop above.
    bond.begin = model::AtomId(*atom_map_[row.begin.value]);
    bond.end = model::AtomId(*atom_map_[row.end.value]);
    if (auto cleared = model::clear_computed_props(bond.properties); !cleared) {
      return std::unexpected(
          preparation_error(cleared.error().message(), errors::AnyError(cleared.error())));
    }
    carry_stereo_atoms(topology, row, atom_map_, bond);
    // carry_stereo_atoms may drop a reference that has no substitute. Cis and trans have no
    // meaning without one reference at each end, so the extraction fails instead of returning such
    // a bond.
    if ((bond.stereo == BondStereo::Cis || bond.stereo == BondStereo::Trans) &&
        bond.stereo_atoms.size() != 2) {
      return std::unexpected(preparation_error(
          "bond property operation failed: CIS/TRANS bond stereo requires two reference atoms"));
    }
    bond_map_[b] = bonds.size();
    result.bond_new_to_old.push_back(b);
    bonds.push_back(std::move(bond));
  }
  for (model::Atom& atom : atoms) {
    if (auto remapped = model::remap_template_attachment_order(atom, atom_map_); !remapped) {
      return std::unexpected(
          preparation_error(remapped.error().message(), errors::AnyError(remapped.error())));
    }
  }
  auto substance_groups = carry_substance_groups(ends, /*strict=*/false);
  if (!substance_groups) return std::unexpected(std::move(substance_groups.error()));
  std::vector<model::StereoGroup> stereo_groups;
  if (!topology.stereo_groups.empty()) {
    // Plain bool rows, all set but for the component's rows: the group
    // remapping reads contiguous flags.
    if (!removed_atoms_) {
      removed_atoms_.reset(new bool[n]);
      removed_bonds_.reset(new bool[m]);
      std::fill_n(removed_atoms_.get(), n, true);
      std::fill_n(removed_bonds_.get(), m, true);
    }
    // The removed flags must agree with the maps: false for exactly the rows that were copied. The
    // guard sets them back on return, including the error return inside the loop.
    for (const std::uint64_t a : ends) removed_atoms_[a] = false;
    for (const std::uint64_t b : mapped_bonds) removed_bonds_[b] = false;
    for (const std::uint64_t g : candidate_groups(stereo_group_index(), ends)) {
      auto carried = model::remap_stereo_group(
          topology.stereo_groups[g], std::span<const bool>(removed_atoms_.get(), n),
          std::span<const bool>(removed_bonds_.get(), m), atom_map_, bond_map_);
      if (!carried) return std::unexpected(stereo_group_error(carried.error()));
      // There are two layers: the outer one reports failure, and an empty inner one means the
      // group has nothing to carry into this component.
      if (*carried) stereo_groups.push_back(std::move(**carried));
    }
  }
  auto block = model::topology_from_rows(std::move(atoms), std::move(bonds),
                                         std::move(*substance_groups), std::move(stereo_groups));
  if (!block) return std::unexpected(topology_error(block.error()));
  result.topology = std::move(*block);
  return result;
}

std::expected<WriterComponent, TextError> WriterComponentExtractor::extract(
    std::span<const std::uint64_t> atoms) {
  // One atom needs its own path because extract_larger finds atoms only through bonds and would
  // lose it. An empty list goes to extract_larger, where nothing gets mapped.
  if (atoms.size() == 1) return extract_single_atom(atoms[0]);
  return extract_larger(atoms);
}

std::expected<WriterComponent, TextError> extract_writer_component(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms) {
  // The maps and group indexes are built for this call alone and then discarded. To extract
  // several components of one topology, keep a single extractor instead.
  WriterComponentExtractor extractor(topology);
  return extractor.extract(atoms);
}

}  // namespace tarvex::core
