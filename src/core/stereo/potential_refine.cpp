// Ring stereo counting, the refinement passes and the clean-up of potential
// stereo perception.
#include <algorithm>
#include <limits>

#include "core/canon/canon_refine.hpp"
#include "core/stereo/potential_stereo.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::PotentialStereoError;
using model::BondDirection;
using model::BondStereo;
using model::ChiralTag;
using Descriptor = PotentialStereoDescriptor;
using Specified = PotentialStereoSpecified;
using Type = PotentialStereoType;

// Sense words that refine_atoms writes into the second invariant word of a known centre. They
// differ from each other and from the 0 given to a rejected centre, so the ranking can tell the
// three apart.
constexpr std::uint64_t kClockwise = std::uint64_t{4} << 32;
constexpr std::uint64_t kCounterclockwise = std::uint64_t{3} << 32;

// A null vector or an index past its end counts as not set, so the possible flags may be left out.
// The known flags get no such check and must cover each index asked for.
bool flag(const std::vector<std::uint8_t>* flags, std::uint64_t i) {
  return flags != nullptr && i < flags->size() && (*flags)[i] != 0;
}

bool stereo_atom(std::span<const std::uint8_t> known, const std::vector<std::uint8_t>* possible,
                 std::uint64_t atom) {
  return known[atom] != 0 || flag(possible, atom);
}

// The bond between two atoms, from the first one's adjacency row.
std::optional<std::uint64_t> bond_between(const model::TopologyBlock& topology, std::uint64_t a,
                                          std::uint64_t b) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
    if (entry.neighbor.value == b) return entry.bond.value;
  }
  return std::nullopt;
}

std::uint64_t ring_membership(const RingRows& rows, std::uint64_t index) {
  return index < rows.size() ? rows[index].size() : 0;
}

// The one-character form of a bond for the ranking key.
std::string bond_symbol(const model::Bond& bond) {
  // The aromatic flag is tested before the order, so a double bond flagged aromatic gives a colon
  // and not an equals sign.
  if (bond.is_aromatic) return ":";
  switch (bond.order) {
    case model::BondOrder::Single:
      return "-";
    case model::BondOrder::Double:
      return "=";
    case model::BondOrder::Triple:
      return "#";
    case model::BondOrder::Aromatic:
      return ":";
    default:
      return "?";
  }
}

// The swaps that bring `sorted` into the order of `target` (same members).
std::expected<std::uint32_t, PotentialStereoError> swaps_into(std::vector<std::uint64_t> sorted,
                                                              std::span<const std::uint64_t> target) {
  if (sorted.size() != target.size()) {
    return std::unexpected(PotentialStereoError::StereoOrder{
        errors::StereoOrderError::PermutationLength{sorted.size(), target.size()}});
  }
  // Works on its own copy, fixing one position per step. From 1, 4, 9 to 9, 1, 4 it swaps 1 with
  // 9, then 4 with 1, and returns 2. Callers need only whether the count is odd or even.
  std::uint32_t swaps = 0;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    if (sorted[k] == target[k]) continue;
    std::size_t found = k + 1;
    while (found < sorted.size() && sorted[found] != target[k]) ++found;
    if (found == sorted.size()) {
      return std::unexpected(PotentialStereoError::StereoOrder{
          errors::StereoOrderError::MissingProbeValue{k}});
    }
    std::swap(sorted[k], sorted[found]);
    ++swaps;
  }
  return swaps;
}

