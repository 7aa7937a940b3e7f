// Finalisation of a read molecule: stereo from coordinates and wedges,
// sanitization, hydrogen removal and the final stereo perception.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/thread_rows.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/sanitize/cleanup.hpp"
#include "core/sanitize/sanitize.hpp"
#include "core/stereo/bond_dirs.hpp"
#include "core/stereo/chirality_wedges.hpp"
#include "core/stereo/double_stereo.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "core/stereo/structure_tags.hpp"
#include "model/query_validation.hpp"
#include "molfile/records.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileFinalizeError;
using errors::MolfilePostprocessCause;


model::Conformer3D lifted(const model::Conformer2D& flat) {
  model::Conformer3D conformer;
  conformer.id = flat.id;
  conformer.props = flat.props;
  conformer.is_3d = false;
  conformer.coordinates.reserve(flat.coordinates.size());
  for (const auto& [x, y] : flat.coordinates) conformer.coordinates.push_back({x, y, 0.0});
  return conformer;
}

// Chiral tags from the wedges, on the caller's topology.
std::expected<void, MolfileFinalizeError> tags_from_wedges(model::TopologyBlock& topology,
                                                           const model::Conformer3D& conformer) {
  auto tagged = core::chiral_tags_from_bond_dirs(
      std::move(topology), core::AtropisomerCoordinates::three_d(conformer), true);
  if (!tagged) {
    return std::unexpected(
        postprocess_failure(MolfilePostprocessCause::BondDirectionStereo{std::move(tagged.error())}));
  }
  topology = std::move(*tagged);
  return {};
}

// Atom stereo from 3D coordinates or from wedges, on the caller's topology
// (left as it is when there is nothing to read).
std::expected<void, MolfileFinalizeError> atom_stereo_from_coordinates(
    model::TopologyBlock& topology, const model::CoordinateBlock& coordinates, bool stereo_hint) {
  if (!coordinates.conformers_3d.empty()) {
    const model::Conformer3D& first = coordinates.conformers_3d.front();
    if (first.is_3d) {
      auto valences =
          core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, true);
      if (!valences) {
        return std::unexpected(postprocess_failure(MolfilePostprocessCause::Valence{std::move(valences.error())}));
      }
      core::StructureTagParams params;
      params.conformer_id = -1;
      params.replace_existing_tags = true;
      auto tagged =
          core::assign_chiral_tags_from_3d(topology, coordinates.conformers_3d, *valences, params);
      if (!tagged) {
        return std::unexpected(postprocess_failure(MolfilePostprocessCause::Stereo{std::move(tagged.error())}));
      }
      topology = std::move(tagged->topology);
      return {};
    }
    if (stereo_hint) return tags_from_wedges(topology, first);
    return {};
  }
  if (stereo_hint && !coordinates.conformers_2d.empty()) {
    return tags_from_wedges(topology, lifted(coordinates.conformers_2d.front()));
  }
  return {};
}

// The query rows of the finished topology, carried through the maps.
std::expected<model::QueryState, MolfileFinalizeError> rows_for(
    const model::QueryState& rows, const model::TopologyBlock& topology,
    const model::TopologyIndexMap& mapping) {
  auto derived = model::query_state_to_rows(
      model::QueryStateEdit{rows, {}, {}, mapping.atom_new_to_old, mapping.bond_new_to_old},
      topology);
  if (!derived) {
    return std::unexpected(postprocess_failure(MolfilePostprocessCause::QueryState{std::move(derived.error())}));
  }
  return std::move(*derived);
}

// Which bonds lie in a ring of at most `limit` bonds, found bond by bond:
// whether the ends of a bond are joined by a path of at most `limit - 1`
// other bonds. Two breadth-first searches without the bond itself, of about
// half that depth from each end, meet exactly when such a path exists (the
// atom that far along it is reached by both), and they visit far fewer atoms
// than one search of the full depth. The path found closes a ring of at most
// `limit` bonds with the bond, so every bond on it is marked as known to lie
// in one: a second double bond of a benzene ring needs no search. The rows
// are leased from the thread and live from one bond to the next; a search
// resets only what it marked.
class SmallRingSearch {
 public:
  SmallRingSearch(const model::TopologyBlock& topology, std::size_t limit)
      : topology_(topology),
        limit_(limit),
        mark_(lease_->mark),
        parent_(lease_->parent),
        known_(lease_->known),
        queue_(lease_->queue) {
    mark_.assign(topology.atoms.size(), 0);
    parent_.resize(topology.atoms.size());
    known_.assign(topology.bonds.size(), 0);
    queue_.clear();
  }

