// Writing a legacy molecule payload again, byte for byte as its reader saw
// it, so that an archive 1.2 can be compared with its canonical state.
#include <algorithm>
#include <set>

#include "archive/enum_codes.hpp"
#include "archive/legacy_payload.hpp"
#include "archive/payload_codec.hpp"
#include "core/values/property_string.hpp"

namespace tarvex::archive {
namespace {

constexpr std::string_view kLegacyWriteComputedKey = model::computed_props_key;

// Fields are appended in wire order and nothing is patched afterwards, so a count or presence flag
// has to be known before the values it announces. One instance serves one payload.
class LegacyWriter {
 public:
  LegacyWriter(std::uint8_t version, const std::vector<LegacyExtra>& extras)
      : version_(version), extras_(extras) {}

  // Extras are indexed by position: atoms first, then bonds, then the molecule itself. With 3
  // atoms and 2 bonds, records 0 to 2 steer the atoms, 3 and 4 the bonds, and 5 the molecule's own
  // properties. Too many atoms, bonds or 2D points return at once; other problems are recorded
  // while writing goes on and surface at the end.
  std::expected<std::vector<std::uint8_t>, PickleError> write(const DecodedMoleculeState& state) {
    const model::TopologyBlock& topology = state.topology;
    const std::size_t atoms = topology.atoms.size();
    const std::size_t bonds = topology.bonds.size();
    w_.u8(version_);
    if (atoms > 0xFFFFFFFFu) return std::unexpected(PickleError::TooManyAtoms{atoms});
    w_.legacy_u32(atoms);
    for (std::size_t i = 0; i < atoms; ++i) {
      current_ = extra(i);
      atom(topology.atoms[i]);
    }
    if (bonds > 0xFFFFFFFFu) return std::unexpected(PickleError::TooManyBonds{bonds});
    w_.legacy_u32(bonds);
    for (std::size_t j = 0; j < bonds; ++j) {
      current_ = extra(atoms + j);
      bond(topology.bonds[j]);
    }
    current_ = nullptr;
    const model::CoordinateBlock& coordinates = state.coordinates;
    w_.flag(!coordinates.conformers_2d.empty());
    if (!coordinates.conformers_2d.empty()) {
      const auto& points = coordinates.conformers_2d.front().coordinates;
      if (points.size() > 0xFFFFFFFFu) {
        return std::unexpected(PickleError::TooManyAtoms{points.size()});
      }
      w_.legacy_u32(points.size());
      for (const auto& point : points) {
        w_.f64(point[0]);
        w_.f64(point[1]);
      }
    }
    w_.legacy_u32(coordinates.conformers_3d.size());
    for (std::size_t k = 0; k < coordinates.conformers_3d.size(); ++k) {
      const model::Conformer3D& conformer = coordinates.conformers_3d[k];
      w_.legacy_u32(k);
      w_.legacy_u32(conformer.coordinates.size());
      write_points(w_, conformer.coordinates);
      w_.flag(conformer.is_3d);
      w_.legacy_u32(conformer.props.size());
      for (const auto& [key, value] : conformer.props) {
        w_.checked_text(key.view());
        w_.checked_text(value.view());
      }
    }
    const auto& dimension = coordinates.source_coordinate_dim;
    // Shifting by one frees 0 to mean that no dimension is set: an enumerator of value 0 goes out
    // as 1.
    w_.u8(dimension ? static_cast<std::uint8_t>(static_cast<std::uint8_t>(*dimension) + 1) : 0);
    // Version 1 has no byte at this place; writing it there would shift all the fields that
    // follow.
    if (version_ > 1) w_.u8(1);
    w_.legacy_u32(topology.substance_groups.size());
    for (const model::SubstanceGroup& group : topology.substance_groups) sgroup(group);
    w_.legacy_u32(topology.stereo_groups.size());
    for (const model::StereoGroup& group : topology.stereo_groups) {
      optional_u32(group.id);
      w_.u8(static_cast<std::uint8_t>(group.kind));
      id_list(group.atoms);
      id_list(group.bonds);
    }
    const model::MoleculeProperties& properties = state.properties;
    // The record after the last bond belongs to the molecule. It has to be set before property_map
    // and computed_name_list run, since both read current_ rather than take it as an argument.
    current_ = extra(atoms + bonds);
    w_.flag(properties.name.has_value());
    if (properties.name) w_.checked_text(properties.name->view());
    property_map(properties.props);
    if (version_ == 3) computed_name_list(properties.props);
    current_ = nullptr;
    w_.legacy_u32(properties.sdf_data_fields.size());
    for (const auto& [key, value] : properties.sdf_data_fields) {
      w_.checked_text(key.view());
      w_.checked_text(value.view());
    }
    w_.legacy_u32(properties.sdf_property_lists.size());
    for (const model::SdfPropertyList& list : properties.sdf_property_lists) {
      w_.u8(static_cast<std::uint8_t>(list.target));
      w_.checked_text(list.name.view());
      w_.legacy_u32(list.values.size());
      for (const auto& value : list.values) {
        w_.flag(value.has_value());
        if (value) w_.checked_text(core::format_property_value(*value));
      }
    }
    // A recorded error can mean that a field is absent from the buffer, as when legacy_u32 refuses
    // a value, so the bytes may be handed out only after this check.
    if (w_.first_error) return std::unexpected(std::move(*w_.first_error));
    return std::move(w_.out);
  }

