// Deleting hydrogen atoms while keeping the chemistry of their parents:
// stored counts, chirality parity, double-bond references, bond directions
// and substance groups are fixed before the atoms go.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/stereo/chiral_inversion.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "core/hydrogens/hydrogens_sanitize.hpp"
#include "core/hydrogens/hydrogens_support.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/values/property_numeric.hpp"
#include "core/hydrogens/tautomer_perception.hpp"
#include "model/commit.hpp"
#include "model/edit.hpp"

namespace tarvex::core {

namespace {

using errors::HydrogenError;
using model::AtomId;
using model::BondDirection;
using model::BondId;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;


std::int8_t narrow_removed_count(std::int32_t value) { return static_cast<std::int8_t>(value & 0xff); }

// The parity of the swaps that move `bond` to the end of `written` when each
// position is fixed in turn; `order` and `target` are working rows.
bool odd_swaps_to_end(std::span<const BondId> written, BondId bond, std::vector<BondId>& order,
                      std::vector<BondId>& target) {
  order.assign(written.begin(), written.end());
  target.clear();
  for (const BondId id : order) {
    if (id != bond) target.push_back(id);
  }
  target.push_back(bond);
  bool odd = false;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == target[i]) continue;
    for (std::size_t j = i + 1; j < order.size(); ++j) {
      if (order[j] == target[i]) {
        std::swap(order[i], order[j]);
        odd = !odd;
        break;
      }
    }
  }
  return odd;
}

// What a pass gives beside the topology and properties it edited in place.
struct RemovalPass {
  std::optional<model::QueryState> query;
  ValenceRows valences;
  std::vector<HydrogenNotice> notices;
  model::TopologyIndexMap mapping;
  std::shared_ptr<const RingInfo> ring_info;
  // Whether the rows went through an edit; without one every atom and bond
  // kept its index.
  bool edited = false;
};

// The rows of a pass, kept with the thread: which atoms stay and which bonds
// are still present, and the working rows of one removal.
struct RemovalRows {
  std::vector<std::uint8_t> kept;
  std::vector<std::uint8_t> present;
  // The parent's present bonds, in adjacency order.
  std::vector<BondId> parent_bonds;
  std::vector<BondId> swap_order;
  std::vector<BondId> swap_target;
  std::vector<BondId> singles;
  void release_large_rows() {
    release_if_large(kept, present, parent_bonds, swap_order, swap_target, singles);
  }
};

// The state of one pass while candidates are processed.
class RemovalState {
 public:
  RemovalState(model::TopologyBlock& topology, const ValenceRows& valences,
               const RemoveHsParams& params, RemovalRows& rows)
      : topology_(topology),
        valences_(valences),
        params_(params),
        rows_(rows),
        kept_(rows.kept),
        present_(rows.present) {
    kept_.assign(topology.atoms.size(), 1);
    present_.assign(topology.bonds.size(), 1);
  }

  std::expected<void, HydrogenError> remove(AtomId hydrogen) {
    for (const auto& entry : model::adjacency_neighbors(topology_.adjacency, hydrogen)) {
      if (!present_[entry.bond.index()]) continue;
      if (auto done = detach(hydrogen, entry.bond, entry.neighbor); !done) return done;
    }
    for (model::SubstanceGroup& group : topology_.substance_groups) {
      erase_first(group.atoms, hydrogen);
      erase_first(group.parent_atoms, hydrogen);
      for (auto& point : group.attach_points) {
        if (point.leaving_atom == hydrogen) point.leaving_atom.reset();
      }
    }
    kept_[hydrogen.index()] = 0;
    for (const auto& entry : model::adjacency_neighbors(topology_.adjacency, hydrogen)) {
      present_[entry.bond.index()] = 0;
    }
    return {};
  }

 private:
  template <class Id>
  static void erase_first(std::vector<Id>& ids, Id id) {
    if (auto it = std::ranges::find(ids, id); it != ids.end()) ids.erase(it);
  }

  // Refills the kept row of the parent's bonds, which each detach reads
  // until the next.
  const std::vector<BondId>& active_bonds(AtomId atom) {
    std::vector<BondId>& out = rows_.parent_bonds;
    out.clear();
    for (const auto& entry : model::adjacency_neighbors(topology_.adjacency, atom)) {
      if (present_[entry.bond.index()]) out.push_back(entry.bond);
    }
    return out;
  }

