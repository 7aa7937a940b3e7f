// The canonical raw4 writer: the one byte form of every raw4 field.
#include <algorithm>

#include "archive/enum_codes.hpp"
#include "archive/payload_codec.hpp"
#include "archive/raw4.hpp"

namespace tarvex::archive {
namespace {

// Builds the raw4 bytes of one molecule state in a single pass, with every method appending to the
// shared writer w_. Values are known by their position: a list is preceded by its count and an
// optional value by a flag. The order of the calls is therefore the layout itself, and moving,
// adding or dropping one changes the bytes for every molecule.
class Raw4Encoder {
 public:
  // Returns either the complete bytes or an error, never a partial result. An instance serves one
  // call, because the result is moved out of w_ at the end and nothing resets the writer.
  std::expected<std::vector<std::uint8_t>, PickleError> encode(const DecodedMoleculeState& state) {
    // Query bonds are turned down before the first byte is written, so the sections below deal
    // with concrete bonds only.
    for (const model::Bond& bond : state.topology.bonds) {
      if (bond.query) {
        return std::unexpected(
            PickleError::InvalidMolecule{"concrete native state contains a query bond"});
      }
    }
    const model::TopologyBlock& topology = state.topology;
    w_.count(topology.atoms.size());
    // The loop variable hides the method of the same name, so the call needs this->; the bond loop
    // below has the same need.
    for (const model::Atom& atom : topology.atoms) this->atom(atom);
    w_.count(topology.bonds.size());
    for (const model::Bond& bond : topology.bonds) this->bond(bond);
    // One adjacency row per atom, in atom order, so a row needs no atom id of its own. An atom
    // with no neighbours still writes a count of 0, which keeps the later rows lined up with their
    // atoms.
    w_.count(topology.atoms.size());
    for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
      const auto row = model::adjacency_neighbors(topology.adjacency, a);
      w_.count(row.size());
      for (const model::AdjacencyEntry& entry : row) {
        w_.u64(entry.neighbor.value);
        w_.u64(entry.bond.value);
      }
    }
    coordinates(state.coordinates);
    w_.count(topology.substance_groups.size());
    for (const model::SubstanceGroup& group : topology.substance_groups) sgroup(group);
    w_.count(topology.stereo_groups.size());
    for (const model::StereoGroup& group : topology.stereo_groups) {
      optional_u32(group.id);
      w_.u32(group.write_id);
      w_.u8(static_cast<std::uint8_t>(group.kind));
      id_list(group.atoms);
      id_list(group.bonds);
    }
    properties(state.properties);
    // A failure in the derived part returns at once and so takes precedence over an error noted
    // earlier in w_.
    if (auto failed = derived(state)) return std::unexpected(std::move(*failed));
    // Errors noted while writing do not stop the pass; this one test at the end turns them into a
    // failed result. It has to come after the last section and before the bytes are handed over.
    if (w_.first_error) return std::unexpected(std::move(*w_.first_error));
    // A member is not moved implicitly on return, so without std::move the whole buffer would be
    // copied.
    return std::move(w_.out);
  }

 private:
  // An absent value takes the flag alone, with no filler number after it. A present value is
  // converted to 32 bits without a range check, so T must fit.
  template <class T>
  void optional_u32(const std::optional<T>& value) {
    w_.flag(value.has_value());
    if (value) w_.u32(static_cast<std::uint32_t>(*value));
  }

  // Ids keep the order of the container, and duplicates are written as often as they occur; a
  // caller that needs a sorted or unique list must prepare it first.
  template <class Ids>
  void id_list(const Ids& ids) {
    w_.count(ids.size());
    for (const auto& id : ids) w_.u64(id.value);
  }

  // A plain model text where the layout has an optional text: empty is
  // absent.
  void text_or_absent(std::string_view text) {
    w_.flag(!text.empty());
    if (!text.empty()) w_.text(text);
  }

  void optional_text(const std::optional<std::string>& text) { w_.optional_text(text); }

