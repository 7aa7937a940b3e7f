#include "molfile/mol_write_sgroups.hpp"

#include <algorithm>
#include <array>

#include "base/utf8.hpp"
#include "core/values/property_numeric.hpp"
#include "errors/property_errors.hpp"
#include "molfile/fields.hpp"
#include "molfile/mol_write_lines.hpp"
#include "molfile/sgroups.hpp"

namespace tarvex::molfile::write_detail {

using errors::DetachedWriteError;
using errors::MolWriteError;

namespace {

using Text = std::optional<std::string>;

std::unexpected<MolWriteError> sgroup_write_fail(DetachedWriteError error) {
  return std::unexpected(detached(std::move(error)));
}

// ---- texts that read back -------------------------------------------------------

// Why a text would not read back from where a group line puts it, or none.
using Fault = std::optional<std::string>;

constexpr std::string_view kLineFeed = "it holds a line feed, which would end the line there";
constexpr std::string_view kTrimmed = "it ends with white space, which reading trims";
constexpr std::string_view kInsideCharacter =
    "begins with a UTF-8 continuation byte, where reading finds no text";

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

Fault line_feed_fault(std::string_view text) {
  if (text.find('\n') != std::string_view::npos) return std::string(kLineFeed);
  return std::nullopt;
}

// The rest of a V2000 line after "M  Sxx sss " (SMT, SDD, SCL) reads as it
// stands, but for a carriage return at its end; the reader takes a field
// that begins inside a character for no text.
Fault rest_of_line_fault(std::string_view text) {
  if (const auto fault = line_text_fault(text)) return std::string(*fault);
  if (!text.empty() && continues_character(text.front())) {
    return "it " + std::string(kInsideCharacter);
  }
  return std::nullopt;
}

Fault longer_than(std::string_view text, std::size_t width, std::string_view room) {
  if (text.size() <= width) return std::nullopt;
  return "it is longer than " + std::to_string(width) + " bytes, " + std::string(room) +
         ", which would cut it";
}

// A fixed column of an SDT line: filled with blanks, read with the white
// space at its end trimmed.
Fault column_fault(std::string_view text, std::size_t width) {
  if (auto fault = line_feed_fault(text)) return fault;
  if (auto fault = longer_than(text, width, "the width of its column")) return fault;
  if (!text.empty() && is_c_space(text.back())) return std::string(kTrimmed);
  if (!text.empty() && continues_character(text.front())) {
    return "it " + std::string(kInsideCharacter);
  }
  return std::nullopt;
}

// The two columns of an SAP label, read as they stand (a label reads back
// filled with blanks to two bytes), but for a carriage return that ends the
// line.
Fault label_fault(std::string_view label, bool ends_line) {
  if (auto fault = line_feed_fault(label)) return fault;
  if (auto fault = longer_than(label, 2, "the width of its column")) return fault;
  if (!label.empty() && continues_character(label.front())) {
    return "it " + std::string(kInsideCharacter);
  }
  if (ends_line && label.size() == 2 && label.back() == '\r') {
    return "it ends with a carriage return at the end of its line, which reading drops";
  }
  return std::nullopt;
}

// A data value goes over lines of 69 bytes, SCD lines and a last SED line.
constexpr std::size_t kDataLine = 69;

// The reader joins the lines of a value, each without a carriage return at
// its end, and trims white space at the end of the whole; a line that
// begins inside a character reads as no text.
Fault v2000_value_fault(std::string_view value) {
  if (auto fault = line_feed_fault(value)) return fault;
  if (!value.empty() && is_c_space(value.back())) return std::string(kTrimmed);
  for (std::size_t start = 0, line = 1; start < value.size(); start += kDataLine, ++line) {
    const auto its_line = [line](std::string_view why) {
      return "its line " + std::to_string(line) + " " + std::string(why);
    };
    if (continues_character(value[start])) return its_line(kInsideCharacter);
    const std::size_t end = start + kDataLine;
    if (end < value.size() && value[end - 1] == '\r') {
      return its_line("ends with a carriage return, which reading drops");
    }
  }
  return std::nullopt;
}

// The longest FIELDDATA value that reading keeps whole (it cuts a longer
// one, as it cuts a V2000 value).
constexpr std::size_t kLongestDataValue = 200;

Fault v3000_value_fault(std::string_view value) {
  if (auto fault = line_feed_fault(value)) return fault;
  if (value.size() > kLongestDataValue) {
    return "it is longer than " + std::to_string(kLongestDataValue) +
           " bytes, which reading cuts it to";
  }
  return std::nullopt;
}

// The codes that reading accepts, the rest refused (or the group left out).
Fault type_fault(std::string_view code) {
  if (is_sgroup_type(code)) return std::nullopt;
  return std::string(
      "it is not a type code that reading accepts (DAT, SUP, MUL, SRU, MON, COP, CRO, GRA, MOD, "
      "MER, ANY, COM, MIX, FOR or GEN)");
}

Fault subtype_fault(std::string_view subtype) {
  if (subtype.empty() || subtype == "ALT" || subtype == "RAN" || subtype == "BLO") {
    return std::nullopt;
  }
  return std::string("it is not ALT, RAN or BLO, the subtypes that reading accepts");
}

Fault connection_fault(std::string_view connection) {
  if (connection.empty() || connection == "HH" || connection == "HT" || connection == "EU") {
    return std::nullopt;
  }
  return std::string("it is not HH, HT or EU, the connections that reading accepts");
}

// The refusal of the text `what` of group `number` ("the label of
// substance group 2"), when texts are checked and `fault` found one;
// `after` ends the name.
std::optional<MolWriteError> refusal(bool check, std::string_view what, std::uint64_t number,
                                     Fault fault, std::string_view after = {}) {
  if (!check || !fault) return std::nullopt;
  return MolWriteError(MolWriteError::UnwritableText{
      std::string(what) + " of substance group " + std::to_string(number) + std::string(after),
      std::move(*fault)});
}

std::string at_index(std::string_view what, std::size_t index) {
  return std::string(what) + " at index " + std::to_string(index);
}

std::string_view kind_code(const model::SubstanceGroupKind& kind) {
  using Code = model::SubstanceGroupKindCode;
  switch (kind.code) {
    case Code::Data: return "DAT";
    case Code::Superatom: return "SUP";
    case Code::MultipleGroup: return "MUL";
    case Code::StructuralRepeatUnit: return "SRU";
    case Code::Monomer: return "MON";
    case Code::Copolymer: return "COP";
    case Code::Crosslink: return "CRO";
    case Code::Graft: return "GRA";
    case Code::Modification: return "MOD";
    case Code::Mer: return "MER";
    case Code::AnyPolymer: return "ANY";
    case Code::MixtureComponent: return "COM";
    case Code::Mixture: return "MIX";
    case Code::Formulation: return "FOR";
    case Code::Generic: return kind.generic_text;
  }
  return "DAT";
}

Text connection_text(const std::optional<model::SGroupConnection>& connection) {
  if (!connection) return std::nullopt;
  switch (connection->code) {
    case model::SGroupConnectionCode::HeadToHead: return "HH";
    case model::SGroupConnectionCode::HeadToTail: return "HT";
    case model::SGroupConnectionCode::Either: return "EU";
    case model::SGroupConnectionCode::Unknown: return connection->unknown_text;
  }
  return std::nullopt;
}

Text bracket_text(const std::optional<model::SGroupBracketStyle>& style) {
  if (!style) return std::nullopt;
  switch (style->code) {
    case model::SGroupBracketStyleCode::Bracket: return "BRACKET";
    case model::SGroupBracketStyleCode::Parenthesis: return "PAREN";
    case model::SGroupBracketStyleCode::None: return std::string();
    case model::SGroupBracketStyleCode::Unknown: return style->unknown_text;
  }
  return std::nullopt;
}

// The group's property `key` as text, else the field.
Text text_value(const model::SubstanceGroup& group, std::string_view key, Text field) {
  if (const model::PropertyValue* value = group.props.get(key)) return property_text(*value);
  return field;
}

Text data_text(const model::SubstanceGroup& group, std::string_view key,
               std::string model::SGroupData::*member) {
  Text field;
  if (group.data && !((*group.data).*member).empty()) field = (*group.data).*member;
  return text_value(group, key, std::move(field));
}

std::expected<std::optional<std::uint32_t>, MolWriteError> number_value(
    const model::SubstanceGroup& group, std::string_view key, std::optional<std::uint32_t> field) {
  if (const model::PropertyValue* value = group.props.get(key)) {
    auto read = core::property_value_as_u32(*value);
    if (!read) {
      return sgroup_write_fail(DetachedWriteError::UnsignedProperty{std::move(read.error())});
    }
    return *read;
  }
  return field;
}

std::expected<std::optional<std::uint32_t>, MolWriteError> parent_number(
    const model::SubstanceGroup& group) {
  // The groups are written numbered by position, so a parent link is
  // written in that numbering; the "PARENT" property, which holds the
  // number the source gave the parent, serves only a group without a link.
  if (!group.parent) {
    if (group.props.contains("PARENT")) return number_value(group, "PARENT", std::nullopt);
    return std::optional<std::uint32_t>();
  }
  if (group.parent->value >= 4294967295ULL) {
    return sgroup_write_fail(DetachedWriteError::SubstanceGroup{"parent sequence exceeds source unsigned int"});
  }
  return static_cast<std::uint32_t>(group.parent->value + 1);
}

std::expected<std::vector<std::string>, MolWriteError> data_values(
    const model::SubstanceGroup& group) {
  if (const model::PropertyValue* value = group.props.get("DATAFIELDS")) {
    const auto* list = value->if_string_vector();
    if (list == nullptr) {
      return sgroup_write_fail(DetachedWriteError::PropertyValue{
          model::PropertyValueError(model::PropertyValueKind::StringVector, value->kind())});
    }
    std::vector<std::string> out;
    out.reserve(list->size());
    for (const auto& text : *list) out.emplace_back(text.view());
    return out;
  }
  if (group.data) return group.data->values;
  std::vector<std::string> out;
  for (const auto& text : group.data_fields) out.emplace_back(text.view());
  return out;
}

// " sss": a blank and the group number in three columns.
void append_sss(std::string& out, std::uint64_t number) {
  out.push_back(' ');
  append_int(out, number, 3);
}

void append_real(std::string& out, double value) { append_fixed(out, value, 4, 10); }

// Lines of `tag` over (group number, entry text) pairs, `per_line` to a
// line.
void write_keyed_value_lines(std::string& out, std::string_view tag,
                             const std::vector<std::pair<std::uint64_t, std::string>>& entries,
                             std::size_t per_line = 8) {
  for (std::size_t start = 0; start < entries.size(); start += per_line) {
    const std::size_t end = std::min(entries.size(), start + per_line);
    out.append("M  ");
    out.append(tag);
    out.push_back(' ');
    append_int(out, end - start, 2);
    for (std::size_t i = start; i < end; ++i) {
      append_sss(out, entries[i].first);
      out.push_back(' ');
      out.append(entries[i].second);
    }
    out.push_back('\n');
  }
}

template <class Id>
void write_member_list_lines(std::string& out, std::string_view tag, std::uint64_t number,
                             const std::vector<Id>& members) {
  for (std::size_t start = 0; start < members.size(); start += 15) {
    const std::size_t end = std::min(members.size(), start + 15);
    out.append("M  ");
    out.append(tag);
    append_sss(out, number);
    out.push_back(' ');
    append_int(out, end - start, 2);
    for (std::size_t i = start; i < end; ++i) {
      out.push_back(' ');
      append_int(out, members[i].value + 1, 3);
    }
    out.push_back('\n');
  }
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out;
  append_padded(out, text, width);
  return out;
}

}  // namespace

std::expected<std::string, DetachedWriteError> sgroup_type_code(const model::SubstanceGroup& group) {
  if (const model::PropertyValue* value = group.props.get("TYPE")) return property_text(*value);
  return std::string(kind_code(group.kind));
}

std::expected<std::string, MolWriteError> write_v2000_sgroup_lines(
    std::span<const model::SubstanceGroup> groups, bool check_texts) {
  std::string out;
  if (groups.empty()) return out;
  std::vector<std::string> codes;
  codes.reserve(groups.size());
  for (const auto& group : groups) {
    auto code = sgroup_type_code(group);
    if (!code) return sgroup_write_fail(std::move(code.error()));
    // A code the reader does not know drops the group, and its 3 columns
    // would cut a longer one.
    if (auto refused = refusal(check_texts, "type", codes.size() + 1, type_fault(*code))) {
      return std::unexpected(std::move(*refused));
    }
    codes.push_back(std::move(*code));
  }
  for (std::size_t start = 0; start < groups.size(); start += 8) {
    const std::size_t end = std::min(groups.size(), start + 8);
    out.append("M  STY ");
    append_int(out, end - start, 2);
    for (std::size_t i = start; i < end; ++i) {
      append_sss(out, i + 1);
      out.push_back(' ');
      append_padded(out, codes[i], 3);
    }
    out.push_back('\n');
  }
  using Entries = std::vector<std::pair<std::uint64_t, std::string>>;
  Entries labels, subtypes, connections, parents, components, brackets;
  std::vector<std::uint64_t> expanded;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& group = groups[i];
    auto id = number_value(group, "ID", group.external_id);
    if (!id) return std::unexpected(std::move(id.error()));
    if (*id) {
      std::string text;
      append_int(text, **id, 3);
      labels.emplace_back(i + 1, std::move(text));
    }
    // An empty subtype or connection is none: three blanks would make the
    // reader drop the group.
    if (auto subtype = text_value(group, "SUBTYPE", group.subtype); subtype && !subtype->empty()) {
      if (auto refused = refusal(check_texts, "subtype", i + 1, subtype_fault(*subtype))) {
        return std::unexpected(std::move(*refused));
      }
      subtypes.emplace_back(i + 1, padded(*subtype, 3));
    }
    if (auto connect = text_value(group, "CONNECT", connection_text(group.connection));
        connect && !connect->empty()) {
      if (auto refused = refusal(check_texts, "connection", i + 1, connection_fault(*connect))) {
        return std::unexpected(std::move(*refused));
      }
      connections.emplace_back(i + 1, padded(*connect, 3));
    }
    if (text_value(group, "ESTATE", group.expansion_state) == Text("E")) expanded.push_back(i + 1);
    auto parent = parent_number(group);
    if (!parent) return std::unexpected(std::move(parent.error()));
    if (*parent) {
      std::string text;
      append_int(text, **parent, 3);
      parents.emplace_back(i + 1, std::move(text));
    }
    auto component = number_value(group, "COMPNO", group.component_number);
    if (!component) return std::unexpected(std::move(component.error()));
    if (*component) {
      std::string text;
      append_int(text, **component, 3);
      components.emplace_back(i + 1, std::move(text));
    }
    if (auto bracket = text_value(group, "BRKTYP", bracket_text(group.bracket_style))) {
      std::string text;
      if (*bracket == "BRACKET") {
        append_int(text, 0, 3);
      } else if (*bracket == "PAREN") {
        append_int(text, 1, 3);
      } else {
        return sgroup_write_fail(DetachedWriteError::SubstanceGroup{"Invalid BRKTYP value " +
                                                       readable_text(*bracket) + " for SGroup " +
                                                       std::to_string(i + 1)});
      }
      brackets.emplace_back(i + 1, std::move(text));
    }
  }
  write_keyed_value_lines(out, "SLB", labels);
  write_keyed_value_lines(out, "SST", subtypes);
  // One connection to a line: the reader takes each entry's code for two
  // columns, so the blank that fills a code's third column would shift every
  // later entry of the line.
  write_keyed_value_lines(out, "SCN", connections, 1);
  for (std::size_t start = 0; start < expanded.size(); start += 15) {
    const std::size_t end = std::min(expanded.size(), start + 15);
    out.append("M  SDS EXP ");
    append_int(out, end - start, 2);
    for (std::size_t i = start; i < end; ++i) append_sss(out, expanded[i]);
    out.push_back('\n');
  }
  write_keyed_value_lines(out, "SPL", parents);
  write_keyed_value_lines(out, "SNC", components);
  write_keyed_value_lines(out, "SBT", brackets);

  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& group = groups[i];
    const std::uint64_t number = i + 1;
    write_member_list_lines(out, "SAL", number, group.atoms);
    write_member_list_lines(out, "SPA", number, group.parent_atoms);
    write_member_list_lines(out, "SBL", number, group.bonds);
    if (group.display) {
      for (const auto& bracket : group.display->brackets) {
        out.append("M  SDI");
        append_sss(out, number);
        out.push_back(' ');
        append_int(out, 4, 2);
        append_real(out, bracket.points[0][0]);
        append_real(out, bracket.points[0][1]);
        append_real(out, bracket.points[1][0]);
        append_real(out, bracket.points[1][1]);
        out.push_back('\n');
      }
    }
    Text smt;
    const bool multiplier = codes[i] == "MUL" && group.props.contains("MULT");
    if (multiplier) {
      smt = property_text(*group.props.get("MULT"));
    } else {
      smt = text_value(group, "LABEL", group.label);
    }
    // An empty label is no label: the reader refuses an SMT line without text.
    if (smt && !smt->empty()) {
      Fault fault = rest_of_line_fault(*smt);
      if (!fault) fault = longer_than(*smt, 69, "the most its line holds");
      if (auto refused = refusal(check_texts, multiplier ? "multiplier" : "label", number,
                                 std::move(fault))) {
        return std::unexpected(std::move(*refused));
      }
      out.append("M  SMT");
      append_sss(out, number);
      out.push_back(' ');
      out.append(std::string_view(*smt).substr(0, 69));
      out.push_back('\n');
    }
    for (const auto& state : group.cstates) {
      out.append("M  SBV");
      append_sss(out, number);
      out.push_back(' ');
      append_int(out, state.bond.value + 1, 3);
      if (group.kind.code == model::SubstanceGroupKindCode::Superatom) {
        append_real(out, state.vector[0]);
        append_real(out, state.vector[1]);
      }
      out.push_back('\n');
    }
    if (auto name = data_text(group, "FIELDNAME", &model::SGroupData::field_name)) {
      const Text type = data_text(group, "FIELDTYPE", &model::SGroupData::field_type);
      const Text info = data_text(group, "FIELDINFO", &model::SGroupData::field_info);
      const Text query = data_text(group, "QUERYTYPE", &model::SGroupData::query_type);
      const Text op = data_text(group, "QUERYOP", &model::SGroupData::query_op);
      const std::pair<std::string_view, const Text*> fields[] = {
          {"data field name", &name}, {"data field type", &type},
          {"data field information", &info}, {"query type", &query}, {"query operator", &op}};
      static constexpr std::size_t kWidths[] = {30, 2, 20, 2, 15};
      for (std::size_t f = 0; f < std::size(fields); ++f) {
        const Text& text = *fields[f].second;
        if (!text) continue;
        if (auto refused =
                refusal(check_texts, fields[f].first, number, column_fault(*text, kWidths[f]))) {
          return std::unexpected(std::move(*refused));
        }
      }
      out.append("M  SDT");
      append_sss(out, number);
      out.push_back(' ');
      append_padded(out, *name, 30);
      if (type) {
        append_padded(out, *type, 2);
      } else {
        out.append(" T");
      }
      // Each field is read at its own columns: an absent one before a field
      // that is written fills its columns with blanks, which read back as no
      // text.
      if (info || query || op) append_padded(out, info.value_or(""), 20);
      if (query || op) append_padded(out, query.value_or(""), 2);
      if (op) append_padded(out, *op, 15);
      out.push_back('\n');
    }
    if (auto display = data_text(group, "FIELDDISP", &model::SGroupData::field_display)) {
      if (auto refused =
              refusal(check_texts, "data field display", number, rest_of_line_fault(*display))) {
        return std::unexpected(std::move(*refused));
      }
      out.append("M  SDD");
      append_sss(out, number);
      out.push_back(' ');
      out.append(*display);
      out.push_back('\n');
    }
    auto values = data_values(group);
    if (!values) return std::unexpected(std::move(values.error()));
    for (std::size_t v = 0; v < values->size(); ++v) {
      const std::string& value = (*values)[v];
      if (value.size() > kLongestDataValue) {
        return sgroup_write_fail(DetachedWriteError::SubstanceGroup{
            "data field in SGroup " + std::to_string(number) + " is longer than 200 bytes"});
      }
      if (auto refused = refusal(check_texts, at_index("value", v), number,
                                 v2000_value_fault(value), " data field")) {
        return std::unexpected(std::move(*refused));
      }
      // An SED line that ends after its group number gives no value; one
      // blank more reads back as the empty value, trimmed.
      if (value.empty()) {
        out.append("M  SED");
        append_sss(out, number);
        out.append("  \n");
        continue;
      }
      for (std::size_t start = 0; start < value.size(); start += kDataLine) {
        const bool last = start + kDataLine >= value.size();
        out.append(last ? "M  SED" : "M  SCD");
        append_sss(out, number);
        out.push_back(' ');
        out.append(std::string_view(value).substr(start, kDataLine));
        out.push_back('\n');
      }
    }
    const auto& points = group.attach_points;
    for (std::size_t start = 0; start < points.size(); start += 6) {
      const std::size_t end = std::min(points.size(), start + 6);
      out.append("M  SAP");
      append_sss(out, number);
      out.push_back(' ');
      append_int(out, end - start, 2);
      for (std::size_t p = start; p < end; ++p) {
        if (auto refused = refusal(check_texts, at_index("attachment point label", p), number,
                                   label_fault(points[p].label, p + 1 == end))) {
          return std::unexpected(std::move(*refused));
        }
        out.push_back(' ');
        append_int(out, points[p].atom.value + 1, 3);
        out.push_back(' ');
        append_int(out, points[p].leaving_atom ? points[p].leaving_atom->value + 1 : 0, 3);
        out.push_back(' ');
        append_padded(out, points[p].label, 2);
      }
      out.push_back('\n');
    }
    // An empty class is none: the reader drops a group whose SCL line holds
    // no text.
    if (auto class_name = text_value(group, "CLASS", group.class_name);
        class_name && !class_name->empty()) {
      if (auto refused = refusal(check_texts, "class", number, rest_of_line_fault(*class_name))) {
        return std::unexpected(std::move(*refused));
      }
      out.append("M  SCL");
      append_sss(out, number);
      out.push_back(' ');
      out.append(*class_name);
      out.push_back('\n');
    }
  }
  return out;
}

