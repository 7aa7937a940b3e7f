/*
 * Applies tautomer transforms to a molecule, from finding the sites to a finished candidate with
 * its stereo brought up to date. A candidate bundles topology, properties, valence rows and rings.
 * TransformMatcher finds a transform's sites in it, usable_transform_matches adds the bonds and
 * drops protected sites, edit_transform_match moves the hydrogen on a copy, and
 * finish_transform_match perceives the result again and settles its stereo against the source
 * molecule. Atom and bond indices stay the same throughout, which lets source and candidate be
 * compared by index. ModifiedSets carries the touched atoms and bonds from the edit to the stereo
 * step.
 */
#include "tautomers/engine.hpp"

#include <algorithm>

#include "core/hydrogens/tautomer_perception.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "search/match_target.hpp"
#include "search/substruct_search.hpp"

namespace tarvex::tautomers {
namespace {

using RunError = TautomerRunError;

// Tells whether valence rows can be used as they are: one entry per atom in both columns, and no
// negative value where one would be read. A negative implicit count is accepted for an atom with
// `no_implicit`, because total_hydrogens does not look at it.
bool rows_fit(const model::TopologyBlock& topology, const core::ValenceRows& rows) {
  const std::size_t n = topology.atoms.size();
  if (rows.explicit_valence.size() != n || rows.implicit_hydrogens.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (rows.explicit_valence[i] < 0) return false;
    if (!topology.atoms[i].body.no_implicit && rows.implicit_hydrogens[i] < 0) return false;
  }
  return true;
}

std::expected<core::RingInfo, RunError> symmetrized_rings(const model::TopologyBlock& topology) {
  auto rings = core::symmetrized_sssr_rings(core::ring_graph_view(topology), false);
  if (!rings) return std::unexpected(RunError::Rings{std::move(rings.error())});
  return std::move(*rings);
}

// Explicit hydrogens plus the implicit ones the valence rows know of.
std::expected<std::int64_t, RunError> total_hydrogens(const TautomerCandidate& candidate,
                                                      std::uint64_t atom) {
  const model::Atom& row = candidate.topology.atoms[atom];
  std::int64_t total = row.body.explicit_hydrogens;
  if (row.body.no_implicit) return total;
  // The implicit column is looked up by the atom's own id. A missing or negative entry is an error
  // rather than zero, since a wrong total would be written into the tautomer as its hydrogen
  // count.
  const std::uint64_t id = row.id.index();
  const auto& implicit = candidate.valences.implicit_hydrogens;
  if (id >= implicit.size() || implicit[id] < 0) {
    return std::unexpected(RunError::MissingValence{atom});
  }
  return total + implicit[id];
}

// Separates the one perception failure that merely rules out a tautomer from those that end the
// run; finish_transform_match relies on this.
bool no_kekule_form(const errors::SanitizeError& error) {
  const auto* kekulize = error.get_if<errors::SanitizeError::Kekulize>();
  return kekulize != nullptr &&
         kekulize->source->get_if<errors::KekulizeError::NotKekulizable>() != nullptr;
}

}  // namespace

// The property's presence is what counts; its value is not read. usable_transform_matches drops a
// match that touches one of these atoms.
std::vector<bool> protected_atoms(const model::TopologyBlock& topology) {
  std::vector<bool> out(topology.atoms.size(), false);
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    out[i] = topology.atoms[i].body.props.contains("_protected");
  }
  return out;
}

std::expected<core::ValenceRows, TautomerRunError> tautomer_valence_rows(
    const model::TopologyBlock& topology, const core::ValenceRows* supplied) {
  // Fitting rows are copied and returned, so the caller owns the result either way. With null, or
  // with rows that do not fit, the valences are assigned afresh from the topology.
  if (supplied != nullptr && rows_fit(topology, *supplied)) return *supplied;
  auto rows = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  if (!rows) return std::unexpected(RunError::Valence{std::move(rows.error())});
  return std::move(*rows);
}

