// V3000 SGROUP blocks: one line per group (number, type, external index,
// then KEY=value fields), with an optional first DEFAULT line whose fields
// apply to every group that does not set the same key.
#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "molfile/sgroups.hpp"
#include "molfile/v3000.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileReadError;

bool v3000_sgroup_is_digit(char c) { return c >= '0' && c <= '9'; }
bool v3000_sgroup_is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// decimal takes a signed 64-bit value, so the unsigned line number is converted here once for the
// error messages.
std::string v3000_sgroup_line_no(std::uint64_t n) { return decimal(static_cast<std::int64_t>(n)); }

MolfileReadError v3000_sgroup_parse_error(std::string message) {
  return errors::molfile_parse_error(std::move(message));
}

// The context of the group being read.
struct GroupContext {
  // Filled in place while the fields are walked, so a field that fails midway can leave the group
  // partly changed.
  model::SubstanceGroup& group;
  // Takes the raw PARENT number. It cannot become a group id yet, because the parent may stand on
  // a later line of the block.
  std::optional<std::uint32_t>& parent_link;
  // Translates the atom and bond numbers written in the file to row positions in the molecule.
  const V3000Maps& maps;
  const MolfileBondRows& bonds;
  // Line number for messages. For a continued line this is its last physical line, and errors
  // raised by DEFAULT fields carry the number of the group line they are applied to.
  std::uint64_t n;
  // When set, a bad field ends the whole read with an error. Otherwise it makes just this group
  // invalid.
  bool strict;
};

// Upper bound for array counts where the field has no limit of its own. Counts of 2147483648 and
// above are still refused, although the digit reader accepts numbers up to 4294967295.
constexpr std::int64_t kNoArrayLimit = std::numeric_limits<std::int32_t>::max();

// Reads a bond and, for a superatom, its vector: (4 7 1.5 0.5 0) there, (1 7) for other kinds. The
// bond is checked against the atoms and bonds already in the group, so ATOMS and XBONDS must come
// earlier on the line than CSTATE.
ReadResult<void> read_cstate(ValueCursor& cursor, GroupContext& c) {
  if (cursor.at_end() || cursor.text[cursor.pos] != '(') {
    return std::unexpected(v3000_sgroup_parse_error("Missing parentheses for CSTATE field on line " + v3000_sgroup_line_no(c.n)));
  }
  ++cursor.pos;
  const bool superatom = c.group.kind.code == model::SubstanceGroupKindCode::Superatom;
  const auto count = read_v3000_int(cursor);
  // The count depends on the group kind: bond plus three components for a superatom, the bond
  // alone otherwise.
  if (!count || *count != (superatom ? 4 : 1)) {
    return std::unexpected(
        v3000_sgroup_parse_error("Unexpected number of fields for CSTATE field on line " + v3000_sgroup_line_no(c.n)));
  }
  // An unreadable bond number is looked up as 0, so it ends in the out of range error below unless
  // the map has an entry for 0.
  const std::int32_t xbond = read_v3000_int(cursor).value_or(0);
  const auto found = c.maps.bonds.find(static_cast<std::uint32_t>(xbond));
  if (found == c.maps.bonds.end()) {
    return std::unexpected(v3000_sgroup_parse_error("SGroup bond index " + decimal(xbond) +
                                       " out of range on line " + v3000_sgroup_line_no(c.n)));
  }
  // Starts at zero and stays so for kinds that carry no vector.
  std::array<double, 3> vector{};
  if (superatom) {
    for (double& component : vector) {
      const auto value = read_v3000_float(cursor);
      // A component that cannot be read ends the vector and leaves the rest at zero: (4 7 1.5 0.5)
      // gives 1.5, 0.5, 0.
      if (!value) break;
      component = *value;
    }
  }
  const std::size_t row = found->second;
  // The map and the bond rows are separate inputs, so the row is checked before it is used to
  // fetch the bond.
  if (row >= c.bonds.size()) {
    return std::unexpected(v3000_sgroup_parse_error("SGroup bond index " + decimal(xbond) +
                                       " out of range on line " + v3000_sgroup_line_no(c.n)));
  }
  const model::BondId bond(row);
  const auto in_atoms = [&](model::AtomId atom) {
    return std::find(c.group.atoms.begin(), c.group.atoms.end(), atom) != c.group.atoms.end();
  };
  const model::Bond& bond_row = c.bonds.row(row);
  // A crossing bond has exactly one end inside the group. With atoms 1 and 2 in the group, bond
  // 2-3 passes, while 1-2 (both inside) and 3-4 (both outside) are refused.
  if (std::find(c.group.bonds.begin(), c.group.bonds.end(), bond) == c.group.bonds.end() ||
      in_atoms(bond_row.begin) == in_atoms(bond_row.end)) {
    return std::unexpected(v3000_sgroup_parse_error("Bond with index " + decimal(static_cast<std::int64_t>(row)) +
                                       " is not an XBOND for current SubstanceGroup"));
  }
  c.group.cstates.push_back(model::SGroupCState{bond, vector});
  // Clears the mark left by a short vector. Without this the field walker would stop here and drop
  // the remaining fields of the line.
  cursor.failed = false;
  if (!cursor.at_end() && cursor.text[cursor.pos] == ')') {
    ++cursor.pos;
  } else {
    // The cursor stays on the unexpected character. If that is not a space, the field walker then
    // refuses the line for lack of a separator.
    write_diagnostic("WARNING: final character of CSTATE field is not ')'");
  }
  return {};
}

