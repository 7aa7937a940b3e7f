// The canonical state section of archive 1.2 (versions 1 and 2): what a
// legacy payload loses (typed properties, temporary flags, residue records,
// template attachment orders, every conformer, substance group geometry,
// stereo group write ids, typed SD list values, the source conformer order)
// and the derived-validity bits and ring extents, read into the state decoded
// from the legacy payload and the derived1 section.
#include <algorithm>
#include <set>

#include "archive/canonical_state.hpp"
#include "archive/payload_codec.hpp"
#include "archive/wire_codec.hpp"
#include "model/template_attachment.hpp"

namespace tarvex::archive {
namespace {

constexpr std::string_view kComputedKey = model::computed_props_key;

// Walks the payload once, in a fixed order, and writes into a state that the legacy payload has
// already filled. Atoms, bonds and groups are updated in place, so a failed read can leave the
// state partly old and partly new; callers should not use it after an error.
class CanonicalStateReader {
 public:
  CanonicalStateReader(std::span<const std::uint8_t> payload, std::uint16_t version,
                       DecodedMoleculeState& state)
      : r_(payload), version_(version), state_(state) {}

  // The check of the whole state comes last because it needs the values from every part of the
  // payload. A read error is returned before that check is tried.
  std::expected<void, PickleError> read() {
    if (!body()) return std::unexpected(r_.take_error());
    if (auto valid = validate_decoded_state(state_); !valid) {
      return std::unexpected(std::move(valid.error()));
    }
    return {};
  }

 private:
  // Kinds 0 to 5: there is no StringVector here.
  bool property_value(model::PropertyValue& out) {
    std::uint8_t kind = 0;
    if (!r_.u8(kind)) return false;
    // Kinds above 5 stop here, so the default case below is reached by kind 5 alone, the boolean.
    if (kind > 5) return r_.fail(PickleError::InvalidEnumValue{kind, "PropertyValue"});
    switch (kind) {
      case 0: {
        std::string text;
        if (!r_.text(text)) return false;
        out = model::PropertyValue::string(model::PropertyText(std::move(text)));
        return true;
      }
      case 1: {
        std::int32_t v = 0;
        if (!r_.i32(v)) return false;
        out = model::PropertyValue::int32(v);
        return true;
      }
      case 2: {
        std::uint32_t v = 0;
        if (!r_.u32(v)) return false;
        out = model::PropertyValue::uint32(v);
        return true;
      }
      case 3: {
        std::uint32_t count = 0;
        // The 4 is the size in bytes of one i32 element. The vector is sized only after the count
        // has been accepted.
        if (!r_.bounded_count(count, 4)) return false;
        std::vector<std::int32_t> values(count);
        for (std::int32_t& v : values) {
          if (!r_.i32(v)) return false;
        }
        out = model::PropertyValue::int_vector(std::move(values));
        return true;
      }
      case 4: {
        double v = 0.0;
        if (!r_.f64(v)) return false;
        out = model::PropertyValue::float64(v);
        return true;
      }
      default: {
        bool v = false;
        if (!r_.flag(v)) return false;
        out = model::PropertyValue::boolean(v);
        return true;
      }
    }
  }

  // An ordered property list into a new store, the computed names gathered
  // into "__computedProps".
  bool property_list(model::PropertyStore& out, std::string_view empty_key_text) {
    std::uint32_t count = 0;
    if (!r_.bounded_count(count, 6)) return false;
    std::vector<std::pair<std::string, model::PropertyValue>> entries;
    entries.reserve(reserve_cap(count, sizeof(entries[0])));
    std::vector<model::PropertyText> computed;
    std::set<std::string> seen;
    for (std::uint32_t i = 0; i < count; ++i) {
      // The names refer to the entry inside the vector, so they hold until the next emplace_back,
      // which may move the entries.
      auto& [key, value] = entries.emplace_back();
      if (!r_.text(key)) return false;
      // The set finds a repeated name here because the result of the store's insert is ignored
      // further down. A second "a" in one list is an error, not an overwrite.
      if (key.empty() || !seen.insert(key).second) {
        return r_.fail(PickleError::InvalidArchive{"empty or duplicate ordered property name"});
      }
      bool is_computed = false;
      if (!property_value(value) || !r_.flag(is_computed)) return false;
      if (is_computed) computed.emplace_back(key);
    }
    if (!computed.empty()) {
      const auto reserved = std::ranges::find_if(
          entries, [](const auto& entry) { return entry.first == kComputedKey; });
      if (reserved != entries.end()) {
        reserved->second = model::PropertyValue::string_vector({});
      } else {
        entries.emplace_back(std::string(kComputedKey),
                             model::PropertyValue::string_vector(std::move(computed)));
      }
    }
    // The store is built apart and moved to out at the end, so a list that fails leaves the old
    // properties of that atom or bond in place. Entries go in by payload order.
    model::PropertyStore store;
    for (auto& [key, value] : entries) {
      if (key.empty()) return r_.fail(PickleError::InvalidMolecule{std::string(empty_key_text)});
      (void)store.insert(model::PropertyText(std::move(key)), std::move(value));
    }
    out = std::move(store);
    return true;
  }

