/*
 * Writes a molecule's topology, coordinates and properties as one nested record through a
 * `WireWriter`. Control enters at `encode_molecule_state`, whose `StateEncoder` walks the three
 * blocks in order of field key and hands back its fault text. Parts go out either by calls on the
 * writer or through a reserved span: `open` takes an upper bound, the `put_` functions advance a
 * pointer, and `close` takes the pointer reached, so a span must be closed before the writer is
 * used directly again. Property rows pass through a cache shared by the encoders of one thread.
 * Headers carry counts and sizes ahead of their content, so each count must match what is written
 * after it.
 */
#include "archive/state_encoder.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <span>

#include "archive/enum_codes.hpp"
#include "archive/record_forms.hpp"

namespace tarvex::archive {
namespace {

// Bytes a number takes at seven bits each: 0 to 127 take one, 300 takes two (300 >> 7 is 2, which
// ends the loop), and a full 64-bit number takes ten. The result is written as a size before the
// number itself, so it must agree with what `leb128` writes.
constexpr std::size_t leb128_size(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// The packed payload of a text: its length in LEB128, then its bytes.
void write_packed_text(WireWriter& w, std::string_view text) {
  // The header counts the length's own bytes too: a text of 200 bytes has a two-byte length, so
  // the header says 202.
  w.prefix_header(leb128_size(text.size()) + text.size());
  w.leb128(text.size());
  w.raw(text);
}

// Property rows written before, kept per thread: nearly every atom of a
// perceived molecule carries the same few rows (its computed-property list,
// a rank among a few dozen), so a row is written once and its bytes copied
// after that. An entry holds the key and value it was written from (so that
// they stay as they were) and is used only for the same key text and an
// equal value.
class RowCache {
 public:
  // Must stay below 256, as an entry keeps its row's length in one byte. It is also the fixed size
  // `property_rows` copies on a hit.
  static constexpr std::size_t kLongestRow = 96;

  // A length of 0 can mark an empty entry because a written row has at least its record header.
  // Bytes past `length` may be left from an earlier row and mean nothing.
  struct Entry {
    model::PropertyText key;
    model::PropertyValue value;
    std::uint8_t length = 0;  // 0: empty
    std::uint8_t bytes[kLongestRow];
  };

  // The bytes of the row (key, value), or null.
  const Entry* find(const model::PropertyText& key, const model::PropertyValue& value,
                    std::uint64_t hash) {
    // The slots are made by the first `keep`, so a thread that has kept no row yet simply misses
    // here.
    if (!slots_) return nullptr;
    const std::size_t set = set_of(hash);
    for (int way = 0; way < 2; ++way) {
      const Entry& entry = slots_[set * 2 + way];
      // The hash picks the set and no more; key and value are compared in full, so two rows with
      // colliding hashes can't be taken for one another.
      if (entry.length != 0 && entry.key.same_body(key) && same_value(entry.value, value)) {
        // Marks this way as the one to spare: the next `keep` in this set overwrites the other.
        recent_[set] = static_cast<std::uint8_t>(way);
        return &entry;
      }
    }
    return nullptr;
  }

  // Meant to follow a `find` that missed; keeping a row that is already held would fill both ways
  // of the set with it. The row's bytes are copied, so the span need not outlive the call.
  void keep(const model::PropertyText& key, const model::PropertyValue& value, std::uint64_t hash,
            std::span<const std::uint8_t> row) {
    // A longer row isn't an error: it stays out of the cache and is written in full each time.
    if (row.size() > kLongestRow) return;
    if (!slots_) slots_ = std::make_unique<Entry[]>(kSets * 2);
    const std::size_t set = set_of(hash);
    // The way not hit last.
    Entry& entry = slots_[set * 2 + (recent_[set] ^ 1)];
    // The way just filled now counts as the recent one. From the starting 0, the first row goes to
    // way 1 and the next to way 0, unless a hit comes between them.
    recent_[set] ^= 1;
    entry.key = key;
    entry.value = value;
    entry.length = static_cast<std::uint8_t>(row.size());
    std::copy(row.begin(), row.end(), entry.bytes);
  }

  // A hash of a row from its key's text and its value, texts taken by the
  // text they hold (equal texts held apart hash apart, and are simply
  // written again).
  static std::uint64_t hash(const model::PropertyText& key, const model::PropertyValue& value) {
    // The kind is mixed in first, so an int 1 and a uint 1 under the same key hash apart.
    std::uint64_t h = mix(text_id(key), static_cast<std::uint64_t>(value.kind()));
    if (const auto* v = value.if_int()) return mix(h, static_cast<std::uint32_t>(*v));
    if (const auto* v = value.if_uint()) return mix(h, *v);
    if (const auto* v = value.if_double()) return mix(h, std::bit_cast<std::uint64_t>(*v));
    if (const auto* v = value.if_bool()) return mix(h, *v ? 1 : 0);
    if (const auto* v = value.if_string()) return mix(h, text_id(*v));
    // Lists by their length and first element: the rows compared in full
    // sort them out.
    if (const auto* v = value.if_int_vector()) {
      // The length sits above the 32 bits of the first element: a list of three starting with 7
      // gives 0x300000007. The test for empty keeps `front` from being called on an empty list.
      return mix(h, v->empty() ? 0 : static_cast<std::uint32_t>(v->front()) ^ (v->size() << 32));
    }
    // Reached when none of the kinds above matched, and dereferenced without a test. A kind added
    // to the model needs its own branch before this line.
    const auto& texts = *value.if_string_vector();
    return mix(h, texts.empty() ? 0 : text_id(texts.front()) ^ texts.size());
  }

  // One cache per thread needs no locking. It outlives any single encoder, so rows kept for one
  // molecule serve the next one encoded on the same thread.
  static RowCache& local() {
    thread_local RowCache cache;
    return cache;
  }

 private:
  // Tied to `set_of`: the top eight bits of a hash give 0 to 255, exactly the sets there are.
  // Changing one means changing the other.
  static constexpr std::size_t kSets = 256;

  // The multiplication carries differences in low bits up into the high ones, which is why
  // `set_of` takes the set from the top of the hash.
  static std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    return (h ^ v) * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  }
  static std::uint64_t text_id(const model::PropertyText& text) {
    // An address, so a hash holds only within the running process and must not find its way into
    // the archive.
    return reinterpret_cast<std::uintptr_t>(text.view().data());
  }
  static std::size_t set_of(std::uint64_t hash) { return static_cast<std::size_t>(hash >> 56); }

  // Value equality, with a rank's number and a list of texts held by the
  // same bodies compared in place.
  static bool same_value(const model::PropertyValue& a, const model::PropertyValue& b) {
    // Must come first: the lines below dereference `b`'s value on the strength of `a` having that
    // kind.
    if (a.kind() != b.kind()) return false;
    if (const auto* u = a.if_uint()) return *u == *b.if_uint();
    if (const auto* i = a.if_int()) return *i == *b.if_int();
    if (const auto* x = a.if_string_vector()) {
      const auto* y = b.if_string_vector();
      // Both sides may hold the very same list, which settles it without looking at the elements.
      if (x == y) return true;
      if (x->size() == y->size() &&
          std::equal(x->begin(), x->end(), y->begin(),
                     [](const auto& s, const auto& t) { return s.same_body(t); })) {
        return true;
      }
    }
    // Lists whose texts lie in different bodies also end up here, so failing the quick comparison
    // doesn't yet mean the values differ.
    return a == b;
  }

  std::unique_ptr<Entry[]> slots_;
  // For each set, the way last hit or filled, 0 or 1; `keep` flips it with an exclusive or, so no
  // other value may be stored.
  std::uint8_t recent_[kSets] = {};
};

class StateEncoder {
 public:
  explicit StateEncoder(WireWriter& w) : w_(w) {}

