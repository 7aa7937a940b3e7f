#include "core/stereo/canon_stereo_groups.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <limits>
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

namespace {

// One AND or OR group in its canonical member order, and what the choice of
// its form found: whether it is to be inverted, the atom it is oriented on
// and whether it is written as drawn.
struct GroupForm {
  std::vector<model::AtomId> atoms;
  std::vector<model::BondId> bonds;
  std::optional<model::AtomId> pivot;
  bool invert = false;
  bool keep_as_drawn = false;
};

// `systems` is read for a group with atoms alone.
GroupForm choose_group_form(const model::TopologyBlock& topology, std::span<const std::uint64_t> ranks,
                            const model::StereoGroup& group, const AtomRingSystems* systems) {
  GroupForm form;
  form.atoms = group.atoms;
  std::stable_sort(form.atoms.begin(), form.atoms.end(), [&](model::AtomId a, model::AtomId b) {
    return rank_at(ranks, a.value) < rank_at(ranks, b.value);
  });
  const auto bond_key = [&](model::BondId bond) {
    if (bond.index() >= topology.bonds.size()) return std::pair<std::uint64_t, std::uint64_t>{};
    const model::Bond& row = topology.bonds[bond.index()];
    const std::uint64_t rb = rank_at(ranks, row.begin.value);
    const std::uint64_t re = rank_at(ranks, row.end.value);
    return std::pair{std::max(rb, re), std::min(rb, re)};
  };
  form.bonds = group.bonds;
  std::stable_sort(form.bonds.begin(), form.bonds.end(),
                   [&](model::BondId a, model::BondId b) { return bond_key(a) < bond_key(b); });
  // The atom the group is oriented on: its lowest-ranked atom that is no
  // ring stereo atom, whose written tag the ring stereo step leaves alone.
  for (const model::AtomId atom : form.atoms) {
    if (atom.index() < topology.atoms.size() && is_ring_stereo_atom(topology.atoms[atom.index()])) continue;
    form.pivot = atom;
    break;
  }
  if (!form.atoms.empty()) {
    form.invert = form.pivot && form.pivot->index() < topology.atoms.size() &&
                  topology.atoms[form.pivot->index()].body.chiral_tag != ChiralTag::TetrahedralCcw;
    // A group that shares a ring system with another centre is written as
    // it stands, each member by its own tag.
    form.keep_as_drawn = shares_ring_system_with_other_centre(topology.atoms, form.atoms, *systems);
  } else if (!form.bonds.empty()) {
    form.invert = form.bonds[0].index() < topology.bonds.size() &&
                  topology.bonds[form.bonds[0].index()].stereo != BondStereo::AtropCcw;
  }
  if (form.keep_as_drawn) form.invert = false;
  return form;
}

// Turns the group over when its form says so and gives it back rebuilt, its
// members in canonical order and its ids reset.
std::expected<model::StereoGroup, TextError> apply_group_form(model::TopologyBlock& topology,
                                                              model::StereoGroupKind kind, GroupForm& form) {
  if (form.invert) {
    const model::StereoGroup members{std::nullopt, 0, kind, form.atoms, form.bonds};
    if (auto inverted = invert_stereo_group_members(topology, members); !inverted) {
      return std::unexpected(std::move(inverted.error()));
    }
  }
  auto made = model::new_stereo_group(kind, std::move(form.atoms), std::move(form.bonds));
  if (!made) {
    return std::unexpected(smiles_error("StereoGroup", made.error().message(), errors::AnyError(made.error())));
  }
  return std::move(*made);
}

bool enters_map(const GroupForm& form) { return form.pivot && !form.keep_as_drawn; }

}  // namespace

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
    if (systems == nullptr && !group.atoms.empty()) {
      own_systems = atom_ring_systems(topology.atoms.size(), topology.adjacency);
      systems = &*own_systems;
    }
    GroupForm form = choose_group_form(topology, ranks, group, systems);
    if (enters_map(form)) group_map[form.pivot->value] = rebuilt.size();
    auto made = apply_group_form(topology, group.kind, form);
    if (!made) return std::unexpected(std::move(made.error()));
    rebuilt.push_back(std::move(*made));
  }
  topology.stereo_groups = std::move(rebuilt);
  return group_map;
}

