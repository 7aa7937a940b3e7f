// The writer's refusal of a text that no molblock or SD record carries so
// that it reads back as written (`UnwritableText`), as the targets that
// write what they read accept it: only from a molecule that holds such a
// text. A header line, an atom's alias, value or PXA line and a data field
// refuse only texts with a line feed, a carriage return or "$$$$" in it, or
// an empty data field name, so a refusal of a molecule without one of those
// is accepted only when the same block written without the check does not
// read back with the texts of its substance groups and V3000 atom and bond
// fields (`same_written_texts`): each of those has a rule of its own (a
// V2000 column's width, a data value's lines, the codes the reader takes),
// and the reader itself is the judge of it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/values/property_string.hpp"
#include "fuzz_support.hpp"
#include "molfile/mol_write_lines.hpp"
#include "molfile/mol_write_sgroups.hpp"
#include "ops/molecule.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::fuzz {

inline bool may_be_unwritable(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos ||
         text.find("$$$$") != std::string_view::npos;
}

inline bool holds_unwritable_text(const ops::Molecule& molecule) {
  const model::MoleculeProperties& properties = molecule.properties();
  if (properties.name && may_be_unwritable(properties.name->view())) return true;
  const auto text_of = [](const model::PropertyStore& store, std::string_view key) {
    const model::PropertyValue* value = store.get(key);
    return value != nullptr && may_be_unwritable(core::format_property_value(*value));
  };
  for (const std::string_view key : {"_MolFileInfo", "_MolFileInfoLine", "_MolFileComments"}) {
    if (text_of(properties.props, key)) return true;
  }
  for (const model::Atom& atom : molecule.topology().atoms) {
    for (const std::string_view key : {"molFileAlias", "molFileValue", "_MolFile_PXA"}) {
      if (text_of(atom.body.props, key)) return true;
    }
  }
  for (const auto& [name, value] : properties.sdf_data_fields) {
    if (name.view().empty() || may_be_unwritable(name.view()) || may_be_unwritable(value.view())) {
      return true;
    }
  }
  return false;
}

// Whether two molecules hold the same title, header comment and, with
// `fields`, data fields: what a block or record written from one and read
// back as the other keeps.
inline bool same_texts(const ops::Molecule& a, const ops::Molecule& b, bool fields) {
  const model::MoleculeProperties& pa = a.properties();
  const model::MoleculeProperties& pb = b.properties();
  const auto name = [](const model::MoleculeProperties& p) {
    return p.name ? p.name->view() : std::string_view();
  };
  const auto comment = [](const model::MoleculeProperties& p) {
    const model::PropertyValue* value = p.props.get("_MolFileComments");
    return value != nullptr ? core::format_property_value(*value) : std::string();
  };
  return name(pa) == name(pb) && comment(pa) == comment(pb) &&
         (!fields || pa.sdf_data_fields == pb.sdf_data_fields);
}

// A text of a group as the writers take it: its property, else its field;
// empty when it has neither.
inline std::string group_text(const model::SubstanceGroup& group, std::string_view key) {
  if (const model::PropertyValue* value = group.props.get(key)) {
    return molfile::write_detail::property_text(*value);
  }
  if (key == "CONNECT" && group.connection) {
    switch (group.connection->code) {
      case model::SGroupConnectionCode::HeadToHead: return "HH";
      case model::SGroupConnectionCode::HeadToTail: return "HT";
      case model::SGroupConnectionCode::Either: return "EU";
      case model::SGroupConnectionCode::Unknown: return group.connection->unknown_text;
    }
  }
  if (key == "BRKTYP" && group.bracket_style) {
    switch (group.bracket_style->code) {
      case model::SGroupBracketStyleCode::Bracket: return "BRACKET";
      case model::SGroupBracketStyleCode::Parenthesis: return "PAREN";
      case model::SGroupBracketStyleCode::None: return "";
      case model::SGroupBracketStyleCode::Unknown: return group.bracket_style->unknown_text;
    }
  }
  const std::optional<std::string>* field = nullptr;
  if (key == "LABEL") field = &group.label;
  if (key == "SUBTYPE") field = &group.subtype;
  if (key == "CLASS") field = &group.class_name;
  if (key == "ESTATE") field = &group.expansion_state;
  if (field != nullptr) return field->value_or("");
  if (!group.data) return "";
  if (key == "FIELDNAME") return group.data->field_name;
  if (key == "FIELDTYPE") return group.data->field_type;
  if (key == "FIELDINFO") return group.data->field_info;
  if (key == "QUERYTYPE") return group.data->query_type;
  if (key == "QUERYOP") return group.data->query_op;
  if (key == "FIELDDISP") return group.data->field_display;
  return "";
}

inline std::vector<std::string> group_values(const model::SubstanceGroup& group) {
  if (const model::PropertyValue* value = group.props.get("DATAFIELDS")) {
    std::vector<std::string> out;
    if (const auto* list = value->if_string_vector()) {
      for (const auto& text : *list) out.emplace_back(text.view());
    }
    return out;
  }
  if (group.data) return group.data->values;
  std::vector<std::string> out;
  for (const auto& text : group.data_fields) out.emplace_back(text.view());
  return out;
}

// The text of the group's SMT line in V2000: a multiple group's multiplier,
// else the label; read back as the multiplier of a multiple group.
inline std::string smt_written(const model::SubstanceGroup& group, std::string_view code) {
  if (code == "MUL" && group.props.contains("MULT")) return group_text(group, "MULT");
  return group_text(group, "LABEL");
}

inline std::string smt_read(const model::SubstanceGroup& group) {
  if (group.kind.code == model::SubstanceGroupKindCode::MultipleGroup) {
    return group_text(group, "MULT");
  }
  return group_text(group, "LABEL");
}

