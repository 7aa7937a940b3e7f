// Writing molecules as MDL molblocks (V2000 and V3000) and SD records.
//
// `write_mol_block` is the entry: it turns the request of the parameters
// into a coordinate request, prepares a working copy of the molecule
// (`prepare_mol_block`: aromatic bonds noted, kekulization, 2D coordinates
// from the depiction engine when the molecule has none, the coordinate
// choice, ring information, wedge selection, valences) and hands it to the
// V2000 or the V3000 block writer. The V2000 writer moves a molecule that
// V2000 cannot hold (dative bonds, more than 999 atoms, bonds or groups,
// enhanced stereo, coordinates outside the V2000 columns) to the V3000
// writer by itself.
//
// An SD record is a molblock followed by `append_sd_data_fields`. Every
// writer works on copies: the caller's molecule never changes, and a failure
// returns no text at all. A text that would not read back as written (a
// title holding a line feed, a data value with an empty line, a substance
// group's field name longer than its V2000 column, a V3000 atom class
// holding a blank) is refused with `UnwritableText` rather than written as
// something else.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "core/stereo/wedge_records.hpp"
#include "molfile/mol_write_errors.hpp"
#include "molfile/working_topology.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::molfile {

enum class SdfFormat : std::uint8_t { V2000 = 0, V3000 = 1 };

// Which stored coordinates to write: automatic, a 2D layout or a 3D
// conformer by its stored id.
struct MolCoordinateSelection {
  enum class Kind : std::uint8_t { Automatic = 0, TwoD = 1, ThreeD = 2 };
  Kind kind = Kind::Automatic;
  std::uint64_t id = 0;
  friend bool operator==(const MolCoordinateSelection&, const MolCoordinateSelection&) = default;
};

struct MolBlockWriteParams {
  // V3000 always writes V3000; V2000 writes V2000 unless the molecule needs
  // V3000.
  SdfFormat format = SdfFormat::V2000;
  // Without a selection, ask for 2D coordinates rather than any.
  bool force_2d = false;
  // Allows generating 2D coordinates for a molecule without any.
  bool include_stereo = true;
  bool kekulize = true;
  // Decimals of V3000 coordinates (V2000 always writes 4); at most 65535.
  std::uint64_t precision = 6;
  std::optional<MolCoordinateSelection> coordinate_selection;
  // False: every atom at (0, 0, 0).
  bool include_coordinates = true;
  friend bool operator==(const MolBlockWriteParams&, const MolBlockWriteParams&) = default;
};

struct CoordinateRequest {
  enum class Dimension : std::uint8_t { Automatic = 0, TwoD = 1, ThreeD = 2, NoCoordinates = 3 };
  Dimension dimension = Dimension::Automatic;
  std::optional<std::uint64_t> id;
  friend bool operator==(const CoordinateRequest&, const CoordinateRequest&) = default;
};

// The request `write_mol_block` builds from the parameters.
CoordinateRequest coordinate_request(const MolBlockWriteParams& params);

// The molecule to write; every part is borrowed and must outlive the call.
struct MolWriteSource {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const model::MoleculeProperties* properties = nullptr;
  // The molecule's valences, when known (one row per atom).
  const core::ValenceRows* valences = nullptr;
  // The molecule's ring information, when cached.
  const core::RingInfo* ring_info = nullptr;
  // A query record's graph, whose rows match the topology's one to one.
  const model::QueryGraph* query = nullptr;
  // Whether 2D coordinates may be generated for a molecule without any.
  bool allow_depiction = true;
  // Whether a text that would not read back as written (a title holding a
  // line feed, say) is refused. Off only for a block that its caller reads
  // at once with a reader of its own, which takes the lines as they come.
  bool check_texts = true;
};

// The working copy a block writer writes. What the writer only reads is
// borrowed from the source (which must outlive it).
struct PreparedMolBlock {
  // The molecule written: the source's own topology when the output needs
  // no change to it, else `owned_topology`, the working copy (kekulized, or
  // with bond directions dropped).
  const model::TopologyBlock* borrowed_topology = nullptr;
  WorkingTopology owned_topology;
  [[nodiscard]] const model::TopologyBlock& topology() const {
    return borrowed_topology != nullptr ? *borrowed_topology : owned_topology.block();
  }
  // The coordinates made for the output when the molecule has none (the
  // selected layout then lives here).
  model::CoordinateBlock generated;
  // The source's valence rows, when it gave them; else none and `valences`
  // holds the rows computed for the output.
  const core::ValenceRows* borrowed_valences = nullptr;
  core::ValenceRows valences;
  [[nodiscard]] const core::ValenceRows& valence_rows() const {
    return borrowed_valences != nullptr ? *borrowed_valences : valences;
  }
  const model::MoleculeProperties* properties = nullptr;
  // The source's `check_texts`.
  bool check_texts = true;
  // The source's ring information when it holds the SSSR or better, else
  // none and `ring_info` is the working table.
  const core::RingInfo* borrowed_rings = nullptr;
  core::RingInfo ring_info;
  [[nodiscard]] const core::RingInfo& rings() const {
    return borrowed_rings != nullptr ? *borrowed_rings : ring_info;
  }
  const model::QueryGraph* query = nullptr;
  // The selected conformer (in the source or in `generated`): one of the
  // two, or neither.
  const model::Conformer2D* layout = nullptr;
  const model::Conformer3D* conformer_3d = nullptr;
  // The selected coordinates, borrowed from the conformer: the (x, y) rows
  // of a 2D layout or the (x, y, z) rows of a 3D conformer; both empty when
  // none are selected.
  bool has_coordinates = false;
  std::span<const std::array<double, 2>> rows_2d;
  std::span<const std::array<double, 3>> rows_3d;
  [[nodiscard]] std::size_t row_count() const { return rows_2d.size() + rows_3d.size(); }
  // Row `i` (below `row_count()`) as (x, y, z), z = 0 for a layout.
  [[nodiscard]] std::array<double, 3> row(std::size_t i) const {
    if (!rows_2d.empty()) return {rows_2d[i][0], rows_2d[i][1], 0.0};
    return rows_3d[i];
  }
  // The selected conformer was a 3D conformer flagged 3D.
  bool is_3d = false;
  // The conformer the wedges were chosen on.
  core::ConformerView conformer;
  // Bonds aromatic in the input (flag or order), ascending, taken before
  // kekulization.
  std::vector<std::uint64_t> aromatic_bonds;
  core::WedgeSelection wedges;
};

