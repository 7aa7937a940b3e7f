// Per-atom molfile properties that post-processing turns into chemistry.
//
// `molSubstCount` (substitution count) becomes a degree condition in the
// atom's query predicate; `molTotValence` (total valence) becomes a fixed
// explicit hydrogen count; `molAttachPoint` values are read for the
// attachment-point expansion. Counts written "as drawn" carry the
// placeholder 0xDEADBEEF until `resolve_as_drawn_counts` takes them from the
// drawn query graph.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "molfile/molfile_errors.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::molfile {

// The placeholder of a count to be taken from the drawing.
inline constexpr std::int32_t kAsDrawnCount = static_cast<std::int32_t>(0xDEADBEEFu);

// Substitution counts and total valences of every atom, in atom order. The
// query rows (one per atom) are those of the query graph the topology stands
// for, or null for a concrete molecule, which cannot hold a substitution
// count condition.
std::expected<void, errors::MolfileFinalizeError> apply_atom_query_counts(
    model::TopologyBlock& topology, std::vector<model::QueryAtom>* query_rows);

// One entry per atom: the `molAttachPoint` value as a signed integer, or none.
std::expected<std::vector<std::optional<std::int32_t>>, errors::MolfileFinalizeError>
read_attach_point_values(std::span<const model::Atom> atoms);

// Resolves the as-drawn placeholders of every atom predicate: a
// NonHydrogenDegree placeholder becomes the number of neighbours that are not
// plain hydrogen, a ring-bond-count placeholder the number of ring bonds of
// the atom in the drawn graph. Every atom predicate is then explicit.
void resolve_as_drawn_counts(model::QueryGraph& graph);

}  // namespace tarvex::molfile
