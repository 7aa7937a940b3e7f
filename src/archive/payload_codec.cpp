/*
 * Reads and writes the pieces that molecule payloads are built from: checked primitives, typed
 * property values, ring tables, and runs of atom, bond and substance group fields. Data moves
 * through a PayloadReader or PayloadWriter passed by reference. Nothing on the wire names a field,
 * so a read function has to take fields in the order its write counterpart put them. Readers stop
 * at the first bad field and return false. Writers mostly record an error and go on, so their
 * output counts only once first_error has been looked at; the ring writer returns its error
 * instead.
 */
#include "archive/payload_codec.hpp"

#include <array>

#include "archive/enum_codes.hpp"
#include "base/utf8.hpp"
#include "archive/wire_codec.hpp"

namespace tarvex::archive {

// ---- PayloadReader ------------------------------------------------------------------

bool PayloadReader::flag(bool& out) {
  // Bytes above 1 are refused rather than read as true, so each truth value has a single encoding.
  // On failure out keeps its old value.
  std::uint8_t b = 0;
  if (!u8(b)) return false;
  if (b > 1) return fail(PickleError::InvalidEnumValue{b, "bool"});
  out = b == 1;
  return true;
}

// The limit is exclusive: 7 admits codes 0 to 6. The byte is stored in out before the check, so
// after a failure out may hold the refused code and must not be cast to an enum.
bool PayloadReader::code(std::uint8_t& out, std::uint8_t limit, std::string_view type) {
  if (!u8(out)) return false;
  if (out >= limit) return fail(PickleError::InvalidEnumValue{out, type});
  return true;
}

bool PayloadReader::text(std::string& out) {
  std::uint32_t length = 0;
  if (!u32(length)) return false;
  if (length > kPayloadTextLimit) return fail(PickleError::StringTooLong{length});
  std::span<const std::uint8_t> bytes;
  if (!take(length, bytes)) return false;
  out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!is_utf8(out)) return fail(PickleError::InvalidMolecule{"invalid UTF-8 in pickle string"});
  return true;
}

bool PayloadReader::optional_text(std::optional<std::string>& out) {
  out.reset();
  bool present = false;
  if (!flag(present)) return false;
  if (!present) return true;
  std::string value;
  if (!text(value)) return false;
  out = std::move(value);
  return true;
}

bool PayloadReader::bounded_count(std::uint32_t& out, std::size_t element_size) {
  if (!u32(out)) return false;
  // element_size is the least number of bytes an element takes on the wire and must not be 0. With
  // 10 bytes left and a size of 4, a count of 2 passes and 3 fails, before anything is allocated
  // for it. Dividing the bytes left, rather than multiplying the count, cannot overflow.
  if (out > kPayloadCountLimit || out > remaining() / element_size) {
    return fail(PickleError::InvalidArchive{"invalid bounded count: " + std::to_string(out)});
  }
  return true;
}

bool PayloadReader::exact_count(std::uint64_t expected) {
  std::uint32_t count = 0;
  if (!bounded_count(count, 1)) return false;
  if (count != expected) return fail(PickleError::DataLengthMismatch{expected, count});
  return true;
}

// ---- PayloadWriter ------------------------------------------------------------------

void PayloadWriter::legacy_u32(std::uint64_t v) {
  // On failure nothing is appended, so the buffer is four bytes short of the layout and may not be
  // used; the recorded error is what tells the caller.
  if (v > 0xFFFFFFFFu) {
    record(PickleError::InvalidArchive{"count or index does not fit legacy u32: " +
                                       std::to_string(v)});
    return;
  }
  u32(static_cast<std::uint32_t>(v));
}

void PayloadWriter::count(std::uint64_t n) {
  // Going over the limit is recorded, but a number that fits 32 bits is still written.
  // bounded_count applies the same limit, so such a count would also be refused on reading.
  if (n > kPayloadCountLimit) record(PickleError::InvalidArchive{"native count exceeds 1000000"});
  legacy_u32(n);
}

