/*
 * Turns the validity bits, up to two ring records and the valence cache into keyed wire records
 * through one shared WireWriter. The public functions build a short-lived encoder around the
 * writer, and derived_state then walks the input depth first, down to the cached ring
 * decomposition and its components. Output is strictly sequential: a record announces its field
 * count, and the keys follow in ascending order from 0, one value after each. Nothing is sorted or
 * checked on the way, so the bytes follow the order of the input containers.
 */
#include "archive/derived_encoder.hpp"

#include <bit>

namespace tarvex::archive {
namespace {

class DerivedEncoder {
 public:
  explicit DerivedEncoder(WireWriter& w) : w_(w) {}

  void derived_state(std::uint16_t validity, const core::RingInfo* primary,
                     const core::RingInfo* secondary, const ops::ValenceCache* valence) {
    w_.record(4);
    // The count given to record() has to match the keys that follow, here 0 to 3. A new field
    // needs both a new key and a higher count.
    w_.key(0);
    w_.number(validity);
    w_.key(1);
    optional_ring(primary);
    w_.key(2);
    optional_ring(secondary);
    w_.key(3);
    // Returning early works only because the valence cache is the last field. A field added after
    // key 3 would be left out whenever the cache is null.
    if (valence == nullptr) {
      w_.none();
      return;
    }
    w_.some();
    w_.record(2);
    w_.key(0);
    int32_list(valence->explicit_valence);
    w_.key(1);
    int32_list(valence->implicit_hydrogens);
  }

 private:
  // Values are stored as unsigned but written as signed 32-bit numbers, so the cast keeps the bit
  // pattern: 0xFFFFFFFF goes out as -1.
  void int32_list(const std::vector<std::uint32_t>& values) {
    w_.sequence(values.size());
    for (const std::uint32_t v : values) w_.int32(static_cast<std::int32_t>(v));
  }

  template <class Numbers>
  void numbers(const Numbers& values) {
    // The space asked for is an upper bound: one number for the length and one per element, so 3
    // values ask for 4 * kMaxNumber. The put_ calls only move the pointer, and close(p) tells the
    // writer where the data really ended.
    std::uint8_t* p = w_.open(WireWriter::kMaxNumber * (1 + values.size()));
    p = WireWriter::put_sequence(p, values.size());
    for (const auto v : values) p = WireWriter::put_number(p, static_cast<std::uint64_t>(v));
    w_.close(p);
  }

  template <class Rows>
  void rows(const Rows& table) {
    w_.sequence(table.size());
    for (const auto& row : table) numbers(row);
  }

  template <class Flags>
  void flags(const Flags& values) {
    // A flag is budgeted at one byte, so only the length prefix needs the kMaxNumber allowance.
    // Five flags ask for kMaxNumber + 5.
    std::uint8_t* p = w_.open(WireWriter::kMaxNumber + values.size());
    p = WireWriter::put_sequence(p, values.size());
    for (const bool v : values) p = WireWriter::put_flag(p, v);
    w_.close(p);
  }

  void optional_ring(const core::RingInfo* info) {
    if (info == nullptr) {
      w_.none();
      return;
    }
    w_.some();
    ring_record(*info);
  }

  void ring_record(const core::RingInfo& info) {
    w_.record(14);
    w_.key(0);
    w_.flag(info.initialized);
    w_.key(1);
    w_.number(static_cast<std::uint8_t>(info.find_type));
    w_.key(2);
    // Keys 2 and 3 carry only the number of membership rows. The rows themselves come last, under
    // keys 12 and 13, where they are written as present even when the tables are empty.
    w_.number(info.atom_members.size());
    w_.key(3);
    w_.number(info.bond_members.size());
    w_.key(4);
    rows(info.atom_rings);
    w_.key(5);
    rows(info.bond_rings);
    w_.key(6);
    rows(info.atom_ring_families);
    w_.key(7);
    rows(info.bond_ring_families);
    w_.key(8);
    if (info.relevant_cycle_count) {
      w_.some();
      w_.number(*info.relevant_cycle_count);
    } else {
      w_.none();
    }
    w_.key(9);
    w_.sequence(info.fused_rings.size());
    for (const auto& row : info.fused_rings) flags(row);
    w_.key(10);
    numbers(info.num_fused_bonds);
    w_.key(11);
    if (info.decomposition) {
      w_.some();
      rdl_record(*info.decomposition);
    } else {
      w_.none();
    }
    w_.key(12);
    w_.some();
    rows(info.atom_members);
    w_.key(13);
    w_.some();
    rows(info.bond_members);
  }

  void graph(const ringdecomposer::Graph& g) {
    w_.record(2);
    w_.key(0);
    w_.number(g.node_count());
    w_.key(1);
    // An edge takes one header byte and two numbers, which three kMaxNumber slots cover. With 2
    // edges the bound is 7 slots, the length included.
    std::uint8_t* p = w_.open(WireWriter::kMaxNumber * (1 + 3 * g.edges().size()));
    p = WireWriter::put_sequence(p, g.edges().size());
    for (const ringdecomposer::GraphEdge& edge : g.edges()) {
      // An edge is a bare pair: the 0x82 byte is followed by the two node numbers, with no keys
      // between them.
      p = WireWriter::put_byte(p, 0x82);
      p = WireWriter::put_number(p, edge.smaller);
      p = WireWriter::put_number(p, edge.larger);
    }
    w_.close(p);
  }