  std::expected<void, HydrogenError> detach(AtomId hydrogen, BondId bond, AtomId parent) {
    const std::vector<BondId>& parent_bonds = active_bonds(parent);
    if (auto done = update_stored_count(parent, parent_bonds); !done) return done;
    if (auto done = fix_chirality(parent, parent_bonds, bond); !done) return done;
    clear_lone_bond_stereo(parent_bonds, bond);
    move_bond_direction(parent, parent_bonds, bond);
    if (auto done = move_double_bond_references(hydrogen, parent, parent_bonds); !done) {
      return done;
    }
    for (model::SubstanceGroup& group : topology_.substance_groups) {
      erase_first(group.bonds, bond);
      group.bond_roles.erase(bond);
    }
    return {};
  }

  // Whether the parent keeps the hydrogen in its stored count, or leaves it
  // to implicit-hydrogen assignment.
  std::expected<bool, HydrogenError> stores_hydrogen(
      AtomId parent, const std::vector<BondId>& parent_bonds) const {
    const model::Atom& atom = topology_.atoms[parent.index()];
    if (params_.update_explicit_count || atom.body.chiral_tag != ChiralTag::Unspecified ||
        atom.body.no_implicit) {
      return true;
    }
    const std::uint8_t z = atom.atomic_number;
    auto row = element_row(z, "valences");
    if (!row) return std::unexpected(HydrogenError::Valence{std::move(row.error())});
    const std::size_t index = parent.index();
    const std::int8_t ev =
        index < valences_.explicit_valence.size() ? narrow_removed_count(valences_.explicit_valence[index]) : -1;
    if (ev < 0) {
      return std::unexpected(HydrogenError::Valence{model::AtomValenceError(
          model::AtomValenceError::ExplicitValenceCacheNotInitialized{parent})});
    }
    const std::int8_t iv = index < valences_.implicit_hydrogens.size()
                               ? narrow_removed_count(valences_.implicit_hydrogens[index])
                               : -1;
    if (iv < 0) {
      return std::unexpected(HydrogenError::Valence{model::AtomValenceError(
          model::AtomValenceError::ImplicitValenceCacheNotInitialized{parent})});
    }
    const std::int32_t total = ev + iv;
    if (z == 7 || z == 15) {
      // An aromatic N-H or P-H cannot be told apart from its pyridine-like
      // form by the count alone.
      if (atom.body.is_aromatic) return true;
      for (const BondId id : parent_bonds) {
        const model::Bond& b = topology_.bonds[id.index()];
        if (b.is_aromatic || b.order == BondOrder::Aromatic) return true;
      }
    } else {
      std::size_t singles = 0;
      std::size_t aromatics = 0;
      bool other = false;
      for (const BondId id : parent_bonds) {
        const BondOrder order = topology_.bonds[id.index()].order;
        if (order == BondOrder::Single) {
          ++singles;
        } else if (order == BondOrder::Aromatic) {
          ++aromatics;
        } else {
          other = true;
        }
      }
      if (!other && singles == 1 && aromatics == 2 && total == 3) return true;
    }
    // A hydrogen on an atom at one of its higher valences (sulfur at 4 or 6)
    // would not come back from the default valence: store it.
    const auto& valences = (*row)->valences;
    for (std::size_t i = 1; i < valences.size(); ++i) {
      if (valences[i] == total) return true;
    }
    return false;
  }

  std::expected<void, HydrogenError> update_stored_count(AtomId parent,
                                                         const std::vector<BondId>& parent_bonds) {
    auto stores = stores_hydrogen(parent, parent_bonds);
    if (!stores) return std::unexpected(std::move(stores.error()));
    if (!*stores) return {};
    std::uint8_t& count = topology_.atoms[parent.index()].body.explicit_hydrogens;
    if (count == std::numeric_limits<std::uint8_t>::max()) {
      return std::unexpected(HydrogenError::ExplicitHydrogenOverflow{parent, count});
    }
    ++count;
    return {};
  }