// Reads a count, the attach atom, the leaving atom and a label, as in (3 12 14 1). The four reads
// share one cursor whose failure mark persists, so they can run in a row and be tested together.
ReadResult<void> read_v3000_sap(ValueCursor& cursor, GroupContext& c) {
  if (cursor.at_end() || cursor.text[cursor.pos] != '(') {
    return std::unexpected(v3000_sgroup_parse_error("Missing parentheses for SAP field"));
  }
  ++cursor.pos;
  const auto count = read_v3000_int(cursor);
  const auto aidx = read_v3000_int(cursor);
  const auto lvidx = read_v3000_word(cursor);
  const auto id = read_v3000_word(cursor);
  // Words end at whitespace, so the closing parenthesis arrives attached to the label: the last
  // word of (3 12 14 1) is "1)". A space before the parenthesis therefore makes the field invalid.
  if (!count || !aidx || !lvidx || !id || !id->ends_with(')')) {
    return std::unexpected(v3000_sgroup_parse_error("Invalid SAP field"));
  }
  const auto atom = c.maps.atoms.find(static_cast<std::uint32_t>(*aidx));
  if (atom == c.maps.atoms.end()) {
    return std::unexpected(v3000_sgroup_parse_error("SGroup attach atom index " + decimal(*aidx) +
                                       " out of range on line " + v3000_sgroup_line_no(c.n)));
  }
  model::SGroupAttachPoint point;
  point.atom = model::AtomId(atom->second);
  // The word AIDX, in either case, names the attach atom itself as the leaving atom.
  if (ascii_upper(*lvidx) == "AIDX") {
    point.leaving_atom = point.atom;
  } else {
    const LeadingInt leaving = parse_leading_int(*lvidx);
    if (leaving.bad_character) {
      return std::unexpected(v3000_sgroup_parse_error("Cannot convert '" + std::string(*lvidx) +
                                         "' to int on line " + v3000_sgroup_line_no(c.n)));
    }
    // Zero means that there is no leaving atom, and the point is stored without one.
    if (leaving.value != 0) {
      const auto found = c.maps.atoms.find(static_cast<std::uint32_t>(leaving.value));
      // The sign needs its own test, since the cast above turns -1 into 4294967295, which is a
      // possible key of the map.
      if (leaving.value < 0 || found == c.maps.atoms.end()) {
        return std::unexpected(v3000_sgroup_parse_error("SGroup leaving atom index " + std::string(*lvidx) +
                                           " out of range on line " + v3000_sgroup_line_no(c.n)));
      }
      point.leaving_atom = model::AtomId(found->second);
    }
  }
  // Drops the closing parenthesis that was checked for above, so "1)" is stored as "1".
  point.label = std::string(id->substr(0, id->size() - 1));
  c.group.attach_points.push_back(std::move(point));
  return {};
}

