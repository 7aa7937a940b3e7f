// The candidate maps of the best-over-maps searches, block by block
// (map_search.hpp): the query of the atoms that count, the hook that keeps
// the search to maps under which the left-out hydrogens still fit, and the
// symmetry classes that refuse hopeless candidates when the match must be
// an isomorphism.
#include "align/map_search.hpp"

#include <algorithm>
#include <atomic>
#include <memory>

#include "search/substruct_search.hpp"

namespace tarvex::align {
namespace {

std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Whether every row lists distinct neighbours other than the atom itself
// and the rows hold each bond twice: a match between two such graphs of
// equal size is then an isomorphism.
bool simple_graph(const model::TopologyBlock& topology) {
  const model::Adjacency& adjacency = topology.adjacency;
  const std::size_t n = topology.atoms.size();
  if (adjacency.offsets.size() != n + 1 || adjacency.entries.size() != 2 * topology.bonds.size()) return false;
  // The row that last named each atom: a repeat within one row is seen in
  // one pass, however long the row.
  std::vector<std::size_t> named_by(n, n);
  for (std::size_t atom = 0; atom < n; ++atom) {
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(adjacency, atom)) {
      const std::uint64_t neighbor = entry.neighbor.value;
      if (neighbor == atom || neighbor >= n || named_by[neighbor] == atom) return false;
      named_by[neighbor] = atom;
    }
  }
  return true;
}

// The same elements on the same rows (neighbours in the same order).
bool same_graph(const model::TopologyBlock& a, const model::TopologyBlock& b) {
  if (a.atoms.size() != b.atoms.size() || a.adjacency.offsets.size() != b.adjacency.offsets.size() ||
      a.adjacency.entries.size() != b.adjacency.entries.size()) {
    return false;
  }
  for (std::size_t atom = 0; atom < a.atoms.size(); ++atom) {
    if (a.atoms[atom].atomic_number != b.atoms[atom].atomic_number) return false;
  }
  for (std::size_t k = 0; k < a.adjacency.offsets.size(); ++k) {
    if (a.adjacency.offsets[k] != b.adjacency.offsets[k]) return false;
  }
  for (std::size_t k = 0; k < a.adjacency.entries.size(); ++k) {
    if (a.adjacency.entries[k].neighbor != b.adjacency.entries[k].neighbor) return false;
  }
  return true;
}

// One refinement round: each atom's class mixed with the sum of its
// neighbours' (a sum, so the order of the row does not count; the classes
// are mixed already, so equal sums of unequal classes are as rare as
// collisions).
void refine(const model::Adjacency& adjacency, const std::vector<std::uint64_t>& classes,
            std::vector<std::uint64_t>& next) {
  for (std::size_t atom = 0; atom < classes.size(); ++atom) {
    std::uint64_t around = 0;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(adjacency, atom)) {
      around += classes[entry.neighbor.value];
    }
    next[atom] = mix(classes[atom] ^ (around * 0x5851f42d4c957f2dULL));
  }
}

std::size_t distinct_count(const std::vector<std::uint64_t>& classes, std::vector<std::uint64_t>& scratch) {
  scratch.assign(classes.begin(), classes.end());
  std::sort(scratch.begin(), scratch.end());
  return static_cast<std::size_t>(std::unique(scratch.begin(), scratch.end()) - scratch.begin());
}

// Symmetry classes of the atoms of both molecules, refined together, when a
// match of the probe in the reference must be an isomorphism of their
// graphs (as many atoms and bonds, no loops or repeated bonds). An
// isomorphism that keeps elements keeps every atom's element, degree and
// neighbourhood at each radius, so a probe atom can only pair with a
// reference atom of the same class: a candidate of another class is
// refused before its subtree is searched. Refusing only candidates that lead
// to no match, the search finds the same matches in the same order. Equal
// mixes of unequal neighbourhoods would merely refuse less.
struct SymmetryClasses {
  std::vector<std::uint64_t> probe;
  std::vector<std::uint64_t> reference;
};

