#include "core/stereo/canon_stereo_groups.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/stereo/chiral_inversion.hpp"
#include "core/values/property_numeric.hpp"

namespace tarvex::core {
namespace {

using tarvex::TextError;
using model::BondStereo;
using model::ChiralTag;

constexpr std::string_view kChiralPermutation = "_chiralPermutation";
constexpr std::string_view kRingStereoAtoms = "_ringStereoAtoms";

bool is_ring_stereo_atom(const model::Atom& atom) { return atom.body.props.contains(kRingStereoAtoms); }

// The atom's list with the sign of every entry naming `partner` (every
// entry when `partner` is absent) flipped; nothing when the atom has no
// list of signed entries or nothing changed.
std::optional<std::vector<std::int32_t>> flipped_relations(const model::Atom& atom,
                                                           std::optional<std::uint64_t> partner) {
  const model::PropertyValue* value = atom.body.props.get(kRingStereoAtoms);
  const std::vector<std::int32_t>* entries = value == nullptr ? nullptr : value->if_int_vector();
  if (entries == nullptr) return std::nullopt;
  std::vector<std::int32_t> flipped = *entries;
  bool changed = false;
  for (std::int32_t& entry : flipped) {
    // Zero and the most negative value are refused by the writer as they are.
    if (entry == 0 || entry == INT32_MIN) continue;
    const std::uint64_t named = static_cast<std::uint64_t>(entry < 0 ? -entry : entry) - 1;
    if (partner && named != *partner) continue;
    entry = -entry;
    changed = true;
  }
  if (!changed) return std::nullopt;
  return flipped;
}

TextError smiles_error(std::string variant, std::string message,
                          std::optional<errors::AnyError> source) {
  return TextError("SmilesError", std::move(variant), std::move(message), std::move(source));
}

// Replaces the atom's permutation number p (its "_chiralPermutation"
// property when present, else its field) by table[p], 0 outside the table.
std::expected<void, TextError> invert_permutation(model::Atom& atom,
                                                     std::span<const std::uint32_t> table) {
  const auto mirrored = [&](std::uint32_t p) { return p < table.size() ? table[p] : 0U; };
  if (const model::PropertyValue* stored = atom.body.props.get(kChiralPermutation)) {
    auto read = property_value_as_u32(*stored);
    if (!read) {
      return std::unexpected(smiles_error("WriterStereoOrder",
                                          "source stereo order failed: " + read.error().message(),
                                          errors::AnyError(read.error())));
    }
    const std::uint32_t inverted = mirrored(*read);
    model::PropertyValue value =
        stored->kind() == model::PropertyValueKind::Int
            ? model::PropertyValue::int32(static_cast<std::int32_t>(inverted))
            : model::PropertyValue::uint32(inverted);
    if (auto written =
            atom.body.props.insert(model::PropertyText(kChiralPermutation), std::move(value));
        !written) {
      return std::unexpected(smiles_error(
          "WriterStereoOrder", "source stereo order failed: " + written.error().message(),
          errors::AnyError(written.error())));
    }
    return {};
  }
  atom.body.chiral_permutation = mirrored(atom.body.chiral_permutation.value_or(0));
  return {};
}

// A permutation number goes through the writer's own mirroring above, which
// keeps the stored property's kind; CW and CCW swap as everywhere else.
std::expected<void, TextError> invert_atom(model::Atom& atom) {
  const std::span<const std::uint32_t> table = permutation_inversion_table(atom.body.chiral_tag);
  if (!table.empty()) return invert_permutation(atom, table);
  // Only the two tetrahedral senses are left to invert, which cannot fail.
  (void)invert_atom_chirality(atom);
  return {};
}

void invert_bond(model::Bond& bond) {
  if (bond.stereo == BondStereo::AtropCw) {
    bond.stereo = BondStereo::AtropCcw;
  } else if (bond.stereo == BondStereo::AtropCcw) {
    bond.stereo = BondStereo::AtropCw;
  }
}

std::uint64_t rank_at(std::span<const std::uint64_t> ranks, std::uint64_t atom) {
  return atom < ranks.size() ? ranks[atom] : atom;
}

// The ring system of every atom, as a number shared by the atoms that ring
// bonds join (bonds that are no bridge); an atom on no ring is alone in its
// own. One iterative depth-first walk finds the bridges.
std::vector<std::uint64_t> ring_systems(const model::TopologyBlock& topology) {
  const std::uint64_t n = topology.atoms.size();
  constexpr std::uint64_t kUnseen = UINT64_MAX;
  std::vector<std::uint64_t> order(n, kUnseen);
  std::vector<std::uint64_t> low(n, 0);
  std::vector<bool> bridge(topology.bonds.size(), false);
  struct Frame {
    std::uint64_t atom;
    std::uint64_t via_bond;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  std::uint64_t seen = 0;
  for (std::uint64_t root = 0; root < n; ++root) {
    if (order[root] != kUnseen) continue;
    order[root] = low[root] = seen++;
    stack.push_back({root, kUnseen});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const auto row = model::adjacency_neighbors(topology.adjacency, frame.atom);
      if (frame.next < row.size()) {
        const model::AdjacencyEntry entry = row[frame.next++];
        const std::uint64_t next = entry.neighbor.value;
        if (entry.bond.value == frame.via_bond || next >= n) continue;
        if (order[next] == kUnseen) {
          order[next] = low[next] = seen++;
          stack.push_back({next, entry.bond.value});
        } else {
          low[frame.atom] = std::min(low[frame.atom], order[next]);
        }
        continue;
      }
      const Frame done = frame;
      stack.pop_back();
      if (stack.empty()) break;
      const std::uint64_t parent = stack.back().atom;
      low[parent] = std::min(low[parent], low[done.atom]);
      if (low[done.atom] > order[parent] && done.via_bond < bridge.size()) {
        bridge[done.via_bond] = true;
      }
    }
  }
  std::vector<std::uint64_t> system(n, kUnseen);
  std::vector<std::uint64_t> pending;
  for (std::uint64_t start = 0; start < n; ++start) {
    if (system[start] != kUnseen) continue;
    system[start] = start;
    pending.push_back(start);
    while (!pending.empty()) {
      const std::uint64_t atom = pending.back();
      pending.pop_back();
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
        const std::uint64_t next = entry.neighbor.value;
        if (next >= n || system[next] != kUnseen || entry.bond.value >= bridge.size() ||
            bridge[entry.bond.value]) {
          continue;
        }
        system[next] = start;
        pending.push_back(next);
      }
    }
  }
  return system;
}

bool is_tetrahedral_centre(const model::Atom& atom) {
  return atom.body.chiral_tag == ChiralTag::TetrahedralCw ||
         atom.body.chiral_tag == ChiralTag::TetrahedralCcw;
}

// Whether a centre outside the group shares a ring system with one of its
// atoms. The stereo of such a centre can rest on the group's configuration
// (a bridgehead and its partner, a ring carbon whose two ring branches differ
// only by it): inverting the group alone can then make a centre of a
// stereocentre that is none, or the reverse, and the text written in that
// form reads back as another molecule.
bool shares_ring_system_with_other_centre(const model::TopologyBlock& topology,
                                          std::span<const model::AtomId> group,
                                          std::span<const std::uint64_t> systems) {
  std::vector<bool> member(topology.atoms.size(), false);
  std::vector<std::uint64_t> touched;
  for (const model::AtomId atom : group) {
    if (atom.index() >= topology.atoms.size()) continue;
    member[atom.index()] = true;
    touched.push_back(systems[atom.index()]);
  }
  std::ranges::sort(touched);
  for (std::uint64_t a = 0; a < topology.atoms.size(); ++a) {
    if (member[a] || !is_tetrahedral_centre(topology.atoms[a])) continue;
    if (std::ranges::binary_search(touched, systems[a])) return true;
  }
  return false;
}

// Whether canonicalize_stereo_groups may invert the group: an AND or OR
// group with a member that is no ring stereo atom (its pivot) and no centre
// outside it in a ring system of its atoms. `systems` is filled on first use.
bool may_invert(const model::TopologyBlock& topology, const model::StereoGroup& group,
                std::vector<std::uint64_t>& systems) {
  if (group.kind == model::StereoGroupKind::Absolute || group.atoms.empty()) return false;
  const bool has_pivot = std::ranges::any_of(group.atoms, [&](model::AtomId atom) {
    return atom.index() < topology.atoms.size() && !is_ring_stereo_atom(topology.atoms[atom.index()]);
  });
  if (!has_pivot) return false;
  if (systems.empty()) systems = ring_systems(topology);
  return !shares_ring_system_with_other_centre(topology, group.atoms, systems);
}

}  // namespace

