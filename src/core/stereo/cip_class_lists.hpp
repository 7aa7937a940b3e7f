// CIP-rank refinement over class cells: the engine that refines the ranks of
// large molecules.
//
// It reaches the partition of the pass-by-pass refinement in cip_ranks.cpp
// pass for pass (the same classes, in the same order, after the same number
// of passes), but keeps each class as a cell holding its start position,
// which its atoms point to, and remakes in a pass only the entries of atoms
// next to an atom that changed class in the pass before. Atoms of a class
// that no such atom touches have entries as equal as they were, so one of
// them stands for all, and the class splits at the cost of its touched
// atoms. When a class splits, the atoms of every part but the largest count
// as changed (the largest keeps to itself what the others leave), so an
// atom changes class at most about log n times: a long chain, which peels a
// pair of atoms off its middle class per pass, refines in near-linear time
// instead of quadratic time.
#pragma once

#include <cstdint>
#include <span>

namespace tarvex::core {

// A neighbour by a weighed bond: twice the bond order (a double bond counts
// like two single bonds), and the neighbour's index.
struct CipSlot {
  std::uint8_t weight = 0;
  std::uint32_t neighbor = 0;
};

// The rows the engine reads: `order` lists the atoms class by class, the
// first classes in their order; `start` holds, per atom, the position in
// `order` where its class begins. Atom i's weighed neighbours are
// slots[slot_offsets[i], slot_offsets[i + 1]); `head`, when not empty, heads
// every entry; `cut`, when not empty, marks the atoms of settled classes the
// first classes cut, and the first pass then looks only next to them.
struct CipClassListRows {
  std::span<const std::uint64_t> order;
  std::span<std::uint32_t> start;
  std::span<const std::uint32_t> slot_offsets;
  std::span<const CipSlot> slots;
  std::span<const std::int32_t> hydrogens;
  std::span<const std::int32_t> head;
  std::span<const std::uint8_t> cut;
};

// Refines the classes of `rows` for at most `max_passes` passes, leaving in
// `rows.start` each atom's final class start. Gives whether the passes ended
// because no class split any more (not at the cap, nor at an interrupt that
// a `CipRefinementInterrupts` let stop it).
bool refine_cip_class_lists(const CipClassListRows& rows, std::size_t max_passes);

// While one lives on a thread with `stop` set, the refinements of that
// thread end their passes at a keyboard interrupt that the thread takes
// (base/interrupt.hpp), leaving classes that are not final: only for a
// caller that checks for the interrupt afterwards and throws away what the
// ranks went into, as the SMILES writer does.
class CipRefinementInterrupts {
 public:
  explicit CipRefinementInterrupts(bool stop);
  ~CipRefinementInterrupts();
  CipRefinementInterrupts(const CipRefinementInterrupts&) = delete;
  CipRefinementInterrupts& operator=(const CipRefinementInterrupts&) = delete;

 private:
  bool previous_;
};

}  // namespace tarvex::core
