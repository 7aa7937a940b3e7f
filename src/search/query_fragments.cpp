/*
 * Flood-fills the query graph into connected components, then rebuilds each one as a graph with
 * dense ids of its own. A lone component skips the rebuild and is copied whole. For the others,
 * one remap table is filled first and then drives everything else: atoms, bonds, stereo atoms,
 * conformer rows and groups are all renumbered through it. The choice between the reduced and the
 * full form is made before any output is built and affects only groups and graph properties. The
 * first component that fails ends the whole split with its error.
 */
#include "search/query_fragments.hpp"

#include <algorithm>

#include "model/commit.hpp"
#include "model/query_validation.hpp"
#include "smarts/smarts_hydrogens.hpp"
#include "search/compiled_query.hpp"

namespace tarvex::search {
namespace {

using Map = std::vector<std::optional<std::uint64_t>>;

// Two-way numbering between the source graph and one fragment. The maps go from source index to
// fragment index, with nullopt for anything outside; the source lists go back. For atoms {1, 3} of
// a four-atom graph, atom_map is {null, 0, null, 1} and atom_sources is {1, 3}. Both directions
// must be filled together, since a fragment index is the length of the source list just before the
// push.
struct FragmentRemap {
  Map atom_map;
  std::vector<std::uint64_t> atom_sources;
  Map bond_map;
  std::vector<std::uint64_t> bond_sources;
};

// Other counts as not chiral here, so an atom tagged that way does not keep its component out of
// the reduced form.
bool chiral(model::ChiralTag tag) {
  return tag != model::ChiralTag::Unspecified && tag != model::ChiralTag::Other;
}

bool stereo_bond(model::BondStereo stereo) {
  return stereo != model::BondStereo::None && stereo != model::BondStereo::Any;
}

// An index past the end of the map reads as unmapped, so callers may pass ids that were never
// range-checked.
bool mapped(const Map& map, std::uint64_t index) { return index < map.size() && map[index]; }

// Keeps the order of the input and drops ids that have no image, so the result can be shorter than
// the input.
template <class Id>
std::vector<Id> mapped_ids(const std::vector<Id>& ids, const Map& map) {
  std::vector<Id> out;
  for (Id id : ids) {
    if (mapped(map, id.value)) out.push_back(Id(*map[id.value]));
  }
  return out;
}

// Whether the fragment goes over in the reduced form.
bool reduced_form(const model::QueryGraph& graph, const FragmentRemap& remap,
                  std::size_t fragment_count) {
  // A single atom is reduced whatever its chirality or group membership, and however many
  // components there are.
  if (remap.atom_sources.size() == 1) return true;
  // With three components a plain two-atom fragment still takes the full form; with four, the same
  // fragment goes on to the checks below.
  if (fragment_count < 4) return false;
  for (std::uint64_t atom : remap.atom_sources) {
    if (chiral(graph.atoms[atom].body.chiral_tag)) return false;
  }
  for (std::uint64_t bond : remap.bond_sources) {
    if (stereo_bond(graph.bonds[bond].bond.stereo)) return false;
  }
  // One member inside the fragment is enough to force the full form, even if the rest of the group
  // lies in other components.
  for (const model::StereoGroup& group : graph.stereo_groups) {
    for (model::AtomId atom : group.atoms) {
      if (mapped(remap.atom_map, atom.value)) return false;
    }
    for (model::BondId bond : group.bonds) {
      if (mapped(remap.bond_map, bond.value)) return false;
    }
  }
  for (const model::SubstanceGroup& group : graph.substance_groups) {
    for (model::AtomId atom : group.atoms) {
      if (mapped(remap.atom_map, atom.value)) return false;
    }
    for (model::AtomId atom : group.parent_atoms) {
      if (mapped(remap.atom_map, atom.value)) return false;
    }
  }
  return true;
}

// Expects atoms in ascending order and closed under bonds, as query_fragment_ids delivers them;
// the position of an atom in that list becomes its new id.
std::expected<model::QueryGraph, SmartsParseError> fragment_graph(
    const model::QueryGraph& graph, const std::vector<std::uint64_t>& atoms,
    std::size_t fragment_index, std::size_t fragment_count) {
  FragmentRemap remap;
  remap.atom_map.assign(graph.atoms.size(), std::nullopt);
  remap.bond_map.assign(graph.bonds.size(), std::nullopt);
  for (std::uint64_t atom : atoms) {
    remap.atom_map[atom] = remap.atom_sources.size();
    remap.atom_sources.push_back(atom);
  }
  // Bonds keep their source order and are numbered from 0. The bond id doubles as an index into
  // graph.bonds further down, so ids must equal row positions.
  for (const model::QueryBond& row : graph.bonds) {
    if (mapped(remap.atom_map, row.bond.begin.value) && mapped(remap.atom_map, row.bond.end.value)) {
      if (row.bond.id.value < remap.bond_map.size()) {
        remap.bond_map[row.bond.id.value] = remap.bond_sources.size();
      }
      remap.bond_sources.push_back(row.bond.id.value);
    }
  }
  const bool reduced = reduced_form(graph, remap, fragment_count);
  model::QueryGraph out;
  for (std::size_t i = 0; i < remap.atom_sources.size(); ++i) {
    const std::uint64_t source = remap.atom_sources[i];
    model::QueryAtom atom = graph.atoms[source];
    atom.id = model::AtomId(i);
    // The attachment order refers to other atoms by index and needs the same renumbering. The body
    // is moved into a temporary Atom for the call and must be moved back, because the property
    // clearing below and the push into the output both use it.
    if (atom.body.template_attachment_order) {
      model::Atom carrier{atom.id, atom.atomic_number, std::move(atom.body)};
      auto remapped = model::remap_template_attachment_order(carrier, remap.atom_map);
      atom.body = std::move(carrier.body);
      if (!remapped) {
        return std::unexpected(
            SmartsParseError::TemplateAttachmentRemap{source, std::move(remapped.error())});
      }
    }
    // Drops computed properties, so values derived on the whole graph do not travel with the
    // piece.
    if (auto cleared = model::clear_computed_props(atom.body.props); !cleared) {
      return std::unexpected(SmartsParseError::AtomProperty{std::move(cleared.error())});
    }
    out.atoms.push_back(std::move(atom));
  }
  for (std::size_t i = 0; i < remap.bond_sources.size(); ++i) {
    model::QueryBond bond = graph.bonds[remap.bond_sources[i]];
    const auto begin = remap.atom_map[bond.bond.begin.value];
    const auto end = remap.atom_map[bond.bond.end.value];
    if (!begin) return std::unexpected(SmartsParseError::Parse{std::string("retained fragment bond has absent begin")});
    if (!end) return std::unexpected(SmartsParseError::Parse{std::string("retained fragment bond has absent end")});
    bond.bond.id = model::BondId(i);
    bond.bond.begin = model::AtomId(*begin);
    bond.bond.end = model::AtomId(*end);
    std::vector<model::AtomId> stereo_atoms;
    // Stereo atoms survive as a pair or not at all. If either one is outside the fragment, or the
    // bond does not have exactly two, the list is set to empty rather than left holding source
    // indices.
    if (bond.bond.stereo_atoms.size() == 2 && mapped(remap.atom_map, bond.bond.stereo_atoms[0].value) &&
        mapped(remap.atom_map, bond.bond.stereo_atoms[1].value)) {
      stereo_atoms = {model::AtomId(*remap.atom_map[bond.bond.stereo_atoms[0].value]),
                      model::AtomId(*remap.atom_map[bond.bond.stereo_atoms[1].value])};
    }
    model::set_bond_stereo_atoms(bond.bond, std::move(stereo_atoms));
    if (auto cleared = model::clear_computed_props(bond.bond.properties); !cleared) {
      return std::unexpected(SmartsParseError::BondProperty{std::move(cleared.error())});
    }
    out.bonds.push_back(std::move(bond));
  }
  // Conformers cut to the fragment's atoms; no stored interleaving.
  out.conformers.conformers_2d = graph.conformers.conformers_2d;
  out.conformers.conformers_3d = graph.conformers.conformers_3d;
  // Rows are gathered in atom_sources order, so row k belongs to fragment atom k as long as the
  // source conformer has a row for each atom; atoms past its end add no row.
  for (auto& conformer : out.conformers.conformers_2d) {
    decltype(conformer.coordinates) rows;
    for (std::uint64_t atom : remap.atom_sources) {
      if (atom < conformer.coordinates.size()) rows.push_back(conformer.coordinates[atom]);
    }
    conformer.coordinates = std::move(rows);
  }
  for (auto& conformer : out.conformers.conformers_3d) {
    decltype(conformer.coordinates) rows;
    for (std::uint64_t atom : remap.atom_sources) {
      if (atom < conformer.coordinates.size()) rows.push_back(conformer.coordinates[atom]);
    }
    conformer.coordinates = std::move(rows);
  }
  // Substance groups are held aside here by both branches and attached only after the graph has
  // passed validation.
  std::vector<model::SubstanceGroup> groups;
  if (reduced) {
    std::vector<model::StereoGroup> kept;
    for (const model::StereoGroup& group : graph.stereo_groups) {
      // An empty list passes by itself, but a non-empty one needs at least one member inside. For
      // a lone atom without bonds, a group listing that atom and no bonds is kept, while a group
      // listing that atom and some bond is dropped.
      const bool atoms_ok =
          group.atoms.empty() || std::any_of(group.atoms.begin(), group.atoms.end(), [&](model::AtomId a) {
            return mapped(remap.atom_map, a.value);
          });
      const bool bonds_ok =
          group.bonds.empty() || std::any_of(group.bonds.begin(), group.bonds.end(), [&](model::BondId b) {
            return mapped(remap.bond_map, b.value);
          });
      if (atoms_ok && bonds_ok) kept.push_back(group);
    }
    auto remapped = smarts::remap_stereo_groups_after_removal(kept, remap.atom_map, remap.bond_map);
    if (!remapped) return std::unexpected(std::move(remapped.error()));
    auto merged = model::merge_absolute_stereo_groups(std::move(*remapped));
    if (!merged) return std::unexpected(SmartsParseError::StereoGroup{std::move(merged.error())});
    out.stereo_groups = std::move(*merged);
    for (const model::SubstanceGroup& group : graph.substance_groups) {
      // Stricter than the stereo filter: a single outside member rejects the group. Empty lists
      // pass, so a group with no members at all is copied into each reduced fragment.
      auto inside = [&](const auto& ids, const Map& map) {
        return std::all_of(ids.begin(), ids.end(),
                           [&](const auto& id) { return mapped(map, id.value); });
      };
      if (!inside(group.atoms, remap.atom_map) || !inside(group.bonds, remap.bond_map) ||
          !inside(group.parent_atoms, remap.atom_map)) {
        continue;
      }
      model::SubstanceGroup copy = group;
      copy.atoms = mapped_ids(group.atoms, remap.atom_map);
      copy = model::sgroup_with_bonds(std::move(copy), mapped_ids(group.bonds, remap.bond_map));
      copy.parent_atoms = mapped_ids(group.parent_atoms, remap.atom_map);
      // Ids are renumbered from 0 over the groups kept, so skipped groups leave no gaps.
      copy.id = model::SubstanceGroupId(groups.size());
      groups.push_back(std::move(copy));
    }
  } else {
    // The full form hands over the groups unfiltered, leaving it to the remap functions to deal
    // with members outside the fragment.
    auto remapped =
        smarts::remap_stereo_groups_after_removal(graph.stereo_groups, remap.atom_map, remap.bond_map);
    if (!remapped) return std::unexpected(std::move(remapped.error()));
    out.stereo_groups = std::move(*remapped);
    auto sgroups =
        smarts::remap_query_substance_groups(graph.substance_groups, remap.atom_map, remap.bond_map);
    if (!sgroups) return std::unexpected(std::move(sgroups.error()));
    groups = std::move(*sgroups);
    out.props = graph.props;
  }
  // Prefixes the message with the component's index, counted from 0, so the third component
  // reports "agent component 2: ...".
  auto fail = [fragment_index](const model::QueryGraphError& error) {
    return SmartsParseError::Parse{"agent component " + std::to_string(fragment_index) + ": " +
                                   error.message()};
  };
  if (auto valid = model::validate_query_graph(out); !valid) {
    return std::unexpected(fail(valid.error()));
  }
  if (auto set = model::set_substance_groups(out, std::move(groups)); !set) {
    return std::unexpected(fail(set.error()));
  }
  return out;
}

}  // namespace

// Depth-first search with an explicit stack, so a long chain cannot exhaust the call stack. With
// atoms 0, 1, 2 and one bond 0-2, components are {0, 2} and {1}, and component_of is {0, 1, 0}.
QueryFragments query_fragment_ids(const model::QueryGraph& graph) {
  QueryFragments fragments;
  const std::size_t n = graph.atoms.size();
  constexpr std::uint64_t kNone = ~std::uint64_t{0};
  fragments.component_of.assign(n, kNone);
  const model::Adjacency rows = query_neighbor_rows(graph);
  std::vector<std::uint64_t> stack;
  for (std::uint64_t start = 0; start < n; ++start) {
    if (fragments.component_of[start] != kNone) continue;
    const std::uint64_t component = fragments.components.size();
    std::vector<std::uint64_t> members;
    stack.push_back(start);
    // component_of doubles as the visited mark. It is set when an atom is pushed, not when it is
    // popped, so rings cannot put an atom on the stack twice.
    fragments.component_of[start] = component;
    while (!stack.empty()) {
      const std::uint64_t atom = stack.back();
      stack.pop_back();
      members.push_back(atom);
      for (const auto& entry : model::adjacency_neighbors(rows, atom)) {
        const std::uint64_t next = entry.neighbor.value;
        if (fragments.component_of[next] != kNone) continue;
        fragments.component_of[next] = component;
        stack.push_back(next);
      }
    }
    // The stack yields members in visiting order; sorting restores the ascending order that
    // fragment numbering relies on.
    std::sort(members.begin(), members.end());
    fragments.components.push_back(std::move(members));
  }
  return fragments;
}

std::expected<std::vector<model::QueryGraph>, SmartsParseError> query_graph_fragments(
    const model::QueryGraph& graph) {
  const QueryFragments fragments = query_fragment_ids(graph);
  std::vector<model::QueryGraph> out;
  // A graph without atoms gives an empty list, not one empty fragment.
  if (fragments.components.empty()) return out;
  if (fragments.components.size() == 1) {
    out.push_back(model::copy_query_graph(graph, false));
    return out;
  }
  for (std::size_t i = 0; i < fragments.components.size(); ++i) {
    auto fragment = fragment_graph(graph, fragments.components[i], i, fragments.components.size());
    if (!fragment) return std::unexpected(std::move(fragment.error()));
    out.push_back(std::move(*fragment));
  }
  return out;
}

SmartsParseError cx_atom_count_overflow_error() {
  return SmartsParseError::CxSmiles{std::string("CX atom count exceeds source unsigned32 domain")};
}

SmartsParseError cx_cursor_overflow_error() {
  return SmartsParseError::CxSmiles{std::string("CX source cursor exceeds the counted extension")};
}

}  // namespace tarvex::search
