#include "search/target_summary.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <vector>

#include "base/prefetch.hpp"
#include "search/match_target.hpp"

namespace tarvex::search {
namespace {

// Whether every entry is non-negative: the sign bits ORed together, a loop
// the compiler vectorises.
bool all_non_negative(std::span<const std::int32_t> values) {
  std::uint32_t signs = 0;
  for (std::int32_t value : values) signs |= static_cast<std::uint32_t>(value);
  return (signs >> 31) == 0;
}

// Raises the hydrogen counts by the hydrogen neighbours of each atom, read
// from its own row as the predicates read them.
void count_hydrogen_neighbors(const model::Adjacency& adjacency, std::span<AtomFacts> atoms) {
  const auto& offsets = adjacency.offsets;
  const std::size_t rows = offsets.empty() ? 0 : offsets.size() - 1;
  for (std::size_t i = 0; i < atoms.size() && i < rows; ++i) {
    std::uint64_t found = 0;
    for (std::uint64_t e = offsets[i]; e < offsets[i + 1]; ++e) {
      const std::uint64_t neighbor = adjacency.entries[e].neighbor.value;
      if (neighbor < atoms.size() && (atoms[neighbor].code >> 1) == 1) ++found;
    }
    atoms[i].hydrogens = capped_fact(atoms[i].hydrogens + found);
  }
}

}  // namespace

namespace {

// The element codes of a target as they are met: the code set, and per
// code a slot of `counts` with the code's atoms (as bits while the atoms fit
// in a word); past the slots, codes join the set alone.
class CodeSlots {
 public:
  explicit CodeSlots(TargetSummary& summary) : summary_(summary) { met_.fill(0); }

  void add(std::uint32_t code, std::uint64_t bit) {
    std::uint32_t slot = 0;
    if (((met_[code >> 6] >> (code & 63)) & 1u) != 0) [[likely]] {
      slot = slot_of_[code];
    } else {
      slot = open(code);
    }
    ++count_[slot];
    atoms_[slot] |= bit;
  }

  // Writes the counts of the slots into the summary, and their atom bits
  // when every slot has its word there.
  void finish(bool atoms_in_a_word) {
    CodeCounts& counts = summary_.counts;
    counts.size = static_cast<std::uint8_t>(size_);
    counts.overflow = overflow_;
    for (std::size_t s = 0; s < size_; ++s) {
      counts.code[s] = code_[s];
      counts.count[s] = count_[s];
    }
    const bool bits_fit = size_ <= TargetSummary::kAtomSlots;
    if (bits_fit) std::copy_n(atoms_.begin(), size_, summary_.code_atoms.begin());
    summary_.code_atoms_kept = atoms_in_a_word && !overflow_ && bits_fit;
  }

 private:
  std::uint32_t open(std::uint32_t code) {
    met_[code >> 6] |= std::uint64_t{1} << (code & 63);
    summary_.codes.add(code);
    if (size_ == CodeCounts::kSlots) {
      overflow_ = true;
      slot_of_[code] = CodeCounts::kSlots;
    } else {
      code_[size_] = static_cast<std::uint16_t>(code);
      count_[size_] = 0;
      atoms_[size_] = 0;
      slot_of_[code] = static_cast<std::uint8_t>(size_++);
    }
    return slot_of_[code];
  }

