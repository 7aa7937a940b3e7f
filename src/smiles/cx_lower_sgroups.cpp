// The CX records that make substance groups: data ("SgD") and polymer ("Sg")
// groups, described both by the group's own fields and by the molfile-style
// properties the writers read, and the hierarchy ("SgH") that links them.
#include <algorithm>
#include <limits>
#include <string>

#include "core/values/property_numeric.hpp"
#include "smiles/cx_lower_records.hpp"
#include "smiles/cx_record_helpers.hpp"
#include "smiles/stderr_lines.hpp"

namespace tarvex::smiles {

namespace {

using model::PropertyText;
using model::PropertyValue;
using model::SubstanceGroupKindCode;

// One row ties a polymer record's type code to what the group stores. An empty `subtype` means
// that neither the field nor the "SUBTYPE" property is set.
struct PolymerType {
  std::string_view code;
  SubstanceGroupKindCode kind;
  std::string_view type;
  std::string_view subtype;
};

// Codes match whole and by case, so "N" finds no row. The rows of kind Copolymer differ only in
// their subtype, and "c" and "gen" share the kind Generic, where the type text tells the groups
// apart.
constexpr PolymerType kPolymerTypes[] = {
    {"n", SubstanceGroupKindCode::StructuralRepeatUnit, "SRU", ""},
    {"mon", SubstanceGroupKindCode::Monomer, "MON", ""},
    {"mer", SubstanceGroupKindCode::Mer, "MER", ""},
    {"co", SubstanceGroupKindCode::Copolymer, "COP", ""},
    {"alt", SubstanceGroupKindCode::Copolymer, "COP", "ALT"},
    {"ran", SubstanceGroupKindCode::Copolymer, "COP", "RAN"},
    {"blk", SubstanceGroupKindCode::Copolymer, "COP", "BLO"},
    {"xl", SubstanceGroupKindCode::Crosslink, "CRO", ""},
    {"mod", SubstanceGroupKindCode::Modification, "MOD", ""},
    {"grf", SubstanceGroupKindCode::Graft, "GRA", ""},
    {"c", SubstanceGroupKindCode::Generic, "COM", ""},
    {"mix", SubstanceGroupKindCode::Mixture, "MIX", ""},
    {"f", SubstanceGroupKindCode::Formulation, "FOR", ""},
    {"any", SubstanceGroupKindCode::AnyPolymer, "ANY", ""},
    {"gen", SubstanceGroupKindCode::Generic, "GEN", ""},
};

SmilesError group_property_error(model::PropertyStoreError error) {
  return SmilesCodecError::MoleculeProperty{std::move(error)};
}

std::expected<void, SmilesError> put(model::SubstanceGroup& group, std::string_view key,
                                     PropertyValue value) {
  if (auto ok = group.props.insert(PropertyText(key), std::move(value)); !ok)
    return std::unexpected(group_property_error(ok.error()));
  return {};
}

// Keeps the atom numbers below `n` and drops the others without a warning. Order and repeats stay
// as written: with n = 4, {3, 9, 1} becomes {3, 1}. The order matters, since
// compute_polymer_crossings takes the first and last atoms as the ends of the unit.
std::vector<model::AtomId> atoms_below(std::span<const std::uint64_t> atoms, std::size_t n) {
  std::vector<model::AtomId> kept;
  kept.reserve(atoms.size());
  for (const std::uint64_t atom : atoms) {
    if (atom < n) kept.emplace_back(atom);
  }
  return kept;
}

// Sets "index" (group id + 1) and appends the group.
std::expected<void, SmilesError> append_group(model::TopologyBlock& topology,
                                              model::SubstanceGroup group) {
  // The id is the row the group is about to take, so no group may be added or removed before the
  // push. The first group gets id 0 and "index" 1. A failed put returns before the push and leaves
  // the topology as it was.
  const std::size_t id = topology.substance_groups.size();
  group.id = model::SubstanceGroupId(id);
  if (auto ok = put(group, "index", PropertyValue::uint32(static_cast<std::uint32_t>(id + 1))); !ok)
    return ok;
  topology.substance_groups.push_back(std::move(group));
  return {};
}

// The first group whose CX number is `number`.
std::expected<std::optional<std::size_t>, SmilesError> group_with_cx_number(
    const std::vector<model::SubstanceGroup>& groups, std::uint64_t number) {
  // Reads the groups in row order and passes over those without a CX number. A stored number that
  // does not read fails the search, but only if it comes before the match.
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const PropertyValue* stored = groups[g].props.get(kCxSgroupIndexKey);
    if (stored == nullptr) continue;
    auto value = core::property_value_as_u32(*stored);
    if (!value) return std::unexpected(SmilesCodecError::WriterNumeric{std::move(value.error())});
    if (*value == number) return g;
  }
  return std::optional<std::size_t>{};
}

}  // namespace

