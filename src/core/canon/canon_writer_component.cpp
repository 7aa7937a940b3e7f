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

TextError preparation_error(std::string inner, std::optional<errors::AnyError> source = {}) {
  return smiles_error("WriterStereo", std::string(kPreparationFailed) + inner, std::move(source));
}

TextError stereo_group_error(const model::StereoGroupMemberError& error) {
  return smiles_error("StereoGroup", error.message(), errors::AnyError(error));
}

TextError topology_error(const model::TopologyError& error) {
  if (const auto* group = error.get_if<model::TopologyError::StereoGroup>()) {
    return stereo_group_error(group->source);
  }
  return preparation_error(error.message(), errors::AnyError(error));
}

bool mapped(const OptionalIndexMap& map, std::uint64_t index) {
  return index < map.size() && map[index].has_value();
}

// Substance groups whose every reference was copied, pruned until every
// survivor's parent survives too, renumbered in their old order. With
// `strict`, a survivor that cannot be renumbered is an error.
std::expected<std::vector<model::SubstanceGroup>, TextError> carry_substance_groups(
    const model::TopologyBlock& topology, const OptionalIndexMap& atom_map,
    const OptionalIndexMap& bond_map, bool strict) {
  const std::size_t count = topology.substance_groups.size();
  std::vector<bool> survives(count, false);
  for (std::size_t g = 0; g < count; ++g) {
    survives[g] = model::substance_group_survives(topology.substance_groups[g], atom_map, bond_map);
  }
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (std::size_t g = 0; g < count; ++g) {
      if (!survives[g]) continue;
      const auto& parent = topology.substance_groups[g].parent;
      if (parent && (parent->value >= count || !survives[parent->value])) {
        survives[g] = false;
        dropped = true;
      }
    }
  }
  OptionalIndexMap group_map(count);
  std::uint64_t next = 0;
  for (std::size_t g = 0; g < count; ++g) {
    if (survives[g]) group_map[g] = next++;
  }
  std::vector<model::SubstanceGroup> carried;
  for (std::size_t g = 0; g < count; ++g) {
    if (!survives[g]) continue;
    auto remapped = model::remap_substance_group_through_index_maps(
        topology.substance_groups[g], model::SubstanceGroupId(*group_map[g]), atom_map, bond_map,
        group_map);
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

std::expected<WriterComponent, TextError> extract_single_atom(
    const model::TopologyBlock& topology, std::uint64_t a,
    std::span<const std::uint8_t> atom_mask) {
  const std::uint64_t n = topology.atoms.size();
  if (a >= n)
    return std::unexpected(
        preparation_error("atom index " + std::to_string(a) + " is out of range"));
  OptionalIndexMap atom_map(n);
  atom_map[a] = 0;
  model::Atom atom = topology.atoms[a];
  atom.id = model::AtomId(0);
  if (auto cleared = model::clear_computed_props(atom.body.props); !cleared) {
    return std::unexpected(
        smiles_error("AtomProperty", "atom property operation failed: " + cleared.error().message(),
                     errors::AnyError(cleared.error())));
  }
  if (auto remapped = model::remap_template_attachment_order(atom, atom_map); !remapped) {
    return std::unexpected(
        preparation_error(remapped.error().message(), errors::AnyError(remapped.error())));
  }
  const auto is_selected = [&](model::AtomId member) {
    return member.index() < atom_mask.size() && atom_mask[member.index()] == 1;
  };
  std::vector<model::StereoGroup> stereo_groups;
  for (const model::StereoGroup& group : topology.stereo_groups) {
    if (!group.bonds.empty()) continue;
    std::vector<model::AtomId> members;
    for (const model::AtomId member : group.atoms) {
      if (is_selected(member)) members.emplace_back(0);
    }
    if (!group.atoms.empty() && members.empty()) continue;
    auto made = model::new_stereo_group(group.kind, std::move(members), {});
    if (!made) return std::unexpected(stereo_group_error(made.error()));
    made->id = group.id;
    made->write_id = group.write_id;
    stereo_groups.push_back(std::move(*made));
  }
  auto substance_groups =
      carry_substance_groups(topology, atom_map, OptionalIndexMap(topology.bonds.size()),
                             /*strict=*/true);
  if (!substance_groups) return std::unexpected(std::move(substance_groups.error()));
  std::vector<model::Atom> atoms;
  atoms.push_back(std::move(atom));
  auto block = model::topology_from_rows(std::move(atoms), {}, std::move(*substance_groups),
                                         std::move(stereo_groups));
  if (!block) return std::unexpected(topology_error(block.error()));
  return WriterComponent{std::move(*block), {a}, {}};
}

// Carries a bond's stereo reference atoms into the component: a reference
// that was not copied is replaced by another copied neighbour of the same
// bond end (which flips cis and trans), or dropped when there is none.
void carry_stereo_atoms(const model::TopologyBlock& topology, const model::Bond& source,
                        const OptionalIndexMap& atom_map, model::Bond& bond) {
  bond.stereo_atoms.clear();
  const std::array<model::AtomId, 2> ends{source.begin, source.end};
  for (std::size_t k = 0; k < source.stereo_atoms.size(); ++k) {
    const model::AtomId reference = source.stereo_atoms[k];
    if (mapped(atom_map, reference.value)) {
      bond.stereo_atoms.emplace_back(*atom_map[reference.value]);
      continue;
    }
    if (k >= 2) continue;
    const model::AtomId end = ends[k];
    const model::AtomId other = ends[1 - k];
    std::optional<std::uint64_t> replacement;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, end)) {
      if (entry.neighbor == other || entry.neighbor == reference) continue;
      if (mapped(atom_map, entry.neighbor.value)) {
        replacement = *atom_map[entry.neighbor.value];
        break;
      }
    }
    if (!replacement) continue;
    bond.stereo_atoms.emplace_back(*replacement);
    if (bond.stereo == BondStereo::Cis) {
      bond.stereo = BondStereo::Trans;
    } else if (bond.stereo == BondStereo::Trans) {
      bond.stereo = BondStereo::Cis;
    }
  }
}