// Applies one field to the group. Keys with structured values consume the cursor through their own
// reader and return; the keys further down share one text read. Errors are returned in both modes,
// and the field walker decides whether they end the read or just invalidate the group.
ReadResult<void> read_v3000_sgroup_field(std::string_view key, ValueCursor& cursor,
                                         GroupContext& c) {
  model::SubstanceGroup& group = c.group;
  if (key == "ATOMS" || key == "PATOMS") {
    auto values = read_v3000_array(cursor, kNoArrayLimit);
    if (!values) return std::unexpected(std::move(values.error()));
    for (const std::int32_t v : *values) {
      // The cast undoes the wrap of the array reader: an index of 4294967295 arrives as -1 and
      // becomes 4294967295 again for the lookup.
      const auto found = c.maps.atoms.find(static_cast<std::uint32_t>(v));
      if (found == c.maps.atoms.end()) {
        return std::unexpected(v3000_sgroup_parse_error("SGroup atom index " + decimal(v) +
                                           " out of range on line " + v3000_sgroup_line_no(c.n)));
      }
      const model::AtomId atom(found->second);
      if (key == "ATOMS") {
        group.atoms.push_back(atom);
        continue;
      }
      // Parent atoms must be a subset of the group's atoms, so ATOMS has to be applied before
      // PATOMS. A PATOMS field on the DEFAULT line meets this too, because defaults are applied
      // after the group's own fields.
      if (std::find(group.atoms.begin(), group.atoms.end(), atom) == group.atoms.end()) {
        return std::unexpected(v3000_sgroup_parse_error("Atom with bookmark " + decimal(v) +
                                           " is not a member of current SubstanceGroup on line " +
                                           v3000_sgroup_line_no(c.n)));
      }
      group.parent_atoms.push_back(atom);
    }
    return {};
  }
  if (key == "XBONDS" || key == "CBONDS") {
    auto values = read_v3000_array(cursor, kNoArrayLimit);
    if (!values) return std::unexpected(std::move(values.error()));
    for (const std::int32_t v : *values) {
      const auto found = c.maps.bonds.find(static_cast<std::uint32_t>(v));
      if (found == c.maps.bonds.end()) {
        return std::unexpected(v3000_sgroup_parse_error("SGroup bond index " + decimal(v) +
                                           " out of range on line " + v3000_sgroup_line_no(c.n)));
      }
      const model::BondId bond(found->second);
      group.bonds.push_back(bond);
      // Both keys append to the same bond list. The role entry is what tells a contained bond
      // apart; XBONDS adds none.
      if (key == "CBONDS") group.bond_roles[bond] = model::SGroupBondRole::Contained;
    }
    return {};
  }
  if (key == "XBHEAD" || key == "XBCORR") {
    auto values = read_v3000_array(cursor, kNoArrayLimit);
    if (!values) return std::unexpected(std::move(values.error()));
    // These values are positions in the bond table counted from 1, not bond numbers from the file,
    // so they bypass the bond map.
    auto& list = key == "XBHEAD" ? group.head_crossing_bonds : group.crossing_bond_correspondence;
    for (const std::int32_t v : *values) {
      if (v == 0) {
        return std::unexpected(v3000_sgroup_parse_error("SGroup " + std::string(key) +
                                           " bond-row position 0 is invalid on line " +
                                           v3000_sgroup_line_no(c.n)));
      }
      if (v < 0 || static_cast<std::size_t>(v) > c.bonds.size()) {
        return std::unexpected(v3000_sgroup_parse_error("SGroup " + std::string(key) + " bond-row position " +
                                           decimal(v) + " out of range on line " + v3000_sgroup_line_no(c.n)));
      }
      // Position 1 becomes row 0. The checks above keep v at 1 or more, without which the
      // subtraction would wrap to a huge row.
      list.emplace_back(static_cast<std::uint64_t>(v - 1));
    }
    return {};
  }
  if (key == "CSTATE") return read_cstate(cursor, c);
  if (key == "SAP") return read_v3000_sap(cursor, c);
  if (key == "COMPNO") {
    const auto value = read_v3000_int(cursor);
    if (!value) {
      return std::unexpected(v3000_sgroup_parse_error("Invalid COMPNO label found on line " + v3000_sgroup_line_no(c.n)));
    }
    // The unsigned cast lets one comparison refuse negatives as well: -1 becomes 4294967295.
    // Values 0 to 256 pass.
    if (static_cast<std::uint32_t>(*value) > 256) {
      return std::unexpected(v3000_sgroup_parse_error("SGroup SNC value over 256: '" + decimal(*value) +
                                         "' on line " + v3000_sgroup_line_no(c.n)));
    }
    // The number is kept twice, as a typed field and as a property. Code that changes one has to
    // change the other, which holds for the other mirrored keys below as well.
    group.component_number = static_cast<std::uint32_t>(*value);
    return set_substance_group_uint(group, "COMPNO", static_cast<std::uint32_t>(*value));
  }
  if (key == "PARENT") {
    // Tested first so that a missing value gets a different message from one that is not a number.
    if (cursor.at_end()) {
      return std::unexpected(v3000_sgroup_parse_error("PARENT label not found on line " + v3000_sgroup_line_no(c.n)));
    }
    const auto value = read_v3000_int(cursor);
    if (!value) {
      return std::unexpected(v3000_sgroup_parse_error("Invalid PARENT label found on line " + v3000_sgroup_line_no(c.n)));
    }
    // Holds the file's group number, which read_v3000_sgroup_block turns into a group id once the
    // whole block is read.
    c.parent_link = static_cast<std::uint32_t>(*value);
    return set_substance_group_uint(group, "PARENT", static_cast<std::uint32_t>(*value));
  }
  if (key == "BRKXYZ") {
    auto values = read_v3000_float_array(cursor);
    if (!values) return std::unexpected(std::move(values.error()));
    // The array reader refuses counts above nine, so this catches the shorter arrays.
    if (values->size() != 9) {
      return std::unexpected(
          v3000_sgroup_parse_error("Unexpected number of coordinates for BRKXYZ on line " + v3000_sgroup_line_no(c.n)));
    }
    model::SGroupBracket bracket;
    // Nine values fill three points of three coordinates in file order: value 5 goes to point 1,
    // coordinate 2.
    for (std::size_t i = 0; i < 9; ++i) bracket.points[i / 3][i % 3] = (*values)[i];
    // The display part is created by the first bracket, and later BRKXYZ fields append to it.
    if (!group.display) group.display.emplace();
    group.display->brackets.push_back(bracket);
    return {};
  }
  // From here on the value is plain text. Branches that also fill a typed field copy the text
  // first and move it into the property last; the other order would copy a moved-from string.
  std::string text = read_v3000_text(cursor);
  if (key == "SUBTYPE") {
    if (text != "ALT" && text != "RAN" && text != "BLO") {
      return std::unexpected(v3000_sgroup_parse_error("Unsupported SGroup subtype '" + text + "' on line " +
                                         v3000_sgroup_line_no(c.n)));
    }
    group.subtype = text;
    return set_substance_group_prop(group, "SUBTYPE", std::move(text));
  }
  if (key == "CONNECT") {
    model::SGroupConnectionCode code;
    if (text == "HH") {
      code = model::SGroupConnectionCode::HeadToHead;
    } else if (text == "HT") {
      code = model::SGroupConnectionCode::HeadToTail;
    } else if (text == "EU") {
      code = model::SGroupConnectionCode::Either;
    } else {
      return std::unexpected(v3000_sgroup_parse_error("Unsupported SGroup connection type '" + text +
                                         "' on line " + v3000_sgroup_line_no(c.n)));
    }
    model::set_substance_group_connection(group, model::SGroupConnection{code, {}});
    return set_substance_group_prop(group, "CONNECT", std::move(text));
  }
  if (key == "LABEL") {
    group.label = text;
    return set_substance_group_prop(group, "LABEL", std::move(text));
  }
  if (key == "CLASS") {
    if (!class_fits_group(group, text)) {
      return std::unexpected(v3000_sgroup_parse_error("Unsupported SGroup template class '" + text +
                                         "' on line " + v3000_sgroup_line_no(c.n)));
    }
    group.class_name = text;
    return set_substance_group_prop(group, "CLASS", std::move(text));
  }
  if (key == "ESTATE") {
    group.expansion_state = text;
    return set_substance_group_prop(group, "ESTATE", std::move(text));
  }
  if (key == "BRKTYP") {
    if (text == "BRACKET") {
      model::sgroup_set_bracket_style(group,
                                      model::SGroupBracketStyle{model::SGroupBracketStyleCode::Bracket, {}});
    } else if (text == "PAREN") {
      model::sgroup_set_bracket_style(
          group, model::SGroupBracketStyle{model::SGroupBracketStyleCode::Parenthesis, {}});
    } else if (text.empty()) {
      // An empty value clears the style, while an unfamiliar one below is kept with its text
      // instead of being refused.
      model::sgroup_set_bracket_style(group, std::nullopt);
    } else {
      model::sgroup_set_bracket_style(
          group, model::SGroupBracketStyle{model::SGroupBracketStyleCode::Unknown, text});
    }
    return set_substance_group_prop(group, "BRKTYP", std::move(text));
  }
  // Pairs a key with the data member it fills, so the plain text keys share one loop.
  struct DataText {
    std::string_view key;
    std::string model::SGroupData::*field;
  };
  static constexpr DataText kDataTexts[] = {
      {"FIELDNAME", &model::SGroupData::field_name}, {"FIELDTYPE", &model::SGroupData::field_type},
      {"FIELDINFO", &model::SGroupData::field_info}, {"FIELDDISP", &model::SGroupData::field_display},
      {"QUERYTYPE", &model::SGroupData::query_type}, {"QUERYOP", &model::SGroupData::query_op}};
  for (const DataText& entry : kDataTexts) {
    if (key == entry.key) {
      // The member access in entry.field binds tighter than the pointer-to-member operator, so
      // this assigns to the member that the table entry selects.
      sgroup_data(group).*entry.field = text;
      return set_substance_group_prop(group, entry.key, std::move(text));
    }
  }
  if (key == "FIELDDATA") {
    // The limit counts bytes, not characters, and applies in strict mode alone.
    if (c.strict && text.size() > 200) {
      // The cut moves back to a character boundary so the text stays valid.
      std::size_t cut = 200;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      // If a three-byte character occupies bytes 199 to 201, byte 200 is a continuation byte, the
      // cut moves to 199 and the whole character is dropped.
      text.resize(cut);
    }
    // Repeated FIELDDATA fields add up in order. No property is written here, because the block
    // reader stores the complete list as DATAFIELDS afterwards.
    sgroup_data(group).values.push_back(std::move(text));
    return {};
  }
  // Any other key is kept as a text property under its own name, so an unfamiliar field is not an
  // error in itself.
  return set_substance_group_prop(group, key, std::move(text));
}