std::expected<std::string, errors::MolWriteError> write_mol_block(const MolWriteSource& source,
                                                                  const MolBlockWriteParams& params);

std::expected<PreparedMolBlock, errors::MolWriteError> prepare_mol_block(
    const MolWriteSource& source, bool include_stereo, bool kekulize,
    const CoordinateRequest& request);

// Any x, y or z at most -10000 or at least 100000 (NaN counts as inside).
bool coordinates_exceed_v2000_range(std::span<const std::array<double, 3>> rows);
// The same for a layout's rows, whose z of 0 is inside.
bool coordinates_exceed_v2000_range(std::span<const std::array<double, 2>> rows);

// The V2000 block, or the V3000 block for a molecule V2000 cannot hold.
std::expected<std::string, errors::MolWriteError> write_v2000_mol_block(
    const MolWriteSource& source, const CoordinateRequest& request,
    const MolBlockWriteParams& params);

std::expected<std::string, errors::MolWriteError> write_v3000_mol_block(
    const PreparedMolBlock& prepared, std::uint64_t precision, bool include_stereo);

// Appends the COLLECTION block of the topology's stereo groups (nothing
// without groups); the output is unchanged on failure.
std::expected<void, errors::MolWriteError> write_v3000_collections(
    std::string& out, const model::TopologyBlock& topology, const core::WedgeSelection* wedges);

// Prepares with `request` and writes V3000 whatever the molecule holds.
std::expected<std::string, errors::MolWriteError> write_forced_v3000_molblock(
    const MolWriteSource& source, const MolBlockWriteParams& params,
    const CoordinateRequest& request);

// ---- SD records -------------------------------------------------------------------

// The molblock followed by each data field (">  <name>  ", the value, an
// empty line) and "$$$$": an SD record that reads back with the molblock's
// texts and every field as written. What could not is refused with
// `UnwritableText`, and no text is returned: a molblock line that begins
// with "$$$$" (where every reader ends the record; a title, say), an empty
// field name or one holding a line feed, and a value with a line that the
// reader would not keep in it: one that begins with "$$$$", ends with a
// carriage return (which reading drops), or is empty or white space after a
// carriage return (which ends the value), a trailing line feed included. The
// empty value reads back as itself.
std::expected<std::string, errors::MolWriteError> append_sd_data_fields(
    std::string molblock, std::span<const std::pair<model::PropertyText, model::PropertyText>> fields);

// One SD record with 2D coordinates: the stored 2D layout (or the selected
// one), or a layout generated for the output when the molecule has none.
std::expected<std::string, errors::MolWriteError> molecule_to_sdf_2d_text(
    const MolWriteSource& source, const MolBlockWriteParams& params);

// One SD record from a stored 3D conformer; never writes 2D coordinates.
std::expected<std::string, errors::MolWriteError> molecule_to_sdf_3d_text(
    const MolWriteSource& source, const MolBlockWriteParams& params);

// The writer input of a query record: concrete rows from the query rows,
// checked against them, and the query graph's conformers.
struct QueryWriteInput {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
};
std::expected<QueryWriteInput, errors::MolWriteError> query_record_to_write_input(
    const model::QueryGraph& graph, std::optional<model::CoordinateDimension> source_dimension);

// ---- shared by the two block writers --------------------------------------------------

// An atom's symbol: "R#" for an R-group label, the element, a dummy label
// ("*" and "X" as R, "Xa".."Xd" as R1..R4, "Xf".."Xj" as R5..R9), or for a
// query row A, Q, R, L or "*". `pad` fills to three characters.
std::expected<std::string, errors::MolWriteError> mol_block_atom_symbol(
    const model::Atom& atom, bool pad, const model::QueryAtom* query);

// The atom list a query row stands for: its atomic numbers in order and
// whether it is negated.
struct AtomListQuery {
  std::vector<std::uint8_t> atomic_numbers;
  bool negated = false;
};
std::optional<AtomListQuery> atom_list_of_query(const model::QueryAtom& query);

}  // namespace tarvex::molfile
