// Decoding a raw4 body field by field, in layout order.
#include <algorithm>
#include <set>
#include <string_view>

#include "archive/enum_codes.hpp"
#include "archive/payload_codec.hpp"
#include "archive/raw4.hpp"
#include "archive/wire_codec.hpp"
#include "model/template_attachment.hpp"

namespace tarvex::archive {
namespace {

// One stored adjacency row as (neighbour atom id, bond id) pairs in stored order. It is kept only
// until `finish` has compared it with the adjacency the model builds.
struct AdjacencyRow {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;
};

// Decodes one body and is then spent: `body` fills the members in layout order and `finish` moves
// them into the result. The bool methods return false with the error already kept in `r_`, so
// callers just pass the false on. The `||` chains are the layout itself: their operands run left
// to right, so reordering them would read the wrong bytes.
class Raw4Decoder {
 public:
  // The reader holds only a view, so the bytes must stay alive until `decode` returns.
  explicit Raw4Decoder(std::span<const std::uint8_t> body) : r_(body) {}

  std::expected<DecodedMoleculeState, PickleError> decode() {
    // `take_error` needs a stored error, so a new check in any of these methods must go through
    // `r_.fail` or a failing read before it returns false.
    if (!body()) return std::unexpected(r_.take_error());
    return finish();
  }

 private:
  // Reads a u32 count and that many u64 ids, so three ids take 4 + 24 bytes. Order and repeats are
  // kept as stored; callers that need more test it themselves.
  template <class Id>
  bool id_list(std::vector<Id>& out) {
    std::uint32_t count = 0;
    if (!r_.bounded_count(count, 8)) return false;
    out.clear();
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint64_t v = 0;
      if (!r_.u64(v)) return false;
      out.emplace_back(v);
    }
    return true;
  }

  // A property store: entries read first, then keys refused when empty or
  // repeated, then the values stored in order.
  bool property_store(model::PropertyStore& store) {
    std::uint32_t count = 0;
    // The smallest entry takes 5 bytes: the 4-byte length of its key and the code byte of its
    // value.
    if (!r_.bounded_count(count, 5)) return false;
    std::vector<std::pair<std::string, model::PropertyValue>> entries;
    entries.reserve(reserve_cap(count, sizeof(entries[0])));
    for (std::uint32_t i = 0; i < count; ++i) {
      auto& [key, value] = entries.emplace_back();
      if (!r_.text(key) || !read_native_property_value(r_, value)) return false;
    }
    // These views point into the key strings of `entries`, so the whole check must end before the
    // loop below moves those strings away.
    std::set<std::string_view> keys;
    for (const auto& entry : entries) {
      if (entry.first.empty() || !keys.insert(entry.first).second) {
        return r_.fail(PickleError::InvalidArchive{"empty or duplicate native property key"});
      }
    }
    // The result of `insert` can be dropped because empty and repeated keys were refused above.
    for (auto& [key, value] : entries) {
      (void)store.insert(model::PropertyText(std::move(key)), std::move(value));
    }
    return true;
  }

  // A conformer's text map: keys strictly ascending.
  bool text_map(model::ConformerProps& out) {
    std::uint32_t count = 0;
    // Two empty texts are two 4-byte lengths, hence 8 bytes for the smallest pair.
    if (!r_.bounded_count(count, 8)) return false;
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(reserve_cap(count, sizeof(pairs[0])));
    for (std::uint32_t i = 0; i < count; ++i) {
      auto& [key, value] = pairs.emplace_back();
      if (!r_.text(key) || !r_.text(value)) return false;
    }
    // Strict order also rules out repeats: "a", "b" passes, while "b", "a" and "a", "a" are
    // refused. Unlike in `property_store`, an empty key is not refused here, though it can only
    // come first.
    for (std::size_t i = 1; i < pairs.size(); ++i) {
      if (!(pairs[i - 1].first < pairs[i].first)) {
        return r_.fail(PickleError::InvalidArchive{"unordered or duplicate native scalar map key"});
      }
    }
    // Keys arrive in ascending order, which makes the end the natural insertion hint.
    for (auto& [key, value] : pairs) {
      out.emplace_hint(out.end(), model::PropertyText(std::move(key)),
                       model::PropertyText(std::move(value)));
    }
    return true;
  }