  // The text pairs of a conformer: at most 1,000,000, no key twice.
  bool text_pairs(model::ConformerProps& out) {
    std::uint32_t count = 0;
    if (!r_.u32(count)) return false;
    // A count equal to the limit passes. No memory is reserved from the count; the map grows as
    // pairs are read. An empty key is not refused here, unlike in property_list.
    if (count > kPayloadCountLimit) return r_.fail(PickleError::StringTooLong{count});
    out.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string key;
      std::string value;
      if (!r_.text(key) || !r_.text(value)) return false;
      if (!out.emplace(model::PropertyText(std::move(key)), model::PropertyText(std::move(value)))
               .second) {
        return r_.fail(PickleError::InvalidArchive{"duplicate property name"});
      }
    }
    return true;
  }

  // Reads the row count of a conformer and requires one row per atom. With 6 atoms, a count of 5
  // fails with DataLengthMismatch holding 6 and 5. The rows themselves are left for the caller to
  // read.
  bool matching_rows(std::size_t element_size) {
    std::uint32_t count = 0;
    if (!r_.bounded_count(count, element_size)) return false;
    const std::uint64_t atoms = state_.topology.atoms.size();
    if (count != atoms) return r_.fail(PickleError::DataLengthMismatch{atoms, count});
    return true;
  }

  // An empty slot reads no bytes, so the layout of the payload depends on which ring caches the
  // state already holds. The extents come as atoms first, then bonds.
  bool ring_extents(std::optional<core::RingInfo>& slot) {
    if (!slot) return true;
    std::uint32_t atom_extent = 0;
    std::uint32_t bond_extent = 0;
    if (!r_.u32(atom_extent) || !r_.u32(bond_extent)) return false;
    // With 6 atoms and 6 bonds, extents of 6 and 6 fit and 7 does not. Smaller extents are
    // allowed, but a cache that is not initialized must have 0 for both.
    const bool fits = atom_extent <= state_.topology.atoms.size() &&
                      bond_extent <= state_.topology.bonds.size() &&
                      (slot->initialized || (atom_extent == 0 && bond_extent == 0));
    if (!fits) {
      return r_.fail(PickleError::InvalidArchive{
          "ring cache extents exceed topology or uninitialized state"});
    }
    // The extents cannot just be set on the existing cache: its rings are unpacked into nested
    // lists and the cache is rebuilt from them with the new counts, so restore_ring_info can
    // refuse a combination that does not hold together.
    core::StoredRingInfo stored;
    stored.initialized = slot->initialized;
    stored.find_type = slot->find_type;
    stored.atom_count = atom_extent;
    stored.bond_count = bond_extent;
    stored.atom_rings = slot->atom_rings.to_nested();
    stored.bond_rings = slot->bond_rings.to_nested();
    stored.atom_ring_families = slot->atom_ring_families.to_nested();
    stored.bond_ring_families = slot->bond_ring_families.to_nested();
    stored.relevant_cycle_count = slot->relevant_cycle_count;
    stored.fused_rings = std::move(slot->fused_rings);
    stored.num_fused_bonds = std::move(slot->num_fused_bonds);
    auto restored = core::restore_ring_info(std::move(stored));
    if (!restored) return r_.fail(PickleError::InvalidMolecule{std::string(restored.error())});
    slot = std::move(*restored);
    return true;
  }