 private:
  // An index past the end yields null rather than an error, so extras may be short or empty; the
  // property maps are then written from the store alone. The pointer refers into the caller's
  // vector.
  const LegacyExtra* extra(std::size_t index) const {
    return index < extras_.size() ? &extras_[index] : nullptr;
  }

  // Widening to 64 bits lets legacy_u32 see what does not fit: for a signed T, -1 becomes a value
  // far above 0xFFFFFFFF and is recorded as an error instead of wrapping.
  template <class T>
  void optional_u32(const std::optional<T>& value) {
    w_.flag(value.has_value());
    if (value) w_.legacy_u32(static_cast<std::uint64_t>(*value));
  }

  template <class Ids>
  void id_list(const Ids& ids) {
    w_.legacy_u32(ids.size());
    for (const auto& id : ids) w_.legacy_u32(id.value);
  }

  void optional_text(const std::optional<std::string>& text) {
    w_.flag(text.has_value());
    if (text) w_.checked_text(*text);
  }

  // Here an empty string counts as absent and costs one zero flag, unlike optional_text, which
  // keeps a present but empty string apart from a missing one.
  void text_or_absent(const std::string& text) {
    w_.flag(!text.empty());
    if (!text.empty()) w_.checked_text(text);
  }

  // The store as a text map in key order, steered by the current record.
  void property_map(const model::PropertyStore& store) {
    const bool write_computed = current_ == nullptr || current_->map_carried_computed_key;
    const model::PropertyValue* replacement =
        current_ != nullptr && current_->stored_computed_value ? &*current_->stored_computed_value
                                                                : nullptr;
    // The kind matters as well as the key: a value of another kind under the computed key stays in
    // the map, and in version 3 computed_name_list then records it as an error.
    auto skipped = [&](const model::PropertyText& key, const model::PropertyValue& value) {
      return !write_computed && key == kLegacyWriteComputedKey &&
             value.kind() == model::PropertyValueKind::StringVector;
    };
    // The count precedes the entries, so the same test runs in both loops. With three entries of
    // which one is skipped, 2 is written and two pairs follow; if the loops disagreed, a reader
    // would lose its place.
    std::size_t count = 0;
    for (const auto& [key, value] : store.values()) count += skipped(key, value) ? 0 : 1;
    w_.legacy_u32(count);
    for (const auto& [key, value] : store.values()) {
      if (skipped(key, value)) continue;
      w_.checked_text(key.view());
      // A value kept in the record replaces the store's value for the computed key; the key itself
      // and its place in the map stay the same.
      const model::PropertyValue& shown =
          key == kLegacyWriteComputedKey && replacement != nullptr ? *replacement : value;
      w_.checked_text(core::format_property_value(shown));
    }
  }

  void write_names(const std::vector<std::string>& names) {
    w_.legacy_u32(names.size());
    for (const std::string& name : names) w_.checked_text(name);
  }