  // Serial and residue numbers are stored as u32 bit patterns and become signed at the end, so
  // 0xFFFFFFFF reads as -1. They go through locals because the reads are unsigned.
  bool pdb_info(model::AtomPdbResidueInfo& info) {
    std::uint32_t serial = 0;
    std::uint32_t residue = 0;
    std::string monomer;
    if (!r_.text(info.atom_name) || !r_.u32(serial) || !r_.text(info.alt_loc) ||
        !r_.text(info.residue_name) || !r_.u32(residue) || !r_.text(info.chain_id) ||
        !r_.text(info.insertion_code) || !r_.f64(info.occupancy) || !r_.f64(info.temp_factor)) {
      return false;
    }
    if (!r_.flag(info.is_hetero_atom) || !r_.u32(info.secondary_structure) ||
        !r_.u32(info.segment_number) || !r_.text(monomer)) {
      return false;
    }
    info.serial_number = static_cast<std::int32_t>(serial);
    info.residue_number = static_cast<std::int32_t>(residue);
    info.monomer_class = model::PropertyText(std::move(monomer));
    return true;
  }

  bool atom(model::Atom& atom) {
    model::AtomProperties& body = atom.body;
    // The limit is exclusive: atomic numbers 0 to 118 pass and 119 is refused.
    if (!r_.u64(atom.id.value) || !r_.code(atom.atomic_number, 119, "Element") ||
        !r_.i8(body.formal_charge) || !r_.optional_number(body.isotope)) {
      return false;
    }
    // A stored isotope of 0 and an absent one give the same state, and so the same re-encoding. At
    // most one of the two forms can therefore pass `read_canonical_raw4`.
    if (body.isotope && *body.isotope == 0) body.isotope.reset();
    if (!read_atom_stereo_fields(r_, body)) return false;
    std::uint32_t count = 0;
    if (!r_.bounded_count(count, 2)) return false;
    std::vector<std::uint16_t> masses(count);
    for (std::uint16_t& mass : masses) {
      if (!r_.u16(mass)) return false;
    }
    body.tracked_isotopic_hydrogens = std::move(masses);
    bool has_implicit = false;
    std::uint8_t implicit = 0;
    // The valence byte is present even when the flag is 0, so it must be consumed either way. Its
    // value is then ignored here, and only the canonical comparison can tell such bodies apart.
    if (!r_.flag(has_implicit) || !r_.u8(implicit)) return false;
    // -1 means that no valence was stored. With the flag set, byte 3 gives 3, while byte 200 turns
    // into -56 and is folded to -1 below.
    body.source_valence_facts.implicit_valence =
        has_implicit ? static_cast<std::int8_t>(implicit) : std::int8_t{-1};
    if (has_implicit && body.source_valence_facts.implicit_valence < 0) {
      // A stored valence beyond the model's range cannot come back as
      // written; the canonical comparison refuses it.
      body.source_valence_facts.implicit_valence = -1;
    }
    if (!r_.u64(body.temporary_flags) || !property_store(body.props)) return false;
    bool present = false;
    if (!r_.flag(present)) return false;
    if (present) {
      model::AtomPdbResidueInfo info;
      if (!pdb_info(info)) return false;
      body.pdb_residue_info = std::move(info);
    }
    if (!r_.flag(present)) return false;
    if (present) {
      std::uint32_t entries = 0;
      // An attachment takes at least 12 bytes: a u64 target and the u32 length of an empty label.
      if (!r_.bounded_count(entries, 12)) return false;
      std::vector<model::TemplateAttachment> order;
      order.reserve(reserve_cap(entries, sizeof(model::TemplateAttachment)));
      for (std::uint32_t i = 0; i < entries; ++i) {
        model::TemplateAttachment& entry = order.emplace_back();
        if (!r_.u64(entry.target.value) || !r_.text(entry.label)) return false;
      }
      // The model builder decides whether the entries form a valid order; its refusal is reported
      // as `InvalidMolecule`, not as a layout error.
      auto built = model::template_attachment_order_from_entries(std::move(order));
      if (!built) return r_.fail(PickleError::InvalidMolecule{built.error().message()});
      body.template_attachment_order = std::move(*built);
    }
    return true;
  }