  bool in_small_ring(const model::Bond& bond) {
    const std::size_t begin = bond.begin.index();
    const std::size_t end = bond.end.index();
    if (begin == end) {
      // A loop: any other bond of the atom leads back to it.
      for (const model::AdjacencyEntry& entry : neighbors(begin)) {
        if (entry.bond != bond.id) return true;
      }
      return false;
    }
    if (known_[bond.id.index()] != 0) return true;
    if (limit_ < 2) return false;
    const std::size_t path = limit_ - 1;
    queue_.assign(1, begin);
    mark_[begin] = kFromBegin;
    grow(bond, 0, (path + 1) / 2, kFromBegin);
    bool found = false;
    if ((mark_[end] & kFromBegin) != 0) {
      found = true;
      mark_path(end, begin);
    } else {
      const std::size_t first = queue_.size();
      queue_.push_back(end);
      mark_[end] = kFromEnd;
      if (const auto met = grow(bond, first, path / 2, kFromEnd)) {
        found = true;
        known_[met->bond] = 1;
        mark_path(met->reached, begin);
        mark_path(met->from, end);
      }
    }
    if (found) known_[bond.id.index()] = 1;
    for (const std::size_t atom : queue_) mark_[atom] = 0;
    return found;
  }

 private:
  static constexpr std::uint8_t kFromBegin = 1;
  static constexpr std::uint8_t kFromEnd = 2;

  // How an atom was reached: from which atom, over which bond.
  struct Step {
    std::size_t atom = 0;
    std::size_t bond = 0;
  };
  struct Rows {
    std::vector<std::uint8_t> mark;
    std::vector<Step> parent;
    std::vector<std::uint8_t> known;
    std::vector<std::size_t> queue;
    void release_large_rows() { release_if_large(mark, parent, known, queue); }
  };
  // Where the searches met: the bond from an atom of one search to one of
  // the other.
  struct Meeting {
    std::size_t from;
    std::size_t reached;
    std::size_t bond;
  };

  std::span<const model::AdjacencyEntry> neighbors(std::size_t atom) const {
    return model::adjacency_neighbors(topology_.adjacency, atom);
  }

  // Grows the search of `side` by `levels` levels from the atoms in
  // queue[first, size), without `bond`; stops where it reaches an atom of
  // the other side.
  std::optional<Meeting> grow(const model::Bond& bond, std::size_t first, std::size_t levels,
                              std::uint8_t side) {
    const std::uint8_t other_side = side == kFromBegin ? kFromEnd : kFromBegin;
    std::size_t level_start = first;
    for (std::size_t level = 0; level < levels && level_start < queue_.size(); ++level) {
      const std::size_t level_end = queue_.size();
      for (std::size_t k = level_start; k < level_end; ++k) {
        const std::size_t atom = queue_[k];
        for (const model::AdjacencyEntry& entry : neighbors(atom)) {
          if (entry.bond == bond.id) continue;
          const std::size_t other = entry.neighbor.index();
          if ((mark_[other] & other_side) != 0) {
            return Meeting{atom, other, entry.bond.index()};
          }
          if (mark_[other] != 0) continue;
          mark_[other] = side;
          parent_[other] = Step{atom, entry.bond.index()};
          queue_.push_back(other);
        }
      }
      level_start = level_end;
    }
    return std::nullopt;
  }

  // Marks the bonds from `atom` back to `root`, the start of its search.
  void mark_path(std::size_t atom, std::size_t root) {
    while (atom != root) {
      known_[parent_[atom].bond] = 1;
      atom = parent_[atom].atom;
    }
  }

  const ThreadRows<Rows> lease_;
  const model::TopologyBlock& topology_;
  std::size_t limit_;
  std::vector<std::uint8_t>& mark_;
  std::vector<Step>& parent_;
  std::vector<std::uint8_t>& known_;
  std::vector<std::size_t>& queue_;
};

