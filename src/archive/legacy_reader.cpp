// Reading the legacy molecule payload, versions 1 to 3.
#include <algorithm>
#include <map>
#include <set>

#include "archive/enum_codes.hpp"
#include "archive/legacy_payload.hpp"
#include "archive/payload_codec.hpp"
#include "archive/wire_codec.hpp"

namespace tarvex::archive {
namespace {

using TextMap = std::map<std::string, std::string>;
using NameSet = std::set<std::string>;

// Entries under this key get special handling in entity_properties, because version 3 also lists
// computed names separately.
constexpr std::string_view kLegacyReadComputedKey = model::computed_props_key;

// Legacy bond order codes are the archive's bond order codes.
model::BondOrder legacy_bond_order(std::uint8_t code) { return kBondOrderFromArchive[code]; }

// A single-use reader: body() consumes the payload front to back and finish() builds the result.
// The format is untagged, so the order of the read calls is the layout, and swapping two of them
// misreads everything after. Methods return false on failure and leave the error in r_, from which
// it is taken once at the top.
class LegacyReader {
 public:
  explicit LegacyReader(std::span<const std::uint8_t> payload) : r_(payload) {}

  std::expected<LegacyPayload, PickleError> read() {
    if (!body()) return std::unexpected(r_.take_error());
    return finish();
  }

 private:
  // 65535 passes and 65536 fails. The payload stores these values in 32 bits while the model keeps
  // 16, so the check must come before the narrowing cast.
  bool fits_u16(std::uint32_t value) {
    if (value <= 0xFFFF) return true;
    return r_.fail(PickleError::InvalidMolecule{"out of range integral type conversion attempted"});
  }
  template <class Id>
  bool id_list(std::vector<Id>& out) {
    std::uint32_t count = 0;
    if (!r_.bounded_count(count, 1)) return false;
    out.clear();
    // The count comes from the payload, so the reservation goes through reserve_cap instead of
    // using it directly. The vector still grows to the full count if the entries are really there.
    out.reserve(reserve_cap(count, sizeof(Id)));
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t v = 0;
      if (!r_.u32(v)) return false;
      out.emplace_back(v);
    }
    return true;
  }
  bool query_marker() {
    std::uint8_t marker = 0;
    if (!r_.u8(marker)) return false;
    // Only 0 is accepted. A 1 is a well-formed marker for query state, which this reader does not
    // take, so it gets its own message; anything from 2 up is reported as a bad bool.
    if (marker == 1) {
      return r_.fail(PickleError::InvalidMolecule{"query state in concrete molecule payload"});
    }
    if (marker != 0) return r_.fail(PickleError::InvalidEnumValue{marker, "bool"});
    return true;
  }

  // The text property map: at most 1,000,000 entries, no key twice.
  bool text_map(TextMap& out) {
    std::uint32_t count = 0;
    if (!r_.u32(count)) return false;
    // Tested before any entry is read, so an oversized count fails at once. A count equal to the
    // limit still passes.
    if (count > kPayloadCountLimit) return r_.fail(PickleError::StringTooLong{count});
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string key;
      std::string value;
      if (!r_.text(key) || !r_.text(value)) return false;
      // emplace leaves the first entry in place and reports false for a repeated key. An empty key
      // is accepted here; entity_properties and sgroup test for it, each with its own message.
      if (!out.emplace(std::move(key), std::move(value)).second) {
        return r_.fail(PickleError::InvalidArchive{"duplicate property name"});
      }
    }
    return true;
  }

  bool computed_names(NameSet& out) {
    // Only version 3 stores this list. For versions 1 and 2 no byte may be consumed, and the set
    // stays empty, which later code treats as having no computed names.
    if (version_ != 3) return true;
    std::uint32_t count = 0;
    if (!r_.u32(count)) return false;
    if (count > kPayloadCountLimit) {
      return r_.fail(PickleError::InvalidArchive{"unreasonable computed-property count: " +
                                                 std::to_string(count)});
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string name;
      if (!r_.text(name)) return false;
      if (!out.insert(std::move(name)).second) {
        return r_.fail(PickleError::InvalidArchive{"duplicate computed property name"});
      }
    }
    return true;
  }