  // The first fault met, or empty if there was none. A fault doesn't stop the writing, so the
  // record keeps its announced shape.
  std::string fault;

  void molecule_state(const model::TopologyBlock& topology,
                      const model::CoordinateBlock& coordinates,
                      const model::MoleculeProperties& properties) {
    // The number of fields, keys 0 to 11. Each of them is written whatever the molecule holds: an
    // empty list as a sequence of 0 and a missing value as `none`. A new field must raise this
    // count.
    w_.record(12);
    w_.key(0);
    w_.sequence(topology.atoms.size());
    for (const model::Atom& atom : topology.atoms) atom_record(atom);
    w_.key(1);
    w_.sequence(topology.bonds.size());
    for (const model::Bond& bond : topology.bonds) bond_record(bond);
    w_.key(2);
    w_.sequence(coordinates.conformers_2d.size());
    for (const model::Conformer2D& conformer : coordinates.conformers_2d) conformer2(conformer);
    w_.key(3);
    w_.sequence(coordinates.conformers_3d.size());
    for (const model::Conformer3D& conformer : coordinates.conformers_3d) conformer3(conformer);
    w_.key(4);
    if (coordinates.source_coordinate_dim) {
      w_.some();
      w_.number(dimension_code(static_cast<std::uint8_t>(*coordinates.source_coordinate_dim)));
    } else {
      w_.none();
    }
    w_.key(5);
    if (coordinates.source_conformer_order) {
      w_.some();
      w_.sequence(coordinates.source_conformer_order->size());
      for (const std::uint8_t entry : *coordinates.source_conformer_order) {
        w_.number(dimension_code(entry));
      }
    } else {
      w_.none();
    }
    w_.key(6);
    w_.sequence(topology.substance_groups.size());
    for (const model::SubstanceGroup& group : topology.substance_groups) sgroup(group);
    w_.key(7);
    w_.sequence(topology.stereo_groups.size());
    for (const model::StereoGroup& group : topology.stereo_groups) stereo_group(group);
    w_.key(8);
    optional_text(properties.name ? std::optional<std::string_view>(properties.name->view())
                                  : std::nullopt);
    w_.key(9);
    property_rows(properties.props);
    w_.key(10);
    w_.sequence(properties.sdf_data_fields.size());
    for (const auto& [name, value] : properties.sdf_data_fields) {
      w_.sequence(2);
      w_.byte_text(name.view());
      w_.byte_text(value.view());
    }
    w_.key(11);
    w_.sequence(properties.sdf_property_lists.size());
    for (const model::SdfPropertyList& list : properties.sdf_property_lists) property_list(list);
  }

