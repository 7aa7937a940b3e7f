// Data groups that encode atom and bond facts (HYD, ZCH, ZBO, MRV_*),
// SMARTSQ query groups, and the removal of the groups they consumed.
#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include "molfile/fields.hpp"
#include "molfile/records.hpp"
#include "molfile/smarts_seam.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileFinalizeError;
using errors::MolfilePostprocessCause;


// A ComputedListKind error keeps its source kind; any other store error is reported as EmptyKey.
MolfileFinalizeError atom_property_failure(model::PropertyStoreError error) {
  model::AtomPropertyError converted = model::AtomPropertyError::EmptyKey{};
  if (const auto* kind = error.get_if<model::PropertyStoreError::ComputedListKind>()) {
    converted = model::AtomPropertyError::ComputedListKind{kind->source};
  }
  return postprocess_failure(MolfilePostprocessCause::AtomProperty{converted});
}

// Empty pieces are kept so that positions still line up with the atoms: "1;;2" gives "1", "" and
// "2", and an empty text gives one empty piece. The pieces are views into `text`.
std::vector<std::string_view> split_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t semicolon = text.find(';');
    pieces.push_back(text.substr(0, semicolon));
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  return pieces;
}

// Per-atom values of a HYD or ZCH group.
std::expected<void, MolfileFinalizeError> apply_atom_values(model::TopologyBlock& topology,
                                                            const model::SubstanceGroup& group,
                                                            const std::string& field) {
  // A group may hold several texts. They are applied in order, so a later one overwrites the
  // values of an earlier one.
  auto texts = sgroup_data_texts(group);
  if (!texts) return std::unexpected(std::move(texts.error()));
  const bool hydrogens = field == "HYD";
  const std::size_t atom_count = group.atoms.size();
  for (const std::string& text : *texts) {
    const std::vector<std::string_view> pieces = split_pieces(trim_ascii(text));
    // A text with fewer pieces than atoms is skipped as a whole, not applied in part. For three
    // atoms "1;0" changes nothing, while "1;0;2;5" uses the first three pieces and ignores the 5.
    if ((pieces.size() == 1 && atom_count > 1) || (pieces.size() > 1 && pieces.size() < atom_count)) {
      continue;
    }
    for (std::size_t k = 0; k < atom_count && k < pieces.size(); ++k) {
      const LeadingInt value = parse_leading_int(pieces[k]);
      // One bad piece fails the whole call, even if its atom index is out of range, because the
      // index is tested later. An empty piece is not bad and reads 0.
      if (value.bad_character) {
        return std::unexpected(MolfileFinalizeError::DataFieldNumber{field, std::string(pieces[k])});
      }
      const std::size_t index = group.atoms[k].index();
      if (index >= topology.atoms.size()) continue;
      model::AtomProperties& body = topology.atoms[index].body;
      if (hydrogens) {
        // Marks the atom as having its hydrogen count set by a HYD group; a count of 0 is marked
        // too.
        if (auto stored = body.props.insert("_ZBO_H", model::PropertyValue::boolean(true)); !stored) {
          return std::unexpected(atom_property_failure(std::move(stored.error())));
        }
        // Without this test the cast would wrap: 300 would be stored as 44.
        if (value.value < 0 || value.value > 255) {
          return std::unexpected(MolfileFinalizeError::Representation{"HYD count outside u8"});
        }
        body.explicit_hydrogens = static_cast<std::uint8_t>(value.value);
      } else {
        // The charge is stored in a signed byte, where 200 would otherwise turn into -56.
        if (value.value < -128 || value.value > 127) {
          return std::unexpected(MolfileFinalizeError::Representation{"ZCH charge outside i8"});
        }
        body.formal_charge = static_cast<std::int8_t>(value.value);
      }
    }
  }
  return {};
}

// Accepts either sign of aromaticity, the flag or the bond order. `atom` must be a valid index,
// which the caller tests first.
bool has_aromatic_bond(const model::TopologyBlock& topology, std::size_t atom) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const model::Bond& bond = topology.bonds[entry.bond.index()];
    if (bond.is_aromatic || bond.order == model::BondOrder::Aromatic) return true;
  }
  return false;
}

