// The V2000 substance-group lines ("M  STY" to "M  SBT").
//
// Three failure modes: a *tolerated* failure fails in strict mode and drops
// the rest of the line otherwise; a failure that *marks the group* fails in
// strict mode and marks the group invalid otherwise (it is dropped at
// "M  END"); a *hard* failure fails in both modes. Lines about a group that
// no "M  STY" line defined are ignored silently.
#include <algorithm>
#include <utility>

#include "core/values/float_text.hpp"
#include "molfile/property_block.hpp"
#include "molfile/sgroups.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileReadError;

std::string sgroup_line_no(std::uint64_t n) { return decimal(static_cast<std::int64_t>(n)); }

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes [start, start + width) cut at the line end; empty when either
// bound falls inside a multi-byte character.
std::string_view char_field(std::string_view line, std::size_t start, std::size_t width) {
  if (start >= line.size()) return {};
  const std::size_t end = std::min(line.size(), start + width);
  if (is_continuation(line[start]) || (end < line.size() && is_continuation(line[end]))) return {};
  return line.substr(start, end - start);
}

std::string_view rest_from(std::string_view line, std::size_t start) {
  return char_field(line, start, std::string_view::npos);
}

std::string_view sgroup_cut_at_nul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

MolfileReadError too_short(std::string_view line, std::uint64_t n) {
  return errors::molfile_parse_error("SGroup line too short: '" + std::string(line) + "' on line " +
                                     sgroup_line_no(n));
}

MolfileReadError tag_too_short(std::string_view tag, std::string_view line, std::uint64_t n) {
  return errors::molfile_parse_error("SGroup " + std::string(tag) + " line too short: '" +
                                     std::string(line) + "' on line " + sgroup_line_no(n));
}

// What the caller does with a failure.
enum class Mode { Tolerated, MarksGroup, Hard };

// The reading of one line: its text, number, state and current group.
struct LineReader {
  std::string_view line;
  std::uint64_t n;
  SGroupParseState& state;
  std::size_t cursor = 6;
  std::uint32_t group = 0;
  // Set once a failure ended the reading of the line.
  bool stopped = false;

  // Integer field one byte after the cursor, 3 (or 2 when narrow) wide.
  ReadResult<std::int32_t> int_field(bool narrow = false) {
    const std::size_t start = cursor + 1;
    const std::size_t width = narrow ? 2 : 3;
    if (start >= line.size()) return std::unexpected(too_short(line, n));
    cursor = start + width;
    const std::string_view raw = char_field(line, start, width);
    const std::string_view field = sgroup_cut_at_nul(raw);
    if (field.empty()) return 0;
    const LeadingInt read = parse_leading_int(field);
    if (read.bad_character) {
      return std::unexpected(errors::molfile_parse_error(
          "Cannot convert '" + std::string(field) + "' to int on line " + sgroup_line_no(n)));
    }
    return read.value;
  }