std::expected<TautomerCandidate, TautomerRunError> tautomer_candidate_from_source(
    const TautomerSourceView& source) {
  // The source is copied, so later edits never reach the caller's molecule. Coordinates are not
  // taken over here.
  TautomerCandidate candidate;
  candidate.topology = *source.topology;
  candidate.properties = *source.properties;
  auto valences = tautomer_valence_rows(candidate.topology, source.valences);
  if (!valences) return std::unexpected(std::move(valences.error()));
  candidate.valences = std::move(*valences);
  // Rings found by another method are not reused even when initialised, so the candidate starts
  // with symmetrised rings whichever branch runs.
  if (source.ring_info != nullptr && source.ring_info->initialized &&
      source.ring_info->find_type == core::RingFindType::SymmSssr) {
    candidate.ring_info = *source.ring_info;
  } else {
    auto rings = symmetrized_rings(candidate.topology);
    if (!rings) return std::unexpected(std::move(rings.error()));
    candidate.ring_info = std::move(*rings);
  }
  return candidate;
}

std::expected<TransformMatcher, TautomerRunError> TransformMatcher::prepare(
    const TautomerCandidate& candidate) {
  TransformMatcher matcher;
  // The matcher borrows the candidate, which must stay alive and in place as long as the matcher
  // is used. Rows or rings the candidate lacks are built into the matcher itself, leaving the
  // candidate unchanged. They are held by unique_ptr, so their addresses stay the same when the
  // matcher is returned or moved.
  matcher.candidate_ = &candidate;
  if (!rows_fit(candidate.topology, candidate.valences)) {
    auto rows = tautomer_valence_rows(candidate.topology, nullptr);
    if (!rows) return std::unexpected(std::move(rows.error()));
    matcher.valences_ = std::make_unique<core::ValenceRows>(std::move(*rows));
  }
  if (!candidate.ring_info.initialized) {
    auto fresh = symmetrized_rings(candidate.topology);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    matcher.rings_ = std::make_unique<core::RingInfo>(std::move(*fresh));
  }
  const core::ValenceRows& valences = matcher.valences_ ? *matcher.valences_ : candidate.valences;
  const core::RingInfo& rings = matcher.rings_ ? *matcher.rings_ : candidate.ring_info;
  const search::ValenceCachesView caches{valences.explicit_valence, valences.implicit_hydrogens};
  auto prepared = search::prepare_match_target(candidate.topology, rings, caches);
  if (!prepared) return std::unexpected(RunError::MatchContext{std::move(prepared.error())});
  matcher.prepared_ = std::make_unique<search::PreparedTarget>(std::move(*prepared));
  return matcher;
}

std::expected<std::vector<search::AtomMap>, TautomerRunError> TransformMatcher::matches(
    const TautomerTransform& transform) const {
  // These must be the same rows and rings that prepare chose, since the target built here is
  // searched together with `prepared_`.
  const core::ValenceRows& valences = valences_ ? *valences_ : candidate_->valences;
  const core::RingInfo& rings = rings_ ? *rings_ : candidate_->ring_info;
  const search::ValenceCachesView caches{valences.explicit_valence, valences.implicit_hydrogens};
  const search::MatchTarget target =
      search::match_target_of(candidate_->topology, nullptr, &rings, caches);
  // No limits: every site of a large molecule is offered to the transform;
  // the enumeration's own limits bound what is built from them.
  search::SubstructMatchParams params;
  params.max_matches = 0;
  params.uniquify = true;
  params.max_recursive_matches = 0;
  auto maps = search::find_compiled_atom_maps(target, transform.query, params, *prepared_);
  if (!maps) return std::unexpected(RunError::Match{std::move(maps.error())});
  return std::move(*maps);
}

std::expected<std::vector<search::AtomMap>, TautomerRunError> find_transform_matches(
    const TautomerCandidate& candidate, const TautomerTransform& transform) {
  // Prepares the target for a single transform. For several transforms on one candidate, prepare
  // one TransformMatcher and call matches on it repeatedly, which does this work once.
  auto matcher = TransformMatcher::prepare(candidate);
  if (!matcher) return std::unexpected(std::move(matcher.error()));
  return matcher->matches(transform);
}