// Reads texts such as "IMPL_H2", which sets two explicit hydrogens on the group's atoms that have
// an aromatic bond. Texts without the prefix are ignored, and atoms without an aromatic bond keep
// their count.
std::expected<void, MolfileFinalizeError> apply_implicit_hydrogens(model::TopologyBlock& topology,
                                                                   const model::SubstanceGroup& group) {
  auto texts = sgroup_data_texts(group);
  if (!texts) return std::unexpected(std::move(texts.error()));
  for (const std::string& text : *texts) {
    if (text.size() <= 5 || !text.starts_with("IMPL_H")) continue;
    // The prefix is six characters, so the rest is the number alone; "IMPL_H" with nothing after
    // it reads 0.
    const std::string rest = text.substr(6);
    const LeadingInt value = parse_leading_int(rest);
    if (value.bad_character) {
      return std::unexpected(MolfileFinalizeError::DataFieldNumber{"MRV_IMPLICIT_H", rest});
    }
    for (const model::AtomId atom : group.atoms) {
      // The range test comes first because has_aromatic_bond uses the index unchecked.
      if (atom.index() >= topology.atoms.size() || !has_aromatic_bond(topology, atom.index())) {
        continue;
      }
      if (value.value < 0 || value.value > 255) {
        return std::unexpected(
            MolfileFinalizeError::Representation{"MRV_IMPLICIT_H count outside u8"});
      }
      topology.atoms[atom.index()].body.explicit_hydrogens = static_cast<std::uint8_t>(value.value);
    }
  }
  return {};
}

// Turns the one bond named by the group's first text into a dative bond. The text holds a 1-based
// bond number; a number that is missing, zero, too large or names a bond that already has an order
// changes nothing and is no error.
std::expected<void, MolfileFinalizeError> apply_coordinate_bond(
    model::TopologyBlock& topology, const model::SubstanceGroup& group,
    std::vector<model::QueryBond>* query_bonds) {
  auto texts = sgroup_data_texts(group);
  if (!texts) return std::unexpected(std::move(texts.error()));
  if (texts->empty()) return {};
  std::string_view text = texts->front();
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return {};
  // This covers the whole text before any number is read, so "3x" is an error although it starts
  // with a digit. A '+' passes here but ends the digit loop below: "3+" reads 3 and "+3" reads
  // nothing.
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == ' ' || c == '+')) {
      return std::unexpected(
          MolfileFinalizeError::DataFieldNumber{"MRV_COORDINATE_BOND_TYPE", std::string(text)});
    }
  }
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return {};
  std::uint64_t number = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // Tested after every digit, so the 64-bit sum cannot overflow on a long text. Zero then means
    // "no bond".
    if (number > std::numeric_limits<std::uint32_t>::max()) {
      number = 0;
      break;
    }
  }
  if (number == 0) return {};
  // Bond numbers start at 1: "7" names the bond at index 6.
  const std::size_t index = static_cast<std::size_t>(number - 1);
  if (index >= topology.bonds.size() ||
      topology.bonds[index].order != model::BondOrder::Unspecified) {
    return {};
  }
  const model::Bond& old = topology.bonds[index];
  // Built afresh so that only the id, the two ends and the properties carry over; the other
  // members get their defaults. `old` refers into the bond list, so it is read before the list
  // entry is replaced at the end.
  model::Bond bond;
  bond.id = old.id;
  bond.begin = old.begin;
  bond.end = old.end;
  bond.properties = old.properties;
  bond.order = model::BondOrder::Dative;
  // Each end gives up one explicit hydrogen if it has one; the test keeps a count of 0 from
  // wrapping to 255.
  for (const model::AtomId atom : {bond.begin, bond.end}) {
    std::uint8_t& count = topology.atoms[atom.index()].body.explicit_hydrogens;
    if (count > 0) --count;
  }
  // The query row at the same index must describe the same bond, so it is replaced too. It copies
  // `bond`, hence comes before the move below. Plain molecules pass no query rows.
  if (query_bonds != nullptr && index < query_bonds->size()) {
    (*query_bonds)[index] = model::QueryBond{
        bond, model::BondPredicate::of(model::BondOrderLeaf{model::BondOrder::Dative}),
        model::PredicateOrigin::CarrierDerived};
  }
  topology.bonds[index] = std::move(bond);
  return {};
}

// The name from the group's data record is offered as the fallback for the FIELDNAME property. An
// empty name is passed as no fallback at all, so it cannot pass for a real field name.
std::expected<std::optional<std::string>, MolfileFinalizeError> field_name_of(
    const model::SubstanceGroup& group) {
  std::optional<std::string_view> fallback;
  if (group.data && !group.data->field_name.empty()) fallback = group.data->field_name;
  return sgroup_text_property(group.props, "FIELDNAME", fallback);
}

}  // namespace