// Walks the fields of a group line (or of the DEFAULT line on the defaults
// pass). False: the group is invalid (lenient mode).
ReadResult<bool> read_v3000_sgroup_fields(std::string_view text, GroupContext& c,
                                          std::set<std::string, std::less<>>& keys_seen,
                                          bool defaults_pass) {
  // At the top of the loop p stands on the space before a key. In " ATOMS=(2 1 2) LABEL=Boc" it
  // starts at 0, the value starts at 7, and after the array p is 14, the space before LABEL.
  std::size_t p = 0;
  bool stopped = false;
  while (p < text.size() && !stopped) {
    if (text[p] != ' ') {
      if (c.strict) {
        return std::unexpected(v3000_sgroup_parse_error(
            "Found character when expecting a separator (space) on line " + v3000_sgroup_line_no(c.n)));
      }
      return false;
    }
    const std::size_t equals = text.find('=', p + 1);
    // Trailing text without an equals sign is ignored and the group stays valid.
    if (equals == std::string_view::npos) return true;
    const std::string_view key = text.substr(p + 1, equals - p - 1);
    const std::size_t value_start = equals + 1;
    // The group's own value wins, so the default is stepped over without being applied. The code
    // below therefore has to find the end of the value from its first character.
    if (defaults_pass && keys_seen.contains(key)) {
      if (value_start < text.size() && text[value_start] == ' ') {
        if (c.strict) {
          return std::unexpected(v3000_sgroup_parse_error("Found unexpected whitespace at DEFAULT label " +
                                             std::string(key) + " on line " + v3000_sgroup_line_no(c.n)));
        }
        return false;
      }
      std::size_t end = text.size();
      if (value_start < text.size() && text[value_start] == '"') {
        const std::size_t quote = text.find('"', value_start + 1);
        // Quoted and bracketed values may contain spaces, so their end is the closing mark.
        // Without one, the value runs to the end of the text.
        end = quote == std::string_view::npos ? text.size() : quote + 1;
      } else if (value_start < text.size() && text[value_start] == '(') {
        const std::size_t close = text.find(')', value_start);
        end = close == std::string_view::npos ? text.size() : close + 1;
      } else {
        // When no space follows, find returns npos, the largest size, and min turns it into the
        // end of the text.
        end = std::min(text.size(), text.find(' ', value_start));
      }
      p = end;
      continue;
    }
    ValueCursor cursor{text, value_start};
    // Recorded on the group's pass alone, so a key repeated within DEFAULT is not taken for one
    // the group has set.
    if (!defaults_pass) keys_seen.emplace(key);
    if (auto applied = read_v3000_sgroup_field(key, cursor, c); !applied) {
      if (c.strict) return std::unexpected(std::move(applied.error()));
      write_diagnostic(applied.error().message());
      return false;
    }
    // An empty value leaves the cursor where it began, on the next separator, so " LABEL=
    // CLASS=AA" gives an empty LABEL and then reads CLASS.
    p = std::max(cursor.pos, value_start);
    // An array cut off by the end of the text is applied but marks the cursor as failed. That ends
    // the walk without making the group invalid.
    stopped = cursor.failed;
  }
  return true;
}

