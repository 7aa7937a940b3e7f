/*
 * Turns wedges, 3D geometry and stored bond marks into the final stereo of a parsed molecule,
 * working on the topology, coordinates and properties that one carrier holds. Conformers are found
 * by their stored id, and the wedge and 3D steps both choose theirs through that lookup. The final
 * pass runs in a fixed order: bond stereo, then valence and ring rows, then the legacy perception,
 * then a refresh of valence rows that the perception may have made stale, and the done mark last.
 * Steps move the topology into a service and store the result back, so a failure in between can
 * leave the carrier without a usable one.
 */
#include "smiles/parse_stereo.hpp"

#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/hydrogens/tautomer_perception.hpp"
#include "core/values/property_string.hpp"
#include "core/rings/ring_finding.hpp"
#include "smiles/parse_services.hpp"
#include "smiles/ring_closures.hpp"

namespace tarvex::smiles {

namespace {

using model::ChiralTag;
using model::CoordinateBlock;

// Reported when the source order is needed but absent, or when it does not match the stored 2D and
// 3D rows.
SmilesError mixed_collections() {
  return SmilesCodecError::Coordinates{
      model::CoordinateBlockError(model::CoordinateBlockError::MissingSourceConformerOrder{})};
}

SmilesError stereo_model_error(std::string text) { return SmilesCodecError::Model{std::move(text)}; }

std::uint64_t conformer_count(const CoordinateBlock& block) {
  return block.conformers_2d.size() + block.conformers_3d.size();
}

// Gives a 2D conformer the 3D shape the stereo services take: (1.5, -2.0) becomes (1.5, -2.0,
// 0.0). The id is kept, and `is_3d` stays false so that the flat copy is not taken for real
// geometry.
model::Conformer3D lifted(const model::Conformer2D& conformer) {
  model::Conformer3D lifted;
  lifted.id = conformer.id;
  lifted.is_3d = false;
  lifted.coordinates.reserve(conformer.coordinates.size());
  for (const auto& point : conformer.coordinates)
    lifted.coordinates.push_back({point[0], point[1], 0.0});
  return lifted;
}

// Refuses ring rows that reach past the topology, as rows supplied by the caller may belong to
// another molecule. Seven atom rows for six atoms give an error carrying 7 and 6; fewer rows than
// atoms pass.
std::optional<DetachedPreparationError> check_ring_rows(const core::RingInfo& rings,
                                                        const model::TopologyBlock& topology) {
  if (rings.atom_members.size() > topology.atoms.size()) {
    return DetachedPreparationError::RingRows{"atom", rings.atom_members.size(),
                                              topology.atoms.size()};
  }
  if (rings.bond_members.size() > topology.bonds.size()) {
    return DetachedPreparationError::RingRows{"bond", rings.bond_members.size(),
                                              topology.bonds.size()};
  }
  return std::nullopt;
}

// Whether removing `keys` as computed properties can change `store`: only
// when it holds one of them or the computed-property list. Most stores left
// by a CX block hold neither (a wedge's configuration alone).
bool removal_changes(const model::PropertyStore& store, std::span<const std::string_view> keys) {
  for (const auto& [key, value] : store.pairs()) {
    if (key == model::computed_props_key) return true;
    for (const std::string_view removed : keys) {
      if (key == removed) return true;
    }
  }
  return false;
}

// Counts of aromatic rings below this have a lasting done-store of their own.
constexpr std::int32_t kSharedDoneCounts = 64;

// The shared stores and the general path both add the mark here, so a molecule ends up with the
// same entry whichever path it takes.
std::expected<void, model::PropertyStoreError> add_stereochemistry_done(
    model::PropertyStore& store) {
  return model::add_computed_prop_entry(store, model::PropertyText(kStereochemDone),
                                        model::PropertyValue::int32(1));
}

// The aromatic ring count of a store that holds just what sanitization
// leaves on a plain molecule: the computed list naming the count, then the
// count. None for any other store.
std::optional<std::int32_t> plain_num_arom(const model::PropertyStore& store) {
  // Exactly two entries in this order are accepted. The same entries the other way round, or one
  // more property, give none, and the caller then takes the general path.
  if (store.size() != 2) return std::nullopt;
  const auto pairs = store.pairs();
  if (pairs[0].first != model::computed_props_key || pairs[1].first != core::num_arom_key) {
    return std::nullopt;
  }
  const auto* names = pairs[0].second.if_string_vector();
  const std::int32_t* count = pairs[1].second.if_int();
  // The list must name the count and nothing else, and the count must be stored as an integer; a
  // null pointer here means that the value has another type.
  if (names == nullptr || names->size() != 1 || names->front() != core::num_arom_key ||
      count == nullptr) {
    return std::nullopt;
  }
  return *count;
}

// Marks the stereo perception done. Nearly every molecule read holds only its
// aromatic ring count then: it takes one immutable store per count, made as
// the general path makes it, instead of two entries built per molecule.
std::expected<void, model::PropertyStoreError> mark_stereochemistry_done(
    model::PropertyStore& store) {
  // Built once, on the first call, and C++ makes other threads wait for that initialization. The
  // array is held by a plain pointer and not deleted after success, so the stores stay valid until
  // the process ends.
  static const model::PropertyStore* const shared = [] {
    auto* made = new model::PropertyStore[kSharedDoneCounts];
    for (std::int32_t n = 0; n < kSharedDoneCounts; ++n) {
      model::MoleculeProperties plain;
      if (!core::store_num_arom(plain, n) || !add_stereochemistry_done(plain.props)) {
        // Unreachable (the keys are fixed and not empty); the general path
        // then serves every store.
        delete[] made;
        return static_cast<model::PropertyStore*>(nullptr);
      }
      made[n] = std::move(plain.props);
      made[n].make_lasting();
    }
    return made;
  }();
  // The count is the index into the array, so both bounds are checked: 2 takes `shared[2]`, while
  // -1 or 64 falls through to the general path.
  if (const std::optional<std::int32_t> count = plain_num_arom(store);
      shared != nullptr && count && *count >= 0 && *count < kSharedDoneCounts) {
    // The assignment replaces the whole store. Nothing is lost, because `plain_num_arom` has just
    // shown that the store held only the count and its list entry.
    store = shared[*count];
    return {};
  }
  return add_stereochemistry_done(store);
}

// The atoms whose valence rows the stereo perception may leave stale, kept
// with the thread.
struct StereoCandidateRows {
  std::vector<std::uint64_t> atoms;
  void release_large_rows() { release_if_large(atoms); }
};

}  // namespace

// Ids are matched against the stored `id`, not the position, and with duplicate ids the first
// match wins. The result points into `block`, so it must not outlive the block or a change to its
// conformer rows.
std::expected<ConformerRef, SmilesError> conformer_by_id(const CoordinateBlock& block,
                                                         std::int32_t id) {
  const auto& two = block.conformers_2d;
  const auto& three = block.conformers_3d;
  if (two.empty() && three.empty())
    return std::unexpected(stereo_model_error("No conformations available on the molecule"));
  const auto& order = block.source_conformer_order;
  // For the first conformer the source order decides by its first entry. Without an order, the
  // answer is clear only when one of the two collections is empty.
  if (id < 0) {
    if (!order) {
      if (three.empty()) return ConformerRef{&two.front(), nullptr};
      if (two.empty()) return ConformerRef{nullptr, &three.front()};
      return std::unexpected(mixed_collections());
    }
    if (order->empty()) return std::unexpected(mixed_collections());
    if (order->front() == model::kConformerOrder3D) {
      if (three.empty()) return std::unexpected(mixed_collections());
      return ConformerRef{nullptr, &three.front()};
    }
    if (two.empty()) return std::unexpected(mixed_collections());
    return ConformerRef{&two.front(), nullptr};
  }
  const auto wanted = static_cast<std::uint64_t>(id);
  const auto not_found = [&] {
    return std::unexpected(stereo_model_error("Can't find conformation with ID: " + std::to_string(id)));
  };
  // Without an order, a block holding both kinds is refused even if one conformer has the wanted
  // id, since 2D and 3D conformers could share it.
  if (!order) {
    if (!two.empty() && !three.empty()) return std::unexpected(mixed_collections());
    for (const auto& conformer : two) {
      if (conformer.id == wanted) return ConformerRef{&conformer, nullptr};
    }
    for (const auto& conformer : three) {
      if (conformer.id == wanted) return ConformerRef{nullptr, &conformer};
    }
    return not_found();
  }
  // The order lists kinds, not ids, so each collection has its own cursor. An order of 3D, 2D, 3D
  // visits `three[0]`, `two[0]`, `three[1]`.
  std::size_t next_2d = 0;
  std::size_t next_3d = 0;
  for (std::uint8_t entry : *order) {
    // Any entry other than the 3D code counts as 2D.
    if (entry == model::kConformerOrder3D) {
      if (next_3d >= three.size()) return std::unexpected(mixed_collections());
      const auto& conformer = three[next_3d++];
      if (conformer.id == wanted) return ConformerRef{nullptr, &conformer};
    } else {
      if (next_2d >= two.size()) return std::unexpected(mixed_collections());
      const auto& conformer = two[next_2d++];
      if (conformer.id == wanted) return ConformerRef{&conformer, nullptr};
    }
  }
  // Reached only when no id matched. An order that leaves conformers unvisited is then reported as
  // a mismatch rather than as a missing id; a match found earlier returns without this check.
  if (next_2d != two.size() || next_3d != three.size()) return std::unexpected(mixed_collections());
  return not_found();
}

// Looks up the ids 0 to n - 1, so it relies on conformers being numbered without gaps: two
// conformers with ids 0 and 5 fail at id 1, unless the search has already ended. An empty block
// gives two empty slots and no error.
std::expected<StereoConformers, SmilesError> find_stereo_conformers(const CoordinateBlock& block) {
  StereoConformers found;
  const std::uint64_t n = conformer_count(block);
  for (std::uint64_t id = 0; id < n; ++id) {
    auto conformer = conformer_by_id(block, static_cast<std::int32_t>(id));
    if (!conformer) return std::unexpected(std::move(conformer.error()));
    if (conformer->flagged_3d()) {
      if (!found.flagged) found.flagged = *conformer;
    } else if (!found.other) {
      found.other = *conformer;
    }
    // With both slots filled nothing more can change, so later ids are not looked up and cannot
    // cause an error.
    if (found.flagged && found.other) break;
  }
  return found;
}

// The conformers are searched before the request is checked, so an inconsistent coordinate block
// is an error even for a molecule that asked for no wedge detection. The request is removed before
// the tags are assigned and stays removed if that fails.
std::expected<void, SmilesError> detect_atom_stereo_from_wedges(ParsedGraphCarrier& carrier) {
  auto conformers = find_stereo_conformers(carrier.coordinates);
  if (!conformers) return std::unexpected(std::move(conformers.error()));
  if (!carrier.properties.props.contains(kNeedsDetectAtomStereo)) return {};
  if (auto removed =
          model::remove_computed_property(carrier.properties.props, kNeedsDetectAtomStereo);
      !removed) {
    return std::unexpected(SmilesCodecError::MoleculeProperty{std::move(removed.error())});
  }
  // A conformer that is not flagged 3D is preferred. If all are flagged, the one with id 0 is
  // used; with no conformers the pointer passed on stays null.
  std::optional<ConformerRef> chosen = conformers->other;
  if (!chosen && conformer_count(carrier.coordinates) > 0) {
    auto first = conformer_by_id(carrier.coordinates, 0);
    if (!first) return std::unexpected(std::move(first.error()));
    chosen = *first;
  }
  // Declared outside the branch because `conformer` points into it until the service call returns.
  std::optional<model::Conformer3D> lifted_2d;
  const model::Conformer3D* conformer = nullptr;
  if (chosen && chosen->two_d) {
    lifted_2d = lifted(*chosen->two_d);
    conformer = &*lifted_2d;
  } else if (chosen) {
    conformer = chosen->three_d;
  }
  auto assigned =
      services::chiral_tags_from_bond_dirs(carrier.topology, carrier.properties, conformer);
  if (!assigned) {
    // Atropisomer failures keep their own error kind; any other failure carries only its text.
    if (assigned.error().atropisomer) {
      return std::unexpected(
          SmilesCodecError::ParserAtropisomer{std::move(*assigned.error().atropisomer)});
    }
    return std::unexpected(SmilesCodecError::WriterStereo{std::move(assigned.error().text)});
  }
  return {};
}

std::expected<void, SmilesError> apply_3d_chirality(ParsedGraphCarrier& carrier) {
  const std::uint64_t n = conformer_count(carrier.coordinates);
  if (n == 0) return {};
  bool all_flagged = true;
  // Lookup errors are returned even when the answer is already no. With id 0 unflagged and id 1
  // flagged, the loop ends at id 1; with id 0 flagged and id 1 unflagged, it also ends there,
  // through the first branch.
  for (std::uint64_t id = 0; id < n; ++id) {
    auto conformer = conformer_by_id(carrier.coordinates, static_cast<std::int32_t>(id));
    if (!conformer) return std::unexpected(std::move(conformer.error()));
    if (!conformer->flagged_3d()) {
      all_flagged = false;
      // Past the first conformer the answer is known; at the first one the
      // later conformers are still looked up until a flagged one is met.
      if (id != 0) break;
    } else if (!all_flagged) {
      break;
    }
  }
  if (!all_flagged) return {};

  auto valences = core::assign_valences_lenient(carrier.topology);
  if (!valences) return std::unexpected(SmilesCodecError::WriterStereo{valences.error().message()});
  // The fresh valences are copied onto the atoms as well, so that the facts stored there agree
  // with the rows handed to the service.
  for (std::size_t a = 0; a < carrier.topology.atoms.size(); ++a) {
    auto& facts = carrier.topology.atoms[a].body.source_valence_facts;
    // Keeps the low eight bits and reads them as signed: 4 stays 4, and 255 becomes -1.
    facts.explicit_valence =
        static_cast<std::int8_t>(static_cast<std::uint8_t>(valences->explicit_valence[a]));
    facts.implicit_valence =
        static_cast<std::int8_t>(static_cast<std::uint8_t>(valences->implicit_hydrogens[a]));
  }
  // An earlier done mark would no longer hold once the tags are replaced, so it goes first. It
  // stays removed if the assignment below fails.
  if (auto removed = model::remove_computed_property(carrier.properties.props, kStereochemDone);
      !removed) {
    return std::unexpected(SmilesCodecError::MoleculeProperty{std::move(removed.error())});
  }
  auto chosen = conformer_by_id(carrier.coordinates, 0);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  // The topology is passed as a copy, so on failure the carrier keeps its tags, unlike in the
  // wedge step, which works in place. The final `true` lets the geometry override tags the atoms
  // already carry.
  auto assigned = services::assign_chiral_tags_from_3d(
      carrier.topology, carrier.coordinates.conformers_3d, *valences, chosen->id(), true);
  if (!assigned) {
    if (assigned.error().atropisomer) {
      return std::unexpected(
          SmilesCodecError::ParserAtropisomer{std::move(*assigned.error().atropisomer)});
    }
    return std::unexpected(SmilesCodecError::WriterStereo{std::move(assigned.error().text)});
  }
  carrier.topology = std::move(*assigned);
  return {};
}

std::expected<ParsedGraphCarrier, DetachedPreparationError> finalize_parsed_stereo(
    ParsedGraphCarrier carrier, bool sanitized, bool remove_hs,
    std::optional<core::ValenceRows>& valences, std::optional<core::RingInfo>& rings,
    std::optional<std::uint64_t> conformer) {
  // The carrier is owned here, so a half-changed one is dropped on failure, while the valence and
  // ring slots remain with the caller.
  if (auto done = finalize_parsed_stereo_in_place(carrier, sanitized, remove_hs, valences, rings,
                                                  conformer);
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  return carrier;
}

std::expected<void, DetachedPreparationError> finalize_parsed_stereo_in_place(
    ParsedGraphCarrier& carrier, bool sanitized, bool remove_hs,
    std::optional<core::ValenceRows>& valences, std::optional<core::RingInfo>& rings,
    std::optional<std::uint64_t> conformer) {
  using Error = DetachedPreparationError;
  // A molecule neither sanitized nor stripped of hydrogens gets only its bond directions tidied,
  // with slash marks kept. No rings or valences are computed and the done mark is not set.
  if (!sanitized && !remove_hs) {
    auto marked = services::mark_unknown_bond_stereo(std::move(carrier.topology), true);
    if (!marked) return std::unexpected(Error::Directions{std::move(marked.error())});
    carrier.topology = std::move(*marked);
    return {};
  }

  if (carrier.properties.props.contains(kNeedsDetectBondStereo)) {
    // The bond-stereo step takes the symmetrized ring set only. Rings from any other search are
    // replaced in the caller's slot, and the later steps then use the new ones.
    if (!rings || !rings->initialized || rings->find_type != core::RingFindType::SymmSssr) {
      auto fresh = core::symmetrized_sssr_rings(core::ring_graph_view(carrier.topology), false);
      if (!fresh) return std::unexpected(Error::Rings{std::move(fresh.error())});
      rings = std::move(*fresh);
    }
    if (auto bad = check_ring_rows(*rings, carrier.topology))
      return std::unexpected(std::move(*bad));
    std::optional<model::Conformer3D> chosen;
    // 2D conformers are searched first, so a 2D one wins over a 3D one with the same id.
    if (conformer) {
      for (const auto& c : carrier.coordinates.conformers_2d) {
        if (c.id == *conformer) {
          chosen = lifted(c);
          break;
        }
      }
      if (!chosen) {
        for (const auto& c : carrier.coordinates.conformers_3d) {
          if (c.id == *conformer) {
            chosen = c;
            break;
          }
        }
      }
      if (!chosen) return std::unexpected(Error::SelectedConformerMissing{*conformer});
      // Passing `false` strips every single bond of its direction, slash marks included. This must
      // come before the geometry step, which writes new slash marks that it would otherwise erase.
      auto marked = services::mark_unknown_bond_stereo(std::move(carrier.topology), false);
      if (!marked) return std::unexpected(Error::Directions{std::move(marked.error())});
      carrier.topology = std::move(*marked);
    }
    // With no conformer selected the pointer is null, and the marks come from the stored cis/trans
    // codes instead.
    auto assigned = services::assign_bond_stereo_from_3d(std::move(carrier.topology), *rings,
                                                         chosen ? &*chosen : nullptr);
    if (!assigned) return std::unexpected(Error::Directions{std::move(assigned.error())});
    carrier.topology = std::move(*assigned);
  }
  // A store holding the ring count alone (nearly every molecule) holds no
  // such key.
  if (!plain_num_arom(carrier.properties.props)) {
    if (auto removed =
            model::remove_computed_property(carrier.properties.props, kNeedsDetectBondStereo);
        !removed) {
      return std::unexpected(Error::Properties{std::move(removed.error())});
    }
  }

  const std::uint64_t atom_count = carrier.topology.atoms.size();
  // Rows the caller already has are used as they are; only their lengths are checked below,
  // because they are indexed by atom later.
  if (!valences) {
    auto computed = core::assign_valences(carrier.topology.atoms, carrier.topology.bonds,
                                          carrier.topology.adjacency, false);
    if (!computed) return std::unexpected(Error::Valence{std::move(computed.error())});
    valences = std::move(*computed);
  }
  if (valences->explicit_valence.size() != atom_count) {
    return std::unexpected(
        Error::ValenceRows{"explicit_valence", valences->explicit_valence.size(), atom_count});
  }
  if (valences->implicit_hydrogens.size() != atom_count) {
    return std::unexpected(
        Error::ValenceRows{"implicit_hydrogens", valences->implicit_hydrogens.size(), atom_count});
  }

  // Any finished ring search is enough here, unlike in the bond-stereo step above, so the fast
  // search runs only when the slot holds none.
  if (!rings || !rings->initialized || rings->find_type == core::RingFindType::NotSearched) {
    auto fresh = core::find_rings_fast(core::ring_graph_view(carrier.topology));
    if (!fresh) return std::unexpected(Error::Rings{std::move(fresh.error())});
    rings = std::move(*fresh);
  }
  if (auto bad = check_ring_rows(*rings, carrier.topology)) return std::unexpected(std::move(*bad));

  // Atoms whose one stored hydrogen the perception may drop; their valence
  // rows are refreshed afterwards.
  const ThreadRows<StereoCandidateRows> kept_candidates;
  std::vector<std::uint64_t>& candidates = kept_candidates->atoms;
  // The rows are reused from molecule to molecule on the same thread, so the atoms of the last one
  // must go first.
  candidates.clear();
  // Collected before the perception takes the topology, since a dropped hydrogen can be noticed
  // only by knowing which atoms had one. A neutral, non-aromatic `[C@H]` qualifies; `[C@]` without
  // a hydrogen does not.
  for (const model::Atom& atom : carrier.topology.atoms) {
    const ChiralTag tag = atom.body.chiral_tag;
    if ((tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw) &&
        atom.body.explicit_hydrogens == 1 && atom.body.formal_charge == 0 &&
        !atom.body.is_aromatic) {
      candidates.push_back(atom.id.value);
    }
  }

  auto primary = model::select_primary_conformer(carrier.coordinates);
  if (!primary) return std::unexpected(Error::Coordinates{std::move(primary.error())});
  // Both pointers stay null when the primary conformer has no rows, and the perception then runs
  // without coordinates.
  services::StereoConformer stereo_conformer;
  if (primary->dimension == model::CoordinateDimension::TwoD && !primary->conformers_2d.empty()) {
    stereo_conformer.two_d = &primary->conformers_2d.front();
  } else if (primary->dimension == model::CoordinateDimension::ThreeD &&
             !primary->conformers_3d.empty()) {
    stereo_conformer.three_d = &primary->conformers_3d.front();
  }
  auto assigned = services::assign_stereochemistry_legacy_with_ranks(
      std::move(carrier.topology), *valences, *rings, stereo_conformer, true);
  if (!assigned) return std::unexpected(Error::Assignment{std::move(assigned.error())});
  carrier.topology = std::move(*assigned);

  for (std::uint64_t atom : candidates) {
    if (atom >= carrier.topology.atoms.size()) continue;
    // A hydrogen still stored means the perception left this atom's count alone, so its rows still
    // hold.
    if (carrier.topology.atoms[atom].body.explicit_hydrogens != 0) continue;
    auto refreshed =
        core::calc_atom_valence(carrier.topology.atoms, carrier.topology.bonds,
                                carrier.topology.adjacency, model::AtomId(atom), false);
    if (!refreshed) return std::unexpected(Error::Valence{std::move(refreshed.error())});
    valences->explicit_valence[atom] = refreshed->explicit_valence;
    valences->implicit_hydrogens[atom] = refreshed->implicit_hydrogens;
  }

  // Set last, so that a pass that failed on the way does not count as done.
  if (auto stored = mark_stereochemistry_done(carrier.properties.props); !stored) {
    return std::unexpected(Error::Properties{std::move(stored.error())});
  }
  return {};
}

// Goes over atoms, then bonds, then substance groups, and stops at the first error, leaving what
// was already removed removed.
std::expected<void, SmilesError> cleanup_parsed_smiles(ParsedGraphCarrier& carrier) {
  model::TopologyBlock& topology = carrier.topology;
  for (std::uint64_t a = 0; a < topology.atoms.size(); ++a) {
    model::Atom& atom = topology.atoms[a];
    // An empty store has nothing to remove; most atoms of a plain SMILES.
    static constexpr std::string_view kAtomKeys[] = {"_RingClosures", "_SmilesStart"};
    if (removal_changes(atom.body.props, kAtomKeys)) {
      for (std::string_view key : kAtomKeys) {
        // Removing the first key may have emptied the store, which leaves nothing for the second.
        if (atom.body.props.empty()) break;
        if (auto removed = model::remove_computed_property(atom.body.props, key); !removed) {
          return std::unexpected(SmilesCodecError::ParserCarrier{std::move(removed.error())});
        }
      }
    }
    if (atom.atomic_number != 0) continue;
    const model::PropertyValue* label = atom.body.props.get("atomLabel");
    if (!label) continue;
    const std::string text = core::format_property_value(*label);
    // An attachment point hangs on a single atom, so a dummy with no neighbour or with several
    // keeps its label but gets no mark.
    if (model::adjacency_neighbors(topology.adjacency, a).size() != 1) continue;
    if (text.size() <= 3 || !text.starts_with("_AP")) continue;
    const std::string_view digits = std::string_view(text).substr(3);
    std::uint32_t number = 0;
    // The whole rest must be a number that fits: "_AP1" gives 1 and "_AP01" also gives 1, while
    // "_AP2x" stops before the "x" and is skipped. "_AP3" parses but is turned away by the next
    // test, as only 1 and 2 are marked.
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) continue;
    if (number != 1 && number != 2) continue;
    if (auto stored = atom.body.props.insert(
            "_fromAttchpt", model::PropertyValue::int32(static_cast<std::int32_t>(number)));
        !stored) {
      return std::unexpected(SmilesCodecError::ParserCarrier{std::move(stored.error())});
    }
  }
  static constexpr std::string_view kBondKeys[] = {"_unspecifiedOrder", kCxSmilesBondIdx};
  for (model::Bond& bond : topology.bonds) {
    // Leaves bonds without these keys untouched, which spares the removal calls.
    if (!removal_changes(bond.properties, kBondKeys)) continue;
    for (std::string_view key : kBondKeys) {
      if (bond.properties.empty()) break;
      if (auto removed = model::remove_computed_property(bond.properties, key); !removed) {
        return std::unexpected(SmilesCodecError::BondProperty{std::move(removed.error())});
      }
    }
  }
  for (model::SubstanceGroup& group : topology.substance_groups) {
    if (auto removed = model::remove_computed_property(group.props, "_cxsmilesindex"); !removed) {
      return std::unexpected(SmilesCodecError::MoleculeProperty{std::move(removed.error())});
    }
  }
  return {};
}

}  // namespace tarvex::smiles