// Drops the consumed groups and renumbers the rest by position, in their old order. With ids 0, 1,
// 2 and group 1 consumed, old 2 becomes 1 and a parent reference to 2 becomes 1. A kept group
// whose parent was consumed is an error. Groups beyond the end of `consumed` are kept.
std::expected<std::vector<model::SubstanceGroup>, MolfileFinalizeError> retain_unconsumed_groups(
    std::vector<model::SubstanceGroup> groups, const std::vector<bool>& consumed) {
  // Old id -> new position of every kept group.
  std::map<std::uint64_t, std::uint64_t> new_ids;
  std::vector<model::SubstanceGroup> kept;
  kept.reserve(groups.size());
  std::vector<std::uint64_t> old_ids;
  old_ids.reserve(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i < consumed.size() && consumed[i]) continue;
    new_ids.emplace(groups[i].id.value, kept.size());
    old_ids.push_back(groups[i].id.value);
    kept.push_back(std::move(groups[i]));
  }
  // A second pass, because a parent may stand after its child in the list and its new id is known
  // only once every kept group has been placed.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto mapped = new_ids.find(old_ids[i]);
    if (mapped == new_ids.end()) {
      return std::unexpected(MolfileFinalizeError::Representation{"retained SGroup id was not mapped"});
    }
    kept[i].id = model::SubstanceGroupId(mapped->second);
    if (kept[i].parent) {
      const auto parent = new_ids.find(kept[i].parent->value);
      if (parent == new_ids.end()) {
        return std::unexpected(
            MolfileFinalizeError::Representation{"retained SGroup references a consumed parent"});
      }
      kept[i].parent = model::SubstanceGroupId(parent->second);
    }
  }
  return kept;
}

namespace {

// The order a ZBO group gives its bonds: the bond order whose number (1 to
// 21) its one data text holds, as an "M  ZBO" entry gives it; zero order
// for a group without such a number.
model::BondOrder zero_order_group_order(const model::SubstanceGroup& group) {
  // Failure to read the texts is not passed on; like several texts or none, it gives zero order.
  auto texts = sgroup_data_texts(group);
  if (!texts || texts->size() != 1) return model::BondOrder::Zero;
  const std::string_view text = texts->front();
  std::uint32_t code = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), code);
  // The number must fill the whole text: from_chars skips no blanks and takes no '+', so " 2" and
  // "2 " both give zero order.
  if (failure != std::errc() || end != text.data() + text.size() || code < 1 || code > 21) {
    return model::BondOrder::Zero;
  }
  return static_cast<model::BondOrder>(code);
}

}  // namespace

// Applies the known data fields to atoms and bonds, then removes their groups. Groups are handled
// in list order, so a later one sees and can overwrite what an earlier one set. After an error the
// topology may be partly changed and should be dropped. `query_bonds` may be null.
std::expected<void, MolfileFinalizeError> apply_data_group_fields(
    model::TopologyBlock& topology, std::vector<model::QueryBond>* query_bonds) {
  std::vector<bool> consumed(topology.substance_groups.size(), false);
  for (std::size_t g = 0; g < topology.substance_groups.size(); ++g) {
    // This reference stays valid through the loop because the handlers change atoms and bonds but
    // not the group list.
    const model::SubstanceGroup& group = topology.substance_groups[g];
    auto data = is_data_sgroup(group);
    if (!data) return std::unexpected(std::move(data.error()));
    if (!*data) continue;
    auto field = field_name_of(group);
    if (!field) return std::unexpected(std::move(field.error()));
    if (!*field) continue;
    const std::string& name = **field;
    // Default-constructed, this holds success, which is what the ZBO branch leaves in it.
    std::expected<void, MolfileFinalizeError> applied;
    if (name == "HYD" || name == "ZCH") {
      applied = apply_atom_values(topology, group, name);
    } else if (name == "ZBO") {
      const model::BondOrder order = zero_order_group_order(group);
      for (const model::BondId bond : group.bonds) {
        if (bond.index() < topology.bonds.size()) topology.bonds[bond.index()].order = order;
      }
    } else if (name == "MRV_IMPLICIT_H") {
      applied = apply_implicit_hydrogens(topology, group);
    } else if (name == "MRV_COORDINATE_BOND_TYPE") {
      applied = apply_coordinate_bond(topology, group, query_bonds);
    } else {
      // Unknown fields skip the marking below, so their groups stay in the molecule.
      continue;
    }
    if (!applied) return applied;
    // A group counts as consumed once its field name is known, even if its values changed nothing.
    consumed[g] = true;
  }
  auto retained = retain_unconsumed_groups(std::move(topology.substance_groups), consumed);
  if (!retained) return std::unexpected(std::move(retained.error()));
  topology.substance_groups = std::move(*retained);
  return {};
}

