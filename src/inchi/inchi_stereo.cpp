/*
 * Stereo records are handled in two phases. The first walks them in order and writes tetrahedral
 * tags and double-bond stereo straight into the view, while double bonds also collect pairs of
 * bonds whose directions depend on each other. The second, run once after the last record, spreads
 * direction flags over those pairs. Record indices pass through `rows` before they touch the view.
 * A failure stops the work at once, and what was written until then stays.
 */
#include "inchi/inchi_stereo.hpp"

#include <deque>
#include <set>

namespace tarvex::inchi {
namespace {

// Shared by all double-bond records of one run, because a single bond between two double bonds is
// constrained from both ends.
struct PairLists {
  BondPairs same;
  BondPairs opposite;
};

// Relates the two substituent bonds at one end of a double bond and returns the bond to
// `selected`. The substituents lie on opposite sides, and a flag is read from a bond's begin to
// its end. Two bonds that both begin at `atom` thus need opposite flags, while one that begins and
// one that ends there need the same flag. A negative `other` means no second substituent and adds
// no pair.
std::expected<std::uint32_t, std::string> record_direction_pair(const AdapterView& view,
                                                                 PairLists& pairs,
                                                                 std::uint32_t atom,
                                                                 std::uint32_t selected,
                                                                 std::int64_t other) {
  const auto bond_s = bond_between(view.neighbours, atom, selected);
  if (!bond_s) return std::unexpected(std::string("selected stereo neighbor has no bond"));
  if (other < 0) return *bond_s;
  const auto bond_o = bond_between(view.neighbours, atom, static_cast<std::uint32_t>(other));
  if (!bond_o) return std::unexpected(std::string("extra stereo neighbor has no bond"));
  const bool s_begins = view.bonds[*bond_s].begin == atom;
  const bool o_begins = view.bonds[*bond_o].begin == atom;
  if (s_begins != o_begins) {
    pairs.same.emplace_back(*bond_s, *bond_o);
  } else {
    pairs.opposite.emplace_back(*bond_s, *bond_o);
  }
  return *bond_s;
}

std::expected<void, StereoFailure> double_bond_rule(AdapterView& view,
                                                    const InchiStereoRecord& record,
                                                    std::span<const std::uint32_t> rows,
                                                    std::span<const std::int32_t> ranks,
                                                    PairLists& pairs) {
  // Checked in the order A, B, X, Y.
  for (const std::size_t k : {1, 2, 0, 3}) {
    if (record.neighbor[k] >= rows.size())
      return std::unexpected(std::string("double-bond stereo atom index is outside atom mapping"));
  }
  const std::uint32_t x = rows[record.neighbor[0]];
  const std::uint32_t a = rows[record.neighbor[1]];
  const std::uint32_t b = rows[record.neighbor[2]];
  const std::uint32_t y = rows[record.neighbor[3]];
  const auto stereo_bond = bond_between(view.neighbours, a, b);
  if (!stereo_bond) return {};  // cumulated systems land here
  const auto [best_a, other_a] = choose_stereo_neighbours(ranks, view, a);
  const auto [best_b, other_b] = choose_stereo_neighbours(ranks, view, b);
  if (best_a < 0 || best_b < 0) return {};
  std::int8_t parity = record.parity;
  // The record's parity refers to X and Y, the stored stereo to the best-ranked neighbours.
  // Replacing the reference at one end swaps odd and even, replacing both cancels out: with X
  // equal to `best_a` but Y not `best_b`, parity 2 becomes 1 and the bond is marked Z.
  if ((x == best_a) != (y == best_b)) {
    if (parity == 1) {
      parity = 2;
    } else if (parity == 2) {
      parity = 1;
    }
  }
  auto bond_a =
      record_direction_pair(view, pairs, a, static_cast<std::uint32_t>(best_a), other_a);
  if (!bond_a) return std::unexpected(std::move(bond_a.error()));
  auto bond_b =
      record_direction_pair(view, pairs, b, static_cast<std::uint32_t>(best_b), other_b);
  if (!bond_b) return std::unexpected(std::move(bond_b.error()));
  // True when just one of the two bonds begins at its double-bond atom. Z puts both neighbours on
  // the same side: bonds that both point away from the double bond then share a flag, while one
  // pointing in and one pointing out, as in F/C=C\F, carry opposite flags. E reverses both cases.
  const bool q = (view.bonds[*bond_a].begin == a) != (view.bonds[*bond_b].begin == b);
  AdapterBond& bond = view.bonds[*stereo_bond];
  if (parity == 1) {
    bond.stereo = kStereoZ;
    (q ? pairs.opposite : pairs.same).emplace_back(*bond_a, *bond_b);
  } else if (parity == 2) {
    bond.stereo = kStereoE;
    (q ? pairs.same : pairs.opposite).emplace_back(*bond_a, *bond_b);
  } else {
    bond.stereo = kStereoAny;
  }
  bond.stereo_atoms.push_back(static_cast<std::uint32_t>(best_a));
  bond.stereo_atoms.push_back(static_cast<std::uint32_t>(best_b));
  return {};
}

std::expected<void, StereoFailure> tetrahedral_rule(AdapterView& view,
                                                    const InchiStereoRecord& record,
                                                    std::span<const std::uint32_t> rows) {
  if (record.parity == 3 || record.parity == 4) return {};
  if (record.central_atom >= rows.size())
    return std::unexpected(std::string("tetrahedral central atom is outside atom mapping"));
  const std::uint32_t c = rows[record.central_atom];
  std::size_t first = 0;
  int h = 0;
  // The central atom listed as its own first neighbour marks a ligand without an atom row, such as
  // an implicit hydrogen. It is left out of the probe and counts as one more transposition when
  // the centre has three neighbours.
  if (record.neighbor[0] == record.central_atom) {
    first = 1;
    h = c < view.neighbours.size() && view.neighbours[c].size() == 3 ? 1 : 0;
  }
  std::vector<std::uint32_t> probe;
  for (std::size_t k = first; k < 4; ++k) {
    if (record.neighbor[k] >= rows.size())
      return std::unexpected(std::string("tetrahedral neighbor is outside atom mapping"));
    const auto bond = bond_between(view.neighbours, c, rows[record.neighbor[k]]);
    if (!bond) return std::unexpected(std::string("tetrahedral neighbor has no central bond"));
    probe.push_back(*bond);
  }
  auto swaps = count_bond_order_swaps(view.neighbours, c, probe);
  if (!swaps) return std::unexpected(std::move(swaps.error()));
  std::uint8_t tag = record.parity == 1 ? kChiralCcw : kChiralCw;
  // An odd permutation mirrors the centre. Parity 1 with an absent ligand and bonds already in
  // order gives 1 + 0, so kChiralCcw becomes kChiralCw.
  if ((h + *swaps) % 2 == 1) tag = tag == kChiralCw ? kChiralCcw : kChiralCw;
  view.atoms[c].chiral_tag = tag;
  return {};
}

}  // namespace

std::string stereo_failure_text(const StereoFailure& failure) {
  if (const auto* text = std::get_if<std::string>(&failure)) return *text;
  return render(std::get<BondIndexRangeError>(failure));
}

std::pair<std::int64_t, std::int64_t> choose_stereo_neighbours(std::span<const std::int32_t> ranks,
                                                               const AdapterView& view,
                                                               std::uint32_t atom) {
  std::int64_t best = -1;
  std::int64_t best_rank = -1;
  std::int64_t other = -1;
  for (const AdapterNeighbour& entry : view.neighbours[atom]) {
    const std::uint8_t type = view.bonds[entry.bond].bond_type;
    if (type != kBondSingle && type != kBondAromatic) continue;
    const std::int64_t rank = entry.atom < ranks.size() ? ranks[entry.atom] : -1;
    // The strict comparison lets the first of equal ranks win. A neighbour without a rank counts
    // as -1 and never becomes best, so `best` can stay -1 while `other` is set.
    if (rank > best_rank) {
      if (best >= 0) other = best;
      best = entry.atom;
      best_rank = rank;
    } else {
      other = entry.atom;
    }
  }
  return {best, other};
}

// Settles positions from left to right with at most one swap each; the tetrahedral rule uses the
// parity of the count. For reference bonds 4, 7, 9 and probe 9, 4, 7 the first swap gives 4, 9, 7
// and the second 4, 7, 9, so the result is 2.
std::expected<std::uint32_t, std::string> count_bond_order_swaps(
    const NeighbourLists& neighbours, std::uint32_t atom, std::span<const std::uint32_t> probe) {
  if (atom >= neighbours.size())
    return std::unexpected(std::string("tetrahedral central atom index is outside molecule"));
  const auto& reference = neighbours[atom];
  if (reference.size() != probe.size())
    return std::unexpected(std::string("tetrahedral bond ordering size mismatch"));
  std::vector<std::uint32_t> work(probe.begin(), probe.end());
  std::uint32_t swaps = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    const std::uint32_t wanted = reference[i].bond;
    if (work[i] == wanted) continue;
    std::size_t j = i + 1;
    while (j < work.size() && work[j] != wanted) ++j;
    if (j == work.size())
      return std::unexpected(std::string("tetrahedral bond ordering does not contain source bond"));
    std::swap(work[i], work[j]);
    ++swaps;
  }
  return swaps;
}