  // Decimal field at the cursor, 10 wide.
  ReadResult<double> float_field() {
    const std::size_t start = cursor;
    if (start >= line.size()) return std::unexpected(too_short(line, n));
    cursor = start + 10;
    const std::string_view raw = char_field(line, start, 10);
    const std::string_view field = sgroup_cut_at_nul(raw);
    for (char c : field) {
      if (!((c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == '.' || c == ' ')) {
        return std::unexpected(errors::molfile_parse_error(
            "Cannot convert '" + std::string(raw) + "' to double on line " + sgroup_line_no(n)));
      }
    }
    return core::parse_float_text(field).value;
  }

  // Applies the failure mode: an error to return, or success meaning "stop
  // reading this line".
  ReadResult<void> fail(MolfileReadError error, Mode mode) {
    stopped = true;
    if (mode == Mode::Hard || state.strict) return std::unexpected(std::move(error));
    if (mode == Mode::MarksGroup) state.invalid_groups.insert(group);
    return {};
  }

  // The group named by the number at the cursor; none (with `stop` set when
  // the line is over) for an unknown group or a tolerated failure.
  model::SubstanceGroup* group_at_cursor(ReadResult<void>& stop) {
    auto number = int_field();
    if (!number) {
      stop = fail(std::move(number.error()), Mode::Tolerated);
      return nullptr;
    }
    group = static_cast<std::uint32_t>(*number);
    const auto found = state.groups.find(group);
    if (found == state.groups.end()) return nullptr;
    return &found->second;
  }

  // The group named at the cursor and the count in columns 11-13 of its
  // line (SAL, SDI, SAP, ...); none as `group_at_cursor` gives it, or with
  // `stop` set when the count does not read (which marks the group).
  model::SubstanceGroup* group_and_count(ReadResult<void>& stop, std::int32_t& count) {
    model::SubstanceGroup* found = group_at_cursor(stop);
    if (found == nullptr) return nullptr;
    cursor = 10;
    auto read = int_field(true);
    if (!read) {
      stop = fail(std::move(read.error()), Mode::MarksGroup);
      return nullptr;
    }
    count = *read;
    return found;
  }
};

// Entry-counted lines whose entries are " sss xxx": reads the count, then
// calls `entry(group)` for each entry of a known group.
template <class Entry>
ReadResult<void> counted_entries(LineReader& r, std::string_view tag, std::size_t entry_width,
                                 std::size_t count_cursor, Entry entry) {
  r.cursor = count_cursor;
  auto count = r.int_field(true);
  if (!count) return r.fail(std::move(count.error()), Mode::Tolerated);
  for (std::int32_t k = 0; k < *count; ++k) {
    if (r.cursor + entry_width > r.line.size()) {
      return r.fail(tag_too_short(tag, r.line, r.n), Mode::Tolerated);
    }
    ReadResult<void> stop;
    model::SubstanceGroup* group = r.group_at_cursor(stop);
    if (group == nullptr) return stop;
    if (auto applied = entry(*group); !applied || r.stopped) return applied;
  }
  return {};
}

// Entry-counted lines whose entries are " sss vvv", a group and an integer
// value: calls `entry(group, value)` for each entry of a known group; a
// value that does not read marks the group.
template <class Entry>
ReadResult<void> counted_values(LineReader& r, std::string_view tag, Entry entry) {
  return counted_entries(r, tag, 8, 6, [&](model::SubstanceGroup& group) -> ReadResult<void> {
    auto value = r.int_field();
    if (!value) return r.fail(std::move(value.error()), Mode::MarksGroup);
    return entry(group, *value);
  });
}

ReadResult<void> read_sty(LineReader& r) {
  auto count = r.int_field(true);
  if (!count) return r.fail(std::move(count.error()), Mode::Tolerated);
  for (std::int32_t k = 0; k < *count; ++k) {
    if (r.cursor + 8 > r.line.size()) return r.fail(tag_too_short("STY", r.line, r.n), Mode::Tolerated);
    auto number = r.int_field();
    if (!number) return r.fail(std::move(number.error()), Mode::Tolerated);
    const std::string type(char_field(r.line, r.cursor + 1, 3));
    r.cursor += 4;
    if (!is_sgroup_type(type)) {
      if (r.state.strict) {
        return std::unexpected(
            errors::molfile_parse_error("S group " + type + " on line " + sgroup_line_no(r.n)));
      }
      continue;
    }
    const auto group_number = static_cast<std::uint32_t>(*number);
    if (!r.state.groups.contains(group_number)) {
      r.state.groups.emplace(group_number,
                             new_substance_group(r.state.groups.size(), group_number, type));
    }
  }
  return {};
}

ReadResult<void> read_index_list(LineReader& r, std::string_view tag, std::uint64_t atom_count,
                                 std::size_t bond_count) {
  ReadResult<void> stop;
  std::int32_t count = 0;
  model::SubstanceGroup* group = r.group_and_count(stop, count);
  if (group == nullptr) return stop;
  for (std::int32_t k = 0; k < count; ++k) {
    auto value = r.int_field();
    if (!value) return r.fail(std::move(value.error()), Mode::MarksGroup);
    const std::int64_t v = *value;
    if (v == 0) {
      return r.fail(errors::molfile_parse_error("SGroup " + std::string(tag) +
                                                " index 0 out of range on line " + sgroup_line_no(r.n)),
                    Mode::MarksGroup);
    }
    const std::uint64_t limit = tag == "SBL" ? bond_count : atom_count;
    if (v < 1 || static_cast<std::uint64_t>(v - 1) >= limit) {
      return r.fail(errors::molfile_parse_error("SGroup " + std::string(tag) + " index " +
                                                decimal(v) + " out of range on line " + sgroup_line_no(r.n)),
                    Mode::MarksGroup);
    }
    const auto index = static_cast<std::uint64_t>(v - 1);
    if (tag == "SAL") {
      group->atoms.emplace_back(index);
    } else if (tag == "SBL") {
      group->bonds.emplace_back(index);
    } else {
      const model::AtomId atom(index);
      if (std::find(group->atoms.begin(), group->atoms.end(), atom) == group->atoms.end()) {
        return r.fail(errors::molfile_parse_error("Atom with bookmark " + decimal(v) +
                                                  " is not a member of current SubstanceGroup on line " +
                                                  sgroup_line_no(r.n)),
                      Mode::MarksGroup);
      }
      group->parent_atoms.push_back(atom);
    }
  }
  return {};
}

ReadResult<void> read_sdi(LineReader& r) {
  ReadResult<void> stop;
  std::int32_t count = 0;
  model::SubstanceGroup* group = r.group_and_count(stop, count);
  if (group == nullptr) return stop;
  if (count != 4) {
    return r.fail(errors::molfile_parse_error("Unexpected number of coordinates for SDI on line " +
                                              sgroup_line_no(r.n)),
                  Mode::MarksGroup);
  }
  double values[4] = {};
  for (double& value : values) {
    auto read = r.float_field();
    if (!read) return r.fail(std::move(read.error()), Mode::MarksGroup);
    value = *read;
  }
  if (!group->display) group->display.emplace();
  model::SGroupBracket bracket;
  bracket.points = {{{values[0], values[1], 0.0}, {values[2], values[3], 0.0}, {0.0, 0.0, 0.0}}};
  group->display->brackets.push_back(bracket);
  return {};
}

ReadResult<void> read_sbv(LineReader& r,
                          std::span<const std::pair<std::size_t, std::size_t>> bond_ends) {
  ReadResult<void> stop;
  model::SubstanceGroup* group = r.group_at_cursor(stop);
  if (group == nullptr) return stop;
  r.cursor = 10;
  auto bond = r.int_field();
  if (!bond) return r.fail(std::move(bond.error()), Mode::MarksGroup);
  const std::int64_t b = *bond;
  if (b == 0) {
    return r.fail(
        errors::molfile_parse_error("SGroup bond index 0 out of range on line " + sgroup_line_no(r.n)),
        Mode::MarksGroup);
  }
  if (b < 1 || static_cast<std::uint64_t>(b - 1) >= bond_ends.size()) {
    return r.fail(errors::molfile_parse_error("SGroup bond index " + decimal(b) +
                                              " out of range on line " + sgroup_line_no(r.n)),
                  Mode::MarksGroup);
  }
  double x = 0.0;
  double y = 0.0;
  if (group->kind.code == model::SubstanceGroupKindCode::Superatom) {
    auto read_x = r.float_field();
    if (!read_x) return r.fail(std::move(read_x.error()), Mode::MarksGroup);
    auto read_y = r.float_field();
    if (!read_y) return r.fail(std::move(read_y.error()), Mode::MarksGroup);
    x = *read_x;
    y = *read_y;
  }
  const auto index = static_cast<std::size_t>(b - 1);
  const model::BondId bond_id(index);
  const auto [begin, end] = bond_ends[index];
  const auto in_atoms = [&](std::size_t atom) {
    return std::find(group->atoms.begin(), group->atoms.end(), model::AtomId(atom)) !=
           group->atoms.end();
  };
  const bool listed =
      std::find(group->bonds.begin(), group->bonds.end(), bond_id) != group->bonds.end();
  if (!listed || in_atoms(begin) == in_atoms(end)) {
    return r.fail(errors::molfile_parse_error("Bond with index " + decimal(b - 1) +
                                              " is not an XBOND for current SubstanceGroup"),
                  Mode::MarksGroup);
  }
  group->cstates.push_back(model::SGroupCState{bond_id, {x, y, 0.0}});
  return {};
}

ReadResult<void> read_sdt(LineReader& r) {
  ReadResult<void> stop;
  model::SubstanceGroup* group = r.group_at_cursor(stop);
  if (group == nullptr) return stop;
  struct Column {
    std::size_t start;
    std::size_t width;
    std::string_view key;
    std::string model::SGroupData::*field;
  };
  static constexpr Column kColumns[] = {
      {11, 30, "FIELDNAME", &model::SGroupData::field_name},
      {41, 2, "FIELDTYPE", &model::SGroupData::field_type},
      {43, 20, "FIELDINFO", &model::SGroupData::field_info},
      {63, 2, "QUERYTYPE", &model::SGroupData::query_type},
      {65, std::string_view::npos, "QUERYOP", &model::SGroupData::query_op}};
  model::SGroupData& data = sgroup_data(*group);
  for (const Column& column : kColumns) {
    const std::string text(trim_ascii_end(char_field(r.line, column.start, column.width)));
    if (text.empty()) continue;
    if (auto stored = set_substance_group_prop(*group, column.key, text); !stored) return stored;
    data.*column.field = text;
  }
  return {};
}

ReadResult<void> read_data_line(LineReader& r, bool continues) {
  ReadResult<void> stop;
  model::SubstanceGroup* group = r.group_at_cursor(stop);
  if (group == nullptr) return stop;
  SGroupParseState& state = r.state;
  if (state.data_group != 0 && state.data_group != r.group) {
    return r.fail(errors::molfile_parse_error(
                      "Found a Data Field not matching the SGroup of the last Data Field at line " +
                      sgroup_line_no(r.n)),
                  Mode::MarksGroup);
  }
  if (continues) {
    if (state.data_group == 0) state.data_group = r.group;
  } else {
    state.data_group = 0;
  }
  if (continues && state.strict && state.scd_count >= 3) {
    return std::unexpected(errors::molfile_parse_error(
        "Found too many consecutive SCD lines, (#" + decimal(state.scd_count + 1) + " at line " +
        sgroup_line_no(r.n) + ") for SGroup " + decimal(r.group)));
  }
  if (r.line.size() <= 11) return {};
  state.data_text += char_field(r.line, 11, 69);
  if (continues) {
    ++state.scd_count;
    return {};
  }
  std::string value(trim_ascii_end(state.data_text));
  if (value.size() > 200) {
    // A cut inside a multi-byte character would leave broken text.
    value = is_continuation(value[200]) ? std::string() : value.substr(0, 200);
  }
  sgroup_data(*group).values.push_back(std::move(value));
  state.data_text.clear();
  state.scd_count = 0;
  return {};
}

ReadResult<void> read_sap(LineReader& r, std::uint64_t atom_count) {
  ReadResult<void> stop;
  std::int32_t count = 0;
  model::SubstanceGroup* group = r.group_and_count(stop, count);
  if (group == nullptr) return stop;
  const auto check_attach_atom = [&](std::int32_t value) -> ReadResult<void> {
    if (value == 0) {
      return std::unexpected(errors::molfile_parse_error(
          "SGroup attach atom index 0 out of range on line " + sgroup_line_no(r.n)));
    }
    if (value < 1 || static_cast<std::uint64_t>(value - 1) >= atom_count) {
      return std::unexpected(errors::molfile_parse_error(
          "SGroup attach atom index out of range on line " + sgroup_line_no(r.n)));
    }
    return {};
  };
  for (std::int32_t k = 0; k < count; ++k) {
    const std::size_t available = r.cursor < r.line.size() ? r.line.size() - r.cursor : 0;
    if (available < 11) {
      if (r.state.strict) return std::unexpected(tag_too_short("SAP", r.line, r.n));
      if (available < 4) {
        r.state.invalid_groups.insert(r.group);
        return {};
      }
      auto atom = r.int_field();
      if (!atom) return r.fail(std::move(atom.error()), Mode::MarksGroup);
      if (auto checked = check_attach_atom(*atom); !checked) return checked;
      r.state.pending_attach_points.push_back(
          PendingAttachPoint{static_cast<std::size_t>(*atom - 1), r.group, "  "});
      continue;
    }
    auto atom = r.int_field();
    if (!atom) return r.fail(std::move(atom.error()), Mode::MarksGroup);
    if (auto checked = check_attach_atom(*atom); !checked) return checked;
    auto leaving = r.int_field();
    if (!leaving) return r.fail(std::move(leaving.error()), Mode::MarksGroup);
    if (*leaving < 0 || static_cast<std::uint64_t>(*leaving) > atom_count) {
      return std::unexpected(errors::molfile_parse_error(
          "SGroup attach atom index out of range on line " + sgroup_line_no(r.n)));
    }
    std::string label(char_field(r.line, r.cursor + 1, 2));
    if (label.size() < 2) label = "  ";
    r.cursor += 3;
    model::SGroupAttachPoint point;
    point.atom = model::AtomId(static_cast<std::uint64_t>(*atom - 1));
    if (*leaving != 0) point.leaving_atom = model::AtomId(static_cast<std::uint64_t>(*leaving - 1));
    point.label = std::move(label);
    group->attach_points.push_back(std::move(point));
  }
  return {};
}

}  // namespace