namespace {

constexpr std::uint64_t kNoPivot = std::numeric_limits<std::uint64_t>::max();

bool is_atropisomer_axis(const model::Bond& bond) {
  return bond.stereo == BondStereo::AtropCw || bond.stereo == BondStereo::AtropCcw;
}

// Whether the same choice, made again over the topology as it now stands,
// would turn `group` (in the form it was given) over with an effect: its
// orienting atom is not CCW, or, for a group of bonds alone, its first bond
// is no CCW axis while some bond of it is an axis (turning bonds none of
// which is an axis changes nothing).
bool turns_again(const model::TopologyBlock& topology, const model::StereoGroup& group,
                 std::uint64_t pivot, bool keep_as_drawn) {
  if (keep_as_drawn) return false;
  if (!group.atoms.empty()) {
    return pivot < topology.atoms.size() &&
           topology.atoms[pivot].body.chiral_tag != ChiralTag::TetrahedralCcw;
  }
  if (group.bonds.empty() || group.bonds[0].index() >= topology.bonds.size()) return false;
  if (topology.bonds[group.bonds[0].index()].stereo == BondStereo::AtropCcw) return false;
  return std::ranges::any_of(group.bonds, [&](model::BondId bond) {
    return bond.index() < topology.bonds.size() && is_atropisomer_axis(topology.bonds[bond.index()]);
  });
}

}  // namespace

void RepeatedStereoGroupForms::KeyedPositions::assign(
    std::vector<std::pair<std::uint64_t, std::uint64_t>> rows) {
  std::ranges::sort(rows);
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  keys.resize(rows.size());
  positions.resize(rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    keys[k] = rows[k].first;
    positions[k] = rows[k].second;
  }
}

std::span<const std::uint64_t> RepeatedStereoGroupForms::KeyedPositions::of(std::uint64_t key) const {
  const auto [first, last] = std::ranges::equal_range(keys, key);
  return std::span<const std::uint64_t>(positions).subspan(
      static_cast<std::size_t>(first - keys.begin()), static_cast<std::size_t>(last - first));
}

std::expected<const StereoGroupMap*, TextError> RepeatedStereoGroupForms::choose(
    model::TopologyBlock& topology, std::span<const std::uint64_t> ranks, const AtomRingSystems& systems) {
  // A list that is not the one the notes speak of is chosen over whole.
  const bool fresh = !started_ || topology.stereo_groups.size() != pivot_.size();
  auto chosen = fresh ? choose_every_group(topology, ranks, systems)
                      : choose_noted_groups(topology, ranks, systems);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  return &map_;
}

std::expected<void, TextError> RepeatedStereoGroupForms::choose_every_group(
    model::TopologyBlock& topology, std::span<const std::uint64_t> ranks, const AtomRingSystems& systems) {
  started_ = false;
  const std::size_t count = topology.stereo_groups.size();
  map_.clear();
  pivot_.assign(count, kNoPivot);
  in_map_.assign(count, 0);
  noted_.assign(count, 0);
  members_noted_.assign(count, 0);
  queued_.assign(count, 0);
  next_.clear();
  member_notes_.clear();
  centre_notes_.clear();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pivots;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> members;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bonds;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ring_systems;
  std::vector<model::StereoGroup> rebuilt;
  rebuilt.reserve(count);
  std::vector<std::uint64_t> turned;
  for (std::uint64_t position = 0; position < count; ++position) {
    const model::StereoGroup& group = topology.stereo_groups[position];
    if (group.kind == model::StereoGroupKind::Absolute) {
      rebuilt.push_back(group);
      continue;
    }
    GroupForm form = choose_group_form(topology, ranks, group, &systems);
    const bool keep_as_drawn = form.keep_as_drawn;
    if (form.pivot) {
      pivot_[position] = form.pivot->value;
      pivots.emplace_back(form.pivot->value, position);
    }
    if (enters_map(form)) {
      map_[form.pivot->value] = position;
      in_map_[position] = 1;
    }
    for (const model::AtomId atom : form.atoms) {
      members.emplace_back(atom.value, position);
      if (atom.index() < systems.number.size()) ring_systems.emplace_back(systems.number[atom.index()], position);
    }
    if (form.atoms.empty()) {
      for (const model::BondId bond : form.bonds) bonds.emplace_back(bond.value, position);
    }
    if (form.invert) turned.push_back(position);
    auto made = apply_group_form(topology, group.kind, form);
    if (!made) return std::unexpected(std::move(made.error()));
    rebuilt.push_back(std::move(*made));
    if (turns_again(topology, rebuilt.back(), pivot_[position], keep_as_drawn)) look_again(position);
  }
  topology.stereo_groups = std::move(rebuilt);
  by_pivot_.assign(std::move(pivots));
  by_member_.assign(std::move(members));
  by_bond_.assign(std::move(bonds));
  by_system_.assign(std::move(ring_systems));
  // A group turned over changed the tags its members give the earlier
  // groups they orient, which this choice had looked at already.
  for (const std::uint64_t position : turned) {
    const model::StereoGroup& group = topology.stereo_groups[position];
    for (const model::AtomId atom : group.atoms) {
      for (const std::uint64_t other : by_pivot_.of(atom.value)) {
        if (other < position) look_again(other);
      }
    }
    for (const model::BondId bond : group.bonds) {
      for (const std::uint64_t other : by_bond_.of(bond.value)) {
        if (other < position) look_again(other);
      }
    }
  }
  started_ = true;
  return {};
}