  void optional_numbers_rows(const std::vector<std::vector<std::optional<std::uint64_t>>>& table) {
    w_.sequence(table.size());
    for (const auto& row : table) {
      // The extra row.size() pays for the marker byte in front of each entry. A row holding 5 and
      // an empty entry becomes the length 2, then 0x81 and the number 5, then 0x80 alone.
      std::uint8_t* p = w_.open(WireWriter::kMaxNumber * (1 + row.size()) + row.size());
      p = WireWriter::put_sequence(p, row.size());
      for (const auto& entry : row) {
        if (entry) {
          p = WireWriter::put_byte(p, 0x81);
          p = WireWriter::put_number(p, *entry);
        } else {
          p = WireWriter::put_byte(p, 0x80);
        }
      }
      w_.close(p);
    }
  }

  void rdl_record(const ringdecomposer::RingDecomposition& rdl) {
    w_.record(5);
    w_.key(0);
    graph(rdl.graph);
    w_.key(1);
    // The families are walked twice, nodes first and edges second, so position i in both lists
    // belongs to the same family.
    w_.sequence(rdl.urfs.size());
    for (const auto& urf : rdl.urfs) numbers(urf.nodes);
    w_.key(2);
    w_.sequence(rdl.urfs.size());
    for (const auto& urf : rdl.urfs) numbers(urf.edges);
    w_.key(3);
    // This count is written as a floating-point value, while the field of the same name in
    // ring_record goes out as an optional whole number.
    w_.float64(rdl.relevant_cycle_count);
    w_.key(4);
    w_.sequence(rdl.components.size());
    for (const auto& component : rdl.components) rdl_component(component);
  }

  void rdl_component(const ringdecomposer::DecomposedComponent& c) {
    w_.record(11);
    w_.key(0);
    graph(c.component.graph);
    w_.key(1);
    numbers(c.component.original_nodes);
    w_.key(2);
    numbers(c.component.original_edges);
    w_.key(3);
    optional_numbers_rows(c.shortest_paths.predecessor);
    w_.key(4);
    optional_numbers_rows(c.shortest_paths.distance);
    w_.key(5);
    w_.sequence(c.shortest_paths.reachable.size());
    for (const auto& row : c.shortest_paths.reachable) flags(row);
    w_.key(6);
    w_.sequence(c.shortest_paths.directed_paths.size());
    // Only the adjacency rows of a path graph are written, which makes this field a list of
    // tables, three levels deep.
    for (const auto& dag : c.shortest_paths.directed_paths) rows(dag.adjacency);
    w_.key(7);
    w_.sequence(c.cycle_families.families.size());
    for (const auto& family : c.cycle_families.families) {
      w_.record(7);
      w_.key(0);
      w_.number(family.weight);
      w_.key(1);
      w_.number(family.r);
      w_.key(2);
      w_.number(family.p);
      w_.key(3);
      w_.number(family.q);
      w_.key(4);
      if (family.x) {
        w_.some();
        w_.number(*family.x);
      } else {
        w_.none();
      }
      w_.key(5);
      std::uint8_t* p = w_.open(WireWriter::kMaxNumber + family.prototype.size());
      p = WireWriter::put_sequence(p, family.prototype.size());
      // The prototype holds one byte per element, and any nonzero byte becomes a true flag. The
      // region must be closed before key 6 goes through the writer again.
      for (const std::uint8_t bit : family.prototype) p = WireWriter::put_flag(p, bit != 0);
      w_.close(p);
      w_.key(6);
      w_.flag(family.relevant);
    }
    w_.key(8);
    numbers(c.urf_info.nof_protos);
    w_.key(9);
    w_.sequence(c.urf_info.relations.size());
    for (const auto& matrix : c.urf_info.relations) {
      w_.sequence(matrix.size());
      for (const auto& row : matrix) flags(row);
    }
    w_.key(10);
    rows(c.urf_info.urfs);
  }

  // Held by reference, so the caller's writer must outlive the encoder.
  WireWriter& w_;
};

}  // namespace

void encode_derived_state(WireWriter& writer, std::uint16_t validity,
                          const core::RingInfo* primary, const core::RingInfo* secondary,
                          const ops::ValenceCache* valence) {
  DerivedEncoder(writer).derived_state(validity, primary, secondary, valence);
}

void encode_derived_state(Bytes& out, std::uint16_t validity, const core::RingInfo* primary,
                          const core::RingInfo* secondary, const ops::ValenceCache* valence) {
  // The writer is local to this call and works on the caller's buffer, so callers with a writer
  // already open should use the other overload.
  WireWriter writer(out);
  encode_derived_state(writer, validity, primary, secondary, valence);
}

}  // namespace tarvex::archive