  // The computed-name list of version 3, cross-checked against the store.
  void computed_name_list(const model::PropertyStore& store) {
    // A missing entry is legal and acts as an empty list. An entry of another kind leaves list
    // null while entry is set, which is how the two cases are told apart below.
    const model::PropertyValue* entry = store.get(kLegacyWriteComputedKey);
    const std::vector<model::PropertyText>* list = entry ? entry->if_string_vector() : nullptr;
    // Dereferences entry, so it may be called only where entry is known to be non-null, as both
    // callers check.
    const auto wrong_kind = [&] {
      w_.record(PickleError::InvalidMolecule{"property value has kind " +
                                             std::string(model::name(entry->kind())) +
                                             ", expected StringVector"});
    };
    if (current_ == nullptr) {
      if (entry != nullptr && list == nullptr) return wrong_kind();
      // With no recorded order to follow, the set gives sorted names without duplicates: b, a, b
      // is written as count 2, then a, b.
      std::set<std::string_view> names;
      if (list) {
        for (const auto& name : *list) names.insert(name.view());
      }
      w_.legacy_u32(names.size());
      for (const std::string_view name : names) w_.checked_text(name);
      return;
    }
    // The recorded names go out in their own order, repeats included, with no comparison against
    // the store.
    if (current_->map_carried_computed_key) return write_names(current_->computed_names);
    if (entry != nullptr && list == nullptr) return wrong_kind();
    std::set<std::string_view> stored;
    if (list) {
      for (const auto& name : *list) stored.insert(name.view());
    }
    // Comparing sets ignores order and repeats: recorded b, a, b agrees with stored a, b, and the
    // three recorded names are then written as they stand.
    const std::set<std::string_view> recorded(current_->computed_names.begin(),
                                              current_->computed_names.end());
    if (stored != recorded) {
      w_.record(PickleError::InvalidArchive{
          "canonical computed membership disagrees with old wire in " + current_->label});
      return;
    }
    write_names(current_->computed_names);
  }

  void atom(const model::Atom& atom) {
    const model::AtomProperties& body = atom.body;
    w_.u8(atom.atomic_number);
    // The cast keeps the low eight bits, so a charge of -1 is written as 255.
    w_.u8(static_cast<std::uint8_t>(body.formal_charge));
    optional_u32(body.isotope);
    write_atom_stereo_fields(w_, body);
    w_.legacy_u32(body.tracked_isotopic_hydrogens.size());
    for (const std::uint16_t mass : body.tracked_isotopic_hydrogens) w_.u32(mass);
    w_.u8(0);  // a concrete atom
    property_map(body.props);
    if (version_ == 3) computed_name_list(body.props);
    w_.flag(body.pdb_residue_info.has_value());
  }

  void bond(const model::Bond& bond) {
    w_.legacy_u32(bond.begin.value);
    w_.legacy_u32(bond.end.value);
    write_bond_kind_fields(w_, bond);
    const bool pair = bond.stereo_atoms.size() == 2;
    w_.flag(pair);
    if (pair) {
      w_.legacy_u32(bond.stereo_atoms[0].value);
      w_.legacy_u32(bond.stereo_atoms[1].value);
    }
    w_.flag(bond.unknown_stereo);
    w_.u8(0);  // a concrete bond
    property_map(bond.properties);
    if (version_ == 3) computed_name_list(bond.properties);
  }

