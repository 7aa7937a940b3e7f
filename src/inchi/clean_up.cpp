/*
 * Repairs unusual valence and charge patterns at nitrogen, sulfur, chlorine and bromine by
 * rewriting bond types, formal charges and hydrogen counts directly in the view. Atoms are visited
 * once in index order; each handler first measures the explicit valence and then tries its rules
 * in a fixed order until one reports that it applied. Later atoms therefore see the edits made for
 * earlier ones, and the order of both atoms and rules is part of the result. A bond without a
 * valence value stops the whole pass with an error, and the edits made up to then stay in the
 * view.
 */
#include "inchi/clean_up.hpp"

#include <set>
#include <utility>
#include <vector>

#include "inchi/alternating_paths.hpp"
#include "inchi/marker_patterns.hpp"

namespace tarvex::inchi {
namespace {

constexpr std::uint32_t kCarbon = 6;
constexpr std::uint32_t kNitrogen = 7;
constexpr std::uint32_t kOxygen = 8;
constexpr std::uint32_t kSilicon = 14;
constexpr std::uint32_t kSulfur = 16;
constexpr std::uint32_t kChlorine = 17;
constexpr std::uint32_t kSelenium = 34;
constexpr std::uint32_t kBromine = 35;

using Result = std::expected<bool, AdapterCleanupError>;

// Declares var in the current scope and returns from the enclosing function on failure, so it fits
// only functions whose return type accepts the cleanup error. Measuring also stores the valence on
// the atom, which is why many uses discard the value.
#define TARVEX_VALENCE(var, view, atom)                                   \
  auto var##_checked = adapter_explicit_valence(view, atom);              \
  if (!var##_checked) return std::unexpected(std::move(var##_checked.error())); \
  const std::int32_t var = *var##_checked

// A depth of 1 restricts the search to direct neighbours of the atom. When first and last are both
// double, a path has an odd number of bonds, because the types alternate.
std::optional<FoundPath> search(const AdapterView& view, std::uint32_t atom, std::uint32_t element,
                                std::int32_t charge, std::uint8_t first, std::uint8_t last,
                                std::uint32_t depth) {
  return find_alternating_path(view, atom, PathTarget{element, charge, first, last, depth});
}

// ---- nitrogen ---------------------------------------------------------------------

Result rule_n7(AdapterView& view, std::uint32_t i) {
  // Caps the candidate list, since each pair costs a full search from i.
  constexpr std::size_t kMaxPairs = 1000;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  for (std::uint32_t a = 0; a < view.atoms.size() && pairs.size() < kMaxPairs; ++a) {
    if (view.atoms[a].atomic_number != kNitrogen) continue;
    for (const AdapterNeighbour& entry : view.neighbours[a]) {
      if (pairs.size() >= kMaxPairs) break;
      const std::uint32_t b = entry.atom;
      if (view.atoms[b].atomic_number != kNitrogen ||
          view.bonds[entry.bond].bond_type != kBondDouble) {
        continue;
      }
      // A double bond between two nitrogens is met once from each end; the ordered key, for
      // example (2, 5) for both 2-5 and 5-2, keeps one entry.
      if (!seen.insert({std::min(a, b), std::max(a, b)}).second) continue;
      pairs.emplace_back(a, b);
    }
  }
  std::optional<FoundPath> best;
  for (const auto& [a, b] : pairs) {
    if (a == i || b == i) continue;
    // Both atoms carry the marker element during the search, so that it can end only at this pair
    // and not at some other nitrogen. They must be nitrogen again before the next pair is tried
    // and before the function returns, because the element selects the rules for every atom.
    view.atoms[a].atomic_number = kMarkerElement;
    view.atoms[b].atomic_number = kMarkerElement;
    auto found = search(view, i, kMarkerElement, 0, kBondDouble, kBondDouble, 9);
    // The strict comparison keeps the earlier pair when two paths are equally long.
    if (found && (!best || found->bonds.size() < best->bonds.size())) best = std::move(found);
    view.atoms[a].atomic_number = kNitrogen;
    view.atoms[b].atomic_number = kNitrogen;
  }
  if (!best) return false;
  // The path starts with a double bond at i, which becomes single: valence 5 drops to 4, matching
  // the charge of +1 set next.
  flip_path(view, best->bonds, Flip::C);
  view.atoms[i].formal_charge = 1;
  TARVEX_VALENCE(v, view, i);
  (void)v;
  return true;
}

Result rule_n8(AdapterView& view, std::uint32_t i) {
  // Moves a positive charge from another nitrogen to i, so the total charge is kept: N=C-C=[N+]
  // becomes [N+]-C=C-N, with i going from valence 5 to 4.
  auto found = search(view, i, kNitrogen, 1, kBondDouble, kBondDouble, 5);
  if (!found) return false;
  view.atoms[found->end].formal_charge = 0;
  TARVEX_VALENCE(v, view, found->end);
  (void)v;
  flip_path(view, found->bonds, Flip::B);
  view.atoms[i].formal_charge = 1;
  return true;
}

Result rule_n9(AdapterView& view, std::uint32_t i) {
  // Matches a triple bond at i followed by a single bond to a nitrogen of charge -1. N#C-[N-]
  // becomes N-[C-]=N: i falls from valence 5 to 3 and stays neutral, while the negative charge
  // moves to the middle atom.
  auto found = search(view, i, kNitrogen, -1, kBondTriple, kBondSingle, 2);
  if (!found || found->bonds.size() < 2) return false;
  // The bond leaving i is recorded last, the bond entering the end before it.
  const std::uint32_t leaving = found->bonds.back();
  const std::uint32_t entering = found->bonds[found->bonds.size() - 2];
  AdapterBond& out = view.bonds[leaving];
  out.bond_type = kBondSingle;
  // The bond may be stored in either direction, so the middle atom is whichever end is not i.
  const std::uint32_t middle = out.begin == i ? out.end : out.begin;
  view.atoms[middle].formal_charge = -1;
  view.bonds[entering].bond_type = kBondDouble;
  view.atoms[found->end].formal_charge = 0;
  TARVEX_VALENCE(v_end, view, found->end);
  (void)v_end;
  TARVEX_VALENCE(v_i, view, i);
  (void)v_i;
  return true;
}

Result rule_n10(AdapterView& view, std::uint32_t i) {
  auto nitrogen = search(view, i, kNitrogen, 0, kBondDouble, kBondDouble, 1);
  if (!nitrogen) return false;
  // With a double-bonded neutral oxygen also present, the rule counts as applied without an edit,
  // and the rules after it are not tried for this atom.
  if (search(view, i, kOxygen, 0, kBondDouble, kBondDouble, 1)) return true;
  view.atoms[nitrogen->end].formal_charge = -1;
  TARVEX_VALENCE(v_end, view, nitrogen->end);
  (void)v_end;
  view.bonds[nitrogen->bonds.front()].bond_type = kBondSingle;
  // N=N becomes [N+]-[N-]: the two new charges cancel, and i goes from valence 5 to 4.
  view.atoms[i].formal_charge = 1;
  TARVEX_VALENCE(v_i, view, i);
  (void)v_i;
  return true;
}

bool rule_n11(AdapterView& view, std::uint32_t i) {
  std::vector<AdapterNeighbour> silicons;
  for (const AdapterNeighbour& entry : view.neighbours[i]) {
    const AdapterAtom& atom = view.atoms[entry.atom];
    if (atom.atomic_number != kSilicon || atom.formal_charge != -1 ||
        view.bonds[entry.bond].bond_type != kBondDouble) {
      continue;
    }
    // Exactly two such silicons are required. A third ends the rule, and since matches are only
    // collected here, the view is still unchanged at that point.
    if (silicons.size() == 2) return false;
    silicons.push_back(entry);
  }
  if (silicons.size() != 2) return false;
  for (const AdapterNeighbour& entry : silicons) {
    view.atoms[entry.atom].formal_charge = 0;
    // Each of the two double bonds loses one order, so i goes from valence 5 to 3 and needs no
    // charge.
    view.bonds[entry.bond].bond_type = kBondSingle;
  }
  return true;
}

Result rule_n12(AdapterView& view, std::uint32_t i) {
  // The order is a preference that outranks distance: an oxygen seven bonds away is taken before a
  // sulfur next to i. The first element with a neutral or a cationic hit settles the rule.
  for (const std::uint32_t element : {kOxygen, kSulfur, 9u, kChlorine}) {
    auto neutral = search(view, i, element, 0, kBondDouble, kBondDouble, 7);
    auto cation = search(view, i, element, 1, kBondDouble, kBondDouble, 7);
    if (!neutral && !cation) continue;
    // If both kinds are found, the path to the neutral atom is the one flipped; the cation only
    // loses its charge and its stored hydrogens.
    if (neutral && cation) {
      view.atoms[cation->end].formal_charge = 0;
      view.atoms[cation->end].explicit_h_count = 0;
    }
    view.atoms[i].formal_charge = 1;
    flip_path(view, neutral ? neutral->bonds : cation->bonds, Flip::B);
    if (neutral) {
      // The partner takes the negative charge, so that the group stays as
      // charged as it came (N(=O)=O becomes [N+](=O)[O-]); a hydrogen
      // there would add a proton the InChI does not have.
      view.atoms[neutral->end].formal_charge = -1;
      TARVEX_VALENCE(v, view, neutral->end);
      (void)v;
    } else {
      // With a cation alone, the positive charge moves along the path to i and the total stays the
      // same.
      view.atoms[cation->end].formal_charge = 0;
      TARVEX_VALENCE(v, view, cation->end);
      (void)v;
    }
    return true;
  }
  return false;
}

Result rule_n13(AdapterView& view, std::uint32_t i) {
  // Tried last, so a carbon takes the negative charge only if no earlier rule applied: N=C becomes
  // [N+]-[C-].
  auto carbon = search(view, i, kCarbon, 0, kBondDouble, kBondDouble, 1);
  if (!carbon) return false;
  view.atoms[carbon->end].formal_charge = -1;
  TARVEX_VALENCE(v_end, view, carbon->end);
  (void)v_end;
  view.bonds[carbon->bonds.front()].bond_type = kBondSingle;
  view.atoms[i].formal_charge = 1;
  TARVEX_VALENCE(v_i, view, i);
  (void)v_i;
  return true;
}

// The rules for a neutral nitrogen of valence 5, first that applies.
Result pentavalent_nitrogen(AdapterView& view, std::uint32_t i) {
  if (apply_rule_a(view, i)) return true;
  auto b = apply_rule_b(view, i);
  // An error and an applied rule both end the sequence; only a plain false lets the next rule run.
  if (!b || *b) return b;
  if (apply_rule_c(view, i)) return true;
  if (apply_rule_d(view, i)) return true;
  for (Result (*rule)(AdapterView&, std::uint32_t) : {&rule_n7, &rule_n8, &rule_n9, &rule_n10}) {
    auto applied = rule(view, i);
    if (!applied || *applied) return applied;
  }
  if (rule_n11(view, i)) return true;
  auto applied = rule_n12(view, i);
  if (!applied || *applied) return applied;
  return rule_n13(view, i);
}

std::expected<void, AdapterCleanupError> nitrogen(AdapterView& view, std::uint32_t i) {
  TARVEX_VALENCE(v, view, i);
  if (v == 4) {
    if (view.atoms[i].formal_charge != -1) return {};
    TARVEX_VALENCE(again, view, i);
    // For an anionic nitrogen of valence 4 this rule goes first. The step below it runs only if
    // the charge is still -1, and hands that charge to a double-bonded neutral nitrogen: [N-]=N
    // becomes N-[N-], with i at valence 3.
    if (again == 4 && apply_rule_t(view, i)) return {};
    if (view.atoms[i].formal_charge != -1) return {};
    if (auto found = search(view, i, kNitrogen, 0, kBondDouble, kBondDouble, 1)) {
      view.bonds[found->bonds.front()].bond_type = kBondSingle;
      view.atoms[i].formal_charge = 0;
      view.atoms[found->end].formal_charge = -1;
    }
    return {};
  }
  if (view.atoms[i].formal_charge != 0) return {};
  // Valence 5 is judged on the localised bonds, without the aromatic flag.
  const bool aromatic = view.atoms[i].is_aromatic;
  view.atoms[i].is_aromatic = false;
  auto again = adapter_explicit_valence(view, i);
  // The result is held here instead of being returned at once, so that the aromatic flag is put
  // back after a failure as well.
  std::expected<void, AdapterCleanupError> outcome;
  if (!again) {
    outcome = std::unexpected(std::move(again.error()));
  } else if (*again == 5) {
    if (auto applied = pentavalent_nitrogen(view, i); !applied)
      outcome = std::unexpected(std::move(applied.error()));
  }
  if (aromatic) view.atoms[i].is_aromatic = true;
  return outcome;
}

// ---- sulfur -----------------------------------------------------------------------

Result rule_s1(AdapterView& view, std::uint32_t i) {
  if (view.atoms[i].formal_charge != -1) return false;
  TARVEX_VALENCE(v, view, i);
  if (v != 7 || view.neighbours[i].empty()) return false;
  int carbons = 0;
  int oxygens = 0;
  std::optional<AdapterNeighbour> remembered;
  bool applies = false;
  bool ended = false;
  // Neighbours are read in bond order, counting single-bonded carbons and double-bonded oxygens
  // and remembering the last such oxygen. The first neighbour of another kind ends the walk and is
  // judged on the counts so far: an oxygen needs exactly one carbon before it, anything else needs
  // three oxygens.
  for (const AdapterNeighbour& entry : view.neighbours[i]) {
    const std::uint32_t element = view.atoms[entry.atom].atomic_number;
    const std::uint8_t type = view.bonds[entry.bond].bond_type;
    if (element == kCarbon && type == kBondSingle) {
      ++carbons;
    } else if (element == kOxygen && type == kBondDouble) {
      ++oxygens;
      remembered = entry;
    } else if (element == kOxygen) {
      applies = remembered && carbons == 1;
      ended = true;
      break;
    } else {
      applies = remembered && oxygens == 3;
      ended = true;
      break;
    }
  }
  // Without such a neighbour either count is enough. C[S-](=O)(=O)=O has valence 1 + 3 * 2 = 7,
  // and its last oxygen becomes [O-], which leaves a neutral sulfur of valence 6.
  if (!ended) applies = remembered && (carbons == 1 || oxygens == 3);
  if (!applies) return false;
  view.bonds[remembered->bond].bond_type = kBondSingle;
  view.atoms[remembered->atom].formal_charge = -1;
  view.atoms[i].formal_charge = 0;
  TARVEX_VALENCE(v_o, view, remembered->atom);
  (void)v_o;
  TARVEX_VALENCE(v_i, view, i);
  (void)v_i;
  return true;
}

Result rule_s2(AdapterView& view, std::uint32_t i) {
  if (view.atoms[i].formal_charge != -1) return false;
  TARVEX_VALENCE(v, view, i);
  if (v != 7) return false;
  // The triple bond may sit at i itself or at the end of an alternating path of up to three bonds.
  // S#N becomes S=N and S=C-C#N becomes S-C=C=N; in both cases i falls from valence 7 to 6.
  auto found = search(view, i, kNitrogen, 0, kBondDouble, kBondTriple, 3);
  if (!found) return false;
  flip_path(view, found->bonds, Flip::A);
  view.atoms[i].formal_charge = 0;
  TARVEX_VALENCE(v_i, view, i);
  (void)v_i;
  return true;
}

Result rule_s3(AdapterView& view, std::uint32_t i) {
  if (view.atoms[i].formal_charge != -1) return false;
  TARVEX_VALENCE(v, view, i);
  if (v != 7) return false;
  // Shifts the negative charge of i to a neutral nitrogen directly double-bonded to it, so that
  // [S-]=N becomes S-[N-].
  auto found = search(view, i, kNitrogen, 0, kBondDouble, kBondDouble, 1);
  if (!found) return false;
  view.bonds[found->bonds.front()].bond_type = kBondSingle;
  view.atoms[found->end].formal_charge = -1;
  view.atoms[i].formal_charge = 0;
  TARVEX_VALENCE(v_i, view, i);
  (void)v_i;
  return true;
}

Result rule_s4(AdapterView& view, std::uint32_t i) {
  if (view.atoms[i].atomic_number != kSulfur || view.atoms[i].formal_charge != -1) return false;
  TARVEX_VALENCE(v, view, i);
  if (v != 7) return false;
  // When called after the direct-neighbour rule, this finds only paths of three to nine bonds, for
  // example [S-]=C-C=N, which becomes S-C=C-[N-].
  auto found = search(view, i, kNitrogen, 0, kBondDouble, kBondDouble, 9);
  if (!found) return false;
  flip_path(view, found->bonds, Flip::B);
  view.atoms[found->end].formal_charge = -1;
  TARVEX_VALENCE(v_end, view, found->end);
  (void)v_end;
  view.atoms[found->end].explicit_h_count = 0;
  view.atoms[i].formal_charge = 0;
  TARVEX_VALENCE(v_i, view, i);
  (void)v_i;
  return true;
}

std::expected<void, AdapterCleanupError> sulfur(AdapterView& view, std::uint32_t i) {
  TARVEX_VALENCE(v, view, i);
  if (v != 7) return {};
  // Each rule checks charge and valence for itself, so a rule that returns false has left bonds
  // and charges as they were for the next one.
  for (Result (*rule)(AdapterView&, std::uint32_t) : {&rule_s1, &rule_s2, &rule_s3, &rule_s4}) {
    auto applied = rule(view, i);
    if (!applied) return std::unexpected(std::move(applied.error()));
    if (*applied) return {};
  }
  return {};
}

// ---- chlorine and bromine ---------------------------------------------------------

std::expected<void, AdapterCleanupError> chlorine(AdapterView& view, std::uint32_t i) {
  TARVEX_VALENCE(v, view, i);
  if (v == 8) {
    TARVEX_VALENCE(again, view, i);
    bool all_oxygen = true;
    for (const AdapterNeighbour& entry : view.neighbours[i])
      all_oxygen = all_oxygen && view.atoms[entry.atom].atomic_number == kOxygen;
    if (again == 8 && view.atoms[i].formal_charge == -1 && all_oxygen) {
      // For four double-bonded oxygens the sum is kept: 3 - 4 = -1, the charge the chlorine had,
      // while its valence goes from 8 to 4.
      view.atoms[i].formal_charge = 3;
      for (const AdapterNeighbour& entry : view.neighbours[i]) {
        if (view.bonds[entry.bond].bond_type != kBondDouble) continue;
        view.bonds[entry.bond].bond_type = kBondSingle;
        view.atoms[entry.atom].formal_charge = -1;
        TARVEX_VALENCE(v_o, view, entry.atom);
        (void)v_o;
      }
      TARVEX_VALENCE(v_i, view, i);
      (void)v_i;
      return {};
    }
  }
  // A chlorine of valence 5 would need valence 6 and charge +1 at once to
  // be repaired (Cl=O from Cl-[O-]); the two tests exclude each other, so
  // no such repair is made.
  if (v == 3) {
    TARVEX_VALENCE(again, view, i);
    if (again == 3 && view.atoms[i].formal_charge == 0) {
      // Depth 1 with triple as first and last type tests only a sulfur bonded directly to the
      // chlorine; making that bond single takes the valence from 3 to 1.
      if (auto found = search(view, i, kSulfur, 0, kBondTriple, kBondTriple, 1)) {
        view.bonds[found->bonds.front()].bond_type = kBondSingle;
        TARVEX_VALENCE(v_i, view, i);
        (void)v_i;
      }
    }
  }
  return {};
}

std::expected<void, AdapterCleanupError> bromine(AdapterView& view, std::uint32_t i) {
  TARVEX_VALENCE(v, view, i);
  // Requiring exactly one neighbour also makes the access to the first entry below valid.
  if (v != 3 || view.atoms[i].formal_charge != 0 || view.neighbours[i].size() != 1) return {};
  const AdapterNeighbour& only = view.neighbours[i].front();
  if (view.atoms[only.atom].atomic_number == kSelenium)
    view.bonds[only.bond].bond_type = kBondSingle;
  return {};
}

#undef TARVEX_VALENCE

}  // namespace

std::expected<void, AdapterCleanupError> clean_up_inchi_view(AdapterView& view) {
  const std::size_t n = view.atoms.size();
  for (std::uint32_t i = 0; i < n; ++i) {
    std::expected<void, AdapterCleanupError> visited;
    // The element is read at the time of the visit, so a rule must not leave a temporary element
    // on any atom.
    switch (view.atoms[i].atomic_number) {
      case kNitrogen:
        visited = nitrogen(view, i);
        break;
      case kSulfur:
        visited = sulfur(view, i);
        break;
      case kChlorine:
        visited = chlorine(view, i);
        break;
      case kBromine:
        visited = bromine(view, i);
        break;
      default:
        break;
    }
    // The first failure ends the pass, and atoms with higher indices are not visited.
    if (!visited) return visited;
  }
  return {};
}

}  // namespace tarvex::inchi