  // The n-th record completes the n-th atom, as records carry no atom number. For each atom the
  // order is properties, temporary flags, then the optional residue record and the optional
  // attachment order, each led by a presence flag.
  bool atoms() {
    model::TopologyBlock& topology = state_.topology;
    if (!r_.exact_count(topology.atoms.size())) return false;
    for (model::Atom& atom : topology.atoms) {
      model::AtomProperties& body = atom.body;
      if (!property_list(body.props, "atom property key cannot be empty") ||
          !r_.u64(body.temporary_flags)) {
        return false;
      }
      bool present = false;
      if (!r_.flag(present)) return false;
      // Cleared before the flag is acted on, so a residue record from the legacy payload does not
      // survive when this section says there is none.
      body.pdb_residue_info.reset();
      if (present) {
        model::AtomPdbResidueInfo info;
        std::string monomer;
        // The chain stops at the first failed read, and its order is the order of the fields in
        // the payload. Moving one call would shift the fields after it.
        if (!r_.text(info.atom_name) || !r_.i32(info.serial_number) || !r_.text(info.alt_loc) ||
            !r_.text(info.residue_name) || !r_.i32(info.residue_number) ||
            !r_.text(info.chain_id) || !r_.text(info.insertion_code) ||
            !r_.f64(info.occupancy) || !r_.f64(info.temp_factor) ||
            !r_.flag(info.is_hetero_atom) || !r_.u32(info.secondary_structure) ||
            !r_.u32(info.segment_number) || !r_.text(monomer)) {
          return false;
        }
        info.monomer_class = model::PropertyText(std::move(monomer));
        body.pdb_residue_info = std::move(info);
      }
      if (!r_.flag(present)) return false;
      // As with the residue record, an order decoded earlier is dropped even when the flag is
      // false.
      body.template_attachment_order.reset();
      if (present) {
        std::uint32_t count = 0;
        // The 8 stands for the smallest entry: a 4-byte target and the length of a label.
        if (!r_.bounded_count(count, 8)) return false;
        std::vector<model::TemplateAttachment> entries;
        entries.reserve(reserve_cap(count, sizeof(model::TemplateAttachment)));
        for (std::uint32_t i = 0; i < count; ++i) {
          std::uint32_t target = 0;
          model::TemplateAttachment& entry = entries.emplace_back();
          if (!r_.u32(target) || !r_.text(entry.label)) return false;
          entry.target = model::AtomId(target);
        }
        // The entries are judged as a whole once all are read; a refusal is reported as
        // InvalidMolecule with the message of the model's own rule.
        auto order = model::template_attachment_order_from_entries(std::move(entries));
        if (!order) return r_.fail(PickleError::InvalidMolecule{order.error().message()});
        body.template_attachment_order = std::move(*order);
      }
    }
    return true;
  }

  // Bonds are matched by position like atoms, and carry just properties and temporary flags.
  bool bonds() {
    model::TopologyBlock& topology = state_.topology;
    if (!r_.exact_count(topology.bonds.size())) return false;
    for (model::Bond& bond : topology.bonds) {
      if (!property_list(bond.properties, "bond property key cannot be empty") ||
          !r_.u64(bond.temporary_flags)) {
        return false;
      }
    }
    return true;
  }

