/*
 * Checks that query rows are consistent, either within one query graph or against a concrete
 * topology, and converts single query atoms to plain ones. Each check stops at the first finding
 * and returns it as a typed error, so the order of the checks decides which of several problems is
 * reported. Counts and ids are checked before the code relies on them as positions. Checks shared
 * with topologies come from row_checks, and their errors are translated into the query graph's own
 * kinds.
 */
#include "model/query_validation.hpp"

#include "model/row_checks.hpp"

namespace tarvex::model {
namespace {

// The shared row checks report in topology terms; a query graph reports the
// same findings under its own kinds.
QueryGraphError as_query_graph_error(const TopologyError& error) {
  using T = TopologyError;
  using Q = QueryGraphError;
  // Each instantiation of the visitor builds a different error kind, so the lambda names
  // QueryGraphError as its return type; std::visit needs one common type. A kind newly reported by
  // the shared checks needs its own branch here, or it falls into the last one.
  return std::visit(
      [](const auto& kind) -> QueryGraphError {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, T::StereoGroup>) {
          return Q::StereoGroup{kind.source};
        } else if constexpr (std::is_same_v<Kind, T::TemplateAttachmentOrder>) {
          return Q::TemplateAttachmentOrder{kind.atom, kind.source};
        } else if constexpr (std::is_same_v<Kind, T::SubstanceGroupIdMismatch>) {
          return Q::SubstanceGroupIdMismatch{kind.position, kind.id};
        } else if constexpr (std::is_same_v<Kind, T::SubstanceGroupAtomOutOfRange>) {
          return Q::SubstanceGroupAtomOutOfRange{kind.sgroup, kind.atom, kind.atom_count};
        } else if constexpr (std::is_same_v<Kind, T::SubstanceGroupBondOutOfRange>) {
          return Q::SubstanceGroupBondOutOfRange{kind.sgroup, kind.bond, kind.bond_count};
        } else if constexpr (std::is_same_v<Kind, T::SubstanceGroupParentOutOfRange>) {
          return Q::SubstanceGroupParentOutOfRange{kind.sgroup, kind.parent};
        } else if constexpr (std::is_same_v<Kind, T::StereoGroupAtomOutOfRange>) {
          return Q::StereoGroupAtomOutOfRange{kind.atom, kind.atom_count};
        } else if constexpr (std::is_same_v<Kind, T::StereoGroupBondOutOfRange>) {
          return Q::StereoGroupBondOutOfRange{kind.bond, kind.bond_count};
        } else {
          // The shared checks report nothing else.
          return Q::AdjacencyMismatch{};
        }
      },
      error.variant());
}

template <class Conformer>
std::optional<QueryGraphError> check_rows(const std::vector<Conformer>& conformers,
                                          std::string_view dimension, std::uint64_t atom_count) {
  for (const Conformer& conformer : conformers) {
    // A conformer needs one coordinate row per atom: with 4 atoms, one holding 3 rows is reported
    // with the counts 3 and 4. A graph without conformers passes.
    if (conformer.coordinates.size() != atom_count) {
      return QueryGraphError::CoordinateValidation{CoordinateBlockError::RowCount{
          dimension, conformer.id, conformer.coordinates.size(), atom_count}};
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, QueryGraphError> validate_query_graph(const QueryGraph& graph) {
  const std::uint64_t n = graph.atoms.size();
  const std::uint64_t m = graph.bonds.size();
  for (std::uint64_t p = 0; p < n; ++p) {
    const QueryAtom& atom = graph.atoms[p];
    // Ids must equal positions, because bonds and groups refer to atoms by id and the range checks
    // below compare those ids with the atom count.
    if (atom.id.value != p) return std::unexpected(QueryGraphError::AtomIdMismatch{p, atom.id});
    if (auto error = row_checks::check_attachment_targets(atom.body, p, n)) {
      return std::unexpected(as_query_graph_error(*error));
    }
  }
  for (std::uint64_t p = 0; p < m; ++p) {
    const Bond& bond = graph.bonds[p].bond;
    if (bond.id.value != p) return std::unexpected(QueryGraphError::BondIdMismatch{p, bond.id});
    // Valid ids run from 0 to n - 1, so with 3 atoms an endpoint of 3 fails. In a graph without
    // atoms every bond fails.
    if (bond.begin.value >= n || bond.end.value >= n) {
      return std::unexpected(QueryGraphError::InvalidBondEndpoint{p});
    }
    const auto& stereo = bond.stereo_atoms;
    // The size test comes first so that both elements exist when read. A bond with no stereo atoms
    // passes.
    if (stereo.size() == 2 && (stereo[0].value >= n || stereo[1].value >= n)) {
      return std::unexpected(
          QueryGraphError::StereoAtomOutOfRange{BondId(p), stereo[0], stereo[1], n});
    }
  }
  if (auto error = check_rows(graph.conformers.conformers_2d, "2D", n)) {
    return std::unexpected(std::move(*error));
  }
  if (auto error = check_rows(graph.conformers.conformers_3d, "3D", n)) {
    return std::unexpected(std::move(*error));
  }
  // Groups come after the rows, so a graph with both a bad bond and a bad group reports the bond.
  if (auto error = row_checks::check_substance_groups(graph.substance_groups, n, m)) {
    return std::unexpected(as_query_graph_error(*error));
  }
  if (auto error = row_checks::check_stereo_groups(graph.stereo_groups, n, m)) {
    return std::unexpected(as_query_graph_error(*error));
  }
  return {};
}

std::expected<QueryRows, QueryStateError> validate_query_atom_rows(
    std::span<const QueryAtom> atoms, std::span<const QueryBond> bonds,
    const TopologyBlock& topology) {
  // Both counts are settled first, because the loops below index the topology with positions of
  // the query rows.
  if (atoms.size() != topology.atoms.size()) {
    return std::unexpected(QueryStateError::AtomCount{atoms.size(), topology.atoms.size()});
  }
  if (bonds.size() != topology.bonds.size()) {
    return std::unexpected(QueryStateError::BondCount{bonds.size(), topology.bonds.size()});
  }
  // A separate pass before the ids: a non-element atom at position 5 is reported even if the id at
  // position 0 is also wrong.
  for (std::uint64_t p = 0; p < atoms.size(); ++p) {
    if (atoms[p].non_element) {
      return std::unexpected(
          QueryStateError::NonElementAtomIdentity{p, atoms[p].id, atoms[p].atomic_number});
    }
  }
  for (std::uint64_t p = 0; p < atoms.size(); ++p) {
    if (atoms[p].id != topology.atoms[p].id) {
      return std::unexpected(QueryStateError::AtomId{p, atoms[p].id, topology.atoms[p].id});
    }
  }
  for (std::uint64_t p = 0; p < bonds.size(); ++p) {
    const Bond& query = bonds[p].bond;
    const Bond& concrete = topology.bonds[p];
    if (query.id != concrete.id) {
      return std::unexpected(QueryStateError::BondId{p, query.id, concrete.id});
    }
    // Direction counts: a query bond from 1 to 2 does not match a concrete bond from 2 to 1.
    if (query.begin != concrete.begin || query.end != concrete.end) {
      return std::unexpected(QueryStateError::BondEndpoints{
          p, {query.begin, query.end}, {concrete.begin, concrete.end}});
    }
  }
  // Success covers counts, ids, endpoints and the absence of non-element atoms. Atomic numbers,
  // bodies and bond orders are not compared.
  return QueryRows{atoms, bonds};
}

// The test must come before the conversion, since a non-element row's number does not denote an
// element. The resulting atom keeps the id and body, while the predicate and its origin are
// dropped.
std::expected<Atom, NonElementAtomicNumber> query_atom_to_atom(const QueryAtom& row) {
  if (row.non_element) return std::unexpected(NonElementAtomicNumber(row.id, row.atomic_number));
  return Atom{row.id, row.atomic_number, row.body};
}

}  // namespace tarvex::model