std::vector<std::uint64_t> invertible_stereo_groups(const model::TopologyBlock& topology) {
  std::vector<std::uint64_t> positions;
  std::vector<std::uint64_t> systems;
  for (std::uint64_t k = 0; k < topology.stereo_groups.size(); ++k) {
    if (may_invert(topology, topology.stereo_groups[k], systems)) positions.push_back(k);
  }
  return positions;
}

std::expected<void, TextError> invert_stereo_group_members(model::TopologyBlock& topology,
                                                           const model::StereoGroup& group) {
  for (const model::AtomId atom : group.atoms) {
    if (atom.index() >= topology.atoms.size()) continue;
    if (auto inverted = invert_atom(topology.atoms[atom.index()]); !inverted) {
      return std::unexpected(std::move(inverted.error()));
    }
    if (auto kept = invert_ring_stereo_relations(topology, atom.value); !kept) {
      return std::unexpected(smiles_error(
          "AtomProperty", "atom property operation failed: " + kept.error().message(),
          errors::AnyError(kept.error())));
    }
  }
  for (const model::BondId bond : group.bonds) {
    if (bond.index() < topology.bonds.size()) invert_bond(topology.bonds[bond.index()]);
  }
  return {};
}

std::expected<void, model::PropertyStoreError> invert_ring_stereo_relations(
    model::TopologyBlock& topology, std::uint64_t atom) {
  const std::uint64_t n = topology.atoms.size();
  if (atom >= n) return {};
  auto own = flipped_relations(topology.atoms[atom], std::nullopt);
  if (!own) return {};
  for (const std::int32_t entry : *own) {
    if (entry == 0 || entry == INT32_MIN) continue;
    const std::uint64_t partner = static_cast<std::uint64_t>(entry < 0 ? -entry : entry) - 1;
    if (partner >= n || partner == atom) continue;
    if (auto theirs = flipped_relations(topology.atoms[partner], atom)) {
      if (auto written = topology.atoms[partner].body.props.insert(
              model::PropertyText(kRingStereoAtoms), model::PropertyValue::int_vector(std::move(*theirs)));
          !written) {
        return written;
      }
    }
  }
  return topology.atoms[atom].body.props.insert(model::PropertyText(kRingStereoAtoms),
                                                model::PropertyValue::int_vector(std::move(*own)));
}