  bool bond(model::Bond& bond) {
    std::uint8_t order = 0;
    std::uint8_t stereo = 0;
    std::uint8_t direction = 0;
    // Each code is range-checked as it is read, so the table lookup and the casts below only see
    // orders 0 to 21, stereo codes 0 to 7 and direction codes 0 to 6.
    if (!r_.u64(bond.id.value) || !r_.u64(bond.begin.value) || !r_.u64(bond.end.value) ||
        !r_.code(order, 22, "BondOrder") || !r_.code(stereo, 8, "BondStereo") ||
        !r_.code(direction, 7, "BondDirection") || !r_.flag(bond.is_aromatic) ||
        !r_.flag(bond.is_conjugated)) {
      return false;
    }
    bond.order = kBondOrderFromArchive[order];
    // A direct cast, unlike order and direction, which are mapped. It relies on the model's
    // enumerators having the archive's numbering, so renumbering `BondStereo` would change what
    // stored bodies mean.
    bond.stereo = static_cast<model::BondStereo>(stereo);
    bond.direction = bond_direction_from_code(direction);
    bool present = false;
    if (!r_.flag(present)) return false;
    // One presence byte covers both ids, so the record gives two stereo atoms or none, and their
    // order is kept.
    if (present) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      if (!r_.u64(a) || !r_.u64(b)) return false;
      bond.stereo_atoms = {model::AtomId(a), model::AtomId(b)};
    }
    return r_.flag(bond.unknown_stereo) && r_.u64(bond.temporary_flags) &&
           property_store(bond.properties);
  }

  // Accepts 0 or 1. `body` counts 0 as a 2D conformer and 1 as a 3D one.
  bool dimension_code(std::uint8_t& out) { return r_.code(out, 2, "CoordinateDimension"); }