  // Replaces the conformers of the legacy payload with the full lists stored here, 2D first and
  // then 3D. It relies on the atom count of the topology for the number of rows.
  bool conformers() {
    model::CoordinateBlock& coordinates = state_.coordinates;
    std::uint32_t count = 0;
    if (!r_.bounded_count(count, 12)) return false;
    std::vector<model::Conformer2D> two_d;
    two_d.reserve(reserve_cap(count, sizeof(model::Conformer2D)));
    for (std::uint32_t i = 0; i < count; ++i) {
      model::Conformer2D& conformer = two_d.emplace_back();
      // A 2D row is two f64 values, 16 bytes, so a conformer of 3 atoms has 48 bytes of
      // coordinates.
      if (!r_.u64(conformer.id) || !matching_rows(16)) return false;
      // Sized after matching_rows has confirmed the count, so a wrong row count is refused before
      // this memory is taken.
      conformer.coordinates.resize(state_.topology.atoms.size());
      for (auto& point : conformer.coordinates) {
        if (!r_.f64(point[0]) || !r_.f64(point[1])) return false;
      }
      if (!text_pairs(conformer.props)) return false;
    }
    // The same variable now takes the number of 3D conformers. The minimum is one byte above the
    // 2D one because each record also has the is_3d flag.
    if (!r_.bounded_count(count, 13)) return false;
    std::vector<model::Conformer3D> three_d;
    three_d.reserve(reserve_cap(count, sizeof(model::Conformer3D)));
    for (std::uint32_t i = 0; i < count; ++i) {
      model::Conformer3D& conformer = three_d.emplace_back();
      if (!r_.u64(conformer.id) || !matching_rows(24)) return false;
      conformer.coordinates.resize(state_.topology.atoms.size());
      for (auto& point : conformer.coordinates) {
        if (!r_.f64(point[0]) || !r_.f64(point[1]) || !r_.f64(point[2])) return false;
      }
      if (!r_.flag(conformer.is_3d) || !text_pairs(conformer.props)) return false;
    }
    // Both lists are stored together after both have been read, so a failure in the 3D part leaves
    // the earlier conformers as they were.
    coordinates.conformers_2d = std::move(two_d);
    coordinates.conformers_3d = std::move(three_d);
    return true;
  }

  // A count of zero is valid and gives an empty list. The numbers are stored as read and are not
  // compared with the bond count here.
  bool bond_list(std::vector<model::BondId>& out) {
    std::uint32_t count = 0;
    if (!r_.bounded_count(count, 4)) return false;
    out.clear();
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t v = 0;
      if (!r_.u32(v)) return false;
      out.emplace_back(v);
    }
    return true;
  }

  bool substance_groups() {
    auto& groups = state_.topology.substance_groups;
    if (!r_.exact_count(groups.size())) return false;
    for (model::SubstanceGroup& group : groups) {
      bool display = false;
      if (!r_.flag(display)) return false;
      // The flag must agree with the group from the legacy payload. This also protects the write
      // to group.display below, which needs a display to exist.
      if (display != group.display.has_value()) {
        return r_.fail(PickleError::InvalidArchive{"display presence mismatch"});
      }
      if (display) {
        std::uint32_t count = 0;
        // One bracket takes 72 bytes, which is nine f64 values.
        if (!r_.bounded_count(count, 72)) return false;
        std::vector<model::SGroupBracket> brackets(count);
        for (model::SGroupBracket& bracket : brackets) {
          for (auto& point : bracket.points) {
            for (double& v : point) {
              if (!r_.f64(v)) return false;
            }
          }
        }
        group.display->brackets = std::move(brackets);
      }
      std::uint32_t count = 0;
      // One state is a u32 bond number and three f64 values: 4 + 24 = 28 bytes.
      if (!r_.bounded_count(count, 28)) return false;
      std::vector<model::SGroupCState> cstates(count);
      for (model::SGroupCState& state : cstates) {
        std::uint32_t bond = 0;
        if (!r_.u32(bond) || !r_.f64(state.vector[0]) || !r_.f64(state.vector[1]) ||
            !r_.f64(state.vector[2])) {
          return false;
        }
        state.bond = model::BondId(bond);
      }
      std::vector<model::BondId> head;
      std::vector<model::BondId> correspondence;
      if (!bond_list(head) || !bond_list(correspondence)) return false;
      // The three lists are applied after all of them have been read. Each call takes the group by
      // move and hands it back, so the result must be assigned before the next call uses it.
      group = model::sgroup_with_cstates(std::move(group), std::move(cstates));
      group = model::sgroup_with_head_crossing_bonds(std::move(group), std::move(head));
      group = model::sgroup_with_crossing_bond_correspondence(std::move(group),
                                                              std::move(correspondence));
    }
    return true;
  }

  // Supplies the write id for each group by position; the other fields of the group stay as
  // decoded.
  bool stereo_groups() {
    auto& groups = state_.topology.stereo_groups;
    if (!r_.exact_count(groups.size())) return false;
    for (model::StereoGroup& group : groups) {
      if (!r_.u32(group.write_id)) return false;
    }
    return true;
  }