// The number at `pos` (optional sign and digits): none without a digit, the
// largest value when it overflows.
std::optional<std::uint32_t> line_number_at(std::string_view text, std::size_t& pos) {
  std::size_t i = pos;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t value = 0;
  std::size_t digits = 0;
  bool overflow = false;
  while (i < text.size() && v3000_sgroup_is_digit(text[i])) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // The flag stays set once raised, so later wrapping of value does no harm. The remaining
    // digits are still consumed, which leaves pos behind the whole number.
    if (value > std::numeric_limits<std::uint32_t>::max()) overflow = true;
    ++i;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  // The position moves on success alone; without a digit the caller's pos is untouched, even after
  // a sign.
  pos = i;
  if (overflow) return std::numeric_limits<std::uint32_t>::max();
  const auto magnitude = static_cast<std::uint32_t>(value);
  // A negative number wraps modulo 2^32, so -1 becomes 4294967295.
  return negative ? 0u - magnitude : magnitude;
}

// The parts of "1 SUP 0 ATOMS=(1 4)": number 1, type SUP, external 0 and fields " ATOMS=(1 4)".
// The fields keep their leading space, which the field walker expects.
struct GroupLine {
  std::uint32_t number = 0;
  std::string type;
  std::uint32_t external = 0;
  std::string fields;
};

