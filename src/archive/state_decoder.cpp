#include "archive/state_decoder.hpp"

#include "archive/enum_codes.hpp"
#include "archive/record_forms.hpp"
#include "archive/record_reading.hpp"
#include "archive/state_conversion.hpp"
#include "archive/store_cache.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace tarvex::archive {

using namespace reading;

namespace {

bool decoded_value_is_utf8(const model::PropertyValue& value) {
  if (const auto* text = value.if_string()) return is_utf8(text->view());
  if (const auto* texts = value.if_string_vector()) {
    return std::ranges::all_of(*texts, [](const auto& t) { return is_utf8(t.view()); });
  }
  return true;
}

template <class R>
class StateDecoder {
 public:
  explicit StateDecoder(R& r) : r_(r) {}

  bool molecule_state(MoleculeStateRecord& out) {
    // Field 5, the conformer order, is the only optional field.
    constexpr std::uint64_t required = all_fields(12) & ~(std::uint64_t{1} << 5);
    return read_record(r_, "MoleculeState", required, [&](std::uint32_t id, bool& known) {
      known = id < 12;
      switch (id) {
        case 0:
          out.atom_fault.reset();
          return atom_rows(out);
        case 1:
          out.bond_fault.reset();
          return bond_rows(out);
        case 2:
          return read_list(r_, out.conformers_2d,
                           [&](Conformer2Record& c) { return conformer2(c); });
        case 3:
          return read_list(r_, out.conformers_3d,
                           [&](Conformer3Record& c) { return conformer3(c); });
        case 4: {
          out.dimension.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            model::CoordinateDimension dimension{};
            if (!this->dimension(dimension)) return false;
            out.dimension = dimension;
            return true;
          });
        }
        case 5: {
          out.conformer_order.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            std::vector<std::uint8_t> order;
            if (!read_list(r_, order, [&](std::uint8_t& entry) {
                  model::CoordinateDimension dimension{};
                  if (!this->dimension(dimension)) return false;
                  entry = static_cast<std::uint8_t>(dimension);
                  return true;
                })) {
              return false;
            }
            out.conformer_order = std::move(order);
            return true;
          });
        }
        case 6:
          return read_list(r_, out.substance_groups,
                           [&](SGroupRecord& group) { return sgroup(group); });
        case 7:
          return read_list(r_, out.stereo_groups,
                           [&](StereoRecord& group) { return stereo_group(group); });
        case 8:
          return optional_text(out.name);
        case 9:
          return molecule_property_rows(out);
        case 10:
          return read_text_pairs(r_, out.sdf_data_fields);
        case 11:
          return read_list(r_, out.sdf_property_lists,
                           [&](PropertyListRecord& list) { return property_list(list); });
        default:
          return true;
      }
    });
  }

 private:
  struct KnownKey {
    std::vector<std::uint8_t> bytes;  // as the wire codec wrote it
    model::PropertyText text;
  };
  static constexpr std::size_t kInternedKeys = 32;
  std::vector<KnownKey> keys_;
  WireValueReuse reuse_;
  // Where the list being read first holds a one- or two-byte number.
  const std::uint8_t* varying_ = nullptr;
  std::size_t varying_width_ = 0;
  // The thread's cache, looked up once per section rather than per row.
  StoreCache& cache_ = StoreCache::local();

  // An 8-bit enumeration code below `limit`.
  bool code(std::uint8_t& out, std::uint8_t limit, std::string_view type) {
    if (!r_.u8(out)) return false;
    if (out >= limit) return r_.fail(invalid_variant(type, out));
    return true;
  }

  bool dimension(model::CoordinateDimension& out) {
    std::uint8_t code = 0;
    if (!r_.u8(code)) return false;
    if (code != 2 && code != 3) return r_.fail(invalid_variant("DimensionRecord", code));
    out = code == 2 ? model::CoordinateDimension::TwoD : model::CoordinateDimension::ThreeD;
    return true;
  }

  bool optional_text(std::optional<std::string>& out) {
    out.reset();
    bool present = false;
    return read_optional(r_, present, [&] {
      std::string text;
      if (!r_.byte_text(text)) return false;
      out = std::move(text);
      return true;
    });
  }

  // An optional text the model keeps as a plain text: absent is empty.
  bool text_or_empty(std::string& out) {
    out.clear();
    bool present = false;
    return read_optional(r_, present, [&] { return r_.byte_text(out); });
  }

  template <class T>
  bool optional_number(std::optional<T>& out, int width) {
    out.reset();
    bool present = false;
    return read_optional(r_, present, [&] {
      std::uint64_t v = 0;
      bool ok = false;
      if (width == 16) {
        std::uint16_t n = 0;
        ok = r_.u16(n);
        v = n;
      } else if (width == 32) {
        std::uint32_t n = 0;
        ok = r_.u32(n);
        v = n;
      } else {
        ok = r_.u64(v);
      }
      if (!ok) return false;
      out = static_cast<T>(v);
      return true;
    });
  }

  bool optional_int32(std::optional<std::int32_t>& out) {
    out.reset();
    bool present = false;
    return read_optional(r_, present, [&] {
      std::int32_t v = 0;
      if (!r_.i32(v)) return false;
      out = v;
      return true;
    });
  }

  template <class Id>
  bool id_list(std::vector<Id>& out) {
    return read_list(r_, out, [&](Id& id) { return r_.u64(id.value); });
  }

  // Property rows applied to `store` in row order, the first refusal and any
  // repeated key kept in `fault`.
  bool property_rows_into(model::PropertyStore& store, PropertyFault& fault,
                          std::string_view empty_key_text) {
    if constexpr (std::is_same_v<R, WireReader>) {
      // A list read before from the same bytes gives the same store; it is
      // shared when the nesting the list enters is still allowed here.
      const std::uint8_t* start = r_.position();
      // An empty list (most bonds) holds nothing to share.
      if (r_.remaining() > 0 && *start == 0x80 && r_.depth() < WireReader::kDepthLimit) {
        store = model::PropertyStore();
        fault = PropertyFault();
        r_.advance(1);
        return true;
      }
      StoreCache& cache = cache_;
      if (r_.remaining() > 1) {
        const StoreCache::Hit hit = cache.find(start, r_.remaining());
        if (hit.store != nullptr && r_.depth() + hit.depth <= WireReader::kDepthLimit) {
          store = *hit.store;
          fault = PropertyFault();
          r_.advance(hit.length);
          return true;
        }
      }
      varying_ = nullptr;
      if (!read_property_rows_into(store, fault, empty_key_text)) return false;
      if (!fault.duplicate && !fault.refused && !store.empty()) {
        StoreCache::Varying varying;
        if (varying_ != nullptr) {
          varying = {static_cast<std::size_t>(varying_ - start), varying_width_};
        }
        cache.keep({start, r_.position()}, StoreCache::kListDepth, store, varying);
      }
      return true;
    } else {
      return read_property_rows_into(store, fault, empty_key_text);
    }
  }

  bool read_property_rows_into(model::PropertyStore& store, PropertyFault& fault,
                               std::string_view empty_key_text) {
    store = model::PropertyStore();
    fault = PropertyFault();
    bool computed_list_from_row = false;
    std::vector<model::PropertyText> unapplied;
    std::uint64_t count = 0;
    if (!r_.list(count)) return false;
    if (!r_.enter()) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
      StoreRow row;
      if (!property_row(row)) return false;
      // The view of an empty text holds no pointer; lookups get one that does.
      const std::string_view key = row.key.empty() ? std::string_view("") : row.key.view();
      const bool reserved = key == model::computed_props_key;
      const bool seen =
          (store.contains(key) && (!reserved || computed_list_from_row)) ||
          std::ranges::any_of(unapplied, [&](const auto& other) { return other.view() == key; });
      fault.duplicate = fault.duplicate || seen;
      if (fault.refused) {
        unapplied.push_back(std::move(row.key));
        continue;
      }
      if (key.empty()) {
        fault.refused = std::string(empty_key_text);
      } else if (row.computed) {
        if (auto listed = model::add_computed_prop_key(store, key); !listed) {
          fault.refused = listed.error().message();
        }
      }
      if (!fault.refused && (!is_utf8(key) || !decoded_value_is_utf8(row.value))) {
        fault.refused = "invalid UTF-8 in pickle string";
      }
      if (fault.refused) {
        unapplied.push_back(std::move(row.key));
        continue;
      }
      computed_list_from_row = computed_list_from_row || reserved;
      (void)store.insert(std::move(row.key), std::move(row.value));
    }
    r_.leave();
    return true;
  }

  // A property row bound for a store: its key already a shared text.
  struct StoreRow {
    model::PropertyText key;
    model::PropertyValue value;
    bool computed = false;
  };

  bool property_row(StoreRow& row) {
    return read_record(r_, "Property", all_fields(3), [&](std::uint32_t id, bool& known) {
      known = id < 3;
      switch (id) {
        case 0:
          return row_key(row.key);
        case 1:
          return row_value(row.value);
        case 2:
          return r_.flag(row.computed);
        default:
          return true;
      }
    });
  }

  // The rows of one section repeat their keys and their text and list
  // values from owner to owner (every atom of a perceived molecule lists the
  // same computed keys): each distinct key is made once and shared, and a
  // value equal to the last one decoded shares it. In the wire codec a key
  // whose bytes are those of a key already read is that key: decoding is a
  // function of the bytes.
  bool row_key(model::PropertyText& out) {
    if constexpr (std::is_same_v<R, WireReader>) {
      const std::uint8_t* at = r_.position();
      for (const KnownKey& known : keys_) {
        const std::size_t n = known.bytes.size();
        if (r_.remaining() >= n && std::equal(known.bytes.begin(), known.bytes.end(), at)) {
          r_.advance(n);
          out = known.text;
          return true;
        }
      }
      std::string text;
      if (!r_.byte_text(text)) return false;
      out = model::PropertyText(std::move(text));
      if (keys_.size() < kInternedKeys) {
        keys_.push_back({std::vector<std::uint8_t>(at, r_.position()), out});
      }
      return true;
    } else {
      std::string text;
      if (!r_.byte_text(text)) return false;
      for (const KnownKey& known : keys_) {
        if (known.text.view() == text) {
          out = known.text;
          return true;
        }
      }
      out = model::PropertyText(std::move(text));
      if (keys_.size() < kInternedKeys) keys_.push_back({{}, out});
      return true;
    }
  }

  // The payload of a list's first small number is where lists of one form
  // differ (a rank, a count): the value read from `at` is kept as that
  // number when it is a sequence of two, the kind, the payload length and
  // one or two payload bytes.
  void note_varying(const std::uint8_t* at, const model::PropertyValue& value) {
    const std::size_t width = static_cast<std::size_t>(r_.position() - at) - 3;
    if (varying_ == nullptr && (value.if_int() != nullptr || value.if_uint() != nullptr) &&
        (width == 1 || width == 2) && at[2] == 0x40 + width) {
      varying_ = at + 3;
      varying_width_ = width;
    }
  }

  bool row_value(model::PropertyValue& out) {
    if constexpr (std::is_same_v<R, WireReader>) {
      const std::uint8_t* at = r_.position();
      if (!property_value(r_, out, &reuse_)) return false;
      note_varying(at, out);
      return true;
    } else {
      return property_value(r_, out);
    }
  }

  // The molecule's rows; in the wire codec, the store rows of the same
  // bytes gave before when there is one (the rows read without fault as an
  // atom's and as the molecule's give the same store).
  bool molecule_property_rows(MoleculeStateRecord& out) {
    out.property_store.reset();
    out.property_bytes = {};
    out.property_varying_at = 0;
    out.property_varying_width = 0;
    if constexpr (std::is_same_v<R, WireReader>) {
      const std::uint8_t* start = r_.position();
      if (r_.remaining() > 1 && *start != 0x80) {
        const StoreCache::Hit hit = cache_.find(start, r_.remaining());
        if (hit.store != nullptr && r_.depth() + hit.depth <= WireReader::kDepthLimit) {
          out.properties.clear();
          out.property_store = *hit.store;
          r_.advance(hit.length);
          return true;
        }
      }
      varying_ = nullptr;
      if (!property_rows(out.properties)) return false;
      out.property_bytes = {start, r_.position()};
      if (varying_ != nullptr) {
        out.property_varying_at = static_cast<std::size_t>(varying_ - start);
        out.property_varying_width = varying_width_;
      }
      return true;
    } else {
      return property_rows(out.properties);
    }
  }

  bool property_rows(PropertyRows& out) {
    return read_list(r_, out, [&](PropertyRow& row) {
      return read_record(r_, "Property", all_fields(3), [&](std::uint32_t id, bool& known) {
        known = id < 3;
        switch (id) {
          case 0:
            return r_.byte_text(row.key);
          case 1:
            if constexpr (std::is_same_v<R, WireReader>) {
              const std::uint8_t* at = r_.position();
              if (!property_value(r_, row.value)) return false;
              note_varying(at, row.value);
              return true;
            } else {
              return property_value(r_, row.value);
            }
          case 2:
            return r_.flag(row.computed);
          default:
            return true;
        }
      });
    });
  }

  bool pdb_info(model::AtomPdbResidueInfo& info) {
    return read_record(r_, "PdbInfo", all_fields(13), [&](std::uint32_t id, bool& known) {
      known = id < 13;
      switch (id) {
        case 0:
          return r_.byte_text(info.atom_name);
        case 1:
          return r_.i32(info.serial_number);
        case 2:
          return r_.byte_text(info.alt_loc);
        case 3:
          return r_.byte_text(info.residue_name);
        case 4:
          return r_.i32(info.residue_number);
        case 5:
          return r_.byte_text(info.chain_id);
        case 6:
          return r_.byte_text(info.insertion_code);
        case 7:
          return r_.f64(info.occupancy);
        case 8:
          return r_.f64(info.temp_factor);
        case 9:
          return r_.flag(info.is_hetero_atom);
        case 10:
          return r_.u32(info.secondary_structure);
        case 11:
          return r_.u32(info.segment_number);
        case 12: {
          std::string text;
          if (!r_.byte_text(text)) return false;
          info.monomer_class = model::PropertyText(std::move(text));
          return true;
        }
        default:
          return true;
      }
    });
  }

  bool attachment(model::TemplateAttachment& entry) {
    return read_record(r_, "Attachment", all_fields(2), [&](std::uint32_t id, bool& known) {
      known = id < 2;
      if (id == 0) return r_.u64(entry.target.value);
      if (id == 1) return r_.utf8_text(entry.label);
      return true;
    });
  }

  // One atom row, checked as the conversion checks it; the first row refused
  // keeps its error in `fault`.
  bool atom_record(model::Atom& atom, std::uint64_t index, std::optional<PickleError>& fault) {
    PropertyFault props;
    std::optional<std::vector<model::TemplateAttachment>> attachments;
    if (!atom_fields(atom, props, attachments)) return false;
    // An atom of an element, without attachment order, residue record or
    // refused property, as nearly all are, needs only its id and isotope.
    if (atom.atomic_number <= 118 && !attachments && !props.duplicate && !props.refused &&
        !atom.body.pdb_residue_info) {
      atom.id = model::AtomId(index);
      if (atom.body.isotope == std::uint16_t{0}) atom.body.isotope.reset();
      return true;
    }
    auto refused = finish_atom_row(atom, index, props, attachments);
    if (refused && !fault) fault = std::move(refused);
    return true;
  }

  bool atom_fields(model::Atom& atom, PropertyFault& props,
                   std::optional<std::vector<model::TemplateAttachment>>& attachments) {
    model::AtomProperties& body = atom.body;
    const auto field = [&](std::uint32_t id, bool& known) {
      known = id < 20;
      switch (id) {
        case 0:
          return r_.u8(atom.atomic_number);
        case 1: {
          std::uint8_t charge = 0;
          if (!r_.u8(charge)) return false;
          body.formal_charge = static_cast<std::int8_t>(charge);
          return true;
        }
        case 2:
          return optional_number(body.isotope, 16);
        case 3: {
          std::uint8_t tag = 0;
          if (!code(tag, 9, "ChiralRecord")) return false;
          body.chiral_tag = static_cast<model::ChiralTag>(tag);
          return true;
        }
        case 4:
          return optional_number(body.chiral_permutation, 32);
        case 5:
          return r_.flag(body.unknown_stereo);
        case 6:
          return optional_int32(body.mol_parity);
        case 7:
          return optional_int32(body.mol_inversion_flag);
        case 8:
          return r_.u8(body.radical_electrons);
        case 9:
          return r_.flag(body.is_aromatic);
        case 10: {
          std::uint8_t tag = 0;
          if (!code(tag, 9, "HybridRecord")) return false;
          body.hybridization = static_cast<model::Hybridization>(tag);
          return true;
        }
        case 11:
          return optional_number(body.atom_map, 32);
        case 12:
          return r_.flag(body.no_implicit);
        case 13:
          return r_.flag(body.implicit_hydrogen);
        case 14:
          return r_.u8(body.explicit_hydrogens);
        case 15: {
          std::vector<std::uint16_t> masses;
          if (!read_list(r_, masses, [&](std::uint16_t& mass) { return r_.u16(mass); })) {
            return false;
          }
          body.tracked_isotopic_hydrogens = std::move(masses);
          return true;
        }
        case 16:
          return property_rows_into(body.props, props, "atom property key cannot be empty");
        case 17:
          return r_.u64(body.temporary_flags);
        case 18: {
          body.pdb_residue_info.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            model::AtomPdbResidueInfo info;
            if (!pdb_info(info)) return false;
            body.pdb_residue_info = std::move(info);
            return true;
          });
        }
        case 19: {
          attachments.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            std::vector<model::TemplateAttachment> entries;
            if (!read_list(r_, entries,
                           [&](model::TemplateAttachment& entry) { return attachment(entry); })) {
              return false;
            }
            attachments = std::move(entries);
            return true;
          });
        }
        default:
          return true;
      }
    };
    return written_record(
        "AtomRecord", 20,
        // Generic, so that only the wire reader makes it.
        [&](auto& seen, auto& left, auto& failed) {
          return atom_prefix(atom, props, seen, left, failed);
        },
        field);
  }

  // A record read first in the writer's form by `prefix` (wire codec only)
  // and then by the general rules from where that form ends.
  template <class Prefix, class Field>
  bool written_record(std::string_view type, unsigned fields, Prefix&& prefix, Field&& field) {
    if constexpr (std::is_same_v<R, WireReader>) {
      std::uint64_t seen = 0;
      std::uint64_t left = 0;
      bool failed = false;
      if (prefix(seen, left, failed)) {
        // A record read whole in the writer's form is complete.
        if (left == 0 && seen == all_fields(fields)) {
          r_.leave();
          return true;
        }
        return read_record_rest(r_, type, all_fields(fields), left, seen, field);
      }
      if (failed) return false;
    }
    return read_record(r_, type, all_fields(fields), field);
  }

  // The rows of a list, as `read_list` reads them, `read(row, i)` reading
  // row i. Rows start value-initialised in place (a few stores), not as
  // copies of a default row, whose copy goes through every member's copy.
  template <class Row, class Read>
  bool rows(std::vector<Row>& out, Read&& read) {
    std::uint64_t count = 0;
    if (!r_.list(count)) return false;
    if (!r_.enter()) return false;
    out.clear();
    out.reserve(reserve_cap(count, sizeof(Row)));
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!read(out.emplace_back(), i)) return false;
    }
    r_.leave();
    return true;
  }

  // The atom rows. In the wire codec most atoms are whole records in the
  // plain form (see `plain_atom_record`), each taken at once; any other
  // record is read by the general rules.
  bool atom_rows(MoleculeStateRecord& out) {
    return rows(out.atoms, [&](model::Atom& atom, std::uint64_t i) {
      if constexpr (std::is_same_v<R, WireReader>) {
        if (plain_atom_record(atom, i)) return true;
      }
      return atom_record(atom, i, out.atom_fault);
    });
  }

  // A whole atom record in the plain form at the reader, read into a fresh
  // row as `atom_record` reads it: the plain head (kCheckedAtomHead), an
  // empty property list or one the store cache holds, temporary flags below
  // 63 and neither a residue record nor an attachment order. Such a row has
  // no fault and needs only its id. False with nothing read otherwise.
  bool plain_atom_record(model::Atom& atom, std::uint64_t index) {
    const std::uint8_t* const p = r_.position();
    const std::uint8_t* const end = p + r_.remaining();
    if (r_.remaining() < kPlainAtomHead.kReads ||
        r_.depth() + kPrefixDepth > WireReader::kDepthLimit || !kCheckedAtomHead.matches(p)) {
      return false;
    }
    // The key of field 16 follows the head (at least seven bytes remain).
    const std::uint8_t* q = p + kPlainAtomHead.bytes.size();
    if (*q++ != 0xD0) return false;
    const model::PropertyStore* store = nullptr;
    if (*q == 0x80) {
      ++q;
    } else {
      if (end - q <= 1) return false;
      const StoreCache::Hit hit = cache_.find(q, static_cast<std::size_t>(end - q));
      // The list lies inside the record, one level below the reader.
      if (hit.store == nullptr || r_.depth() + 1 + hit.depth > WireReader::kDepthLimit) {
        return false;
      }
      store = hit.store;
      q += hit.length;
    }
    // Fields 17 to 19: a one-byte number, then none twice.
    constexpr std::array<std::uint8_t, 4> kNoneTwice = {0xD2, 0x80, 0xD3, 0x80};
    if (end - q < 6 || q[0] != 0xD1 || q[1] < 0xC0 || q[1] == 0xFF ||
        std::memcmp(q + 2, kNoneTwice.data(), kNoneTwice.size()) != 0) {
      return false;
    }
    take_plain_atom_head(p, atom);
    model::AtomProperties& body = atom.body;
    if (store != nullptr) body.props = *store;
    body.temporary_flags = q[1] & 0x3Fu;
    body.pdb_residue_info.reset();
    atom.id = model::AtomId(index);
    r_.advance(static_cast<std::size_t>(q + 6 - p));
    return true;
  }

  // The bond rows. In the wire codec most bonds are whole records in the
  // plain form (kPlainBondRecord), each taken at once; any other record is
  // read by the general rules.
  bool bond_rows(MoleculeStateRecord& out) {
    return rows(out.bonds, [&](model::Bond& bond, std::uint64_t i) {
      if constexpr (std::is_same_v<R, WireReader>) {
        if (plain_bond_record(bond)) {
          bond.id = model::BondId(i);
          return true;
        }
      }
      return bond_record(bond, i, out.bond_fault);
    });
  }

  // A whole bond record in the plain form at the reader, read into a fresh
  // row (as `bond_prefix` reads it); false with nothing read otherwise.
  bool plain_bond_record(model::Bond& bond) {
    const std::uint8_t* p = r_.position();
    if (r_.remaining() < kPlainBondRecord.kReads ||
        r_.depth() + kPrefixDepth > WireReader::kDepthLimit) {
      return false;
    }
    if (!kCheckedBondRecord.matches(p)) return false;
    take_plain_bond_head(p, bond);
    take_plain_bond_tail(p, bond);
    r_.advance(kPlainBondRecord.bytes.size());
    return true;
  }

  // One bond row, checked as the conversion checks it.
  bool bond_record(model::Bond& bond, std::uint64_t index, std::optional<PickleError>& fault) {
    PropertyFault props;
    std::optional<std::array<std::uint64_t, 2>> stereo_pair;
    std::optional<std::vector<std::uint64_t>> stereo_list;
    if (!bond_fields(bond, props, stereo_pair, stereo_list)) return false;
    if (!stereo_pair && !stereo_list && !props.duplicate && !props.refused) {
      bond.id = model::BondId(index);
      return true;
    }
    auto refused = finish_bond_row(bond, index, props, stereo_pair, stereo_list);
    if (refused && !fault) fault = std::move(refused);
    return true;
  }

  bool bond_fields(model::Bond& bond, PropertyFault& props,
                   std::optional<std::array<std::uint64_t, 2>>& stereo_pair,
                   std::optional<std::vector<std::uint64_t>>& stereo_list) {
    const auto field = [&](std::uint32_t id, bool& known) {
      known = id < 12;
      switch (id) {
        case 0:
          return r_.u64(bond.begin.value);
        case 1:
          return r_.u64(bond.end.value);
        case 2: {
          std::uint8_t order = 0;
          if (!code(order, 22, "BondOrderRecord")) return false;
          bond.order = kBondOrderFromArchive[order];
          return true;
        }
        case 3: {
          std::uint8_t stereo = 0;
          if (!code(stereo, 8, "BondStereoRecord")) return false;
          bond.stereo = static_cast<model::BondStereo>(stereo);
          return true;
        }
        case 4: {
          std::uint8_t direction = 0;
          if (!code(direction, 7, "BondDirectionRecord")) return false;
          bond.direction = bond_direction_from_code(direction);
          return true;
        }
        case 5:
          return r_.flag(bond.is_aromatic);
        case 6:
          return r_.flag(bond.is_conjugated);
        case 7: {
          stereo_pair.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            std::array<std::uint64_t, 2> pair{};
            if (!read_fixed(r_, pair)) return false;
            stereo_pair = pair;
            return true;
          });
        }
        case 8:
          return r_.flag(bond.unknown_stereo);
        case 9:
          return property_rows_into(bond.properties, props, "bond property key cannot be empty");
        case 10:
          return r_.u64(bond.temporary_flags);
        case 11: {
          stereo_list.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            std::vector<std::uint64_t> atoms;
            if (!read_u64_list(r_, atoms)) return false;
            stereo_list = std::move(atoms);
            return true;
          });
        }
        default:
          return true;
      }
    };
    return written_record(
        "BondRecord", 11,
        [&](auto& seen, auto& left, auto& failed) {
          return bond_prefix(bond, props, stereo_pair, seen, left, failed);
        },
        field);
  }

  // ---- the writer's form, read without the general field loop -------------------

  // The deepest level a record's leading fields reach below the record: an
  // optional value, or a property list with its rows, values and payloads.
  static constexpr int kPrefixDepth = 1 + StoreCache::kListDepth + 1;

  // Opens a record whose header is exactly `header` (the field count the
  // writer writes) and enters it; false, with nothing read, otherwise.
  bool open_written_record(std::uint8_t header) {
    if (r_.remaining() == 0 || *r_.position() != header ||
        r_.depth() + kPrefixDepth > WireReader::kDepthLimit) {
      return false;
    }
    r_.advance(1);
    return r_.enter();
  }

  // The leading fields of an atom record in the plain form the writer gives
  // an atom with small numbers and no optional values, read at once: every
  // fixed byte in place, each number a one-byte number, each code in range
  // and each flag 0 or 1. False, with nothing read, in any other form.
  static bool plain_atom_head(WireScan& s, model::Atom& atom) {
    // The form starts with the record's header, which is read already.
    if (s.remaining() + 1 < kPlainAtomHead.kReads) return false;
    const std::uint8_t* p = s.position() - 1;
    if (!kCheckedAtomHead.matches(p)) return false;
    take_plain_atom_head(p, atom);
    s.seek(p + kPlainAtomHead.bytes.size());
    return true;
  }

  // The values of a plain atom head at `p`, which matches kCheckedAtomHead.
  static void take_plain_atom_head(const std::uint8_t* p, model::Atom& atom) {
    using At = PlainAtomHeadAt;
    const FormBytes f{p};
    const auto value = [&](std::size_t at) { return f.value(at); };
    model::AtomProperties& body = atom.body;
    atom.atomic_number = value(At::atomic_number);
    body.formal_charge = static_cast<std::int8_t>(value(At::formal_charge));
    body.chiral_tag = static_cast<model::ChiralTag>(value(At::chiral_tag));
    body.unknown_stereo = value(At::unknown_stereo) != 0;
    body.radical_electrons = value(At::radical_electrons);
    body.is_aromatic = value(At::is_aromatic) != 0;
    body.hybridization = static_cast<model::Hybridization>(value(At::hybridization));
    body.no_implicit = value(At::no_implicit) != 0;
    body.implicit_hydrogen = value(At::implicit_hydrogen) != 0;
    body.explicit_hydrogens = value(At::explicit_hydrogens);
    body.isotope.reset();
    body.chiral_permutation.reset();
    body.mol_parity.reset();
    body.mol_inversion_flag.reset();
    body.atom_map.reset();
    body.tracked_isotopic_hydrogens = {};
  }

  // The same for the fields of a bond record up to the key of its property
  // list: atoms below 63, no stereo reference atoms. With `whole`, the
  // record must be all in the plain form (kPlainBondRecord) and is read to
  // its end.
  static bool plain_bond_head(WireScan& s, model::Bond& bond, bool whole = false) {
    using At = PlainBondHeadAt;
    const std::uint8_t* p = s.position() - 1;
    const FormBytes f{p};
    if (whole) {
      if (s.remaining() + 1 < kPlainBondRecord.kReads || !kCheckedBondRecord.matches(p)) {
        return false;
      }
    } else if (s.remaining() + 1 < kPlainBondHead.kReads || !kPlainBondHead.matches(p) ||
               !f.number(At::begin) || !f.number(At::end) || !f.below(At::order, 22) ||
               !f.below(At::stereo, 8) || !f.below(At::direction, 7) ||
               !f.below(At::is_aromatic, 2) || !f.below(At::is_conjugated, 2) ||
               !f.below(At::unknown_stereo, 2)) {
      return false;
    }
    take_plain_bond_head(p, bond);
    if (whole) {
      take_plain_bond_tail(p, bond);
      s.seek(p + kPlainBondRecord.bytes.size());
      return true;
    }
    s.seek(p + kPlainBondHead.bytes.size() - 1);  // up to the key of field 9
    return true;
  }

  // The values of a plain bond head at `p`, which is in that form with
  // every value in range.
  static void take_plain_bond_head(const std::uint8_t* p, model::Bond& bond) {
    using At = PlainBondHeadAt;
    const FormBytes f{p};
    const auto value = [&](std::size_t at) { return f.value(at); };
    bond.begin = model::AtomId(value(At::begin));
    bond.end = model::AtomId(value(At::end));
    bond.order = kBondOrderFromArchive[value(At::order)];
    bond.stereo = static_cast<model::BondStereo>(value(At::stereo));
    bond.direction = bond_direction_from_code(value(At::direction));
    bond.is_aromatic = value(At::is_aromatic) != 0;
    bond.is_conjugated = value(At::is_conjugated) != 0;
    bond.unknown_stereo = value(At::unknown_stereo) != 0;
  }

  // The rest of a whole plain bond record at `p` (kCheckedBondRecord).
  static void take_plain_bond_tail(const std::uint8_t* p, model::Bond& bond) {
    if (!bond.properties.empty()) bond.properties = model::PropertyStore();
    bond.temporary_flags = FormBytes{p}.value(PlainBondHeadAt::temporary_flags);
  }

  // The fields of an atom record, from the first on, that are in the order
  // and the short forms the writer uses: the frame read and entered, the
  // fields read in `seen` and the entries left in `left`. False with nothing
  // read when the record does not open with the writer's header; `failed`
  // when the property list failed to read.
  bool atom_prefix(model::Atom& atom, PropertyFault& props, std::uint64_t& seen,
                   std::uint64_t& left, bool& failed) {
    constexpr unsigned kFields = 20;
    if (!open_written_record(0x80 | (2 * kFields))) return false;
    model::AtomProperties& body = atom.body;
    WireScan s(r_.position(), r_.position() + r_.remaining());
    unsigned id = 0;
    // Each field in turn while it is in the writer's form; the first that is
    // not ends the chain.
    const auto next = [&](auto&& value) { return s.next_field(id, value); };
    const auto none = [&] { return s.byte(0x80); };
    const bool head =
        plain_atom_head(s, atom) ||
        (next([&] { return s.number_as(atom.atomic_number, 8); }) &&
         next([&] { return s.number_as(body.formal_charge, 8); }) &&
         next([&] { return s.optional_number(body.isotope, 16); }) &&
         next([&] { return s.code(body.chiral_tag, 9); }) &&
         next([&] { return s.optional_number(body.chiral_permutation, 32); }) &&
         next([&] { return s.flag(body.unknown_stereo); }) &&
         next([&] { return s.optional_int32(body.mol_parity); }) &&
         next([&] { return s.optional_int32(body.mol_inversion_flag); }) &&
         next([&] { return s.number_as(body.radical_electrons, 8); }) &&
         next([&] { return s.flag(body.is_aromatic); }) &&
         next([&] { return s.code(body.hybridization, 9); }) &&
         next([&] { return s.optional_number(body.atom_map, 32); }) &&
         next([&] { return s.flag(body.no_implicit); }) &&
         next([&] { return s.flag(body.implicit_hydrogen); }) &&
         next([&] { return s.number_as(body.explicit_hydrogens, 8); }) &&
         next([&] { return none(); }));
    if (head) {
      id = 16;
      (void)(next([&] {
               r_.advance(static_cast<std::size_t>(s.position() - r_.position()));
               failed =
                   !property_rows_into(body.props, props, "atom property key cannot be empty");
               s.seek(r_.position());
               return !failed;
             }) &&
             next([&] { return s.number(body.temporary_flags, 64); }) &&
             next([&] {
               if (!none()) return false;
               body.pdb_residue_info.reset();
               return true;
             }) &&
             next([&] { return none(); }));
    }
    if (failed) return false;
    r_.advance(static_cast<std::size_t>(s.position() - r_.position()));
    seen = all_fields(id);
    left = kFields - id;
    return true;
  }

  // The same for a bond record: eleven fields, the stereo reference atoms as
  // none or a pair.
  bool bond_prefix(model::Bond& bond, PropertyFault& props,
                   std::optional<std::array<std::uint64_t, 2>>& stereo_pair, std::uint64_t& seen,
                   std::uint64_t& left, bool& failed) {
    constexpr unsigned kFields = 11;
    if (!open_written_record(0x80 | (2 * kFields))) return false;
    WireScan s(r_.position(), r_.position() + r_.remaining());
    unsigned id = 0;
    const auto next = [&](auto&& value) { return s.next_field(id, value); };
    // Most bonds: the whole record in its plain form, nothing left to read.
    if (plain_bond_head(s, bond, true)) {
      stereo_pair.reset();
      props = PropertyFault();
      r_.advance(static_cast<std::size_t>(s.position() - r_.position()));
      seen = all_fields(kFields);
      left = 0;
      return true;
    }
    std::uint8_t order = 0;
    std::uint8_t direction = 0;
    bool head = plain_bond_head(s, bond);
    if (head) {
      stereo_pair.reset();
    } else {
      head = next([&] { return s.number(bond.begin.value, 64); }) &&
             next([&] { return s.number(bond.end.value, 64); }) &&
             next([&] {
               if (!s.code(order, 22)) return false;
               bond.order = kBondOrderFromArchive[order];
               return true;
             }) &&
             next([&] { return s.code(bond.stereo, 8); }) &&
             next([&] {
               if (!s.code(direction, 7)) return false;
               bond.direction = bond_direction_from_code(direction);
               return true;
             }) &&
             next([&] { return s.flag(bond.is_aromatic); }) &&
             next([&] { return s.flag(bond.is_conjugated); }) &&
             next([&] {
               if (s.byte(0x80)) {
                 stereo_pair.reset();
                 return true;
               }
               std::array<std::uint64_t, 2> pair{};
               if (!(s.byte(0x81) && s.byte(0x82) && s.number(pair[0], 64) &&
                     s.number(pair[1], 64))) {
                 return false;
               }
               stereo_pair = pair;
               return true;
             }) &&
             next([&] { return s.flag(bond.unknown_stereo); });
    }
    if (head) {
      id = 9;
      (void)(next([&] {
               r_.advance(static_cast<std::size_t>(s.position() - r_.position()));
               failed = !property_rows_into(bond.properties, props,
                                            "bond property key cannot be empty");
               s.seek(r_.position());
               return !failed;
             }) &&
             next([&] { return s.number(bond.temporary_flags, 64); }));
    }
    if (failed) return false;
    r_.advance(static_cast<std::size_t>(s.position() - r_.position()));
    seen = all_fields(id);
    left = kFields - id;
    return true;
  }

  bool conformer2(Conformer2Record& rec) {
    return read_record(r_, "Conformer2", all_fields(3), [&](std::uint32_t id, bool& known) {
      known = id < 3;
      switch (id) {
        case 0:
          return r_.u64(rec.conformer.id);
        case 1:
          return read_list(r_, rec.conformer.coordinates,
                           [&](std::array<double, 2>& point) { return read_point(r_, point); });
        case 2:
          return read_text_pairs(r_, rec.props);
        default:
          return true;
      }
    });
  }

  bool conformer3(Conformer3Record& rec) {
    return read_record(r_, "Conformer3", all_fields(4), [&](std::uint32_t id, bool& known) {
      known = id < 4;
      switch (id) {
        case 0:
          return r_.u64(rec.conformer.id);
        case 1:
          return read_list(r_, rec.conformer.coordinates,
                           [&](std::array<double, 3>& point) { return read_point(r_, point); });
        case 2:
          return r_.flag(rec.conformer.is_3d);
        case 3:
          return read_text_pairs(r_, rec.props);
        default:
          return true;
      }
    });
  }

  bool stereo_group(StereoRecord& rec) {
    return read_record(r_, "StereoRecord", all_fields(5), [&](std::uint32_t id, bool& known) {
      known = id < 5;
      switch (id) {
        case 0:
          return optional_number(rec.id, 32);
        case 1:
          return r_.u32(rec.write_id);
        case 2: {
          std::uint8_t kind = 0;
          if (!code(kind, 3, "StereoGroupKindRecord")) return false;
          rec.kind = static_cast<model::StereoGroupKind>(kind);
          return true;
        }
        case 3:
          return id_list(rec.atoms);
        case 4:
          return id_list(rec.bonds);
        default:
          return true;
      }
    });
  }

  bool property_list(PropertyListRecord& rec) {
    return read_record(r_, "PropertyList", all_fields(3), [&](std::uint32_t id, bool& known) {
      known = id < 3;
      switch (id) {
        case 0: {
          std::uint8_t target = 0;
          if (!code(target, 2, "PropertyTargetRecord")) return false;
          rec.target = static_cast<model::SdfPropertyListTarget>(target);
          return true;
        }
        case 1:
          return r_.byte_text(rec.name);
        case 2:
          return read_list(r_, rec.values, [&](std::optional<model::PropertyValue>& value) {
            bool present = false;
            return read_optional(r_, present, [&] {
              model::PropertyValue v;
              if (!property_value(r_, v)) return false;
              value = std::move(v);
              return true;
            });
          });
        default:
          return true;
      }
    });
  }

  bool point3(std::array<double, 3>& point) { return read_point(r_, point); }

  bool display(model::SGroupDisplay& out) {
    return read_record(r_, "GroupDisplay", all_fields(3), [&](std::uint32_t id, bool& known) {
      known = id < 3;
      switch (id) {
        case 0:
          return read_list(r_, out.brackets, [&](model::SGroupBracket& bracket) {
            std::array<double, 3> spare{};
            return read_fixed_items(r_, 3, [&](std::size_t i) {
              return point3(i < 3 ? bracket.points[i] : spare);
            });
          });
        case 1: {
          out.field_position.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            std::array<double, 2> position{};
            if (!read_point(r_, position)) return false;
            out.field_position = std::pair{position[0], position[1]};
            return true;
          });
        }
        case 2:
          return optional_text(out.display_tag);
        default:
          return true;
      }
    });
  }

  bool data(model::SGroupData& out) {
    std::string* texts[] = {&out.field_name, &out.field_type,  &out.field_info, &out.field_display,
                            &out.units,      &out.query_type, &out.query_op};
    return read_record(r_, "GroupData", all_fields(8), [&](std::uint32_t id, bool& known) {
      known = id < 8;
      if (id < 7) return text_or_empty(*texts[id]);
      if (id == 7) {
        return read_list(r_, out.values, [&](std::string& text) { return r_.byte_text(text); });
      }
      return true;
    });
  }

  bool attach_point(model::SGroupAttachPoint& out) {
    return read_record(r_, "AttachPoint", all_fields(4), [&](std::uint32_t id, bool& known) {
      known = id < 4;
      switch (id) {
        case 0:
          return r_.u64(out.atom.value);
        case 1: {
          out.leaving_atom.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            std::uint64_t atom = 0;
            if (!r_.u64(atom)) return false;
            out.leaving_atom = model::AtomId(atom);
            return true;
          });
        }
        case 2:
          return text_or_empty(out.label);
        case 3: {
          out.order = 0;
          bool present = false;
          return read_optional(r_, present, [&] { return r_.u32(out.order); });
        }
        default:
          return true;
      }
    });
  }

  bool cstate(model::SGroupCState& out) {
    return read_record(r_, "CState", all_fields(2), [&](std::uint32_t id, bool& known) {
      known = id < 2;
      if (id == 0) return r_.u64(out.bond.value);
      if (id == 1) return point3(out.vector);
      return true;
    });
  }

  bool sgroup(SGroupRecord& rec) {
    model::SubstanceGroup& group = rec.group;
    constexpr std::uint64_t required = all_fields(25) & ~(std::uint64_t{1} << 4);
    return read_record(r_, "SGroup", required, [&](std::uint32_t id, bool& known) {
      known = id < 25 && id != 4;
      switch (id) {
        case 0:
          return r_.u64(group.id.value);
        case 1:
          return optional_number(group.orvane_sequence_id, 32);
        case 2:
          return optional_number(group.external_id, 32);
        case 3: {
          std::uint8_t code = 0;
          std::string text;
          if (!tagged_enum(r_, "SGroupKindRecord", 14, code, text)) return false;
          group.kind = {static_cast<model::SubstanceGroupKindCode>(code), std::move(text)};
          return true;
        }
        case 5:
          return id_list(group.atoms);
        case 6:
          return id_list(group.bonds);
        case 7:
          return read_list(r_, rec.roles, [&](std::pair<std::uint64_t, model::SGroupBondRole>& e) {
            return read_pair(
                r_, [&] { return r_.u64(e.first); },
                [&] {
                  std::uint8_t role = 0;
                  if (!code(role, 2, "BondRoleRecord")) return false;
                  e.second = static_cast<model::SGroupBondRole>(role);
                  return true;
                });
          });
        case 8:
          return id_list(group.parent_atoms);
        case 9: {
          group.parent.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            std::uint64_t parent = 0;
            if (!r_.u64(parent)) return false;
            group.parent = model::SubstanceGroupId(parent);
            return true;
          });
        }
        case 10:
          return optional_text(group.label);
        case 11: {
          group.connection.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            std::uint8_t code = 0;
            std::string text;
            if (!tagged_enum(r_, "ConnectionRecord", 3, code, text)) return false;
            group.connection =
                model::SGroupConnection{static_cast<model::SGroupConnectionCode>(code), text};
            return true;
          });
        }
        case 12:
          return optional_text(group.subtype);
        case 13: {
          group.bracket_style.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            std::uint8_t code = 0;
            std::string text;
            if (!tagged_enum(r_, "BracketRecord", 3, code, text)) return false;
            group.bracket_style =
                model::SGroupBracketStyle{static_cast<model::SGroupBracketStyleCode>(code), text};
            return true;
          });
        }
        case 14:
          return optional_text(group.expansion_state);
        case 15:
          return optional_text(group.class_name);
        case 16:
          return optional_number(group.component_number, 32);
        case 17: {
          group.display.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            model::SGroupDisplay value;
            if (!display(value)) return false;
            group.display = std::move(value);
            return true;
          });
        }
        case 18: {
          group.data.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            model::SGroupData value;
            if (!data(value)) return false;
            group.data = std::move(value);
            return true;
          });
        }
        case 19:
          return read_list(r_, group.attach_points,
                           [&](model::SGroupAttachPoint& point) { return attach_point(point); });
        case 20:
          return read_list(r_, group.cstates,
                           [&](model::SGroupCState& state) { return cstate(state); });
        case 21:
          return read_list(r_, rec.props,
                           [&](std::pair<std::string, model::PropertyValue>& entry) {
                             return read_pair(
                                 r_, [&] { return r_.byte_text(entry.first); },
                                 [&] { return property_value(r_, entry.second); });
                           });
        case 22:
          return read_list(r_, group.data_fields, [&](model::PropertyText& text) {
            std::string bytes;
            if (!r_.byte_text(bytes)) return false;
            text = model::PropertyText(std::move(bytes));
            return true;
          });
        case 23:
          return id_list(group.head_crossing_bonds);
        case 24:
          return id_list(group.crossing_bond_correspondence);
        default:
          return true;
      }
    });
  }

  R& r_;
};

template <class R>
bool text_field(R& r, std::string& out) {
  return r.utf8_text(out);
}

}  // namespace

template <class R>
bool decode_molecule_state(R& reader, MoleculeStateRecord& out) {
  return StateDecoder<R>(reader).molecule_state(out);
}

template <class R>
bool decode_metadata(R& r, MetadataRecord& out) {
  return read_record(r, "Metadata", all_fields(4), [&](std::uint32_t id, bool& known) {
    known = id < 4;
    switch (id) {
      case 0:
        return text_field(r, out.product_version);
      case 1:
        return text_field(r, out.codec_name);
      case 2:
        return r.u16(out.major);
      case 3:
        return r.u16(out.minor);
      default:
        return true;
    }
  });
}

template bool decode_molecule_state(WireReader&, MoleculeStateRecord&);
template bool decode_molecule_state(StorageReader&, MoleculeStateRecord&);
template bool decode_metadata(WireReader&, MetadataRecord&);
template bool decode_metadata(StorageReader&, MetadataRecord&);

}  // namespace tarvex::archive