// Whether some double bond could take stereo from coordinates: one not
// marked "either", with a further neighbour at each end, outside every ring
// of fewer than eight atoms (the smallest ring through a bond is its
// shortest cycle). Without one, the orientation has nothing to do and the
// ring search before it is skipped. Bonds that are no ring edges to the ring
// search (zero-order, dative, hydrogen bonds) make the answer yes.
bool has_stereo_candidate(const model::TopologyBlock& topology) {
  for (const model::Bond& bond : topology.bonds) {
    switch (bond.order) {
      case model::BondOrder::Zero:
      case model::BondOrder::Hydrogen:
      case model::BondOrder::Dative:
      case model::BondOrder::DativeOne:
      case model::BondOrder::DativeLeft:
      case model::BondOrder::DativeRight:
        return true;
      default:
        break;
    }
  }
  std::optional<SmallRingSearch> rings;
  for (const model::Bond& bond : topology.bonds) {
    if (bond.order != model::BondOrder::Double || bond.stereo == model::BondStereo::Any ||
        bond.direction == model::BondDirection::EitherDouble) {
      continue;
    }
    if (model::adjacency_neighbors(topology.adjacency, bond.begin).size() < 2 ||
        model::adjacency_neighbors(topology.adjacency, bond.end).size() < 2) {
      continue;
    }
    if (!rings) rings.emplace(topology, 7);
    if (!rings->in_small_ring(bond)) return true;
  }
  return false;
}

// `core::sanitize_topology` with the clean-up alone. The pipeline computes
// the valence rows whatever it runs; this caller reads only the strict ones,
// which `strict_valences` holds when every atom reads plainly (the usual
// case, for the sanitization after hydrogen removal). The lenient rows are
// left out when their calculation cannot fail, and computed only to report
// the failure the pipeline reports. `valences_cannot_fail` tells the caller
// which case it was. Stores that cannot hold a computed-property list
// (`reader_stores`) are not cleared. Works on the caller's topology.
std::expected<void, core::SanitizeError> sanitize_cleanup_only(
    model::TopologyBlock& topology, bool reader_stores, bool& valences_cannot_fail,
    std::optional<core::ValenceRows>& strict_valences) {
  if (!reader_stores) {
    if (auto cleared = core::clear_topology_computed_props(topology); !cleared) {
      return std::unexpected(std::move(cleared.error()));
    }
  }
  if (auto cleaned = core::sanitize_cleanup_step(topology, true, false); !cleaned) {
    return std::unexpected(core::SanitizeError::Cleanup{.stage = core::SanitizeStage::Cleanup,
                                                        .source = std::move(cleaned.error())});
  }
  // The strict rows, needed after hydrogen removal, come from the same walk
  // that shows the lenient calculation cannot fail, when every atom reads
  // plainly.
  strict_valences = core::plain_strict_valences(topology);
  valences_cannot_fail =
      strict_valences.has_value() || core::lenient_valences_cannot_fail(topology);
  if (!valences_cannot_fail) {
    auto valences =
        core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
    if (!valences) {
      return std::unexpected(core::SanitizeError::Properties{
          .stage = core::SanitizeStage::Properties,
          .source = errors::PropertyCacheError::Valence{std::move(valences.error())}});
    }
  }
  return {};
}

// The strict valence rows of the topology hydrogen removal handed back.
// Its sanitization ended with the strict check of these very rows; after it
// only a chiral atom that kept several stored hydrogens may have lost them
// (and had its row recomputed leniently), so those atoms are computed again
// and every other row is taken as it is.
std::expected<core::ValenceRows, model::AtomValenceError> strict_rows_after_removal(
    const model::TopologyBlock& topology, core::ValenceRows rows) {
  for (const model::Atom& atom : topology.atoms) {
    const model::AtomProperties& body = atom.body;
    if (body.no_implicit || body.chiral_tag == model::ChiralTag::Unspecified ||
        body.explicit_hydrogens != 0) {
      continue;
    }
    auto valence = core::calc_atom_valence(topology.atoms, topology.bonds, topology.adjacency,
                                           atom.id, true);
    if (!valence) return std::unexpected(std::move(valence.error()));
    rows.explicit_valence[atom.id.index()] = valence->explicit_valence;
    rows.implicit_hydrogens[atom.id.index()] = valence->implicit_hydrogens;
  }
  return rows;
}

}  // namespace