std::optional<SymmetryClasses> symmetry_classes(const model::TopologyBlock& probe,
                                                const model::TopologyBlock& reference) {
  const std::size_t n = probe.atoms.size();
  if (n != reference.atoms.size() || probe.bonds.size() != reference.bonds.size() || !simple_graph(probe)) {
    return std::nullopt;
  }
  // Two copies of one molecule (the common case: conformers read apart)
  // have one set of classes.
  const bool same = &probe == &reference || same_graph(probe, reference);
  if (!same && !simple_graph(reference)) return std::nullopt;
  const auto initial = [](const model::TopologyBlock& topology) {
    std::vector<std::uint64_t> classes(topology.atoms.size());
    for (std::size_t atom = 0; atom < classes.size(); ++atom) {
      const std::uint64_t degree = topology.adjacency.offsets[atom + 1] - topology.adjacency.offsets[atom];
      classes[atom] = mix((std::uint64_t{topology.atoms[atom].atomic_number} << 32) | degree);
    }
    return classes;
  };
  SymmetryClasses out{initial(probe), same ? std::vector<std::uint64_t>{} : initial(reference)};
  std::vector<std::uint64_t> next(n);
  std::vector<std::uint64_t> scratch;
  std::size_t count = distinct_count(out.probe, scratch);
  // Rounds go on while they split classes, up to a radius that separates
  // what a drug's symmetry search needs told apart; a long chain would
  // otherwise take rounds in proportion to its length.
  constexpr std::size_t kMaxRounds = 24;
  for (std::size_t round = 0; round < std::min(n, kMaxRounds); ++round) {
    refine(probe.adjacency, out.probe, next);
    const std::size_t refined = distinct_count(next, scratch);
    if (refined == count) break;
    count = refined;
    out.probe.swap(next);
    if (!same) {
      refine(reference.adjacency, out.reference, next);
      out.reference.swap(next);
    }
  }
  if (same) out.reference = out.probe;
  return out;
}

bool plain_order(model::BondOrder order) {
  return order == model::BondOrder::Single || order == model::BondOrder::Unspecified;
}

// The search over the atoms that count, and what it leaves to the hook and
// the final check: the hydrogens it does not place.
struct SearchPlan {
  model::QueryGraph query;                // the searched atoms, numbered in probe order
  std::vector<std::uint64_t> probe_atom;  // searched atom -> probe atom
  std::vector<std::uint8_t> in_map;       // searched atom -> its pair goes into the maps
  std::size_t map_length = 0;
  // Per probe atom: the hydrogens left out around it, and their class.
  std::vector<std::uint32_t> left_out;
  std::vector<std::uint64_t> left_out_class;
  // Each left-out hydrogen: the searched atom it hangs on, its class, and
  // what the comparison of atoms reads of it.
  struct Hydrogen {
    std::uint64_t neighbour = 0;
    std::uint64_t symmetry_class = 0;
    std::int8_t formal_charge = 0;
    std::uint16_t isotope = 0;
    std::uint8_t radical_electrons = 0;
  };
  std::vector<Hydrogen> hydrogens;
  // Whether the hook's count around each image decides alone that the
  // hydrogens fit: none of them charged, labelled or a radical, no searched
  // hydrogen that could take a reference hydrogen, and no reference
  // hydrogen next to two images.
  bool counted_by_hook = true;
};

// A hydrogen that the search may leave out and place afterwards: one single
// bond, to an atom that is no hydrogen. (A hydrogen bonded to another or
// bridging two atoms is searched like any atom.)
bool hangs_alone(const model::TopologyBlock& topology, const model::QueryGraph& query, std::size_t atom) {
  const model::Atom& row = topology.atoms[atom];
  if (row.atomic_number != 1) return false;
  const auto neighbours = model::adjacency_neighbors(topology.adjacency, atom);
  if (neighbours.size() != 1) return false;
  const std::uint64_t other = neighbours[0].neighbor.value;
  const std::uint64_t bond = neighbours[0].bond.value;
  if (other >= topology.atoms.size() || bond >= query.bonds.size()) return false;
  return topology.atoms[other].atomic_number != 1 && topology.bonds[bond].order == model::BondOrder::Single &&
         query.bonds[bond].predicate_origin == model::PredicateOrigin::CarrierDerived;
}