  // Fills the group in layout order. The `sgroup_with_...` helpers take the group by value and
  // return it, so it is moved through each of them and assigned back.
  bool sgroup(model::SubstanceGroup& group) {
    std::uint8_t code = 0;
    if (!r_.u64(group.id.value) || !r_.optional_number(group.orvane_sequence_id) ||
        !r_.optional_number(group.external_id) || !r_.code(code, 15, "SubstanceGroupKind")) {
      return false;
    }
    group.kind.code = static_cast<model::SubstanceGroupKindCode>(code);
    // Only kind 14 is followed by a text. Reading one for another kind would consume the bytes of
    // the atom list.
    if (code == 14 && !r_.text(group.kind.generic_text)) return false;
    std::vector<model::AtomId> atoms;
    std::vector<model::BondId> bonds;
    if (!id_list(atoms) || !id_list(bonds)) return false;
    group = model::sgroup_with_atoms(std::move(group), std::move(atoms));
    // The bonds must be in the group before the roles are read, because each role is checked
    // against `group.bonds`.
    group = model::sgroup_with_bonds(std::move(group), std::move(bonds));
    std::uint32_t roles = 0;
    // A role record is 9 bytes: a u64 bond id and one role byte.
    if (!r_.bounded_count(roles, 9)) return false;
    // Empty until the first record, so that bond id 0 is accepted there; starting from a plain 0
    // would refuse it.
    std::optional<std::uint64_t> previous;
    for (std::uint32_t i = 0; i < roles; ++i) {
      std::uint64_t bond = 0;
      std::uint8_t role = 0;
      if (!r_.u64(bond) || !r_.code(role, 2, "SGroupBondRole")) return false;
      const bool member = std::ranges::find(group.bonds, model::BondId(bond)) != group.bonds.end();
      // Roles must name member bonds in strictly ascending order. With member bonds 3 and 7, the
      // records 3, 7 pass; 7, 3 and 7, 7 fail on order, and 3, 5 fails on membership.
      if ((previous && bond <= *previous) || !member) {
        return r_.fail(PickleError::InvalidArchive{"invalid native sparse role record"});
      }
      previous = bond;
      group.bond_roles.emplace(model::BondId(bond), static_cast<model::SGroupBondRole>(role));
    }
    std::vector<model::BondId> head;
    std::vector<model::BondId> correspondence;
    std::vector<model::AtomId> parents;
    if (!id_list(head) || !id_list(correspondence) || !id_list(parents)) return false;
    group = model::sgroup_with_head_crossing_bonds(std::move(group), std::move(head));
    group = model::sgroup_with_crossing_bond_correspondence(std::move(group),
                                                            std::move(correspondence));
    group = model::sgroup_with_parent_atoms(std::move(group), std::move(parents));
    std::optional<std::uint64_t> parent;
    if (!r_.optional_number(parent) || !r_.optional_text(group.label)) return false;
    // Only the id is stored here; whether such a group exists cannot be tested yet, since later
    // groups have not been read.
    if (parent) group.parent = model::SubstanceGroupId(*parent);
    bool present = false;
    if (!r_.flag(present)) return false;
    if (present) {
      if (!r_.code(code, 4, "SGroupConnection")) return false;
      model::SGroupConnection connection{static_cast<model::SGroupConnectionCode>(code), {}};
      // As with the group kind, one code (here 3) brings its own text and the others have none;
      // the bracket style below follows the same pattern.
      if (code == 3 && !r_.text(connection.unknown_text)) return false;
      group.connection = std::move(connection);
    }
    if (!r_.optional_text(group.subtype) || !r_.flag(present)) return false;
    if (present) {
      if (!r_.code(code, 4, "SGroupBracketStyle")) return false;
      model::SGroupBracketStyle style{static_cast<model::SGroupBracketStyleCode>(code), {}};
      if (code == 3 && !r_.text(style.unknown_text)) return false;
      group.bracket_style = std::move(style);
    }
    if (!read_sgroup_class_fields(r_, group) || !r_.flag(present)) return false;
    if (present) {
      model::SGroupDisplay display;
      std::uint32_t brackets = 0;
      // A bracket has a fixed size of 72 bytes, that is nine 8-byte doubles.
      if (!r_.bounded_count(brackets, 72)) return false;
      display.brackets.resize(brackets);
      for (model::SGroupBracket& bracket : display.brackets) {
        for (auto& point : bracket.points) {
          for (double& v : point) {
            if (!r_.f64(v)) return false;
          }
        }
      }
      if (!read_sgroup_display_tail(r_, display)) return false;
      group.display = std::move(display);
    }
    if (!read_sgroup_data(r_, group.data, 4)) return false;
    std::uint32_t points = 0;
    // The smallest attachment point is 11 bytes: a u64 atom and three presence bytes, for the
    // leaving atom, the label and the order.
    if (!r_.bounded_count(points, 11)) return false;
    std::vector<model::SGroupAttachPoint> attach;
    attach.reserve(reserve_cap(points, sizeof(model::SGroupAttachPoint)));
    for (std::uint32_t i = 0; i < points; ++i) {
      model::SGroupAttachPoint& point = attach.emplace_back();
      std::optional<std::uint64_t> leaving;
      std::optional<std::uint32_t> order;
      if (!r_.u64(point.atom.value) || !r_.optional_number(leaving) || !r_.text_or_empty(point.label) ||
          !r_.optional_number(order)) {
        return false;
      }
      if (leaving) point.leaving_atom = model::AtomId(*leaving);
      // An absent order becomes 0 and so equals a stored 0, just as an absent label equals a
      // stored empty one. The canonical comparison lets at most one form of each through.
      point.order = order.value_or(0);
    }
    group = model::sgroup_with_attach_points(std::move(group), std::move(attach));
    std::uint32_t states = 0;
    // A state is a u64 bond and three doubles, 8 + 24 = 32 bytes.
    if (!r_.bounded_count(states, 32)) return false;
    std::vector<model::SGroupCState> cstates(states);
    for (model::SGroupCState& state : cstates) {
      if (!r_.u64(state.bond.value) || !r_.f64(state.vector[0]) || !r_.f64(state.vector[1]) ||
          !r_.f64(state.vector[2])) {
        return false;
      }
    }
    group = model::sgroup_with_cstates(std::move(group), std::move(cstates));
    std::vector<std::string> fields;
    // The element size of 4 is the length field of an empty text.
    if (!property_store(group.props) || !r_.text_list(fields, 4)) return false;
    for (std::string& field : fields) group.data_fields.emplace_back(std::move(field));
    return true;
  }

  // Reads into locals because the model builds the group from kind, atoms and bonds together and
  // may refuse them. The two ids are set afterwards, and `out` is only assigned on success.
  bool stereo_group(model::StereoGroup& out) {
    std::optional<std::uint32_t> id;
    std::uint32_t write_id = 0;
    std::uint8_t kind = 0;
    std::vector<model::AtomId> atoms;
    std::vector<model::BondId> bonds;
    if (!r_.optional_number(id) || !r_.u32(write_id) || !r_.code(kind, 3, "StereoGroupKind") ||
        !id_list(atoms) || !id_list(bonds)) {
      return false;
    }
    auto group = model::new_stereo_group(static_cast<model::StereoGroupKind>(kind),
                                         std::move(atoms), std::move(bonds));
    if (!group) return r_.fail(PickleError::StereoGroup{std::move(group.error())});
    group->id = id;
    group->write_id = write_id;
    out = std::move(*group);
    return true;
  }