  // Only the typed list values come from this section. Name, properties and data fields are
  // carried over from the state into a new object, which then replaces the old one.
  bool molecule_properties() {
    model::MoleculeProperties& old = state_.properties;
    if (!r_.exact_count(old.sdf_property_lists.size())) return false;
    model::MoleculeProperties rebuilt;
    rebuilt.name = old.name;
    // Going through order() keeps the properties in their original sequence in the rebuilt store.
    for (const model::PropertyText& key : old.props.order()) {
      if (key.empty()) {
        return r_.fail(PickleError::InvalidMolecule{"property key must not be empty"});
      }
      (void)rebuilt.props.insert(key, *old.props.get(key.view()));
    }
    rebuilt.sdf_data_fields = old.sdf_data_fields;
    for (const model::SdfPropertyList& stored : old.sdf_property_lists) {
      std::uint8_t target = 0;
      std::string name;
      std::uint32_t count = 0;
      if (!r_.code(target, 2, "SdfPropertyListTarget") || !r_.text(name) ||
          !r_.bounded_count(count, 1)) {
        return false;
      }
      // The payload repeats the target, name and value count of each list so that the two copies
      // can be compared. A stored list of 4 values met by a count of 3 is refused before a value
      // is read.
      if (target != static_cast<std::uint8_t>(stored.target) || name != stored.name.view() ||
          count != stored.values.size()) {
        return r_.fail(PickleError::InvalidArchive{"SDF property list carrier mismatch"});
      }
      model::SdfPropertyList list{stored.target, stored.name, {}};
      list.values.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        bool present = false;
        if (!r_.flag(present)) return false;
        // A missing value still takes a place in the list, so the values after it keep their
        // positions.
        if (!present) {
          list.values.emplace_back(std::nullopt);
          continue;
        }
        model::PropertyValue value;
        if (!property_value(value)) return false;
        list.values.emplace_back(std::move(value));
      }
      rebuilt.sdf_property_lists.push_back(std::move(list));
    }
    // Assigned last because the loops above read from the old object, and stored refers to an
    // element inside it.
    old = std::move(rebuilt);
    return true;
  }

  bool conformer_order() {
    model::CoordinateBlock& coordinates = state_.coordinates;
    // Cleared before the version is looked at, so a version 1 section leaves no order, whatever
    // the state held before.
    coordinates.source_conformer_order.reset();
    if (version_ != 2) return true;
    bool present = false;
    if (!r_.flag(present)) return false;
    if (!present) return true;
    std::uint32_t count = 0;
    if (!r_.bounded_count(count, 1)) return false;
    std::vector<std::uint8_t> order(count);
    for (std::uint8_t& entry : order) {
      std::uint8_t code = 0;
      if (!r_.u8(code)) return false;
      // The payload gives the dimension itself, 2 or 3, which is turned into the model's own
      // constants. Other codes are an error.
      if (code != 2 && code != 3) {
        return r_.fail(PickleError::InvalidEnumValue{code, "CoordinateDimension"});
      }
      entry = code == 2 ? model::kConformerOrder2D : model::kConformerOrder3D;
    }
    coordinates.source_conformer_order = std::move(order);
    return true;
  }

  // This sequence is the layout of the payload. Each part starts where the one before it stopped,
  // so no part can be moved or skipped.
  bool body() {
    DerivedPart& derived = state_.derived;
    if (!r_.u16(derived.validity_bits)) return false;
    // Records that the validity bits were read from the archive.
    derived.explicit_validity = true;
    if (!ring_extents(derived.primary_rings) || !ring_extents(derived.secondary_rings)) {
      return false;
    }
    if (!atoms() || !bonds() || !conformers() || !substance_groups() || !stereo_groups() ||
        !molecule_properties() || !conformer_order()) {
      return false;
    }
    // Bytes left over are an error, so a payload must be used up exactly by the parts above.
    if (r_.remaining() != 0) {
      return r_.fail(PickleError::InvalidArchive{"trailing canonical state bytes"});
    }
    return true;
  }

  PayloadReader r_;
  std::uint16_t version_;
  DecodedMoleculeState& state_;
};

}  // namespace

std::expected<void, PickleError> read_canonical_state(std::span<const std::uint8_t> payload,
                                                      std::uint16_t version,
                                                      DecodedMoleculeState& state) {
  // The version changes one thing: the conformer order is read for version 2 and for no other
  // number.
  return CanonicalStateReader(payload, version, state).read();
}

}  // namespace tarvex::archive
