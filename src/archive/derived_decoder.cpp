// Reading the DerivedState record: validity bits, two optional ring records
// (with their cached ring decompositions and membership rows) and the
// optional valence rows.
#include "archive/record_reading.hpp"
#include "archive/state_decoder.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <type_traits>

namespace tarvex::archive {

using namespace reading;

namespace {

template <class R>
class DerivedDecoder {
 public:
  explicit DerivedDecoder(R& r) : r_(r) {}

  bool derived_state(DerivedStateRecord& out) {
    return read_record(r_, "DerivedState", all_fields(4), [&](std::uint32_t id, bool& known) {
      known = id < 4;
      switch (id) {
        case 0:
          return r_.u16(out.validity);
        case 1:
          return optional_ring(out.primary);
        case 2:
          return optional_ring(out.secondary);
        case 3: {
          out.valence.reset();
          bool present = false;
          // A record that fails to read leaves the whole state unread.
          return read_optional(r_, present, [&] { return valence_record(out.valence.emplace()); });
        }
        default:
          return true;
      }
    });
  }

 private:
  // Signed numbers kept as their 32-bit patterns.
  bool i32_list(std::vector<std::uint32_t>& out) {
    if constexpr (std::is_same_v<R, WireReader>) {
      if (read_short_run(r_, out, [](std::uint32_t v) {
            return static_cast<std::uint32_t>(unzigzag32(v));
          })) {
        return true;
      }
    }
    return read_list(r_, out, [&](std::uint32_t& v) {
      std::int32_t signed_value = 0;
      if (!r_.i32(signed_value)) return false;
      v = static_cast<std::uint32_t>(signed_value);
      return true;
    });
  }

  bool valence_record(ValenceRecord& out) {
    return read_record(r_, "ValenceRecord", all_fields(2), [&](std::uint32_t id, bool& known) {
      known = id < 2;
      if (id == 0) return i32_list(out.explicit_valence);
      if (id == 1) return i32_list(out.implicit_hydrogens);
      return true;
    });
  }

  bool optional_u64(std::optional<std::uint64_t>& out) {
    out.reset();
    bool present = false;
    return read_optional(r_, present, [&] {
      std::uint64_t v = 0;
      if (!r_.u64(v)) return false;
      out = v;
      return true;
    });
  }

  // Scratch rows kept with the thread: `values` has room beyond the `used`
  // values read so far, and `ends` the end of each row read.
  struct RowScratch {
    std::vector<std::uint32_t> ends;
    std::vector<std::uint32_t> values;
    std::size_t used = 0;

    // Room for `n` more values at the end of those read.
    std::uint32_t* room(std::size_t n) {
      if (values.size() - used < n) values.resize(std::max(2 * values.size(), used + n + 64));
      return values.data() + used;
    }
  };

  // The scratch of the calling thread, looked up once per table.
  [[gnu::noinline]] static RowScratch& row_scratch() {
    thread_local RowScratch scratch;
    return scratch;
  }

  // A row that is a short run of one-byte numbers (as `read_short_run`
  // takes it) starting at `p`, before `end`, appended to the scratch: where
  // the run ends, or null with nothing kept when the row is in another form.
  static const std::uint8_t* short_run(const std::uint8_t* p, const std::uint8_t* end,
                                       RowScratch& scratch) {
    if (p == end || *p < 0x80 || *p >= 0xBF) return nullptr;
    const std::size_t n = *p & 0x3F;
    if (n >= static_cast<std::size_t>(end - p)) return nullptr;
    std::uint32_t* out = scratch.room(n);
    bool bad = false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = p[1 + i];
      bad |= b < 0xC0 || b == 0xFF;
      out[i] = b & 0x3Fu;
    }
    if (bad) return long_run(p, end, scratch);
    scratch.used += n;
    return p + n + 1;
  }

