// The feature stage of one Avalon fingerprint pass: the feature hash, the
// path machinery the families share, and the flag pass that runs the
// selected families in a fixed order over successively rewritten atom and
// bond classes (elements, carbon/hetero classes, a ring skeleton, generic
// atoms, element plus degree, element class bits). Every feature is one
// 64-bit hash that adds to one of L counters; the driver turns the positive
// counters into bits.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "base/thread_rows.hpp"
#include "fingerprints/avalon/molblock_reader.hpp"
#include "fingerprints/avalon/preprocessing.hpp"

namespace tarvex::fingerprints::avalon {

inline std::uint64_t avalon_mix(std::uint64_t h, std::int64_t v) {
  std::uint64_t t = h + static_cast<std::uint64_t>(v);
  t *= 1025;
  return t ^ (t >> 6);
}

inline std::uint64_t avalon_finish(std::uint64_t h) {
  std::uint64_t t = h * 9;
  t ^= t >> 11;
  return t * 32769;
}

// Walk options.
enum AvalonWalkOption : std::uint32_t {
  kCloseRings = 0x01,
  kEmitSteps = 0x02,
  kNoCarbonEnds = 0x04,
  kBondsOnly = 0x08,
  kNoEndClass = 0x10,
  kRingBondsOnly = 0x20,
  kSmallClasses = 0x40,
};

// Bit k (1 to 12) of entry [s][t]: a simple path of k bonds from s to t
// through atoms of non-zero class (the classes when the table was made).
// The families ask for the rows of few atoms, so a row's paths are searched
// when it is first asked for, and only as far as asked: an entry read with
// `longest` below 12 holds exact bits 1 to `longest` (the paths a row has
// grows fast with their length), any longer ones only if searched before.
class AvalonPathLengths {
 public:
  static constexpr std::uint32_t kLongest = 12;
  AvalonPathLengths() = default;
  AvalonPathLengths(const AvalonMolecule& molecule, const AvalonFingerprintState& state);
  // The table of another record, in the rows this one has grown.
  void rebuild(const AvalonMolecule& molecule, const AvalonFingerprintState& state);
  // The entries the table holds room for.
  [[nodiscard]] std::size_t capacity() const { return masks_capacity_; }
  [[nodiscard]] std::uint32_t at(std::size_t s, std::size_t t,
                                 std::uint32_t longest = kLongest) const {
    if (searched_[s] < longest) search(s, longest);
    return masks_[s * n_ + t];
  }
  // The same entry read from t's row when that holds it: between two atoms
  // paths may enter, the paths from t to s are those from s to t reversed.
  [[nodiscard]] std::uint32_t at_from(std::size_t t, std::size_t s,
                                      std::uint32_t longest = kLongest) const {
    if (!open_[s] || !open_[t]) return at(s, t, longest);
    return at(t, s, longest);
  }
  // Bits 1 and 2 of every entry of row s but [s][s], read off the
  // neighbours without searching the row; valid until the next call.
  [[nodiscard]] const std::uint8_t* first_two(std::size_t s) const;
  // Whether paths may enter the atom.
  [[nodiscard]] bool open(std::size_t atom) const { return open_[atom] != 0; }
  // The atoms paths may enter from `atom`.
  [[nodiscard]] std::span<const std::uint32_t> neighbours(std::size_t atom) const {
    return {next_.data() + start_[atom], next_.data() + start_[atom + 1]};
  }

