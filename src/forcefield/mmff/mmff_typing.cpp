// MMFF94 atom types from the molecular graph: the aromatic five-ring and
// six-ring stages for aromatic atoms, then the element rules, then hydrogens
// from the atom they are bound to.
#include <algorithm>
#include <cstdint>
#include <span>

#include "forcefield/mmff/mmff_typing.hpp"

namespace tarvex::forcefield {

namespace {

using model::AdjacencyEntry;
using model::BondOrder;

// Atomic numbers. An out-of-range atom reads as element 0, which equals none of these, so it
// matches no element test below.
constexpr std::uint8_t kH = 1, kLi = 3, kC = 6, kN = 7, kO = 8, kF = 9, kNa = 11, kMg = 12,
                       kSi = 14, kP = 15, kS = 16, kCl = 17, kK = 19, kCa = 20, kFe = 26,
                       kCu = 29, kZn = 30, kBr = 35, kI = 53;

}  // namespace

MmffTypingGraph::MmffTypingGraph(const model::TopologyBlock& topology, const core::RingInfo& rings,
                                 const core::ValenceRows& valences)
    : topology_(topology), rings_(rings), valences_(valences) {}

std::span<const AdjacencyEntry> MmffTypingGraph::neighbors(std::uint64_t atom) const {
  return model::adjacency_neighbors(topology_.adjacency, atom);
}

std::uint8_t MmffTypingGraph::element(std::uint64_t atom) const {
  return atom < topology_.atoms.size() ? topology_.atoms[atom].atomic_number : 0;
}

bool MmffTypingGraph::aromatic(std::uint64_t atom) const {
  return atom < topology_.atoms.size() && topology_.atoms[atom].body.is_aromatic;
}

std::int32_t MmffTypingGraph::formal_charge(std::uint64_t atom) const {
  return atom < topology_.atoms.size() ? topology_.atoms[atom].body.formal_charge : 0;
}

// A bond index outside the table gives Unspecified, which the rules treat as neither single,
// double, triple nor aromatic.
BondOrder MmffTypingGraph::order(const AdjacencyEntry& entry) const {
  const std::uint64_t bond = entry.bond.value;
  return bond < topology_.bonds.size() ? topology_.bonds[bond].order : BondOrder::Unspecified;
}

bool MmffTypingGraph::bond_aromatic(const AdjacencyEntry& entry) const {
  const std::uint64_t bond = entry.bond.value;
  return bond < topology_.bonds.size() && topology_.bonds[bond].is_aromatic;
}

// A missing row is an error here, while element() and formal_charge() fall back to 0. A made-up
// hydrogen count of 0 would look real and silently shift the degree and valence that the rules
// branch on.
std::expected<std::int32_t, MmffPropertiesError> MmffTypingGraph::implicit(std::uint64_t atom) const {
  if (atom >= valences_.implicit_hydrogens.size()) {
    return std::unexpected(
        MmffPropertiesError::AtomIndexOutOfRange{atom, valences_.implicit_hydrogens.size()});
  }
  return valences_.implicit_hydrogens[atom];
}

// Total degree: graph neighbours plus implicit and explicit hydrogen counts, so an atom gets the
// same degree whether its hydrogens are graph atoms or only counted. A methyl carbon with one
// graph neighbour and three implicit hydrogens gives 3 + 1 + 0 = 4.
std::expected<std::int32_t, MmffPropertiesError> MmffTypingGraph::td(std::uint64_t atom) const {
  auto h = implicit(atom);
  if (!h) return h;
  const std::int32_t explicit_h =
      atom < topology_.atoms.size() ? topology_.atoms[atom].body.explicit_hydrogens : 0;
  return *h + static_cast<std::int32_t>(neighbors(atom).size()) + explicit_h;
}

// Total valence: the explicit valence row plus the implicit hydrogens. Each of the two rows is
// range-checked on its own, and the error carries the size of the row that was too short.
std::expected<std::int32_t, MmffPropertiesError> MmffTypingGraph::tv(std::uint64_t atom) const {
  if (atom >= valences_.explicit_valence.size()) {
    return std::unexpected(
        MmffPropertiesError::AtomIndexOutOfRange{atom, valences_.explicit_valence.size()});
  }
  auto h = implicit(atom);
  if (!h) return h;
  return valences_.explicit_valence[atom] + *h;
}

// True for a nitrogen of total degree 3 or more with at least one oxygen of total degree 1. Nitro
// nitrogens therefore pass too, while an N-OH oxygen has total degree 2 and does not count.
// Non-nitrogens leave before any valence row is read, so they cannot raise an error.
std::expected<bool, MmffPropertiesError> MmffTypingGraph::is_n_oxide(std::uint64_t atom) const {
  if (element(atom) != kN) return false;
  auto degree = td(atom);
  if (!degree) return std::unexpected(degree.error());
  if (*degree < 3) return false;
  for (const AdjacencyEntry& n : neighbors(atom)) {
    if (element(n.neighbor.value) != kO) continue;
    auto o_degree = td(n.neighbor.value);
    if (!o_degree) return std::unexpected(o_degree.error());
    if (*o_degree == 1) return true;
  }
  return false;
}

bool MmffTypingGraph::bonded_aromatic(std::uint64_t a, std::uint64_t b) const {
  for (const AdjacencyEntry& n : neighbors(a)) {
    if (n.neighbor.value == b) return bond_aromatic(n);
  }
  return false;
}

// Checks the bonds between consecutive atoms, so the ring must be listed in walking order. The
// modulo closes it: in a five-ring, k = 4 pairs ring[4] with ring[0]. An empty ring would return
// true, but in_aromatic_ring filters by size first.
bool MmffTypingGraph::ring_all_aromatic(std::span<const std::uint32_t> ring) const {
  for (std::size_t k = 0; k < ring.size(); ++k) {
    if (!bonded_aromatic(ring[k], ring[(k + 1) % ring.size()])) return false;
  }
  return true;
}

// Aromaticity is judged by the ring's bonds, not by atom flags: an atom flagged aromatic still
// fails if no ring of exactly this size has all its bonds aromatic. In a fused system each ring is
// judged separately.
bool MmffTypingGraph::in_aromatic_ring(std::uint64_t atom, std::size_t size) const {
  for (std::span<const std::uint32_t> ring : rings_.atom_rings) {
    if (ring.size() != size) continue;
    if (std::find(ring.begin(), ring.end(), atom) == ring.end()) continue;
    if (ring_all_aromatic(ring)) return true;
  }
  return false;
}

bool MmffTypingGraph::in_ring_of_size(std::uint64_t atom, std::size_t size) const {
  return core::is_atom_in_ring_size(rings_, atom, size);
}

bool MmffTypingGraph::shares_five_ring(std::uint64_t a, std::uint64_t b) const {
  return core::atoms_share_five_ring(rings_, a, b);
}

bool MmffTypingGraph::has_rings() const { return rings_.ring_count() > 0; }

std::uint64_t MmffTypingGraph::atom_count() const { return topology_.atoms.size(); }

std::size_t MmffTypingGraph::ring_membership_count(std::uint64_t atom) const {
  return atom < rings_.atom_members.size() ? rings_.atom_members[atom].size() : 0;
}

namespace {

using Typed = std::expected<std::uint8_t, MmffPropertiesError>;

// Unwraps an expected into a const local, or returns its error from the enclosing function, which
// must itself return an expected with the same error type. It expands to several statements and
// declares two names, so it needs a braced scope and cannot be the body of a bare if.
#define TARVEX_MMFF_TRY(var, expr)                                \
  auto var##_result = (expr);                                     \
  if (!var##_result) return std::unexpected(var##_result.error()); \
  const auto var = *var##_result

// The hetero test of the five-ring stage: a pyrrole-like nitrogen, an oxygen
// or a sulfur.
std::expected<bool, MmffPropertiesError> five_ring_hetero(const MmffTypingGraph& g,
                                                          std::uint64_t atom) {
  const std::uint8_t z = g.element(atom);
  if (z == kO || z == kS) return true;
  if (z != kN) return false;
  // Total degree 3 separates a pyrrole-like nitrogen from a pyridine-like one, which has 2. An
  // N-oxide also has degree 3, so it has to be ruled out separately.
  TARVEX_MMFF_TRY(degree, g.td(atom));
  if (degree != 3) return false;
  TARVEX_MMFF_TRY(oxide, g.is_n_oxide(atom));
  return !oxide;
}

bool any_o_or_s(const MmffTypingGraph& g, const std::vector<std::uint64_t>& atoms) {
  return std::any_of(atoms.begin(), atoms.end(), [&](std::uint64_t a) {
    return g.element(a) == kO || g.element(a) == kS;
  });
}

// Types an atom of an aromatic five-ring by where the hetero atoms sit: alpha holds those bonded
// to it, beta those two bonds away, both within a shared five-ring. A return of 0 means undecided
// and lets the caller try the next stage. In furan, the carbon next to oxygen has one alpha and no
// beta and gets 63; the next carbon has the reverse and gets 64.
Typed five_ring_stage(const MmffTypingGraph& g, std::uint64_t a) {
  const std::uint8_t z = g.element(a);
  std::vector<std::uint64_t> alpha;
  std::vector<std::uint64_t> beta;
  if (z == kC || z == kN) {
    for (const AdjacencyEntry& n_entry : g.neighbors(a)) {
      const std::uint64_t n = n_entry.neighbor.value;
      if (!g.in_aromatic_ring(n, 5)) continue;
      if (g.shares_five_ring(a, n)) {
        TARVEX_MMFF_TRY(hetero, five_ring_hetero(g, n));
        if (hetero) alpha.push_back(n);
      }
      for (const AdjacencyEntry& m_entry : g.neighbors(n)) {
        const std::uint64_t m = m_entry.neighbor.value;
        if (m == a) continue;
        if (!g.in_aromatic_ring(m, 5) || !g.shares_five_ring(a, m)) continue;
        TARVEX_MMFF_TRY(hetero, five_ring_hetero(g, m));
        if (hetero) beta.push_back(m);
      }
    }
  }
  const bool alpha_os = any_o_or_s(g, alpha);
  const bool beta_os = any_o_or_s(g, beta);
  // Stays true when no alpha atom shares a five-ring with a beta atom, as when they lie in
  // different rings of a fused system, and also when either list is empty.
  bool separate = true;
  for (std::uint64_t x : alpha) {
    for (std::uint64_t y : beta) {
      if (g.shares_five_ring(x, y)) separate = false;
    }
  }
  const std::size_t na = alpha.size();
  const std::size_t nb = beta.size();
  if (z == kC) {
    // Looks for the carbon between the nitrogens of an imidazolium-like cation, before the general
    // rules would give it 63. In imidazolium that carbon has two nitrogens of degree 3, both in
    // the five-ring, one of them charged and none in an aromatic six-ring, so it becomes 80.
    // N-oxide charges are not counted, since the attached oxygen accounts for them.
    if (nb == 0 && !g.neighbors(a).empty()) {
      int n_n = 0, n_plus = 0, n_five = 0, n_six = 0;
      for (const AdjacencyEntry& entry : g.neighbors(a)) {
        const std::uint64_t n = entry.neighbor.value;
        if (g.element(n) != kN) continue;
        TARVEX_MMFF_TRY(degree, g.td(n));
        if (degree != 3) continue;
        ++n_n;
        TARVEX_MMFF_TRY(oxide, g.is_n_oxide(n));
        if (g.formal_charge(n) > 0 && !oxide) ++n_plus;
        if (g.in_aromatic_ring(n, 5)) ++n_five;
        if (g.in_aromatic_ring(n, 6)) ++n_six;
      }
      if ((n_n == 2 && n_five > 0 && n_plus > 0 && n_six == 0) ||
          (n_n == 3 && n_five == 2 && n_plus > 0 && n_six == 0)) {
        return 80;
      }
    }
    // With no hetero atom in reach, the five-ring type 78 is only a default. A carbon whose
    // neighbours are all six-ring carbons, or which has a non-aromatic neighbour in its five-ring,
    // returns 0 so that the six-ring stage or the element rules can decide.
    if (na == 0 && nb == 0) {
      const auto neighbours = g.neighbors(a);
      if (neighbours.empty()) return 0;
      const bool all_six_carbons = std::all_of(neighbours.begin(), neighbours.end(), [&](const auto& e) {
        return g.element(e.neighbor.value) == kC && g.in_ring_of_size(e.neighbor.value, 6);
      });
      if (all_six_carbons) return 0;
      for (const AdjacencyEntry& e : neighbours) {
        if (g.shares_five_ring(a, e.neighbor.value) && !g.aromatic(e.neighbor.value)) return 0;
      }
      return 78;
    }
    // Both counts are equal and nonzero here. Within one ring, oxygen or sulfur outranks nitrogen:
    // on the alpha side it gives 63, on the beta side alone 64. Nitrogens on both sides, or hetero
    // atoms in separate rings, give the neutral 78.
    if (na == nb) {
      if (!alpha_os && beta_os && !separate) return 64;
      return (!alpha_os || separate) ? 78 : 63;
    }
    if (na == 0) return 64;
    if (!alpha_os && nb > 0) return beta_os ? 64 : 0;
    return 63;
  }
  if (z == kN) {
    // N-oxides go first because they also have total degree 3 and would otherwise take one of the
    // types for substituted nitrogens.
    TARVEX_MMFF_TRY(oxide, g.is_n_oxide(a));
    if (oxide) return 82;
    TARVEX_MMFF_TRY(degree, g.td(a));
    const bool t3 = degree == 3;
    if (na == 0 && nb == 0) return t3 ? 39 : 76;
    // Catches both nitrogens of imidazolium: each has degree 3 and sees the other as its single
    // beta atom, so na = 0 and nb = 1. Pyrrole nitrogen has 0 and 0 and has already returned 39.
    if (t3 && na != nb) return 81;
    if (na > 0) {
      if (nb == 0 || alpha_os) return 65;
      return beta_os ? 66 : 79;
    }
    return 66;
  }
  if (z == kO) return 59;
  if (z == kS) return 44;
  return 0;
}

// Reached only when the five-ring stage left the atom undecided. The N-oxide test must precede the
// degree test, because an oxide also has degree 3 and would come out as 58. Elements other than
// carbon and nitrogen return 0 and fall through to the element rules.
Typed six_ring_stage(const MmffTypingGraph& g, std::uint64_t a) {
  if (!g.in_aromatic_ring(a, 6)) return 0;
  const std::uint8_t z = g.element(a);
  if (z == kC) return 37;
  if (z != kN) return 0;
  TARVEX_MMFF_TRY(oxide, g.is_n_oxide(a));
  if (oxide) return 69;
  TARVEX_MMFF_TRY(degree, g.td(a));
  return degree == 3 ? 58 : 38;
}

Typed carbon_three_connected(const MmffTypingGraph& g, std::uint64_t a) {
  std::uint8_t dbl = 0;
  int term_o = 0, term_s = 0, n_ndbl = 0, n_n3 = 0;
  for (const AdjacencyEntry& e : g.neighbors(a)) {
    const std::uint64_t n = e.neighbor.value;
    const std::uint8_t zn = g.element(n);
    const bool is_double = g.order(e) == BondOrder::Double;
    // Recorded before the element filter below, since the later tests also need to know about a
    // double bond to carbon or phosphorus. It stays 0 without a double bond, and the last one seen
    // wins.
    if (is_double) dbl = zn;
    if (zn != kO && zn != kS && zn != kN) continue;
    TARVEX_MMFF_TRY(degree, g.td(n));
    if (zn == kO && degree == 1) ++term_o;
    if (zn == kS && degree == 1) ++term_s;
    if (zn == kN && degree == 2 && is_double) ++n_ndbl;
    if (zn == kN && degree == 3) ++n_n3;
  }
  // All nitrogens must have degree 3, including the doubly bonded one, with at least two present.
  // Guanidinium has three and gets 57; in neutral guanidine the =NH nitrogen has degree 2, so
  // n_ndbl is 1 and the carbon falls through to 3.
  const bool guanidinium = dbl == kN && n_ndbl == 0 && n_n3 > 1;
  // Must precede the double-bond rule. A carboxylate carbon has two oxygens of degree 1 and gets
  // 41, though it also has a C=O that would give 3. In the acid form the OH oxygen has degree 2,
  // so term_o is 1 and the result is 3.
  if (term_s == 2 || term_o == 2 || guanidinium) return guanidinium ? 57 : 41;
  if (g.in_ring_of_size(a, 4) && dbl == kC) return 30;
  if (dbl == kN || dbl == kO || dbl == kP || dbl == kS) return 3;
  return 2;
}

Typed carbon_rule(const MmffTypingGraph& g, std::uint64_t a) {
  TARVEX_MMFF_TRY(degree, g.td(a));
  switch (degree) {
    case 1: return 60;
    case 2: return 4;
    case 3: return carbon_three_connected(g, a);
    case 4:
      // The three-ring test comes first, so a carbon in both a three-ring and a four-ring gets 22.
      if (g.in_ring_of_size(a, 3)) return 22;
      if (g.in_ring_of_size(a, 4)) return 20;
      return 1;
    default: return 0;
  }
}

// Oxygens with td 1 among the neighbours of x.
std::expected<int, MmffPropertiesError> terminal_oxygens(const MmffTypingGraph& g,
                                                         std::uint64_t x) {
  int count = 0;
  for (const AdjacencyEntry& e : g.neighbors(x)) {
    if (g.element(e.neighbor.value) != kO) continue;
    TARVEX_MMFF_TRY(degree, g.td(e.neighbor.value));
    if (degree == 1) ++count;
  }
  return count;
}

// What nitrogen_rule needs to know about the surroundings of a nitrogen, gathered over its carbon
// and nitrogen neighbours. The bool flags, once set, stay set; the partner and last_arom values
// are overwritten as the walk goes on.
struct DelocalisationFlags {
  bool arom6c = false;
  bool saw_c = false;
  bool has_co = false;
  bool ncn_plus = false;
  bool ngd_plus = false;
  // Set when a neighbouring nitrogen is doubly bonded to another nitrogen, or to a carbon with no
  // further N, O or S on it.
  bool nceq = false;
  // Element at the far end of a double bond from a neighbouring carbon, 0 if none. It is not reset
  // between carbons, so the result depends on adjacency order.
  std::uint8_t dbl_partner = 0;
  std::uint8_t trip_partner = 0;
  // These two counts describe only the last carbon neighbour visited.
  int last_arom_s = 0;
  int last_arom_o = 0;
};

std::expected<DelocalisationFlags, MmffPropertiesError> nitrogen_delocalisation(
    const MmffTypingGraph& g, std::uint64_t a) {
  DelocalisationFlags f;
  for (const AdjacencyEntry& ce : g.neighbors(a)) {
    const std::uint64_t c = ce.neighbor.value;
    const std::uint8_t zc = g.element(c);
    if (zc == kC) {
      f.saw_c = true;
      if (g.aromatic(c) && g.in_ring_of_size(c, 6)) f.arom6c = true;
      int n_n3c = 0, n_plus_c = 0, n6c = 0, n_n2c = 0, arom_s = 0, arom_o = 0;
      // This walk includes the nitrogen being typed, so the counts below contain it. For the NH2
      // of an amidinium, n_n3c is 2: itself and the charged nitrogen.
      for (const AdjacencyEntry& xe : g.neighbors(c)) {
        const std::uint64_t x = xe.neighbor.value;
        const std::uint8_t zx = g.element(x);
        const BondOrder b = g.order(xe);
        bool count_nitrogen = false;
        if (b == BondOrder::Double) {
          f.dbl_partner = zx;
          if (zx == kO || zx == kS) f.has_co = true;
          count_nitrogen = zx == kN;
        } else if (b == BondOrder::Aromatic) {
          if (zx == kC) f.dbl_partner = 6;
          if (zx == kN) {
            // An aromatic nitrogen counts as the double-bond partner only if it lies in exactly
            // one ring. A ring-fusion nitrogen still enters the counts below but leaves
            // dbl_partner alone.
            if (g.ring_membership_count(x) == 1) f.dbl_partner = 7;
            count_nitrogen = true;
          }
        } else {
          count_nitrogen = zx == kN;
        }
        if (b == BondOrder::Triple) f.trip_partner = zx;
        if (count_nitrogen) {
          TARVEX_MMFF_TRY(degree, g.td(x));
          if (degree == 3) {
            if (g.formal_charge(x) == 1) ++n_plus_c;
            if (g.in_aromatic_ring(c, 6)) ++n6c;
            int oxygens = 0;
            for (const AdjacencyEntry& ye : g.neighbors(x)) oxygens += g.element(ye.neighbor.value) == kO;
            // A nitrogen bearing two oxygens, as in a nitro group, is kept out of the count of
            // amidinium and guanidinium nitrogens.
            if (oxygens < 2) ++n_n3c;
          }
          if (degree == 2 && (b == BondOrder::Double || b == BondOrder::Aromatic)) ++n_n2c;
        }
        if (g.aromatic(x)) {
          if (zx == kS) ++arom_s;
          if (zx == kO) ++arom_o;
        }
      }
      f.last_arom_s = arom_s;
      f.last_arom_o = arom_o;
      if (f.dbl_partner == 7) {
        TARVEX_MMFF_TRY(c_degree, g.td(c));
        // Two degree-3 nitrogens with a positive charge and no degree-2 partner make an
        // amidinium-like group. Three make the guanidinium-like case below, whatever the charge
        // says.
        if (n_n2c == 0 && n_plus_c > 0 && n_n3c == 2 && n6c == 0 && c_degree < 4) f.ncn_plus = true;
        if (n_n3c == 3) f.ngd_plus = true;
      }
    } else if (zc == kN) {
      int total_s = 0, total_o = 0, total_n = 0;
      for (const AdjacencyEntry& ye : g.neighbors(c)) {
        if (g.order(ye) != BondOrder::Double) continue;
        const std::uint64_t y = ye.neighbor.value;
        if (g.element(y) == kC) {
          for (const AdjacencyEntry& ze : g.neighbors(y)) {
            if (ze.neighbor.value == c) continue;
            const std::uint8_t zz = g.element(ze.neighbor.value);
            total_s += zz == kS;
            total_o += zz == kO;
            total_n += zz == kN;
          }
          if (total_s == 0 && total_o == 0 && total_n == 0 && !f.arom6c) f.nceq = true;
        } else if (g.element(y) == kN) {
          if (!f.arom6c) f.nceq = true;
        }
      }
    }
  }
  return f;
}

// Uses u as a provisional type, with 0 for undecided. Direct returns outrank it, later blocks run
// only while it is 0, and whatever is still undecided at the end becomes 8, as for a plain amine.
Typed nitrogen_rule(const MmffTypingGraph& g, std::uint64_t a) {
  TARVEX_MMFF_TRY(degree, g.td(a));
  TARVEX_MMFF_TRY(valence, g.tv(a));
  int term_o = 0;
  bool so_flag = false;
  for (const AdjacencyEntry& e : g.neighbors(a)) {
    const std::uint64_t n = e.neighbor.value;
    const std::uint8_t zn = g.element(n);
    if (zn == kO) {
      TARVEX_MMFF_TRY(o_degree, g.td(n));
      if (o_degree == 1) ++term_o;
    }
    if (valence >= 3 && (zn == kS || zn == kP)) {
      // Only oxygens of total degree 1 count, so a sulfonamide's S(=O)(=O) sets the flag, while a
      // sulfur with a single such oxygen does not.
      TARVEX_MMFF_TRY(oxygens, terminal_oxygens(g, n));
      if (oxygens > 1) so_flag = true;
    }
  }
  std::uint8_t u = 0;
  if (degree == 4) {
    TARVEX_MMFF_TRY(oxide, g.is_n_oxide(a));
    return oxide ? 68 : 34;
  }
  if (degree == 3) {
    if (valence >= 4) {
      const AdjacencyEntry* last_double = nullptr;
      for (const AdjacencyEntry& e : g.neighbors(a)) {
        if (g.order(e) == BondOrder::Double) last_double = &e;
      }
      if (last_double != nullptr) {
        const std::uint64_t d = last_double->neighbor.value;
        if (g.element(d) == kN) {
          u = 54;
        } else if (g.element(d) == kC) {
          bool other_n3 = false;
          for (const AdjacencyEntry& e : g.neighbors(d)) {
            const std::uint64_t x = e.neighbor.value;
            if (x == a || g.element(x) != kN) continue;
            TARVEX_MMFF_TRY(x_degree, g.td(x));
            if (x_degree == 3) other_n3 = true;
          }
          // With another degree-3 nitrogen on the carbon, u is left at 0 on purpose: the
          // delocalisation step below then runs and can assign 55 or 56. Setting 54 here would
          // hide amidinium and guanidinium nitrogens.
          if (!other_n3) u = 54;
        }
      }
      // Terminal oxygens override a provisional 54. A nitro nitrogen drawn with one double and one
      // single N-O bond has valence 4 and two such oxygens, so it returns 45.
      if (term_o == 1) return 67;
      if (term_o >= 2) return 45;
    }
    if (valence >= 3 && u == 0) {
      TARVEX_MMFF_TRY(f, nitrogen_delocalisation(g, a));
      if (!f.saw_c) {
        if (so_flag) return 43;
        u = f.nceq ? 10 : 0;
      } else if (f.ncn_plus) {
        return 55;
      } else if (f.ngd_plus) {
        return 56;
      } else {
        // A nitrogen on a nitrile carbon is handled like one on a sulfonyl group, and this wins
        // over a carbonyl. An amide nitrogen has only has_co set and ends as 10, while an aniline
        // nitrogen has an aromatic carbon partner and returns 40.
        const bool sulfonyl = f.trip_partner == kN || so_flag;
        if (!f.has_co && !sulfonyl) {
          if ((f.arom6c && f.last_arom_s == 0 && f.last_arom_o == 0) || f.dbl_partner == kC ||
              f.dbl_partner == kN || f.dbl_partner == kP || f.trip_partner == kC) {
            return 40;
          }
          u = f.nceq ? 10 : 0;
        } else if (sulfonyl) {
          return 43;
        } else {
          u = 10;
        }
      }
    }
  } else if (degree == 2) {
    if (valence == 4) {
      for (const AdjacencyEntry& e : g.neighbors(a)) {
        if (g.order(e) == BondOrder::Triple) return 61;
      }
      return 53;
    }
    if (valence == 3) {
      const AdjacencyEntry* last_double = nullptr;
      for (const AdjacencyEntry& e : g.neighbors(a)) {
        if (g.order(e) == BondOrder::Double) last_double = &e;
      }
      if (last_double != nullptr) {
        const std::uint8_t zd = g.element(last_double->neighbor.value);
        if (zd == kC || zd == kN) u = 9;
        else if (zd == kO && term_o == 1) u = 46;
      }
    }
    if (valence >= 2 && u == 0) {
      bool nso = false;
      for (const AdjacencyEntry& e : g.neighbors(a)) {
        if (g.element(e.neighbor.value) != kS) continue;
        TARVEX_MMFF_TRY(oxygens, terminal_oxygens(g, e.neighbor.value));
        if (oxygens == 1) nso = true;
      }
      if (nso) return 48;
      // With so_flag set, u stays 0 so that the shared test after the degree branches returns 43.
      u = so_flag ? 0 : 62;
    }
  }
  if (u == 0 && so_flag) return 43;
  // A nitrogen at the end of a chain: 42 for a triple bond, or 47 at the end of an azide or diazo
  // group. In R-N=N=N the middle nitrogen has degree 2 and its other neighbour is a nitrogen of
  // degree 2, so it qualifies. The atom itself also appears in that inner walk but has degree 1
  // and cannot qualify.
  if (degree == 1 && u == 0) {
    for (const AdjacencyEntry& e : g.neighbors(a)) {
      if (g.order(e) == BondOrder::Triple) {
        u = 42;
        break;
      }
      const std::uint64_t n = e.neighbor.value;
      if (g.element(n) != kN) continue;
      TARVEX_MMFF_TRY(n_degree, g.td(n));
      if (n_degree != 2) continue;
      bool qualifies = false;
      for (const AdjacencyEntry& m : g.neighbors(n)) {
        const std::uint8_t zm = g.element(m.neighbor.value);
        if (zm != kN && zm != kC) continue;
        TARVEX_MMFF_TRY(m_degree, g.td(m.neighbor.value));
        if ((zm == kN && m_degree == 2) || (zm == kC && m_degree == 3)) qualifies = true;
      }
      if (qualifies) {
        u = 47;
        break;
      }
    }
  }
  return u != 0 ? u : 8;
}

Typed oxygen_rule(const MmffTypingGraph& g, std::uint64_t a, const model::TopologyBlock& topology) {
  TARVEX_MMFF_TRY(degree, g.td(a));
  TARVEX_MMFF_TRY(valence, g.tv(a));
  TARVEX_MMFF_TRY(implicit_h, g.implicit(a));
  const auto neighbours = g.neighbors(a);
  if (degree == 2) {
    if (valence == 3) return 51;
    // Hydrogens may be implicit or graph atoms, so both are added up; two of them mean water and
    // give 70.
    int hydrogens = implicit_h;
    for (const AdjacencyEntry& e : neighbours) hydrogens += g.element(e.neighbor.value) == kH;
    return hydrogens == 2 ? 70 : 6;
  }
  if (degree == 3) return 49;
  if (neighbours.size() > 1) return 0;
  // Indexing without a range check relies on the caller: element_rule comes here only when
  // element(a) is oxygen, which an out-of-range index cannot give.
  const int own_h = implicit_h + topology.atoms[a].body.explicit_hydrogens;
  if (neighbours.empty()) return own_h >= 1 ? 35 : 0;
  if (own_h >= 1) return 35;
  const AdjacencyEntry& be = neighbours.front();
  const std::uint64_t n = be.neighbor.value;
  const std::uint8_t zn = g.element(n);
  const BondOrder b = g.order(be);
  // From here the oxygen has one neighbour and no hydrogens, so its own degree is 1 and n_o
  // includes it. On carbon, n_o = 1 therefore means it is the only such oxygen, and n_o = 2 a
  // carboxylate.
  int n_o = 0, n_n2 = 0, n_s = 0;
  if (zn == kC || zn == kN || zn == kS) {
    for (const AdjacencyEntry& e : g.neighbors(n)) {
      const std::uint8_t zx = g.element(e.neighbor.value);
      if (zx != kO && zx != kN && zx != kS) continue;
      TARVEX_MMFF_TRY(x_degree, g.td(e.neighbor.value));
      if (zx == kO && x_degree == 1) ++n_o;
      if (zx == kN && x_degree == 2) ++n_n2;
      if (zx == kS && x_degree == 1) ++n_s;
    }
  }
  const bool single = b == BondOrder::Single;
  const bool is_double = b == BondOrder::Double;
  // Filled in only for a nitrogen neighbour; each test that reads them checks for nitrogen first.
  int n_tv = 0, n_td = 0;
  if (zn == kN) {
    TARVEX_MMFF_TRY(tvn, g.tv(n));
    TARVEX_MMFF_TRY(tdn, g.td(n));
    n_tv = tvn;
    n_td = tdn;
  }
  if (zn == kH) return 35;
  if (zn == kC && single && n_o == 1) return 35;
  if (zn == kN && single && n_o == 1 && (n_tv == 3 || n_td == 2)) return 35;
  if (zn == kP || zn == kCl) return 32;
  if (zn == kS && (single || (is_double && n_o + n_n2 > 1))) return 32;
  if (zn == kS && n_s == 1) return 32;
  if (zn == kN && single && n_o == 1 && n_tv == 4) return 32;
  // Must come before the double-bond rules giving 7, so that both oxygens of a carboxylate or
  // nitro group get the same type 32 whichever one is drawn with the double bond. A ketone oxygen
  // has n_o = 1 and goes on to 7.
  if ((zn == kC && n_o == 2) || (zn == kN && n_o > 1)) return 32;
  if (zn == kS && is_double && n_o + n_n2 == 1) return 7;
  if ((zn == kC || zn == kN) && is_double) return 7;
  return 0;
}

Typed sulfur_rule(const MmffTypingGraph& g, std::uint64_t a) {
  TARVEX_MMFF_TRY(degree, g.td(a));
  const auto neighbours = g.neighbors(a);
  if (degree == 3 || degree == 4) {
    bool s_c = false;
    int n_on = 0, n_ts = 0;
    for (const AdjacencyEntry& e : neighbours) {
      const std::uint64_t n = e.neighbor.value;
      const std::uint8_t zn = g.element(n);
      const bool terminal = g.neighbors(n).size() == 1;
      if (zn == kC && g.order(e) == BondOrder::Double) s_c = true;
      if (zn == kO && terminal) ++n_on;
      if (zn == kN) {
        TARVEX_MMFF_TRY(n_degree, g.td(n));
        if (n_degree == 2) ++n_on;
      }
      if (zn == kS && terminal) ++n_ts;
    }
    // Sulfur of degree 4 is always 18. At degree 3, a sulfoxide has n_on = 1 and gets 17, while
    // two such partners without a C=S bond give 73, and so does a terminal sulfur alongside at
    // least one of them.
    if (degree == 4 || (s_c && n_on == 2)) return 18;
    const std::uint8_t v = (n_on == 2 && !s_c) ? 73 : 17;
    return (n_on > 0 && n_ts > 0) ? 73 : v;
  }
  if (degree == 2) {
    for (const AdjacencyEntry& e : neighbours) {
      if (g.element(e.neighbor.value) == kO && g.order(e) == BondOrder::Double) return 74;
    }
    return 15;
  }
  if (neighbours.size() == 1) {
    const AdjacencyEntry& e = neighbours.front();
    const std::uint64_t n = e.neighbor.value;
    if (g.element(n) == kC && g.order(e) == BondOrder::Double) {
      // The count includes this sulfur itself. A thioketone gives 1 and returns 16; a
      // dithiocarboxylate gives 2, so its doubly bonded sulfur gets 72 like the singly bonded one.
      int terminal_s = 0;
      for (const AdjacencyEntry& x : g.neighbors(n)) {
        if (g.element(x.neighbor.value) != kS) continue;
        TARVEX_MMFF_TRY(x_degree, g.td(x.neighbor.value));
        if (x_degree == 1) ++terminal_s;
      }
      if (terminal_s != 2) return 16;
    }
    return 72;
  }
  return 0;
}

Typed element_rule(const MmffTypingGraph& g, std::uint64_t a, const model::TopologyBlock& topology) {
  const std::uint8_t z = g.element(a);
  // Graph neighbours only, unlike td. An atom with counted hydrogens but no neighbours is still
  // isolated here, so the ion types ignore hydrogen counts.
  const std::size_t degree = g.neighbors(a).size();
  const bool isolated = degree == 0;
  // Hydrogen and unknown elements leave here with 0; hydrogens are typed by mmff_hydrogen_type
  // from the atom they are bound to.
  if (z < 3 || z > 53) return 0;
  switch (z) {
    case kLi: return isolated ? 92 : 0;
    case kC: return carbon_rule(g, a);
    case kN: return nitrogen_rule(g, a);
    case kO: return oxygen_rule(g, a, topology);
    case kF: return isolated ? 89 : degree == 1 ? 11 : 0;
    case kNa: return isolated ? 93 : 0;
    case kMg: return isolated ? 99 : 0;
    case kSi: return 19;
    case kP: {
      TARVEX_MMFF_TRY(td, g.td(a));
      return td == 2 ? 75 : td == 3 ? 26 : td == 4 ? 25 : 0;
    }
    case kS: return sulfur_rule(g, a);
    case kCl: {
      TARVEX_MMFF_TRY(td, g.td(a));
      // Must precede the isolated test: HCl with its hydrogen only counted has no graph neighbours
      // but total degree 1, and would otherwise be typed 90 like a chloride ion.
      if (td == 1) return 12;
      if (isolated) return 90;
      if (td == 4) {
        int oxygens = 0;
        for (const AdjacencyEntry& e : g.neighbors(a)) oxygens += g.element(e.neighbor.value) == kO;
        if (oxygens == 4) return 77;
      }
      return 0;
    }
    case kK: return isolated ? 94 : 0;
    case kCa: return isolated ? 96 : 0;
    case kFe:
      if (!isolated) return 0;
      // Iron and copper each have two ion types, told apart by formal charge; any other charge
      // gives 0.
      return g.formal_charge(a) == 2 ? 87 : g.formal_charge(a) == 3 ? 88 : 0;
    case kCu:
      if (!isolated) return 0;
      return g.formal_charge(a) == 1 ? 97 : g.formal_charge(a) == 2 ? 98 : 0;
    case kZn: return isolated ? 95 : 0;
    case kBr: return isolated ? 91 : degree == 1 ? 13 : 0;
    case kI: return degree == 1 ? 14 : 0;
    default: return 0;
  }
}

}  // namespace

// Runs the stages from most to least specific, each only if the one before left 0; an error ends
// the chain instead of falling through. The five-ring stage goes first, so a fusion carbon of
// indole gets 64 and not the 37 of its six-ring. A final 0 means no rule matched.
Typed mmff_heavy_atom_type(const MmffTypingGraph& g, const model::TopologyBlock& topology,
                           std::uint64_t a) {
  std::uint8_t type = 0;
  if (g.aromatic(a) && g.has_rings() && g.in_aromatic_ring(a, 5)) {
    TARVEX_MMFF_TRY(five, five_ring_stage(g, a));
    type = five;
  }
  if (type == 0 && g.aromatic(a) && g.has_rings()) {
    TARVEX_MMFF_TRY(six, six_ring_stage(g, a));
    type = six;
  }
  if (type == 0) {
    TARVEX_MMFF_TRY(rule, element_rule(g, a, topology));
    type = rule;
  }
  return type;
}

// The heavy atoms must be typed before this runs, because hydrogens on nitrogen and oxygen depend
// on the parent's type in atoms. A parent beyond the end of atoms reads as type 0 and gives the
// defaults, 28 on nitrogen and 21 on oxygen. A hydrogen without neighbours returns 0.
std::uint8_t mmff_hydrogen_type(const MmffTypingGraph& g, std::span<const MmffAtomProperties> atoms,
                                std::uint64_t h) {
  std::uint8_t type = 0;
  bool enol = false, acid = false, phosphorus = false, sulfur = false;
  for (const AdjacencyEntry& e : g.neighbors(h)) {
    const std::uint64_t n = e.neighbor.value;
    const std::uint8_t zn = g.element(n);
    const std::uint8_t tn = n < atoms.size() ? atoms[n].atom_type : 0;
    switch (zn) {
      case kC:
      case kSi: type = 5; break;
      case kP:
      case kS: type = 71; break;
      case kN:
        switch (tn) {
          case 8: case 39: case 62: case 67: case 68: type = 23; break;
          case 9: type = 27; break;
          case 34: case 54: case 55: case 56: case 58: case 81: type = 36; break;
          default: type = 28; break;
        }
        break;
      case kO:
        if (tn == 49) {
          type = 50;
        } else if (tn == 51) {
          type = 52;
        } else if (tn == 70) {
          type = 31;
        } else if (tn == 6) {
          // An OH of type 6 is refined by what else the oxygen is bound to. The hydrogen itself
          // turns up in this walk too but matches none of the branches.
          for (const AdjacencyEntry& xe : g.neighbors(n)) {
            const std::uint64_t x = xe.neighbor.value;
            const std::uint8_t zx = g.element(x);
            if (zx == kC) {
              for (const AdjacencyEntry& ye : g.neighbors(x)) {
                const std::uint64_t y = ye.neighbor.value;
                if (y == n) continue;
                const std::uint8_t zy = g.element(y);
                const BondOrder b = g.order(ye);
                if ((zy == kC || zy == kN) && (b == BondOrder::Double || b == BondOrder::Aromatic)) {
                  enol = true;
                }
                if (zy == kO && b == BondOrder::Double) acid = true;
              }
            } else if (zx == kP) {
              phosphorus = true;
            } else if (zx == kS) {
              sulfur = true;
            }
          }
          // The order settles overlaps: acid beats enol. Acetic acid's C=O gives 24, phenol's
          // aromatic C-C bonds give 29, and methanol sets no flag and gets 21.
          type = (acid || phosphorus) ? 24 : enol ? 29 : sulfur ? 33 : 21;
        } else {
          type = 21;
        }
        break;
      default: break;
    }
  }
  return type;
}

#undef TARVEX_MMFF_TRY

}  // namespace tarvex::forcefield
