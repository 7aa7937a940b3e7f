// What one Avalon fingerprint pass derives from the read record before it
// hashes features, in the order preprocessing runs it:
//
// 1. every "L" atom must have its atom list;
// 2. neighbourhoods: up to 20 (neighbour, bond) slots per atom, in bond order;
// 3. the bond types as read are saved (the driver restores them afterwards);
// 4. hydrogen counts, from a valence table, or for a query from the drawn
//    hydrogens and the query hydrogen and substitution counts;
// 5. aromaticity: the ring-based model (alternation around rings of 4n + 2
//    bonds, elements ignored) or the Daylight model (electrons counted per
//    ring atom); both only ever set bond types to 4;
// 6. ring memberships of atoms and bonds from refined ring closures;
// 7. ring flags: bit 0 for ring atoms and bonds, bit k for membership in any
//    simple cycle of k atoms (3 to 14);
// 8. atom and bond classes and the per-molecule counts of the state.
//
// Bond atom numbers are validated by every step that walks the bonds; a bad
// one or a 21st neighbour ends the pass with a message text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "fingerprints/avalon/molblock_reader.hpp"
#include "fingerprints/avalon/ring_sets.hpp"

namespace tarvex::fingerprints::avalon {

inline constexpr std::size_t kAvalonMaxNeighbours = 20;

// Atom and bond indices of a record read from text fit 32 bits: half the
// bytes to copy per atom of 64-bit slots. Only the first `count` slots are
// ever read, so a fresh neighbourhood leaves the others unset instead of
// clearing 40 slots per atom.
struct AvalonNeighbourhood {
  AvalonNeighbourhood() {}
  std::uint32_t atoms[kAvalonMaxNeighbours];
  std::uint32_t bonds[kAvalonMaxNeighbours];
  std::uint64_t count = 0;
};

// The simple cycles of at most kAvalonListedCycleAtoms atoms over ring
// bonds, found while the ring sizes are flagged, each once in either
// direction. A walk that only closes rings emits one feature per directed
// cycle through its start: reading the cycles through the start spares it
// the search over every path that never closes.
inline constexpr std::uint32_t kAvalonListedCycleAtoms = 9;

struct AvalonCycles {
  // A cycle of d atoms at `offset`: atoms[offset .. offset + 2d) runs its
  // atoms round twice, so any atom starts a run of d; bonds[offset + j]
  // joins atoms[offset + j] and atoms[offset + j + 1].
  std::vector<std::uint32_t> atoms, bonds;
  // Each atom's places on the cycles, shortest cycles first:
  // passes[starts[a] .. starts[a + 1]),
  // the place in `atoms` and the cycle's size.
  struct Pass {
    std::uint32_t at;
    std::uint32_t size;
  };
  std::vector<std::uint32_t> starts;
  std::vector<Pass> passes;
  bool listed = false;
};

struct AvalonRingMemberships {
  std::vector<std::int32_t> atom_ring_bond_counts;
  std::vector<std::int32_t> bond_ring_counts;
};

struct AvalonFingerprintState {
  std::vector<AvalonNeighbourhood> neighbourhoods;
  std::vector<std::int32_t> saved_bond_types;
  std::vector<std::int32_t> hydrogen_counts;  // by 1-based atom number
  std::vector<std::int32_t> atom_ring_bond_counts;
  std::vector<std::int32_t> bond_ring_counts;
  std::vector<std::int32_t> heavy_degrees;
  std::vector<std::int32_t> carbon_single_neighbours;
  std::vector<std::uint8_t> has_multiple_bond;
  std::vector<std::int32_t> extra_bond_orders;
  std::vector<std::int32_t> element_classes;  // the atoms' classes before the bonds are read
  AvalonCycles cycles;
  // The ring-based model's rings (envelopes, then the completed refined
  // closures), which the Daylight model of a later pass takes when its
  // candidates are every ring atom: its search then meets the same rings.
  AvalonRingList model_rings;
  std::int32_t unusual_atom_count = 0;
  std::int32_t double_bond_count = 0;
  std::int32_t aromatic_bond_count = 0;
  std::int32_t fused_single_bond_count = 0;