  void sgroup(const model::SubstanceGroup& group) {
    w_.legacy_u32(group.id.value);
    optional_u32(group.orvane_sequence_id);
    optional_u32(group.external_id);
    w_.u8(static_cast<std::uint8_t>(group.kind.code));
    if (group.kind.code == model::SubstanceGroupKindCode::Generic) {
      w_.checked_text(group.kind.generic_text);
    }
    id_list(group.atoms);
    id_list(group.bonds);
    // The number ahead of the contained bonds is the sum of the role codes. A bond with no entry
    // in bond_roles adds nothing and is not listed; a bond with a role other than Contained adds
    // its code but is not listed either.
    std::uint64_t sum = 0;
    std::vector<model::BondId> contained;
    for (const model::BondId bond : group.bonds) {
      const auto found = group.bond_roles.find(bond);
      if (found == group.bond_roles.end()) continue;
      sum += static_cast<std::uint8_t>(found->second);
      if (found->second == model::SGroupBondRole::Contained) contained.push_back(bond);
    }
    w_.legacy_u32(sum);
    for (const model::BondId bond : contained) w_.legacy_u32(bond.value);
    id_list(group.parent_atoms);
    w_.flag(group.parent.has_value());
    if (group.parent) w_.legacy_u32(group.parent->value);
    optional_text(group.label);
    // 0 stands for no connection, and present codes are shifted up by one, so code 0 is written as
    // 1. The Unknown code also carries its text; bracket_style below follows the same scheme.
    if (group.connection) {
      w_.u8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(group.connection->code) + 1));
      if (group.connection->code == model::SGroupConnectionCode::Unknown) {
        w_.checked_text(group.connection->unknown_text);
      }
    } else {
      w_.u8(0);
    }
    optional_text(group.subtype);
    if (group.bracket_style) {
      w_.u8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(group.bracket_style->code) + 1));
      if (group.bracket_style->code == model::SGroupBracketStyleCode::Unknown) {
        w_.checked_text(group.bracket_style->unknown_text);
      }
    } else {
      w_.u8(0);
    }
    write_sgroup_class_fields(w_, group, TextForm::CheckedUtf8);
    w_.flag(group.display.has_value());
    if (const auto& display = group.display) {
      w_.legacy_u32(display->brackets.size());
      for (const model::SGroupBracket& bracket : display->brackets) {
        w_.f64(bracket.points[0][0]);
        w_.f64(bracket.points[0][1]);
        w_.f64(bracket.points[1][0]);
        w_.f64(bracket.points[1][1]);
      }
      write_sgroup_display_tail(w_, *display, TextForm::CheckedUtf8);
    }
    w_.flag(group.data.has_value());
    if (const auto& data = group.data) {
      write_sgroup_data_texts(w_, *data, TextForm::CheckedUtf8);
      w_.legacy_u32(data->values.size());
      for (const std::string& value : data->values) w_.checked_text(value);
    }
    w_.legacy_u32(group.attach_points.size());
    for (const model::SGroupAttachPoint& point : group.attach_points) {
      w_.legacy_u32(point.atom.value);
      w_.flag(point.leaving_atom.has_value());
      if (point.leaving_atom) w_.legacy_u32(point.leaving_atom->value);
      text_or_absent(point.label);
      w_.flag(point.order != 0);
      if (point.order != 0) w_.u32(point.order);
    }
    w_.legacy_u32(group.cstates.size());
    for (const model::SGroupCState& state : group.cstates) {
      w_.legacy_u32(state.bond.value);
      w_.f64(state.vector[0]);
      w_.f64(state.vector[1]);
    }
    // property_map reads current_, and a record meant for an atom, a bond or the molecule must not
    // hide or replace entries of a group. With null the whole store is written; the old pointer is
    // put back afterwards.
    const LegacyExtra* saved = current_;
    current_ = nullptr;
    property_map(group.props);
    current_ = saved;
    w_.legacy_u32(group.data_fields.size());
    for (const model::PropertyText& field : group.data_fields) w_.checked_text(field.view());
  }

  std::uint8_t version_;
  // Held by reference, so the vector must outlive the writer; write_legacy_payload uses a
  // temporary writer within one expression.
  const std::vector<LegacyExtra>& extras_;
  const LegacyExtra* current_ = nullptr;
  PayloadWriter w_;
};

}  // namespace

// The version is written as the first byte and also steers the layout: above 1, a byte follows the
// coordinate dimension, and version 3 adds a computed-name list after the property map of atoms,
// bonds and the molecule, though not of substance groups.
std::expected<std::vector<std::uint8_t>, PickleError> write_legacy_payload(
    const DecodedMoleculeState& state, std::uint8_t version,
    const std::vector<LegacyExtra>& extras) {
  return LegacyWriter(version, extras).write(state);
}

}  // namespace tarvex::archive
