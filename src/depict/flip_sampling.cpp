/*
 * Tries random moves on a fragment and keeps the positions with the lowest density score.
 * sample_fragment_flips gathers the movable bonds and four-connected atoms, then draws moves and
 * rescores the fragment after each sample. The generator's own methods do no locking, so their
 * caller must hold its mutex. Sampling holds it for the whole run and hands the generator to
 * swap_degree_four; the depiction_* functions take the same non-recursive mutex, so they must not
 * be called from inside sampling.
 */
#include "depict/flip_sampling.hpp"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "base/interrupt.hpp"
#include "depict/coordinate_generation.hpp"
#include "depict/fragment_moves.hpp"

namespace tarvex::depict {

namespace {

constexpr std::uint32_t kModulus = 2147483647u;  // 2^31 - 1
constexpr std::uint32_t kRange = kModulus - 1;

// The generator's state; every step advances it, rejected draws included.
struct DepictionRng {
  std::mutex mutex;
  std::uint32_t state = 42;

  std::uint32_t step() {
    // The product can reach about 10^14, so it needs 64 bits. A state from 1 to kModulus - 1 never
    // steps to 0 because the modulus is prime, and the draws rely on that when they subtract 1.
    state = static_cast<std::uint32_t>((std::uint64_t{state} * 48271u) % kModulus);
    return state;
  }

  std::uint64_t uniform_index(std::uint64_t count) {
    // A count of 0 or 1 gives 0 without advancing the state, so a single candidate uses up no
    // draw.
    if (count <= 1) return 0;
    if (count == kRange) return step() - 1u;
    if (count == kModulus) {
      while (true) {
        const std::uint64_t x1 = step();
        const std::uint64_t x2 = step();
        // kRange is twice 1073741823, so the quotient of x2 is 0 or 1 with equal weight.
        // Candidates below kRange come from quotient 0, and kRange itself only from quotient 1
        // with x1 equal to 1, which makes all kModulus values equally likely.
        const std::uint64_t candidate = ((x2 - 1) / 1073741823u) * kRange + (x1 - 1);
        if (candidate <= kRange) return candidate;
      }
    }
    const std::uint64_t scaling = kRange / count;
    while (true) {
      // Splits the draws into count equal buckets and rejects the remainder, which would otherwise
      // bias the result. For count 4, scaling is 536870911, so the offsets 2147483644 and
      // 2147483645 give quotient 4 and are drawn again.
      const std::uint64_t quotient = (step() - 1u) / scaling;
      if (quotient < count) return quotient;
    }
  }