inline std::string_view without_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Whether `b`, read back from a block written from `a` (V3000 when `v3000`),
// holds the texts that the block took from `a`'s substance groups and, in
// V3000, its atom and bond fields. An empty text and an absent one are
// alike, as the writers leave an empty one out; an attachment-point label
// goes without the blanks that fill its columns.
inline bool same_written_texts(const ops::Molecule& a, const ops::Molecule& b, bool v3000) {
  const auto& ga = a.topology().substance_groups;
  const auto& gb = b.topology().substance_groups;
  if (ga.size() != gb.size()) return false;
  for (std::size_t g = 0; g < ga.size(); ++g) {
    const model::SubstanceGroup& x = ga[g];
    const model::SubstanceGroup& y = gb[g];
    const auto code = molfile::write_detail::sgroup_type_code(x);
    const auto code_back = molfile::write_detail::sgroup_type_code(y);
    if (!code || !code_back || *code != *code_back) return false;
    const auto same = [&](std::string_view key) {
      return group_text(x, key) == group_text(y, key);
    };
    if (!same("SUBTYPE") || !same("CONNECT") || !same("FIELDDISP") || !same("CLASS") ||
        !same("BRKTYP")) {
      return false;
    }
    if (group_values(x) != group_values(y)) return false;
    if (x.attach_points.size() != y.attach_points.size()) return false;
    for (std::size_t p = 0; p < x.attach_points.size(); ++p) {
      if (without_blanks(x.attach_points[p].label) != without_blanks(y.attach_points[p].label)) {
        return false;
      }
    }
    if (v3000) {
      for (const std::string_view key : {"LABEL", "MULT", "ESTATE", "FIELDNAME", "FIELDINFO",
                                         "QUERYTYPE", "QUERYOP"}) {
        if (!same(key)) return false;
      }
      continue;
    }
    // V2000: one SMT line, the expanded state alone, and the data field
    // header only with a field name (an absent field type reads back as T).
    if (smt_written(x, *code) != smt_read(y)) return false;
    if ((group_text(x, "ESTATE") == "E") != (group_text(y, "ESTATE") == "E")) return false;
    if (group_text(x, "FIELDNAME").empty()) continue;
    for (const std::string_view key : {"FIELDNAME", "FIELDINFO", "QUERYTYPE", "QUERYOP"}) {
      if (!same(key)) return false;
    }
    if (!group_text(x, "FIELDTYPE").empty() && !same("FIELDTYPE")) return false;
  }
  if (!v3000) return true;
  const auto text_of = [](const model::PropertyStore& store, std::string_view key) {
    const model::PropertyValue* value = store.get(key);
    const std::string text = value != nullptr ? molfile::write_detail::property_text(*value) : "";
    // A bond field of "0" is left out.
    return text == "0" && key != "molAtomSeqName" && key != "molAtomClass" ? std::string() : text;
  };
  const auto& atoms_a = a.topology().atoms;
  const auto& atoms_b = b.topology().atoms;
  if (atoms_a.size() != atoms_b.size()) return false;
  for (std::size_t i = 0; i < atoms_a.size(); ++i) {
    for (const std::string_view key : {"molAtomSeqName", "molAtomClass"}) {
      if (text_of(atoms_a[i].body.props, key) != text_of(atoms_b[i].body.props, key)) return false;
    }
  }
  const auto& bonds_a = a.topology().bonds;
  const auto& bonds_b = b.topology().bonds;
  if (bonds_a.size() != bonds_b.size()) return false;
  for (std::size_t i = 0; i < bonds_a.size(); ++i) {
    for (const std::string_view key :
         {"molStereoCare", "_MolFileBondEndPts", "_MolFileBondAttach"}) {
      if (text_of(bonds_a[i].properties, key) != text_of(bonds_b[i].properties, key)) return false;
    }
  }
  return true;
}

// Whether a written block is a V3000 one, as its counts line, the fourth,
// says.
inline bool is_v3000_block(std::string_view text) {
  std::size_t start = 0;
  for (int line = 0; line < 3; ++line) {
    start = text.find('\n', start);
    if (start == std::string_view::npos) return false;
    ++start;
  }
  return text.substr(start, text.find('\n', start) - start).ends_with(" V3000");
}

// Whether `molecule` written with `params` but its texts unchecked reads
// back with the texts of its groups and V3000 fields.
inline bool unchecked_block_keeps_texts(const ops::Molecule& molecule,
                                        const molfile::MolBlockWriteParams& params) {
  auto unchecked = ops::molecule_to_unchecked_mol_block(molecule, params);
  if (!unchecked) return false;
  auto back = ops::molecule_from_record_text(*unchecked, molfile::SdfParseOptions{});
  return back && same_written_texts(molecule, *back, is_v3000_block(*unchecked));
}

// True when `written` holds the text; false when it is the writer's
// refusal of a text of `molecule` that cannot be written (an invariant
// failure when the molecule holds none: when it holds none of the header
// and data field texts above and the block written with `params` without
// the check reads back with its other texts), or another refusal in
// `accepted` (as `require_ok_unless`).
template <class Expected>
bool written_unless_unwritable(const Expected& written, const ops::Molecule& molecule,
                               const molfile::MolBlockWriteParams& params,
                               std::initializer_list<std::string_view> accepted,
                               std::string_view what) {
  if (written) return true;
  if (written.error().variant_name() == "UnwritableText") {
    require(holds_unwritable_text(molecule) || !unchecked_block_keeps_texts(molecule, params),
            "only a text that cannot be written is refused", written.error().message());
    return false;
  }
  return require_ok_unless(written, accepted, what);
}

}  // namespace tarvex::fuzz