  bool properties(model::MoleculeProperties& out) {
    std::optional<std::string> name;
    if (!r_.optional_text(name)) return false;
    if (name) out.name = model::PropertyText(std::move(*name));
    if (!property_store(out.props)) return false;
    std::uint32_t fields = 0;
    // Each field is two texts, at least 8 bytes. Order and repeated keys are kept, since these are
    // appended to a list and not put in a store.
    if (!r_.bounded_count(fields, 8)) return false;
    for (std::uint32_t i = 0; i < fields; ++i) {
      std::string key;
      std::string value;
      if (!r_.text(key) || !r_.text(value)) return false;
      out.sdf_data_fields.emplace_back(model::PropertyText(std::move(key)),
                                       model::PropertyText(std::move(value)));
    }
    std::uint32_t lists = 0;
    // The smallest list is 9 bytes: the target byte, the length of an empty name and a value count
    // of 0.
    if (!r_.bounded_count(lists, 9)) return false;
    for (std::uint32_t i = 0; i < lists; ++i) {
      model::SdfPropertyList list;
      std::uint8_t target = 0;
      std::string name_text;
      if (!r_.code(target, 2, "SdfPropertyListTarget") || !r_.text(name_text)) return false;
      list.target = static_cast<model::SdfPropertyListTarget>(target);
      list.name = model::PropertyText(std::move(name_text));
      std::uint32_t values = 0;
      if (!r_.bounded_count(values, 1)) return false;
      list.values.reserve(reserve_cap(values, sizeof(list.values[0])));
      for (std::uint32_t k = 0; k < values; ++k) {
        // A slot is added before its presence byte is read, so an absent value stays as an empty
        // slot and later values keep their positions.
        auto& value = list.values.emplace_back();
        bool present = false;
        if (!r_.flag(present)) return false;
        if (present) {
          model::PropertyValue v;
          if (!read_native_property_value(r_, v)) return false;
          value = std::move(v);
        }
      }
      out.sdf_property_lists.push_back(std::move(list));
    }
    return true;
  }

  // Uses the sizes of `atoms_` and `bonds_`, so it must run after both have been read and before
  // `finish` moves them out. An absent slot leaves `out` as it was.
  bool ring_slot(std::optional<core::RingInfo>& out) {
    bool present = false;
    if (!r_.flag(present)) return false;
    if (!present) return true;
    std::uint32_t atom_extent = 0;
    std::uint32_t bond_extent = 0;
    if (!r_.u32(atom_extent) || !r_.u32(bond_extent)) return false;
    // The extents may be smaller than the topology but not larger: with 10 atoms, 8 and 10 pass
    // and 11 is refused. The record is then read against the extents, not against the full counts.
    if (atom_extent > atoms_.size() || bond_extent > bonds_.size()) {
      return r_.fail(PickleError::InvalidArchive{"native ring extent exceeds topology"});
    }
    core::RingInfo info;
    if (!read_ring_info_body(r_, atom_extent, bond_extent, info)) return false;
    out = std::move(info);
    return true;
  }

  bool valence_list(std::vector<std::uint32_t>& out) {
    std::uint32_t count = 0;
    if (!r_.bounded_count(count, 4)) return false;
    out.resize(count);
    for (std::uint32_t& v : out) {
      if (!r_.u32(v)) return false;
    }
    return true;
  }

  bool derived_tail() {
    DerivedPart& derived = state_.derived;
    if (!r_.flag(derived.explicit_validity)) return false;
    // The bits follow only when the flag is 1; otherwise no bytes are consumed and the field keeps
    // its initial value.
    if (derived.explicit_validity && !r_.u16(derived.validity_bits)) return false;
    if (!ring_slot(derived.primary_rings) || !ring_slot(derived.secondary_rings)) return false;
    bool present = false;
    if (!r_.flag(present)) return false;
    if (present) {
      ops::ValenceCache cache;
      if (!valence_list(cache.explicit_valence) || !valence_list(cache.implicit_hydrogens)) {
        return false;
      }
      // Both lists need exactly one row per atom. For 5 atoms, lists of 5 and 4 rows are refused.
      if (cache.explicit_valence.size() != atoms_.size() ||
          cache.implicit_hydrogens.size() != atoms_.size()) {
        return r_.fail(PickleError::InvalidArchive{"native valence row count disagreement"});
      }
      derived.valence = std::move(cache);
    }
    return r_.flag(derived.legacy_flag_a) && r_.flag(derived.legacy_flag_b);
  }