  double uniform_unit() { return static_cast<double>(step() - 1u) / static_cast<double>(kRange); }
};

DepictionRng& rng() {
  static DepictionRng generator;
  return generator;
}

struct SwapCandidate {
  std::uint64_t centre;
  std::uint64_t neighbours[4];
  std::uint64_t bonds[4];
};

// Writes ok only on failure, so the caller sets it to true first; the 0 returned then is also a
// valid atom index and must not be used.
std::uint64_t far_end(const model::Bond& bond, std::uint64_t centre, bool& ok) {
  if (bond.begin.value == centre) return bond.end.value;
  if (bond.end.value == centre) return bond.begin.value;
  ok = false;
  return 0;
}

// Exchanges two neighbours of an acyclic four-connected atom, with
// everything behind them, by mirroring both branches across the line
// through the centre and the two neighbours' midpoint.
std::expected<void, DepictError> swap_degree_four(EmbeddedFragment& fragment,
                                                  const SwapCandidate& swap, DepictionRng& random) {
  auto centre = embedded(fragment, swap.centre);
  if (!centre) return std::unexpected(std::move(centre.error()));
  Point2D d[3];
  for (int i = 0; i < 3; ++i) {
    auto neighbour = embedded(fragment, swap.neighbours[i]);
    if (!neighbour) return std::unexpected(std::move(neighbour.error()));
    d[i] = (*neighbour)->position - (*centre)->position;
  }
  std::uint64_t first = swap.bonds[0];
  std::uint64_t choices[2];
  // Offers the neighbours at right angles to the first, because an opposite pair has its midpoint
  // on the centre and leaves no mirror line. With neighbours at 0, 180, 90 and 270 degrees, d[1]
  // is not perpendicular, so the choices are the bonds at 90 and 270.
  if (std::abs(dot(d[1], d[0])) < 0.001) {
    choices[0] = swap.bonds[1];
    choices[1] = std::abs(dot(d[2], d[0])) < 0.001 ? swap.bonds[2] : swap.bonds[3];
  } else {
    choices[0] = swap.bonds[2];
    choices[1] = swap.bonds[3];
  }
  const std::uint64_t second = random.uniform_unit() > 0.5 ? choices[1] : choices[0];
  const model::TopologyBlock& topology = *fragment.topology;
  std::uint64_t ends[2];
  const std::uint64_t chosen[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    bool ok = true;
    ends[i] = far_end(topology.bonds[chosen[i]], swap.centre, ok);
    if (!ok) return std::unexpected(DepictError(DepictError::CollisionBondInvalid{chosen[i]}));
  }
  const Point2D pivot = (*centre)->position;
  const Point2D mid = 0.5 * (fragment.atoms[ends[0]].position + fragment.atoms[ends[1]].position);
  std::vector<std::uint64_t> moving = branch_atoms(topology, ends[0], swap.centre);
  const std::vector<std::uint64_t> other = branch_atoms(topology, ends[1], swap.centre);
  moving.insert(moving.end(), other.begin(), other.end());
  const LineMirror mirror(pivot, mid);
  for (const std::uint64_t atom : moving) mirror_atom(fragment.atoms[atom], mirror);
  return {};
}

}  // namespace

std::expected<double, DepictError> fragment_density_score(const EmbeddedFragment& fragment) {
  const std::uint64_t n = fragment.topology->atoms.size();
  if (n <= 1) return 0.0;
  // The pairs are visited in the order (1,0), (2,0), (2,1), (3,0), ...; the
  // first pair with an atom outside the fragment is undefined.
  std::vector<Point2D> positions(n);
  std::vector<bool> present(n, false);
  for (const auto& [index, atom] : fragment.atoms) {
    positions[index] = atom.position;
    present[index] = true;
  }
  // Finds the lowest atom index the fragment lacks. If atoms 0, 1 and 3 of 4 are held, the pair
  // reported is (2, 0); if atom 0 is missing, it is (1, 0).
  std::uint64_t missing = 0;
  while (missing < n && present[missing]) ++missing;
  if (missing < n) {
    return std::unexpected(
        DepictError(DepictError::UndefinedSamplingDistance{missing == 0 ? 1u : missing, 0u}));
  }
  double score = 0.0;
  for (std::uint64_t i = 1; i < n; ++i) {
    for (std::uint64_t j = 0; j < i; ++j) {
      const double d = std::hypot(positions[j].x - positions[i].x, positions[j].y - positions[i].y);
      const double d2 = d * d;
      // The cap equals 1 / 0.001, so the score has no jump there, and coincident atoms do not
      // divide by zero.
      score += d2 > 0.001 ? 1.0 / d2 : 1000.0;
    }
  }
  return score;
}

std::uint32_t depiction_rng_state() {
  std::lock_guard lock(rng().mutex);
  return rng().state;
}

void set_depiction_rng_state(std::uint32_t state) {
  std::lock_guard lock(rng().mutex);
  rng().state = state;
}

std::uint64_t depiction_uniform_index(std::uint64_t count) {
  std::lock_guard lock(rng().mutex);
  return rng().uniform_index(count);
}

double depiction_uniform_unit() {
  std::lock_guard lock(rng().mutex);
  return rng().uniform_unit();
}

std::expected<void, DepictError> sample_fragment_flips(EmbeddedFragment& fragment,
                                                       const Coordinate2DParams& params) {
  const model::TopologyBlock& topology = *fragment.topology;
  const core::RingInfo& rings = *fragment.ring_info;
  std::vector<std::uint64_t> flips;
  for (std::uint64_t bond = 0; bond < topology.bonds.size(); ++bond) {
    const model::Bond& row = topology.bonds[bond];
    if (static_cast<std::uint64_t>(row.stereo) > 1 || bond_in_ring(rings, bond)) continue;
    if (fragment.holds(row.begin.value) && fragment.holds(row.end.value)) flips.push_back(bond);
  }
  std::vector<SwapCandidate> swaps;
  if (params.permute_degree_four) {
    for (std::uint64_t atom = 0; atom < topology.atoms.size(); ++atom) {
      const auto row = model::adjacency_neighbors(topology.adjacency, atom);
      if (row.size() != 4 || atom_in_ring(rings, atom)) continue;
      SwapCandidate swap{atom, {}, {}};
      bool movable = true;
      for (std::size_t i = 0; i < 4; ++i) {
        const auto found = fragment.atoms.find(row[i].neighbor.value);
        if (found == fragment.atoms.end() || found->second.fixed) movable = false;
        swap.neighbours[i] = row[i].neighbor.value;
        swap.bonds[i] = row[i].bond.value;
      }
      if (movable) swaps.push_back(swap);
    }
  }
  const std::uint64_t candidates = flips.size() + swaps.size();
  // Returning before the lock means a fragment with nothing to move neither reseeds nor advances
  // the generator.
  if (candidates == 0) return {};
  const std::uint64_t moves = std::min<std::uint64_t>(params.flips_per_sample, candidates);

  DepictionRng& random = rng();
  std::lock_guard lock(random.mutex);
  if (params.sample_seed > 0) {
    // A state equal to the modulus would step to 0 and stay there, so that one seed becomes 1.
    random.state = params.sample_seed == static_cast<std::int32_t>(kModulus)
                       ? 1u
                       : static_cast<std::uint32_t>(params.sample_seed);
  }
  // Fails unless the fragment holds every atom of the molecule, so the moves below can index
  // fragment.atoms without adding entries.
  auto score = fragment_density_score(fragment);
  if (!score) return std::unexpected(std::move(score.error()));
  double best = *score;
  std::map<std::uint64_t, Point2D> best_positions;
  for (const auto& [index, atom] : fragment.atoms) best_positions[index] = atom.position;
  for (std::uint32_t sample = 0; sample < params.samples; ++sample) {
    // After a Ctrl-C the best layout so far stands; the driver fails the
    // layout.
    if (interrupt_requested()) break;
    for (std::uint64_t move = 0; move < moves; ++move) {
      // One index covers both lists: with 3 flips and 2 swaps, r runs from 0 to 4 and r = 4
      // selects swaps[1].
      const std::uint64_t r = random.uniform_index(candidates);
      if (r < flips.size()) {
        if (auto done = flip_about_bond(fragment, flips[r], true); !done) return done;
      } else if (auto done = swap_degree_four(fragment, swaps[r - flips.size()], random); !done) {
        return done;
      }
    }
    auto current = fragment_density_score(fragment);
    if (!current) return std::unexpected(std::move(current.error()));
    // Gains of 0.0001 or less are ignored, so near ties keep the earlier layout: a best of 12.5 is
    // not replaced by 12.49995.
    if (best - *current > 0.0001) {
      best = *current;
      for (const auto& [index, atom] : fragment.atoms) best_positions[index] = atom.position;
    }
  }
  for (const auto& [index, position] : best_positions) fragment.atoms[index].position = position;
  return {};
}

}  // namespace tarvex::depict