void PayloadWriter::text(std::string_view text) {
  // The size is in bytes. The content is not tested as UTF-8 here, though PayloadReader::text
  // requires it; checked_text is the variant that tests first.
  if (text.size() > kPayloadTextLimit) {
    record(PickleError::StringTooLong{text.size()});
    return;
  }
  u32(static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

void PayloadWriter::checked_text(std::string_view text) {
  if (!is_utf8(text)) {
    record(PickleError::InvalidMolecule{"invalid UTF-8 in pickle string"});
    return;
  }
  this->text(text);
}

void PayloadWriter::optional_text(const std::optional<std::string>& value) {
  flag(value.has_value());
  if (value) text(*value);
}

void PayloadWriter::key_text(std::string_view key) {
  if (key.empty()) record(PickleError::InvalidArchive{"empty native property key"});
  text(key);
}

// ---- property values -------------------------------------------------------------------

bool read_native_property_value(PayloadReader& r, model::PropertyValue& out) {
  std::uint8_t code = 0;
  if (!r.code(code, 7, "PropertyValue")) return false;
  switch (code) {
    case 0: {
      std::string text;
      if (!r.text(text)) return false;
      out = model::PropertyValue::string(model::PropertyText(std::move(text)));
      return true;
    }
    case 1: {
      std::int32_t v = 0;
      if (!r.i32(v)) return false;
      out = model::PropertyValue::int32(v);
      return true;
    }
    case 2: {
      std::uint32_t v = 0;
      if (!r.u32(v)) return false;
      out = model::PropertyValue::uint32(v);
      return true;
    }
    case 3: {
      std::uint32_t count = 0;
      // Four wire bytes per integer bound the count by the data left, so the vector can be sized
      // in one go.
      if (!r.bounded_count(count, 4)) return false;
      std::vector<std::int32_t> values(count);
      for (std::int32_t& v : values) {
        if (!r.i32(v)) return false;
      }
      out = model::PropertyValue::int_vector(std::move(values));
      return true;
    }
    case 4: {
      double v = 0.0;
      if (!r.f64(v)) return false;
      out = model::PropertyValue::float64(v);
      return true;
    }
    case 5: {
      bool v = false;
      if (!r.flag(v)) return false;
      out = model::PropertyValue::boolean(v);
      return true;
    }
    // Only code 6 gets here, as larger codes were refused above. The minimum of 4 bytes per string
    // is its length prefix, which an empty string has too.
    default: {
      std::uint32_t count = 0;
      if (!r.bounded_count(count, 4)) return false;
      std::vector<model::PropertyText> values;
      values.reserve(reserve_cap(count, sizeof(model::PropertyText)));
      for (std::uint32_t i = 0; i < count; ++i) {
        std::string text;
        if (!r.text(text)) return false;
        values.emplace_back(std::move(text));
      }
      out = model::PropertyValue::string_vector(std::move(values));
      return true;
    }
  }
}

void write_native_property_value(PayloadWriter& w, const model::PropertyValue& value) {
  // The table is indexed by the numeric value of the kind and must yield the case numbers of
  // read_native_property_value. Reordering the kinds without the table would put the wrong code
  // before a value.
  w.u8(kValueVariantOfKind[static_cast<std::size_t>(value.kind())]);
  switch (value.kind()) {
    case model::PropertyValueKind::String:
      w.text(value.if_string()->view());
      break;
    case model::PropertyValueKind::Int:
      w.u32(static_cast<std::uint32_t>(*value.if_int()));
      break;
    case model::PropertyValueKind::UInt:
      w.u32(*value.if_uint());
      break;
    case model::PropertyValueKind::IntVector:
      w.count(value.if_int_vector()->size());
      for (const std::int32_t v : *value.if_int_vector()) w.u32(static_cast<std::uint32_t>(v));
      break;
    case model::PropertyValueKind::StringVector:
      w.count(value.if_string_vector()->size());
      for (const auto& text : *value.if_string_vector()) w.text(text.view());
      break;
    case model::PropertyValueKind::Double:
      w.f64(*value.if_double());
      break;
    case model::PropertyValueKind::Bool:
      w.u8(*value.if_bool() ? 1 : 0);
      break;
  }
}

// ---- ring-information records ---------------------------------------------------------

namespace {

// An index table: row count; per row its length (at most `extent`) and the
// u32 indices (each below `extent`).
bool index_table(PayloadReader& r, std::string_view label, std::uint64_t extent, bool atoms,
                 core::IndexRows& out) {
  std::uint32_t rows = 0;
  // A size of 1 is a loose bound, since even an empty row takes four bytes for its length; the
  // rows themselves are checked as they are read.
  if (!r.bounded_count(rows, 1)) return false;
  out.clear();
  out.reserve(reserve_cap(rows, sizeof(std::vector<std::uint64_t>)));
  const std::string noun = atoms ? "atom" : "bond";
  for (std::uint32_t i = 0; i < rows; ++i) {
    std::uint32_t length = 0;
    if (!r.bounded_count(length, 1)) return false;
    if (length > extent) {
      return r.fail(PickleError::InvalidArchive{std::string(label) + " row length " +
                                                std::to_string(length) + " exceeds " + noun +
                                                " count " + std::to_string(extent)});
    }
    std::vector<std::uint64_t>& row = out.emplace_back();
    row.reserve(reserve_cap(length, sizeof(std::uint64_t)));
    for (std::uint32_t k = 0; k < length; ++k) {
      std::uint32_t index = 0;
      if (!r.u32(index)) return false;
      if (index >= extent) {
        return r.fail(PickleError::InvalidArchive{
            std::string(label) + " " + noun + " index " + std::to_string(index) +
            " is out of range for " + std::to_string(extent) + " " + noun + "s"});
      }
      row.push_back(index);
    }
  }
  return true;
}

}  // namespace

// Collects the fields in a StoredRingInfo and assigns out only once restore_ring_info has accepted
// the whole, so a failure leaves out as it was. The atom and bond counts are not part of this
// body: the caller supplies them, and they bound the indices in the four tables.
bool read_ring_info_body(PayloadReader& r, std::uint64_t atom_count, std::uint64_t bond_count,
                         core::RingInfo& out) {
  core::StoredRingInfo stored;
  stored.atom_count = atom_count;
  stored.bond_count = bond_count;
  std::uint8_t find_type = 0;
  if (!r.flag(stored.initialized) || !r.code(find_type, 4, "RingFindType")) return false;
  stored.find_type = static_cast<core::RingFindType>(find_type);
  if (!index_table(r, "atom rings", atom_count, true, stored.atom_rings) ||
      !index_table(r, "bond rings", bond_count, false, stored.bond_rings) ||
      !index_table(r, "atom ring families", atom_count, true, stored.atom_ring_families) ||
      !index_table(r, "bond ring families", bond_count, false, stored.bond_ring_families)) {
    return false;
  }
  bool present = false;
  if (!r.flag(present)) return false;
  if (present) {
    std::uint32_t count = 0;
    if (!r.u32(count)) return false;
    stored.relevant_cycle_count = count;
  }
  std::uint32_t rows = 0;
  if (!r.bounded_count(rows, 1)) return false;
  stored.fused_rings.reserve(reserve_cap(rows, sizeof(std::vector<bool>)));
  for (std::uint32_t i = 0; i < rows; ++i) {
    std::uint32_t length = 0;
    // Each cell is one flag byte, so the bound of 1 is exact here and length can be reserved
    // directly.
    if (!r.bounded_count(length, 1)) return false;
    std::vector<bool>& row = stored.fused_rings.emplace_back();
    row.reserve(length);
    for (std::uint32_t k = 0; k < length; ++k) {
      bool cell = false;
      if (!r.flag(cell)) return false;
      row.push_back(cell);
    }
  }
  std::uint32_t counts = 0;
  if (!r.bounded_count(counts, 1)) return false;
  stored.num_fused_bonds.reserve(reserve_cap(counts, sizeof(std::uint64_t)));
  for (std::uint32_t i = 0; i < counts; ++i) {
    std::uint32_t v = 0;
    if (!r.u32(v)) return false;
    stored.num_fused_bonds.push_back(v);
  }
  auto restored = core::restore_ring_info(std::move(stored));
  if (!restored) return r.fail(PickleError::InvalidArchive{std::string(restored.error())});
  out = std::move(*restored);
  return true;
}

namespace {

// Returns an error for values above 0xFFFFFFFF and nothing for those that fit, so 4294967295
// passes and 4294967296 does not. The ring writers use it to stop at once, where legacy_u32
// records the error and lets writing go on.
std::optional<PickleError> boundary(std::string_view label, std::uint64_t value) {
  if (value <= 0xFFFFFFFFu) return std::nullopt;
  return PickleError::InvalidArchive{std::string(label) +
                                     " exceeds the archive u32 boundary: " + std::to_string(value)};
}

// The layout is the one index_table reads. An error can come after part of the table is written,
// so the caller has to drop the buffer.
template <class Rows>
std::optional<PickleError> write_table(PayloadWriter& w, std::string_view label, const Rows& rows) {
  if (auto e = boundary(label, rows.size())) return e;
  w.u32(static_cast<std::uint32_t>(rows.size()));
  for (const auto& row : rows) {
    if (auto e = boundary(label, row.size())) return e;
    w.u32(static_cast<std::uint32_t>(row.size()));
    for (const std::uint64_t v : row) {
      if (auto e = boundary(label, v)) return e;
      w.u32(static_cast<std::uint32_t>(v));
    }
  }
  return std::nullopt;
}

}  // namespace

// Must keep the field order of read_ring_info_body. Errors come back as the return value and are
// not recorded in the writer by these range checks, so a caller that looked only at first_error
// would miss them.
std::optional<PickleError> write_ring_info_body(PayloadWriter& w, const core::RingInfo& info) {
  w.flag(info.initialized);
  w.u8(static_cast<std::uint8_t>(info.find_type));
  if (auto e = write_table(w, "atom rings", info.atom_rings)) return e;
  if (auto e = write_table(w, "bond rings", info.bond_rings)) return e;
  if (auto e = write_table(w, "atom ring families", info.atom_ring_families)) return e;
  if (auto e = write_table(w, "bond ring families", info.bond_ring_families)) return e;
  w.flag(info.relevant_cycle_count.has_value());
  if (info.relevant_cycle_count) {
    if (auto e = boundary("relevant cycle count", *info.relevant_cycle_count)) return e;
    w.u32(static_cast<std::uint32_t>(*info.relevant_cycle_count));
  }
  if (auto e = boundary("fused-ring matrix", info.fused_rings.size())) return e;
  w.u32(static_cast<std::uint32_t>(info.fused_rings.size()));
  for (const auto& row : info.fused_rings) {
    if (auto e = boundary("fused-ring matrix row", row.size())) return e;
    w.u32(static_cast<std::uint32_t>(row.size()));
    for (const bool cell : row) w.flag(cell);
  }
  if (auto e = boundary("fused-bond count table", info.num_fused_bonds.size())) return e;
  w.u32(static_cast<std::uint32_t>(info.num_fused_bonds.size()));
  for (const std::uint64_t v : info.num_fused_bonds) {
    if (auto e = boundary("fused-bond count", v)) return e;
    w.u32(static_cast<std::uint32_t>(v));
  }
  return std::nullopt;
}

bool PayloadReader::text_list(std::vector<std::string>& out, std::size_t element_size) {
  std::uint32_t count = 0;
  if (!bounded_count(count, element_size)) return false;
  out.clear();
  out.reserve(reserve_cap(count, sizeof(std::string)));
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!text(out.emplace_back())) return false;
  }
  return true;
}

