// Conformer choice, the fit under one atom map, and the alignment of a probe
// molecule onto a reference under a given map or its first substructure
// match.
#include <cmath>

#include "align/align.hpp"
#include "align/map_fit.hpp"
#include "model/adjacency.hpp"
#include "search/substruct_search.hpp"

namespace tarvex::align {
namespace {

// The checks of one map against the row counts and the weights, in the
// order the errors are reported.
std::expected<void, AlignmentError> check_map(std::size_t probe_rows, std::size_t reference_rows,
                                              const AlignmentAtomMap& map,
                                              const std::optional<std::vector<double>>& weights,
                                              bool check_signs) {
  if (map.empty()) return std::unexpected(AlignmentError(AlignmentError::EmptyAtomMap{}));
  for (const auto& [p, r] : map) {
    if (p >= probe_rows) return std::unexpected(AlignmentError(AlignmentError::ProbeAtomOutOfRange{p, probe_rows}));
    if (r >= reference_rows) {
      return std::unexpected(AlignmentError(AlignmentError::ReferenceAtomOutOfRange{r, reference_rows}));
    }
  }
  if (weights) {
    if (weights->size() != map.size()) {
      return std::unexpected(AlignmentError(AlignmentError::WeightCountMismatch{map.size(), weights->size()}));
    }
    if (check_signs) {
      for (std::size_t i = 0; i < weights->size(); ++i) {
        if (!((*weights)[i] > 0.0)) return std::unexpected(AlignmentError(AlignmentError::NonPositiveWeight{i}));
      }
    }
  }
  return {};
}

// The atom fields the search's atom check compares for a query atom that
// stands for itself (element, charge, isotope, radical electrons).
bool same_for_matching(const model::Atom& a, const model::Atom& b) {
  return a.atomic_number == b.atomic_number && a.body.formal_charge == b.body.formal_charge &&
         a.body.isotope == b.body.isotope && a.body.radical_electrons == b.body.radical_electrons;
}

// Whether the first match of the probe's own graph (query_graph_from_molecule)
// in the reference is the identity, told without building the query or
// searching: the two carry the same atoms and bonds as the search compares
// them, so every identity pair passes; the reference's rows are those the
// search makes of the probe's bonds for the query; and the search tries the
// identity first at every depth (search::identity_mapping_leads). Two
// conformers of one molecule are the common case: the map is then found in
// one pass instead of a search.
bool first_match_is_identity(const model::TopologyBlock& probe,
                             const model::TopologyBlock& reference) {
  // Conformers of one molecule often share its topology block.
  if (&probe != &reference) {
    const std::size_t atoms = probe.atoms.size();
    if (atoms != reference.atoms.size() || probe.bonds.size() != reference.bonds.size()) {
      return false;
    }
    for (std::size_t i = 0; i < atoms; ++i) {
      if (!same_for_matching(probe.atoms[i], reference.atoms[i])) return false;
    }
    for (std::size_t k = 0; k < probe.bonds.size(); ++k) {
      const model::Bond& p = probe.bonds[k];
      const model::Bond& r = reference.bonds[k];
      if (p.begin != r.begin || p.end != r.end || p.order != r.order) return false;
    }
  }
  return model::bonds_match_plain_rows(reference) &&
         search::identity_mapping_leads(reference.adjacency, reference.atoms);
}

}  // namespace

std::expected<void, AlignmentError> check_alignment_map(std::size_t probe_rows, std::size_t reference_rows,
                                                        const AlignmentAtomMap& map,
                                                        const std::optional<std::vector<double>>& weights,
                                                        bool check_signs) {
  return check_map(probe_rows, reference_rows, map, weights, check_signs);
}

// A NaN or infinite coordinate would turn every RMSD into NaN.
std::expected<void, AlignmentError> check_finite_rows(const model::Conformer3D& conformer) {
  static constexpr std::string_view kAxes[] = {"x", "y", "z"};
  for (std::size_t row = 0; row < conformer.coordinates.size(); ++row) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      if (!std::isfinite(conformer.coordinates[row][axis])) {
        return std::unexpected(AlignmentError(AlignmentError::InvalidCoordinates{model::CoordinateBlockError(
            model::CoordinateBlockError::NonFiniteCoordinate{"3D", conformer.id, row, kAxes[axis]})}));
      }
    }
  }
  return {};
}

std::expected<SelectedConformer, AlignmentError> select_3d_conformer(const AlignMolecule& molecule,
                                                                     std::int32_t conformer_id) {
  if (molecule.coordinates == nullptr || molecule.coordinates->conformers_3d.empty()) {
    return std::unexpected(AlignmentError(AlignmentError::NoConformers{}));
  }
  const auto& conformers = molecule.coordinates->conformers_3d;
  const model::Conformer3D* chosen = &conformers.front();
  if (conformer_id >= 0) {
    chosen = nullptr;
    for (const model::Conformer3D& conformer : conformers) {
      if (conformer.id == static_cast<std::uint64_t>(conformer_id)) {
        chosen = &conformer;
        break;
      }
    }
    if (chosen == nullptr) return std::unexpected(AlignmentError(AlignmentError::ConformerNotFound{conformer_id}));
  }
  const std::uint64_t atoms = molecule.topology->atoms.size();
  if (chosen->coordinates.size() != atoms) {
    return std::unexpected(AlignmentError(AlignmentError::InvalidCoordinates{model::CoordinateBlockError(
        model::CoordinateBlockError::RowCount{"3D", chosen->id, chosen->coordinates.size(), atoms})}));
  }
  if (auto checked = check_finite_rows(*chosen); !checked) return std::unexpected(std::move(checked.error()));
  return SelectedConformer{chosen->id, chosen->coordinates};
}