 private:
  void search(std::size_t s, std::uint32_t longest) const;
  std::size_t n_ = 0;
  // Each atom's neighbours of non-zero class, the only atoms a path enters:
  // those of atom a are next_[start_[a] .. start_[a + 1]).
  std::vector<std::uint32_t> start_, next_;
  // Row s is cleared when it is searched: the rows never asked for are
  // never touched.
  std::unique_ptr<std::uint32_t[]> masks_;
  std::size_t masks_capacity_ = 0;
  std::vector<std::uint8_t> open_;
  mutable std::vector<std::uint8_t> searched_, visited_;
  mutable std::vector<std::uint8_t> first_two_;
  mutable std::vector<std::uint32_t> first_two_set_;  // its non-zero entries
};

// The working rows of the families, kept with the thread: a drug's pass
// then allocates none of them.
struct AvalonFeatureRows {
  std::vector<std::uint8_t> reach_buffer;  // all 255 between walks
  std::vector<std::size_t> reach_queue;
  std::vector<std::int32_t> marks_buffer;
  std::vector<std::uint32_t> pair_targets;
  std::vector<std::uint64_t> pair_hits;
  std::vector<std::uint64_t> pair_seen;  // one bit per local slot, all 0 between calls
  std::vector<std::uint8_t> pair_fresh;
  // The one-side pair search's kinds, order, open lengths and distances.
  std::vector<std::uint8_t> pair_kinds, pair_waiting, pair_distances, pair_visited;
  std::vector<std::uint32_t> pair_left, pair_order, pair_need, pair_reach, pair_queue;
  // The classes the flag pass restores after its ring families.
  std::vector<std::int32_t> saved_atom_classes, saved_bond_classes;
  void release_large_rows() {
    release_if_large(reach_buffer, reach_queue, marks_buffer, pair_targets, pair_hits, pair_seen,
                     pair_fresh, saved_atom_classes, saved_bond_classes);
    release_if_large(pair_kinds, pair_waiting, pair_distances, pair_visited);
    release_if_large(pair_left, pair_order, pair_need, pair_reach, pair_queue);
  }
};

// What every family reads: the record, the state, the counters.
struct AvalonFeatureContext {
  AvalonFeatureContext(AvalonMolecule& m, const AvalonFingerprintState& s,
                       std::span<std::int32_t> c, bool query = false)
      : molecule(m), state(s), counters(c), as_query(query) {}

  AvalonMolecule& molecule;
  const AvalonFingerprintState& state;
  std::span<std::int32_t> counters;
  bool as_query = false;
  // For walks that only close rings: each atom's distance over ring bonds to
  // the nearest atom a ring may close onto (none: no pruning).
  const std::vector<std::uint8_t>* reach = nullptr;
  // In a molecule's second pass, the bonds whose types differ from the first
  // pass's and each atom's distance in bonds to the nearest end of one (both
  // null in a first pass). Every other feature of a walk whose start and
  // hash are those of the first pass is set already.
  const std::uint8_t* changed_bonds = nullptr;
  const std::uint8_t* near_changed = nullptr;
  // The classes the class-pair and branch-carbon families gave the atoms in
  // a molecule's first pass (filled then, read in the second; null without
  // a second pass): a pair of atoms both classed as before adds nothing.
  std::vector<std::int32_t>* pair_classes_before = nullptr;
  std::vector<std::int32_t>* branch_classes_before = nullptr;
  ThreadRows<AvalonFeatureRows> rows;
  std::vector<std::uint8_t>& reach_buffer = rows->reach_buffer;
  std::vector<std::size_t>& reach_queue = rows->reach_queue;
  std::vector<std::int32_t>& marks_buffer = rows->marks_buffer;  // the path marks the families share
  std::vector<std::uint32_t>& pair_targets = rows->pair_targets;  // buffers of the pair-length features
  std::vector<std::uint64_t>& pair_hits = rows->pair_hits;
  std::vector<std::uint64_t>& pair_seen = rows->pair_seen;
  std::vector<std::uint8_t>& pair_fresh = rows->pair_fresh;

  // L is nearly always a power of two (512, 1024, 2048 bits), where the
  // remainder is a mask.
  std::uint64_t mask = (counters.size() & (counters.size() - 1)) == 0 ? counters.size() - 1 : 0;