bool read_atom_stereo_fields(PayloadReader& r, model::AtomProperties& body) {
  std::uint8_t code = 0;
  if (!r.code(code, 9, "ChiralTag")) return false;
  body.chiral_tag = static_cast<model::ChiralTag>(code);
  // The chain reads from left to right and stops at the first failure, so the order of the
  // operands is the wire order and has to match write_atom_stereo_fields. The variable code is
  // reused for the hybridization, which is why the chiral tag is stored before this.
  if (!r.optional_number(body.chiral_permutation) || !r.flag(body.unknown_stereo) ||
      !r.optional_i32(body.mol_parity) || !r.optional_i32(body.mol_inversion_flag) ||
      !r.u8(body.radical_electrons) || !r.flag(body.is_aromatic) ||
      !r.code(code, 9, "Hybridization")) {
    return false;
  }
  body.hybridization = static_cast<model::Hybridization>(code);
  return r.optional_number(body.atom_map) && r.flag(body.no_implicit) &&
         r.flag(body.implicit_hydrogen) && r.u8(body.explicit_hydrogens);
}

// An absent record is a success that leaves out untouched. A present one is built aside and moved
// in only when complete, so out is not left half filled.
bool read_sgroup_data(PayloadReader& r, std::optional<model::SGroupData>& out,
                      std::size_t value_size) {
  bool present = false;
  if (!r.flag(present)) return false;
  if (!present) return true;
  model::SGroupData data;
  // The same seven texts in the same order as in write_sgroup_data_texts; a change to one list
  // needs the same change in the other.
  for (std::string* text : {&data.field_name, &data.field_type, &data.field_info,
                            &data.field_display, &data.units, &data.query_type, &data.query_op}) {
    if (!r.text_or_empty(*text)) return false;
  }
  if (!r.text_list(data.values, value_size)) return false;
  out = std::move(data);
  return true;
}

