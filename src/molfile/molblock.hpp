// Reading one MDL molblock.
//
// `parse_mol_block` reads the three header lines and the counts line; a
// V3000 counts line hands the whole block to the V3000 reader. A V2000 block
// continues with the atom block, the bond block and the property block up to
// "M  END", then builds the conformer (3D when a z coordinate is off zero or
// the program line says "3D" and no bond is wedged) and the molecule
// properties (`_MolFileInfo`, `_MolFileComments`, `_MolFileChiralFlag`). A
// block without query features is a concrete molecule; atom lists, query
// symbols, query bond types and count lines make it a query graph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"
#include "molfile/fields.hpp"
#include "molfile/rows.hpp"

namespace tarvex::molfile {

// A concrete molecule read from a molblock.
struct MolGraph {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
};

// The graph of a record: a concrete molecule or a query graph.
using SdfGraph = std::variant<MolGraph, model::QueryGraph>;

struct MolBlockParse {
  SdfGraph graph;
  model::MoleculeProperties properties;
};

// Sets the graph of a read connection table, either dialect: the molecule
// of the rows, or, when an atom or bond carries a pending query, the query
// graph named `name`.
ReadResult<void> set_read_graph(MolBlockParse& result, MolfileAtomRows&& atoms,
                                MolfileBondRows&& bonds,
                                std::vector<model::SubstanceGroup>&& substance_groups,
                                std::vector<model::StereoGroup>&& stereo_groups,
                                model::CoordinateBlock&& coordinates, std::string_view name);

// Reads one molblock. `cursor` counts the lines examined and reports a block
// that ended early; `stereo_hint` is set when a bond carries a wedge, a hash
// or an either-double mark.
ReadResult<MolBlockParse> parse_mol_block(std::string_view text, bool strict, bool& stereo_hint,
                                          LineCursor& cursor);
// The same for a text whose lines a reader has already found: `starts`
// holds the offset of each line in `text` (the first is 0), each line
// running to the next start or to the end of the text.
ReadResult<MolBlockParse> parse_mol_block_lines(std::string_view text,
                                                std::span<const std::size_t> starts, bool strict,
                                                bool& stereo_hint, LineCursor& cursor);

// A three-column count field of the counts line and the bond lines: blanks,
// '+' and digits only (else "Cannot convert '{field}' to unsigned int on line
// {n}"); leading blanks skipped, digits read to the first other byte; blank,
// '+'-led or missing fields read 0.
ReadResult<std::uint32_t> read_count_field(std::string_view line, std::size_t pos,
                                           std::uint64_t line_number);

// The same rules on a whole text, a bad byte reported as a flag.
struct CountText {
  bool bad_character = false;
  std::uint32_t value = 0;
};
CountText parse_count_text(std::string_view text);

// The conformer of a read block: 3D when `is_3d`; else 2D when every z is
// +0.0; else a 3D conformer marked flat. The source dimension is recorded.
model::CoordinateBlock read_conformer(std::vector<std::array<double, 3>> points, bool is_3d);

}  // namespace tarvex::molfile