// ---- V3000 -------------------------------------------------------------------------

namespace {

// A bare value ends at the first white space, a first "'" reads as an empty
// value, and a line whose last byte is "-" continues on the next: a text
// that would read back otherwise goes between double quotes.
bool v3000_text_needs_quotes(std::string_view text) {
  return text.find_first_of(" \t\n\v\f\r\"(") != std::string_view::npos || text.front() == '\'' ||
         text.back() == '-';
}

}  // namespace

std::string v3000_keyword_value_piece(std::string_view keyword, const Text& text) {
  if (!text || text->empty()) return {};
  std::string piece = " ";
  piece.append(keyword);
  piece.push_back('=');
  if (!v3000_text_needs_quotes(*text)) {
    piece.append(*text);
    return piece;
  }
  piece.push_back('"');
  for (const char c : *text) {
    if (c == '"') piece.push_back('"');
    piece.push_back(c);
  }
  piece.push_back('"');
  return piece;
}

void append_v3000_piece(std::string& output, std::string& line, std::string_view piece) {
  if (piece.empty()) return;
  if (line.size() + piece.size() <= 77) {
    line.append(piece);
    return;
  }
  output.append(line);
  output.append(" -\n");
  if (piece.size() < 73) {
    line = "M  V30";
    line.append(piece);
    return;
  }
  output.append("M  V30");
  output.append(piece.substr(0, 72));
  output.append("-\n");
  std::size_t position = 72;
  while (piece.size() - position > 72) {
    output.append("M  V30 ");
    output.append(piece.substr(position, 72));
    output.append("-\n");
    position += 72;
  }
  line = "M  V30 ";
  line.append(piece.substr(position));
}