bool read_sgroup_display_tail(PayloadReader& r, model::SGroupDisplay& display) {
  bool position = false;
  if (!r.flag(position)) return false;
  if (position) {
    double x = 0.0;
    double y = 0.0;
    if (!r.f64(x) || !r.f64(y)) return false;
    display.field_position = std::pair{x, y};
  }
  return r.optional_text(display.display_tag);
}

namespace {

// CheckedUtf8 records an error for bad UTF-8 and writes nothing; the other form writes the bytes
// as given.
void write_text(PayloadWriter& w, std::string_view text, TextForm form) {
  if (form == TextForm::CheckedUtf8) {
    w.checked_text(text);
  } else {
    w.text(text);
  }
}

}  // namespace

void write_atom_stereo_fields(PayloadWriter& w, const model::AtomProperties& body) {
  // Casts without a range check, unlike legacy_u32, so a negative signed value goes out as its
  // 32-bit two's complement pattern: -1 becomes 0xFFFFFFFF.
  const auto optional_u32 = [&](const auto& value) {
    w.flag(value.has_value());
    if (value) w.u32(static_cast<std::uint32_t>(*value));
  };
  w.u8(static_cast<std::uint8_t>(body.chiral_tag));
  optional_u32(body.chiral_permutation);
  w.flag(body.unknown_stereo);
  optional_u32(body.mol_parity);
  optional_u32(body.mol_inversion_flag);
  w.u8(body.radical_electrons);
  w.flag(body.is_aromatic);
  w.u8(static_cast<std::uint8_t>(body.hybridization));
  optional_u32(body.atom_map);
  w.flag(body.no_implicit);
  w.flag(body.implicit_hydrogen);
  w.u8(body.explicit_hydrogens);
}