// Position q of a map holds the molecule atom matched by query atom q. The bonds of a match are
// listed in the order of the query's bonds, because edit_transform_match pairs bond i with the
// transform's i-th bond order.
std::expected<std::vector<TransformMatch>, TautomerRunError> usable_transform_matches(
    const std::vector<search::AtomMap>& maps, const std::vector<bool>& protected_atoms,
    const TautomerTransform& transform, const model::TopologyBlock& topology) {
  std::vector<TransformMatch> out;
  const auto& query_bonds = transform.query.query.bonds;
  for (const search::AtomMap& map : maps) {
    // One protected atom rules out the whole match, even if it would neither give nor receive the
    // hydrogen.
    const bool touches_protected = std::ranges::any_of(map, [&](std::uint64_t atom) {
      return atom < protected_atoms.size() && protected_atoms[atom];
    });
    if (touches_protected) continue;
    TransformMatch match{map, {}};
    for (std::size_t b = 0; b < query_bonds.size(); ++b) {
      const model::Bond& query_bond = query_bonds[b].bond;
      const std::uint64_t qb = query_bond.begin.index();
      const std::uint64_t qe = query_bond.end.index();
      std::optional<std::uint64_t> found;
      // Looks for the mapped bond among the neighbours of its first atom. With map {4, 7, 9} and a
      // query bond from 0 to 1, the neighbours of atom 4 are searched for atom 7. The second
      // mapped atom is only compared, so it needs no range check.
      if (qb < map.size() && qe < map.size() && map[qb] < topology.atoms.size()) {
        for (const model::AdjacencyEntry& entry :
             model::adjacency_neighbors(topology.adjacency, model::AtomId{map[qb]})) {
          if (entry.neighbor.index() == map[qe]) {
            found = entry.bond.index();
            break;
          }
        }
      }
      // A query bond without a counterpart means that map and topology do not belong together, so
      // the whole call fails instead of skipping the match.
      if (!found) return std::unexpected(RunError::MissingMappedBond{b});
      match.bonds.push_back(*found);
    }
    out.push_back(std::move(match));
  }
  return out;
}