  // Reads the whole layout once, from the atoms to the last derived flag. `count` is reused for
  // each section, and the later checks on rings, valences and conformer order rely on the sections
  // before them.
  bool body() {
    std::uint32_t count = 0;
    // An element size of 1 is only a coarse bound: with 50 unread bytes a count of 51 is refused
    // at once, and a smaller count that is still too large fails inside `atom`.
    if (!r_.bounded_count(count, 1)) return false;
    atoms_.reserve(reserve_cap(count, sizeof(model::Atom)));
    for (std::uint32_t i = 0; i < count; ++i) {
      // The reference stays valid during the call because `atom` never adds to `atoms_`.
      if (!atom(atoms_.emplace_back())) return false;
    }
    if (!r_.bounded_count(count, 1)) return false;
    bonds_.reserve(reserve_cap(count, sizeof(model::Bond)));
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!bond(bonds_.emplace_back())) return false;
    }
    // A row without neighbours is just its 4-byte count; each entry below takes two u64 ids, 16
    // bytes. The number of rows is compared with the atoms only in `finish`.
    if (!r_.bounded_count(count, 4)) return false;
    adjacency_.reserve(reserve_cap(count, sizeof(AdjacencyRow)));
    for (std::uint32_t i = 0; i < count; ++i) {
      AdjacencyRow& row = adjacency_.emplace_back();
      std::uint32_t entries = 0;
      if (!r_.bounded_count(entries, 16)) return false;
      row.entries.resize(entries);
      for (auto& [neighbor, bond] : row.entries) {
        if (!r_.u64(neighbor) || !r_.u64(bond)) return false;
      }
    }
    model::CoordinateBlock& coordinates = state_.coordinates;
    // 16 bytes are the u64 id, the row count and the text map's count, with no rows and no texts.
    if (!r_.bounded_count(count, 16)) return false;
    coordinates.conformers_2d.reserve(reserve_cap(count, sizeof(model::Conformer2D)));
    for (std::uint32_t i = 0; i < count; ++i) {
      model::Conformer2D& conformer = coordinates.conformers_2d.emplace_back();
      std::uint32_t rows = 0;
      if (!r_.u64(conformer.id) || !r_.bounded_count(rows, 16)) return false;
      conformer.coordinates.resize(rows);
      for (auto& point : conformer.coordinates) {
        if (!r_.f64(point[0]) || !r_.f64(point[1])) return false;
      }
      if (!text_map(conformer.props)) return false;
    }
    // One byte more than a 2D conformer, for the `is_3d` flag.
    if (!r_.bounded_count(count, 17)) return false;
    coordinates.conformers_3d.reserve(reserve_cap(count, sizeof(model::Conformer3D)));
    for (std::uint32_t i = 0; i < count; ++i) {
      model::Conformer3D& conformer = coordinates.conformers_3d.emplace_back();
      std::uint32_t rows = 0;
      if (!r_.u64(conformer.id) || !r_.bounded_count(rows, 24)) return false;
      conformer.coordinates.resize(rows);
      for (auto& point : conformer.coordinates) {
        if (!r_.f64(point[0]) || !r_.f64(point[1]) || !r_.f64(point[2])) return false;
      }
      if (!r_.flag(conformer.is_3d) || !text_map(conformer.props)) return false;
    }
    bool present = false;
    if (!r_.flag(present)) return false;
    if (present) {
      std::uint8_t dimension = 0;
      if (!dimension_code(dimension)) return false;
      coordinates.source_coordinate_dim = static_cast<model::CoordinateDimension>(dimension);
    }
    if (!r_.flag(present)) return false;
    if (present) {
      std::uint32_t entries = 0;
      if (!r_.bounded_count(entries, 1)) return false;
      std::vector<std::uint8_t> order(entries);
      std::uint64_t two_d = 0;
      for (std::uint8_t& entry : order) {
        if (!dimension_code(entry)) return false;
        two_d += entry == 0 ? 1 : 0;
      }
      // The order must name each conformer once by dimension. With two 2D conformers and one 3D,
      // 0, 1, 0 passes and 0, 1, 1 is refused. The subtraction cannot wrap, since `two_d` counts
      // entries of `order`.
      if (two_d != coordinates.conformers_2d.size() ||
          order.size() - two_d != coordinates.conformers_3d.size()) {
        return r_.fail(
            PickleError::InvalidArchive{"native conformer occurrence order disagreement"});
      }
      coordinates.source_conformer_order = std::move(order);
    }
    if (!read_rows(r_, groups_, 1, [&](model::SubstanceGroup& group) { return sgroup(group); }) ||
        !read_rows(r_, stereo_groups_, 1, [&](model::StereoGroup& group) { return stereo_group(group); })) {
      return false;
    }
    if (!properties(state_.properties) || !derived_tail()) return false;
    // The body must end exactly here, so extra bytes are refused even when all the fields were
    // valid.
    if (r_.remaining() != 0) {
      return r_.fail(PickleError::InvalidArchive{"trailing NativeStateV2 bytes"});
    }
    return true;
  }

  // Must follow a successful `body` and runs once, because it moves the rows and then the state
  // out of the decoder.
  std::expected<DecodedMoleculeState, PickleError> finish() {
    auto topology = model::topology_from_rows(std::move(atoms_), std::move(bonds_),
                                              std::move(groups_), std::move(stereo_groups_));
    if (!topology) return std::unexpected(PickleError::InvalidMolecule{topology.error().message()});
    state_.topology = std::move(*topology);
    // Compared before the loop, which uses the row number as an atom index into the built
    // adjacency.
    if (adjacency_.size() != state_.topology.atoms.size()) {
      return std::unexpected(
          PickleError::InvalidArchive{"native adjacency row count disagreement"});
    }
    for (std::size_t a = 0; a < adjacency_.size(); ++a) {
      // The adjacency in the result is the one the model built; the stored copy is only a check.
      // Order counts too: stored pairs (2, 5), (1, 4) do not match built pairs (1, 4), (2, 5).
      const auto built = model::adjacency_neighbors(state_.topology.adjacency, a);
      const auto& stored = adjacency_[a].entries;
      // The sizes must be compared first, as this form of `std::equal` takes no end for the second
      // range and would read past a shorter stored row.
      const bool same =
          built.size() == stored.size() &&
          std::equal(built.begin(), built.end(), stored.begin(), [](const auto& x, const auto& y) {
            return x.neighbor.value == y.first && x.bond.value == y.second;
          });
      if (!same) {
        return std::unexpected(
            PickleError::InvalidArchive{"native adjacency disagrees with validated topology"});
      }
    }
    // Runs last because it needs the finished topology together with the coordinates, properties
    // and derived data.
    if (auto valid = validate_decoded_state(state_); !valid) {
      return std::unexpected(std::move(valid.error()));
    }
    // The explicit move is needed: a returned member, unlike a local, would be copied.
    return std::move(state_);
  }

  PayloadReader r_;
  DecodedMoleculeState state_;
  std::vector<model::Atom> atoms_;
  std::vector<model::Bond> bonds_;
  std::vector<AdjacencyRow> adjacency_;
  std::vector<model::SubstanceGroup> groups_;
  std::vector<model::StereoGroup> stereo_groups_;
};

}  // namespace

std::expected<DecodedMoleculeState, PickleError> decode_raw4_native_state(
    std::span<const std::uint8_t> body) {
  return Raw4Decoder(body).decode();
}

std::expected<DecodedMoleculeState, PickleError> read_canonical_raw4(
    std::span<const std::uint8_t> body, std::string_view mismatch_text) {
  auto state = decode_raw4_native_state(body);
  if (!state) return state;
  // Re-encoding catches what the decoder folds together, such as a stored isotope of 0 and an
  // absent one, which no check on a single field reports.
  auto written = encode_raw4_from_decoded(*state);
  if (!written) return std::unexpected(std::move(written.error()));
  // Compares length and every byte, so a difference anywhere refuses the body with the caller's
  // text.
  if (!std::ranges::equal(*written, body)) {
    return std::unexpected(PickleError::InvalidArchive{std::string(mismatch_text)});
  }
  return state;
}

}  // namespace tarvex::archive