namespace {

template <class Id>
std::string index_list_piece(std::string_view keyword, const std::vector<Id>& members) {
  if (members.empty()) return {};
  std::string piece = " ";
  piece.append(keyword);
  piece.append("=(");
  piece.append(std::to_string(members.size()));
  for (const Id& id : members) {
    piece.push_back(' ');
    piece.append(std::to_string(id.value + 1));
  }
  piece.push_back(')');
  return piece;
}

void append_free_fixed(std::string& out, double value) { append_fixed(out, value, 4, 0); }

bool sap_label_fits_v3000(std::string_view label) {
  return label.find_first_of(std::string_view(" \t\n\v\f\r(", 7)) == std::string_view::npos;
}

// The label in double quotes, with every byte outside printable ASCII as
// \xNN, so that the message shows what stopped the writer.
std::string escaped_label(std::string_view label) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : label) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      out.push_back(c);
      continue;
    }
    out.append("\\x");
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xf]);
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::expected<std::string, MolWriteError> write_v3000_sgroup(
    std::uint64_t number, const model::SubstanceGroup& group, std::span<const model::Bond> bonds,
    bool check_texts) {
  auto code = sgroup_type_code(group);
  if (!code) return sgroup_write_fail(std::move(code.error()));
  // The strict reader refuses a code it does not know, and the code is one
  // word of the group's first line.
  if (auto refused = refusal(check_texts, "type", number, type_fault(*code))) {
    return std::unexpected(std::move(*refused));
  }
  // A value is quoted where it must be and reads back whole, but for a line
  // feed, which would end the physical line.
  using Rule = Fault (*)(std::string_view);
  const auto checked = [&](std::string_view what, const Text& text,
                           Rule rule = nullptr) -> std::optional<MolWriteError> {
    if (!check_texts || !text) return std::nullopt;
    Fault fault = line_feed_fault(*text);
    if (!fault && rule != nullptr) fault = rule(*text);
    return refusal(true, what, number, std::move(fault));
  };
  auto id = number_value(group, "ID", group.external_id);
  if (!id) return std::unexpected(std::move(id.error()));
  std::string output;
  std::string line = "M  V30 " + std::to_string(number) + " " + *code + " " +
                     std::to_string(id->value_or(0));
  const auto add = [&](std::string_view piece) { append_v3000_piece(output, line, piece); };

  add(index_list_piece("ATOMS", group.atoms));
  std::vector<model::BondId> crossing;
  std::vector<model::BondId> contained;
  for (const model::BondId bond : group.bonds) {
    if (bond.index() >= bonds.size()) {
      return sgroup_write_fail(DetachedWriteError::SGroupBondMembership{bond, group.id});
    }
    const model::Bond& row = bonds[bond.index()];
    const bool begin = std::ranges::find(group.atoms, row.begin) != group.atoms.end();
    const bool end = std::ranges::find(group.atoms, row.end) != group.atoms.end();
    if (begin && end) {
      contained.push_back(bond);
    } else if (begin || end) {
      crossing.push_back(bond);
    } else {
      return sgroup_write_fail(DetachedWriteError::SGroupBondMembership{row.id, group.id});
    }
  }
  add(index_list_piece("XBONDS", crossing));
  add(index_list_piece("CBONDS", contained));
  add(index_list_piece("XBHEAD", group.head_crossing_bonds));
  add(index_list_piece("XBCORR", group.crossing_bond_correspondence));
  add(index_list_piece("PATOMS", group.parent_atoms));
  const Text subtype = text_value(group, "SUBTYPE", group.subtype);
  const Text multiplier = text_value(group, "MULT", std::nullopt);
  const Text connection = text_value(group, "CONNECT", connection_text(group.connection));
  if (auto refused = checked("subtype", subtype, subtype_fault)) {
    return std::unexpected(std::move(*refused));
  }
  if (auto refused = checked("multiplier", multiplier)) return std::unexpected(std::move(*refused));
  if (auto refused = checked("connection", connection, connection_fault)) {
    return std::unexpected(std::move(*refused));
  }
  add(v3000_keyword_value_piece("SUBTYPE", subtype));
  add(v3000_keyword_value_piece("MULT", multiplier));
  add(v3000_keyword_value_piece("CONNECT", connection));
  auto parent = parent_number(group);
  if (!parent) return std::unexpected(std::move(parent.error()));
  if (*parent) add(" PARENT=" + std::to_string(**parent));
  auto component = number_value(group, "COMPNO", group.component_number);
  if (!component) return std::unexpected(std::move(component.error()));
  if (*component) add(" COMPNO=" + std::to_string(**component));
  const Text label = text_value(group, "LABEL", group.label);
  if (auto refused = checked("label", label)) return std::unexpected(std::move(*refused));
  add(v3000_keyword_value_piece("LABEL", label));
  if (group.display) {
    for (const auto& bracket : group.display->brackets) {
      std::string piece = " BRKXYZ=(9 ";
      append_free_fixed(piece, bracket.points[0][0]);
      piece.push_back(' ');
      append_free_fixed(piece, bracket.points[0][1]);
      piece.append(" 0 ");
      append_free_fixed(piece, bracket.points[1][0]);
      piece.push_back(' ');
      append_free_fixed(piece, bracket.points[1][1]);
      piece.append(" 0 0 0 0)");
      add(piece);
    }
  }
  const Text expansion = text_value(group, "ESTATE", group.expansion_state);
  if (auto refused = checked("expansion state", expansion)) {
    return std::unexpected(std::move(*refused));
  }
  add(v3000_keyword_value_piece("ESTATE", expansion));
  for (const auto& state : group.cstates) {
    std::string piece;
    if (group.kind.code == model::SubstanceGroupKindCode::Superatom) {
      piece = " CSTATE=(4 " + std::to_string(state.bond.value + 1) + " ";
      append_free_fixed(piece, state.vector[0]);
      piece.push_back(' ');
      append_free_fixed(piece, state.vector[1]);
      piece.append(" 0)");
    } else {
      piece = " CSTATE=(1 " + std::to_string(state.bond.value + 1) + ")";
    }
    add(piece);
  }
  struct DataField {
    std::string_view keyword;
    std::string_view what;
    std::string model::SGroupData::*member;
  };
  static constexpr DataField kDataFields[] = {
      {"FIELDNAME", "data field name", &model::SGroupData::field_name},
      {"FIELDINFO", "data field information", &model::SGroupData::field_info},
      {"FIELDDISP", "data field display", &model::SGroupData::field_display},
      {"QUERYTYPE", "query type", &model::SGroupData::query_type},
      {"QUERYOP", "query operator", &model::SGroupData::query_op}};
  for (const DataField& field : kDataFields) {
    const Text text = data_text(group, field.keyword, field.member);
    if (auto refused = checked(field.what, text)) return std::unexpected(std::move(*refused));
    add(v3000_keyword_value_piece(field.keyword, text));
  }
  auto values = data_values(group);
  if (!values) return std::unexpected(std::move(values.error()));
  for (std::size_t v = 0; v < values->size(); ++v) {
    const std::string& value = (*values)[v];
    if (auto refused = refusal(check_texts, at_index("value", v), number,
                               v3000_value_fault(value), " data field")) {
      return std::unexpected(std::move(*refused));
    }
    // A quote inside the value is doubled, as in the keyword pieces, so that
    // the value reads back whole.
    std::string piece = " FIELDDATA=\"";
    for (const char c : value) {
      if (c == '"') piece.push_back('"');
      piece.push_back(c);
    }
    piece.push_back('"');
    add(piece);
  }
  const Text class_name = text_value(group, "CLASS", group.class_name);
  // The reader refuses a superatom whose class names no template.
  const auto template_fault = [](std::string_view text) -> Fault {
    if (text.empty() || is_template_class(text)) return std::nullopt;
    return std::string("it is not a template class, which reading requires of a superatom's class");
  };
  if (auto refused = checked("class", class_name, *code == "SUP" ? +template_fault : nullptr)) {
    return std::unexpected(std::move(*refused));
  }
  add(v3000_keyword_value_piece("CLASS", class_name));
  for (const auto& point : group.attach_points) {
    std::string piece = " SAP=(3 " + std::to_string(point.atom.value + 1) + " ";
    if (point.leaving_atom && *point.leaving_atom == point.atom) {
      piece.append("aidx");
    } else {
      piece.append(point.leaving_atom ? std::to_string(point.leaving_atom->value + 1) : "0");
    }
    piece.push_back(' ');
    // A V2000 label fills its two columns with blanks ("1 "); the blanks are
    // no part of it, and a V3000 label ends at the first blank.
    std::string_view label = point.label;
    while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    // The label is read back as one word that ends the field; a V3000 line
    // has no quoted form there, so a label that would split or open a nested
    // parenthesis cannot be written.
    if (!sap_label_fits_v3000(label)) {
      return sgroup_write_fail(DetachedWriteError::SubstanceGroup{
          "attachment point label " + escaped_label(point.label) +
          " holds white space or '(' and cannot be written as a V3000 SAP field"});
    }
    piece.append(label);
    piece.push_back(')');
    add(piece);
  }
  const Text bracket = text_value(group, "BRKTYP", bracket_text(group.bracket_style));
  if (auto refused = checked("bracket type", bracket)) return std::unexpected(std::move(*refused));
  add(v3000_keyword_value_piece("BRKTYP", bracket));
  output.append(line);
  output.push_back('\n');
  return output;
}

}  // namespace tarvex::molfile::write_detail
