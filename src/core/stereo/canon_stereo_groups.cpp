#include "core/stereo/canon_stereo_groups.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/canon/stereo_group_forms.hpp"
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

}  // namespace

std::vector<std::uint64_t> invertible_stereo_groups(const model::TopologyBlock& topology) {
  return invertible_stereo_groups(topology.atoms, topology.adjacency, topology.stereo_groups);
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
    model::TopologyBlock& topology, std::span<const std::uint64_t> ranks,
    const AtomRingSystems* systems) {
  StereoGroupMap group_map;
  if (topology.stereo_groups.empty()) return group_map;
  std::vector<model::StereoGroup> rebuilt;
  rebuilt.reserve(topology.stereo_groups.size());
  std::optional<AtomRingSystems> own_systems;  // found for the first group with atoms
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
      if (systems == nullptr) {
        if (!own_systems) own_systems = atom_ring_systems(topology.atoms.size(), topology.adjacency);
        systems = &*own_systems;
      }
      keep_as_drawn = shares_ring_system_with_other_centre(topology.atoms, atoms, *systems);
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