SearchPlan plan_search(model::QueryGraph query, const model::TopologyBlock& probe,
                       const model::TopologyBlock& reference, bool ignore_hydrogens,
                       const std::optional<SymmetryClasses>& classes) {
  const std::size_t n = probe.atoms.size();
  SearchPlan plan;
  // The hydrogens left out (none unless hydrogens are ignored): a molecule
  // without explicit hydrogens allocates nothing for them.
  std::vector<std::uint8_t> left;
  std::size_t left_count = 0;
  if (ignore_hydrogens && query.atoms.size() == n && probe.adjacency.offsets.size() == n + 1) {
    for (std::size_t atom = 0; atom < n; ++atom) {
      if (!hangs_alone(probe, query, atom)) continue;
      if (left.empty()) left.assign(n, 0);
      left[atom] = 1;
      ++left_count;
    }
  }
  plan.probe_atom.reserve(n - left_count);
  plan.in_map.reserve(n - left_count);
  std::vector<std::uint64_t> searched(left_count == 0 ? 0 : n, 0);
  for (std::size_t atom = 0; atom < n; ++atom) {
    if (left_count != 0) {
      if (left[atom] != 0) continue;
      searched[atom] = plan.probe_atom.size();
    }
    plan.probe_atom.push_back(atom);
    const bool counts = !ignore_hydrogens || probe.atoms[atom].atomic_number != 1;
    plan.in_map.push_back(counts ? 1 : 0);
    plan.map_length += counts ? 1 : 0;
  }
  if (left_count == 0) {
    plan.query = std::move(query);
    return plan;
  }
  plan.left_out.assign(n, 0);
  plan.left_out_class.assign(n, 0);
  for (std::size_t atom = 0; atom < n; ++atom) {
    if (left[atom] == 0) continue;
    const std::uint64_t other = model::adjacency_neighbors(probe.adjacency, atom)[0].neighbor.value;
    const std::uint64_t symmetry_class = classes ? classes->probe[atom] : 0;
    ++plan.left_out[other];
    plan.left_out_class[other] = symmetry_class;
    const model::AtomProperties& body = query.atoms[atom].body;
    const SearchPlan::Hydrogen hydrogen{searched[other], symmetry_class, body.formal_charge,
                                        body.isotope.value_or(0), body.radical_electrons};
    if (hydrogen.formal_charge != 0 || hydrogen.isotope != 0 || hydrogen.radical_electrons != 0) {
      plan.counted_by_hook = false;
    }
    plan.hydrogens.push_back(hydrogen);
  }
  // The query of the searched atoms: the rows of the full one, renumbered.
  plan.query.atoms.reserve(plan.probe_atom.size());
  for (const std::uint64_t atom : plan.probe_atom) {
    model::QueryAtom& row = plan.query.atoms.emplace_back(std::move(query.atoms[atom]));
    row.id = model::AtomId(plan.query.atoms.size() - 1);
  }
  for (model::QueryBond& row : query.bonds) {
    const std::size_t begin = row.bond.begin.index();
    const std::size_t end = row.bond.end.index();
    if (begin >= n || end >= n || left[begin] != 0 || left[end] != 0) continue;
    model::QueryBond& kept = plan.query.bonds.emplace_back(std::move(row));
    kept.bond.id = model::BondId(plan.query.bonds.size() - 1);
    kept.bond.begin = model::AtomId(searched[begin]);
    kept.bond.end = model::AtomId(searched[end]);
    bool stereo_kept = true;
    for (model::AtomId& atom : kept.bond.stereo_atoms) {
      if (atom.index() >= n || left[atom.index()] != 0) {
        stereo_kept = false;
        break;
      }
      atom = model::AtomId(searched[atom.index()]);
    }
    if (!stereo_kept) kept.bond.stereo_atoms.clear();
  }
  plan.query.props = std::move(query.props);
  for (const std::uint64_t atom : plan.probe_atom) {
    if (probe.atoms[atom].atomic_number == 1) plan.counted_by_hook = false;
  }
  for (std::size_t atom = 0; atom < reference.atoms.size() && plan.counted_by_hook; ++atom) {
    if (reference.atoms[atom].atomic_number == 1 && model::adjacency_neighbors(reference.adjacency, atom).size() > 1) {
      plan.counted_by_hook = false;
    }
  }
  return plan;
}

// Whether a reference neighbour may take a left-out hydrogen of the given
// class: a hydrogen, by a bond a single bond matches, of that class when
// classes are in use.
bool takes_hydrogen(const model::TopologyBlock& reference, const model::AdjacencyEntry& entry,
                    std::uint64_t symmetry_class, const std::optional<SymmetryClasses>& classes) {
  const std::uint64_t atom = entry.neighbor.value;
  return reference.atoms[atom].atomic_number == 1 && plain_order(reference.bonds[entry.bond.value].order) &&
         (!classes || classes->reference[atom] == symmetry_class);
}