namespace {

// `detect_bond_stereo_from_coordinates` on the caller's topology, which is
// left as it was when nothing is found. The rings searched for it are handed
// to `found_rings` when given (finding directions changes no bond order or
// end, so they stay the rings of the topology).
std::expected<void, MolfileFinalizeError> detect_bond_stereo_in_place(
    model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    std::optional<core::RingInfo>* found_rings = nullptr) {
  if (coordinates.conformers_3d.empty() && coordinates.conformers_2d.empty()) return {};
  if (!has_stereo_candidate(topology)) return {};
  // Only the rings and their memberships are read here; the decomposition
  // behind them is not kept.
  auto rings = core::symmetrized_sssr_rings(core::ring_graph_view(topology), false);
  if (!rings) return std::unexpected(postprocess_failure(MolfilePostprocessCause::Rings{std::move(rings.error())}));
  std::optional<model::Conformer3D> flat;
  const model::Conformer3D* conformer = nullptr;
  if (!coordinates.conformers_3d.empty()) {
    conformer = &coordinates.conformers_3d.front();
  } else {
    flat = lifted(coordinates.conformers_2d.front());
    conformer = &*flat;
  }
  const core::DoubleBondConformer view{conformer->id, conformer->is_3d ? "3D" : "2D",
                                       conformer->coordinates};
  auto assigned = core::set_double_bond_neighbor_directions(std::move(topology), *rings, &view);
  if (!assigned) {
    return std::unexpected(
        postprocess_failure(MolfilePostprocessCause::DoubleBondStereo{std::move(assigned.error())}));
  }
  topology = std::move(assigned->topology);
  if (found_rings != nullptr) *found_rings = std::move(*rings);
  return {};
}

}  // namespace