// Builds the edited molecule on a copy of `kekule`. Bonds need explicit single and double orders,
// because the default edit swaps just these. Valences and rings are carried over as they were
// before the edit and are stale until finish_transform_match refreshes them. `modified` is added
// to and not cleared, and it may already hold new entries when a later step fails.
std::expected<TautomerCandidate, TautomerRunError> edit_transform_match(
    const TautomerCandidate& kekule, const TransformMatch& match,
    const TautomerTransform& transform, ModifiedSets& modified) {
  const std::uint64_t atom_count = kekule.topology.atoms.size();
  const std::uint64_t bond_count = kekule.topology.bonds.size();
  if (match.atoms.size() != transform.query.atom_count) {
    return std::unexpected(
        RunError::AtomMappingCount{match.atoms.size(), transform.query.atom_count});
  }
  if (match.bonds.size() != transform.query.bond_count) {
    return std::unexpected(
        RunError::BondMappingCount{match.bonds.size(), transform.query.bond_count});
  }
  for (const std::uint64_t atom : match.atoms) {
    if (atom >= atom_count) return std::unexpected(RunError::AtomOutOfRange{atom, atom_count});
  }
  for (const std::uint64_t bond : match.bonds) {
    if (bond >= bond_count) return std::unexpected(RunError::BondOutOfRange{bond, bond_count});
  }
  if (match.atoms.empty()) return std::unexpected(RunError::EmptyTransformMatch{});
  // An empty list selects the default edit and a longer one is accepted, its surplus unused. A
  // shorter one is refused: one bond order for two matched bonds would leave the second undefined.
  // The charge list follows the same rule.
  if (!transform.bonds.empty() && transform.bonds.size() < match.bonds.size()) {
    return std::unexpected(RunError::EditCount{transform.bonds.size(), "bond", match.bonds.size()});
  }
  if (!transform.charges.empty() && transform.charges.size() < match.atoms.size()) {
    return std::unexpected(
        RunError::EditCount{transform.charges.size(), "charge", match.atoms.size()});
  }

  const std::uint64_t donor = match.atoms.front();
  const std::uint64_t acceptor = match.atoms.back();
  modified.atoms.insert(donor);
  modified.atoms.insert(acceptor);
  // Both totals are read from the unedited molecule, before either atom is changed.
  auto donor_total = total_hydrogens(kekule, donor);
  if (!donor_total) return std::unexpected(std::move(donor_total.error()));
  auto acceptor_total = total_hydrogens(kekule, acceptor);
  if (!acceptor_total) return std::unexpected(std::move(acceptor_total.error()));

  TautomerCandidate next;
  next.topology = kekule.topology;
  next.valences = kekule.valences;
  next.ring_info = kekule.ring_info;
  auto& atoms = next.topology.atoms;
  // With donor and acceptor the same atom the hydrogen comes back.
  const std::int64_t donor_count = *donor_total > 0 ? *donor_total - 1 : 0;
  // The remaining hydrogens are all written as explicit and implicit ones are switched off;
  // otherwise perception could fill the lost hydrogen in again. A donor with 0 explicit and 2
  // implicit hydrogens ends with 1 explicit. A donor with none stays at 0.
  atoms[donor].body.explicit_hydrogens = static_cast<std::uint8_t>(donor_count);
  atoms[donor].body.no_implicit = true;
  const std::int64_t acceptor_count =
      (donor == acceptor ? donor_count : *acceptor_total) + 1;
  // The count is stored in eight unsigned bits, where 256 would wrap to 0.
  if (acceptor_count > 255) {
    return std::unexpected(RunError::HydrogenCountOutOfRange{acceptor_count, acceptor});
  }
  atoms[acceptor].body.explicit_hydrogens = static_cast<std::uint8_t>(acceptor_count);
  atoms[acceptor].body.no_implicit = true;

  for (std::size_t i = 0; i < match.bonds.size(); ++i) {
    model::Bond& bond = next.topology.bonds[match.bonds[i]];
    // Given orders and the default swap never mix within one match, since a non-empty list shorter
    // than the match was refused above. Without a list, a single and a double bond become a double
    // and a single one, which moves the double bond along the matched path; other orders stay as
    // they are.
    if (i < transform.bonds.size()) {
      bond.order = transform.bonds[i];
    } else if (bond.order == model::BondOrder::Single) {
      bond.order = model::BondOrder::Double;
    } else if (bond.order == model::BondOrder::Double) {
      bond.order = model::BondOrder::Single;
    }
    // The bond is recorded even if its order did not change, so its stereo is looked at again as
    // well.
    modified.bonds.insert(match.bonds[i]);
  }
  const std::size_t charged = std::min(transform.charges.size(), match.atoms.size());
  for (std::size_t i = 0; i < charged; ++i) {
    model::Atom& atom = atoms[match.atoms[i]];
    // The sum is taken in 64 bits so that the range check sees the true value: 127 plus 1 gives
    // 128 and is refused, where eight signed bits would hold -128.
    const std::int64_t charge = std::int64_t{atom.body.formal_charge} + transform.charges[i];
    if (charge < -128 || charge > 127) {
      return std::unexpected(RunError::FormalChargeOutOfRange{charge, match.atoms[i]});
    }
    atom.body.formal_charge = static_cast<std::int8_t>(charge);
  }
  return next;
}

