/*
 * Writes substance groups as CX text in three separate passes over the same group table: data
 * groups, polymer groups, and the parent-child links between them. The link section refers to
 * groups by their running number in the text, so it repeats the selection tests and the table
 * order of the two writers; changing either side alone would make the links point at the wrong
 * groups. Many fields have two sources, a named property and a typed member, and which one wins
 * differs from field to field.
 */
#include "smiles/cx_write_sgroups.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/values/property_numeric.hpp"
#include "core/values/property_string.hpp"
#include "smiles/cx_write_atoms.hpp"
#include "smiles/write_errors.hpp"

namespace tarvex::smiles {
namespace {

using model::SubstanceGroupKindCode;

// An absent property and one that prints as an empty string look the same to the caller.
std::string property_text(const model::SubstanceGroup& group, std::string_view key) {
  const model::PropertyValue* value = group.props.get(key);
  return value == nullptr ? std::string() : core::format_property_value(*value);
}

// The named property as text; when absent, the stored data-field entry.
std::string read_sgroup_text_field(const model::SubstanceGroup& group, std::string_view key) {
  // The property wins whenever it exists, even if its text is empty; the typed data is consulted
  // only when it is absent.
  if (const model::PropertyValue* value = group.props.get(key)) {
    return core::format_property_value(*value);
  }
  if (!group.data) return {};
  if (key == "FIELDNAME") return group.data->field_name;
  if (key == "QUERYOP") return group.data->query_op;
  if (key == "FIELDINFO") return group.data->field_info;
  return {};
}

std::unordered_map<std::uint64_t, std::uint64_t> positions_of(
    std::span<const std::uint64_t> order) {
  std::unordered_map<std::uint64_t, std::uint64_t> positions;
  // Used for atoms and bonds alike. Indices missing from the order have no entry, and callers
  // choose what that means: members fall back to 0, crossing bonds raise an error.
  for (std::uint64_t p = 0; p < order.size(); ++p) positions.emplace(order[p], p);
  return positions;
}

// Member atoms by output position, 0 for an atom that is not written.
std::string member_positions(const model::SubstanceGroup& group,
                             const std::unordered_map<std::uint64_t, std::uint64_t>& positions) {
  std::string out;
  for (std::size_t i = 0; i < group.atoms.size(); ++i) {
    if (i > 0) out.push_back(',');
    const auto found = positions.find(group.atoms[i].value);
    out += std::to_string(found == positions.end() ? 0 : found->second);
  }
  return out;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    // Touches A to Z only, so the result does not depend on the process locale and other bytes
    // pass unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string connectivity(const model::SubstanceGroup& group) {
  // The property overrides the typed connection and is passed on in lower case without checking
  // that it is a known code.
  if (group.props.contains("CONNECT")) return lower_ascii(property_text(group, "CONNECT"));
  if (!group.connection) return "hh";
  switch (group.connection->code) {
    case model::SGroupConnectionCode::HeadToTail:
      return "ht";
    case model::SGroupConnectionCode::Either:
      return "eu";
    case model::SGroupConnectionCode::Unknown:
      // An unknown connection keeps its own text if it has one; with none it falls through to
      // "hh", like a group without a connection.
      if (!group.connection->unknown_text.empty()) {
        return lower_ascii(group.connection->unknown_text);
      }
      break;
    case model::SGroupConnectionCode::HeadToHead:
      break;
  }
  return "hh";
}

std::expected<std::string, SmilesError> crossing_positions(
    const model::SubstanceGroup& group, std::span<const model::BondId> bonds,
    const std::unordered_map<std::uint64_t, std::uint64_t>& positions) {
  std::string out;
  for (const model::BondId bond : bonds) {
    const auto found = positions.find(bond.value);
    // A crossing bond that is not written has no position to name, so the section fails and the
    // error carries the group id and the bond index.
    if (found == positions.end()) {
      return std::unexpected(
          SmilesError(SmilesError::CxSgroupCrossingBond{group.id.value, bond.value}));
    }
    if (!out.empty()) out.push_back(',');
    out += std::to_string(found->second);
  }
  return out;
}

std::expected<std::uint64_t, SmilesError> sgroup_key(const model::SubstanceGroup& group) {
  // The key is what the PARENT property of other groups is matched against: the "index" property
  // when present, otherwise the group id. An "index" that does not convert to an unsigned 32-bit
  // number is an error.
  if (const model::PropertyValue* index = group.props.get("index")) {
    auto value = core::property_value_as_u32(*index);
    if (!value) return std::unexpected(writer_numeric_error(value.error()));
    return *value;
  }
  return group.id.value;
}

}  // namespace

std::expected<std::optional<std::string>, SmilesError> cx_sgroup_type_code(
    const model::SubstanceGroup& group) {
  // The inner optional separates "not a polymer-like group" from failure: an empty optional tells
  // callers to pass over the group. The polymer writer and the hierarchy both select by this
  // result, so a new code here changes the numbering in both.
  switch (group.kind.code) {
    case SubstanceGroupKindCode::StructuralRepeatUnit:
      return "n";
    case SubstanceGroupKindCode::Monomer:
      return "mon";
    case SubstanceGroupKindCode::Copolymer: {
      // Here the typed subtype wins over the property. The comparison is case-sensitive, and
      // anything other than "RAN" or "BLO", including no subtype, gives "alt".
      const std::string subtype = group.subtype ? *group.subtype : property_text(group, "SUBTYPE");
      if (subtype == "RAN") return "ran";
      if (subtype == "BLO") return "blk";
      return "alt";
    }
    case SubstanceGroupKindCode::Crosslink:
      return "xl";
    case SubstanceGroupKindCode::Graft:
      return "grf";
    case SubstanceGroupKindCode::Modification:
      return "mod";
    case SubstanceGroupKindCode::Mer:
      return "mer";
    case SubstanceGroupKindCode::AnyPolymer:
      return "any";
    case SubstanceGroupKindCode::MixtureComponent:
      return "c";
    case SubstanceGroupKindCode::Mixture:
      return "mix";
    case SubstanceGroupKindCode::Formulation:
      return "f";
    case SubstanceGroupKindCode::Generic:
      // Kinds held only as text are recognised for these two names; other texts count as not
      // polymer-like.
      if (group.kind.generic_text == "GEN") return "gen";
      if (group.kind.generic_text == "COM") return "c";
      break;
    case SubstanceGroupKindCode::Data:
    case SubstanceGroupKindCode::Superatom:
    case SubstanceGroupKindCode::MultipleGroup:
      break;
  }
  return std::optional<std::string>();
}

bool is_cx_data_sgroup(const model::SubstanceGroup& group) {
  // The property decides alone when present, so a group of kind Data whose TYPE is something else
  // is not a data group.
  if (group.props.contains("TYPE")) return property_text(group, "TYPE") == "DAT";
  return group.kind.code == SubstanceGroupKindCode::Data;
}

// One entry has the form members, name, values, query operator, info, tag, each closed by ":".
// Members at 1 and 2, name "NAME", the single value "val" and nothing else give
// "SgD:1,2:NAME:val::::".
std::expected<std::string, SmilesError> write_cx_data_sgroups(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atom_order) {
  const auto positions = positions_of(atom_order);
  std::string out;
  for (const model::SubstanceGroup& group : topology.substance_groups) {
    if (!is_cx_data_sgroup(group)) continue;
    if (!out.empty()) out.push_back(',');
    out += "SgD:";
    out += member_positions(group, positions);
    // A group without atoms gets no separator for the member field, so its name follows "SgD:"
    // directly.
    if (!group.atoms.empty()) out.push_back(':');
    cx_escape_text(out, read_sgroup_text_field(group, "FIELDNAME"), cx_value_characters);
    out.push_back(':');
    std::vector<std::string> values;
    if (const model::PropertyValue* fields = group.props.get("DATAFIELDS")) {
      // DATAFIELDS must hold a list of strings. Another kind fails the section instead of falling
      // back to the typed values.
      const auto* list = fields->if_string_vector();
      if (list == nullptr) {
        return std::unexpected(SmilesError(SmilesError::WriterPropertyKind{fields->kind()}));
      }
      for (const model::PropertyText& text : *list) values.push_back(text.str());
    } else if (group.data) {
      values = group.data->values;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out.push_back(',');
      // Commas separate values and are not among the kept characters, so one inside a value
      // becomes "&#44;" and cannot be taken for a separator.
      cx_escape_text(out, values[i], cx_value_characters);
    }
    out.push_back(':');
    out += read_sgroup_text_field(group, "QUERYOP");
    out.push_back(':');
    cx_escape_text(out, read_sgroup_text_field(group, "FIELDINFO"), cx_value_characters);
    out.push_back(':');
    cx_escape_text(out, property_text(group, "FIELDTAG"), cx_value_characters);
    out.push_back(':');
  }
  return out;
}

std::expected<std::string, SmilesError> write_cx_polymer_sgroups(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atom_order,
    std::span<const std::uint64_t> bond_order) {
  const auto atom_positions = positions_of(atom_order);
  const auto bond_positions = positions_of(bond_order);
  std::string out;
  for (const model::SubstanceGroup& group : topology.substance_groups) {
    auto code = cx_sgroup_type_code(group);
    if (!code) return std::unexpected(std::move(code.error()));
    if (!*code) continue;
    if (!out.empty()) out.push_back(',');
    // The first dereference opens the expected, the second the optional; both were checked above.
    // A repeat unit at 1 and 2, joined head to tail, without label or crossing bonds, gives
    // "Sg:n:1,2::ht:::".
    out += "Sg:" + **code + ":" + member_positions(group, atom_positions) + ":";
    const std::string label = group.label ? *group.label : property_text(group, "LABEL");
    cx_escape_text(out, label, cx_value_characters);
    out += ":" + connectivity(group) + ":";
    // Fewer than two head bonds leave the field empty, but the colon after it is still written so
    // that the tail field keeps its place.
    if (group.head_crossing_bonds.size() >= 2) {
      auto head = crossing_positions(group, group.head_crossing_bonds, bond_positions);
      if (!head) return std::unexpected(std::move(head.error()));
      out += *head;
    }
    out.push_back(':');
    // Takes the entries at odd places, the second of each pair: bonds 10, 20, 11, 21 yield 20 and
    // 21. A single pair is not enough and leaves the field empty.
    if (group.crossing_bond_correspondence.size() > 2) {
      std::vector<model::BondId> tails;
      for (std::size_t i = 1; i < group.crossing_bond_correspondence.size(); i += 2) {
        tails.push_back(group.crossing_bond_correspondence[i]);
      }
      auto tail = crossing_positions(group, tails, bond_positions);
      if (!tail) return std::unexpected(std::move(tail.error()));
      out += *tail;
    }
    out.push_back(':');
  }
  return out;
}

std::expected<std::string, SmilesError> write_cx_sgroup_hierarchy(
    const model::TopologyBlock& topology, bool data_written, bool polymer_written) {
  // Written number of each written group, by group position, and by key.
  std::vector<std::optional<std::uint64_t>> number(topology.substance_groups.size());
  std::map<std::uint64_t, std::uint64_t> number_of_key;
  std::uint64_t next = 0;
  // Numbers the groups the predicate accepts, in table order. The counter lives outside, so the
  // polymer pass continues where the data pass stopped; swapping the two calls would break the
  // agreement with the text.
  auto enumerate = [&](auto&& selected) -> std::expected<void, SmilesError> {
    for (std::size_t g = 0; g < topology.substance_groups.size(); ++g) {
      const model::SubstanceGroup& group = topology.substance_groups[g];
      auto chosen = selected(group);
      if (!chosen) return std::unexpected(std::move(chosen.error()));
      if (!*chosen) continue;
      auto key = sgroup_key(group);
      if (!key) return std::unexpected(std::move(key.error()));
      number[g] = next;
      // If two written groups share a key, emplace keeps the first, and children naming that key
      // attach to it.
      number_of_key.emplace(*key, next);
      ++next;
    }
    return {};
  };
  if (data_written) {
    auto done =
        enumerate([](const model::SubstanceGroup& group) -> std::expected<bool, SmilesError> {
          return is_cx_data_sgroup(group);
        });
    if (!done) return std::unexpected(std::move(done.error()));
  }
  if (polymer_written) {
    auto done =
        enumerate([](const model::SubstanceGroup& group) -> std::expected<bool, SmilesError> {
          auto code = cx_sgroup_type_code(group);
          if (!code) return std::unexpected(std::move(code.error()));
          return code->has_value();
        });
    if (!done) return std::unexpected(std::move(done.error()));
  }

  std::map<std::uint64_t, std::vector<std::uint64_t>> children;
  for (std::size_t g = 0; g < topology.substance_groups.size(); ++g) {
    const model::PropertyValue* parent = topology.substance_groups[g].props.get("PARENT");
    if (parent == nullptr) continue;
    // Conversion comes before the test for being written, so a malformed PARENT fails the section
    // even on a group that is not written.
    auto parent_key = core::property_value_as_u32(*parent);
    if (!parent_key) return std::unexpected(writer_numeric_error(parent_key.error()));
    const auto found = number_of_key.find(*parent_key);
    // A link needs both ends in the text; if the parent or the child was not written, the link is
    // dropped silently.
    if (found == number_of_key.end() || !number[g]) continue;
    children[found->second].push_back(*number[g]);
  }
  if (children.empty()) return std::string();
  std::string out = "SgH:";
  bool first = true;
  // The ordered map makes parents ascend by number. Parent 0 with children 1 and 2, and parent 3
  // with child 4, give "SgH:0:1.2,3:4".
  for (const auto& [parent, kids] : children) {
    if (!first) out.push_back(',');
    first = false;
    out += std::to_string(parent) + ":";
    for (std::size_t i = 0; i < kids.size(); ++i) {
      if (i > 0) out.push_back('.');
      out += std::to_string(kids[i]);
    }
  }
  return out;
}

}  // namespace tarvex::smiles
