/*
 * Builds the text of four per-atom CX sections: labels, molfile values, radicals and atom
 * properties. Each writer walks `order`, whose entries are indices into `atoms`, and the place of
 * an entry in `order` is the number the output uses for that atom. The label and value lists give
 * that number by slot, while the radical and property sections write it out. Property text goes
 * through `cx_escape_text` with a set of characters to keep, so that it can't be mistaken for the
 * separators written around it. The functions share no state and can be called in any sequence.
 */
#include "smiles/cx_write_atoms.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "core/values/property_numeric.hpp"
#include "core/values/property_string.hpp"
#include "model/property_value.hpp"
#include "smiles/write_errors.hpp"

namespace tarvex::smiles {
namespace {

// Tests fixed ASCII ranges, so the result doesn't depend on the locale and bytes from 0x80 up are
// false.
bool is_ascii_alnum(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z');
}

const model::PropertyValue* atom_property(const model::Atom& atom, std::string_view key) {
  return atom.body.props.get(key);
}

// The label of `atomLabel` escaped, or nothing.
void append_atom_label(std::string& out, const model::Atom& atom) {
  if (const auto* label = atom_property(atom, "atomLabel")) {
    cx_escape_text(out, core::format_property_value(*label), cx_label_characters);
  }
}

// Keys of the atom property section that belong to other sections or to
// molfile bookkeeping.
constexpr std::array<std::string_view, 7> kExcludedPropKeys = {
    "atomLabel",     "molParity",        "molFileValue",    "molRxnExachg",
    "molStereoCare", "molAtomMapNumber", "molInversionFlag"};

// `computed` holds the names listed by the atom itself, so the same key can be excluded on one
// atom and written on another.
bool is_excluded_key(std::string_view key, std::span<const model::PropertyText> computed) {
  if (key == model::computed_props_key || key.starts_with('_')) return true;
  if (std::ranges::find(kExcludedPropKeys, key) != kExcludedPropKeys.end()) return true;
  return std::ranges::any_of(computed, [&](const model::PropertyText& c) { return c == key; });
}

}  // namespace

// Appends to `out` without clearing it. Escaping works on bytes, not code points: a UTF-8 "é"
// becomes "&#195;&#169;" unless `keep` holds those bytes.
void cx_escape_text(std::string& out, std::string_view text, std::string_view keep) {
  for (const char c : text) {
    // Where char is signed, a byte above 127 would otherwise be negative and turn into a huge
    // number in the escape.
    const auto byte = static_cast<unsigned char>(c);
    if (is_ascii_alnum(byte) || keep.find(c) != std::string_view::npos) {
      out.push_back(c);
      continue;
    }
    out += "&#";
    out += std::to_string(static_cast<unsigned>(byte));
    out.push_back(';');
  }
}

std::string cx_escape_value_text(std::string_view text) {
  std::string out;
  cx_escape_text(out, text, cx_value_characters);
  return out;
}

// The first matching source wins: the generic query label, then, for atomic number 0 only, a "Pol"
// or "Mod" dummy label and the attachment point, and last `atomLabel`. Indices in `order` must lie
// within `atoms`; they aren't checked here.
std::expected<std::string, SmilesError> write_cx_atom_labels(std::span<const model::Atom> atoms,
                                                             std::span<const std::uint64_t> order) {
  std::string out;
  if (order.empty()) return out;
  bool first = true;
  for (const std::uint64_t index : order) {
    // The separator is written even when the atom adds no text, since the empty slot keeps later
    // labels on their atoms.
    if (!first) out.push_back(';');
    first = false;
    const model::Atom& atom = atoms[index];
    if (const auto* generic = atom_property(atom, "_QueryAtomGenericLabel")) {
      cx_escape_text(out, core::format_property_value(*generic), cx_label_characters);
      // Appended after escaping, so the suffix reaches the output unchanged whatever
      // `cx_label_characters` holds.
      out += "_p";
      continue;
    }
    if (atom.atomic_number != 0) {
      append_atom_label(out, atom);
      continue;
    }
    if (const auto* dummy = atom_property(atom, "dummyLabel")) {
      const std::string text = core::format_property_value(*dummy);
      if (text == "Pol" || text == "Mod") {
        cx_escape_text(out, text, cx_label_characters);
        out += "_p";
        continue;
      }
    }
    // A value that doesn't convert to an unsigned number fails the whole section, while a number
    // other than 1 or 2 falls through to `atomLabel`.
    if (const auto* attachment = atom_property(atom, "_fromAttchpt")) {
      auto value = core::property_value_as_u32(*attachment);
      if (!value) return std::unexpected(writer_numeric_error(value.error()));
      if (*value == 1 || *value == 2) {
        out += *value == 1 ? "_AP1" : "_AP2";
        continue;
      }
    }
    append_atom_label(out, atom);
  }
  // Three atoms without labels give ";;", which is reduced to an empty result.
  if (std::ranges::all_of(out, [](char c) { return c == ';'; })) out.clear();
  return out;
}

// Unlike the label list, one without any values keeps its separators: three atoms give ";;".
std::expected<std::string, SmilesError> write_cx_atom_values(std::span<const model::Atom> atoms,
                                                             std::span<const std::uint64_t> order) {
  std::string out;
  bool first = true;
  for (const std::uint64_t index : order) {
    if (!first) out.push_back(';');
    first = false;
    if (const auto* value = atom_property(atoms[index], "molFileValue")) {
      cx_escape_text(out, core::format_property_value(*value), cx_value_characters);
    }
  }
  return out;
}

// Counts 1, 0, 2, 1 in output order give "^1:0,3,^2:2". The comma after each position also
// separates the groups, so only the last one has to be removed.
std::string write_cx_radicals(std::span<const model::Atom> atoms,
                              std::span<const std::uint64_t> order) {
  // Count to positions, ascending on both.
  std::map<std::uint8_t, std::vector<std::uint64_t>> groups;
  for (std::uint64_t position = 0; position < order.size(); ++position) {
    const std::uint8_t count = atoms[order[position]].body.radical_electrons;
    // Counts above three have no code in CX text: listed under another
    // code (or under none) they would read back as a count they are not.
    // Such atoms are bracket atoms without hydrogens to spare, whose count
    // the reader derives again from their bonds.
    if (count > 0 && count <= 3) groups[count].push_back(position);
  }
  std::string out;
  for (const auto& [count, positions] : groups) {
    if (count == 1) out += "^1:";
    if (count == 2) out += "^2:";
    if (count == 3) out += "^5:";
    for (const std::uint64_t position : positions) {
      out += std::to_string(position);
      out.push_back(',');
    }
  }
  if (!out.empty() && out.back() == ',') out.pop_back();
  return out;
}

// Entries have the form ":position.key.value" after a single "atomProp", for example
// "atomProp:0.k.v:2.k.w". Errors carry the atom's index, not its output position.
std::expected<std::string, SmilesError> write_cx_atom_props(std::span<const model::Atom> atoms,
                                                            std::uint64_t atom_count,
                                                            std::span<const std::uint64_t> order) {
  std::string out;
  for (std::uint64_t position = 0; position < order.size(); ++position) {
    const std::uint64_t index = order[position];
    // Has to come before `atoms[index]`; the index must be within both the stated count and the
    // span.
    if (index >= atom_count || index >= atoms.size()) {
      return std::unexpected(
          SmilesError(SmilesError::CxAtomPropertyAtomOutOfRange{index, atom_count}));
    }
    const model::Atom& atom = atoms[index];
    const model::PropertyStore& props = atom.body.props;
    // The presence of the property is enough here; its value isn't read.
    const bool attachment_point = atom.atomic_number == 0 && props.contains("_fromAttchpt");
    std::vector<model::PropertyText> computed;
    if (const auto* list = props.get(model::computed_props_key)) {
      auto names = model::property_as_string_list(*list);
      if (!names) {
        return std::unexpected(
            SmilesError(SmilesError::WriterPropertyList{index, errors::AnyError(names.error())}));
      }
      computed = std::move(*names);
    }
    for (const model::PropertyText& key : props.order()) {
      if (is_excluded_key(key.view(), computed)) continue;
      const model::PropertyValue* value = props.get(key.view());
      if (value == nullptr) continue;
      const std::string text = core::format_property_value(*value);
      // `write_cx_atom_labels` turns "Pol" and "Mod" on atoms of atomic number 0 into labels.
      // Other dummy labels are written here as ordinary properties, unless the atom is an
      // attachment point or the text is "*".
      if (key == "dummyLabel" &&
          (attachment_point || text == "*" || text == "Pol" || text == "Mod")) {
        continue;
      }
      // Written with the first surviving entry, so atoms whose keys are all excluded leave the
      // result empty.
      if (out.empty()) out += "atomProp";
      out.push_back(':');
      out += std::to_string(position);
      out.push_back('.');
      cx_escape_text(out, key.view(), cx_value_characters);
      out.push_back('.');
      cx_escape_text(out, text, cx_value_characters);
    }
  }
  return out;
}

}  // namespace tarvex::smiles
