/*
 * Gives each atom a signed 32-bit sort key and uses the keys to decide which neighbours a growing
 * 2D fragment places next. `depiction_rank_key` computes a key, `RankCache` can keep it, and
 * `rank_into` sorts by it for both the public sort and the pending lists.
 * `update_pending_neighbours` refreshes one embedded atom and only appends to the attach points;
 * `rebuild_attach_points` repeats it for the whole fragment and then sorts them. Failures travel
 * as `RankError` until the fragment functions convert them to the layout's error.
 */
#include "depict/depiction_rank.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/values/property_numeric.hpp"

namespace tarvex::depict {

namespace {

constexpr std::string_view kCipRank = "_CIPRank";
constexpr std::string_view kChiralAtomRank = "_ChiralAtomRank";

RankError rank_error(RankError::Kind kind, std::uint64_t atom, std::uint64_t count) {
  RankError error;
  error.kind = kind;
  error.atom = atom;
  error.count = count;
  return error;
}

// A stored rank property read as an unsigned 32-bit value, if present.
std::expected<std::optional<std::uint32_t>, RankError> rank_property(const model::Atom& row,
                                                                      std::uint64_t atom,
                                                                      std::string_view key) {
  const model::PropertyValue* value = row.body.props.get(key);
  // A missing property is a normal result and lets the caller fall back; only a stored value that
  // cannot be read as 32 bits is an error.
  if (value == nullptr) return std::nullopt;
  auto number = core::property_value_as_u32(*value);
  if (!number) {
    RankError error = rank_error(RankError::Kind::InvalidRankProperty, atom, 0);
    error.key = key;
    error.source = std::move(number.error());
    return std::unexpected(std::move(error));
  }
  return *number;
}

bool contains(const std::vector<std::uint64_t>& list, std::uint64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

DepictError to_depict_error(const RankError& error) {
  switch (error.kind) {
    case RankError::Kind::AtomCountTooLarge:
      return DepictError(DepictError::AtomCountTooLarge{error.count});
    case RankError::Kind::AtomOutOfRange:
      return atom_out_of_range(error.atom, error.count);
    case RankError::Kind::InvalidRankProperty:
      // `source` is dereferenced without a test, so whoever creates this kind must set it, as
      // `rank_property` does.
      return DepictError(DepictError::InvalidRankProperty{error.atom, error.key, *error.source});
    case RankError::Kind::TooFewGeometryNeighbours:
      break;
  }
  return DepictError(DepictError::GeometryNotEnoughNeighbors{error.atom, error.count});
}

std::uint64_t atom_degree(const model::TopologyBlock& topology, std::uint64_t atom) {
  return model::adjacency_neighbors(topology.adjacency, atom).size();
}

std::int32_t element_degree_rank(const model::TopologyBlock& topology, std::uint64_t atom) {
  const std::uint8_t z = topology.atoms[atom].atomic_number;
  // An 8-bit atomic number gives at most 25500, so 100000 puts hydrogen behind all other elements.
  // A carbon with three neighbours yields 603, a hydrogen with one 100001.
  const std::uint32_t element = z == 1 ? 100000u : 100u * z;
  return static_cast<std::int32_t>(element + static_cast<std::uint32_t>(atom_degree(topology, atom)));
}

std::expected<std::int32_t, RankError> depiction_rank_key(const model::TopologyBlock& topology,
                                                          std::uint64_t atom) {
  const std::uint64_t n = topology.atoms.size();
  if (n > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(rank_error(RankError::Kind::AtomCountTooLarge, 0, n));
  }
  if (atom >= n) return std::unexpected(rank_error(RankError::Kind::AtomOutOfRange, atom, n));
  const model::Atom& row = topology.atoms[atom];
  auto cip = rank_property(row, atom, kCipRank);
  if (!cip) return std::unexpected(std::move(cip.error()));
  // This returns before the chiral rank is read, so an unreadable "_ChiralAtomRank" does not fail
  // an atom that has a "_CIPRank".
  if (*cip) return static_cast<std::int32_t>(**cip);
  auto chiral = rank_property(row, atom, kChiralAtomRank);
  if (!chiral) return std::unexpected(std::move(chiral.error()));
  const auto n32 = static_cast<std::uint32_t>(n);
  // Subtracting makes a higher chiral rank sort earlier: with 10 atoms, rank 4 gives base 6 and
  // rank 7 gives base 3.
  const std::uint32_t base = *chiral ? n32 - **chiral : static_cast<std::uint32_t>(atom);
  const std::uint32_t z = row.atomic_number;
  const std::uint32_t element = z == 1 ? 100000u : 100u * z;
  const auto degree = static_cast<std::uint32_t>(atom_degree(topology, atom));
  // Multiplying by the atom count leaves room for an index as the last criterion. In a molecule of
  // 10 atoms, a carbon of degree 3 at index 4 gets 603 * 10 + 4 = 6034. The arithmetic is unsigned
  // so that overflow wraps instead of being undefined.
  return static_cast<std::int32_t>((element + degree) * n32 + base);
}

// The topology is borrowed and must outlive the cache; kept keys do not follow later changes to
// it. `known_` is separate because 0 is also a possible key.
RankCache::RankCache(const model::TopologyBlock& topology)
    : topology_(&topology), keys_(topology.atoms.size(), 0), known_(topology.atoms.size(), false) {}

std::expected<std::int32_t, RankError> RankCache::key(std::uint64_t atom) {
  if (atom < known_.size() && known_[atom]) return keys_[atom];
  auto key = depiction_rank_key(*topology_, atom);
  if (key && atom < known_.size()) {
    keys_[atom] = *key;
    known_[atom] = true;
  }
  return key;
}

namespace {

// The atoms sorted by depiction order into `sorted`, through the thread's
// keyed rows.
std::expected<void, RankError> rank_into(const model::TopologyBlock& topology,
                                         std::span<const std::uint64_t> atoms, RankCache* cache,
                                         std::vector<std::uint64_t>& sorted) {
  const std::uint64_t n = topology.atoms.size();
  // Tested here as well, so an oversized molecule fails even when the list of atoms is empty.
  if (n > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(rank_error(RankError::Kind::AtomCountTooLarge, 0, n));
  }
  thread_local std::vector<std::pair<std::int32_t, std::uint64_t>> keyed;
  keyed.clear();
  for (const std::uint64_t atom : atoms) {
    auto key = cache != nullptr ? cache->key(atom) : depiction_rank_key(topology, atom);
    if (!key) return std::unexpected(std::move(key.error()));
    keyed.emplace_back(*key, atom);
  }
  // Pairs compare by key first and atom index second, which makes the order independent of the
  // input order.
  std::sort(keyed.begin(), keyed.end());
  // Cleared only once all keys are known, so a failure leaves the caller's previous list
  // untouched.
  sorted.clear();
  for (const auto& [key, atom] : keyed) sorted.push_back(atom);
  // The buffer lives as long as the thread; one very large call should not hold its memory for
  // good.
  if (keyed.capacity() > (std::size_t{1} << 16)) keyed = {};
  return {};
}

}  // namespace

std::expected<std::vector<std::uint64_t>, RankError> rank_atoms_for_depiction(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms,
    RankCache* cache) {
  std::vector<std::uint64_t> sorted;
  sorted.reserve(atoms.size());
  if (auto done = rank_into(topology, atoms, cache, sorted); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return sorted;
}

std::expected<void, DepictError> update_pending_neighbours(EmbeddedFragment& fragment,
                                                           std::uint64_t atom) {
  const model::TopologyBlock& topology = *fragment.topology;
  const std::uint64_t n = topology.atoms.size();
  if (atom >= n) return std::unexpected(atom_out_of_range(atom, n));
  auto record = embedded(fragment, atom);
  if (!record) return std::unexpected(std::move(record.error()));

  const auto row = model::adjacency_neighbors(topology.adjacency, atom);
  thread_local std::vector<std::uint64_t> unplaced;
  unplaced.clear();
  for (const model::AdjacencyEntry& entry : row) {
    if (!fragment.holds(entry.neighbor.value)) unplaced.push_back(entry.neighbor.value);
  }
  std::vector<std::uint64_t>& pending = (*record)->pending;
  // An atom with nothing left to place is not removed from the attach points here;
  // `rebuild_attach_points` drops it by starting from an empty list.
  if (unplaced.empty()) {
    pending.clear();
  } else if (unplaced.size() < 3 || row.size() < 4) {
    // Fewer than three atoms to place, or fewer than four neighbours in total, take plain rank
    // order.
    if (auto sorted = rank_into(topology, unplaced, fragment.ranks, pending); !sorted) {
      return std::unexpected(to_depict_error(sorted.error()));
    }
  } else {
    // Around a crowded centre the neighbours alternate sides: the ranked
    // list has its third-last and second-last entries exchanged and starts
    // after the last embedded neighbour.
    std::optional<std::uint64_t> placed;
    // With several embedded neighbours, the last one in adjacency order becomes the reference.
    for (const model::AdjacencyEntry& entry : row) {
      if (!contains(unplaced, entry.neighbor.value)) placed = entry.neighbor.value;
    }
    std::vector<std::uint64_t> list = unplaced;
    if (placed) list.push_back(*placed);
    if (list.size() < 4) {
      return std::unexpected(to_depict_error(
          rank_error(RankError::Kind::TooFewGeometryNeighbours, atom, 3)));
    }
    auto sorted = rank_atoms_for_depiction(topology, list, fragment.ranks);
    if (!sorted) return std::unexpected(to_depict_error(sorted.error()));
    list = std::move(*sorted);
    // Ranked atoms 2, 5, 7, 9 become 2, 7, 5, 9. If 7 is the embedded reference, the pending list
    // starts behind it and wraps round to 5, 9, 2, leaving 7 itself out.
    std::swap(list[list.size() - 3], list[list.size() - 2]);
    if (placed) {
      const auto at = std::find(list.begin(), list.end(), *placed);
      pending.assign(at + 1, list.end());
      pending.insert(pending.end(), list.begin(), at);
    } else {
      pending = std::move(list);
    }
  }
  if (unplaced.capacity() > (std::size_t{1} << 16)) unplaced = {};
  // The membership test keeps repeated updates from listing an atom twice.
  if (!pending.empty() && !contains(fragment.attach_points, atom)) {
    fragment.attach_points.push_back(atom);
  }
  return {};
}

std::expected<void, DepictError> rebuild_attach_points(EmbeddedFragment& fragment) {
  fragment.attach_points.clear();
  // The update changes records but adds no atoms, so the iteration stays valid. An error returns
  // at once, with the attach points only partly refilled.
  for (const auto& [index, atom] : fragment.atoms) {
    if (auto done = update_pending_neighbours(fragment, index); !done) return done;
  }
  // The loop collected the points in ascending atom index, so they still need sorting by rank.
  auto sorted =
      rank_atoms_for_depiction(*fragment.topology, fragment.attach_points, fragment.ranks);
  if (!sorted) return std::unexpected(to_depict_error(sorted.error()));
  fragment.attach_points = std::move(*sorted);
  return {};
}

}  // namespace tarvex::depict