  // Writes the records in the order given by store.order(), not in that of the value container, so
  // the key order is part of the bytes.
  void property_store(const model::PropertyStore& store) {
    // The count goes out before the records are walked, so it is a promise that the check after
    // the loop has to confirm.
    w_.count(store.values().size());
    std::size_t written = 0;
    for (const model::PropertyText& key : store.order()) {
      const model::PropertyValue* value = store.get(key.view());
      // A key in the order list that has no value writes nothing and is not counted as written.
      if (value == nullptr) continue;
      w_.key_text(key.view());
      write_native_property_value(w_, *value);
      ++written;
    }
    // With three values but only two of them named in the order, the count says 3 and two records
    // follow; a reader would then take the next section for the third. The disagreement is
    // recorded so that encode returns an error instead of such bytes.
    if (written != store.values().size()) {
      w_.record(PickleError::InvalidArchive{"native property record count disagreement"});
    }
  }

  void text_map(const model::ConformerProps& props) {
    w_.count(props.size());
    for (const auto& [key, value] : props) {
      w_.key_text(key.view());
      w_.text(value.view());
    }
  }

  void atom(const model::Atom& atom) {
    const model::AtomProperties& body = atom.body;
    w_.u64(atom.id.value);
    w_.u8(atom.atomic_number);
    // The signed charge is stored as its two's complement byte: -1 becomes 255 and +1 stays 1. A
    // reader has to convert it back to a signed type.
    w_.u8(static_cast<std::uint8_t>(body.formal_charge));
    w_.flag(body.isotope.has_value());
    if (body.isotope) w_.u16(*body.isotope);
    write_atom_stereo_fields(w_, body);
    w_.count(body.tracked_isotopic_hydrogens.size());
    for (const std::uint16_t mass : body.tracked_isotopic_hydrogens) w_.u16(mass);
    // A negative implicit valence means that none is held. Unlike the optional fields around it,
    // this one always takes both bytes: -1 gives flag 0 and a 0, a valence of 0 gives flag 1 and a
    // 0, so only the flag tells the two apart.
    const std::int8_t implicit = body.source_valence_facts.implicit_valence;
    w_.flag(implicit >= 0);
    w_.u8(implicit >= 0 ? static_cast<std::uint8_t>(implicit) : 0);
    w_.u64(body.temporary_flags);
    property_store(body.props);
    w_.flag(body.pdb_residue_info.has_value());
    // The name is bound to the optional itself, so the condition asks whether residue information
    // is present, not whether a field in it is set.
    if (const auto& info = body.pdb_residue_info) {
      w_.checked_text(info->atom_name);
      w_.u32(static_cast<std::uint32_t>(info->serial_number));
      w_.checked_text(info->alt_loc);
      w_.checked_text(info->residue_name);
      w_.u32(static_cast<std::uint32_t>(info->residue_number));
      w_.checked_text(info->chain_id);
      w_.checked_text(info->insertion_code);
      w_.f64(info->occupancy);
      w_.f64(info->temp_factor);
      w_.flag(info->is_hetero_atom);
      w_.u32(info->secondary_structure);
      w_.u32(info->segment_number);
      w_.checked_text(info->monomer_class.view());
    }
    w_.flag(body.template_attachment_order.has_value());
    if (const auto& order = body.template_attachment_order) {
      w_.count(order->entries.size());
      for (const model::TemplateAttachment& entry : order->entries) {
        w_.u64(entry.target.value);
        w_.checked_text(entry.label);
      }
    }
  }

  void bond(const model::Bond& bond) {
    w_.u64(bond.id.value);
    w_.u64(bond.begin.value);
    w_.u64(bond.end.value);
    write_bond_kind_fields(w_, bond);
    // Stereo reference atoms are written only as a pair; a list of any other length is written as
    // absent, with the flag alone.
    const bool pair = bond.stereo_atoms.size() == 2;
    w_.flag(pair);
    if (pair) {
      w_.u64(bond.stereo_atoms[0].value);
      w_.u64(bond.stereo_atoms[1].value);
    }
    w_.flag(bond.unknown_stereo);
    w_.u64(bond.temporary_flags);
    property_store(bond.properties);
  }