  // The neighbour order of a stereo centre loses the hydrogen's bond: moving
  // it to the end first keeps the order of the others, and an odd number of
  // swaps inverts the recorded sense.
  std::expected<void, HydrogenError> fix_chirality(AtomId parent,
                                                   const std::vector<BondId>& parent_bonds,
                                                   BondId bond) {
    model::Atom& atom = topology_.atoms[parent.index()];
    const ChiralTag tag = atom.body.chiral_tag;
    if (tag == ChiralTag::Unspecified || !odd_swaps_to_end(parent_bonds, bond, rows_.swap_order, rows_.swap_target)) {
      return {};
    }
    if (auto done = invert_atom_chirality(atom); !done) {
      return std::unexpected(HydrogenError::StereoOrder{std::move(done.error())});
    }
    return {};
  }

  // A two-connected parent cannot carry the stereo of its remaining bond.
  void clear_lone_bond_stereo(const std::vector<BondId>& parent_bonds, BondId bond) {
    if (parent_bonds.size() != 2) return;
    const BondId other = parent_bonds[0] == bond ? parent_bonds[1] : parent_bonds[0];
    model::Bond& row = topology_.bonds[other.index()];
    if (row.stereo > BondStereo::Any) {
      row.stereo = BondStereo::None;
      row.stereo_atoms.clear();
    }
  }

  // A directional single bond to the hydrogen hands its direction to the
  // parent's other single bond, so the double-bond geometry stays readable.
  void move_bond_direction(AtomId parent, const std::vector<BondId>& parent_bonds, BondId bond) {
    const model::Bond& removed = topology_.bonds[bond.index()];
    const BondDirection direction = removed.direction;
    if (direction == BondDirection::EndDownRight || direction == BondDirection::EndUpRight) {
      std::vector<BondId>& singles = rows_.singles;
      singles.clear();
      for (const BondId id : parent_bonds) {
        if (id != bond && topology_.bonds[id.index()].order == BondOrder::Single) {
          singles.push_back(id);
        }
      }
      if (singles.empty()) return;
      for (const BondId id : singles) {
        if (topology_.bonds[id.index()].direction != BondDirection::None) return;
      }
      model::Bond& heir = topology_.bonds[singles.back().index()];
      BondDirection given = direction;
      if (heir.begin == parent && removed.begin == parent) {
        given = direction == BondDirection::EndUpRight ? BondDirection::EndDownRight
                                                       : BondDirection::EndUpRight;
      }
      heir.direction = given;
    } else if (direction == BondDirection::Unknown && removed.begin == parent) {
      topology_.atoms[parent.index()].body.unknown_stereo = true;
    }
  }

  // A double bond that names the hydrogen as its reference atom names
  // another neighbour of the parent instead, with the label flipped.
  std::expected<void, HydrogenError> move_double_bond_references(
      AtomId hydrogen, AtomId parent, const std::vector<BondId>& parent_bonds) {
    for (const BondId id : parent_bonds) {
      model::Bond& bond = topology_.bonds[id.index()];
      if (bond.order != BondOrder::Double || bond.stereo <= BondStereo::Any ||
          bond.stereo_atoms.size() != 2) {
        continue;
      }
      auto slot = std::ranges::find(bond.stereo_atoms, hydrogen);
      if (slot == bond.stereo_atoms.end()) continue;
      const AtomId other_end = bond.begin == parent ? bond.end : bond.begin;
      std::optional<AtomId> replacement;
      for (const auto& entry : model::adjacency_neighbors(topology_.adjacency, parent)) {
        if (!present_[entry.bond.index()]) continue;
        if (entry.neighbor == other_end || entry.neighbor == hydrogen) continue;
        if (!kept_[entry.neighbor.index()]) continue;
        replacement = entry.neighbor;
        break;
      }
      if (!replacement) continue;
      *slot = *replacement;
      if (bond.stereo == BondStereo::Cis) {
        bond.stereo = BondStereo::Trans;
      } else if (bond.stereo == BondStereo::Trans) {
        bond.stereo = BondStereo::Cis;
      }
      if (bond.stereo_atoms.size() != 2) {
        return std::unexpected(HydrogenError::InvalidStereoTransition{
            id, "replacement stereo atoms did not satisfy CIS/TRANS requirements"});
      }
    }
    return {};
  }

  model::TopologyBlock& topology_;
  const ValenceRows& valences_;
  const RemoveHsParams& params_;
  RemovalRows& rows_;
  std::vector<std::uint8_t>& kept_;
  std::vector<std::uint8_t>& present_;
};