  void emit(std::uint64_t h, std::int32_t weight = 1) {
    const std::uint64_t f = avalon_finish(h);
    counters[mask != 0 ? (f & mask) : f % counters.size()] += weight;
  }
  [[nodiscard]] std::int32_t hydrogens(std::size_t atom) const {
    return state.hydrogen_counts[atom + 1];
  }
  // Whether an atom's bonds all have the types the first pass read, in a
  // second pass: what the atom's own bonds give is set already.
  [[nodiscard]] bool bonds_as_before(std::size_t atom) const {
    return near_changed != nullptr && near_changed[atom] != 0;
  }
};

bool substitution_is_fixed(const AvalonFeatureContext& context, std::size_t atom);

// `as_before`: the walk's start, marks and hash are those the first pass
// walked with, so that in a second pass only the paths through a changed
// bond are walked.
std::uint64_t walk_avalon_paths(AvalonFeatureContext& context, std::uint64_t h,
                                std::vector<std::int32_t>& marks, std::uint32_t depth,
                                std::uint32_t min_depth, std::uint32_t max_depth,
                                std::size_t current, std::int64_t previous, std::uint32_t options,
                                bool as_before = false);
// `walk_avalon_paths` with its options fixed when compiled: one of the
// option sets the families walk with (0x02, 0x06, 0x09, 0x0a, 0x0b, 0x0e,
// 0x23, 0x29, 0x41, 0x46, 0x49, 0x4b, 0x4e, 0x52, 0x5b).
template <std::uint32_t Options>
std::uint64_t walk_avalon_paths_with(AvalonFeatureContext& context, std::uint64_t h,
                                     std::vector<std::int32_t>& marks, std::uint32_t depth,
                                     std::uint32_t min_depth, std::uint32_t max_depth,
                                     std::size_t current, std::int64_t previous,
                                     bool as_before = false);
// What `walk_avalon_paths` emits from `start` (marked 1, every other atom
// unmarked) at depth 1 with `options` that close rings and emit no steps,
// read off the state's listed cycles: each directed cycle through the start
// whose bonds and atoms the walk may enter. False, with nothing emitted, when
// the cycles are not listed or not as long as `max_depth`.
bool close_listed_cycles(AvalonFeatureContext& context, std::uint64_t h, std::size_t start,
                         std::uint32_t max_depth, std::uint32_t options, bool as_before = false);
// The same from `start` entered from its neighbour `before` (both marked 1,
// every other atom unmarked, at depth 2, previous `before`).
bool close_listed_cycles_beside(AvalonFeatureContext& context, std::uint64_t h,
                                std::size_t start, std::size_t before, std::uint32_t max_depth,
                                std::uint32_t options, bool as_before = false);
// For a family that closes with the same `h` from every ring atom of
// non-zero class over bonds alone (`options` with kBondsOnly, without
// kSmallClasses): those closures in one pass over the listed cycles. A
// cycle whose bonds share one class closes alike from each of its atoms and
// is closed from its least atom of non-zero class only (the same counters
// touched, fewer times). False, with nothing emitted, where
// `close_listed_cycles` would be false or for other options.
bool close_listed_cycles_once(AvalonFeatureContext& context, std::uint64_t h,
                              std::uint32_t max_depth, std::uint32_t options,
                              bool as_before = false);
AvalonPathLengths build_avalon_path_lengths(const AvalonMolecule& molecule,
                                            const AvalonFingerprintState& state);
void count_avalon_branch_paths(const AvalonMolecule& molecule, const AvalonFingerprintState& state,
                               std::vector<std::int32_t>& marks, std::int32_t depth,
                               std::size_t current, std::int32_t (&ends19)[8],
                               std::int32_t (&ends23)[8]);
// `fresh`, when given: only the pairs with an atom marked in it. Returns
// the features emitted, with the entries read from the table added when
// the pairs were read from the table.
std::uint64_t emit_avalon_pair_lengths(AvalonFeatureContext& context, std::int32_t source_bits,
                                       std::int32_t target_bits, std::uint32_t shortest,
                                       std::uint32_t longest, const AvalonPathLengths& table,
                                       std::uint64_t seed, const std::uint8_t* fresh = nullptr);

void classify_avalon_atoms(AvalonMolecule& molecule);
void restrict_avalon_to_rings(AvalonMolecule& molecule, const AvalonFingerprintState& state);

// The families, each in the classes the flag pass leaves for it.
void emit_element_bond_counts(AvalonFeatureContext& context);      // 0x10
void emit_atom_environments(AvalonFeatureContext& context);        // 0x4
void emit_fused_ring_cycles(AvalonFeatureContext& context);        // 0x2
void emit_hetero_ring_paths(AvalonFeatureContext& context);        // 0x8, first half
void emit_hetero_ring_closures(AvalonFeatureContext& context);     // 0x8, second half
void emit_ring_skeleton_paths(AvalonFeatureContext& context);      // 0x1
void emit_neighbour_pairs_triples(AvalonFeatureContext& context);  // 0x20
void emit_branch_bond_environments(AvalonFeatureContext& context); // 0x400
void emit_hydrogen_count_pairs(AvalonFeatureContext& context);     // 0x100
void emit_hydrogen_atom_paths(AvalonFeatureContext& context);      // 0x40
void emit_generic_ring_paths(AvalonFeatureContext& context);       // 0x200
void emit_hydrogen_class_paths(AvalonFeatureContext& context);     // 0x80
void emit_ring_size_statistics(AvalonFeatureContext& context);     // 0x800
void emit_degree_coded_paths(AvalonFeatureContext& context);       // 0x1000
void emit_branch_carbon_distances(AvalonFeatureContext& context);  // 0x2000
void emit_class_pair_distances(AvalonFeatureContext& context, const AvalonPathLengths& table);  // 0x4000
void emit_ring_system_features(AvalonFeatureContext& context, std::uint32_t bit_flags,
                               const AvalonPathLengths& table);  // 0x100000 to 0x400000

// What the passes of one fingerprint share. Path tables, with the atoms
// they let paths pass (a table depends on nothing else). And the bond types
// the first pass hashed: when the second pass's aromaticity gives the same
// types, everything it would hash is what the first pass hashed.
// A fingerprint's memory is kept with the thread and `reset` for the next
// record: its tables keep their rows.
struct AvalonPassMemory {
  std::vector<std::int32_t> hashed_bond_types;
  bool first_pass_hashed = false;
  // The first `tables_used` entries are this record's; stable addresses.
  std::deque<std::pair<std::vector<std::uint8_t>, AvalonPathLengths>> tables;
  std::size_t tables_used = 0;
  std::vector<std::uint8_t> open_atoms;  // the atoms a table asked for lets paths pass
  // The table the ring-system families ran over. Their features depend only
  // on the ring flags, ring counts and degrees, which both passes share, and
  // on this table: a second pass over the same table would set no new bit.
  const AvalonPathLengths* ring_systems_done = nullptr;
  // Whether a molecule pass ran the families whose features no aromaticity
  // model changes (they see bonds only as present, and rings, degrees and
  // hydrogens, which both passes share): a later pass repeats none of them.
  bool aromaticity_free_done = false;
  // The first pass's state when it was a molecule pass: the second pass
  // takes its neighbourhoods, hydrogens and rings.
  std::optional<AvalonFingerprintState> first_state;
  // A second pass's bonds typed otherwise than in the first, and each
  // atom's distance to the nearest of them (empty otherwise).
  std::vector<std::uint8_t> changed_bonds, near_changed;
  std::vector<std::uint32_t> near_queue;
  std::vector<std::int32_t> pair_classes, branch_classes;  // the first pass's
  // Marks the bonds whose types differ from those the first pass hashed.
  void mark_changed_bonds(const AvalonMolecule& molecule, const AvalonFingerprintState& state);
  const AvalonPathLengths& table_for(const AvalonMolecule& molecule,
                                     const AvalonFingerprintState& state);
  // Ready for another record.
  void reset();
  void release_large_rows();
};

// Runs the selected families; returns the number of features emitted.
std::uint64_t apply_avalon_feature_flags(std::span<std::int32_t> counters, std::uint32_t bit_flags,
                                         bool as_query, AvalonMolecule& molecule,
                                         const AvalonFingerprintState& state,
                                         AvalonPassMemory* tables = nullptr);

}  // namespace tarvex::fingerprints::avalon

namespace tarvex::fingerprints::avalon {

// One pass of the driver over the record, ORing its bits into `bytes`
// (`accumulate`: the second pass, with the Daylight aromaticity model).
std::expected<void, std::string> set_avalon_fingerprint_bits(AvalonMolecule& molecule,
                                                             std::span<std::uint8_t> bytes,
                                                             std::uint32_t bit_flags, bool as_query,
                                                             bool accumulate,
                                                             AvalonPassMemory* tables = nullptr);

}  // namespace tarvex::fingerprints::avalon