  // The same for a row whose numbers are one-byte numbers or numbers of
  // the long form of one or two further bytes (indices from 63 on, in large
  // molecules), read as the general rules read them; null with nothing kept
  // in any other form, and near the end of the input, which the general
  // rules read.
  static const std::uint8_t* long_run(const std::uint8_t* p, const std::uint8_t* end,
                                      RowScratch& scratch) {
    const std::size_t n = *p++ & 0x3F;
    std::uint32_t* out = scratch.room(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (end - p < 4) return nullptr;
      const std::uint8_t b = *p;
      if (b >= 0xC0 && b != 0xFF) {
        out[i] = b & 0x3Fu;
        ++p;
      } else if (b != 0xFF) {
        return nullptr;
      } else if (p[1] < 0x80) {
        out[i] = p[1];
        p += 2;
      } else if (p[2] < 0x80) {
        out[i] = (p[1] & 0x7Fu) | std::uint32_t{p[2]} << 7;
        p += 3;
      } else {
        return nullptr;
      }
    }
    scratch.used += n;
    return p;
  }

  // The values of one index row appended to the scratch, each held in 32
  // bits (see RingTablesRecord); the same reads, in the same order, as a
  // list of numbers.
  bool index_row(RowScratch& scratch) {
    if constexpr (std::is_same_v<R, WireReader>) {
      const std::uint8_t* p = r_.position();
      if (r_.depth() < WireReader::kDepthLimit) {
        if (const std::uint8_t* next = short_run(p, p + r_.remaining(), scratch)) {
          r_.advance(static_cast<std::size_t>(next - p));
          return true;
        }
      }
    }
    std::uint64_t count = 0;
    if (!r_.list(count)) return false;
    if (!r_.enter()) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t v = 0;
      if (!r_.u64(v)) return false;
      *scratch.room(1) = static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX));
      ++scratch.used;
    }
    r_.leave();
    return true;
  }

  // A table of index rows read straight into its flat form: the rows are
  // gathered in the scratch and the table takes them in one block.
  // With a pool the table's block is taken from it; with `sizing` too, an
  // unmade pool is first made with room for the six tables of that ring
  // record, guessed from this, its first ring table (see `ring_pool_for`).
  bool index_rows(core::RingRows& out, core::RingPool* pool = nullptr,
                  const RingTablesRecord* sizing = nullptr) {
    std::uint64_t count = 0;
    if (!r_.list(count)) return false;
    if (!r_.enter()) return false;
    RowScratch& scratch = row_scratch();
    // The room an exceptionally large table took is given back here, when
    // the next table is read.
    constexpr std::size_t kKept = std::size_t{1} << 16;
    if (scratch.values.size() > kKept) scratch.values = {};
    if (scratch.ends.capacity() > kKept) scratch.ends = {};
    scratch.ends.clear();
    scratch.used = 0;
    std::uint64_t i = 0;
    if constexpr (std::is_same_v<R, WireReader>) {
      // The rows that are short runs of one-byte numbers, taken in one pass
      // over the bytes until the first row in any other form.
      if (r_.depth() < WireReader::kDepthLimit) {
        const std::uint8_t* p = r_.position();
        const std::uint8_t* const end = p + r_.remaining();
        for (; i < count; ++i) {
          // An empty row (most membership rows) is one byte.
          const std::uint8_t* next = p != end && *p == 0x80 ? p + 1 : short_run(p, end, scratch);
          if (next == nullptr) break;
          scratch.ends.push_back(static_cast<std::uint32_t>(scratch.used));
          p = next;
        }
        r_.advance(static_cast<std::size_t>(p - r_.position()));
      }
    }
    for (; i < count; ++i) {
      if (!index_row(scratch)) return false;
      scratch.ends.push_back(static_cast<std::uint32_t>(scratch.used));
    }
    r_.leave();
    if (sizing != nullptr && !pool->made()) {
      *pool = ring_pool_for(*sizing, scratch.ends.size(), scratch.used);
    }
    out = core::RingRows::from_row_ends(scratch.ends,
                                        std::span(scratch.values.data(), scratch.used), pool);
    return true;
  }

  // Room for the six tables of a ring record whose atom rings have `rows`
  // rows and `values` values: bond rings of the same shape, families guessed
  // to be so too, and a membership row per atom and bond with an entry per
  // ring atom and bond. The stored extents count only as far as input bytes
  // back them (each membership row takes at least one), so a few bytes never
  // claim a large pool.
  core::RingPool ring_pool_for(const RingTablesRecord& tables, std::size_t rows,
                               std::size_t values) const {
    const std::uint64_t backed = r_.remaining();
    const std::uint64_t atoms = std::min(tables.atom_count, backed);
    const std::uint64_t bonds = std::min(tables.bond_count, backed);
    return core::RingPool(6, 4 * rows + static_cast<std::size_t>(atoms + bonds), 6 * values);
  }

  // An optional membership table of `extent` indices over `rings`; `implied`
  // tells whether it was read as the table those rings imply.
  bool optional_members(std::optional<core::RingRows>& out, const core::RingRows& rings,
                        std::uint64_t extent, bool& implied, core::RingPool& pool) {
    out.reset();
    implied = false;
    bool present = false;
    return read_optional(r_, present, [&] {
      core::RingRows rows;
      if constexpr (std::is_same_v<R, WireReader>) {
        implied = implied_members(rows, rings, extent, pool);
      }
      if (!implied && !index_rows(rows, &pool)) return false;
      out = std::move(rows);
      return true;
    });
  }

  // The writer stores each ring table's membership rows, which the ring
  // rows imply: when the bytes at the reader are, row by row, the implied
  // rows of `extent` indices as short runs of one-byte numbers, the table is
  // made of those rows, the bytes are taken and true is returned. Otherwise
  // nothing is read. The count must be backed by input bytes, one per row,
  // before any table of that size is made.
  //
  // The implied rows (each index's rings in ring order, once per
  // occurrence) are sorted out of the rings in the thread's row scratch and
  // compared with the bytes there, before the table's block is made.
  bool implied_members(core::RingRows& out, const core::RingRows& rings, std::uint64_t extent,
                       core::RingPool& pool) {
    const std::uint8_t* p = r_.position();
    const std::uint8_t* const end = p + r_.remaining();
    // The list and its rows enter two levels.
    if (p == end || r_.depth() + 1 >= WireReader::kDepthLimit) return false;
    // The count as a one-byte tag, or the long tag and one or two bytes
    // (the writer's form of 63 to 16,383 rows).
    std::uint64_t count = 0;
    if (*p >= 0x80 && *p < 0xBF) {
      count = *p++ & 0x3Fu;
    } else if (*p == 0xBF && end - p >= 2 && p[1] < 0x80) {
      count = p[1];
      p += 2;
    } else if (*p == 0xBF && end - p >= 3 && p[1] >= 0x80 && p[2] < 0x80) {
      count = (p[1] & 0x7Fu) | std::uint64_t{p[2]} << 7;
      p += 3;
    } else {
      return false;
    }
    if (count != extent || count > static_cast<std::uint64_t>(end - p)) return false;
    // Rings naming an index past the extent imply more rows than `extent`.
    const std::span<const std::uint32_t> values = rings.values();
    if (std::ranges::any_of(values, [&](std::uint32_t v) { return v >= extent; })) return false;
    // A header byte per row and a byte per entry.
    if (count + values.size() > static_cast<std::uint64_t>(end - p)) return false;
    if (count == 0) {
      r_.advance(static_cast<std::size_t>(p - r_.position()));
      out = core::RingRows();
      return true;
    }
    // A counting sort by index, `next[i]` running from the start of row i
    // to its end. The bytes are checked as the rows are sorted, every byte
    // read in bounds (the length is backed) and the differences gathered:
    // row i's header (0x80 + its size) lies after i headers and the entries
    // of the rows before it, and its entry j (0xC0 + a ring below 63) after
    // the headers up to its own and the j entries before it.
    RowScratch& scratch = row_scratch();
    const std::size_t n = static_cast<std::size_t>(count);
    scratch.used = 0;
    std::uint32_t* const next = scratch.room(n + 1 + values.size());
    std::uint32_t* const members = next + n + 1;
    std::fill_n(next, n + 1, 0u);
    for (const std::uint32_t v : values) ++next[v + 1];
    // Row i's size is at next[i + 1] until its start is written at next[i].
    std::uint32_t differ = 0;
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t size = next[i + 1];
      differ |= p[i + start] ^ (0x80 | size);
      next[i] = start;
      start += size;
    }
    for (std::size_t ring = 0; ring < rings.size(); ++ring) {
      const core::RingRows::Row row = rings[ring];
      if (ring >= 63 && !row.empty()) return false;
      const std::uint32_t entry = 0xC0 | static_cast<std::uint32_t>(ring);
      for (const std::uint32_t v : row) {
        const std::uint32_t j = next[v]++;
        members[j] = static_cast<std::uint32_t>(ring);
        differ |= p[j + v + 1] ^ entry;
      }
    }
    if (differ != 0) return false;
    p += n + values.size();
    r_.advance(static_cast<std::size_t>(p - r_.position()));
    out = core::RingRows::from_row_ends(std::span<const std::uint32_t>(next, n),
                                        std::span<const std::uint32_t>(members, values.size()),
                                        &pool);
    return true;
  }

  bool flag_rows(std::vector<std::vector<bool>>& out) {
    return read_list(r_, out, [&](std::vector<bool>& row) { return read_flag_list(r_, row); });
  }

  bool optional_ring(std::optional<RingRecord>& out) {
    out.reset();
    bool present = false;
    // Read in place; a record that fails to read leaves the whole state unread.
    return read_optional(r_, present, [&] { return ring_record(out.emplace()); });
  }

  bool ring_record(RingRecord& out) {
    RingTablesRecord& t = out.tables;
    return read_record(r_, "RingRecord", all_fields(11), [&](std::uint32_t id, bool& known) {
      known = id < 14;
      // Membership rows found implied by the rows and extents read before
      // are no longer known to be when those are read again.
      if (id == 0 || id == 2 || id == 4) out.atom_members_implied = false;
      if (id == 0 || id == 3 || id == 5) out.bond_members_implied = false;
      switch (id) {
        case 0:
          return r_.flag(t.initialized);
        case 1: {
          std::uint8_t code = 0;
          if (!r_.u8(code)) return false;
          if (code >= 4) return r_.fail(invalid_variant("RingFindRecord", code));
          t.find_type = static_cast<core::RingFindType>(code);
          return true;
        }
        case 2:
          return r_.u64(t.atom_count);
        case 3:
          return r_.u64(t.bond_count);
        case 4:
          return index_rows(t.atom_rings, &out.pool, &t);
        case 5:
          return index_rows(t.bond_rings, &out.pool);
        case 6:
          return index_rows(t.atom_ring_families, &out.pool);
        case 7:
          return index_rows(t.bond_ring_families, &out.pool);
        case 8:
          return optional_u64(t.relevant_cycle_count);
        case 9:
          return flag_rows(t.fused_rings);
        case 10:
          return read_u64_list(r_, t.num_fused_bonds);
        case 11: {
          out.decomposition.reset();
          bool present = false;
          return read_optional(r_, present, [&] {
            RdlRecord record;
            if (!rdl_record(record)) return false;
            out.decomposition = std::move(record);
            return true;
          });
        }
        case 12:
          return optional_members(out.atom_members, t.atom_rings,
                                  t.initialized ? t.atom_count : 0, out.atom_members_implied,
                                  out.pool);
        case 13:
          return optional_members(out.bond_members, t.bond_rings,
                                  t.initialized ? t.bond_count : 0, out.bond_members_implied,
                                  out.pool);
        default:
          return true;
      }
    });
  }

  bool rdl_graph(RdlGraphRecord& out) {
    return read_record(r_, "RdlGraph", all_fields(2), [&](std::uint32_t id, bool& known) {
      known = id < 2;
      if (id == 0) return r_.u64(out.node_count);
      if (id == 1) {
        return read_list(r_, out.edges,
                         [&](std::array<std::uint64_t, 2>& edge) { return read_fixed(r_, edge); });
      }
      return true;
    });
  }

  bool rdl_record(RdlRecord& out) {
    return read_record(r_, "RdlRecord", all_fields(5), [&](std::uint32_t id, bool& known) {
      known = id < 5;
      switch (id) {
        case 0:
          return rdl_graph(out.graph);
        case 1:
          return read_u64_rows(r_, out.urf_nodes);
        case 2:
          return read_u64_rows(r_, out.urf_edges);
        case 3:
          return r_.f64(out.relevant_cycle_count);
        case 4:
          return read_list(r_, out.components,
                           [&](RdlComponentRecord& component) { return rdl_component(component); });
        default:
          return true;
      }
    });
  }

  bool optional_count_rows(std::vector<std::vector<std::optional<std::uint64_t>>>& out) {
    return read_list(r_, out, [&](std::vector<std::optional<std::uint64_t>>& row) {
      return read_list(r_, row,
                       [&](std::optional<std::uint64_t>& entry) { return optional_u64(entry); });
    });
  }

  bool rdl_family(ringdecomposer::CycleFamily& out) {
    return read_record(r_, "RdlFamily", all_fields(7), [&](std::uint32_t id, bool& known) {
      known = id < 7;
      switch (id) {
        case 0:
          return r_.u64(out.weight);
        case 1:
          return r_.u64(out.r);
        case 2:
          return r_.u64(out.p);
        case 3:
          return r_.u64(out.q);
        case 4:
          return optional_u64(out.x);
        case 5: {
          std::vector<bool> flags;
          if (!read_flag_list(r_, flags)) return false;
          out.prototype.assign(flags.begin(), flags.end());
          return true;
        }
        case 6:
          return r_.flag(out.relevant);
        default:
          return true;
      }
    });
  }

  bool rdl_component(RdlComponentRecord& out) {
    return read_record(r_, "RdlComponent", all_fields(11), [&](std::uint32_t id, bool& known) {
      known = id < 11;
      switch (id) {
        case 0:
          return rdl_graph(out.graph);
        case 1:
          return read_u64_list(r_, out.node_map);
        case 2:
          return read_u64_list(r_, out.edge_map);
        case 3:
          return optional_count_rows(out.predecessor);
        case 4:
          return optional_count_rows(out.distance);
        case 5:
          return flag_rows(out.reachable);
        case 6:
          return read_list(r_, out.directed_paths,
                           [&](core::IndexRows& rows) { return read_u64_rows(r_, rows); });
        case 7:
          return read_list(r_, out.families,
                           [&](ringdecomposer::CycleFamily& family) { return rdl_family(family); });
        case 8:
          return read_u64_list(r_, out.nof_protos);
        case 9:
          return read_list(r_, out.relations, [&](std::vector<std::vector<bool>>& matrix) {
            return flag_rows(matrix);
          });
        case 10:
          return read_u64_rows(r_, out.urfs);
        default:
          return true;
      }
    });
  }

  R& r_;
};

}  // namespace

template <class R>
bool decode_derived_state(R& reader, DerivedStateRecord& out) {
  return DerivedDecoder<R>(reader).derived_state(out);
}

template bool decode_derived_state(WireReader&, DerivedStateRecord&);
template bool decode_derived_state(StorageReader&, DerivedStateRecord&);

}  // namespace tarvex::archive