std::expected<bool, BondIndexRangeError> assign_bond_directions(std::vector<AdapterBond>& bonds,
                                                                const BondPairs& same,
                                                                const BondPairs& opposite) {
  std::set<std::uint32_t> pending;
  for (const auto& [p, q] : same) pending.insert({p, q});
  for (const auto& [p, q] : opposite) pending.insert({p, q});
  if (pending.empty()) return true;
  const auto bond_count = static_cast<std::uint32_t>(bonds.size());
  auto range_error = [&](std::uint32_t index) {
    return BondIndexRangeError{"Range Error", "idx", index, bond_count};
  };
  std::deque<std::pair<std::uint32_t, std::uint8_t>> queue;
  while (true) {
    // An empty queue with bonds still pending starts another group at the lowest-numbered one. The
    // pairs fix only relations between flags, so up-right is an arbitrary start.
    if (queue.empty()) queue.emplace_back(*pending.begin(), kEndUpRight);
    const auto [k, d] = queue.front();
    queue.pop_front();
    if (k >= bond_count) return std::unexpected(range_error(k));
    if (bonds[k].direction == kDirectionNone) {
      bonds[k].direction = d;
      pending.erase(k);
      const std::uint8_t flipped = d == kEndUpRight ? kEndDownRight : kEndUpRight;
      for (const auto* list : {&same, &opposite}) {
        const std::uint8_t wanted = list == &same ? d : flipped;
        for (const auto& [p, q] : *list) {
          if (p != k && q != k) continue;
          const std::uint32_t e = p == k ? q : p;
          if (e == k) continue;
          if (e >= bond_count) return std::unexpected(range_error(e));
          // Closing a ring of pairs must reproduce the flag already written. Bonds 0, 1 and 2,
          // each opposite to the other two, cannot: 0 gets up-right, 1 and 2 down-right, and 2
          // then finds 1 with its own flag.
          if (bonds[e].direction != kDirectionNone) {
            if (bonds[e].direction != wanted) return false;
          } else {
            queue.emplace_back(e, wanted);
          }
        }
      }
    } else if (bonds[k].direction != d) {
      return false;
    } else {
      // A bond that already carries the wanted flag is settled too; left
      // pending it would be queued again for ever.
      pending.erase(k);
    }
    // Several partners can queue the same bond, so entries may remain after the last bond is
    // settled; each must still be compared with the flag written.
    if (pending.empty() && queue.empty()) return true;
  }
}

std::expected<void, StereoFailure> apply_inchi_stereo(AdapterView& view,
                                                      std::span<const InchiStereoRecord> records,
                                                      std::span<const std::uint32_t> rows,
                                                      std::span<const std::int32_t> ranks) {
  PairLists pairs;
  for (const InchiStereoRecord& record : records) {
    if (record.parity == 0) continue;
    std::expected<void, StereoFailure> done;
    if (record.type == kStereoTypeDoubleBond) {
      done = double_bond_rule(view, record, rows, ranks, pairs);
    } else if (record.type == kStereoTypeTetrahedral) {
      done = tetrahedral_rule(view, record, rows);
    }
    if (!done) return done;
  }
  auto assigned = assign_bond_directions(view.bonds, pairs.same, pairs.opposite);
  // Only a bond index out of range is a failure here. A conflict comes back as false inside a
  // successful result and is not passed on.
  if (!assigned) return std::unexpected(assigned.error());
  return {};
}

}  // namespace tarvex::inchi