// For two or more atoms, the head is every bond that leaves the group from its first listed atom
// and the tail every one from its last. In a chain of atoms 0-1-2-3 with bonds 0, 1 and 2, the
// group {1, 2} gets head {0} and tail {2}. Bonds that leave from atoms in between are not
// collected.
CxPolymerCrossings compute_polymer_crossings(const model::TopologyBlock& topology,
                                             std::span<const model::AtomId> atoms) {
  CxPolymerCrossings crossings;
  if (atoms.empty()) return crossings;
  // With one atom both ends are the same atom, so its bonds are dealt out in adjacency order: the
  // first to the head, the second to the tail. Each further bond is left out and writes the
  // warning once more.
  if (atoms.size() == 1) {
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology.adjacency, atoms.front())) {
      if (crossings.head.empty()) {
        crossings.head.push_back(entry.bond.value);
      } else if (crossings.tail.empty()) {
        crossings.tail.push_back(entry.bond.value);
      } else {
        write_stderr_line(
            " single atom polymer Sgroup has more than two bonds to external atoms. Ignoring all "
            "bonds after the first two.");
      }
    }
    return crossings;
  }
  const auto member = [&](model::AtomId atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
  };
  for (const auto& entry : model::adjacency_neighbors(topology.adjacency, atoms.front())) {
    if (!member(entry.neighbor)) crossings.head.push_back(entry.bond.value);
  }
  for (const auto& entry : model::adjacency_neighbors(topology.adjacency, atoms.back())) {
    if (!member(entry.neighbor)) crossings.tail.push_back(entry.bond.value);
  }
  return crossings;
}

std::expected<void, SmilesError> lower_cx_data_sgroup(ParsedGraphCarrier& carrier,
                                                      const CxDataSGroupRecord& record,
                                                      std::uint32_t& counter) {
  const std::uint32_t number = counter++;
  std::vector<model::AtomId> atoms = atoms_below(record.atoms, carrier.topology.atoms.size());
  // A record whose atoms all fall outside the molecule is no error: it uses up its number and
  // makes no group.
  if (atoms.empty()) return {};
  auto group = build_cx_data_sgroup(record, std::move(atoms), number);
  if (!group) return std::unexpected(group_property_error(group.error()));
  return append_group(carrier.topology, std::move(*group));
}