  // The 2D and 3D conformers go out as two separate lists, which by themselves do not tell how the
  // two kinds alternated. The occurrence order written at the end carries that.
  void coordinates(const model::CoordinateBlock& block) {
    if (const auto& order = block.source_conformer_order) {
      // An entry of 0 stands for a 2D conformer and any other value for a 3D one. The order {0, 1,
      // 0} thus needs two 2D conformers and one 3D; any other split is recorded as an error,
      // though writing goes on.
      const auto two_d = static_cast<std::size_t>(std::ranges::count(*order, 0));
      if (two_d != block.conformers_2d.size() ||
          order->size() - two_d != block.conformers_3d.size()) {
        w_.record(PickleError::InvalidArchive{"native conformer occurrence order disagreement"});
      }
    }
    w_.count(block.conformers_2d.size());
    for (const model::Conformer2D& conformer : block.conformers_2d) {
      w_.u64(conformer.id);
      w_.count(conformer.coordinates.size());
      for (const auto& point : conformer.coordinates) {
        w_.f64(point[0]);
        w_.f64(point[1]);
      }
      text_map(conformer.props);
    }
    w_.count(block.conformers_3d.size());
    for (const model::Conformer3D& conformer : block.conformers_3d) {
      w_.u64(conformer.id);
      w_.count(conformer.coordinates.size());
      write_points(w_, conformer.coordinates);
      w_.flag(conformer.is_3d);
      text_map(conformer.props);
    }
    w_.flag(block.source_coordinate_dim.has_value());
    if (block.source_coordinate_dim) w_.u8(static_cast<std::uint8_t>(*block.source_coordinate_dim));
    w_.flag(block.source_conformer_order.has_value());
    if (const auto& order = block.source_conformer_order) {
      w_.count(order->size());
      for (const std::uint8_t entry : *order) w_.u8(entry);
    }
  }

  void sgroup(const model::SubstanceGroup& group) {
    w_.u64(group.id.value);
    optional_u32(group.orvane_sequence_id);
    optional_u32(group.external_id);
    w_.u8(static_cast<std::uint8_t>(group.kind.code));
    // The text follows for the Generic code only and has no flag, so a reader must look at the
    // code to know whether a text comes next. The Unknown codes of connection and bracket style
    // below work the same way.
    if (group.kind.code == model::SubstanceGroupKindCode::Generic) w_.text(group.kind.generic_text);
    id_list(group.atoms);
    id_list(group.bonds);
    // The sparse role record: the group's bonds in ascending order, once
    // each, those with a role.
    std::vector<model::BondId> sorted = group.bonds;
    // std::unique removes only neighbouring duplicates, so the sort must come first. Both act on a
    // copy, since the group's own bond order has already been written. Bonds {7, 3, 7} become {3,
    // 7}, and if only 7 has a role, one record is written.
    std::ranges::sort(sorted);
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // The roles are gathered before anything is written because their count has to precede them. A
    // role whose bond is not in the group's bond list is left out.
    std::vector<std::pair<model::BondId, model::SGroupBondRole>> roles;
    for (const model::BondId bond : sorted) {
      if (const auto found = group.bond_roles.find(bond); found != group.bond_roles.end()) {
        roles.emplace_back(bond, found->second);
      }
    }
    w_.count(roles.size());
    for (const auto& [bond, role] : roles) {
      w_.u64(bond.value);
      w_.u8(static_cast<std::uint8_t>(role));
    }
    id_list(group.head_crossing_bonds);
    id_list(group.crossing_bond_correspondence);
    id_list(group.parent_atoms);
    w_.flag(group.parent.has_value());
    if (group.parent) w_.u64(group.parent->value);
    optional_text(group.label);
    w_.flag(group.connection.has_value());
    if (const auto& connection = group.connection) {
      w_.u8(static_cast<std::uint8_t>(connection->code));
      if (connection->code == model::SGroupConnectionCode::Unknown) {
        w_.text(connection->unknown_text);
      }
    }
    optional_text(group.subtype);
    w_.flag(group.bracket_style.has_value());
    if (const auto& style = group.bracket_style) {
      w_.u8(static_cast<std::uint8_t>(style->code));
      if (style->code == model::SGroupBracketStyleCode::Unknown) w_.text(style->unknown_text);
    }
    write_sgroup_class_fields(w_, group, TextForm::AsHeld);
    w_.flag(group.display.has_value());
    if (const auto& display = group.display) {
      w_.count(display->brackets.size());
      for (const model::SGroupBracket& bracket : display->brackets) {
        for (const auto& point : bracket.points) {
          for (const double v : point) w_.f64(v);
        }
      }
      write_sgroup_display_tail(w_, *display, TextForm::AsHeld);
    }
    w_.flag(group.data.has_value());
    if (const auto& data = group.data) {
      write_sgroup_data_texts(w_, *data, TextForm::AsHeld);
      w_.count(data->values.size());
      for (const std::string& value : data->values) w_.text(value);
    }
    w_.count(group.attach_points.size());
    for (const model::SGroupAttachPoint& point : group.attach_points) {
      w_.u64(point.atom.value);
      w_.flag(point.leaving_atom.has_value());
      if (point.leaving_atom) w_.u64(point.leaving_atom->value);
      text_or_absent(point.label);
      // An order of 0 means no order and is written as the flag alone.
      w_.flag(point.order != 0);
      if (point.order != 0) w_.u32(point.order);
    }
    w_.count(group.cstates.size());
    for (const model::SGroupCState& state : group.cstates) {
      w_.u64(state.bond.value);
      for (const double v : state.vector) w_.f64(v);
    }
    property_store(group.props);
    w_.count(group.data_fields.size());
    for (const model::PropertyText& field : group.data_fields) w_.text(field.view());
  }