bool is_sgroup_tag(std::string_view tag) {
  static constexpr std::string_view kTags[] = {
      "M  STY", "M  SST", "M  SLB", "M  SCN", "M  SDS", "M  SAL", "M  SBL",
      "M  SPA", "M  SMT", "M  SDI", "M  SBV", "M  SDT", "M  SDD", "M  SCD",
      "M  SED", "M  SPL", "M  SNC", "M  SAP", "M  SCL", "M  SBT"};
  return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

ReadResult<void> read_sgroup_line(std::string_view line, std::uint64_t n, std::uint64_t atom_count,
                                  std::span<const std::pair<std::size_t, std::size_t>> bond_ends,
                                  SGroupParseState& state) {
  LineReader r{line, n, state};
  const std::string_view tag = line.substr(3, 3);
  if (tag == "STY") return read_sty(r);
  if (tag == "SST") {
    return counted_entries(r, "SST", 8, 6, [&](model::SubstanceGroup& group) -> ReadResult<void> {
      const std::string subtype(char_field(r.line, r.cursor + 1, 3));
      r.cursor += 4;
      if (subtype != "ALT" && subtype != "RAN" && subtype != "BLO") {
        return r.fail(errors::molfile_parse_error("Unsupported SGroup subtype '" + subtype +
                                                  "' on line " + sgroup_line_no(n)),
                      Mode::MarksGroup);
      }
      group.subtype = subtype;
      return set_substance_group_prop(group, "SUBTYPE", subtype);
    });
  }
  if (tag == "SLB") {
    return counted_values(r, "SLB", [&](model::SubstanceGroup& group, std::int32_t value) {
      const auto id = static_cast<std::uint32_t>(value);
      group.external_id = id;
      return set_substance_group_uint(group, "ID", id);
    });
  }
  if (tag == "SCN") {
    return counted_entries(r, "SCN", 7, 6, [&](model::SubstanceGroup& group) -> ReadResult<void> {
      const std::string connect(char_field(r.line, r.cursor + 1, 2));
      r.cursor += 3;
      model::SGroupConnectionCode code;
      if (connect == "HH") {
        code = model::SGroupConnectionCode::HeadToHead;
      } else if (connect == "HT") {
        code = model::SGroupConnectionCode::HeadToTail;
      } else if (connect == "EU") {
        code = model::SGroupConnectionCode::Either;
      } else {
        return r.fail(errors::molfile_parse_error("Unsupported SGroup connection type '" + connect +
                                                  "' on line " + sgroup_line_no(n)),
                      Mode::MarksGroup);
      }
      model::set_substance_group_connection(group, model::SGroupConnection{code, {}});
      return set_substance_group_prop(group, "CONNECT", connect);
    });
  }
  if (tag == "SDS") {
    if (line.size() < 10 || !line.starts_with("M  SDS EXP")) {
      return std::unexpected(errors::molfile_parse_error("bad SDS line on line " + sgroup_line_no(n)));
    }
    return counted_entries(r, "SDS", 4, 10, [&](model::SubstanceGroup& group) -> ReadResult<void> {
      group.expansion_state = "E";
      return {};
    });
  }
  if (tag == "SAL" || tag == "SBL" || tag == "SPA") {
    return read_index_list(r, tag, atom_count, bond_ends.size());
  }
  if (tag == "SMT") {
    ReadResult<void> stop;
    model::SubstanceGroup* group = r.group_at_cursor(stop);
    if (group == nullptr) return stop;
    if (line.size() <= 11) return r.fail(too_short(line, n), Mode::MarksGroup);
    const std::string text(rest_from(line, 11));
    if (group->kind.code == model::SubstanceGroupKindCode::MultipleGroup) {
      return set_substance_group_prop(*group, "MULT", text);
    }
    group->label = text;
    return set_substance_group_prop(*group, "LABEL", text);
  }
  if (tag == "SDI") return read_sdi(r);
  if (tag == "SBV") return read_sbv(r, bond_ends);
  if (tag == "SDT") return read_sdt(r);
  if (tag == "SDD") {
    ReadResult<void> stop;
    model::SubstanceGroup* group = r.group_at_cursor(stop);
    if (group == nullptr || line.size() <= 11) return stop;
    const std::string text(rest_from(line, 11));
    sgroup_data(*group).field_display = text;
    return set_substance_group_prop(*group, "FIELDDISP", text);
  }
  if (tag == "SCD") return read_data_line(r, true);
  if (tag == "SED") return read_data_line(r, false);
  if (tag == "SPL") {
    return counted_entries(r, "SPL", 8, 6, [&](model::SubstanceGroup& group) -> ReadResult<void> {
      auto parent = r.int_field();
      if (!parent) return std::unexpected(std::move(parent.error()));
      const auto number = static_cast<std::uint32_t>(*parent);
      state.parent_links[r.group] = number;
      return set_substance_group_uint(group, "PARENT", number);
    });
  }
  if (tag == "SNC") {
    return counted_values(r, "SNC", [&](model::SubstanceGroup& group,
                                        std::int32_t value) -> ReadResult<void> {
      const auto number = static_cast<std::uint32_t>(value);
      if (number > 256) {
        return r.fail(errors::molfile_parse_error("SGroup SNC value over 256: '" + decimal(value) +
                                                  "' on line " + sgroup_line_no(n)),
                      Mode::MarksGroup);
      }
      group.component_number = number;
      return set_substance_group_uint(group, "COMPNO", number);
    });
  }
  if (tag == "SAP") return read_sap(r, atom_count);
  if (tag == "SCL") {
    ReadResult<void> stop;
    model::SubstanceGroup* group = r.group_at_cursor(stop);
    if (group == nullptr) return stop;
    if (line.size() <= 11) {
      return r.fail(tag_too_short("SCL", line, n), Mode::MarksGroup);
    }
    const std::string text(rest_from(line, 11));
    group->class_name = text;
    return set_substance_group_prop(*group, "CLASS", text);
  }
  if (tag == "SBT") {
    return counted_values(r, "SBT", [&](model::SubstanceGroup& group,
                                        std::int32_t value) -> ReadResult<void> {
      if (value == 0) {
        model::sgroup_set_bracket_style(group, model::SGroupBracketStyle{
                                                   model::SGroupBracketStyleCode::Bracket, {}});
        return set_substance_group_prop(group, "BRKTYP", "BRACKET");
      }
      if (value == 1) {
        model::sgroup_set_bracket_style(group, model::SGroupBracketStyle{
                                                   model::SGroupBracketStyleCode::Parenthesis, {}});
        return set_substance_group_prop(group, "BRKTYP", "PAREN");
      }
      return r.fail(errors::molfile_parse_error("Invalid SBT value '" + decimal(value) +
                                                "' on line " + sgroup_line_no(n)),
                    Mode::MarksGroup);
    });
  }
  return {};
}

}  // namespace tarvex::molfile