// Writes the end of a display record; the presence flag and the brackets are left to the caller,
// as in LegacyWriter::sgroup.
void write_sgroup_display_tail(PayloadWriter& w, const model::SGroupDisplay& display,
                               TextForm form) {
  w.flag(display.field_position.has_value());
  if (display.field_position) {
    w.f64(display.field_position->first);
    w.f64(display.field_position->second);
  }
  w.flag(display.display_tag.has_value());
  if (display.display_tag) write_text(w, *display.display_tag, form);
}

// Empty and absent are one case here: either gives a zero flag and no text. The record's own flag
// and the list of values are left to the caller, although read_sgroup_data reads all three parts.
void write_sgroup_data_texts(PayloadWriter& w, const model::SGroupData& data, TextForm form) {
  for (const std::string* text : {&data.field_name, &data.field_type, &data.field_info,
                                  &data.field_display, &data.units, &data.query_type,
                                  &data.query_op}) {
    w.flag(!text->empty());
    if (!text->empty()) write_text(w, *text, form);
  }
}

void write_sgroup_class_fields(PayloadWriter& w, const model::SubstanceGroup& group,
                               TextForm form) {
  for (const std::optional<std::string>* text : {&group.expansion_state, &group.class_name}) {
    w.flag(text->has_value());
    if (*text) write_text(w, **text, form);
  }
  w.flag(group.component_number.has_value());
  if (group.component_number) w.u32(*group.component_number);
}

// Order and direction go through code functions, while stereo is written by its enumerator value,
// so renumbering that enum changes the wire.
void write_bond_kind_fields(PayloadWriter& w, const model::Bond& bond) {
  w.u8(bond_order_code(bond.order));
  w.u8(static_cast<std::uint8_t>(bond.stereo));
  w.u8(bond_direction_code(bond.direction));
  w.flag(bond.is_aromatic);
  w.flag(bond.is_conjugated);
}

// No count is written, so the caller has to put one in front, as LegacyWriter::write does for 3D
// conformers.
void write_points(PayloadWriter& w, std::span<const std::array<double, 3>> points) {
  for (const auto& point : points) {
    w.f64(point[0]);
    w.f64(point[1]);
    w.f64(point[2]);
  }
}

// Reads in the order of write_sgroup_class_fields. The chain stops at the first failure, which can
// leave earlier fields of group already replaced.
bool read_sgroup_class_fields(PayloadReader& r, model::SubstanceGroup& group) {
  return r.optional_text(group.expansion_state) && r.optional_text(group.class_name) &&
         r.optional_number(group.component_number);
}

}  // namespace tarvex::archive