// Whether the ring system makes two equal-ranked neighbours of a double-bond
// end distinguishable: an even ring through both whose atom opposite an end
// of the bond is itself stereo, or carries a stereo bond out of the ring.
bool ring_excuses_bond_tie(const model::TopologyBlock& topology, const RingInfo& ring_info,
                           const PotentialStereoState& state, const model::Bond& bond,
                           std::uint64_t c0, std::uint64_t c1) {
  if (c0 >= ring_info.atom_members.size() || c1 >= ring_info.atom_members.size()) return false;
  const auto& rows0 = ring_info.atom_members[c0];
  const auto& rows1 = ring_info.atom_members[c1];
  std::size_t i = 0;
  std::size_t j = 0;
  // Walks both ring lists in step to find the shared rings, which relies on each list being in
  // ascending order.
  while (i < rows0.size() && j < rows1.size()) {
    if (rows0[i] < rows1[j]) {
      ++i;
      continue;
    }
    if (rows1[j] < rows0[i]) {
      ++j;
      continue;
    }
    const auto& ring = ring_info.atom_rings[rows0[i]];
    ++i;
    ++j;
    const std::size_t n = ring.size();
    // Only in an even ring does an atom have another exactly opposite.
    if (n == 0 || n % 2 != 0) continue;
    for (const model::AtomId end : {bond.begin, bond.end}) {
      const auto at = std::ranges::find(ring, end.value);
      if (at == ring.end()) continue;
      // In a six-membered ring the atom at position 1 faces position (1 + 3) % 6 = 4. An end of
      // the bond that is not in the ring was skipped above.
      const std::uint64_t o = ring[(static_cast<std::size_t>(at - ring.begin()) + n / 2) % n];
      if (state.atoms.possible[o] != 0 || state.atoms.known[o] != 0) return true;
      const auto row = model::adjacency_neighbors(topology.adjacency, o);
      // With three neighbours, two of them in the ring, one bond is left to lead out; the loop
      // below looks for it by its neighbour not being a ring member.
      if (row.size() != 3) continue;
      for (const model::AdjacencyEntry& entry : row) {
        if (std::ranges::find(ring, entry.neighbor.value) != ring.end()) continue;
        const std::uint64_t b = entry.bond.value;
        if (state.bonds.possible[b] != 0 || state.bonds.known[b] != 0) return true;
      }
    }
  }
  return false;
}

// Shared by the atom and bond steps of a pass. A set flag means that ranking keys or candidate
// flags moved, so the ranks must be worked out again.
struct PassOutcome {
  bool changed = false;
};

// The atom step of one pass.
std::expected<void, PotentialStereoError> refine_atoms(
    const model::TopologyBlock& working, std::span<const std::int32_t> implicit_hydrogens,
    const RingInfo& ring_info, bool allow_nontetrahedral, PotentialStereoState& state,
    std::span<const std::uint32_t> ranks, std::vector<PotentialStereoInfo>& out,
    PassOutcome& pass) {
  const std::uint64_t n = working.atoms.size();
  for (std::uint64_t a = 0; a < n; ++a) {
    if (state.atoms.known[a] == 0 && state.atoms.possible[a] == 0) continue;
    auto built = atom_potential_stereo_info(working, implicit_hydrogens, a, allow_nontetrahedral);
    if (!built) return std::unexpected(std::move(built.error()));
    PotentialStereoInfo& info = *built;
    // A fixed atom's ranks are not compared again. Its record is still rebuilt, because each pass
    // starts with an empty list, and its sense stays relative to ascending atom indices.
    if (state.atoms.fixed[a] != 0) {
      out.push_back(std::move(info));
      continue;
    }
    // Other geometries skip the test for equal neighbours, so a known one is confirmed at once.
    if (info.stereo_type != Type::AtomTetrahedral) {
      if (state.atoms.known[a] != 0) state.atoms.fixed[a] = 1;
      out.push_back(std::move(info));
      continue;
    }
    std::vector<std::uint64_t> collected;
    bool rejected = false;
    for (const ControllingSlot& slot : info.controlling_atoms) {
      if (!slot) continue;
      const std::uint64_t rank = ranks[*slot];
      if (std::ranges::find(collected, rank) == collected.end()) {
        collected.push_back(rank);
        continue;
      }
      // Two equal neighbours: only a ring stereo relationship through the
      // bond to this neighbour keeps the centre.
      const auto bond = bond_between(working, a, *slot);
      // An excused tie is not added to the collected ranks, which therefore stay distinct. That
      // keeps the swap count further down well defined.
      if (state.atom_ring_counts[a] != 0 && bond && state.bond_ring_counts[*bond] != 0) continue;
      rejected = true;
      break;
    }
    if (rejected) {
      // Saved before the flag is cleared, as the test for a change below needs the old value. The
      // known flag is left alone: a known atom that is rejected simply stays unfixed, which is
      // what clean_unconfirmed_stereo acts on.
      const bool was_possible = state.atoms.possible[a] != 0;
      state.atoms.possible[a] = 0;
      state.atom_invariants[a][1] = 0;
      if (state.atom_ring_counts[a] != 0) {
        state.atom_ring_counts[a] = 0;
        pass.changed = true;
        for (std::uint64_t r = 0; r < ring_info.atom_rings.size(); ++r) {
          const auto& ring_atoms = ring_info.atom_rings[r];
          std::uint64_t counted = 0;
          std::optional<std::uint64_t> last;
          for (const std::uint64_t x : ring_atoms) {
            // Ring atoms confirmed earlier may have relied on the stereo relationship that is now
            // gone, so they are opened for another test.
            state.atoms.fixed[x] = 0;
            if (state.atom_ring_counts[x] != 0) {
              ++counted;
              last = x;
            }
          }
          // A ring relationship needs two partners. If only one counted atom remains, it loses one
          // from its count, which is known to be nonzero, and so do the ring's bonds.
          if (counted >= 2) continue;
          if (last) --state.atom_ring_counts[*last];
          for (const std::uint64_t b : ring_info.bond_rings[r]) {
            // The counts are unsigned, so the test for zero keeps them from wrapping round to a
            // huge value.
            if (state.bond_ring_counts[b] != 0) --state.bond_ring_counts[b];
          }
        }
      } else if (was_possible) {
        // Reported only when a flag was really cleared. A known atom is rejected afresh in each
        // pass, and reporting that would keep the loop going until it hit its limit.
        pass.changed = true;
      }
      continue;
    }
    if (state.atoms.known[a] == 0) {
      out.push_back(std::move(info));
      continue;
    }
    // A known centre: its sense is re-expressed relative to the ranks and
    // fed back into the key.
    std::vector<std::uint64_t> sorted = collected;
    std::ranges::sort(sorted);
    auto swaps = swaps_into(sorted, collected);
    if (!swaps) return std::unexpected(std::move(swaps.error()));
    std::uint64_t word = state.atom_invariants[a][1];
    // A centre without a sense, such as one marked unknown, keeps the word it had.
    if (info.descriptor == Descriptor::TetrahedralClockwise ||
        info.descriptor == Descriptor::TetrahedralCounterclockwise) {
      // If the neighbours in index order have ranks 5, 2, 8, one swap separates them from 2, 5, 8,
      // so clockwise becomes counterclockwise. The sense then depends on ranks and no longer on
      // atom numbering.
      if (*swaps % 2 == 1) {
        info.descriptor = info.descriptor == Descriptor::TetrahedralClockwise
                              ? Descriptor::TetrahedralCounterclockwise
                              : Descriptor::TetrahedralClockwise;
      }
      word = info.descriptor == Descriptor::TetrahedralClockwise ? kClockwise : kCounterclockwise;
    }
    // Fixed also means confirmed: the clean-up spares known centres that carry this flag.
    state.atoms.fixed[a] = 1;
    if (word != state.atom_invariants[a][1]) {
      state.atom_invariants[a][1] = word;
      pass.changed = true;
    }
    out.push_back(std::move(info));
  }
  return {};
}