// Works on the caller's topology and properties (left as they are when the
// pass fails, to be dropped). `facts`: what the caller found about this very
// topology. Without an edit, the identity mapping is made only when
// `identity_mapping` is set.
std::expected<RemovalPass, HydrogenError> remove_hydrogens_pass(
    model::TopologyBlock& topology, model::MoleculeProperties& properties,
    const RemoveHsParams& params, const model::QueryState* query, RemovalFacts facts,
    bool identity_mapping) {
  // A pass that removes nothing and sanitizes afterwards replaces the
  // valences, so when their calculation cannot fail it is left out (the
  // choice of hydrogens reads no valences).
  const bool sanitizes_after =
      params.remove_nonimplicit && params.sanitize && !topology.atoms.empty();
  // Found once: a pass that removes nothing hands the answer on to its
  // sanitization, whose clean-up would otherwise ask it again.
  const bool valences_cannot_fail =
      facts.valences_cannot_fail || (sanitizes_after && lenient_valences_cannot_fail(topology));
  const bool may_skip_valences = sanitizes_after && valences_cannot_fail;
  std::optional<ValenceRows> assigned_rows;
  if (!may_skip_valences) {
    auto assigned = assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
    if (!assigned) return std::unexpected(HydrogenError::Valence{std::move(assigned.error())});
    assigned_rows = std::move(*assigned);
  }
  HydrogenRemovalSelection selection = choose_hydrogens_to_remove(topology, params, query);
  // The removal reads the rows only to tell whether a parent stores its
  // hydrogen, which it always does when counts are updated: then the rows
  // the sanitization replaces are not assigned for the removal either.
  if (!assigned_rows && !selection.candidates.empty() && !params.update_explicit_count) {
    auto assigned = assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
    if (!assigned) return std::unexpected(HydrogenError::Valence{std::move(assigned.error())});
    assigned_rows = std::move(*assigned);
  }
  // Without assigned rows the sanitization below replaces the rows: until
  // then they stand for rows of -1 (no value) of the right length, which
  // nothing reads.
  const bool have_rows = assigned_rows.has_value();
  ValenceRows valences;
  if (have_rows) valences = std::move(*assigned_rows);
  if (auto valid = validate_removal_candidates(topology, selection.candidates); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  const std::uint64_t atom_count = topology.atoms.size();
  if (have_rows && valences.explicit_valence.size() != atom_count) {
    return std::unexpected(HydrogenError::ValenceAssignmentLength{
        "explicit_valence", atom_count, valences.explicit_valence.size()});
  }
  if (have_rows && valences.implicit_hydrogens.size() != atom_count) {
    return std::unexpected(HydrogenError::ValenceAssignmentLength{
        "implicit_hydrogens", atom_count, valences.implicit_hydrogens.size()});
  }

  if (params.remove_and_track_isotopes) {
    for (model::Atom& atom : topology.atoms) atom.body.tracked_isotopic_hydrogens.clear();
    for (const model::Bond& bond : topology.bonds) {
      const model::Atom& begin = topology.atoms[bond.begin.index()];
      const model::Atom& end = topology.atoms[bond.end.index()];
      if (begin.atomic_number == 1 && begin.body.isotope.value_or(0) != 0 &&
          end.atomic_number != 1) {
        topology.atoms[bond.end.index()].body.tracked_isotopic_hydrogens.push_back(
            *begin.body.isotope);
      } else if (end.atomic_number == 1 && end.body.isotope.value_or(0) != 0 &&
                 begin.atomic_number != 1) {
        topology.atoms[bond.begin.index()].body.tracked_isotopic_hydrogens.push_back(
            *end.body.isotope);
      }
    }
  }

  if (!selection.candidates.empty()) {
    const ThreadRows<RemovalRows> rows;
    RemovalState state(topology, valences, params, *rows);
    for (auto it = selection.candidates.rbegin(); it != selection.candidates.rend(); ++it) {
      if (auto done = state.remove(*it); !done) return std::unexpected(std::move(done.error()));
    }
  }

  model::TopologyIndexMap mapping;
  const bool edited = !selection.candidates.empty() || !topology.substance_groups.empty() ||
                      !topology.stereo_groups.empty();
  // A commit that removes a row clears the computed properties of every atom
  // and bond store it keeps.
  bool row_stores_cleared = false;
  if (!edited) {
    // Nothing to remove (most molecules read from text have no hydrogen
    // atoms): committing an empty edit would give back the same rows, the
    // adjacency rebuilt from the same bonds, and identity maps.
    if (identity_mapping) mapping = model::identity_atom_bond_maps(atom_count, topology.bonds.size());
  } else {
    const std::size_t bond_count = topology.bonds.size();
    auto committed = model::commit_atom_removal(std::move(topology), selection.candidates);
    if (!committed) {
      return std::unexpected(HydrogenError::TopologyEdit{std::move(committed.error())});
    }
    topology = std::move(committed->first);
    mapping = std::move(committed->second);
    row_stores_cleared = topology.atoms.size() < atom_count || topology.bonds.size() < bond_count;

    // The rows follow the atoms down in place: a removal only drops atoms,
    // so every kept atom has one old row at or after its new place, and the
    // rows (one per old atom, checked above) are walked upwards. Without
    // assigned rows nothing is carried: the sanitization below replaces
    // them, or no atom is left for them to describe.
    if (have_rows) {
      const std::uint64_t new_count = topology.atoms.size();
      for (std::uint64_t old = 0; old < mapping.atom_old_to_new.size(); ++old) {
        if (const auto target = mapping.atom_old_to_new[old]; target && *target < new_count) {
          valences.explicit_valence[*target] = valences.explicit_valence[old];
          valences.implicit_hydrogens[*target] = valences.implicit_hydrogens[old];
        }
      }
      valences.explicit_valence.resize(new_count);
      valences.implicit_hydrogens.resize(new_count);
    }
  }

  std::optional<model::QueryState> new_query;
  if (query != nullptr) {
    auto rebuilt = model::query_state_to_rows(
        model::QueryStateEdit{*query, {}, {}, mapping.atom_new_to_old, mapping.bond_new_to_old},
        topology);
    if (!rebuilt)
      return std::unexpected(HydrogenError::InvalidQueryState{std::move(rebuilt.error())});
    new_query = std::move(*rebuilt);
  }

  if ((!edited && facts.computed_props_cleared) || row_stores_cleared) {
    // The atom and bond stores are as the caller or the commit cleared them;
    // only the molecule's own store is left to clear.
    if (auto done = model::clear_computed_props(properties.props); !done) {
      return std::unexpected(HydrogenError::InvalidProperty{done.error()});
    }
  } else if (auto done = clear_hydrogen_computed_props(topology, properties); !done) {
    return std::unexpected(std::move(done.error()));
  }

  std::shared_ptr<const RingInfo> ring_info;
  if (!topology.atoms.empty()) {
    if (params.remove_nonimplicit && params.sanitize) {
      const model::QueryState* rows = new_query ? &*new_query : nullptr;
      // The atom and bond stores were cleared just above (or by the
      // caller). Without an edit the topology is the caller's (tracking
      // isotopes touches nothing the sanitization reads), so what the caller
      // found about it still holds.
      // Removing atoms with their bonds keeps every remaining element and
      // order and rebuilds the adjacency from the remaining bonds, so the
      // lenient valences still cannot fail after an edit.
      SanitizeFacts known{.computed_props_cleared = true,
                          .valences_cannot_fail = valences_cannot_fail};
      if (!edited) {
        known.standard_cleanup_done = facts.standard_cleanup_done;
        known.strict_valences = facts.strict_valences;
        known.symmetrized_rings = facts.symmetrized_rings;
      }
      auto sanitized = sanitize_after_hydrogen_removal(topology, properties, rows, known);
      if (!sanitized) return std::unexpected(HydrogenError::Sanitize{std::move(sanitized.error())});
      // The organometallic clean-up may have redrawn a bond to a metal as a
      // dative bond from its donor, reversing it: the query rows follow.
      if (new_query) {
        const model::TopologyIndexMap same =
            model::identity_atom_bond_maps(topology.atoms.size(), topology.bonds.size());
        auto followed = model::query_state_to_rows(
            model::QueryStateEdit{*new_query, {}, {}, same.atom_new_to_old, same.bond_new_to_old},
            topology);
        if (!followed) {
          return std::unexpected(HydrogenError::InvalidQueryState{std::move(followed.error())});
        }
        new_query = std::move(*followed);
      }
      if (sanitized->aromatic_ring_count) {
        auto count = num_arom_value(*sanitized->aromatic_ring_count);
        if (!count) return std::unexpected(HydrogenError::Sanitize{std::move(count.error())});
        if (auto stored = store_num_arom(properties, *count); !stored) {
          return std::unexpected(HydrogenError::InvalidProperty{std::move(stored.error())});
        }
      }
      if (!sanitized->valences) {
        return std::unexpected(HydrogenError::MissingSourceState{"sanitizeMol default PROPERTIES",
                                                                 "valence assignment"});
      }
      valences = std::move(*sanitized->valences);
      ring_info = std::move(sanitized->ring_info);
    }
    if (auto done = refresh_chiral_hydrogen_counts(topology, valences); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }

  return RemovalPass{std::move(new_query), std::move(valences), std::move(selection.notices),
                     std::move(mapping),   std::move(ring_info), edited};
}

// Whether remapping `block` through the identity map of `atoms` atoms gives
// the block back unchanged: no stored conformer order to follow, not both
// kinds of conformer, and one row per atom in each conformer (any other
// block is remapped, which reports what does not fit).
bool remap_keeps_block(const model::CoordinateBlock& block, std::size_t atoms) {
  if (block.source_conformer_order) return false;
  if (!block.conformers_2d.empty() && !block.conformers_3d.empty()) return false;
  for (const model::Conformer2D& conformer : block.conformers_2d) {
    if (conformer.coordinates.size() != atoms) return false;
  }
  for (const model::Conformer3D& conformer : block.conformers_3d) {
    if (conformer.coordinates.size() != atoms) return false;
  }
  return true;
}

}  // namespace

std::expected<void, HydrogenError> refresh_chiral_hydrogen_counts(model::TopologyBlock& topology,
                                                                  ValenceRows& valences) {
  // The count is read once: the walk changes counts and valences, never the
  // rows' length.
  const std::size_t atom_count = topology.atoms.size();
  // A span, so that a count written (a byte, which may alias anything) does
  // not reload the rows for the atoms after it.
  const std::span<model::Atom> atoms = topology.atoms;
  for (std::size_t i = 0; i < atom_count; ++i) {
    model::AtomProperties& body = atoms[i].body;
    // Nearly every atom has no chiral tag: asked first.
    if (body.chiral_tag == ChiralTag::Unspecified || body.no_implicit ||
        body.explicit_hydrogens <= 1) {
      continue;
    }
    body.explicit_hydrogens = 0;
    auto facts =
        calc_atom_valence(topology.atoms, topology.bonds, topology.adjacency, AtomId(i), false);
    if (!facts) return std::unexpected(HydrogenError::Valence{std::move(facts.error())});
    if (valences.explicit_valence.size() <= i) resize_valence_row(valences.explicit_valence, i + 1);
    if (valences.implicit_hydrogens.size() <= i) {
      resize_valence_row(valences.implicit_hydrogens, i + 1);
    }
    valences.explicit_valence[i] = facts->explicit_valence;
    valences.implicit_hydrogens[i] = facts->implicit_hydrogens;
  }
  return {};
}

model::TopologyIndexMap compose_index_maps(const model::TopologyIndexMap& first,
                                           const model::TopologyIndexMap& second) {
  auto forward = [](const auto& a, const auto& b) {
    std::vector<std::optional<std::uint64_t>> out;
    out.reserve(a.size());
    for (const auto& step : a) {
      out.push_back(step && *step < b.size() ? b[*step] : std::nullopt);
    }
    return out;
  };
  model::TopologyIndexMap out;
  out.atom_old_to_new = forward(first.atom_old_to_new, second.atom_old_to_new);
  out.bond_old_to_new = forward(first.bond_old_to_new, second.bond_old_to_new);
  out.atom_new_to_old = forward(second.atom_new_to_old, first.atom_new_to_old);
  out.bond_new_to_old = forward(second.bond_new_to_old, first.bond_new_to_old);
  return out;
}

std::expected<HydrogenRemovalResult, HydrogenError> remove_hydrogens(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties, const RemoveHsParams& params,
    const model::QueryState* query) {
  return remove_hydrogens(model::TopologyBlock(topology), model::CoordinateBlock(coordinates),
                          model::MoleculeProperties(properties), params, query, RemovalFacts{});
}

std::expected<HydrogenRemovalResult, HydrogenError> remove_hydrogens(
    model::TopologyBlock&& topology, model::CoordinateBlock&& coordinates,
    model::MoleculeProperties&& properties, const RemoveHsParams& params,
    const model::QueryState* query, RemovalFacts facts) {
  auto outcome =
      remove_hydrogens_in_place(topology, coordinates, properties, params, query, facts);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // Built where it is returned: the blocks move once.
  return std::expected<HydrogenRemovalResult, HydrogenError>(
      std::in_place, std::move(*outcome), std::move(topology), std::move(coordinates),
      std::move(properties));
}

std::expected<HydrogenRemovalOutcome, HydrogenError> remove_hydrogens_in_place(
    model::TopologyBlock& topology, model::CoordinateBlock& coordinates,
    model::MoleculeProperties& properties, const RemoveHsParams& params,
    const model::QueryState* query, RemovalFacts facts) {
  // Asked only when isotopes are tracked.
  const auto plain_hydrogen_present = [&] {
    return std::ranges::any_of(topology.atoms, [](const model::Atom& a) {
      return a.atomic_number == 1 && a.body.isotope.value_or(0) == 0;
    });
  };
  std::optional<RemovalPass> first;
  if (params.remove_and_track_isotopes && plain_hydrogen_present()) {
    // Ordinary hydrogens go first, so that the isotopes tracked in the second
    // pass are only those of the isotopic ones.
    RemoveHsParams plain = params;
    plain.remove_isotopes = false;
    plain.remove_and_track_isotopes = false;
    plain.sanitize = false;
    auto pass = remove_hydrogens_pass(topology, properties, plain, query, {}, true);
    if (!pass) return std::unexpected(std::move(pass.error()));
    first = std::move(*pass);
  }
  // A first pass changes the topology: the caller's findings no longer hold.
  // Without an edit the identity mapping serves the query rows, the property
  // lists and coordinates that do not pass unchanged; a caller that does not
  // read it may go without it when none of these needs it.
  const bool identity_mapping =
      first || !facts.identity_mapping_unread || query != nullptr ||
      !properties.sdf_property_lists.empty() ||
      !remap_keeps_block(coordinates, topology.atoms.size());
  auto pass = first ? remove_hydrogens_pass(topology, properties, params,
                                            first->query ? &*first->query : nullptr, {}, true)
                    : remove_hydrogens_pass(topology, properties, params, query, facts,
                                            identity_mapping);
  if (!pass) return std::unexpected(std::move(pass.error()));
  model::TopologyIndexMap mapping =
      first ? compose_index_maps(first->mapping, pass->mapping) : std::move(pass->mapping);
  std::vector<HydrogenNotice> notices;
  if (first) notices = std::move(first->notices);
  notices.insert(notices.end(), std::make_move_iterator(pass->notices.begin()),
                 std::make_move_iterator(pass->notices.end()));

  // Without an edit a block the identity remap would give back unchanged
  // stays as it is; so does a block without conformers (most read from
  // text) whose stored order, if any, names none: any remap gives it back.
  const bool without_conformers =
      coordinates.conformers_2d.empty() && coordinates.conformers_3d.empty() &&
      (!coordinates.source_conformer_order || coordinates.source_conformer_order->empty());
  if (!without_conformers &&
      (first || pass->edited || !remap_keeps_block(coordinates, topology.atoms.size()))) {
    auto moved = model::remap_conformers_through_atom_map(coordinates, mapping.atom_old_to_new,
                                                          topology.atoms.size());
    if (!moved) {
      return std::unexpected(HydrogenError::InvalidCoordinates{std::move(moved.error())});
    }
    coordinates = std::move(*moved);
  }
  model::remap_sdf_property_lists(properties, mapping.atom_new_to_old, mapping.bond_new_to_old);

  return HydrogenRemovalOutcome{std::move(pass->query), std::move(notices),
                                std::move(pass->valences), std::move(mapping),
                                std::move(pass->ring_info)};
}

}  // namespace tarvex::core