// Completes an edited candidate. An empty optional means that the edit has no Kekulé form and
// simply yields no tautomer, while an error ends the run. Perception has to come before the stereo
// step, which reads the new hybridisation, valences and bond orders.
std::expected<std::optional<TautomerCandidate>, TautomerRunError> finish_transform_match(
    TautomerCandidate next, const ModifiedSets& modified, const TautomerCandidate& source,
    const TautomerParams& params) {
  // An empty block is not the same as no block: tautomer_view hands it on and does not fall back
  // to the source's coordinates.
  next.coordinates = model::CoordinateBlock{};
  if (auto listed = next.properties.props.insert(model::PropertyText("__computedProps"),
                                                 model::PropertyValue::string_vector({}));
      !listed) {
    return std::unexpected(RunError::MoleculeProperty{listed.error().message()});
  }
  auto refreshed = core::refresh_tautomer_candidate(next.topology, next.properties, next.valences,
                                                    next.ring_info);
  if (!refreshed) {
    if (no_kekule_form(refreshed.error())) return std::optional<TautomerCandidate>{};
    return std::unexpected(RunError::Sanitize{std::move(refreshed.error())});
  }
  // Whether stereo changed does not matter here; only a failure is passed on.
  if (auto stereo = update_tautomer_stereo(source, next, modified, params); !stereo) {
    return std::unexpected(std::move(stereo.error()));
  }
  return std::optional<TautomerCandidate>(std::move(next));
}

// Runs the edit and the completion in one go. Only the edit writes to `modified`; the completion
// reads it, including entries left there by earlier edits.
std::expected<std::optional<TautomerCandidate>, TautomerRunError> apply_transform_match(
    const TautomerCandidate& kekule, const TransformMatch& match,
    const TautomerTransform& transform, ModifiedSets& modified, const TautomerCandidate& source,
    const TautomerParams& params) {
  auto edited = edit_transform_match(kekule, match, transform, modified);
  if (!edited) return std::unexpected(std::move(edited.error()));
  return finish_transform_match(std::move(*edited), modified, source, params);
}

namespace {

bool in_any_ring(const core::RingRows& members, std::uint64_t index) {
  // An index past the rows counts as outside every ring.
  return index < members.size() && !members[index].empty();
}

// Tells whether rings leave a double bond no free configuration. It is enough that both ends lie
// in rings, not necessarily the same one, so a double bond joining two separate rings counts too.
// Bonds of other orders give false.
bool ring_constrained(const model::TopologyBlock& topology, const core::RingInfo& rings,
                      std::uint64_t bond) {
  const model::Bond& row = topology.bonds[bond];
  if (row.order != model::BondOrder::Double) return false;
  return in_any_ring(rings.bond_members, bond) ||
         (in_any_ring(rings.atom_members, row.begin.index()) &&
          in_any_ring(rings.atom_members, row.end.index()));
}

// The configurations for which update_bond_stereo keeps reference atoms; with None or Any the list
// is emptied.
bool configured(model::BondStereo stereo) {
  using model::BondStereo;
  return stereo == BondStereo::Z || stereo == BondStereo::E || stereo == BondStereo::Cis ||
         stereo == BondStereo::Trans;
}

// The single bonds beside a double bond whose slash marks set its
// configuration.
bool directional(model::BondDirection direction) {
  return direction == model::BondDirection::EndUpRight ||
         direction == model::BondDirection::EndDownRight;
}

// Whether the single bond `side` also sits beside a configured double bond
// other than `bond` (a conjugated pair shares its middle marks).
bool marks_other_double_bond(const model::TopologyBlock& topology, std::uint64_t side,
                             std::uint64_t bond) {
  // In C/C=C/C=C/C, with bonds numbered from 0, bond 2 lies between the double bonds 1 and 3.
  // Asked about side 2 for bond 1, the search finds bond 3 and returns true. Asked about side 0,
  // it meets only bond 1, which is skipped, and returns false.
  const model::Bond& row = topology.bonds[side];
  for (const model::AtomId end : {row.begin, row.end}) {
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, end)) {
      const std::uint64_t other = entry.bond.index();
      if (other == bond || other == side) continue;
      const model::Bond& next = topology.bonds[other];
      if (next.order == model::BondOrder::Double && next.stereo != model::BondStereo::None) {
        return true;
      }
    }
  }
  return false;
}