std::expected<void, TextError> RepeatedStereoGroupForms::choose_noted_groups(
    model::TopologyBlock& topology, std::span<const std::uint64_t> ranks, const AtomRingSystems& systems) {
  for (const std::uint64_t position : member_notes_) {
    members_noted_[position] = 0;
    for (const model::AtomId atom : topology.stereo_groups[position].atoms) note_tag(atom.value);
  }
  member_notes_.clear();
  for (const std::uint64_t atom : centre_notes_) {
    if (atom >= systems.number.size()) continue;
    for (const std::uint64_t position : by_system_.of(systems.number[atom])) look_again(position);
  }
  centre_notes_.clear();

  // The noted groups in list order, as a choice over every group meets
  // them. Turning one over changes the tags its members give the groups
  // they orient: a later group is looked at in this choice, an earlier one
  // in the next.
  std::vector<std::uint64_t> queue;
  queue.swap(next_);
  for (const std::uint64_t position : queue) noted_[position] = 0;
  std::vector<std::uint8_t>& queued = queued_;
  for (const std::uint64_t position : queue) queued[position] = 1;
  std::ranges::make_heap(queue, std::greater{});
  const auto reached = [&](std::uint64_t other, std::uint64_t position) {
    if (other > position) {
      if (queued[other] != 0) return;
      queued[other] = 1;
      queue.push_back(other);
      std::ranges::push_heap(queue, std::greater{});
    } else if (other < position) {
      look_again(other);
    }
  };
  while (!queue.empty()) {
    std::ranges::pop_heap(queue, std::greater{});
    const std::uint64_t position = queue.back();
    queue.pop_back();
    queued[position] = 0;
    const model::StereoGroup& group = topology.stereo_groups[position];
    if (group.kind == model::StereoGroupKind::Absolute) continue;
    GroupForm form = choose_group_form(topology, ranks, group, &systems);
    const bool keep_as_drawn = form.keep_as_drawn;
    const std::uint8_t enters = enters_map(form) ? 1 : 0;
    if (form.invert) {
      for (const model::AtomId atom : form.atoms) {
        for (const std::uint64_t other : by_pivot_.of(atom.value)) reached(other, position);
      }
      for (const model::BondId bond : form.bonds) {
        for (const std::uint64_t other : by_bond_.of(bond.value)) reached(other, position);
      }
    }
    auto made = apply_group_form(topology, group.kind, form);
    if (!made) return std::unexpected(std::move(made.error()));
    topology.stereo_groups[position] = std::move(*made);
    if (turns_again(topology, topology.stereo_groups[position], pivot_[position], keep_as_drawn)) {
      look_again(position);
    }
    if (enters != in_map_[position]) {
      in_map_[position] = enters;
      settle_map_entry(pivot_[position]);
    }
  }
  return {};
}

void RepeatedStereoGroupForms::look_again(std::uint64_t position) {
  if (noted_[position] != 0) return;
  noted_[position] = 1;
  next_.push_back(position);
}

// The map names, for each atom, the last group in the list oriented on it
// that enters the map, as a choice over every group leaves it.
void RepeatedStereoGroupForms::settle_map_entry(std::uint64_t pivot) {
  const std::span<const std::uint64_t> oriented = by_pivot_.of(pivot);
  for (auto it = oriented.rbegin(); it != oriented.rend(); ++it) {
    if (in_map_[*it] == 0) continue;
    map_[pivot] = *it;
    return;
  }
  map_.erase(pivot);
}

void RepeatedStereoGroupForms::note_tag(std::uint64_t atom) {
  for (const std::uint64_t position : by_pivot_.of(atom)) look_again(position);
}

void RepeatedStereoGroupForms::note_members(std::uint64_t position) {
  if (position >= members_noted_.size() || members_noted_[position] != 0) return;
  members_noted_[position] = 1;
  member_notes_.push_back(position);
}

void RepeatedStereoGroupForms::note_centre(std::uint64_t atom) { centre_notes_.push_back(atom); }

void RepeatedStereoGroupForms::note_bond(std::uint64_t bond) {
  for (const std::uint64_t position : by_bond_.of(bond)) look_again(position);
}

std::span<const std::uint64_t> RepeatedStereoGroupForms::groups_with_atom(std::uint64_t atom) const {
  return by_member_.of(atom);
}

}  // namespace tarvex::core