  TargetSummary& summary_;
  // The codes met, as bits: only their entries of `slot_of_` are written
  // and read, so the table is never cleared as a whole.
  std::array<std::uint64_t, 512 / 64> met_;
  // Per code met its slot (the last: met past the slots).
  std::array<std::uint8_t, 512> slot_of_;
  // The slots, and one more that gathers the codes past them.
  std::array<std::uint16_t, CodeCounts::kSlots + 1> code_;
  std::array<std::uint32_t, CodeCounts::kSlots + 1> count_;
  std::array<std::uint64_t, CodeCounts::kSlots + 1> atoms_;
  std::size_t size_ = 0;
  bool overflow_ = false;
};

// The word whose bytes, low first, are a record's. g++ evaluates the cast
// of a record with bit fields at compile time; clang does not, and lays the
// fields out alike on the same targets.
static_assert(std::endian::native == std::endian::little);
#if !defined(__clang__)
static_assert(std::bit_cast<std::uint64_t>(AtomFacts{.code = 0x1A5,
                                                     .rings = 0x53,
                                                     .degree = 2,
                                                     .total_degree = 3,
                                                     .hydrogens = 4,
                                                     .attached_hydrogens = 5,
                                                     .total_valence = 6,
                                                     .charge = 7}) ==
              (0x1A5u | 0x53u << 9 | std::uint64_t{0x07'06'05'04'03'02} << 16));
#endif

// The atom pass for the usual target: one adjacency row and one cache row
// per atom, and every count small enough that no fact reaches its cap.
// False, with the records unfinished, when some value is too large.
bool fill_small_atoms(std::span<const model::Atom> atoms, const std::uint64_t* offsets,
                      const std::int32_t* explicit_valence, const std::int32_t* implicit,
                      const core::RingRows& members, TargetSummary& summary,
                      std::span<AtomFacts> facts, bool& in_position) {
  // A negative cache row (not computed) makes a large count here: the
  // careful pass below finds it.
  const std::size_t n = atoms.size();
  const std::size_t member_rows = members.size();
  summary.codes = ElementCodes{};
  CodeSlots slots(summary);
  std::uint64_t wide = 0;
  std::uint64_t misplaced = 0;
  std::uint64_t previous = offsets[0];
  std::uint64_t bit = 1;
  for (std::size_t i = 0; i < n; ++i, bit <<= 1) {
    const model::Atom& atom = atoms[i];
    const model::AtomProperties& body = atom.body;
    const std::uint32_t z = atom.atomic_number;
    const std::uint32_t code = 2 * z + (body.is_aromatic ? 1u : 0u);
    slots.add(code, bit);
    misplaced |= atom.id.value ^ i;
    const std::uint64_t next = offsets[i + 1];
    const std::uint64_t degree = next - previous;
    previous = next;
    const auto cached = static_cast<std::uint32_t>(implicit[i]);
    const std::uint32_t h = body.no_implicit ? 0u : cached;
    const auto v = static_cast<std::uint32_t>(explicit_valence[i]);
    const std::uint32_t stored = body.explicit_hydrogens;
    const std::size_t rings = i < member_rows ? members[i].size() : 0;
    // The charge as its fact, which is exact in [0, 64): a quarter of it
    // below 16 as the counts.
    const auto charge = static_cast<std::uint32_t>(body.formal_charge + kChargeBias);
    wide |= degree | cached | v | stored | rings | charge >> 2;
    const std::uint64_t attached = stored + h;
    // The record written as one word: with every value small, no field
    // reaches into the next (a large one sends the atoms to the careful
    // pass, which writes every record anew).
    const std::uint64_t record =
        code | rings << 9 | degree << 16 | (degree + attached) << 24 |
        attached * 0x0101'0000'0000u | std::uint64_t{v + h} << 48 |
        std::uint64_t{charge} << 56;
    facts[i] = std::bit_cast<AtomFacts>(record);
  }
  // Each count below 16 keeps every sum below the cap; the charge fits in
  // [-32, 31].
  if (wide >= 16) return false;
  slots.finish(n <= 64);
  in_position = in_position && misplaced == 0;
  return true;
}

}  // namespace

void fill_target_summary(const model::TopologyBlock& topology, const model::Adjacency& adjacency,
                         const core::RingInfo* ring_info, const ValenceCachesView* caches,
                         TargetSummary& summary, std::span<AtomFacts> facts) {
  const std::span<const model::Atom> atoms = topology.atoms;
  const std::size_t n = atoms.size();
  summary.atom_count = n;
  const bool caches_fit = caches != nullptr && caches->explicit_valence.size() == n &&
                          caches->implicit_hydrogens.size() == n;
  summary.complete = false;
  summary.facts_usable = false;
  // Nothing of an incomplete summary is read: every screen and test needs a
  // target on which no predicate can fail.
  if (!caches_fit || ring_info == nullptr || facts.size() != n) return;
  // The rows this pass reads, and the adjacency rows every search of the
  // target walks, load side by side instead of one miss after another (the
  // ring record's flag is read after they are asked for).
  base::prefetch_lines(atoms.data(), atoms.size_bytes());
  base::prefetch_lines(adjacency.entries.data(),
                 adjacency.entries.size() * sizeof(model::AdjacencyEntry));
  summary.complete = ring_info->initialized;
  if (!summary.complete) return;
  const std::int32_t* explicit_valence = caches->explicit_valence.data();
  const std::int32_t* implicit = caches->implicit_hydrogens.data();
  const auto& offsets = adjacency.offsets;
  const std::size_t rows = offsets.empty() ? 0 : offsets.size() - 1;
  bool in_position = true;
  const core::RingRows& members = ring_info->atom_members;
  if (offsets.size() != n + 1 ||
      !fill_small_atoms(atoms, offsets.data(), explicit_valence, implicit, members, summary, facts,
                        in_position)) {
    // Any target: every fact capped on its own, and every cache row
    // checked.
    summary.complete = all_non_negative(caches->explicit_valence) &&
                       all_non_negative(caches->implicit_hydrogens);
    if (!summary.complete) return;
    summary.codes = ElementCodes{};
    CodeSlots slots(summary);
    for (std::size_t i = 0; i < n; ++i) {
      const model::Atom& atom = atoms[i];
      const model::AtomProperties& body = atom.body;
      const std::uint32_t code = atom_code(atom);
      slots.add(code, i < 64 ? std::uint64_t{1} << i : 0);
      in_position = in_position && atom.id.value == i;
      const std::uint64_t degree = i < rows ? offsets[i + 1] - offsets[i] : 0;
      const std::uint64_t h = body.no_implicit ? 0 : static_cast<std::uint32_t>(implicit[i]);
      const std::uint64_t v = static_cast<std::uint32_t>(explicit_valence[i]);
      const std::uint64_t attached = h + body.explicit_hydrogens;
      AtomFacts& out = facts[i];
      out.code = static_cast<std::uint16_t>(code);
      out.rings = capped_fact(i < members.size() ? members[i].size() : 0);
      out.degree = capped_fact(degree);
      out.total_degree = capped_fact(degree + attached);
      out.hydrogens = capped_fact(attached);
      out.attached_hydrogens = capped_fact(attached);
      out.total_valence = capped_fact(v + h);
      out.charge = charge_fact(body.formal_charge);
    }
    slots.finish(n <= 64);
  }
  // Hydrogen atoms, aromatic or not, have codes 2 and 3.
  if (summary.codes.has(2) || summary.codes.has(3)) count_hydrogen_neighbors(adjacency, facts);
  summary.facts_usable = in_position;
}

// The block needs no more than the alignment every plain allocation gives,
// so it takes the plain allocator's quicker path.
static_assert(alignof(SearchSummary) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
static_assert(alignof(AtomFacts) <= alignof(SearchSummary));
static_assert(sizeof(SearchSummary) <= SearchSummary::kHead);

void SearchSummaryDelete::operator()(const SearchSummary* summary) const noexcept {
  if (summary == nullptr) return;
  summary->~SearchSummary();
  ::operator delete(const_cast<SearchSummary*>(summary));
}

SearchSummaryPtr SearchSummary::build(const model::TopologyBlock& topology,
                                      const core::RingInfo* ring_info,
                                      const ValenceCachesView* caches) {
  const std::size_t n = topology.atoms.size();
  // The header, then the atom records, in one block.
  void* block = ::operator new(kHead + n * sizeof(AtomFacts));
  auto* summary = new (block) SearchSummary();
  SearchSummaryPtr owned(summary);
  auto* atoms = reinterpret_cast<AtomFacts*>(static_cast<char*>(block) + kHead);
  fill_target_summary(topology, topology.adjacency, ring_info, caches, summary->header_, {atoms, n});
  return owned;
}

}  // namespace tarvex::search