std::expected<WriterComponent, TextError> extract_larger_component(
    const model::TopologyBlock& topology, std::span<const std::uint8_t> atom_mask) {
  const std::uint64_t n = topology.atoms.size();
  const std::uint64_t m = topology.bonds.size();
  const auto in_mask = [&](model::AtomId atom) {
    return atom.index() < atom_mask.size() && atom_mask[atom.index()] != 0;
  };
  std::vector<bool> bond_selected(m, false);
  std::vector<bool> atom_selected(n, false);
  for (const model::Bond& bond : topology.bonds) {
    if (!in_mask(bond.begin) || !in_mask(bond.end) || bond.id.value >= m) continue;
    bond_selected[bond.id.value] = true;
    if (bond.begin.value < n) atom_selected[bond.begin.value] = true;
    if (bond.end.value < n) atom_selected[bond.end.value] = true;
  }
  WriterComponent result;
  OptionalIndexMap atom_map(n);
  std::vector<model::Atom> atoms;
  for (const model::Atom& row : topology.atoms) {
    if (row.id.value >= n || !atom_selected[row.id.value]) continue;
    model::Atom atom = row;
    atom.id = model::AtomId(atoms.size());
    if (auto cleared = model::clear_computed_props(atom.body.props); !cleared) {
      return std::unexpected(
          preparation_error(cleared.error().message(), errors::AnyError(cleared.error())));
    }
    atom_map[row.id.value] = atoms.size();
    result.atom_new_to_old.push_back(row.id.value);
    atoms.push_back(std::move(atom));
  }
  OptionalIndexMap bond_map(m);
  std::vector<model::Bond> bonds;
  for (const model::Bond& row : topology.bonds) {
    if (row.id.value >= m || !bond_selected[row.id.value]) continue;
    model::Bond bond = row;
    bond.id = model::BondId(bonds.size());
    bond.begin = model::AtomId(*atom_map[row.begin.value]);
    bond.end = model::AtomId(*atom_map[row.end.value]);
    if (auto cleared = model::clear_computed_props(bond.properties); !cleared) {
      return std::unexpected(
          preparation_error(cleared.error().message(), errors::AnyError(cleared.error())));
    }
    carry_stereo_atoms(topology, row, atom_map, bond);
    if ((bond.stereo == BondStereo::Cis || bond.stereo == BondStereo::Trans) &&
        bond.stereo_atoms.size() != 2) {
      return std::unexpected(preparation_error(
          "bond property operation failed: CIS/TRANS bond stereo requires two reference atoms"));
    }
    bond_map[row.id.value] = bonds.size();
    result.bond_new_to_old.push_back(row.id.value);
    bonds.push_back(std::move(bond));
  }
  for (model::Atom& atom : atoms) {
    if (auto remapped = model::remap_template_attachment_order(atom, atom_map); !remapped) {
      return std::unexpected(
          preparation_error(remapped.error().message(), errors::AnyError(remapped.error())));
    }
  }
  auto substance_groups = carry_substance_groups(topology, atom_map, bond_map, /*strict=*/false);
  if (!substance_groups) return std::unexpected(std::move(substance_groups.error()));
  // Plain bool arrays: the group remapping reads contiguous flags.
  std::unique_ptr<bool[]> removed_atom_flags(new bool[n]);
  std::unique_ptr<bool[]> removed_bond_flags(new bool[m]);
  for (std::uint64_t a = 0; a < n; ++a) removed_atom_flags[a] = !atom_map[a].has_value();
  for (std::uint64_t b = 0; b < m; ++b) removed_bond_flags[b] = !bond_map[b].has_value();
  std::vector<model::StereoGroup> stereo_groups;
  for (const model::StereoGroup& group : topology.stereo_groups) {
    auto carried = model::remap_stereo_group(
        group, std::span<const bool>(removed_atom_flags.get(), n),
        std::span<const bool>(removed_bond_flags.get(), m), atom_map, bond_map);
    if (!carried) return std::unexpected(stereo_group_error(carried.error()));
    if (*carried) stereo_groups.push_back(std::move(**carried));
  }
  auto block = model::topology_from_rows(std::move(atoms), std::move(bonds),
                                         std::move(*substance_groups), std::move(stereo_groups));
  if (!block) return std::unexpected(topology_error(block.error()));
  result.topology = std::move(*block);
  return result;
}

}  // namespace

std::expected<WriterComponent, TextError> extract_writer_component(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms,
    std::span<const std::uint8_t> atom_mask) {
  if (atoms.size() == 1) return extract_single_atom(topology, atoms[0], atom_mask);
  return extract_larger_component(topology, atom_mask);
}

}  // namespace tarvex::core