 private:
  // The archive numbers the 2D and 3D dimensions 2 and 3.
  static std::uint8_t dimension_code(std::uint8_t model_code) {
    // Code 0 becomes 2 and code 1 becomes 3, both for the source dimension and for each entry of
    // the conformer order.
    return static_cast<std::uint8_t>(model_code + 2);
  }

  // For unsigned values and enumerations. A negative value would widen to a huge 64-bit number
  // here, which is why signed fields go through `optional_int32`.
  template <class T>
  void optional_number(const std::optional<T>& value) {
    if (!value) {
      w_.none();
      return;
    }
    w_.some();
    w_.number(static_cast<std::uint64_t>(*value));
  }

  void optional_int32(const std::optional<std::int32_t>& value) {
    if (!value) {
      w_.none();
      return;
    }
    w_.some();
    w_.int32(*value);
  }

  // A text that is present but empty is written as present, so it stays distinct from an absent
  // one, unlike in `text_or_absent`.
  void optional_text(std::optional<std::string_view> text) {
    if (!text) {
      w_.none();
      return;
    }
    w_.some();
    w_.byte_text(*text);
  }

  // Texts the model keeps as plain texts where the record has an optional
  // text: an empty text is written as absent.
  void text_or_absent(std::string_view text) {
    if (text.empty()) {
      w_.none();
      return;
    }
    w_.some();
    w_.byte_text(text);
  }

  template <class Ids>
  void id_list(const Ids& ids) {
    // Room for the sequence header and one number per id, each at its longest. An empty list
    // writes the header alone.
    std::uint8_t* p = w_.open(WireWriter::kMaxNumber * (1 + ids.size()));
    p = WireWriter::put_sequence(p, ids.size());
    for (const auto& id : ids) p = WireWriter::put_number(p, id.value);
    w_.close(p);
  }

  // A store holds its entries in key order, each beside its value, so the
  // rows come straight from them without looking keys up.
  void property_rows(const model::PropertyStore& store) {
    const auto pairs = store.pairs();
    w_.sequence(pairs.size());
    if (pairs.empty()) return;
    RowCache& cache = rows_;
    for (const auto& [key, value] : pairs) {
      const std::uint64_t hash = RowCache::hash(key, value);
      if (const RowCache::Entry* row = cache.find(key, value, hash)) {
        // The whole entry is copied (a fixed size copies in a few moves);
        // the position moves by the row's length.
        std::uint8_t* p = w_.open(RowCache::kLongestRow);
        // Reads all 96 bytes even for a short row, so the span opened above must have room for the
        // full entry and not just for `length`.
        std::memcpy(p, row->bytes, RowCache::kLongestRow);
        w_.close(p + row->length);
        continue;
      }
      // An offset and not a pointer: `data()` is asked again once the row is written, so it
      // doesn't matter if the buffer moved in between.
      const std::size_t start = w_.size();
      w_.record(3);
      w_.key(0);
      w_.byte_text(key.view());
      w_.key(1);
      write_property_value(w_, value);
      w_.key(2);
      // The same for every row written here, so the cache need not compare it. If it came to vary,
      // it would have to become part of the match, or a hit would bring back the wrong flag.
      w_.flag(false);
      cache.keep(key, value, hash, {w_.data() + start, w_.size() - start});
    }
  }

  // The span form of `optional_number`: 0x80 for absent, or 0x81 and then the number. The caller
  // must have reserved room for both.
  template <class T>
  static std::uint8_t* put_optional(std::uint8_t* p, const std::optional<T>& value) {
    if (!value) return WireWriter::put_byte(p, 0x80);
    p = WireWriter::put_byte(p, 0x81);
    return WireWriter::put_number(p, static_cast<std::uint64_t>(*value));
  }
  static std::uint8_t* put_optional_int32(std::uint8_t* p,
                                          const std::optional<std::int32_t>& value) {
    if (!value) return WireWriter::put_byte(p, 0x80);
    p = WireWriter::put_byte(p, 0x81);
    // Zigzag keeps small negative numbers short: 0, -1, 1 and -2 become 0, 1, 2 and 3.
    return WireWriter::put_number(p, zigzag32(*value));
  }