// The bond step of one pass.
std::expected<void, PotentialStereoError> refine_bonds(const model::TopologyBlock& working,
                                                       const RingInfo& ring_info,
                                                       PotentialStereoState& state,
                                                       std::span<const std::uint32_t> ranks,
                                                       std::vector<PotentialStereoInfo>& out,
                                                       PassOutcome& pass) {
  const std::uint64_t m = working.bonds.size();
  for (std::uint64_t b = 0; b < m; ++b) {
    if (state.bonds.known[b] == 0 && state.bonds.possible[b] == 0) continue;
    const model::Bond& bond = working.bonds[b];
    const bool atropisomer =
        bond.order == model::BondOrder::Single &&
        (bond.stereo == BondStereo::AtropCw || bond.stereo == BondStereo::AtropCcw);
    // bond_potential_stereo_info would return an error for other bond orders, so such candidates
    // are passed over first.
    if (!atropisomer && bond.order != model::BondOrder::Double) continue;
    auto built = bond_potential_stereo_info(working, b);
    if (!built) return std::unexpected(std::move(built.error()));
    PotentialStereoInfo& info = *built;
    auto& slots = info.controlling_atoms;
    if (slots.size() != 4) {
      return std::unexpected(PotentialStereoError::InvalidStereoReferences{
          bond.id, "potential stereo bond must have four controlling slots"});
    }
    // An end without any other neighbour gives nothing to compare. An unspecified or unknown bond
    // is then fixed and reported as it stands, while a specified one contradicts itself and is an
    // error.
    if ((!slots[0] && !slots[1]) || (!slots[2] && !slots[3])) {
      if (info.specified == Specified::Specified) {
        return std::unexpected(PotentialStereoError::InvalidStereoReferences{
            bond.id, "specified bond has no controlling atom on one endpoint"});
      }
      state.bonds.fixed[b] = 1;
    }
    if (state.bonds.fixed[b] != 0) {
      out.push_back(std::move(info));
      continue;
    }
    bool rejected = false;
    bool odd = false;
    for (const std::size_t first : {std::size_t{0}, std::size_t{2}}) {
      // A lone neighbour cannot tie and needs no reordering, so only a full pair is compared.
      if (!slots[first] || !slots[first + 1]) continue;
      const std::uint32_t r0 = ranks[*slots[first]];
      const std::uint32_t r1 = ranks[*slots[first + 1]];
      if (r0 == r1) {
        if (!ring_excuses_bond_tie(working, ring_info, state, bond, *slots[first],
                                   *slots[first + 1])) {
          rejected = true;
          break;
        }
        continue;
      }
      // Puts the higher rank first at each end. Ranks 3, 7 at one end and 4, 9 at the other cause
      // two swaps, which cancel; a single swap turns cis into trans and back.
      if (r0 < r1) {
        std::swap(slots[first], slots[first + 1]);
        odd = !odd;
      }
    }
    if (rejected) {
      // A known bond that was not flagged possible changes nothing here. It gets no record and
      // stays unfixed, so the clean-up will strip it.
      if (state.bonds.possible[b] != 0) {
        state.bonds.possible[b] = 0;
        // Back to the plain symbol, so that a rejected bond no longer affects the ranking as a
        // stereo bond.
        state.bond_symbols[b] = bond_symbol(bond);
        pass.changed = true;
      }
      continue;
    }
    if (odd) {
      if (info.descriptor == Descriptor::BondCis) {
        info.descriptor = Descriptor::BondTrans;
      } else if (info.descriptor == Descriptor::BondTrans) {
        info.descriptor = Descriptor::BondCis;
      }
    }
    // The suffix carries the result into the next ranking: a double bond found to be cis goes from
    // "=" to "=_cis". Unspecified bonds and atropisomers that are specified keep their symbol.
    std::string symbol = state.bond_symbols[b];
    if (info.specified == Specified::Unknown) {
      symbol += "_unk";
    } else if (info.specified == Specified::Specified) {
      if (info.descriptor == Descriptor::BondCis) symbol += "_cis";
      if (info.descriptor == Descriptor::BondTrans) symbol += "_trans";
    }
    if (symbol != state.bond_symbols[b]) {
      state.bond_symbols[b] = std::move(symbol);
      pass.changed = true;
    }
    // Fixing a known bond also stops later passes from adding its suffix a second time. A bond
    // flagged possible stays open, since new ranks may still reject it.
    if (state.bonds.possible[b] == 0) state.bonds.fixed[b] = 1;
    out.push_back(std::move(info));
  }
  return {};
}

}  // namespace