// Replaces the predicates of the atoms in SMARTS query groups, then drops those groups. It works
// on a copy of the group list; the graph's own list is replaced only at the end, after the
// remaining groups have been renumbered.
std::expected<void, MolfileFinalizeError> apply_smartsq_groups(model::QueryGraph& graph) {
  std::vector<model::SubstanceGroup> groups = graph.substance_groups;
  std::vector<bool> consumed(groups.size(), false);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const model::SubstanceGroup& group = groups[g];
    auto data = is_data_sgroup(group);
    if (!data) return std::unexpected(std::move(data.error()));
    if (!*data) continue;
    std::optional<std::string_view> type_fallback;
    std::optional<std::string_view> op_fallback;
    if (group.data && !group.data->query_type.empty()) type_fallback = group.data->query_type;
    if (group.data && !group.data->query_op.empty()) op_fallback = group.data->query_op;
    auto type = sgroup_text_property(group.props, "QUERYTYPE", type_fallback);
    if (!type) return std::unexpected(std::move(type.error()));
    if (!*type || (**type != "SQ" && **type != "SMARTSQ")) continue;
    // Set before the operator and the text are looked at, so a group with another operator, an
    // empty text or an unreadable SMARTS is still removed while its atoms keep their predicates.
    consumed[g] = true;
    auto op = sgroup_text_property(group.props, "QUERYOP", op_fallback);
    if (!op) return std::unexpected(std::move(op.error()));
    // A missing operator counts as "=".
    if (*op && **op != "=") continue;
    auto texts = sgroup_data_texts(group);
    if (!texts) return std::unexpected(std::move(texts.error()));
    if (texts->empty() || texts->front().empty()) continue;
    const std::string& smarts = texts->front();
    for (const model::AtomId atom : group.atoms) {
      // Here a bad atom index is an error, while the HYD and ZCH groups skip it.
      if (atom.index() >= graph.atoms.size()) {
        return std::unexpected(MolfileFinalizeError::Representation{"SMARTSQ atom index out of range"});
      }
      // Parsed again for each atom, because the result is moved into that atom's predicate below.
      auto parsed = parse_smarts_for_molfile(smarts);
      if (!parsed) {
        // A missing SMARTS reader fails the record, whereas a text it cannot parse only ends this
        // group: the same text would fail for the other atoms too.
        if (parsed.error() == SmartsSeamFailure::Unavailable) {
          return std::unexpected(MolfileFinalizeError::MissingCapability{kSmartsCapability});
        }
        break;
      }
      if (parsed->atoms.empty()) break;
      model::QueryAtom& row = graph.atoms[atom.index()];
      // A one-atom pattern such as "[N,O]" describes the atom itself, so its predicate is used
      // directly. A longer one such as "CO" also describes neighbours and has to be wrapped as a
      // recursive query.
      if (parsed->atoms.size() == 1) {
        row.predicate = parsed->atoms.front().predicate;
      } else {
        row.predicate = model::AtomPredicate::of(model::RecursiveSmartsLeaf(recursive_smarts_query(std::make_shared<const model::QueryGraph>(std::move(*parsed)), smarts)));
      }
      // Records that the predicate came from a query and was not derived from the atom's own
      // fields.
      row.predicate_origin = model::PredicateOrigin::Explicit;
      if (auto stored = row.body.props.insert("MRV SMA", model::property_value_from_str(smarts));
          !stored) {
        return std::unexpected(atom_property_failure(std::move(stored.error())));
      }
      if (auto stored = row.body.props.insert("_MolFileAtomQuery", model::PropertyValue::int32(1));
          !stored) {
        return std::unexpected(atom_property_failure(std::move(stored.error())));
      }
    }
  }
  // Without a consumed group the graph's list is left as it is, ids included.
  if (std::find(consumed.begin(), consumed.end(), true) == consumed.end()) return {};
  auto retained = retain_unconsumed_groups(std::move(groups), consumed);
  if (!retained) return std::unexpected(std::move(retained.error()));
  if (auto set = model::set_substance_groups(graph, std::move(*retained)); !set) {
    return std::unexpected(postprocess_failure(MolfilePostprocessCause::QueryGraph{std::move(set.error())}));
  }
  return {};
}

}  // namespace tarvex::molfile