  // Fields 0 to 15 of an atom record whose numbers are all below 63 and
  // whose optional fields are all absent (nearly every atom): the fixed form
  // with the six numbers and four flags put in their places.
  static bool plain_atom_head(const model::Atom& atom) {
    // `put_plain_atom_head` sets ten values and leaves the rest of the fixed bytes alone, so any
    // other field of the head must be tested here, or its value would be lost. The charge is
    // tested as an unsigned byte: +1 passes, while -1 is 255 and sends the atom to the general
    // form.
    const model::AtomProperties& body = atom.body;
    const auto small = [](unsigned v) { return v < 63; };
    return small(atom.atomic_number) && small(static_cast<std::uint8_t>(body.formal_charge)) &&
           small(body.radical_electrons) && small(body.explicit_hydrogens) &&
           small(static_cast<unsigned>(body.chiral_tag)) &&
           small(static_cast<unsigned>(body.hybridization)) && !body.isotope &&
           !body.chiral_permutation && !body.mol_parity && !body.mol_inversion_flag &&
           !body.atom_map && body.tracked_isotopic_hydrogens.empty();
  }

  // Call it only for an atom that `plain_atom_head` accepted, with the whole fixed form reserved
  // at `p`.
  static std::uint8_t* put_plain_atom_head(std::uint8_t* p, const model::Atom& atom) {
    const model::AtomProperties& body = atom.body;
    using At = PlainAtomHeadAt;
    std::memcpy(p, kPlainAtomHead.bytes.data(), kPlainAtomHead.bytes.size());
    // One-byte form of a number: 6 becomes 0xC6. It works only for small values: 64 would give
    // 0xC0, the same byte as 0, hence the limit tested beforehand.
    const auto number = [](unsigned v) { return static_cast<std::uint8_t>(0xC0 | v); };
    p[At::atomic_number] = number(atom.atomic_number);
    p[At::formal_charge] = number(static_cast<std::uint8_t>(body.formal_charge));
    p[At::chiral_tag] = number(static_cast<unsigned>(body.chiral_tag));
    p[At::unknown_stereo] = number(body.unknown_stereo ? 1 : 0);
    p[At::radical_electrons] = number(body.radical_electrons);
    p[At::is_aromatic] = number(body.is_aromatic ? 1 : 0);
    p[At::hybridization] = number(static_cast<unsigned>(body.hybridization));
    p[At::no_implicit] = number(body.no_implicit ? 1 : 0);
    p[At::implicit_hydrogen] = number(body.implicit_hydrogen ? 1 : 0);
    p[At::explicit_hydrogens] = number(body.explicit_hydrogens);
    return p + kPlainAtomHead.bytes.size();
  }

  void atom_record(const model::Atom& atom) {
    using W = WireWriter;
    const model::AtomProperties& body = atom.body;
    if (plain_atom_head(atom)) {
      // The extra byte is for key 16, which isn't part of the fixed form.
      std::uint8_t* p = w_.open(kPlainAtomHead.bytes.size() + 1);
      p = put_plain_atom_head(p, atom);
      p = W::put_key(p, 16);
      w_.close(p);
      // The rows write through `w_` themselves, so the span is closed before them and a new one
      // opened for the fields that follow.
      property_rows(body.props);
      p = w_.open(4 + W::kMaxNumber);
      p = W::put_key(p, 17);
      p = W::put_number(p, body.temporary_flags);
      if (!body.pdb_residue_info && !body.template_attachment_order) {
        // Keys 18 and 19 as one-byte numbers (0xC0 | 18 is 0xD2), each followed by 0x80 for
        // absent: the two empty fields that `atom_tail` would otherwise write.
        for (const std::uint8_t b : {0xD2, 0x80, 0xD3, 0x80}) p = W::put_byte(p, b);
        w_.close(p);
        return;
      }
      w_.close(p);
      atom_tail(body);
      return;
    }
    const auto& tracked = body.tracked_isotopic_hydrogens;
    // Covers the header and fields 0 to 15, plus one number per tracked mass. A field added to
    // this span needs a larger bound.
    std::uint8_t* p = w_.open(17 * 13 + W::kMaxNumber * tracked.size());
    // Twenty fields, a key and a value each. Fields 16 to 19 count too, though they are written
    // after this span is closed.
    p = W::put_sequence(p, 40);
    p = W::put_key(p, 0);
    p = W::put_number(p, atom.atomic_number);
    p = W::put_key(p, 1);
    // The charge goes out as its unsigned byte, so -1 is written as 255; it isn't zigzagged like
    // the optional signed fields below.
    p = W::put_number(p, static_cast<std::uint8_t>(body.formal_charge));
    p = W::put_key(p, 2);
    p = put_optional(p, body.isotope);
    p = W::put_key(p, 3);
    p = W::put_number(p, static_cast<std::uint64_t>(body.chiral_tag));
    p = W::put_key(p, 4);
    p = put_optional(p, body.chiral_permutation);
    p = W::put_key(p, 5);
    p = W::put_flag(p, body.unknown_stereo);
    p = W::put_key(p, 6);
    p = put_optional_int32(p, body.mol_parity);
    p = W::put_key(p, 7);
    p = put_optional_int32(p, body.mol_inversion_flag);
    p = W::put_key(p, 8);
    p = W::put_number(p, body.radical_electrons);
    p = W::put_key(p, 9);
    p = W::put_flag(p, body.is_aromatic);
    p = W::put_key(p, 10);
    p = W::put_number(p, static_cast<std::uint64_t>(body.hybridization));
    p = W::put_key(p, 11);
    p = put_optional(p, body.atom_map);
    p = W::put_key(p, 12);
    p = W::put_flag(p, body.no_implicit);
    p = W::put_key(p, 13);
    p = W::put_flag(p, body.implicit_hydrogen);
    p = W::put_key(p, 14);
    p = W::put_number(p, body.explicit_hydrogens);
    p = W::put_key(p, 15);
    p = W::put_sequence(p, tracked.size());
    for (const std::uint16_t mass : tracked) p = W::put_number(p, mass);
    w_.close(p);
    w_.key(16);
    property_rows(body.props);
    w_.key(17);
    w_.number(body.temporary_flags);
    atom_tail(body);
  }