std::string potential_bond_symbol(const model::Bond& bond) { return bond_symbol(bond); }

// Adds to the caller's counts and does not reset them. In each ring it looks for stereo atoms that
// depend on one another, by symmetry or through a shared ring edge, and scores what it finds in a
// sum that decides whether the ring counts.
void count_ring_stereo_members(const model::TopologyBlock& topology, const RingInfo& ring_info,
                               std::span<std::uint64_t> atom_counts,
                               std::span<std::uint64_t> bond_counts,
                               std::span<const std::uint8_t> known_atoms,
                               const std::vector<std::uint8_t>* possible_atoms,
                               std::span<const std::uint8_t> known_bonds,
                               const std::vector<std::uint8_t>* possible_bonds) {
  const auto stereo_bond = [&](std::uint64_t b) {
    return known_bonds[b] != 0 || flag(possible_bonds, b);
  };
  std::vector<std::uint8_t> marks(topology.atoms.size(), 0);
  for (std::uint64_t r = 0; r < ring_info.atom_rings.size(); ++r) {
    const auto& ring = ring_info.atom_rings[r];
    const auto& ring_bonds = ring_info.bond_rings[r];
    const std::size_t n = ring.size();
    if (n == 0) continue;
    // Atoms in several rings may still be marked from an earlier one.
    for (const std::uint64_t atom : ring) marks[atom] = 0;
    std::uint64_t sum = 0;
    // A stereo bond leaving the ring at `atom`.
    const auto exocyclic_stereo_bond = [&](std::uint64_t atom) {
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology.adjacency, atom)) {
        const std::uint64_t b = entry.bond.value;
        // Leaving means not being one of this ring's bonds; the bond may well belong to another
        // ring.
        if (stereo_bond(b) && std::ranges::find(ring_bonds, b) == ring_bonds.end()) return true;
      }
      return false;
    };
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint64_t atom = ring[j];
      if (!stereo_atom(known_atoms, possible_atoms, atom)) continue;
      // Tries partners a half and a third of the way round. In a six-membered ring position 1 is
      // paired with 4, then with 3 and 5; a nine-membered ring allows only thirds.
      for (const std::size_t u : {std::size_t{2}, std::size_t{3}}) {
        if (n % u != 0) continue;
        const std::size_t v = n / u;
        std::uint64_t w = 0;
        std::uint64_t t = 0;
        for (std::size_t step = 1; step < u; ++step) {
          const std::uint64_t other = ring[(j + step * v) % n];
          if (exocyclic_stereo_bond(other)) {
            ++w;
            continue;
          }
          // Partners must all be of one kind. Once an exocyclic stereo bond has been seen, stereo
          // atoms stop counting, so a mixture reaches neither total.
          if (w == 0) {
            if (known_atoms[other] != 0) {
              ++t;
            } else if (flag(possible_atoms, other)) {
              ++t;
            }
          }
        }
        if (w == u - 1 || t == u - 1) {
          for (std::size_t step = 0; step < u; ++step) marks[ring[(j + step * v) % n]] = 1;
          // Two opposite stereo atoms each add 1 when their turn comes, giving 2. A partner with
          // an exocyclic stereo bond need not be a stereo atom with a turn of its own, so that
          // case adds 2 at once.
          sum += w + 1;
        }
      }
      if (ring_membership(ring_info.atom_members, atom) >= 2) {
        std::uint64_t previous = atom;
        // Follows bonds shared by at least two rings to the next stereo atom, going no further
        // than half the ring rounded up: three steps for five or six atoms. The first unshared
        // bond ends the walk.
        for (std::size_t k = 1; k <= n - n / 2; ++k) {
          const std::uint64_t next = ring[(j + k) % n];
          const auto bond = bond_between(topology, previous, next);
          if (!bond || ring_membership(ring_info.bond_members, *bond) < 2) break;
          if (stereo_atom(known_atoms, possible_atoms, next)) {
            marks[next] = 1;
            marks[atom] = 1;
            sum += 2;
            break;
          }
          previous = next;
        }
      }
    }
    // Each marked atom gains one per ring, however many relationships it has there, while the
    // ring's bonds all gain one.
    if (sum > 1) {
      for (const std::uint64_t x : ring) {
        if (marks[x] != 0) ++atom_counts[x];
      }
      for (const std::uint64_t b : ring_bonds) ++bond_counts[b];
    }
  }
}