  // The entity's properties from its text map and computed names, with the
  // "__computedProps" entry combined as the payload stated it, put into
  // `store`; and its LegacyExtra.
  bool entity_properties(TextMap map, NameSet names, std::string label,
                         std::string_view empty_key_text, model::PropertyStore& store) {
    // Each computed name must also have a value in the same map. The reverse does not hold: map
    // entries without a matching name are ordinary properties.
    for (const std::string& name : names) {
      if (!map.contains(name)) {
        return r_.fail(PickleError::InvalidArchive{"computed property name without value"});
      }
    }
    LegacyExtra extra;
    extra.label = std::move(label);
    // The set iterates in ascending byte order, which is the order LegacyExtra promises, whatever
    // order the payload used.
    extra.computed_names.assign(names.begin(), names.end());
    std::vector<std::pair<std::string, model::PropertyValue>> entries;
    // One more slot than the map needs, for the computed-names entry that may be appended below.
    entries.reserve(map.size() + 1);
    for (auto& [key, value] : map) {
      entries.emplace_back(key,
                           model::PropertyValue::string(model::PropertyText(std::move(value))));
    }
    const auto carried = std::ranges::find_if(
        entries, [](const auto& entry) { return entry.first == kLegacyReadComputedKey; });
    if (carried != entries.end()) {
      extra.map_carried_computed_key = true;
      if (!names.empty()) {
        extra.stored_computed_value = std::move(carried->second);
        carried->second = model::PropertyValue::string_vector({});
      }
    } else if (!names.empty()) {
      // The map has no such entry but names were listed, so one is made from them. For the names
      // "b" and "a" it holds "a", "b". When neither is present, no entry is added.
      std::vector<model::PropertyText> list(names.begin(), names.end());
      entries.emplace_back(std::string(kLegacyReadComputedKey), model::PropertyValue::string_vector(list));
    }
    for (auto& [key, value] : entries) {
      if (key.empty()) return r_.fail(PickleError::InvalidMolecule{std::string(empty_key_text)});
      (void)store.insert(model::PropertyText(std::move(key)), std::move(value));
    }
    // Extras are matched by position, so the calls must come for the atoms, then the bonds, then
    // the molecule. body() handles the first two and finish() the last.
    extras_.push_back(std::move(extra));
    return true;
  }

  std::string label(std::string_view entity, std::size_t index) const {
    return "raw" + std::to_string(version_) + " " + std::string(entity) + " " +
           std::to_string(index);
  }

  bool atom(std::size_t index, model::Atom& atom) {
    model::AtomProperties& body = atom.body;
    std::optional<std::uint32_t> isotope;
    if (!r_.u8(atom.atomic_number) || !r_.i8(body.formal_charge) || !r_.optional_number(isotope)) {
      return false;
    }
    if (isotope) {
      if (!fits_u16(*isotope)) return false;
      // A stored isotope of 0 is treated like an absent one, leaving the field at its default.
      if (*isotope != 0) body.isotope = static_cast<std::uint16_t>(*isotope);
    }
    if (!read_atom_stereo_fields(r_, body)) return false;
    std::uint32_t tracked = 0;
    if (!r_.bounded_count(tracked, 1)) return false;
    std::vector<std::uint16_t> masses;
    masses.reserve(reserve_cap(tracked, sizeof(std::uint16_t)));
    for (std::uint32_t i = 0; i < tracked; ++i) {
      std::uint32_t mass = 0;
      // Both checks run per entry, so a mass too large for 16 bits stops the read before it is
      // narrowed.
      if (!r_.u32(mass) || !fits_u16(mass)) return false;
      masses.push_back(static_cast<std::uint16_t>(mass));
    }
    body.tracked_isotopic_hydrogens = std::move(masses);
    TextMap map;
    NameSet names;
    bool residue = false;
    if (!query_marker() || !text_map(map) || !computed_names(names) || !r_.flag(residue)) {
      return false;
    }
    // Checked only after the atom's fields have been read, so a truncated atom reports the read
    // error first. Atomic number 0 passes.
    if (atom.atomic_number > 118) {
      return r_.fail(PickleError::InvalidEnumValue{atom.atomic_number, "Element"});
    }
    // The payload holds no atom ids; an atom's position is its id, and bond ends refer to it by
    // that number.
    atom.id = model::AtomId(index);
    return entity_properties(std::move(map), std::move(names), label("atom", index),
                             "atom property key cannot be empty", body.props);
  }