  // Fields 18 and 19: the residue record and the attachment order.
  void atom_tail(const model::AtomProperties& body) {
    w_.key(18);
    if (body.pdb_residue_info) {
      const model::AtomPdbResidueInfo& info = *body.pdb_residue_info;
      w_.some();
      w_.record(13);
      w_.key(0);
      w_.byte_text(info.atom_name);
      w_.key(1);
      w_.int32(info.serial_number);
      w_.key(2);
      w_.byte_text(info.alt_loc);
      w_.key(3);
      w_.byte_text(info.residue_name);
      w_.key(4);
      w_.int32(info.residue_number);
      w_.key(5);
      w_.byte_text(info.chain_id);
      w_.key(6);
      w_.byte_text(info.insertion_code);
      w_.key(7);
      w_.float64(info.occupancy);
      w_.key(8);
      w_.float64(info.temp_factor);
      w_.key(9);
      w_.flag(info.is_hetero_atom);
      w_.key(10);
      w_.number(info.secondary_structure);
      w_.key(11);
      w_.number(info.segment_number);
      w_.key(12);
      w_.byte_text(info.monomer_class.view());
    } else {
      w_.none();
    }
    w_.key(19);
    // An order that is present but has no entries is written as present with a sequence of 0, not
    // as absent.
    if (body.template_attachment_order) {
      const auto& entries = body.template_attachment_order->entries;
      w_.some();
      w_.sequence(entries.size());
      for (const model::TemplateAttachment& entry : entries) {
        w_.record(2);
        w_.key(0);
        w_.number(entry.target.value);
        w_.key(1);
        w_.prefixed(std::string_view(entry.label));
      }
    } else {
      w_.none();
    }
  }