std::expected<void, SmilesError> lower_cx_polymer_sgroup(ParsedGraphCarrier& carrier,
                                                         const CxPolymerSGroupRecord& record,
                                                         std::uint32_t& counter) {
  // The number is taken before any check because hierarchy records name groups by it: if the first
  // record keeps no atom, the next one is still number 1.
  const std::uint32_t number = counter++;
  model::TopologyBlock& topology = carrier.topology;
  const auto type = std::find_if(std::begin(kPolymerTypes), std::end(kPolymerTypes),
                                 [&](const PolymerType& t) { return t.code == record.type; });
  if (type == std::end(kPolymerTypes)) {
    return std::unexpected(SmilesCodecError::Cx{"failure parsing CXSMILES extensions"});
  }
  model::SubstanceGroup group;
  group.atoms = atoms_below(record.atoms, topology.atoms.size());
  if (group.atoms.empty()) return {};
  group.kind.code = type->kind;
  if (type->kind == SubstanceGroupKindCode::Generic) group.kind.generic_text = std::string(type->type);
  if (auto ok = put(group, "TYPE", PropertyValue::string(type->type)); !ok) return ok;
  // This is the number group_with_cx_number looks for. The "index" set on appending counts groups
  // from 1 instead, so CX number 0 can carry index 1.
  if (auto ok = put(group, kCxSgroupIndexKey, PropertyValue::uint32(number)); !ok) return ok;
  if (!type->subtype.empty()) {
    group.subtype = std::string(type->subtype);
    if (auto ok = put(group, "SUBTYPE", PropertyValue::string(type->subtype)); !ok) return ok;
  }
  if (!record.label.empty()) {
    group.label = record.label;
    if (auto ok = put(group, "LABEL", PropertyValue::string(record.label)); !ok) return ok;
  }
  // Crossings in the record are rows of the bond list and are compared with its size directly; the
  // numbering of CxBondTable plays no part here.
  const auto outside = [&](std::uint64_t bond) { return bond >= topology.bonds.size(); };
  // One crossing beyond the bonds drops the whole group and still counts as success. The connect
  // text is read only afterwards, so a dropped group writes no connect warning.
  if (std::any_of(record.head_crossings.begin(), record.head_crossings.end(), outside) ||
      std::any_of(record.tail_crossings.begin(), record.tail_crossings.end(), outside)) {
    return {};
  }
  const CxConnect connect = read_cx_connect(record.connect);
  if (!connect.recognised) write_stderr_line(cx_connect_warning(connect.cleaned));
  group.connection = model::SGroupConnection{connect.code, {}};
  const PropertyValue connect_text = PropertyValue::string(cx_connect_code_text(connect.code));
  // A written connect text takes its place in the store before the
  // computed-property list; an absent one is added after it.
  if (!record.connect.empty()) {
    if (auto ok = put(group, "CONNECT", connect_text); !ok) return ok;
  }
  CxPolymerCrossings crossings{record.head_crossings, record.tail_crossings};
  // A crossing written on either side switches the inference off for both: with head {4} and no
  // tail, the tail stays empty.
  const bool explicit_crossings = !crossings.head.empty() || !crossings.tail.empty();
  if (!explicit_crossings) crossings = compute_polymer_crossings(topology, group.atoms);
  for (const std::uint64_t bond : crossings.head) group.bonds.emplace_back(bond);
  for (const std::uint64_t bond : crossings.tail) group.bonds.emplace_back(bond);
  for (const std::uint64_t bond : crossings.head) group.head_crossing_bonds.emplace_back(bond);
  group.crossing_bond_correspondence =
      cx_crossing_correspondence(crossings.head, crossings.tail, connect.flip);
  if (explicit_crossings) {
    if (auto ok = put(group, model::computed_props_key, PropertyValue::string_vector({})); !ok)
      return ok;
  }
  if (record.connect.empty()) {
    if (auto ok = put(group, "CONNECT", connect_text); !ok) return ok;
  }
  return append_group(topology, std::move(group));
}

std::expected<void, SmilesError> lower_cx_sgroup_hierarchy(ParsedGraphCarrier& carrier,
                                                           const CxSGroupHierarchyRecord& record) {
  std::vector<model::SubstanceGroup>& groups = carrier.topology.substance_groups;
  // Numbers are held as unsigned 32-bit properties, so a larger one is refused before the cast
  // below could cut it.
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  const auto out_of_range = [] {
    return std::unexpected(
        SmilesCodecError::Model{"out of range integral type conversion attempted"});
  };
  // Entries are applied one at a time; if a later one fails, the links set by earlier ones remain
  // in the carrier.
  for (const CxHierarchyEntry& entry : record.entries) {
    if (entry.parent > kLimit) return out_of_range();
    auto parent = group_with_cx_number(groups, entry.parent);
    if (!parent) return std::unexpected(std::move(parent.error()));
    // A parent number that no group carries skips the entry, and its children are then not checked
    // at all.
    if (!*parent) continue;
    std::uint32_t parent_index = static_cast<std::uint32_t>(entry.parent);
    if (const PropertyValue* own = groups[**parent].props.get("index")) {
      auto value = core::property_value_as_u32(*own);
      if (!value) return std::unexpected(SmilesCodecError::WriterNumeric{std::move(value.error())});
      parent_index = *value;
    }
    for (const std::uint64_t child : entry.children) {
      if (child >= groups.size()) {
        return std::unexpected(SmilesCodecError::Cx{"child id references non-existent SGroup"});
      }
      if (child > kLimit) return out_of_range();
      auto found = group_with_cx_number(groups, child);
      if (!found) return std::unexpected(std::move(found.error()));
      if (!*found) continue;
      model::SubstanceGroup& group = groups[**found];
      const PropertyValue* own = group.props.get("index");
      if (own == nullptr || !core::property_value_as_u32(*own)) {
        return std::unexpected(
            SmilesCodecError::Cx{"SGroup child is missing its source index property"});
      }
      if (auto ok = put(group, "PARENT", PropertyValue::uint32(parent_index)); !ok) return ok;
      // The link is held in two numberings: for a parent that append_group put in row 1, `parent`
      // is 1 while "PARENT" holds its index, 2.
      group.parent = model::SubstanceGroupId(**parent);
    }
  }
  return {};
}

}  // namespace tarvex::smiles
