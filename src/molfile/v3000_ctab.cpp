// The V3000 connection table reader.
#include <limits>
#include <utility>

#include "molfile/query_graph.hpp"
#include "molfile/v3000.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileReadError;

bool v3000_ctab_is_digit(char c) { return c >= '0' && c <= '9'; }

std::string v3000_ctab_line_no(std::uint64_t n) { return decimal(static_cast<std::int64_t>(n)); }

MolfileReadError parse_error(std::string message) {
  return errors::molfile_parse_error(std::move(message));
}

// The UTF-8 encodings of the white-space characters beyond ASCII.
constexpr std::string_view kWideSpaces[] = {
    "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
    "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86",
    "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
    "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};

// Returns the length in bytes of the white space at the front of text, or 0 when there is none.
// The range from tab to carriage return covers the five ASCII control characters that count as
// white space.
std::size_t space_length(std::string_view text) {
  if (text.empty()) return 0;
  const char c = text.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // Every wide space starts with a byte above ASCII.
  if (static_cast<unsigned char>(c) < 0x80) return 0;
  for (std::string_view space : kWideSpaces) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

// Splits on runs of white space. The tokens are views into text, so text must outlive them.
std::vector<std::string_view> split_unicode_space(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t space = space_length(text.substr(i));
    if (space == 0) {
      // Advancing by one byte is enough even inside a multi-byte character: the wide spaces all
      // begin with a lead byte, so a continuation byte cannot match one.
      ++i;
      continue;
    }
    // Adjacent, leading or trailing spaces leave i equal to start, so no empty token is produced.
    if (i > start) tokens.push_back(text.substr(start, i - start));
    i += space;
    start = i;
  }
  if (start < text.size()) tokens.push_back(text.substr(start));
  return tokens;
}

// A COUNTS value: digits, blanks and '+' only; the digits from the first
// non-blank byte ('+' there reads 0, beyond 32 bits reads 0).
ReadResult<std::uint32_t> count_token(std::string_view token, std::string_view name,
                                      std::uint64_t n) {
  // Any other byte, a minus sign included, is an error that carries the field's name. Accepted
  // bytes after the first digit run are dropped, so "12+3" reads 12.
  for (char c : token) {
    if (!(v3000_ctab_is_digit(c) || c == ' ' || c == '+')) {
      return std::unexpected(MolfileReadError::Field{name, n, std::string(token)});
    }
  }
  std::size_t i = 0;
  while (i < token.size() && token[i] == ' ') ++i;
  std::uint64_t value = 0;
  for (; i < token.size() && v3000_ctab_is_digit(token[i]); ++i) {
    value = value * 10 + static_cast<std::uint64_t>(token[i] - '0');
    // Returning at once also keeps the 64-bit value from wrapping on a very long digit run.
    if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

// Line 4's atom and bond counts, read leniently.
ReadResult<std::uint32_t> initial_count(std::string_view line, std::size_t pos) {
  // The field is three columns wide, so the value cannot exceed 999 and needs no overflow check.
  // The 4 in the error is the fixed number of the counts line.
  const std::string_view field = field_at(line, pos, 3);
  for (char c : field) {
    if (!(v3000_ctab_is_digit(c) || c == ' ' || c == '+')) return std::unexpected(unsigned_field_error(field, 4));
  }
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  std::uint32_t value = 0;
  for (; i < field.size() && v3000_ctab_is_digit(field[i]); ++i) {
    value = value * 10 + static_cast<std::uint32_t>(field[i] - '0');
  }
  return value;
}

// The atom and bond counts must be present on the COUNTS line; the other three stay 0 when the
// line ends early.
struct Counts {
  std::uint32_t atoms = 0;
  std::uint32_t bonds = 0;
  std::uint32_t sgroups = 0;
  std::uint32_t constraints = 0;
  std::uint32_t chiral = 0;
};

// The keyword is matched in any letter case, but the values come from the original text, so errors
// quote the file as written. "COUNTS 6 5 0 0 1" gives six atoms, five bonds and chiral flag 1.
ReadResult<Counts> read_counts(const V3000Line& line) {
  const std::string upper = ascii_upper(line.text);
  if (!upper.starts_with("COUNTS ")) return std::unexpected(MolfileReadError::Counts{});
  // Seven is the length of "COUNTS " with its blank, which the prefix check has just guaranteed.
  const std::vector<std::string_view> tokens =
      split_unicode_space(std::string_view(line.text).substr(7));
  if (tokens.size() < 2) return std::unexpected(MolfileReadError::Counts{});
  static constexpr std::string_view kNames[] = {"atom count", "bond count", "SGroup count",
                                                "3D constraint count", "chiral flag"};
  std::uint32_t values[5] = {};
  // Tokens after the fifth are ignored without being checked.
  for (std::size_t k = 0; k < 5 && k < tokens.size(); ++k) {
    auto value = count_token(tokens[k], kNames[k], line.number);
    if (!value) return std::unexpected(std::move(value.error()));
    values[k] = *value;
  }
  return Counts{values[0], values[1], values[2], values[3], values[4]};
}

}  // namespace

// Reads header, counts, atoms, bonds, link nodes, optional blocks and the closing line strictly in
// that order, then assembles the result. Bonds need the finished atom map, and substance groups
// need the atom and bond maps. The cursor tells the caller how far the text was read and whether
// it ended too soon, also when an error is returned. wedge_flag is only ever raised here, so a
// value of true on entry persists.
ReadResult<MolBlockParse> read_v3000_ctab(std::string_view text, bool strict, LineCursor& cursor,
                                          bool& wedge_flag) {
  const std::vector<std::string_view> physical = split_mol_block_lines(text);
  // Three header lines and the counts line are the least that can be interpreted; with fewer, the
  // caller learns that more input is needed.
  if (physical.size() < 4) {
    cursor.consumed = physical.size();
    cursor.needs_more_input = true;
    return std::unexpected(MolfileReadError::Empty{});
  }
  cursor.raise_to(4);
  const std::string_view counts_line = strip_cr(physical[3]);
  // Two three-column fields fill columns 0 to 5, so at least six characters are required.
  if (counts_line.size() <= 5) return std::unexpected(MolfileReadError::Counts{});
  auto initial_atoms = initial_count(counts_line, 0);
  if (!initial_atoms) return std::unexpected(std::move(initial_atoms.error()));
  auto initial_bonds = initial_count(counts_line, 3);
  if (!initial_bonds) return std::unexpected(std::move(initial_bonds.error()));
  // The real counts are on the COUNTS line further down, so other numbers here are tolerated
  // unless strict.
  if (strict && (*initial_atoms != 0 || *initial_bonds != 0)) {
    return std::unexpected(
        parse_error("V3000 mol blocks should have 0s in the initial counts line. (line: 4)"));
  }

  // Starts at index 4, the fifth physical line, just behind the counts line.
  V3000Lines lines{physical, 4, &cursor};
  auto current = read_v3000_line(lines);
  if (!current) return std::unexpected(std::move(current.error()));
  if (!ascii_upper(current->text).starts_with("BEGIN CTAB")) {
    return std::unexpected(parse_error("BEGIN CTAB line not found"));
  }
  current = read_v3000_line(lines);
  if (!current) return std::unexpected(std::move(current.error()));
  auto counts = read_counts(*current);
  if (!counts) return std::unexpected(std::move(counts.error()));

  V3000Maps maps;
  MolfileAtomRows atoms;
  std::vector<std::array<double, 3>> points;
  // Raised if any atom asks for it, and written as one property of the molecule after the table
  // has been read.
  bool needs_query_scan = false;
  // Declared counts come from the file: memory grows with the lines read.
  const std::size_t reserve_limit = physical.size();
  if (counts->atoms != 0) {
    current = read_v3000_line(lines);
    if (!current) return std::unexpected(std::move(current.error()));
    if (!current->text.starts_with("BEGIN ATOM")) {
      return std::unexpected(parse_error("BEGIN ATOM line not found"));
    }
    // Only the smaller of the two numbers is reserved: a file of 20 lines that declares four
    // billion atoms reserves 20 rows and then fails when its lines do not bear the count out.
    atoms.reserve(std::min<std::size_t>(counts->atoms, reserve_limit));
    points.reserve(std::min<std::size_t>(counts->atoms, reserve_limit));
    // Reads exactly the declared number of lines, so END ATOM has to follow directly; a count that
    // is too low or too high shows up as an error.
    for (std::uint32_t i = 0; i < counts->atoms; ++i) {
      current = read_v3000_line(lines);
      if (!current) return std::unexpected(std::move(current.error()));
      auto atom = read_v3000_atom_line(current->text, current->number, atoms.size(), strict);
      if (!atom) return std::unexpected(std::move(atom.error()));
      // The size before push_back is the row this atom is about to take, so the map has to be
      // filled first. Bond lines resolve their ends through it.
      maps.atoms[atom->index] = atoms.size();
      needs_query_scan = needs_query_scan || atom->needs_query_scan;
      atoms.push_back(std::move(atom->row));
      // Points run parallel to the atom rows: entry i belongs to atom i.
      points.push_back(atom->point);
    }
    current = read_v3000_line(lines);
    if (!current) return std::unexpected(std::move(current.error()));
    if (!current->text.starts_with("END ATOM")) {
      return std::unexpected(
          parse_error("END ATOM line not found on line " + v3000_ctab_line_no(current->number)));
    }
  }
  MolfileBondRows bonds;
  if (counts->bonds != 0) {
    current = read_v3000_line(lines);
    if (!current) return std::unexpected(std::move(current.error()));
    if (!current->text.starts_with("BEGIN BOND")) {
      return std::unexpected(parse_error("BEGIN BOND line not found"));
    }
    bonds.reserve(std::min<std::size_t>(counts->bonds, reserve_limit));
    for (std::uint32_t j = 0; j < counts->bonds; ++j) {
      current = read_v3000_line(lines);
      if (!current) return std::unexpected(std::move(current.error()));
      // bonds.size() is the row the new bond gets from the push_back below, as the maps expect.
      auto bond = read_v3000_bond_line(current->text, current->number, bonds.size(), atoms, maps);
      if (!bond) return std::unexpected(std::move(bond.error()));
      // Gathers the wedge marks of all bonds, which later take part in deciding whether the
      // conformer is 3D.
      wedge_flag = wedge_flag || bond->wedge;
      bonds.push_back(std::move(bond->row));
    }
    current = read_v3000_line(lines);
    if (!current) return std::unexpected(std::move(current.error()));
    if (!current->text.starts_with("END BOND")) {
      return std::unexpected(
          parse_error("END BOND line not found at line " + v3000_ctab_line_no(current->number)));
    }
  }

  std::vector<std::string> link_nodes;
  // From here on current is a lookahead: it holds the first line that no section has taken yet.
  current = read_v3000_line(lines);
  if (!current) return std::unexpected(std::move(current.error()));
  while (ascii_upper(current->text).starts_with("LINKNODE")) {
    // Nine is the length of "LINKNODE" and one separator. A line with nothing behind that adds no
    // node.
    if (current->text.size() > 9) link_nodes.push_back(ascii_upper(current->text.substr(9)));
    current = read_v3000_line(lines);
    if (!current) return std::unexpected(std::move(current.error()));
  }

  std::vector<model::SubstanceGroup> substance_groups;
  std::vector<model::StereoGroup> stereo_groups;
  bool sgroups_seen = false;
  bool obj3d_seen = false;
  // Each pass starts with current on a possible BEGIN line. Every branch consumes its block
  // through the closing line, and the read at the bottom fetches the next one. The first line that
  // does not start with BEGIN ends the loop and remains in current for the END CTAB check.
  while (true) {
    const std::string upper = ascii_upper(current->text);
    if (!upper.starts_with("BEGIN")) break;
    const std::uint64_t n = current->number;
    if (upper.starts_with("BEGIN SGROUP")) {
      if (sgroups_seen) {
        return std::unexpected(parse_error("BEGIN SGROUP found more than once on line " + v3000_ctab_line_no(n)));
      }
      // Outside strict mode a block that the counts did not announce is still read.
      if (strict && counts->sgroups == 0) {
        return std::unexpected(
            parse_error("BEGIN SGROUP found but Sgroups NOT expected on line " + v3000_ctab_line_no(n)));
      }
      // With no declared count the limit becomes the largest 64-bit value, so the count does not
      // cut the block short.
      const std::uint64_t declared =
          counts->sgroups == 0 ? std::numeric_limits<std::uint64_t>::max() : counts->sgroups;
      auto groups = read_v3000_sgroup_block(lines, declared, maps, bonds, strict);
      if (!groups) return std::unexpected(std::move(groups.error()));
      substance_groups = std::move(*groups);
      sgroups_seen = true;
    } else if (upper.size() >= 16 && upper.substr(6, 10) == "COLLECTION") {
      auto groups = read_v3000_collection(lines, atoms.size(), strict);
      if (!groups) return std::unexpected(std::move(groups.error()));
      stereo_groups = std::move(*groups);
    } else if (upper.starts_with("BEGIN OBJ3D")) {
      if (obj3d_seen) {
        return std::unexpected(parse_error("BEGIN OBJ3D found more than once on line " + v3000_ctab_line_no(n)));
      }
      if (strict && counts->constraints == 0) {
        return std::unexpected(parse_error(
            "BEGIN OBJ3D found but 3n3DConstraints NOT expected on line " + v3000_ctab_line_no(n)));
      }
      // Constraint lines are read past and their content dropped. The count decides how many are
      // skipped, not a search for the end line.
      for (std::uint32_t k = 0; k < counts->constraints; ++k) {
        auto skipped = read_v3000_line(lines);
        if (!skipped) return std::unexpected(std::move(skipped.error()));
      }
      auto end = read_v3000_line(lines);
      if (!end) return std::unexpected(std::move(end.error()));
      // The line after the constraints is consumed either way; only strict mode insists that it is
      // the end marker.
      if (!ascii_upper(end->text).starts_with("END OBJ3D") && strict) {
        return std::unexpected(parse_error("END OBJ3D line not found on line " + v3000_ctab_line_no(end->number)));
      }
      obj3d_seen = true;
    } else {
      // Other blocks are skipped up to the first line starting with END. Nesting is not tracked,
      // so an END line of an inner block ends the skip as well.
      while (true) {
        auto skipped = read_v3000_line(lines);
        if (!skipped) return std::unexpected(std::move(skipped.error()));
        if (skipped->text.starts_with("END")) break;
      }
    }
    current = read_v3000_line(lines);
    if (!current) return std::unexpected(std::move(current.error()));
  }
  // Without strict, announced blocks may be absent and the line in current is taken as the end of
  // the table whatever it says.
  if (strict) {
    const std::uint64_t n = current->number;
    if (counts->sgroups != 0 && !sgroups_seen) {
      return std::unexpected(parse_error("BEGIN SGROUP line not found on line " + v3000_ctab_line_no(n)));
    }
    if (counts->constraints != 0 && !obj3d_seen) {
      return std::unexpected(parse_error("BEGIN OBJ3D line not found on line " + v3000_ctab_line_no(n)));
    }
    if (!ascii_upper(current->text).starts_with("END CTAB")) {
      return std::unexpected(parse_error("END CTAB line not found on line " + v3000_ctab_line_no(n)));
    }
  }
  // lines.next is a zero-based index, so the line number for messages and for the cursor is one
  // more.
  const std::uint64_t end_number = lines.next + 1;
  // Running out of text here is reported as input that ended early, unlike a line that is present
  // but wrong.
  if (lines.next >= physical.size()) {
    cursor.needs_more_input = true;
    return std::unexpected(parse_error("M  END line not found on line " + v3000_ctab_line_no(end_number)));
  }
  const std::string_view end_line = strip_cr(physical[lines.next]);
  // Raised before the line is checked, so a wrong closing line still counts as consumed.
  cursor.raise_to(end_number);
  if (end_line.size() <= 5 || !end_line.starts_with("M  END")) {
    return std::unexpected(parse_error("M  END line not found on line " + v3000_ctab_line_no(end_number)));
  }

  const std::string_view name = strip_cr(physical[0]);
  // Has to come before the next statement, which moves the points away.
  const bool is_3d = conformer_is_3d(strip_cr(physical[1]), points, wedge_flag);
  model::CoordinateBlock coordinates = read_conformer(std::move(points), is_3d);

  MolBlockParse result;
  model::MoleculeProperties& properties = result.properties;
  properties.name = model::PropertyText(name);
  const std::pair<std::string_view, std::string> header[] = {
      {"_MolFileInfo", std::string(strip_cr(physical[1]))},
      {"_MolFileComments", std::string(strip_cr(physical[2]))},
      {"_MolFileChiralFlag", decimal(counts->chiral)}};
  // The info and comment lines are stored even when blank, and the chiral flag even when it is 0.
  for (const auto& [key, value] : header) {
    if (auto set = set_molecule_text(properties.props, key, value); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  if (needs_query_scan) {
    if (auto set = set_molecule_text(properties.props, "_NeedsQueryScan", "1"); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  if (!link_nodes.empty()) {
    std::string joined;
    for (const std::string& node : link_nodes) {
      // Nodes are joined by a bar in file order: the lines "LINKNODE 1 4 2" and "LINKNODE 2 3 1"
      // give "1 4 2|2 3 1".
      if (!joined.empty()) joined += '|';
      joined += node;
    }
    if (auto set = set_molecule_text(properties.props, "_molLinkNodes", joined); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }

  // Last step, because it moves the rows, groups and coordinates into the result; none of them may
  // be used afterwards. name is a view into the caller's text and stays valid.
  if (auto set = set_read_graph(result, std::move(atoms), std::move(bonds),
                                std::move(substance_groups), std::move(stereo_groups),
                                std::move(coordinates), name);
      !set) {
    return std::unexpected(std::move(set.error()));
  }
  return result;
}

}  // namespace tarvex::molfile