  void bond_record(const model::Bond& bond) {
    using W = WireWriter;
    const std::size_t stereo_count = bond.stereo_atoms.size();
    // Both atom indices must fit the one-byte form, so a bond touching atom 63 or above takes the
    // general path, as does any bond with stereo atoms.
    if (stereo_count == 0 && bond.begin.value < 63 && bond.end.value < 63) {
      // The plain form: the fixed bytes with the values put in place.
      using At = PlainBondHeadAt;
      std::uint8_t* p = w_.open(kPlainBondHead.bytes.size());
      std::memcpy(p, kPlainBondHead.bytes.data(), kPlainBondHead.bytes.size());
      const auto number = [](std::uint64_t v) { return static_cast<std::uint8_t>(0xC0 | v); };
      p[At::begin] = number(bond.begin.value);
      p[At::end] = number(bond.end.value);
      // The order, stereo and direction codes go in without a test, so all of them must stay below
      // 63.
      p[At::order] = number(bond_order_code(bond.order));
      p[At::stereo] = number(static_cast<std::uint64_t>(bond.stereo));
      p[At::direction] = number(bond_direction_code(bond.direction));
      p[At::is_aromatic] = number(bond.is_aromatic ? 1 : 0);
      p[At::is_conjugated] = number(bond.is_conjugated ? 1 : 0);
      p[At::unknown_stereo] = number(bond.unknown_stereo ? 1 : 0);
      w_.close(p + kPlainBondHead.bytes.size());
      // Follows the fixed bytes directly, so these must end with key 9; the general path writes
      // that key itself before closing its span.
      property_rows(bond.properties);
      w_.key(10);
      w_.number(bond.temporary_flags);
      return;
    }
    // Two stereo atoms fit the pair in field 7. One, or three and more, leave field 7 absent and
    // go as a list in field 11, which is written only then: 12 fields make 24 items, otherwise 11
    // make 22.
    const bool list_form = stereo_count != 0 && stereo_count != 2;
    std::uint8_t* p = w_.open(12 * 13);
    p = W::put_sequence(p, list_form ? 24 : 22);
    p = W::put_key(p, 0);
    p = W::put_number(p, bond.begin.value);
    p = W::put_key(p, 1);
    p = W::put_number(p, bond.end.value);
    p = W::put_key(p, 2);
    p = W::put_number(p, bond_order_code(bond.order));
    p = W::put_key(p, 3);
    // The enumerator's own value is written, with no code table as for order and direction, so
    // renumbering the enumeration would change the archive.
    p = W::put_number(p, static_cast<std::uint64_t>(bond.stereo));
    p = W::put_key(p, 4);
    p = W::put_number(p, bond_direction_code(bond.direction));
    p = W::put_key(p, 5);
    p = W::put_flag(p, bond.is_aromatic);
    p = W::put_key(p, 6);
    p = W::put_flag(p, bond.is_conjugated);
    p = W::put_key(p, 7);
    if (stereo_count == 2) {
      p = W::put_byte(p, 0x81);
      p = W::put_sequence(p, 2);
      p = W::put_number(p, bond.stereo_atoms[0].value);
      p = W::put_number(p, bond.stereo_atoms[1].value);
    } else {
      p = W::put_byte(p, 0x80);
    }
    p = W::put_key(p, 8);
    p = W::put_flag(p, bond.unknown_stereo);
    p = W::put_key(p, 9);
    w_.close(p);
    property_rows(bond.properties);
    w_.key(10);
    w_.number(bond.temporary_flags);
    if (list_form) {
      w_.key(11);
      w_.some();
      id_list(bond.stereo_atoms);
    }
  }

  void text_props(const model::ConformerProps& props) {
    w_.sequence(props.size());
    for (const auto& [key, value] : props) {
      w_.sequence(2);
      w_.byte_text(key.view());
      w_.byte_text(value.view());
    }
  }

  void conformer2(const model::Conformer2D& conformer) {
    w_.record(3);
    w_.key(0);
    w_.number(conformer.id);
    w_.key(1);
    // Each point is counted as three numbers: its one-byte sequence header and two coordinates.
    std::uint8_t* p = w_.open(WireWriter::kMaxNumber * (1 + 3 * conformer.coordinates.size()));
    p = WireWriter::put_sequence(p, conformer.coordinates.size());
    for (const auto& point : conformer.coordinates) {
      p = WireWriter::put_byte(p, 0x82);
      // The bit pattern is written as an integer, so a coordinate keeps its exact value, the sign
      // of a zero included.
      p = WireWriter::put_number(p, std::bit_cast<std::uint64_t>(point[0]));
      p = WireWriter::put_number(p, std::bit_cast<std::uint64_t>(point[1]));
    }
    w_.close(p);
    w_.key(2);
    text_props(conformer.props);
  }

  void conformer3(const model::Conformer3D& conformer) {
    w_.record(4);
    w_.key(0);
    w_.number(conformer.id);
    w_.key(1);
    std::uint8_t* p = w_.open(WireWriter::kMaxNumber * (1 + 4 * conformer.coordinates.size()));
    p = WireWriter::put_sequence(p, conformer.coordinates.size());
    for (const auto& point : conformer.coordinates) {
      p = WireWriter::put_byte(p, 0x83);
      p = WireWriter::put_number(p, std::bit_cast<std::uint64_t>(point[0]));
      p = WireWriter::put_number(p, std::bit_cast<std::uint64_t>(point[1]));
      p = WireWriter::put_number(p, std::bit_cast<std::uint64_t>(point[2]));
    }
    w_.close(p);
    w_.key(2);
    w_.flag(conformer.is_3d);
    w_.key(3);
    text_props(conformer.props);
  }

  // A tagged enumeration: a member without data, or the text member.
  void tagged(std::uint8_t member, std::uint8_t text_member, std::string_view text) {
    w_.sequence(2);
    w_.number(member);
    // For every other member the text is dropped, even if it isn't empty.
    if (member == text_member) {
      write_packed_text(w_, text);
    } else {
      w_.none();
    }
  }

  void point3(const std::array<double, 3>& point) {
    w_.sequence(3);
    w_.float64(point[0]);
    w_.float64(point[1]);
    w_.float64(point[2]);
  }

