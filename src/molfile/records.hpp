// A read SD record and the steps that finish a read molblock.
//
// `finalize_mol_block` applies the coordinate mode of the read options and,
// when the options carry a post-processing part, runs
// `postprocess_mol_block`:
//
//   1. attachment points expanded into attachment atoms (when asked)
//   2. explicit valences of every atom
//   3. query promotion: substitution counts or SMARTSQ data groups make a
//      molecule a query graph
//   4. substitution counts and total valences become query conditions and
//      hydrogen counts; data groups (HYD, ZBO, ZCH, MRV_*) are applied and
//      removed
//   5. SMARTSQ groups become atom queries (query graphs only)
//   6. finalisation: atom stereo from 3D coordinates or from wedges, unknown
//      double-bond stereo, sanitization, double-bond stereo from
//      coordinates, hydrogen removal, legacy stereo perception
//   7. counts taken "as drawn" are resolved (query graphs only)
//
// A query graph runs the chemistry on a plain copy and gets the finished
// fields back in its rows; predicates from the file are kept.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "molfile/molfile_errors.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/query.hpp"
#include "molfile/molblock.hpp"
#include "molfile/read_options.hpp"

namespace tarvex::molfile {

// What sanitizing finalisation derived: the symmetrized-SSSR rings and the
// strict valences of every atom.
struct DerivedRingState {
  core::RingInfo ring_info;
  core::ValenceRows valences;
};

struct ParsedSdfRecord {
  SdfGraph graph;
  model::MoleculeProperties properties;
  // Present when post-processing sanitized the molecule.
  std::optional<DerivedRingState> ring_state;
  // (name, value) in file order; names may repeat.
  std::vector<std::pair<std::string, std::string>> data_fields;
  // A bond carried a wedge, hash or either-double mark.
  bool stereo_hint = false;
};

// Coordinate mode, then post-processing when the options ask for it.
std::expected<ParsedSdfRecord, errors::MolfileReadError> finalize_mol_block(
    MolBlockParse&& parsed, bool stereo_hint, const SdfParseOptions& options);
// The same into the caller's record (its earlier contents replaced), so
// that a record made where it is kept is not moved there afterwards.
std::expected<void, errors::MolfileReadError> finish_mol_block(MolBlockParse&& parsed,
                                                               bool stereo_hint,
                                                               const SdfParseOptions& options,
                                                               ParsedSdfRecord& record);

// Forces a coordinate block to 2D (3D conformers flattened when no 2D one
// exists) or 3D (2D conformers lifted to z = 0 when no 3D one exists).
void apply_coordinate_mode(model::CoordinateBlock& block, SdfCoordinateMode mode);

// A failure of the post-processing steps, from its cause.
template <class Cause>
errors::MolfileFinalizeError postprocess_failure(Cause cause) {
  return errors::MolfileFinalizeError::Processing{errors::MolfilePostprocessCause(std::move(cause))};
}

// The post-processing driver, finishing the record in place. On failure
// the record is left part-way and only fit to be dropped.
std::expected<void, errors::MolfileFinalizeError> postprocess_mol_block(
    ParsedSdfRecord& record, const MolfileFinalizeOptions& options);

// ---- steps of post-processing ----------------------------------------------

// The finished molecule of `finalize_read_molecule`.
struct FinalizedMolecule {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
  // The query rows re-derived for the finished topology, when a query state
  // was given.
  std::optional<model::QueryState> query;
  std::optional<DerivedRingState> ring_state;
};

// `reader_stores`: the atom and bond stores hold only what the molblock
// reader put there, which never includes a computed-property list, so
// there is nothing to clear before the clean-up.
//
// The blocks are taken over (left moved-from) rather than copied or moved
// into parameters of their own.
std::expected<FinalizedMolecule, errors::MolfileFinalizeError> finalize_read_molecule(
    model::TopologyBlock&& topology, model::CoordinateBlock&& coordinates,
    model::MoleculeProperties&& properties, bool stereo_hint, const MolfileFinalizeOptions& options,
    std::optional<model::QueryState> query, bool reader_stores = false);

// What `finish_read_molecule` derives beside the blocks it finishes.
struct FinishedRows {
  std::optional<model::QueryState> query;
  std::optional<DerivedRingState> ring_state;
};

// `finalize_read_molecule` on the caller's blocks, finished where they lie
// (a record's molecule is not moved out and back). On failure the blocks
// are left part-way and are not to be used.
std::expected<void, errors::MolfileFinalizeError> finish_read_molecule(
    model::TopologyBlock& topology, model::CoordinateBlock& coordinates,
    model::MoleculeProperties& properties, bool stereo_hint, const MolfileFinalizeOptions& options,
    std::optional<model::QueryState> query, bool reader_stores, FinishedRows& out);

// Double-bond stereo from the first 3D conformer, else the first 2D one
// lifted to z = 0; the topology unchanged without conformers.
std::expected<model::TopologyBlock, errors::MolfileFinalizeError>
detect_bond_stereo_from_coordinates(model::TopologyBlock topology,
                                    const model::CoordinateBlock& coordinates,
                                    model::MoleculeProperties& properties);

// Expands every valid `molAttachPoint` (1, 2, -1) into attachment atoms; a
// molecule with a valid value becomes a query graph.
std::expected<SdfGraph, errors::MolfileFinalizeError> expand_record_attachment_points(
    SdfGraph graph, const model::MoleculeProperties& properties);

// The data groups HYD, ZCH, ZBO, MRV_IMPLICIT_H and MRV_COORDINATE_BOND_TYPE
// applied to the atoms and bonds and then removed. `query_bonds` are the
// query bond rows when the topology stands for a query graph.
std::expected<void, errors::MolfileFinalizeError> apply_data_group_fields(
    model::TopologyBlock& topology, std::vector<model::QueryBond>* query_bonds);

// SMARTSQ data groups become the predicates of their atoms and are removed.
std::expected<void, errors::MolfileFinalizeError> apply_smartsq_groups(model::QueryGraph& graph);

// The groups without the consumed ones, renumbered, with parents following.
std::expected<std::vector<model::SubstanceGroup>, errors::MolfileFinalizeError>
retain_unconsumed_groups(std::vector<model::SubstanceGroup> groups,
                         const std::vector<bool>& consumed);

// Whether the group is a data group: its "TYPE" property reads "DAT", or,
// without that property, its kind is Data.
std::expected<bool, errors::MolfileFinalizeError> is_data_sgroup(
    const model::SubstanceGroup& group);

// The text of a group property, else the fallback, else none.
std::expected<std::optional<std::string>, errors::MolfileFinalizeError> sgroup_text_property(
    const model::PropertyStore& store, std::string_view key,
    std::optional<std::string_view> fallback);

// The data texts of a group: "DATAFIELDS" (which must be a string list),
// else the values of its data part, else its data fields.
std::expected<std::vector<std::string>, errors::MolfileFinalizeError> sgroup_data_texts(
    const model::SubstanceGroup& group);

}  // namespace tarvex::molfile