std::expected<model::TopologyBlock, MolfileFinalizeError> detect_bond_stereo_from_coordinates(
    model::TopologyBlock topology, const model::CoordinateBlock& coordinates,
    model::MoleculeProperties& /*properties*/) {
  if (auto done = detect_bond_stereo_in_place(topology, coordinates); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return topology;
}

std::expected<void, MolfileFinalizeError> finish_read_molecule(
    model::TopologyBlock& topology, model::CoordinateBlock& coordinates,
    model::MoleculeProperties& properties, bool stereo_hint, const MolfileFinalizeOptions& options,
    std::optional<model::QueryState> query, bool reader_stores, FinishedRows& out) {
  const std::size_t read_atoms = topology.atoms.size();
  const std::size_t read_bonds = topology.bonds.size();

  if (auto stereo = atom_stereo_from_coordinates(topology, coordinates, stereo_hint); !stereo) {
    return std::unexpected(std::move(stereo.error()));
  }
  topology = core::mark_unknown_bond_stereo(std::move(topology), false);

  if (!options.sanitize) {
    auto detected = detect_bond_stereo_from_coordinates(std::move(topology), coordinates, properties);
    if (!detected) return std::unexpected(std::move(detected.error()));
    if (query) {
      auto rows =
          rows_for(*query, *detected, model::identity_atom_bond_maps(read_atoms, read_bonds));
      if (!rows) return std::unexpected(std::move(rows.error()));
      out.query = std::move(*rows);
    }
    topology = std::move(*detected);
    return {};
  }

  // With hydrogen removal, which sanitizes its result fully, only the
  // clean-up runs here. Finding bond stereo afterwards changes no atom, bond
  // order or bond end, so what the clean-up found about the valences still
  // holds when the hydrogens are removed.
  bool valences_cannot_fail = false;
  std::optional<core::ValenceRows> strict_valences;
  const auto sanitize = [&]() -> std::expected<void, core::SanitizeError> {
    if (options.remove_hs) {
      return sanitize_cleanup_only(topology, reader_stores, valences_cannot_fail,
                                   strict_valences);
    }
    auto done = core::sanitize_topology(std::move(topology), core::sanitize_operations::all,
                                        query ? &*query : nullptr);
    if (!done) return std::unexpected(std::move(done.error()));
    topology = std::move(done->topology);
    return {};
  };
  if (auto sanitized = sanitize(); !sanitized) {
    return std::unexpected(postprocess_failure(MolfilePostprocessCause::Sanitize{std::move(sanitized.error())}));
  }
  // The organometallic clean-up of the full sanitization redraws a donor's
  // bond to a metal as a dative bond from the donor, which may reverse it:
  // the query rows follow the bonds as they now stand. (Hydrogen removal
  // does the same after its own sanitization.)
  if (query && !options.remove_hs) {
    auto carried =
        rows_for(*query, topology, model::identity_atom_bond_maps(read_atoms, read_bonds));
    if (!carried) return std::unexpected(std::move(carried.error()));
    query = std::move(*carried);
  }
  // Sanitizing after hydrogen removal searches the same ring graph again
  // when no atom goes: the rings found here are handed on.
  std::optional<core::RingInfo> stereo_rings;
  if (auto detected = detect_bond_stereo_in_place(topology, coordinates,
                                                  options.remove_hs ? &stereo_rings : nullptr);
      !detected) {
    return std::unexpected(std::move(detected.error()));
  }

  std::optional<model::QueryState> rows = std::move(query);
  std::shared_ptr<const core::RingInfo> removal_rings;
  std::optional<core::ValenceRows> removal_valences;
  if (options.remove_hs) {
    // No atom or bond store holds a computed property (the clean-up cleared
    // them, or the reader made none), and finding bond stereo adds none; the
    // standard clean-up has run, and finding bond stereo changes nothing it
    // reads; the removal's mapping is not read.
    const core::RemovalFacts facts{.valences_cannot_fail = valences_cannot_fail,
                                   .computed_props_cleared = true,
                                   .identity_mapping_unread = true,
                                   .standard_cleanup_done = true,
                                   .strict_valences = strict_valences ? &*strict_valences
                                                                      : nullptr,
                                   .symmetrized_rings = stereo_rings ? &*stereo_rings : nullptr};
    auto removed =
        core::remove_hydrogens(std::move(topology), std::move(coordinates), std::move(properties),
                               core::RemoveHsParams{}, rows ? &*rows : nullptr, facts);
    if (!removed) {
      return std::unexpected(postprocess_failure(MolfilePostprocessCause::Hydrogen{std::move(removed.error())}));
    }
    topology = std::move(removed->topology);
    coordinates = std::move(removed->coordinates);
    properties = std::move(removed->properties);
    removal_rings = std::move(removed->ring_info);
    // Rows from the removal's own sanitization (it found rings) fit for
    // reuse; any other rows are computed again below.
    if (removal_rings && removed->valences.explicit_valence.size() == topology.atoms.size() &&
        removed->valences.implicit_hydrogens.size() == topology.atoms.size()) {
      removal_valences = std::move(removed->valences);
    }
    if (rows) {
      if (!removed->query) {
        return std::unexpected(MolfileFinalizeError::Representation{
            "query state missing after mol-post finalization"});
      }
      rows = std::move(removed->query);
    }
  }
  if (rows) {
    if (auto checked = model::validate_query_atom_rows(rows->atoms, rows->bonds, topology);
        !checked) {
      return std::unexpected(postprocess_failure(MolfilePostprocessCause::QueryState{std::move(checked.error())}));
    }
  }
  auto valences = removal_valences
                      ? strict_rows_after_removal(topology, std::move(*removal_valences))
                      : core::assign_valences_strict(topology);
  if (!valences) {
    return std::unexpected(postprocess_failure(MolfilePostprocessCause::Valence{std::move(valences.error())}));
  }
  // Sanitizing after hydrogen removal found the symmetrized SSSR of this
  // very topology (no step since changes its bonds): reuse it.
  std::optional<core::RingInfo> rings;
  if (removal_rings && removal_rings->initialized &&
      removal_rings->find_type == core::RingFindType::SymmSssr &&
      removal_rings->atom_members.size() == topology.atoms.size() &&
      removal_rings->bond_members.size() == topology.bonds.size()) {
    // The removal made the table as a mutable object and nothing else
    // holds it: take it over instead of copying it.
    if (removal_rings.use_count() == 1) {
      rings = std::move(const_cast<core::RingInfo&>(*removal_rings));
    } else {
      rings = *removal_rings;
    }
  } else {
    auto found = core::new_symm_sssr_ring_info(core::ring_graph_view(topology), false);
    if (!found) {
      return std::unexpected(postprocess_failure(MolfilePostprocessCause::Rings{std::move(found.error())}));
    }
    rings = std::move(*found);
  }
  auto primary = model::select_primary_conformer(coordinates);
  if (!primary) {
    return std::unexpected(postprocess_failure(MolfilePostprocessCause::Coordinates{std::move(primary.error())}));
  }
  core::AtropisomerCoordinates conformer = core::AtropisomerCoordinates::none();
  if (primary->dimension == model::CoordinateDimension::TwoD && !primary->conformers_2d.empty()) {
    conformer = core::AtropisomerCoordinates::two_d(primary->conformers_2d.front());
  } else if (primary->dimension == model::CoordinateDimension::ThreeD &&
             !primary->conformers_3d.empty()) {
    conformer = core::AtropisomerCoordinates::three_d(primary->conformers_3d.front());
  }
  std::optional<core::QueryAtomFlags> flags;
  if (rows) {
    flags.emplace();
    flags->concrete.reserve(rows->atoms.size());
    for (const model::QueryAtom& row : rows->atoms) {
      flags->concrete.push_back(row.predicate_origin == model::PredicateOrigin::CarrierDerived);
    }
  }
  auto perceived = core::assign_stereochemistry_legacy_clean(
      std::move(topology), *valences, *rings, flags ? &*flags : nullptr, conformer, true);
  if (!perceived) {
    return std::unexpected(
        postprocess_failure(MolfilePostprocessCause::LegacyStereo{std::move(perceived.error())}));
  }
  topology = std::move(perceived->topology);
  for (const core::ValenceUpdate& update : perceived->valence_updates) {
    if (update.atom >= valences->explicit_valence.size()) continue;
    if (update.explicit_valence >= 0) {
      valences->explicit_valence[update.atom] = update.explicit_valence;
    }
    if (update.implicit_hydrogens >= 0) {
      valences->implicit_hydrogens[update.atom] = update.implicit_hydrogens;
    }
  }
  if (auto listed = model::add_computed_prop_key(properties.props, "_StereochemDone"); !listed) {
    return std::unexpected(
        postprocess_failure(MolfilePostprocessCause::MoleculeProperty{std::move(listed.error())}));
  }
  if (auto stored = properties.props.insert("_StereochemDone", model::PropertyValue::int32(1));
      !stored) {
    return std::unexpected(
        postprocess_failure(MolfilePostprocessCause::MoleculeProperty{std::move(stored.error())}));
  }
  if (rows) {
    // The legacy pass may remove hydrogens that only carried a chiral tag;
    // the rows follow the finished topology row by row.
    auto derived = rows_for(*rows, topology,
                            model::identity_atom_bond_maps(rows->atoms.size(), rows->bonds.size()));
    if (!derived) return std::unexpected(std::move(derived.error()));
    out.query = std::move(*derived);
  }
  out.ring_state = DerivedRingState{std::move(*rings), std::move(*valences)};
  return {};
}

std::expected<FinalizedMolecule, MolfileFinalizeError> finalize_read_molecule(
    model::TopologyBlock&& topology, model::CoordinateBlock&& coordinates,
    model::MoleculeProperties&& properties, bool stereo_hint, const MolfileFinalizeOptions& options,
    std::optional<model::QueryState> query, bool reader_stores) {
  FinalizedMolecule out;
  FinishedRows rows;
  if (auto done = finish_read_molecule(topology, coordinates, properties, stereo_hint, options,
                                       std::move(query), reader_stores, rows);
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  out.topology = std::move(topology);
  out.coordinates = std::move(coordinates);
  out.properties = std::move(properties);
  out.query = std::move(rows.query);
  out.ring_state = std::move(rows.ring_state);
  return out;
}

}  // namespace tarvex::molfile