  void sgroup(const model::SubstanceGroup& group) {
    // Keys run from 0 to 24 but 4 is left out, so there are 24 fields and not 25.
    w_.record(24);
    w_.key(0);
    w_.number(group.id.value);
    w_.key(1);
    optional_number(group.orvane_sequence_id);
    w_.key(2);
    optional_number(group.external_id);
    w_.key(3);
    tagged(static_cast<std::uint8_t>(group.kind.code), 14, group.kind.generic_text);
    w_.key(5);
    id_list(group.atoms);
    w_.key(6);
    id_list(group.bonds);
    w_.key(7);
    w_.sequence(group.bond_roles.size());
    for (const auto& [bond, role] : group.bond_roles) {
      w_.sequence(2);
      w_.number(bond.value);
      w_.number(static_cast<std::uint8_t>(role));
    }
    w_.key(8);
    id_list(group.parent_atoms);
    w_.key(9);
    if (group.parent) {
      w_.some();
      w_.number(group.parent->value);
    } else {
      w_.none();
    }
    w_.key(10);
    optional_text(group.label);
    w_.key(11);
    if (group.connection) {
      w_.some();
      tagged(static_cast<std::uint8_t>(group.connection->code), 3, group.connection->unknown_text);
    } else {
      w_.none();
    }
    w_.key(12);
    optional_text(group.subtype);
    w_.key(13);
    if (group.bracket_style) {
      w_.some();
      tagged(static_cast<std::uint8_t>(group.bracket_style->code), 3,
             group.bracket_style->unknown_text);
    } else {
      w_.none();
    }
    w_.key(14);
    optional_text(group.expansion_state);
    w_.key(15);
    optional_text(group.class_name);
    w_.key(16);
    optional_number(group.component_number);
    w_.key(17);
    if (group.display) {
      const model::SGroupDisplay& display = *group.display;
      w_.some();
      w_.record(3);
      w_.key(0);
      w_.sequence(display.brackets.size());
      for (const model::SGroupBracket& bracket : display.brackets) {
        // Promises three points, so `points` must hold exactly three for the record to keep its
        // form.
        w_.sequence(3);
        for (const auto& point : bracket.points) point3(point);
      }
      w_.key(1);
      if (display.field_position) {
        w_.some();
        w_.sequence(2);
        w_.float64(display.field_position->first);
        w_.float64(display.field_position->second);
      } else {
        w_.none();
      }
      w_.key(2);
      optional_text(display.display_tag);
    } else {
      w_.none();
    }
    w_.key(18);
    if (group.data) {
      const model::SGroupData& data = *group.data;
      w_.some();
      w_.record(8);
      // The position in this array is the field key, 0 to 6; reordering it would move texts into
      // other fields.
      const std::string* texts[] = {&data.field_name, &data.field_type, &data.field_info,
                                    &data.field_display, &data.units, &data.query_type,
                                    &data.query_op};
      for (unsigned k = 0; k < 7; ++k) {
        w_.key(k);
        text_or_absent(*texts[k]);
      }
      w_.key(7);
      w_.sequence(data.values.size());
      // An empty value stays in the list as an empty text, so the values after it keep their
      // places.
      for (const std::string& value : data.values) w_.byte_text(value);
    } else {
      w_.none();
    }
    w_.key(19);
    w_.sequence(group.attach_points.size());
    for (const model::SGroupAttachPoint& point : group.attach_points) {
      w_.record(4);
      w_.key(0);
      w_.number(point.atom.value);
      w_.key(1);
      if (point.leaving_atom) {
        w_.some();
        w_.number(point.leaving_atom->value);
      } else {
        w_.none();
      }
      w_.key(2);
      text_or_absent(point.label);
      w_.key(3);
      // The model's 0 stands for no order given and is written as absent.
      if (point.order != 0) {
        w_.some();
        w_.number(point.order);
      } else {
        w_.none();
      }
    }
    w_.key(20);
    w_.sequence(group.cstates.size());
    for (const model::SGroupCState& state : group.cstates) {
      w_.record(2);
      w_.key(0);
      w_.number(state.bond.value);
      w_.key(1);
      point3(state.vector);
    }
    w_.key(21);
    // The rows follow the order list, with each value looked up by key, so the archive keeps the
    // order of the properties as well as their values.
    const auto& order = group.props.order();
    w_.sequence(order.size());
    for (const model::PropertyText& key : order) {
      const model::PropertyValue* value = group.props.get(key.view());
      w_.sequence(2);
      w_.byte_text(key.view());
      if (value == nullptr) {
        if (fault.empty()) fault = "private property order must match its canonical value map";
        // The sequence has already announced its number of rows, so a key without a value still
        // gets a pair, with a default value in it. The caller learns of it from `fault`.
        write_property_value(w_, model::PropertyValue());
      } else {
        write_property_value(w_, *value);
      }
    }
    w_.key(22);
    w_.sequence(group.data_fields.size());
    for (const model::PropertyText& text : group.data_fields) w_.byte_text(text.view());
    w_.key(23);
    id_list(group.head_crossing_bonds);
    w_.key(24);
    id_list(group.crossing_bond_correspondence);
  }