std::expected<StereoGroupMap, TextError> canonicalize_stereo_groups(
    model::TopologyBlock& topology, std::span<const std::uint64_t> ranks) {
  StereoGroupMap group_map;
  if (topology.stereo_groups.empty()) return group_map;
  std::vector<model::StereoGroup> rebuilt;
  rebuilt.reserve(topology.stereo_groups.size());
  std::vector<std::uint64_t> systems;  // filled for the first group with atoms
  for (const model::StereoGroup& group : topology.stereo_groups) {
    if (group.kind == model::StereoGroupKind::Absolute) {
      rebuilt.push_back(group);
      continue;
    }
    std::vector<model::AtomId> atoms = group.atoms;
    std::stable_sort(atoms.begin(), atoms.end(), [&](model::AtomId a, model::AtomId b) {
      return rank_at(ranks, a.value) < rank_at(ranks, b.value);
    });
    const auto bond_key = [&](model::BondId bond) {
      if (bond.index() >= topology.bonds.size()) return std::pair<std::uint64_t, std::uint64_t>{};
      const model::Bond& row = topology.bonds[bond.index()];
      const std::uint64_t rb = rank_at(ranks, row.begin.value);
      const std::uint64_t re = rank_at(ranks, row.end.value);
      return std::pair{std::max(rb, re), std::min(rb, re)};
    };
    std::vector<model::BondId> bonds = group.bonds;
    std::stable_sort(bonds.begin(), bonds.end(),
                     [&](model::BondId a, model::BondId b) { return bond_key(a) < bond_key(b); });
    // The atom the group is oriented on: its lowest-ranked atom that is no
    // ring stereo atom, whose written tag the ring stereo step leaves alone.
    std::optional<model::AtomId> pivot;
    for (const model::AtomId atom : atoms) {
      if (atom.index() < topology.atoms.size() && is_ring_stereo_atom(topology.atoms[atom.index()])) continue;
      pivot = atom;
      break;
    }
    bool invert = false;
    if (!atoms.empty()) {
      invert = pivot && pivot->index() < topology.atoms.size() &&
               topology.atoms[pivot->index()].body.chiral_tag != ChiralTag::TetrahedralCcw;
    } else if (!bonds.empty()) {
      invert = bonds[0].index() < topology.bonds.size() &&
               topology.bonds[bonds[0].index()].stereo != BondStereo::AtropCcw;
    }
    // A group that shares a ring system with another centre is written as
    // it stands, each member by its own tag.
    bool keep_as_drawn = false;
    if (!atoms.empty()) {
      if (systems.empty()) systems = ring_systems(topology);
      keep_as_drawn = shares_ring_system_with_other_centre(topology, atoms, systems);
    }
    if (keep_as_drawn) invert = false;
    if (invert) {
      const model::StereoGroup members{std::nullopt, 0, group.kind, atoms, bonds};
      if (auto inverted = invert_stereo_group_members(topology, members); !inverted) {
        return std::unexpected(std::move(inverted.error()));
      }
    }
    if (pivot && !keep_as_drawn) group_map[pivot->value] = rebuilt.size();
    auto made = model::new_stereo_group(group.kind, std::move(atoms), std::move(bonds));
    if (!made) {
      return std::unexpected(
          smiles_error("StereoGroup", made.error().message(), errors::AnyError(made.error())));
    }
    rebuilt.push_back(std::move(*made));
  }
  topology.stereo_groups = std::move(rebuilt);
  return group_map;
}

}  // namespace tarvex::core