std::expected<RefinedPotentialStereo, PotentialStereoError> refine_potential_stereo(
    const CanonRankContext* context, std::span<CanonAtom> canon_atoms,
    const model::TopologyBlock& working, std::span<const std::int32_t> implicit_hydrogens,
    const RingInfo& ring_info, bool allow_nontetrahedral, PotentialStereoState& state) {
  const std::uint64_t n = working.atoms.size();
  // Upper bound on the passes, so that keys which keep changing end in an error and not in an
  // endless loop. Ten atoms and ten bonds allow 22.
  const std::uint64_t limit = n + working.bonds.size() + 2;
  RefinedPotentialStereo result;
  // Without a context or canonical atoms the ranks stay 0, so neighbours all compare as equal and
  // only ring relationships can excuse them.
  result.ranks.assign(n, 0);
  std::vector<CanonAtomKey> keys(n);
  CanonCompareFlags flags;
  // The flags point at the local keys and at the state's symbols. Both are updated in place, so
  // each ranking sees the latest values without setting the pointers again.
  flags.override_keys = &keys;
  flags.bond_symbols = &state.bond_symbols;
  std::uint64_t passes = 0;
  while (true) {
    result.stereo.clear();
    if (context != nullptr && !canon_atoms.empty()) {
      for (std::uint64_t a = 0; a < n; ++a) {
        // Compared as (k3, k4, k1, k2): the first word split in two, then the
        // stereo code, then degree and map number.
        const auto& words = state.atom_invariants[a];
        // The second word is the one refine_atoms writes, so a sense found in one pass can
        // separate neighbours in the next.
        keys[a] = CanonAtomKey{words[1], words[2], static_cast<std::int32_t>(words[0] >> 32),
                               static_cast<std::uint32_t>(words[0])};
      }
      std::vector<std::int32_t> order;
      if (auto ranked = run_canon_refinement(*context, canon_atoms, false, false, flags, order);
          !ranked) {
        return std::unexpected(PotentialStereoError::Rank{std::move(ranked.error())});
      }
      for (std::uint64_t a = 0; a < n; ++a) {
        result.ranks[a] = static_cast<std::uint32_t>(canon_atoms[a].index);
      }
    }
    // Atoms go first: the ring test for bonds reads the possible flags that the atom step may just
    // have cleared. The order also puts atom records ahead of bond records in the result.
    PassOutcome pass;
    if (auto done = refine_atoms(working, implicit_hydrogens, ring_info, allow_nontetrahedral,
                                 state, result.ranks, result.stereo, pass);
        !done) {
      return std::unexpected(std::move(done.error()));
    }
    if (auto done = refine_bonds(working, ring_info, state, result.ranks, result.stereo, pass);
        !done) {
      return std::unexpected(std::move(done.error()));
    }
    // A pass without changes used final ranks and flags, so its records are the ones returned.
    if (!pass.changed) return result;
    if (++passes >= limit) {
      return std::unexpected(PotentialStereoError::RefinementDidNotConverge{limit});
    }
  }
}