  bool bond(std::size_t index, model::Bond& bond) {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint8_t order = 0;
    std::uint8_t stereo = 0;
    std::uint8_t direction = 0;
    if (!r_.u32(begin) || !r_.u32(end) || !r_.code(order, 22, "BondOrder") ||
        !r_.code(stereo, 8, "BondStereo") || !r_.code(direction, 7, "BondDirection") ||
        !r_.flag(bond.is_aromatic) || !r_.flag(bond.is_conjugated)) {
      return false;
    }
    bond.id = model::BondId(index);
    bond.begin = model::AtomId(begin);
    bond.end = model::AtomId(end);
    // The limit of 22 given to code() keeps the index inside the table, which has no check of its
    // own. Archive code 14 gives Dative, for example, although the model numbers that member 17.
    bond.order = legacy_bond_order(order);
    bond.stereo = static_cast<model::BondStereo>(stereo);
    // Codes 3 and 4 trade places between archive and model, so a plain cast, as used for the
    // stereo code, would exchange two directions.
    bond.direction = bond_direction_from_code(direction);
    bool pair = false;
    if (!r_.flag(pair)) return false;
    // One flag covers both stereo atoms, so they are either both set or both left at their
    // default.
    if (pair) {
      std::uint32_t a = 0;
      std::uint32_t b = 0;
      if (!r_.u32(a) || !r_.u32(b)) return false;
      bond.stereo_atoms = {model::AtomId(a), model::AtomId(b)};
    }
    TextMap map;
    NameSet names;
    if (!r_.flag(bond.unknown_stereo) || !query_marker() || !text_map(map) ||
        !computed_names(names)) {
      return false;
    }
    return entity_properties(std::move(map), std::move(names), label("bond", index),
                             "bond property key cannot be empty", bond.properties);
  }

