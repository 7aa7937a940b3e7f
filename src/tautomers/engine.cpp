#include "tautomers/engine.hpp"

#include <algorithm>

#include "core/hydrogens/tautomer_perception.hpp"
#include "core/rings/ring_finding.hpp"
#include "search/match_target.hpp"
#include "search/substruct_search.hpp"

namespace tarvex::tautomers {
namespace {

using RunError = TautomerRunError;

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
  const std::uint64_t id = row.id.index();
  const auto& implicit = candidate.valences.implicit_hydrogens;
  if (id >= implicit.size() || implicit[id] < 0) {
    return std::unexpected(RunError::MissingValence{atom});
  }
  return total + implicit[id];
}

bool no_kekule_form(const errors::SanitizeError& error) {
  const auto* kekulize = error.get_if<errors::SanitizeError::Kekulize>();
  return kekulize != nullptr &&
         kekulize->source->get_if<errors::KekulizeError::NotKekulizable>() != nullptr;
}

}  // namespace

std::vector<bool> protected_atoms(const model::TopologyBlock& topology) {
  std::vector<bool> out(topology.atoms.size(), false);
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    out[i] = topology.atoms[i].body.props.contains("_protected");
  }
  return out;
}

std::expected<core::ValenceRows, TautomerRunError> tautomer_valence_rows(
    const model::TopologyBlock& topology, const core::ValenceRows* supplied) {
  if (supplied != nullptr && rows_fit(topology, *supplied)) return *supplied;
  auto rows = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  if (!rows) return std::unexpected(RunError::Valence{std::move(rows.error())});
  return std::move(*rows);
}

std::expected<TautomerCandidate, TautomerRunError> tautomer_candidate_from_source(
    const TautomerSourceView& source) {
  TautomerCandidate candidate;
  candidate.topology = *source.topology;
  candidate.properties = *source.properties;
  auto valences = tautomer_valence_rows(candidate.topology, source.valences);
  if (!valences) return std::unexpected(std::move(valences.error()));
  candidate.valences = std::move(*valences);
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

std::expected<std::vector<search::AtomMap>, TautomerRunError> find_transform_matches(
    const TautomerCandidate& candidate, const TautomerTransform& transform) {
  core::ValenceRows computed;
  const core::ValenceRows* valences = &candidate.valences;
  if (!rows_fit(candidate.topology, candidate.valences)) {
    auto rows = tautomer_valence_rows(candidate.topology, nullptr);
    if (!rows) return std::unexpected(std::move(rows.error()));
    computed = std::move(*rows);
    valences = &computed;
  }
  core::RingInfo found;
  const core::RingInfo* rings = &candidate.ring_info;
  if (!candidate.ring_info.initialized) {
    auto fresh = symmetrized_rings(candidate.topology);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    found = std::move(*fresh);
    rings = &found;
  }
  const search::ValenceCachesView caches{valences->explicit_valence, valences->implicit_hydrogens};
  auto prepared = search::prepare_match_target(candidate.topology, *rings, caches);
  if (!prepared) return std::unexpected(RunError::MatchContext{std::move(prepared.error())});
  const search::MatchTarget target =
      search::match_target_of(candidate.topology, nullptr, rings, caches);
  search::SubstructMatchParams params;
  params.max_matches = 1000;
  params.uniquify = true;
  params.max_recursive_matches = 1000;
  auto maps = search::find_compiled_atom_maps(target, transform.query, params, *prepared);
  if (!maps) return std::unexpected(RunError::Match{std::move(maps.error())});
  return std::move(*maps);
}

std::expected<std::vector<TransformMatch>, TautomerRunError> usable_transform_matches(
    const std::vector<search::AtomMap>& maps, const std::vector<bool>& protected_atoms,
    const TautomerTransform& transform, const model::TopologyBlock& topology) {
  std::vector<TransformMatch> out;
  const auto& query_bonds = transform.query.query.bonds;
  for (const search::AtomMap& map : maps) {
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
      if (qb < map.size() && qe < map.size() && map[qb] < topology.atoms.size()) {
        for (const model::AdjacencyEntry& entry :
             model::adjacency_neighbors(topology.adjacency, model::AtomId{map[qb]})) {
          if (entry.neighbor.index() == map[qe]) {
            found = entry.bond.index();
            break;
          }
        }
      }
      if (!found) return std::unexpected(RunError::MissingMappedBond{b});
      match.bonds.push_back(*found);
    }
    out.push_back(std::move(match));
  }
  return out;
}

std::expected<std::optional<TautomerCandidate>, TautomerRunError> apply_transform_match(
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
  atoms[donor].body.explicit_hydrogens = static_cast<std::uint8_t>(donor_count);
  atoms[donor].body.no_implicit = true;
  const std::int64_t acceptor_count =
      (donor == acceptor ? donor_count : *acceptor_total) + 1;
  if (acceptor_count > 255) {
    return std::unexpected(RunError::HydrogenCountOutOfRange{acceptor_count, acceptor});
  }
  atoms[acceptor].body.explicit_hydrogens = static_cast<std::uint8_t>(acceptor_count);
  atoms[acceptor].body.no_implicit = true;

  for (std::size_t i = 0; i < match.bonds.size(); ++i) {
    model::Bond& bond = next.topology.bonds[match.bonds[i]];
    if (i < transform.bonds.size()) {
      bond.order = transform.bonds[i];
    } else if (bond.order == model::BondOrder::Single) {
      bond.order = model::BondOrder::Double;
    } else if (bond.order == model::BondOrder::Double) {
      bond.order = model::BondOrder::Single;
    }
    modified.bonds.insert(match.bonds[i]);
  }
  const std::size_t charged = std::min(transform.charges.size(), match.atoms.size());
  for (std::size_t i = 0; i < charged; ++i) {
    model::Atom& atom = atoms[match.atoms[i]];
    const std::int64_t charge = std::int64_t{atom.body.formal_charge} + transform.charges[i];
    if (charge < -128 || charge > 127) {
      return std::unexpected(RunError::FormalChargeOutOfRange{charge, match.atoms[i]});
    }
    atom.body.formal_charge = static_cast<std::int8_t>(charge);
  }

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
  return std::optional<TautomerCandidate>(std::move(next));
}

}  // namespace tarvex::tautomers
