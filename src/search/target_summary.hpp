// What a search knows of its target beyond the tables: a compact record of
// every atom and bond, read by the candidate scans and by the compiled atom
// and bond tests (compiled_tests.hpp) instead of the rows, the adjacency and
// the valence caches.
//
// Per atom (`AtomFacts`, eight bytes): the element code (query_screen.hpp),
// the number of rings of the ring information that hold the atom, the
// degree D (adjacency entries), the total degree X (D plus stored and
// implicit hydrogens), the hydrogen count H (stored, implicit and hydrogen
// neighbours), the attached hydrogens (stored and implicit), the total
// valence (explicit valence plus implicit hydrogens) and the formal charge.
// Each count is capped at `kFactCap`: a stored cap means "the cap or more",
// and a compiled test compares only against values below it. The charge is
// kept shifted by `kChargeBias` and clamped to [0, kFactCap].
// Per bond (one byte): its order in the low five bits (an order beyond them
// as the highest value, which names no order), then its aromatic and
// conjugated flags, read off the bond rows as a search tests them
// (`BondFacts`): a search tests few of a target's bonds, and each byte is
// as quick to read from its row as from a table.
//
// `TargetSummary` holds the element codes present with their counts and
// says what the records may decide: `complete` when the ring information is
// initialised and every valence cache row is filled (no predicate can fail
// on the target), `facts_usable` when moreover every atom row's id is its
// position and the records were filled (so that the facts are those the
// predicate evaluation would read).
//
// `fill_target_summary` fills the header and records of a target in one
// pass over its atoms. `SearchSummary` is the same
// held in one block of its own, built once for a molecule and shared by
// every later search of it (see ops/substruct_op.hpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/rings/ring_info.hpp"
#include "model/topology.hpp"
#include "search/query_screen.hpp"

namespace tarvex::search {

struct ValenceCachesView;

// Left unset by default: records are written whole, for every atom, before
// anything reads them.
struct AtomFacts {
  // Codes take nine bits (twice an atomic number, plus one if aromatic).
  std::uint16_t code : 9;
  std::uint16_t rings : 7;
  std::uint8_t degree;
  std::uint8_t total_degree;
  std::uint8_t hydrogens;
  std::uint8_t attached_hydrogens;
  std::uint8_t total_valence;
  std::uint8_t charge;
};
static_assert(sizeof(AtomFacts) == 8);

inline constexpr std::uint8_t kFactCap = 63;
inline constexpr std::int32_t kChargeBias = 32;

// A count as a fact: capped.
inline std::uint8_t capped_fact(std::uint64_t value) {
  return static_cast<std::uint8_t>(value < kFactCap ? value : kFactCap);
}
// A formal charge as a fact: shifted and clamped.
inline std::uint8_t charge_fact(std::int64_t charge) {
  const std::int64_t shifted = charge + kChargeBias;
  return static_cast<std::uint8_t>(shifted < 0 ? 0 : shifted > kFactCap ? kFactCap : shifted);
}

// The byte of one bond.
inline constexpr std::uint8_t kBondOrderBits = 0x1F;
inline constexpr std::uint8_t kBondAromaticBit = 0x20;
inline constexpr std::uint8_t kBondConjugatedBit = 0x40;
inline std::uint8_t order_fact(const model::Bond& bond) {
  const auto order = static_cast<std::uint8_t>(bond.order);
  return order < kBondOrderBits ? order : kBondOrderBits;
}
inline std::uint8_t bond_fact(const model::Bond& bond) {
  return static_cast<std::uint8_t>(order_fact(bond) | (bond.is_aromatic ? kBondAromaticBit : 0) |
                                    (bond.is_conjugated ? kBondConjugatedBit : 0));
}

// The bytes of a target's bonds, read off the rows.
struct BondFacts {
  const model::Bond* rows = nullptr;
  [[nodiscard]] std::uint8_t operator[](std::size_t bond) const { return bond_fact(rows[bond]); }
  // The byte with its flags left out.
  [[nodiscard]] std::uint8_t order_of(std::size_t bond) const { return order_fact(rows[bond]); }
};

struct TargetSummary {
  // Provided, so that emplacing a summary writes only what is filled.
  TargetSummary() noexcept {}

  // The slots whose atoms are kept as bits. Drug-sized targets rarely carry
  // more codes, and every word left out is one less that a molecule's first
  // search writes into fresh memory.
  static constexpr std::size_t kAtomSlots = 8;

  ElementCodes codes;
  CodeCounts counts;
  // The flags share the word that ends the counts.
  bool code_atoms_kept = false;
  bool complete = false;
  bool facts_usable = false;
  // For a target of at most 64 atoms whose codes all have a slot among the
  // first `kAtomSlots` of `counts`: per slot, its atoms as bits.
  std::array<std::uint64_t, kAtomSlots> code_atoms{};
  std::uint64_t atom_count = 0;
};

// Fills `summary` and `atoms` (one record per topology atom) for a target
// searched through `adjacency`
// with the given ring information and caches (null: none).
void fill_target_summary(const model::TopologyBlock& topology, const model::Adjacency& adjacency,
                         const core::RingInfo* ring_info, const ValenceCachesView* caches,
                         TargetSummary& summary, std::span<AtomFacts> atoms);

class SearchSummary;
struct SearchSummaryDelete {
  void operator()(const SearchSummary* summary) const noexcept;
};
using SearchSummaryPtr = std::unique_ptr<const SearchSummary, SearchSummaryDelete>;

// A summary with its records in one block, immutable once built: the
// records start right past the header, so the block holds no pointer to
// them.
class SearchSummary {
 public:
  static constexpr std::size_t kHead =
      (sizeof(TargetSummary) + alignof(AtomFacts) - 1) / alignof(AtomFacts) * alignof(AtomFacts);

  // The summary of a topology searched through its own adjacency.
  static SearchSummaryPtr build(const model::TopologyBlock& topology,
                                const core::RingInfo* ring_info, const ValenceCachesView* caches);

  SearchSummary(const SearchSummary&) = delete;
  SearchSummary& operator=(const SearchSummary&) = delete;

  [[nodiscard]] const TargetSummary& header() const { return header_; }
  [[nodiscard]] std::span<const AtomFacts> atoms() const {
    return {reinterpret_cast<const AtomFacts*>(reinterpret_cast<const char*>(this) + kHead),
            static_cast<std::size_t>(header_.atom_count)};
  }
  // The bytes of the block.
  [[nodiscard]] std::size_t bytes() const {
    return kHead + static_cast<std::size_t>(header_.atom_count) * sizeof(AtomFacts);
  }

 private:
  friend struct SearchSummaryDelete;
  SearchSummary() = default;
  ~SearchSummary() = default;

  TargetSummary header_;
};

}  // namespace tarvex::search