  AvalonFingerprintState() = default;
  AvalonFingerprintState(const AvalonFingerprintState&) = default;
  AvalonFingerprintState(AvalonFingerprintState&&) = default;
  AvalonFingerprintState& operator=(const AvalonFingerprintState&) = default;
  AvalonFingerprintState& operator=(AvalonFingerprintState&&) = default;
  // Leaves the rows preprocessing fills itself to the next record's first
  // pass on the thread, which then allocates none of them.
  ~AvalonFingerprintState();
};

std::expected<std::vector<AvalonNeighbourhood>, std::string> build_avalon_neighbourhoods(
    const AvalonMolecule& molecule);
std::expected<std::vector<std::int32_t>, std::string> count_avalon_hydrogens(
    AvalonMolecule& molecule, const std::vector<AvalonNeighbourhood>& neighbourhoods,
    bool is_query);
// `refined`, when given, receives the refined ring closures the counts come
// from (the ring-based aromaticity starts from the same list).
std::expected<AvalonRingMemberships, std::string> count_avalon_ring_memberships(
    const AvalonMolecule& molecule, AvalonRingList* refined = nullptr);

// The same three into rows the caller keeps: the neighbourhoods check the
// bonds' atom numbers, the other two take bonds already checked (a pass
// checks them once). `pairs` receives the bonds' end pairs.
std::expected<void, std::string> fill_avalon_neighbourhoods(
    const AvalonMolecule& molecule, std::vector<AvalonNeighbourhood>& neighbourhoods);
void fill_avalon_hydrogens(AvalonMolecule& molecule,
                           const std::vector<AvalonNeighbourhood>& neighbourhoods, bool is_query,
                           std::vector<std::int32_t>& counts);
void fill_avalon_ring_memberships(const AvalonMolecule& molecule,
                                  AvalonRingMemberships& memberships, AvalonBondPairs& pairs,
                                  AvalonRingList* refined = nullptr);
// `cycles`, when given, receives the short cycles the search meets.
void set_avalon_ring_flags(AvalonMolecule& molecule,
                           const std::vector<AvalonNeighbourhood>& neighbourhoods,
                           const AvalonRingMemberships& memberships,
                           AvalonCycles* cycles = nullptr);

// `refined`: the refined ring closures of the record's bonds, when known
// (taken over: the list is left spent); `pairs`: the bonds' end pairs, when
// known; `rings`, when given, receives the list of rings the model judged.
void perceive_avalon_aromaticity(AvalonMolecule& molecule, AvalonRingList* refined = nullptr,
                                 const AvalonBondPairs* pairs = nullptr,
                                 AvalonRingList* rings = nullptr);
// `bond_ring_counts`: the record's ring counts per bond, when known (only
// whether a bond lies on a ring is read). `model_rings`: the list the
// ring-based model judged for the same bonds, when known with the counts;
// taken when every ring atom is a candidate of this model.
void perceive_daylight_aromaticity(AvalonMolecule& molecule,
                                   const std::vector<AvalonNeighbourhood>& neighbourhoods,
                                   const std::vector<std::int32_t>* bond_ring_counts = nullptr,
                                   const AvalonRingList* model_rings = nullptr);

std::uint64_t avalon_label_hash(std::string_view text);

// `model` bit 0 selects the Daylight aromaticity model; `bit_flags` bit
// 0x800000 gives "R" atoms classes from their labels. `earlier`: the state
// a molecule (not query) pass derived from this record before, whose
// neighbourhoods, hydrogens and rings are taken as they stand (they depend
// on the bonds as read, which aromaticity never changes; the record keeps
// its ring flags). They are moved out of `earlier`, which is left spent.
std::expected<AvalonFingerprintState, std::string> preprocess_avalon_molecule(
    AvalonMolecule& molecule, std::uint32_t bit_flags, bool is_query, std::uint32_t model,
    AvalonFingerprintState* earlier = nullptr);

}  // namespace tarvex::fingerprints::avalon
