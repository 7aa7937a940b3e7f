#include "core/stereo/canon_stereo_groups.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/stereo/chiral_inversion.hpp"
#include "core/values/property_numeric.hpp"

namespace tarvex::core {
namespace {

using errors::ForeignError;
using model::BondStereo;
using model::ChiralTag;

constexpr std::string_view kChiralPermutation = "_chiralPermutation";

ForeignError smiles_error(std::string variant, std::string message,
                          std::optional<errors::AnyError> source) {
  return ForeignError("SmilesError", std::move(variant), std::move(message), std::move(source));
}

// Replaces the atom's permutation number p (its "_chiralPermutation"
// property when present, else its field) by table[p], 0 outside the table.
std::expected<void, ForeignError> invert_permutation(model::Atom& atom,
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
std::expected<void, ForeignError> invert_atom(model::Atom& atom) {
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

std::expected<StereoGroupMap, errors::SmilesError> canonicalize_stereo_groups(
    model::TopologyBlock& topology, std::span<const std::uint64_t> ranks) {
  StereoGroupMap group_map;
  if (topology.stereo_groups.empty()) return group_map;
  std::vector<model::StereoGroup> rebuilt;
  rebuilt.reserve(topology.stereo_groups.size());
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
    bool invert = false;
    if (!atoms.empty()) {
      invert = atoms[0].index() < topology.atoms.size() &&
               topology.atoms[atoms[0].index()].body.chiral_tag != ChiralTag::TetrahedralCcw;
    } else if (!bonds.empty()) {
      invert = bonds[0].index() < topology.bonds.size() &&
               topology.bonds[bonds[0].index()].stereo != BondStereo::AtropCcw;
    }
    if (invert) {
      for (const model::AtomId atom : atoms) {
        if (atom.index() >= topology.atoms.size()) continue;
        if (auto inverted = invert_atom(topology.atoms[atom.index()]); !inverted) {
          return std::unexpected(std::move(inverted.error()));
        }
      }
      for (const model::BondId bond : bonds) {
        if (bond.index() < topology.bonds.size()) invert_bond(topology.bonds[bond.index()]);
      }
    }
    if (!atoms.empty()) group_map[atoms[0].value] = rebuilt.size();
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
