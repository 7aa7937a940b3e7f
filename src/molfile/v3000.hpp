// The V3000 connection table: "M  V30 BEGIN CTAB" to "M  V30 END CTAB",
// closed by "M  END".
//
// Logical lines: the text after "M  V30 " of one physical line, joined with
// the following ones while a line ends in '-'. The table holds the COUNTS
// line, the atom and bond blocks, link nodes, SGROUP blocks, COLLECTION
// blocks (enhanced stereo) and OBJ3D blocks; other blocks are skipped. Atom
// and bond lines are positional fields followed by KEY=value fields; atoms
// are named by the indices written in the file, resolved through an index
// map. The result is the same as the V2000 reader's.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/groups.hpp"
#include "molfile/fields.hpp"
#include "molfile/molblock.hpp"
#include "molfile/rows.hpp"

namespace tarvex::molfile {

// Reads a whole V3000 molblock. `wedge_flag` is set when a bond carries
// CFG=1 or CFG=3.
ReadResult<MolBlockParse> read_v3000_ctab(std::string_view text, bool strict, LineCursor& cursor,
                                          bool& wedge_flag);

// The lines of a molblock with the reader's position in them.
struct V3000Lines {
  std::span<const std::string_view> lines;
  std::size_t next = 0;  // 0-based index of the next physical line
  LineCursor* cursor = nullptr;
  // The texts of logical lines joined from several physical lines; they
  // live as long as the reader.
  std::deque<std::string> joined{};
};

struct V3000Line {
  // The text after "M  V30 ": a view of the molblock's own line, or of a
  // joined text kept by the reader.
  std::string_view text;
  std::uint64_t number = 0;  // 1-based number of the last physical line
};

// The next logical line, or "Line {n} does not start with 'M  V30 '" plus a
// line feed (the needs-more-input flag is set when no line is left).
ReadResult<V3000Line> read_v3000_line(V3000Lines& lines);

// ---- tokens, fields and the value cursor -----------------------------------

// Tokens of an atom or bond line: blank- or tab-separated, quotes and
// parentheses keep their blanks (a quoted token loses its quotes).
std::vector<std::string_view> split_v3000_tokens(std::string_view line);

struct V3000Field {
  std::string key;  // ASCII upper case
  std::string_view value;
};
// KEY=value with exactly one '='; none otherwise.
std::optional<V3000Field> split_v3000_field(std::string_view token);

// A lenient integer field: blanks, digits and signs only (else
// "invalid {name} field on line {n}: {value}"), read like C's atoi with out
// of range reading 0.
ReadResult<std::int32_t> read_v3000_int_field(std::string_view value, std::string_view name,
                                              std::uint64_t line_number);

// The leading decimal digits of a text (an index or code field); none, or
// a value beyond 32 bits, read 0.
std::uint32_t read_leading_unsigned(std::string_view text);

// The whole text as an optionally signed decimal number in the signed range.
std::optional<std::int32_t> read_signed_number(std::string_view text);

// A cursor over a field value, with a failed flag that freezes it.
struct ValueCursor {
  std::string_view text;
  std::size_t pos = 0;
  bool failed = false;

  [[nodiscard]] bool at_end() const { return pos >= text.size(); }
};

std::optional<std::int32_t> read_v3000_int(ValueCursor& cursor);
std::optional<double> read_v3000_float(ValueCursor& cursor);
std::optional<std::string_view> read_v3000_word(ValueCursor& cursor);
std::string read_v3000_text(ValueCursor& cursor);
// "(n v1 ... vn)" with n at most `largest_count`.
ReadResult<std::vector<std::int32_t>> read_v3000_array(ValueCursor& cursor,
                                                       std::int64_t largest_count);
ReadResult<std::vector<double>> read_v3000_float_array(ValueCursor& cursor);

// ---- blocks ------------------------------------------------------------------

// One atom line: the row, its point, its V3000 index and whether RBCNT=-2
// asked for a ring-bond count as drawn.
struct V3000Atom {
  MolfileAtomRow row;
  std::array<double, 3> point{};
  std::uint32_t index = 0;
  bool needs_query_scan = false;
};
ReadResult<V3000Atom> read_v3000_atom_line(std::string_view line, std::uint64_t line_number,
                                           std::size_t row_number, bool strict);

// The maps of a connection table. Their nodes come from one growing block,
// as the maps are filled once and dropped whole with the table.
struct V3000Maps {
  std::pmr::monotonic_buffer_resource nodes{8192};
  std::pmr::map<std::uint32_t, std::size_t> atoms{&nodes};  // V3000 atom index -> row
  std::pmr::map<std::uint32_t, std::size_t> bonds{&nodes};  // V3000 bond index -> row
  std::pmr::map<std::pair<std::size_t, std::size_t>, std::size_t> bonded_pairs{&nodes};
};

struct V3000Bond {
  MolfileBondRow row;
  bool wedge = false;
};
ReadResult<V3000Bond> read_v3000_bond_line(std::string_view line, std::uint64_t line_number,
                                           std::size_t row_number,
                                           const MolfileAtomRows& atoms,
                                           V3000Maps& maps);

// "BEGIN SGROUP" to "END SGROUP"; `declared` is the count of the COUNTS line
// (no limit when it declared 0).
ReadResult<std::vector<model::SubstanceGroup>> read_v3000_sgroup_block(
    V3000Lines& lines, std::uint64_t declared, const V3000Maps& maps,
    const MolfileBondRows& bonds, bool strict);

// "BEGIN COLLECTION" to "END": the enhanced-stereo groups.
ReadResult<std::vector<model::StereoGroup>> read_v3000_collection(V3000Lines& lines,
                                                                  std::uint64_t atom_count,
                                                                  bool strict);

}  // namespace tarvex::molfile
