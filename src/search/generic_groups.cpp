/*
 * Decides whether the substituent hanging from a target atom belongs to a named class, by finding
 * the label in a constant table and handing back a stateless routine. A routine typically settles
 * which ring record to use, wraps it with the target in a Walk, and runs match_fragment over
 * everything reachable or match_ring_system over fused rings. Most classes are therefore only a
 * choice of atom and bond tests passed to one of these two. The mask is the one piece of state
 * shared with the caller: both walks read it, and the fragment walk also marks it, even when it
 * ends in a refusal.
 */
#include "search/generic_groups.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <set>

#include "core/rings/ring_finding.hpp"

namespace tarvex::search {
namespace {

using model::BondOrder;

// The ring information of one group call: the target's own or one made for
// the call.
class CallRings {
 public:
  // Fast rings suffice (or any initialised, searched record of the target).
  static CallRings any(const MatchTarget& target) {
    CallRings rings;
    const core::RingInfo* own = target.ring_info;
    if (own != nullptr && own->initialized && own->find_type != core::RingFindType::NotSearched) {
      rings.info_ = own;
      return rings;
    }
    auto found = core::find_rings_fast(core::ring_graph_view(*target.topology));
    // A failed search is not reported here: info_ stays null and get() hands that null to the
    // routine.
    if (found) {
      rings.owned_ = std::make_unique<core::RingInfo>(std::move(*found));
      rings.info_ = rings.owned_.get();
    }
    return rings;
  }
  // At least SSSR rings.
  static CallRings smallest(const MatchTarget& target) {
    CallRings rings;
    const core::RingInfo* own = target.ring_info;
    // A Fast record is turned down here although any() accepts it. The new record is not stored in
    // the target, so each ring-group call on such a target searches again.
    if (own != nullptr && own->initialized && own->find_type != core::RingFindType::NotSearched &&
        own->find_type != core::RingFindType::Fast) {
      rings.info_ = own;
      return rings;
    }
    auto found = core::new_sssr_ring_info(core::ring_graph_view(*target.topology));
    if (found) {
      rings.owned_ = std::make_unique<core::RingInfo>(std::move(*found));
      rings.info_ = rings.owned_.get();
    }
    return rings;
  }
  [[nodiscard]] const core::RingInfo* get() const { return info_; }

 private:
  // Points at the target's own record, which must outlive this object, or at the one in owned_;
  // null means no rings could be found. The owned record sits on the heap, so the pointer stays
  // good when the object is moved.
  const core::RingInfo* info_ = nullptr;
  std::unique_ptr<core::RingInfo> owned_;
};

// Owns nothing, so the target and the ring record must outlive it. With null rings both ring
// queries answer false, which reads as "not in a ring"; a group that relies on acyclic tests has
// to refuse null rings before it walks.
struct Walk {
  const MatchTarget& target;
  const core::RingInfo* rings;