  void properties(const model::MoleculeProperties& properties) {
    w_.flag(properties.name.has_value());
    if (properties.name) w_.text(properties.name->view());
    property_store(properties.props);
    w_.count(properties.sdf_data_fields.size());
    for (const auto& [name, value] : properties.sdf_data_fields) {
      w_.text(name.view());
      w_.text(value.view());
    }
    w_.count(properties.sdf_property_lists.size());
    for (const model::SdfPropertyList& list : properties.sdf_property_lists) {
      w_.u8(static_cast<std::uint8_t>(list.target));
      w_.text(list.name.view());
      w_.count(list.values.size());
      // Each entry has its own flag, so a gap keeps its place: a present, an absent and a present
      // value give a count of 3 and the flags 1, 0, 1, with a value after each 1.
      for (const auto& value : list.values) {
        w_.flag(value.has_value());
        if (value) write_native_property_value(w_, *value);
      }
    }
  }

  // Returns an error as soon as a ring body cannot be written, and an empty optional on success.
  std::optional<PickleError> derived(const DecodedMoleculeState& state) {
    const DerivedPart& part = state.derived;
    w_.flag(part.explicit_validity);
    if (part.explicit_validity) w_.u16(part.validity_bits);
    // Each slot is a pointer to an optional: *slot is the optional, **slot the ring information in
    // it. An absent slot writes only its flag, and the primary rings must stay ahead of the
    // secondary ones, as nothing else tells them apart.
    for (const auto* slot : {&part.primary_rings, &part.secondary_rings}) {
      w_.flag(slot->has_value());
      if (!*slot) continue;
      const core::RingInfo& info = **slot;
      w_.count(info.atom_members.size());
      w_.count(info.bond_members.size());
      if (auto failed = write_ring_info_body(w_, info)) return failed;
    }
    w_.flag(part.valence.has_value());
    if (const auto& valence = part.valence) {
      // Each list has its own count; the two lengths are not compared here.
      w_.count(valence->explicit_valence.size());
      for (const std::uint32_t v : valence->explicit_valence) w_.u32(v);
      w_.count(valence->implicit_hydrogens.size());
      for (const std::uint32_t v : valence->implicit_hydrogens) w_.u32(v);
    }
    w_.flag(part.legacy_flag_a);
    w_.flag(part.legacy_flag_b);
    return std::nullopt;
  }

  // Holds both the growing output and the first recorded error, which encode examines at the end.
  PayloadWriter w_;
};

}  // namespace

// Each call makes a fresh encoder, so neither bytes nor errors carry over from one state to the
// next.
std::expected<std::vector<std::uint8_t>, PickleError> encode_raw4_from_decoded(
    const DecodedMoleculeState& state) {
  return Raw4Encoder().encode(state);
}

}  // namespace tarvex::archive