// Settles the stereo of one touched atom from the source molecule rather than from the tautomer it
// was edited from. A centre that was flat in an intermediate tautomer thus gets its tag back once
// it is no longer Sp2.
std::expected<void, RunError> update_atom_stereo(const TautomerCandidate& source,
                                                 TautomerCandidate& candidate, std::uint64_t atom,
                                                 const TautomerParams& params) {
  model::AtomProperties& body = candidate.topology.atoms[atom].body;
  if (!body.tracked_isotopic_hydrogens.empty()) {
    bool clear = params.remove_isotopic_hydrogens;
    // Without the setting, the record is still dropped once the atom has no hydrogen left that it
    // could refer to. The total includes implicit hydrogens, so the valence rows must already be
    // refreshed.
    if (!clear) {
      auto total = total_hydrogens(candidate, atom);
      if (!total) return std::unexpected(std::move(total.error()));
      clear = *total == 0;
    }
    if (clear) body.tracked_isotopic_hydrogens = {};
  }
  // The tag and the CIP code go together, since a code left on an atom without a tag would
  // describe a centre that is gone.
  if (body.hybridization == model::Hybridization::Sp2 || params.remove_sp3_stereo) {
    body.chiral_tag = model::ChiralTag::Unspecified;
    if (body.props.contains("_CIPCode")) {
      if (auto removed = model::remove_computed_property(body.props, "_CIPCode"); !removed) {
        return std::unexpected(RunError::AtomProperty{removed.error().message()});
      }
    }
    return {};
  }
  const model::AtomProperties& origin = source.topology.atoms[atom].body;
  body.chiral_tag = origin.chiral_tag;
  if (const model::PropertyValue* code = origin.props.get("_CIPCode")) {
    // A source code of another kind than text is an error and is not copied.
    if (code->if_string() == nullptr) return std::unexpected(RunError::PropertyString{code->kind()});
    if (auto stored = model::add_computed_prop_entry(body.props, model::PropertyText("_CIPCode"),
                                                     *code);
        !stored) {
      return std::unexpected(RunError::AtomProperty{stored.error().message()});
    }
  }
  return {};
}

std::expected<void, RunError> update_bond_stereo(const TautomerCandidate& source,
                                                 TautomerCandidate& candidate, std::uint64_t bond,
                                                 const core::RingInfo& rings,
                                                 const TautomerParams& params) {
  const model::Bond& origin = source.topology.bonds[bond];
  model::Bond& row = candidate.topology.bonds[bond];
  // The source's configuration is kept only where the bond is double in both molecules and the
  // settings do not ask for its removal. A bond that was single in the source has no configuration
  // to take over.
  const bool keep = row.order == model::BondOrder::Double && !params.remove_bond_stereo &&
                    origin.order == model::BondOrder::Double;
  if (keep) {
    row.stereo = origin.stereo;
    row.stereo_atoms = configured(origin.stereo) ? origin.stereo_atoms : model::CompactVector<model::AtomId>{};
  } else {
    // The order has to be tested as well, because ring_constrained gives false for bonds that are
    // not double and they would otherwise be marked Any. A double bond outside ring limits gets
    // Any: it could have a configuration, but none is known.
    row.stereo = ring_constrained(candidate.topology, rings, bond) ||
                         row.order != model::BondOrder::Double
                     ? model::BondStereo::None
                     : model::BondStereo::Any;
    row.stereo_atoms = {};
  }
  // Cis and Trans are defined relative to two reference atoms and mean nothing without them. Z and
  // E are not held to this.
  if ((row.stereo == model::BondStereo::Cis || row.stereo == model::BondStereo::Trans) &&
      row.stereo_atoms.size() != 2) {
    return std::unexpected(RunError::BondValue{"CIS/TRANS bond stereo requires two reference atoms"});
  }
  // Slash marks beside a double bond without stereo are not its own: they
  // belong to a configured double bond next to it, which they must keep.
  if (origin.order != model::BondOrder::Double || origin.stereo == model::BondStereo::None) {
    return {};
  }
  for (const model::AtomId end : {origin.begin, origin.end}) {
    // Walks the source's neighbours but writes to the candidate's bonds, which works because both
    // share the same bond indices.
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(source.topology.adjacency, end)) {
      const std::uint64_t side = entry.bond.index();
      if (side == bond || side >= candidate.topology.bonds.size()) continue;
      const model::BondDirection was = source.topology.bonds[side].direction;
      // A mark shared with another double bond that has stereo is left alone, since clearing it
      // for this bond would change that one too.
      if (!directional(was) || marks_other_double_bond(source.topology, side, bond)) continue;
      candidate.topology.bonds[side].direction = keep ? was : model::BondDirection::None;
    }
  }
  return {};
}