// And whether it may take this one: the charge, isotope and radical count
// the hydrogen sets must be the reference hydrogen's, as the comparison of
// atoms in the search has it.
bool takes_this_hydrogen(const model::TopologyBlock& reference, const model::AdjacencyEntry& entry,
                         const SearchPlan::Hydrogen& hydrogen, const std::optional<SymmetryClasses>& classes) {
  if (!takes_hydrogen(reference, entry, hydrogen.symmetry_class, classes)) return false;
  const model::AtomProperties& body = reference.atoms[entry.neighbor.value].body;
  return (hydrogen.formal_charge == 0 || body.formal_charge == hydrogen.formal_charge) &&
         (hydrogen.isotope == 0 || body.isotope.value_or(0) == hydrogen.isotope) &&
         (hydrogen.radical_electrons == 0 || body.radical_electrons == hydrogen.radical_electrons);
}

// The exact placement, when the hook's count may not decide it: a matching
// of the left-out hydrogens onto distinct reference hydrogens next to the
// images of their neighbours and outside the image of the searched atoms
// (augmenting paths; a drug's few hydrogens take microseconds).
class HydrogenPlacement {
 public:
  HydrogenPlacement(const SearchPlan& plan, const model::TopologyBlock& reference,
                    const std::optional<SymmetryClasses>& classes)
      : plan_(plan), reference_(reference), classes_(classes) {}

  bool fits(std::span<const std::uint64_t> images) {
    const std::size_t n = reference_.atoms.size();
    if (used_.size() != n) {
      used_.assign(n, 0);
      owner_.assign(n, kNone);
      seen_.assign(n, 0);
    }
    images_ = images;
    for (const std::uint64_t atom : images) used_[atom] = 1;
    bool all = true;
    for (std::size_t h = 0; h < plan_.hydrogens.size() && all; ++h) {
      if (++stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        stamp_ = 1;
      }
      all = place(h);
    }
    for (const std::uint64_t atom : images) used_[atom] = 0;
    for (const std::uint64_t atom : taken_) owner_[atom] = kNone;
    taken_.clear();
    return all;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  bool place(std::size_t h) {
    const SearchPlan::Hydrogen& hydrogen = plan_.hydrogens[h];
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(reference_.adjacency, images_[hydrogen.neighbour])) {
      const std::uint64_t atom = entry.neighbor.value;
      if (used_[atom] != 0 || seen_[atom] == stamp_ || !takes_this_hydrogen(reference_, entry, hydrogen, classes_)) {
        continue;
      }
      seen_[atom] = stamp_;
      if (owner_[atom] == kNone) taken_.push_back(atom);
      if (owner_[atom] == kNone || place(owner_[atom])) {
        owner_[atom] = h;
        return true;
      }
    }
    return false;
  }

  const SearchPlan& plan_;
  const model::TopologyBlock& reference_;
  const std::optional<SymmetryClasses>& classes_;
  std::span<const std::uint64_t> images_;
  std::vector<std::uint8_t> used_;
  std::vector<std::size_t> owner_;
  std::vector<std::uint32_t> seen_;
  std::vector<std::uint64_t> taken_;
  std::uint32_t stamp_ = 0;
};

// A block holds at most this many pairs over all its maps (4 MB), and at
// most this many maps.
constexpr std::size_t kBlockPairs = std::size_t{1} << 18;
constexpr std::size_t kBlockMaps = 8192;

}  // namespace

