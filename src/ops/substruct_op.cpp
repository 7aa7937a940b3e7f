#include "ops/substruct_op.hpp"

#include <algorithm>
#include <utility>

#include "base/prefetch.hpp"
#include "core/rings/ring_info.hpp"
#include "search/substruct_search.hpp"
#include "search/target_summary.hpp"

namespace tarvex::ops {
namespace {

using search::SubstructError;

std::expected<std::optional<search::MatchResult>, SubstructError> first_of(
    std::expected<std::vector<search::MatchResult>, SubstructError> matches) {
  if (!matches) return std::unexpected(std::move(matches.error()));
  if (matches->empty()) return std::optional<search::MatchResult>();
  return std::optional<search::MatchResult>(std::move(matches->front()));
}

}  // namespace

std::optional<search::ValenceCachesView> cached_valences(const Molecule& molecule) {
  const DerivedCache& derived = molecule.derived();
  if ((derived.validity & derived::valence) == 0 || !derived.valence_cache) return std::nullopt;
  const ValenceCache& cache = *derived.valence_cache;
  // The cache keeps the values unsigned; read as signed, a value beyond the
  // signed range counts as not computed.
  return search::ValenceCachesView{
      {reinterpret_cast<const std::int32_t*>(cache.explicit_valence.data()),
       cache.explicit_valence.size()},
      {reinterpret_cast<const std::int32_t*>(cache.implicit_hydrogens.data()),
       cache.implicit_hydrogens.size()}};
}

const core::RingInfo* cached_ring_info(const Molecule& molecule) {
  const DerivedCache& derived = molecule.derived();
  if ((derived.validity & derived::ring_info) == 0) return nullptr;
  return derived.ring_info.get();
}

search::MatchTarget match_target_of_molecule(const Molecule& molecule) {
  return search::match_target_of(molecule.topology(), &molecule.coordinates(),
                                 cached_ring_info(molecule), cached_valences(molecule));
}

SearchSummarySlot::~SearchSummarySlot() {
  const std::uintptr_t value = value_.load(std::memory_order_acquire);
  if (value != 0) search::SearchSummaryDelete{}(reinterpret_cast<const search::SearchSummary*>(value));
}

const search::SearchSummary* SearchSummarySlot::get() const noexcept {
  return reinterpret_cast<const search::SearchSummary*>(value_.load(std::memory_order_acquire));
}

const search::SearchSummary* SearchSummarySlot::keep(const search::SearchSummary* made) const noexcept {
  std::uintptr_t value = 0;
  if (value_.compare_exchange_strong(value, reinterpret_cast<std::uintptr_t>(made),
                                     std::memory_order_acq_rel)) {
    return made;
  }
  search::SearchSummaryDelete{}(made);
  return reinterpret_cast<const search::SearchSummary*>(value);
}

namespace {

// The summary to borrow for a search of the molecule: the kept one, or one
// built and kept now; null for a molecule without ring information or
// valences, which summarizes for itself. A screen reads each molecule and
// tests it against a few patterns, so the summary is kept from the first
// search on rather than built again by the second.
const search::SearchSummary* summary_to_borrow(const Molecule& molecule,
                                               const search::MatchTarget& target) {
  const SearchSummarySlot& slot = molecule.blocks()->search_summary;
  if (const search::SearchSummary* kept = slot.get()) return kept;
  if (target.ring_info == nullptr || !target.valence_caches) return nullptr;
  search::SearchSummaryPtr made =
      search::SearchSummary::build(molecule.topology(), target.ring_info, &*target.valence_caches);
  return slot.keep(made.release());
}

// A molecule's first search reads its atom, bond and adjacency rows, its
// valence caches and its ring tables, each in a block of its own. Over many
// freshly read molecules every one of them is out of cache, and read in
// turn they miss one after another; asked for here, they load side by side
// while the search sets up. The lines are asked for in the order their
// addresses become known: the derived cache and the atom rows the value
// points at, then the rows the topology block and the derived cache point
// at, then the ring tables. A molecule with a kept summary has been
// searched: it asks only for the derived cache and its first atom rows.
void prefetch_first_search(const Molecule& molecule) {
  const DerivedCache* derived = &molecule.derived();
  // Three lines hold any placement of a cache of at most two lines.
  static_assert(sizeof(DerivedCache) <= 128);
  const auto* derived_bytes = reinterpret_cast<const char*>(derived);
  __builtin_prefetch(derived_bytes);
  __builtin_prefetch(derived_bytes + 64);
  __builtin_prefetch(derived_bytes + sizeof(DerivedCache) - 1);
  // The atom rows' first lines go before the test for a kept summary, whose
  // line may itself be a miss; the rest only for a first search.
  constexpr std::size_t kLeadBytes = 8 * 64;
  const auto* atom_rows = reinterpret_cast<const char*>(molecule.first_atom_row());
  const std::size_t atom_bytes = molecule.atom_count_at_hand() * sizeof(model::Atom);
  base::prefetch_lines(atom_rows, std::min(atom_bytes, kLeadBytes));
  const model::TopologyBlock& topology = molecule.topology();
  if (molecule.blocks()->search_summary.get() != nullptr) return;
  if (atom_bytes > kLeadBytes) base::prefetch_lines(atom_rows + kLeadBytes, atom_bytes - kLeadBytes);
  base::prefetch_lines(topology.bonds.data(), topology.bonds.size() * sizeof(model::Bond));
  base::prefetch_lines(topology.adjacency.offsets.data(),
                       topology.adjacency.offsets.size() * sizeof(std::uint64_t));
  base::prefetch_lines(topology.adjacency.entries.data(),
                       topology.adjacency.entries.size() * sizeof(model::AdjacencyEntry));
  if (derived->valence_cache) {
    const ValenceCache& valences = *derived->valence_cache;
    base::prefetch_lines(valences.explicit_valence.data(),
                         valences.explicit_valence.size() * sizeof(std::uint32_t));
    base::prefetch_lines(valences.implicit_hydrogens.data(),
                         valences.implicit_hydrogens.size() * sizeof(std::uint32_t));
  }
  const core::RingInfo* rings = derived->ring_info.get();
  if (rings == nullptr) return;
  // The tables' blocks give their lengths only once loaded: two lines of
  // each hold a drug-sized molecule's rows.
  constexpr std::size_t kTableBytes = 128;
  for (const core::RingRows* table :
       {&rings->atom_members, &rings->bond_members, &rings->atom_rings, &rings->bond_rings,
        &rings->atom_ring_families, &rings->bond_ring_families}) {
    if (const auto* block = static_cast<const char*>(table->block_address())) {
      __builtin_prefetch(block);
      __builtin_prefetch(block + kTableBytes / 2);
    }
  }
}

}  // namespace

const search::SearchSummary* kept_search_summary(const Molecule& molecule) {
  return molecule.blocks()->search_summary.get();
}

search::PreparedTarget prepared_target_of_molecule(const Molecule& molecule,
                                                   const search::MatchTarget& target) {
  search::PreparedTarget prepared = search::PreparedTarget::borrowing(
      target.ring_info, target.topology->adjacency, target.valence_caches);
  if (const search::SearchSummary* summary = summary_to_borrow(molecule, target)) {
    prepared.use_summary(*summary);
  } else {
    prepared.summarize(*target.topology);
  }
  return prepared;
}

std::expected<std::vector<search::MatchResult>, SubstructError> substruct_matches_op(
    const Molecule& molecule, const model::QueryGraph& query,
    const search::SubstructMatchParams& params) {
  const search::MatchTarget target = match_target_of_molecule(molecule);
  if (target.ring_info != nullptr) {
    auto prepared = search::prepare_match_target(molecule.topology(), *target.ring_info,
                                                 target.valence_caches,
                                                 summary_to_borrow(molecule, target));
    if (!prepared) return std::unexpected(SubstructError::QueryContext{std::move(prepared.error())});
    return search::find_substruct_matches_prepared(target, query, params, *prepared);
  }
  return search::find_substruct_matches(target, query, params);
}

std::expected<std::optional<search::MatchResult>, SubstructError> substruct_match_op(
    const Molecule& molecule, const model::QueryGraph& query) {
  search::SubstructMatchParams params;
  params.max_matches = 1;
  return first_of(substruct_matches_op(molecule, query, params));
}

std::expected<std::optional<search::MatchResult>, SubstructError> substruct_match_with_params_op(
    const Molecule& molecule, const model::QueryGraph& query,
    const search::SubstructMatchParams& params) {
  return first_of(substruct_matches_op(molecule, query, params));
}

namespace {

// Runs `search` over the prepared target substruct_matches_op searches: from
// the cached ring information (checked) when the molecule holds it, else
// borrowed as it is. Blocks whose tables passed the check borrow them, and
// the kept summary, in place, without checking again; without valence
// caches the check computes them, so it runs every time.
template <class Search>
auto with_prepared_target(const Molecule& molecule, const search::MatchTarget& target,
                          Search search) -> decltype(search(std::declval<const search::PreparedTarget&>())) {
  if (target.ring_info == nullptr) return search(search::borrowed_prepared_target(target));
  const SearchSummarySlot& slot = molecule.blocks()->search_summary;
  const search::SearchSummary* summary = summary_to_borrow(molecule, target);
  if (target.valence_caches && summary != nullptr) {
    if (!slot.target_checked()) {
      auto checked =
          search::check_match_target(molecule.topology(), *target.ring_info, target.valence_caches);
      if (!checked) return std::unexpected(SubstructError::QueryContext{std::move(checked.error())});
      slot.mark_target_checked();
    }
    const search::PreparedTarget prepared = search::PreparedTarget::borrowing(
        target.ring_info, target.topology->adjacency, target.valence_caches, *summary);
    return search(prepared);
  }
  auto prepared = search::prepare_match_target(molecule.topology(), *target.ring_info,
                                               target.valence_caches, summary);
  if (!prepared) return std::unexpected(SubstructError::QueryContext{std::move(prepared.error())});
  return search(*prepared);
}

}  // namespace

std::expected<std::vector<search::MatchResult>, SubstructError> compiled_matches_op(
    const Molecule& molecule, const search::CompiledQuery& query,
    const search::SubstructMatchParams& params) {
  const search::MatchTarget target = match_target_of_molecule(molecule);
  return with_prepared_target(molecule, target, [&](const search::PreparedTarget& prepared) {
    return search::substruct_matches_compiled(target, query, params, &prepared);
  });
}

std::expected<std::optional<search::MatchResult>, SubstructError> compiled_match_op(
    const Molecule& molecule, const search::CompiledQuery& query) {
  search::SubstructMatchParams params;
  params.max_matches = 1;
  return first_of(compiled_matches_op(molecule, query, params));
}

std::expected<bool, SubstructError> compiled_match_exists_op(const Molecule& molecule,
                                                             const search::CompiledQuery& query) {
  // The default parameters limited to one match, made once.
  static const search::SubstructMatchParams kFirst = [] {
    search::SubstructMatchParams params;
    params.max_matches = 1;
    return params;
  }();
  // The screen reads neither the coordinates nor the stereo groups: they
  // join the target only when the search over the rows runs, so a screened
  // molecule never loads the lines that locate them.
  prefetch_first_search(molecule);
  search::MatchTarget target;
  target.topology = &molecule.topology();
  target.ring_info = cached_ring_info(molecule);
  target.valence_caches = cached_valences(molecule);
  return with_prepared_target(
      molecule, target,
      [&](const search::PreparedTarget& prepared) -> std::expected<bool, SubstructError> {
        if (const auto screened = search::screened_match_exists(target, query, kFirst, prepared)) {
          return *screened;
        }
        target.coordinates = &molecule.coordinates();
        target.stereo_groups = molecule.topology().stereo_groups;
        return search::searched_match_exists(target, query, kFirst, prepared);
      });
}

std::expected<std::vector<search::MatchResult>, search::SearchError> substruct_matches_compiled_op(
    const Molecule& molecule, const search::CompiledQuery& query) {
  const search::MatchTarget target = match_target_of_molecule(molecule);
  const search::SubstructMatchParams params;
  std::optional<search::PreparedTarget> prepared;
  if (target.ring_info != nullptr) {
    auto made = search::prepare_match_target(molecule.topology(), *target.ring_info,
                                             target.valence_caches,
                                             summary_to_borrow(molecule, target));
    if (!made) {
      return std::unexpected(
          search::SearchError::Substruct{SubstructError::QueryContext{std::move(made.error())}});
    }
    prepared.emplace(std::move(*made));
  }
  auto matches = search::substruct_matches_compiled(target, query, params,
                                                    prepared ? &*prepared : nullptr);
  if (!matches) return std::unexpected(search::SearchError::Substruct{std::move(matches.error())});
  return std::move(*matches);
}

}  // namespace tarvex::ops