  bool sgroup(model::SubstanceGroup& group) {
    std::uint32_t id = 0;
    std::uint8_t code = 0;
    if (!r_.u32(id) || !r_.optional_number(group.orvane_sequence_id) ||
        !r_.optional_number(group.external_id) || !r_.code(code, 15, "SubstanceGroupKind")) {
      return false;
    }
    // Unlike atoms and bonds, a substance group carries its id in the payload, and it need not
    // equal its position.
    group.id = model::SubstanceGroupId(id);
    group.kind.code = static_cast<model::SubstanceGroupKindCode>(code);
    // Kind 14 is followed by a text that the other kinds do not have. The test must stay ahead of
    // the later reads, which reuse the same variable for other codes.
    if (code == 14 && !r_.text(group.kind.generic_text)) return false;
    std::vector<model::AtomId> atoms;
    std::vector<model::BondId> bonds;
    std::vector<model::BondId> contained;
    std::vector<model::AtomId> parents;
    if (!id_list(atoms) || !id_list(bonds) || !id_list(contained) || !id_list(parents)) {
      return false;
    }
    std::optional<std::uint32_t> parent;
    if (!r_.optional_number(parent) || !r_.optional_text(group.label) ||
        !r_.code(code, 5, "SGroupConnection")) {
      return false;
    }
    if (parent) group.parent = model::SubstanceGroupId(*parent);
    // 0 means no connection, and 1 to 4 stand for the enumeration values 0 to 3. Code 4 becomes
    // value 3 and is the one case with a text after it.
    if (code != 0) {
      model::SGroupConnection connection{static_cast<model::SGroupConnectionCode>(code - 1), {}};
      if (code == 4 && !r_.text(connection.unknown_text)) return false;
      group.connection = std::move(connection);
    }
    if (!r_.optional_text(group.subtype) || !r_.code(code, 5, "SGroupBracketStyle")) return false;
    // Same scheme as the connection: 0 for none, otherwise one above the enumeration value, with a
    // text after code 4.
    if (code != 0) {
      model::SGroupBracketStyle style{static_cast<model::SGroupBracketStyleCode>(code - 1), {}};
      if (code == 4 && !r_.text(style.unknown_text)) return false;
      group.bracket_style = std::move(style);
    }
    bool present = false;
    if (!read_sgroup_class_fields(r_, group) || !r_.flag(present)) return false;
    if (present) {
      model::SGroupDisplay display;
      std::uint32_t brackets = 0;
      if (!r_.bounded_count(brackets, 1)) return false;
      display.brackets.reserve(reserve_cap(brackets, sizeof(model::SGroupBracket)));
      for (std::uint32_t i = 0; i < brackets; ++i) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!r_.f64(x1) || !r_.f64(y1) || !r_.f64(x2) || !r_.f64(y2)) return false;
        // The payload stores two flat points per bracket, while the model's bracket has three
        // points in space. The heights and the whole third point are filled with zero.
        display.brackets.push_back({{{{x1, y1, 0.0}, {x2, y2, 0.0}, {0.0, 0.0, 0.0}}}});
      }
      if (!read_sgroup_display_tail(r_, display)) return false;
      group.display = std::move(display);
    }
    if (!read_sgroup_data(r_, group.data, 1)) return false;
    std::uint32_t points = 0;
    if (!r_.bounded_count(points, 1)) return false;
    std::vector<model::SGroupAttachPoint> attach;
    attach.reserve(reserve_cap(points, sizeof(model::SGroupAttachPoint)));
    for (std::uint32_t i = 0; i < points; ++i) {
      model::SGroupAttachPoint& point = attach.emplace_back();
      std::uint32_t atom = 0;
      std::optional<std::uint32_t> leaving;
      std::optional<std::uint32_t> order;
      if (!r_.u32(atom) || !r_.optional_number(leaving) || !r_.text_or_empty(point.label) ||
          !r_.optional_number(order)) {
        return false;
      }
      point.atom = model::AtomId(atom);
      if (leaving) point.leaving_atom = model::AtomId(*leaving);
      // An absent order and a stored 0 both end up as 0.
      point.order = order.value_or(0);
    }
    std::uint32_t states = 0;
    if (!r_.bounded_count(states, 1)) return false;
    std::vector<model::SGroupCState> cstates;
    cstates.reserve(reserve_cap(states, sizeof(model::SGroupCState)));
    for (std::uint32_t i = 0; i < states; ++i) {
      std::uint32_t bond = 0;
      double x = 0.0;
      double y = 0.0;
      if (!r_.u32(bond) || !r_.f64(x) || !r_.f64(y)) return false;
      cstates.push_back({model::BondId(bond), {x, y, 0.0}});
    }
    TextMap map;
    std::vector<std::string> fields;
    if (!text_map(map) || !r_.text_list(fields, 1)) return false;
    // The lists are attached only after the last byte of the group has been read. Each helper
    // takes the group and hands it back, so the result must be assigned again.
    group = model::sgroup_with_atoms(std::move(group), std::move(atoms));
    group = model::sgroup_with_bonds(std::move(group), std::move(bonds));
    group = model::sgroup_with_parent_atoms(std::move(group), std::move(parents));
    group = model::sgroup_with_attach_points(std::move(group), std::move(attach));
    group = model::sgroup_with_cstates(std::move(group), std::move(cstates));
    for (auto& [key, value] : map) {
      if (key.empty()) {
        return r_.fail(PickleError::InvalidMolecule{"property key must not be empty"});
      }
      (void)group.props.insert(model::PropertyText(key),
                               model::PropertyValue::string(model::PropertyText(std::move(value))));
    }
    for (std::string& field : fields) group.data_fields.emplace_back(std::move(field));
    for (const model::BondId bond : contained) {
      // The role is given only to bonds that are in the group's own list, so the bonds must be
      // attached before this loop. With bonds 2 and 5 and contained 5 and 7, bond 5 is marked and
      // 7 is passed over.
      if (std::ranges::find(group.bonds, bond) != group.bonds.end()) {
        group.bond_roles[bond] = model::SGroupBondRole::Contained;
      }
    }
    return true;
  }

  bool stereo_group(model::StereoGroup& out) {
    std::optional<std::uint32_t> id;
    std::uint8_t kind = 0;
    std::vector<model::AtomId> atoms;
    std::vector<model::BondId> bonds;
    if (!r_.optional_number(id) || !r_.code(kind, 3, "StereoGroupKind") || !id_list(atoms) ||
        !id_list(bonds)) {
      return false;
    }
    // The model's factory may refuse the combination of kind and members; its error is wrapped, so
    // the cause reaches the caller.
    auto group = model::new_stereo_group(static_cast<model::StereoGroupKind>(kind),
                                         std::move(atoms), std::move(bonds));
    if (!group) return r_.fail(PickleError::StereoGroup{std::move(group.error())});
    // Without a stored id the group keeps the one the factory gave it.
    if (id) group->id = *id;
    out = std::move(*group);
    return true;
  }

  bool body() {
    std::uint8_t version = 0;
    if (!r_.u8(version)) return false;
    if (version < 1 || version > 3) return r_.fail(PickleError::UnsupportedVersion{version});
    // Must be set before the first atom is read: computed_names() uses it to decide whether a list
    // follows, and the labels contain it.
    version_ = version;
    std::uint32_t count = 0;
    if (!r_.bounded_count(count, 1)) return false;
    atoms_.reserve(reserve_cap(count, sizeof(model::Atom)));
    for (std::uint32_t i = 0; i < count; ++i) {
      // The row is created first and filled in place. The reference stays valid because atom()
      // does not touch the vector.
      if (!atom(i, atoms_.emplace_back())) return false;
    }
    if (!r_.bounded_count(count, 1)) return false;
    bonds_.reserve(reserve_cap(count, sizeof(model::Bond)));
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!bond(i, bonds_.emplace_back())) return false;
    }
    model::CoordinateBlock& coordinates = state_.coordinates;
    bool present = false;
    if (!r_.flag(present)) return false;
    // The format has room for one flat conformer at most, announced by a flag, while the spatial
    // ones below come as a counted list.
    if (present) {
      std::uint32_t points = 0;
      if (!r_.bounded_count(points, 1)) return false;
      model::Conformer2D conformer;
      conformer.coordinates.reserve(reserve_cap(points, sizeof(conformer.coordinates[0])));
      for (std::uint32_t i = 0; i < points; ++i) {
        double x = 0.0;
        double y = 0.0;
        if (!r_.f64(x) || !r_.f64(y)) return false;
        conformer.coordinates.push_back({x, y});
      }
      coordinates.conformers_2d.push_back(std::move(conformer));
    }
    if (!r_.bounded_count(count, 1)) return false;
    coordinates.conformers_3d.reserve(reserve_cap(count, sizeof(model::Conformer3D)));
    for (std::uint32_t i = 0; i < count; ++i) {
      model::Conformer3D& conformer = coordinates.conformers_3d.emplace_back();
      std::uint32_t id = 0;
      std::uint32_t points = 0;
      if (!r_.u32(id) || !r_.bounded_count(points, 1)) return false;
      conformer.id = id;
      conformer.coordinates.reserve(reserve_cap(points, sizeof(conformer.coordinates[0])));
      for (std::uint32_t k = 0; k < points; ++k) {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        if (!r_.f64(x) || !r_.f64(y) || !r_.f64(z)) return false;
        conformer.coordinates.push_back({x, y, z});
      }
      TextMap map;
      if (!r_.flag(conformer.is_3d) || !text_map(map)) return false;
      for (auto& [key, value] : map) {
        // The source map is already sorted, so new entries belong at the end. The hint only saves
        // lookups.
        conformer.props.emplace_hint(conformer.props.end(), model::PropertyText(key),
                                     model::PropertyText(std::move(value)));
      }
    }
    std::uint8_t code = 0;
    if (!r_.code(code, 3, "CoordinateDimension")) return false;
    // 0 means that no source dimension was recorded; 1 and 2 stand for the enumeration values 0
    // and 1.
    if (code != 0) {
      coordinates.source_coordinate_dim = static_cast<model::CoordinateDimension>(code - 1);
    }
    // Version 1 lacks this code. Later versions must consume it even though the value goes no
    // further, or the group count after it would be read from the wrong place.
    if (version_ >= 2 && !r_.code(code, 3, "legacy TopologyTrust")) return false;
    if (!read_rows(r_, groups_, 1, [&](model::SubstanceGroup& group) { return sgroup(group); }) ||
        !read_rows(r_, stereo_groups_, 1, [&](model::StereoGroup& group) { return stereo_group(group); })) {
      return false;
    }
    model::MoleculeProperties& properties = state_.properties;
    std::optional<std::string> name;
    // The map and names wait in members until finish(), which turns them into properties once the
    // atoms and bonds have added their extras.
    if (!r_.optional_text(name) || !text_map(molecule_map_) || !computed_names(molecule_names_)) {
      return false;
    }
    if (name) properties.name = model::PropertyText(std::move(*name));
    if (!r_.bounded_count(count, 1)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string key;
      std::string value;
      if (!r_.text(key) || !r_.text(value)) return false;
      // Data fields go into a list, not a map, so their order and any repeated names survive.
      properties.sdf_data_fields.emplace_back(model::PropertyText(std::move(key)),
                                              model::PropertyText(std::move(value)));
    }
    if (!r_.bounded_count(count, 1)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      model::SdfPropertyList list;
      std::uint8_t target = 0;
      std::string name_text;
      std::uint32_t entries = 0;
      if (!r_.code(target, 2, "SdfPropertyListTarget") || !r_.text(name_text) ||
          !r_.bounded_count(entries, 1)) {
        return false;
      }
      list.target = static_cast<model::SdfPropertyListTarget>(target);
      list.name = model::PropertyText(std::move(name_text));
      list.values.reserve(reserve_cap(entries, sizeof(list.values[0])));
      for (std::uint32_t k = 0; k < entries; ++k) {
        std::optional<std::string> text;
        if (!r_.optional_text(text)) return false;
        if (text) {
          list.values.emplace_back(
              model::PropertyValue::string(model::PropertyText(std::move(*text))));
        } else {
          // A missing value still takes a slot, so the values after it keep their positions: "a",
          // nothing, "b" gives three entries.
          list.values.emplace_back(std::nullopt);
        }
      }
      properties.sdf_property_lists.push_back(std::move(list));
    }
    return true;
  }

  std::expected<LegacyPayload, PickleError> finish() {
    // The rows are moved out here, so their vectors must not be used afterwards. Errors in how
    // they fit together appear only at this point.
    auto topology = model::topology_from_rows(std::move(atoms_), std::move(bonds_),
                                              std::move(groups_), std::move(stereo_groups_));
    if (!topology) return std::unexpected(PickleError::InvalidMolecule{topology.error().message()});
    state_.topology = std::move(*topology);
    if (!entity_properties(std::move(molecule_map_), std::move(molecule_names_),
                           "raw" + std::to_string(version_) + " molecule",
                           "property key must not be empty", state_.properties.props)) {
      // entity_properties records its error in the reader, unlike the other steps here, which
      // create or receive theirs directly.
      return std::unexpected(r_.take_error());
    }
    // The payload has to be used up exactly; even one byte left over is an error.
    if (r_.remaining() != 0) {
      return std::unexpected(PickleError::InvalidArchive{"trailing raw molecule bytes"});
    }
    // Runs last because it looks at the whole state, which needs the topology and the molecule's
    // properties in place.
    if (auto valid = validate_decoded_state(state_); !valid) {
      return std::unexpected(std::move(valid.error()));
    }
    return LegacyPayload{std::move(state_), std::move(extras_)};
  }

  PayloadReader r_;
  std::uint8_t version_ = 0;
  DecodedMoleculeState state_;
  std::vector<LegacyExtra> extras_;
  // Rows collect here during body() and leave together in finish(), since the topology is built
  // from all four lists at once.
  std::vector<model::Atom> atoms_;
  std::vector<model::Bond> bonds_;
  std::vector<model::SubstanceGroup> groups_;
  std::vector<model::StereoGroup> stereo_groups_;
  TextMap molecule_map_;
  NameSet molecule_names_;
};

}  // namespace

std::expected<LegacyPayload, PickleError> read_legacy_payload(
    std::span<const std::uint8_t> payload) {
  // A fresh reader per call, because read() moves its members into the result.
  return LegacyReader(payload).read();
}

}  // namespace tarvex::archive