std::expected<void, AlignmentError> stream_alignment_atom_maps(
    const AlignMolecule& probe, const AlignMolecule& reference,
    const std::optional<std::vector<AlignmentAtomMap>>& atom_maps, std::uint32_t max_matches, bool symmetrize,
    bool ignore_hydrogens, const MapBlockVisitor& visit) {
  if (atom_maps && !atom_maps->empty()) {
    visit(*atom_maps);
    return {};
  }
  auto query = query_graph_from_molecule(*probe.topology);
  if (!query) return std::unexpected(std::move(query.error()));
  if (symmetrize) {
    auto loosened = symmetrize_terminal_groups(std::move(*query), probe);
    if (!loosened) return std::unexpected(std::move(loosened.error()));
    query = std::move(loosened);
  }
  const model::TopologyBlock& pt = *probe.topology;
  const model::TopologyBlock& rt = *reference.topology;
  const std::optional<SymmetryClasses> classes = symmetry_classes(pt, rt);
  const SearchPlan plan = plan_search(std::move(*query), pt, rt, ignore_hydrogens, classes);
  HydrogenPlacement placement(plan, rt, classes);

  // Each match becomes a map in the block the moment the matcher finds it
  // (the matcher keeps none); a full block goes to the visitor, and the
  // search is called off at the limit or when the visitor says so.
  const std::size_t capacity =
      std::clamp<std::size_t>(kBlockPairs / std::max<std::size_t>(1, plan.map_length), 1, kBlockMaps);
  std::vector<AlignmentAtomMap> block;
  std::size_t filled = 0;
  std::uint64_t found = 0;
  bool stopped = false;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const auto deliver = [&] {
    if (filled == 0 || stopped) return;
    stopped = !visit(std::span<const AlignmentAtomMap>(block.data(), filled));
    filled = 0;
    if (stopped) cancel->store(true, std::memory_order_relaxed);
  };
  const std::uint64_t limit = max_matches;
  auto collect = std::make_shared<const search::ExtraFinalCheck>(
      [&](const search::MatchTarget&, std::span<const std::uint64_t> images) {
        if (cancel->load(std::memory_order_relaxed)) return false;
        if (!plan.hydrogens.empty() && !plan.counted_by_hook && !placement.fits(images)) return false;
        if (filled == block.size()) block.emplace_back().reserve(plan.map_length);
        AlignmentAtomMap& map = block[filled++];
        map.clear();
        for (std::size_t q = 0; q < images.size(); ++q) {
          if (plan.in_map[q] != 0) map.emplace_back(plan.probe_atom[q], images[q]);
        }
        ++found;
        if (filled == capacity) deliver();
        if (limit != 0 && found >= limit) cancel->store(true, std::memory_order_relaxed);
        return false;
      });
  search::SubstructMatchParams params;
  params.max_matches = max_matches;
  params.uniquify = false;
  params.recursion_possible = true;
  params.max_recursive_matches = 1000;
  params.num_threads = 1;
  params.extra_final_check = collect;
  if (classes || !plan.hydrogens.empty()) {
    // A candidate of another symmetry class, or one without room for the
    // hydrogens its probe atom leaves out, leads to no map.
    params.extra_atom_check = std::make_shared<const search::ExtraAtomCheck>(
        [&](const model::QueryGraph&, std::size_t searched_atom, std::size_t, const search::MatchTarget&,
            std::size_t target_atom) {
          const std::uint64_t atom = plan.probe_atom[searched_atom];
          if (classes && classes->probe[atom] != classes->reference[target_atom]) return false;
          if (plan.left_out.empty() || plan.left_out[atom] == 0) return true;
          std::uint32_t room = 0;
          for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(rt.adjacency, target_atom)) {
            if (takes_hydrogen(rt, entry, plan.left_out_class[atom], classes) && ++room == plan.left_out[atom]) {
              return true;
            }
          }
          return false;
        });
  }
  params.cancel = cancel;
  const search::MatchTarget target = search::match_target_of(rt, reference.coordinates, reference.ring_info);
  auto searched = search::find_substruct_matches(target, plan.query, params);
  if (!searched && !cancel->load()) {
    return std::unexpected(AlignmentError(AlignmentError::Matching{std::move(searched.error())}));
  }
  deliver();
  if (found == 0) return std::unexpected(AlignmentError(AlignmentError::NoSubstructureMatch{}));
  return {};
}

std::expected<std::vector<AlignmentAtomMap>, AlignmentError> enumerate_alignment_atom_maps(
    const AlignMolecule& probe, const AlignMolecule& reference,
    const std::optional<std::vector<AlignmentAtomMap>>& atom_maps, std::uint32_t max_matches,
    bool symmetrize, bool ignore_hydrogens) {
  std::vector<AlignmentAtomMap> maps;
  auto streamed = stream_alignment_atom_maps(probe, reference, atom_maps, max_matches, symmetrize,
                                             ignore_hydrogens, [&](std::span<const AlignmentAtomMap> block) {
                                               maps.insert(maps.end(), block.begin(), block.end());
                                               return true;
                                             });
  if (!streamed) return std::unexpected(std::move(streamed.error()));
  return maps;
}

}  // namespace tarvex::align