// Stops at the first part it cannot read and leaves the rest at their defaults. Without a number
// the type is empty too, and without an external index the fields are dropped.
GroupLine split_group_line(std::string_view text) {
  text = trim_ascii_end(text);
  GroupLine out;
  std::size_t pos = 0;
  const auto skip = [&]() {
    while (pos < text.size() && v3000_sgroup_is_space(text[pos])) ++pos;
  };
  skip();
  const auto number = line_number_at(text, pos);
  if (!number) return out;
  out.number = *number;
  skip();
  const std::size_t type_start = pos;
  while (pos < text.size() && !v3000_sgroup_is_space(text[pos])) ++pos;
  out.type = std::string(text.substr(type_start, pos - type_start));
  skip();
  const auto external = line_number_at(text, pos);
  if (!external) return out;
  out.external = *external;
  out.fields = std::string(text.substr(pos));
  return out;
}

}  // namespace

// Keeps one logical line read ahead in current. After the loop that line should be END SGROUP;
// groups are collected by file number first and get their final ids and parents once the block is
// complete.
ReadResult<std::vector<model::SubstanceGroup>> read_v3000_sgroup_block(
    V3000Lines& lines, std::uint64_t declared, const V3000Maps& maps,
    const MolfileBondRows& bonds, bool strict) {
  // Remembers where the line held in current starts. A continued line spans several physical
  // lines, so the reader could not otherwise step back over it.
  std::size_t line_start = lines.next;
  auto current = read_v3000_line(lines);
  if (!current) return std::unexpected(std::move(current.error()));
  std::string defaults;
  // Nine characters are the least that hold the word, a space and one more character. The text
  // kept starts right after the word, so it begins with the separator the field walker needs.
  if (current->text.starts_with("DEFAULT") && current->text.size() >= 9) {
    defaults = std::string(trim_ascii_end(std::string_view(current->text).substr(7)));
    line_start = lines.next;
    current = read_v3000_line(lines);
    if (!current) return std::unexpected(std::move(current.error()));
  }
  // Ordered by group number, which makes the result ascend by number whatever the order in the
  // file.
  std::map<std::uint32_t, model::SubstanceGroup> groups;
  std::set<std::uint32_t> invalid;
  std::map<std::uint32_t, std::uint32_t> parent_links;
  for (std::uint64_t k = 0; k < declared; ++k) {
    if (ascii_upper(current->text).starts_with("END SGROUP")) break;
    const std::uint64_t n = current->number;
    const GroupLine line = split_group_line(current->text);
    if (strict && !is_sgroup_type(line.type)) {
      return std::unexpected(
          v3000_sgroup_parse_error("Unsupported SGroup type '" + line.type + "' on line " + v3000_sgroup_line_no(n)));
    }
    // The id given here is provisional; it is replaced after invalid groups have been removed.
    model::SubstanceGroup group = new_substance_group(groups.size(), line.number, line.type);
    if (line.external != 0) {
      group.external_id = line.external;
      if (auto stored = set_substance_group_uint(group, "ID", line.external); !stored) {
        return std::unexpected(std::move(stored.error()));
      }
    }
    std::optional<std::uint32_t> parent_link;
    GroupContext context{group, parent_link, maps, bonds, n, strict};
    std::set<std::string, std::less<>> keys_seen;
    auto valid = read_v3000_sgroup_fields(line.fields, context, keys_seen, false);
    if (!valid) return std::unexpected(std::move(valid.error()));
    if (*valid) {
      // Defaults run second, when keys_seen is complete and default fields can refer to the
      // group's own atoms and bonds.
      auto defaults_valid = read_v3000_sgroup_fields(defaults, context, keys_seen, true);
      if (!defaults_valid) return std::unexpected(std::move(defaults_valid.error()));
      *valid = *defaults_valid;
    }
    // As in V2000: a listed bond neither of whose atoms the group holds
    // makes the group invalid.
    if (*valid) {
      for (const model::BondId bond : group.bonds) {
        // Rows outside the bond table cannot be fetched, so they take no part in this check.
        if (bond.index() >= bonds.size()) continue;
        const model::Bond& row = bonds.row(bond.index());
        if (std::ranges::find(group.atoms, row.begin) == group.atoms.end() &&
            std::ranges::find(group.atoms, row.end) == group.atoms.end()) {
          if (strict) {
            return std::unexpected(parse_error("SGroup " + decimal(line.number) + " is invalid"));
          }
          *valid = false;
          break;
        }
      }
    }
    // The property is written for groups without data too, as an empty list.
    std::vector<model::PropertyText> values;
    if (group.data) values.assign(group.data->values.begin(), group.data->values.end());
    if (auto stored =
            group.props.insert("DATAFIELDS", model::PropertyValue::string_vector(std::move(values)));
        !stored) {
      return std::unexpected(MolfileReadError::MoleculeProperty{std::move(stored.error())});
    }
    // The first group with a given number wins. A repeat is parsed and then discarded, so in
    // strict mode the total below falls short of the declared count.
    if (!groups.contains(line.number)) {
      groups.emplace(line.number, std::move(group));
      if (parent_link) parent_links[line.number] = *parent_link;
      if (!*valid) invalid.insert(line.number);
    }
    // Must be taken before the next read, which moves lines.next past the line.
    line_start = lines.next;
    current = read_v3000_line(lines);
    if (!current) return std::unexpected(std::move(current.error()));
  }
  if (!ascii_upper(std::string_view(current->text).substr(0, 10)).starts_with("END SGROUP")) {
    if (strict) {
      return std::unexpected(
          v3000_sgroup_parse_error("END SGROUP line not found on line " + v3000_sgroup_line_no(current->number)));
    }
    // In lenient mode the unexpected line is handed back unread, so whoever reads next sees it
    // from its first physical line.
    lines.next = line_start;
  }
  if (strict && groups.size() != declared) {
    return std::unexpected(v3000_sgroup_parse_error("Found " + decimal(static_cast<std::int64_t>(groups.size())) +
                                       " SGroups when " + std::to_string(declared) +
                                       " were expected."));
  }
  // Removal comes before ids are assigned, so the ids have no gaps.
  for (const std::uint32_t number : invalid) {
    groups.erase(number);
    write_diagnostic("SGroup " + decimal(number) + " is invalid and will be ignored");
  }
  std::map<std::uint32_t, std::size_t> positions;
  std::vector<model::SubstanceGroup> result;
  result.reserve(groups.size());
  for (auto& [number, group] : groups) {
    positions.emplace(number, result.size());
    // The id equals the position in the result: groups numbered 2, 5 and 9 get ids 0, 1 and 2.
    group.id = model::SubstanceGroupId(result.size());
    result.push_back(std::move(group));
  }
  for (const auto& [child, parent] : parent_links) {
    const auto child_position = positions.find(child);
    const auto parent_position = positions.find(parent);
    // The child itself may have been removed as invalid, and then there is nothing to link.
    if (child_position == positions.end()) continue;
    if (parent_position == positions.end()) {
      // The link is dropped, and with it the parent number, which would
      // name a group the molecule does not have.
      result[child_position->second].props.remove("PARENT");
      continue;
    }
    result[child_position->second].parent = model::SubstanceGroupId(parent_position->second);
  }
  return result;
}

}  // namespace tarvex::molfile