// A quicker search than symmetrized_rings, sufficient for ring_constrained, which asks only
// whether an atom or bond lies in some ring.
std::expected<core::RingInfo, RunError> fast_rings(const model::TopologyBlock& topology) {
  auto rings = core::find_rings_fast(core::ring_graph_view(topology));
  if (!rings) return std::unexpected(RunError::Rings{std::move(rings.error())});
  return std::move(*rings);
}

}  // namespace

// Rings found here serve this one answer and are not stored in the candidate. A bond index out of
// range and a failed ring search both give false.
bool double_bond_ring_constrained(const TautomerCandidate& candidate, std::uint64_t bond) {
  if (bond >= candidate.topology.bonds.size()) return false;
  if (candidate.ring_info.initialized) {
    return ring_constrained(candidate.topology, candidate.ring_info, bond);
  }
  auto rings = fast_rings(candidate.topology);
  return rings && ring_constrained(candidate.topology, *rings, bond);
}

std::expected<void, TautomerRunError> reassign_tautomer_stereo(TautomerCandidate& candidate) {
  // Taken over rather than copied: on failure the run ends and the candidate
  // is dropped with it.
  auto outcome = core::assign_stereochemistry_legacy(std::move(candidate.topology),
                                                     candidate.valences, candidate.ring_info, true,
                                                     false);
  if (!outcome) return std::unexpected(RunError::LegacyStereo{std::move(outcome.error())});
  candidate.topology = std::move(outcome->topology);
  // Only atoms the perception reports get new valence values; the other rows stay as they were.
  // Updates beyond either column are passed over.
  for (const core::ValenceUpdate& update : outcome->valence_updates) {
    if (update.atom >= candidate.valences.explicit_valence.size() ||
        update.atom >= candidate.valences.implicit_hydrogens.size()) {
      continue;
    }
    candidate.valences.explicit_valence[update.atom] = update.explicit_valence;
    candidate.valences.implicit_hydrogens[update.atom] = update.implicit_hydrogens;
  }
  // Rings come back only if the perception built its own; otherwise the candidate keeps those it
  // has.
  if (outcome->built_ring_info && outcome->built_ring_info->initialized) {
    candidate.ring_info = std::move(*outcome->built_ring_info);
  }
  // Records that stereo has been perceived. update_tautomer_stereo sets the same mark when it does
  // not reassign, so a candidate carries it either way.
  if (auto done = candidate.properties.props.insert(model::PropertyText("_StereochemDone"),
                                                    model::PropertyValue::int32(1));
      !done) {
    return std::unexpected(RunError::MoleculeProperty{done.error().message()});
  }
  return {};
}