std::expected<AtomMapFit, AlignmentError> fit_checked_map(std::span<const CoordinateRow> probe,
                                                          std::span<const CoordinateRow> reference,
                                                          const AlignmentAtomMap& map,
                                                          const std::optional<std::vector<double>>& weights,
                                                          bool reflect, std::uint32_t max_iterations,
                                                          FitScratch& scratch) {
  // The scratch keeps its room from fit to fit: after the first fit of a
  // thread nothing is allocated or cleared.
  if (scratch.probe.size() < map.size()) {
    scratch.probe.resize(map.size());
    scratch.reference.resize(map.size());
  }
  const std::span<Point3D> probe_points(scratch.probe.data(), map.size());
  const std::span<Point3D> reference_points(scratch.reference.data(), map.size());
  for (std::size_t k = 0; k < map.size(); ++k) {
    const CoordinateRow& p = probe[map[k].first];
    const CoordinateRow& r = reference[map[k].second];
    probe_points[k] = {p[0], p[1], p[2]};
    reference_points[k] = {r[0], r[1], r[2]};
  }
  std::optional<std::span<const double>> weight_view;
  if (weights) weight_view = std::span<const double>(*weights);
  auto fit = core::align_points(reference_points, probe_points, weight_view, reflect, max_iterations);
  if (!fit) {
    return std::unexpected(AlignmentError(AlignmentError::NumericalPrecondition{core::message(fit.error())}));
  }
  const double msd = fit->ssr / static_cast<double>(map.size());
  return AtomMapFit{msd, std::sqrt(msd), fit->transform};
}

std::expected<AtomMapFit, AlignmentError> align_atom_map(std::span<const CoordinateRow> probe,
                                                         std::span<const CoordinateRow> reference,
                                                         const AlignmentAtomMap& map,
                                                         const std::optional<std::vector<double>>& weights,
                                                         bool reflect, std::uint32_t max_iterations) {
  if (auto checked = check_map(probe.size(), reference.size(), map, weights, true); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  FitScratch scratch;
  return fit_checked_map(probe, reference, map, weights, reflect, max_iterations, scratch);
}

std::expected<model::QueryGraph, AlignmentError> query_graph_from_molecule(const model::TopologyBlock& topology) {
  model::QueryGraph graph;
  graph.atoms.reserve(topology.atoms.size());
  // Rows are filled in place: a query atom is a large value to move.
  for (const model::Atom& atom : topology.atoms) {
    model::QueryAtom& row = graph.atoms.emplace_back();
    row.id = atom.id;
    row.atomic_number = atom.atomic_number;
    row.body = atom.body;
    row.predicate = model::AtomPredicate::of(model::AtomicNumberLeaf{atom.atomic_number});
    row.predicate_origin = model::PredicateOrigin::CarrierDerived;
  }
  graph.bonds.reserve(topology.bonds.size());
  for (const model::Bond& bond : topology.bonds) {
    if (bond.begin.index() >= graph.atoms.size() || bond.end.index() >= graph.atoms.size()) {
      return std::unexpected(AlignmentError(
          AlignmentError::QueryGraph{model::QueryGraphError::InvalidBondEndpoint{bond.id.value}}));
    }
    model::QueryBond& row = graph.bonds.emplace_back();
    row.bond = bond;
    row.bond.query.reset();
    row.predicate = model::BondPredicate::of(model::BondOrderLeaf{bond.order});
    row.predicate_origin = model::PredicateOrigin::CarrierDerived;
  }
  return graph;
}

std::expected<AlignmentResult, AlignmentError> align_molecule_to_reference(
    const AlignMolecule& probe, const AlignMolecule& reference, const AlignmentParameters& params) {
  auto probe_conformer = select_3d_conformer(probe, params.probe_conformer_id);
  if (!probe_conformer) return std::unexpected(std::move(probe_conformer.error()));
  auto reference_conformer = select_3d_conformer(reference, params.reference_conformer_id);
  if (!reference_conformer) return std::unexpected(std::move(reference_conformer.error()));
  AlignmentAtomMap map;
  if (params.atom_map) {
    map = *params.atom_map;
  } else if (first_match_is_identity(*probe.topology, *reference.topology)) {
    map.reserve(probe.topology->atoms.size());
    for (std::uint64_t i = 0; i < probe.topology->atoms.size(); ++i) map.emplace_back(i, i);
  } else {
    auto query = query_graph_from_molecule(*probe.topology);
    if (!query) return std::unexpected(std::move(query.error()));
    search::SubstructMatchParams match;
    match.max_matches = 1;
    match.uniquify = true;
    match.recursion_possible = true;
    match.aromatic_matches_conjugated = true;
    match.max_recursive_matches = 1000;
    match.num_threads = 1;
    const search::MatchTarget target =
        search::match_target_of(*reference.topology, reference.coordinates, reference.ring_info);
    auto found = search::find_substruct_matches(target, *query, match);
    if (!found) return std::unexpected(AlignmentError(AlignmentError::Matching{std::move(found.error())}));
    if (found->empty()) return std::unexpected(AlignmentError(AlignmentError::NoSubstructureMatch{}));
    const auto& mapping = found->front().atom_mapping;
    for (std::uint64_t i = 0; i < mapping.size(); ++i) map.emplace_back(i, mapping[i]);
  }
  auto fit = align_atom_map(probe_conformer->rows, reference_conformer->rows, map, params.weights,
                            params.reflect, params.max_iterations);
  if (!fit) return std::unexpected(std::move(fit.error()));
  return AlignmentResult{fit->rmsd, fit->transform, std::move(map)};
}

}  // namespace tarvex::align