void clean_unconfirmed_stereo(model::TopologyBlock& working, const PotentialStereoFlags& atoms,
                              const PotentialStereoFlags& bonds) {
  std::vector<std::uint64_t> untagged;
  for (std::uint64_t a = 0; a < working.atoms.size(); ++a) {
    // Needs the flags left by refinement: known but not fixed means annotated but never confirmed.
    // Atoms that are merely possible are left alone.
    if (atoms.known[a] == 0 || atoms.fixed[a] != 0) continue;
    model::AtomProperties& body = working.atoms[a].body;
    switch (body.chiral_tag) {
      case ChiralTag::Tetrahedral:
      case ChiralTag::SquarePlanar:
      case ChiralTag::TrigonalBipyramidal:
      case ChiralTag::Octahedral:
        // The geometry tag is kept and only the permutation is dropped; atom_potential_stereo_info
        // reads 0 as unknown.
        body.chiral_permutation = 0;
        break;
      case ChiralTag::TetrahedralCw:
      case ChiralTag::TetrahedralCcw:
        body.chiral_tag = ChiralTag::Unspecified;
        untagged.push_back(a);
        break;
      default:
        break;
    }
  }
  // Wedges and dashes beside these atoms would go on showing a sense that the tag no longer holds.
  // Other directions, wavy ones included, stay.
  for (const std::uint64_t a : untagged) {
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(working.adjacency, a)) {
      model::Bond& bond = working.bonds[entry.bond.index()];
      if (bond.direction == BondDirection::BeginWedge || bond.direction == BondDirection::BeginDash) {
        bond.direction = BondDirection::None;
      }
    }
  }
  bool reset = false;
  for (std::uint64_t b = 0; b < working.bonds.size(); ++b) {
    if (bonds.known[b] == 0 || bonds.fixed[b] != 0) continue;
    model::Bond& bond = working.bonds[b];
    bond.stereo = BondStereo::None;
    // The references go together with the stereo value, as they have no meaning without it.
    bond.stereo_atoms.clear();
    bond.direction = BondDirection::None;
    reset = true;
  }
  // If no bond lost its stereo, the slash marks are still as valid as before and need no check.
  if (!reset) return;
  // A slash or backslash mark means something only between two stereo bonds.
  const auto has_other_stereo_bond = [&](std::uint64_t atom, std::uint64_t except) {
    // A row is bounded by two neighbouring offsets, so an atom without both counts as having no
    // stereo bond.
    if (atom + 1 >= working.adjacency.offsets.size()) return false;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(working.adjacency, atom)) {
      if (entry.bond.value != except && working.bonds[entry.bond.index()].stereo != BondStereo::None) {
        return true;
      }
    }
    return false;
  };
  // Runs after the resets are complete, because each test reads the stereo of neighbouring bonds.
  // A mark stays only if both of its atoms have another bond with stereo, as on the middle bond of
  // a diene whose double bonds both kept theirs.
  for (std::uint64_t b = 0; b < working.bonds.size(); ++b) {
    model::Bond& bond = working.bonds[b];
    if (bond.direction != BondDirection::EndDownRight && bond.direction != BondDirection::EndUpRight) {
      continue;
    }
    if (!has_other_stereo_bond(bond.begin.value, b) || !has_other_stereo_bond(bond.end.value, b)) {
      bond.direction = BondDirection::None;
    }
  }
}

}  // namespace tarvex::core