  void stereo_group(const model::StereoGroup& group) {
    w_.record(5);
    w_.key(0);
    optional_number(group.id);
    w_.key(1);
    w_.number(group.write_id);
    w_.key(2);
    w_.number(static_cast<std::uint8_t>(group.kind));
    w_.key(3);
    id_list(group.atoms);
    w_.key(4);
    id_list(group.bonds);
  }

  void property_list(const model::SdfPropertyList& list) {
    w_.record(3);
    w_.key(0);
    w_.number(static_cast<std::uint8_t>(list.target));
    w_.key(1);
    w_.byte_text(list.name.view());
    w_.key(2);
    w_.sequence(list.values.size());
    // Absent values keep their places: the list 5, absent, 7 is written as three items, so an
    // index still leads to the same value.
    for (const auto& value : list.values) {
      if (value) {
        w_.some();
        write_property_value(w_, *value);
      } else {
        w_.none();
      }
    }
  }

  WireWriter& w_;
  // Bound when the encoder is made, so an encoder must be used on the thread that created it.
  RowCache& rows_ = RowCache::local();
};

}  // namespace

// Writes a pair: the variant code, then the packed payload behind a header with its size. That
// size comes before the bytes, so list kinds are walked twice, once to measure and once to write,
// and both walks must agree.
void write_property_value(WireWriter& w, const model::PropertyValue& value) {
  const auto kind = static_cast<std::size_t>(value.kind());
  w.byte(0x82);
  // The table is indexed by the model's kind, so it needs an entry for every kind in the
  // enumeration's order, and each code must be below 63 to fit this one-byte form.
  w.byte(static_cast<std::uint8_t>(0xC0 | kValueVariantOfKind[kind]));
  switch (value.kind()) {
    case model::PropertyValueKind::String:
      write_packed_text(w, value.if_string()->view());
      break;
    case model::PropertyValueKind::Int: {
      // The size is that of the zigzagged number: 100 becomes 200 and takes two bytes, though 100
      // itself would fit in one.
      const std::uint32_t v = zigzag32(*value.if_int());
      w.prefix_header(leb128_size(v));
      w.leb128(v);
      break;
    }
    case model::PropertyValueKind::UInt: {
      const std::uint32_t v = *value.if_uint();
      w.prefix_header(leb128_size(v));
      w.leb128(v);
      break;
    }
    case model::PropertyValueKind::IntVector: {
      const auto& values = *value.if_int_vector();
      // The size starts with the count's own bytes. For 1, -1 and 100 the count takes one byte and
      // the zigzagged 2, 1 and 200 take one, one and two: five in all.
      std::size_t size = leb128_size(values.size());
      for (const std::int32_t v : values) size += leb128_size(zigzag32(v));
      w.prefix_header(size);
      w.leb128(values.size());
      for (const std::int32_t v : values) w.leb128(zigzag32(v));
      break;
    }
    case model::PropertyValueKind::StringVector: {
      const auto& values = *value.if_string_vector();
      std::size_t size = leb128_size(values.size());
      // Each text adds its length's bytes and its own: texts of 1 and 2 bytes give 1 + 2 + 3 = 6
      // with the count.
      for (const auto& text : values) size += leb128_size(text.size()) + text.size();
      w.prefix_header(size);
      w.leb128(values.size());
      for (const auto& text : values) {
        w.leb128(text.size());
        w.raw(text.view());
      }
      break;
    }
    case model::PropertyValueKind::Double: {
      // The bits are taken as an integer, so the size depends on the pattern: 0.0 takes one byte,
      // 1.0 nine, and any negative number ten.
      const auto bits = std::bit_cast<std::uint64_t>(*value.if_double());
      w.prefix_header(leb128_size(bits));
      w.leb128(bits);
      break;
    }
    case model::PropertyValueKind::Bool:
      // Stands where the other kinds call `prefix_header`: the payload of a bool is one byte
      // whatever its value.
      w.byte(0x41);
      w.byte(*value.if_bool() ? 1 : 0);
      break;
  }
}

// Returns the fault, or an empty text if there was none. The record is in the writer in either
// case, so the caller must look at the result before using the bytes.
std::string encode_molecule_state(WireWriter& writer, const model::TopologyBlock& topology,
                                  const model::CoordinateBlock& coordinates,
                                  const model::MoleculeProperties& properties) {
  StateEncoder encoder(writer);
  encoder.molecule_state(topology, coordinates, properties);
  // A member of a local isn't moved by a plain return, so without the move the text would be
  // copied.
  return std::move(encoder.fault);
}

}  // namespace tarvex::archive