// Brings the stereo of the touched atoms and bonds in line with the source and returns whether any
// of it changed. The order matters: the old values are saved first, then atoms and bonds are
// updated, then stereo is reassigned if asked for, and the comparison comes last so that it sees
// the final state.
std::expected<bool, TautomerRunError> update_tautomer_stereo(const TautomerCandidate& source,
                                                             TautomerCandidate& candidate,
                                                             const ModifiedSets& modified,
                                                             const TautomerParams& params) {
  // These refer to the vectors inside the candidate. They stay valid when reassign_tautomer_stereo
  // moves the topology out and back in, because the vector members themselves stay in place and
  // only their contents are exchanged.
  auto& atoms = candidate.topology.atoms;
  auto& bonds = candidate.topology.bonds;
  if (atoms.size() != source.topology.atoms.size()) {
    return std::unexpected(RunError::AtomCountMismatch{atoms.size(), source.topology.atoms.size()});
  }
  if (bonds.size() != source.topology.bonds.size()) {
    return std::unexpected(RunError::BondCountMismatch{bonds.size(), source.topology.bonds.size()});
  }
  // What the touched atoms and bonds held before, to tell a change.
  std::vector<model::ChiralTag> tags_before;
  std::vector<model::BondStereo> stereo_before;
  // Only indices in range are saved, in the order of the set. For atoms {2, 5, 99} in a molecule
  // of 10 atoms, two tags are saved, at positions 0 and 1.
  for (const std::uint64_t atom : modified.atoms) {
    if (atom < atoms.size()) tags_before.push_back(atoms[atom].body.chiral_tag);
  }
  for (const std::uint64_t bond : modified.bonds) {
    if (bond < bonds.size()) stereo_before.push_back(bonds[bond].stereo);
  }
  for (const std::uint64_t atom : modified.atoms) {
    if (atom >= atoms.size()) continue;
    if (auto done = update_atom_stereo(source, candidate, atom, params); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  core::RingInfo fast;
  const core::RingInfo* rings = &candidate.ring_info;
  // Rings are searched for only if the candidate has none and a bond needs them. `fast` is
  // declared outside this block so that `rings` can still point to it in the loop below.
  if (!candidate.ring_info.initialized && !modified.bonds.empty()) {
    auto found = fast_rings(candidate.topology);
    if (!found) return std::unexpected(std::move(found.error()));
    fast = std::move(*found);
    rings = &fast;
  }
  for (const std::uint64_t bond : modified.bonds) {
    if (bond >= bonds.size()) continue;
    if (auto done = update_bond_stereo(source, candidate, bond, *rings, params); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  if (params.reassign_stereo) {
    if (auto done = reassign_tautomer_stereo(candidate); !done) {
      return std::unexpected(std::move(done.error()));
    }
    // Has to follow the reassignment, which replaces the topology and with it the stereo that
    // update_bond_stereo wrote. The removal is therefore applied again to the touched double
    // bonds.
    if (params.remove_bond_stereo) {
      for (const std::uint64_t bond : modified.bonds) {
        if (bond >= bonds.size() || bonds[bond].order != model::BondOrder::Double) continue;
        bonds[bond].stereo = double_bond_ring_constrained(candidate, bond) ? model::BondStereo::None
                                                                           : model::BondStereo::Any;
        bonds[bond].stereo_atoms = {};
      }
    }
  } else if (auto done = candidate.properties.props.insert(model::PropertyText("_StereochemDone"),
                                                           model::PropertyValue::int32(1));
             !done) {
    return std::unexpected(RunError::MoleculeProperty{done.error().message()});
  }
  std::size_t a = 0;
  bool changed = false;
  // Walks the set with the same range test as the saving loop, so `a` stays paired with the right
  // tag. `|=` always evaluates its right side; a short-circuiting `||` would stop advancing `a`
  // after the first change. The bond loop works the same way.
  for (const std::uint64_t atom : modified.atoms) {
    if (atom < atoms.size()) changed |= atoms[atom].body.chiral_tag != tags_before[a++];
  }
  std::size_t b = 0;
  for (const std::uint64_t bond : modified.bonds) {
    if (bond < bonds.size()) changed |= bonds[bond].stereo != stereo_before[b++];
  }
  // Covers the touched atoms and bonds only; stereo that the reassignment changes elsewhere is not
  // reported.
  return changed;
}

}  // namespace tarvex::tautomers