  [[nodiscard]] const model::Atom& atom(std::uint64_t i) const { return target.topology->atoms[i]; }
  [[nodiscard]] const model::Bond& bond(std::uint64_t i) const { return target.topology->bonds[i]; }
  [[nodiscard]] std::span<const model::AdjacencyEntry> row(std::uint64_t i) const {
    return model::adjacency_neighbors(target.topology->adjacency, i);
  }
  [[nodiscard]] bool atom_in_ring(std::uint64_t i) const {
    return rings != nullptr && i < rings->atom_members.size() && !rings->atom_members[i].empty();
  }
  [[nodiscard]] bool bond_in_ring(std::uint64_t i) const {
    return rings != nullptr && i < rings->bond_members.size() && !rings->bond_members[i].empty();
  }
};

using GroupAtomTest = bool (*)(const Walk&, std::uint64_t);
using GroupBondTest = bool (*)(const Walk&, std::uint64_t);

// ---- atom tests ----
bool non_hydrogen(const Walk& w, std::uint64_t a) { return w.atom(a).atomic_number != 1; }
bool carbon(const Walk& w, std::uint64_t a) { return w.atom(a).atomic_number == 6; }
bool non_carbon(const Walk& w, std::uint64_t a) { return w.atom(a).atomic_number != 6; }
// Differs from non_carbon in hydrogen, which is not a heteroatom but does pass as a non-carbon.
bool heteroatom(const Walk& w, std::uint64_t a) {
  const auto z = w.atom(a).atomic_number;
  return z != 1 && z != 6;
}
bool aromatic(const Walk& w, std::uint64_t a) { return w.atom(a).body.is_aromatic; }
bool aromatic_carbon(const Walk& w, std::uint64_t a) { return carbon(w, a) && aromatic(w, a); }
bool aliphatic_carbon(const Walk& w, std::uint64_t a) { return carbon(w, a) && !aromatic(w, a); }
bool aliphatic_c_or_h(const Walk& w, std::uint64_t a) {
  // Hydrogen has to pass because explicit hydrogens are ordinary atoms of the walk; without it a
  // methyl group with its hydrogens written out would fail.
  const auto z = w.atom(a).atomic_number;
  return !aromatic(w, a) && (z == 1 || z == 6);
}
bool acyclic_c_or_h(const Walk& w, std::uint64_t a) {
  const auto z = w.atom(a).atomic_number;
  return (z == 1 || z == 6) && !w.atom_in_ring(a);
}
bool acyclic_atom(const Walk& w, std::uint64_t a) { return !w.atom_in_ring(a); }
bool ring_atom(const Walk& w, std::uint64_t a) { return w.atom_in_ring(a); }

// ---- bond tests ----
bool chain_single(const Walk& w, std::uint64_t b) {
  // The ring test is what keeps cyclohexyl out of Alkyl: its bonds are all single and not
  // aromatic, yet each lies in a ring.
  const auto& bond = w.bond(b);
  return bond.order == BondOrder::Single && !bond.is_aromatic && !w.bond_in_ring(b);
}
bool chain_single_or_double(const Walk& w, std::uint64_t b) {
  const auto& bond = w.bond(b);
  return (bond.order == BondOrder::Single || bond.order == BondOrder::Double) &&
         !bond.is_aromatic && !w.bond_in_ring(b);
}
bool chain_single_or_triple(const Walk& w, std::uint64_t b) {
  const auto& bond = w.bond(b);
  return (bond.order == BondOrder::Single || bond.order == BondOrder::Triple) &&
         !bond.is_aromatic && !w.bond_in_ring(b);
}
bool order_double(const Walk& w, std::uint64_t b) { return w.bond(b).order == BondOrder::Double; }
bool order_triple(const Walk& w, std::uint64_t b) { return w.bond(b).order == BondOrder::Triple; }
bool aromatic_bond(const Walk& w, std::uint64_t b) {
  const auto& bond = w.bond(b);
  return bond.order == BondOrder::Aromatic || bond.is_aromatic;
}
bool ring_single(const Walk& w, std::uint64_t b) {
  // No ring test is needed, unlike in chain_single, because this is applied to bonds taken from a
  // ring's own list.
  const auto& bond = w.bond(b);
  return bond.order == BondOrder::Single && !bond.is_aromatic;
}
bool ring_bond(const Walk& w, std::uint64_t b) { return w.bond_in_ring(b); }

// Walks breadth first from the start, which may already be marked. Any other marked atom is a
// wall, and a bond leading to one is neither tested nor counted for some_bond: a =CH2 whose double
// bond goes to a marked atom is no Alkenyl. The mask needs an entry for every target atom, since
// the marks are what ends the walk in a ring.
bool match_fragment(const Walk& w, std::uint64_t start, std::vector<std::uint8_t>& mask,
                    GroupAtomTest atom_test, GroupBondTest bond_test, GroupAtomTest some_atom,
                    GroupBondTest some_bond) {
  if (start >= w.target.atom_count()) return false;
  if (atom_test != nullptr && !atom_test(w, start)) return false;
  // A condition that was not given counts as met from the outset.
  bool atom_condition = some_atom == nullptr;
  bool bond_condition = some_bond == nullptr;
  std::deque<std::uint64_t> queue{start};
  while (!queue.empty()) {
    const std::uint64_t x = queue.front();
    queue.pop_front();
    // An atom taken a second time has nothing new to test.
    if (x < mask.size() && mask[x] != 0 && x != start) continue;
    if (!atom_condition && some_atom(w, x)) atom_condition = true;
    // Marking happens when an atom is taken, not when it is queued, so that ring-closing bonds are
    // tested too. In a three-membered ring entered at A, both B and C are queued; B still finds C
    // unmarked, tests the bond between them and queues C again, and that second entry is skipped.
    if (x < mask.size()) mask[x] = 1;
    for (const auto& entry : w.row(x)) {
      const std::uint64_t y = entry.neighbor.value;
      if (y < mask.size() && mask[y] != 0) continue;
      // One failing atom refuses the whole substituent at once; the marks set so far remain in the
      // mask.
      if (atom_test != nullptr && !atom_test(w, y)) return false;
      const std::uint64_t b = entry.bond.value;
      if (!(bond_test == nullptr && bond_condition)) {
        if (bond_test != nullptr && !bond_test(w, b)) return false;
      }
      if (!bond_condition && some_bond(w, b)) bond_condition = true;
      queue.push_back(y);
    }
  }
  return atom_condition && bond_condition;
}

// Expects non-null rings and a start atom the caller has already tested. The start is exempt from
// the mask and the atom test, but the ring bonds at it are tested like the others.
bool ring_meets(const Walk& w, std::uint64_t ring, std::uint64_t start,
                const std::vector<std::uint8_t>& mask, GroupAtomTest atom_test, GroupBondTest bond_test,
                bool needs_unsaturation) {
  for (std::uint64_t a : w.rings->atom_rings[ring]) {
    if (a == start) continue;
    // A ring that runs back into marked atoms is refused outright, not walked in part.
    if (a < mask.size() && mask[a] != 0) return false;
    if (atom_test != nullptr && !atom_test(w, a)) return false;
  }
  bool unsaturated = false;
  for (std::uint64_t b : w.rings->bond_rings[ring]) {
    if (bond_test != nullptr && !bond_test(w, b)) return false;
    const auto& bond = w.bond(b);
    // One such bond per ring is enough, and it may be a shared one: the saturated ring of tetralin
    // qualifies through the aromatic bond it has in common with the other ring, while decalin has
    // none.
    if (bond.is_aromatic || bond.order == BondOrder::Double || bond.order == BondOrder::Aromatic) {
      unsaturated = true;
    }
  }
  return !needs_unsaturation || unsaturated;
}

// Looks at ring atoms and ring bonds only, so chains attached to the rings have no influence. The
// mask is read and left unchanged.
bool match_ring_system(const Walk& w, std::uint64_t start, const std::vector<std::uint8_t>& mask,
                       GroupAtomTest atom_test, GroupBondTest bond_test, bool needs_unsaturation,
                       GroupAtomTest some_atom) {
  if (w.rings == nullptr) return false;
  if (start >= w.target.atom_count()) return false;
  if (atom_test != nullptr && !atom_test(w, start)) return false;
  // A start atom outside every ring is refused here, which also guarantees that front() below has
  // an element.
  if (start >= w.rings->atom_members.size() || w.rings->atom_members[start].empty()) return false;
  // Membership rows list rings in ascending order: the first is the first ring.
  const std::uint64_t first = w.rings->atom_members[start].front();
  if (!ring_meets(w, first, start, mask, atom_test, bond_test, needs_unsaturation)) return false;
  std::set<std::uint64_t> system(w.rings->atom_rings[first].begin(),
                                 w.rings->atom_rings[first].end());
  for (std::uint64_t r = 0; r < w.rings->ring_count(); ++r) {
    const auto& atoms = w.rings->atom_rings[r];
    std::size_t shared = 0;
    bool brings_new = false;
    for (std::uint64_t a : atoms) {
      if (system.contains(a)) {
        ++shared;
      } else {
        brings_new = true;
      }
    }
    // Passes over rings that add no atom, the first ring among them, and rings sharing fewer than
    // two atoms, such as a spiro ring. For naphthalene the system starts with 6 atoms; the second
    // ring shares 2 and brings 4, which makes 10.
    if (!brings_new || shared < 2) continue;
    if (!ring_meets(w, r, start, mask, atom_test, bond_test, needs_unsaturation)) return false;
    system.insert(atoms.begin(), atoms.end());
  }
  if (some_atom == nullptr) return true;
  // The condition is sought in the whole system, not ring by ring: indole attached through its
  // six-membered ring still counts as Heteroaryl, because the nitrogen comes in with the fused
  // ring.
  for (std::uint64_t a : system) {
    if (some_atom(w, a)) return true;
  }
  return false;
}

// Exactly one neighbour is required, so an isolated hydrogen or one bridging two atoms does not
// qualify.
bool lone_hydrogen(const MatchTarget& target, std::uint64_t start) {
  return start < target.atom_count() && target.topology->atoms[start].atomic_number == 1 &&
         model::adjacency_neighbors(target.topology->adjacency, start).size() == 1;
}

// ---- routines ----

template <GroupAtomTest A, GroupBondTest B, GroupAtomTest SomeA, GroupBondTest SomeB>
bool fragment_group(const MatchTarget& target, std::uint64_t start,
                    std::vector<std::uint8_t>& mask) {
  const CallRings rings = CallRings::any(target);
  // Without this refusal a missing ring record would make every atom and bond look acyclic, and
  // cyclohexyl could pass as Alkyl.
  if (rings.get() == nullptr) return false;
  return match_fragment(Walk{target, rings.get()}, start, mask, A, B, SomeA, SomeB);
}

template <GroupAtomTest A, GroupBondTest B, bool Unsaturated, GroupAtomTest SomeA>
bool ring_group(const MatchTarget& target, std::uint64_t start, std::vector<std::uint8_t>& mask) {
  const CallRings rings = CallRings::smallest(target);
  if (rings.get() == nullptr) return false;
  return match_ring_system(Walk{target, rings.get()}, start, mask, A, B, Unsaturated, SomeA);
}

template <GenericGroupRoutine Routine>
bool with_hydrogen(const MatchTarget& target, std::uint64_t start,
                   std::vector<std::uint8_t>& mask) {
  // Settled before the routine runs, so its conditions do not apply to the hydrogen and no ring
  // search is spent on it.
  if (lone_hydrogen(target, start)) return true;
  return Routine(target, start, mask);
}

bool group(const MatchTarget& target, std::uint64_t start, std::vector<std::uint8_t>& mask) {
  const CallRings rings = CallRings::any(target);
  // Null rings are acceptable here because neither walk condition asks about ring membership.
  return match_fragment(Walk{target, rings.get()}, start, mask, nullptr, nullptr, &non_hydrogen,
                        nullptr);
}

bool cyclic(const MatchTarget& target, std::uint64_t start, std::vector<std::uint8_t>& mask) {
  const CallRings rings = CallRings::any(target);
  if (rings.get() == nullptr) return false;
  return match_ring_system(Walk{target, rings.get()}, start, mask, &ring_atom, nullptr, false,
                           nullptr);
}

// The tests are bound as template arguments, so each instantiation is a plain function that fits a
// GenericGroupRoutine pointer. The carbon condition refuses a lone hydrogen, which would otherwise
// pass the atom test.
constexpr GenericGroupRoutine kAlkyl =
    &fragment_group<&aliphatic_c_or_h, &chain_single, &carbon, nullptr>;

bool alkoxy(const MatchTarget& target, std::uint64_t start, std::vector<std::uint8_t>& mask) {
  const CallRings rings = CallRings::any(target);
  if (rings.get() == nullptr) return false;
  if (start >= target.atom_count() || target.topology->atoms[start].atomic_number != 8) {
    return false;
  }
  const auto row = model::adjacency_neighbors(target.topology->adjacency, start);
  // Of the two neighbours one leads back to the match and the other carries the alkyl part. A
  // hydroxyl with an implicit hydrogen has one neighbour and fails.
  if (row.size() != 2) return false;
  auto masked = [&mask](std::uint64_t a) { return a < mask.size() && mask[a] != 0; };
  std::uint64_t chosen = row[0].neighbor.value;
  if (masked(chosen)) {
    chosen = row[1].neighbor.value;
    if (masked(chosen)) return false;
  }
  // The oxygen itself must already be marked: it is a neighbour of the chosen atom, and the alkyl
  // walk would otherwise step onto it and fail its carbon-or-hydrogen test.
  return kAlkyl(target, chosen, mask);
}

struct Entry {
  std::string_view label;
  std::string_view short_label;
  GenericGroupRoutine routine;
};

// Needs at least one ring bond inside the substituent: phenyl and benzyl fit, ethyl does not.
constexpr GenericGroupRoutine kGroupStar =
    &fragment_group<nullptr, nullptr, &non_hydrogen, &ring_bond>;
constexpr GenericGroupRoutine kAlkenyl =
    &fragment_group<&aliphatic_c_or_h, &chain_single_or_double, nullptr, &order_double>;
constexpr GenericGroupRoutine kAlkynyl =
    &fragment_group<&aliphatic_c_or_h, &chain_single_or_triple, nullptr, &order_triple>;
constexpr GenericGroupRoutine kHeteroacyclic =
    &fragment_group<&acyclic_atom, nullptr, &heteroatom, nullptr>;
constexpr GenericGroupRoutine kCarbocyclic = &ring_group<&carbon, nullptr, false, nullptr>;
constexpr GenericGroupRoutine kCarbocycloalkyl =
    &ring_group<&aliphatic_carbon, &ring_single, false, nullptr>;
// Aromatic bonds count as unsaturation, so phenyl fits here as well as under Carboaryl.
constexpr GenericGroupRoutine kCarbocycloalkenyl = &ring_group<&carbon, nullptr, true, nullptr>;
// Every fused ring has to be aromatic throughout, so tetralin is refused from either ring.
constexpr GenericGroupRoutine kCarboaryl =
    &ring_group<&aromatic_carbon, &aromatic_bond, false, nullptr>;
constexpr GenericGroupRoutine kHeterocyclic = &ring_group<nullptr, nullptr, false, &heteroatom>;
constexpr GenericGroupRoutine kHeteroaryl =
    &ring_group<&aromatic, &aromatic_bond, false, &heteroatom>;
constexpr GenericGroupRoutine kNoCarbonRing = &ring_group<&non_carbon, nullptr, false, nullptr>;

// Most "H" entries wrap the base routine in with_hydrogen. AlkylH, AcyclicH and CarboacyclicH drop
// the some-atom condition instead, since their atom tests already let hydrogen through.
constexpr Entry kVocabulary[] = {
    {"Group", "G", &group},
    {"GroupH", "GH", &with_hydrogen<&group>},
    {"Group*", "G*", kGroupStar},
    {"GroupH*", "GH*", &with_hydrogen<kGroupStar>},
    {"Alkyl", "ALK", kAlkyl},
    {"AlkylH", "ALH", &fragment_group<&aliphatic_c_or_h, &chain_single, nullptr, nullptr>},
    {"Alkenyl", "AEL", kAlkenyl},
    {"AlkenylH", "AEH", &with_hydrogen<kAlkenyl>},
    {"Alkynyl", "AYL", kAlkynyl},
    {"AlkynylH", "AYH", &with_hydrogen<kAlkynyl>},
    {"Alkoxy", "AOX", &alkoxy},
    {"AlkoxyH", "AOH", &with_hydrogen<&alkoxy>},
    {"Acyclic", "ACY", &fragment_group<&acyclic_atom, nullptr, &non_hydrogen, nullptr>},
    {"AcyclicH", "ACH", &fragment_group<&acyclic_atom, nullptr, nullptr, nullptr>},
    {"Carboacyclic", "ABC", &fragment_group<&acyclic_c_or_h, nullptr, &carbon, nullptr>},
    {"CarboacyclicH", "ABH", &fragment_group<&acyclic_c_or_h, nullptr, nullptr, nullptr>},
    {"Heteroacyclic", "AHC", kHeteroacyclic},
    {"HeteroacyclicH", "AHH", &with_hydrogen<kHeteroacyclic>},
    {"Cyclic", "CYC", &cyclic},
    {"CyclicH", "CYH", &with_hydrogen<&cyclic>},
    {"Carbocyclic", "CBC", kCarbocyclic},
    {"CarbocyclicH", "CBH", &with_hydrogen<kCarbocyclic>},
    {"Carbocycloalkyl", "CAL", kCarbocycloalkyl},
    {"CarbocycloalkylH", "CAH", &with_hydrogen<kCarbocycloalkyl>},
    {"Carbocycloalkenyl", "CEL", kCarbocycloalkenyl},
    {"CarbocycloalkenylH", "CEH", &with_hydrogen<kCarbocycloalkenyl>},
    {"Carboaryl", "ARY", kCarboaryl},
    {"CarboarylH", "ARH", &with_hydrogen<kCarboaryl>},
    {"Heterocyclic", "CHC", kHeterocyclic},
    {"HeterocyclicH", "CHH", &with_hydrogen<kHeterocyclic>},
    {"Heteroaryl", "HAR", kHeteroaryl},
    {"HeteroarylH", "HAH", &with_hydrogen<kHeteroaryl>},
    {"NoCarbonRing", "CXX", kNoCarbonRing},
    {"NoCarbonRingH", "CXH", &with_hydrogen<kNoCarbonRing>},
};

}  // namespace

GenericGroupRoutine generic_group_routine(std::string_view label) {
  for (const Entry& entry : kVocabulary) {
    if (entry.label == label || entry.short_label == label) return entry.routine;
  }
  return nullptr;
}

}  // namespace tarvex::search
