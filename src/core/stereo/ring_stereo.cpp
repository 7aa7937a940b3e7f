/*
 * Finds ring atoms whose chiral tags have meaning relative to one another and keeps a signed list
 * of partners for each. From a tagged candidate the search walks breadth first over ring bonds,
 * pairs the start with every tagged candidate it reaches, then pairs those partners among
 * themselves. Lists and candidate answers live in a RingStereoScratch, so the topology is only
 * read and the results come back as relations and property writes. A list entry is the partner's
 * index plus one, positive for equal tags and negative for different ones.
 */
#include "core/stereo/ring_stereo.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <set>
#include <utility>

#include "core/rings/ring_finding.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::PotentialStereoError;
using Registration = RingStereoScratch::Registration;

// Entries store index plus one in 32 bits, so the highest atom index that fits is one below this
// value.
constexpr std::uint64_t kMaxReference = 2147483647;  // 2^31 - 1
constexpr std::string_view ring_cip_code_key = "_CIPCode";

// An index past the end and an empty row both mean that the atom or bond is in no ring.
bool has_row(const RingRows& rows, std::uint64_t index) {
  return index < rows.size() && !rows[index].empty();
}

// Atoms without a rank read as 0 and therefore tie with each other.
std::uint32_t rank_of(std::span<const std::uint32_t> ranks, std::uint64_t atom) {
  return atom < ranks.size() ? ranks[atom] : 0;
}

// Whether `entry` names an atom of an `atom_count`-atom molecule.
bool names_atom(std::int32_t entry, std::uint64_t atom_count) {
  // In a molecule of 5 atoms, 1 to 5 and -1 to -5 name an atom, while 0 and 6 do not. The
  // magnitude is taken in 64 bits, where negating a 32-bit value cannot overflow.
  if (entry == 0 || entry == std::numeric_limits<std::int32_t>::min()) return false;
  const std::int64_t magnitude = entry < 0 ? -static_cast<std::int64_t>(entry) : entry;
  return static_cast<std::uint64_t>(magnitude - 1) < atom_count;
}

// Undoes the encoding, so -3 gives atom 2. The entry must have passed names_atom first, as 0 would
// wrap round to a huge index.
std::uint64_t named_atom(std::int32_t entry) {
  const std::int64_t magnitude = entry < 0 ? -static_cast<std::int64_t>(entry) : entry;
  return static_cast<std::uint64_t>(magnitude - 1);
}

void store(RingStereoScratch& scratch, std::uint64_t atom, std::vector<std::int32_t> list) {
  // An atom is registered at its first list only. Later calls replace the list, so it yields one
  // write that carries the final content.
  if (!scratch.working[atom]) scratch.registrations.emplace_back(atom, Registration::List);
  scratch.working[atom] = std::move(list);
}

// Atom 4 becomes 5 when the tags are equal and -5 when they differ.
std::expected<std::int32_t, PotentialStereoError> reference_entry(std::uint64_t atom, bool same) {
  if (atom >= kMaxReference) {
    return std::unexpected(PotentialStereoError::InvalidRingStereoReference{
        model::AtomId(atom), static_cast<std::int32_t>(kMaxReference)});
  }
  const auto value = static_cast<std::int32_t>(atom + 1);
  return same ? value : -value;
}

}  // namespace

std::expected<std::vector<std::int32_t>, PotentialStereoError> current_ring_stereo_atoms(
    std::span<const model::Atom> atoms, const RingStereoScratch& scratch, std::uint64_t atom) {
  if (atom >= atoms.size()) {
    return std::unexpected(PotentialStereoError::AtomOutOfRange{model::AtomId(atom), atoms.size()});
  }
  // The working list wins over the stored property because it started as a copy of that property
  // and has gained entries since. The caller gets a copy as well and must call store to keep any
  // change.
  if (atom < scratch.working.size() && scratch.working[atom]) return *scratch.working[atom];
  const model::PropertyValue* value = atoms[atom].body.props.get(ring_stereo_atoms_key);
  if (value == nullptr) return std::vector<std::int32_t>{};
  if (const auto* list = value->if_int_vector()) return *list;
  return std::unexpected(PotentialStereoError::InvalidPropertyKind{
      model::AtomId(atom), ring_stereo_atoms_key, value->kind()});
}

std::expected<bool, PotentialStereoError> is_ring_stereo_candidate(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    const RingInfo& ring_info, std::span<const std::uint32_t> ranks, std::uint64_t atom_index,
    RingStereoScratch& scratch) {
  if (atom_index >= topology.atoms.size() || atom_index >= scratch.memo.size()) {
    return std::unexpected(
        PotentialStereoError::AtomOutOfRange{model::AtomId(atom_index), topology.atoms.size()});
  }
  // A negative memo means the atom has not been decided yet.
  if (scratch.memo[atom_index] >= 0) return scratch.memo[atom_index] == 1;
  const model::Atom& atom = topology.atoms[atom_index];
  if (const model::PropertyValue* stored = atom.body.props.get(ring_stereo_candidate_key)) {
    // An answer already stored on the atom is used as it is and is not registered, so no new write
    // is made for it.
    if (const bool* flag = stored->if_bool()) return *flag;
    return std::unexpected(PotentialStereoError::InvalidPropertyKind{
        model::AtomId(atom_index), ring_stereo_candidate_key, stored->kind()});
  }
  // Caches the answer and registers it, which later turns it into a property write. Returns that
  // bypass this helper leave neither trace.
  const auto remember = [&](bool answer) {
    scratch.memo[atom_index] = answer ? 1 : 0;
    scratch.registrations.emplace_back(atom_index, Registration::Candidate);
    return answer;
  };
  if (!ring_info.initialized || !has_row(ring_info.atom_members, atom_index)) {
    return remember(false);
  }
  const auto row = model::adjacency_neighbors(topology.adjacency, atom_index);
  if (atom.atomic_number == 7) {
    std::int32_t hydrogens = atom.body.explicit_hydrogens;
    if (!atom.body.no_implicit) {
      const std::uint64_t id = atom.id.value;
      const std::int32_t implicit =
          id < implicit_hydrogens.size()
              ? static_cast<std::int8_t>(static_cast<std::uint8_t>(implicit_hydrogens[id] & 0xff))
              : -1;
      if (implicit < 0) {
        return std::unexpected(PotentialStereoError::Valence{
            model::AtomValenceError::ImplicitValenceCacheNotInitialized{atom.id}});
      }
      hydrogens += implicit;
    }
    // A three-coordinate nitrogen inverts unless a small ring or a bridge
    // holds it.
    if (static_cast<std::int64_t>(row.size()) + hydrogens == 3 &&
        !is_atom_in_ring_size(ring_info, atom_index, 3) &&
        !is_bridgehead_atom(topology, atom_index, ring_info)) {
      // A ring nitrogen with two neighbours and one hydrogen ends here, while a quaternary one
      // with four neighbours goes on to the rank test.
      return false;
    }
  }
  std::set<std::uint32_t> ring_ranks;
  std::size_t ring_neighbors = 0;
  std::vector<std::uint64_t> other_neighbors;
  for (const model::AdjacencyEntry& entry : row) {
    // The bond decides, not the neighbour: an atom of another ring joined by a non-ring bond
    // counts as a substituent.
    if (has_row(ring_info.bond_members, entry.bond.value)) {
      ring_ranks.insert(rank_of(ranks, entry.neighbor.value));
      ++ring_neighbors;
    } else {
      other_neighbors.push_back(entry.neighbor.value);
    }
  }
  const std::size_t distinct = ring_ranks.size();
  bool answer = false;
  switch (other_neighbors.size()) {
    case 0:
      // Exactly one tie is wanted. Four ring neighbours ranked 4, 4, 9, 12 qualify with three
      // distinct ranks, but 4, 4, 9, 9 do not; with three ring neighbours, 4, 4, 9 qualifies.
      answer = (ring_neighbors == 4 && distinct == 3) || (ring_neighbors == 3 && distinct == 2);
      break;
    case 1:
      // With one substituent a tie among the ring neighbours is enough: ranks 7 and 7 give one
      // distinct rank for two neighbours.
      answer = distinct < ring_neighbors;
      break;
    case 2:
      // Two substituents must also differ from each other, since equal ones would leave nothing to
      // tell the two faces of the ring apart.
      answer = rank_of(ranks, other_neighbors[0]) != rank_of(ranks, other_neighbors[1]) &&
               distinct != ring_neighbors;
      break;
    default:
      answer = false;
  }
  return remember(answer);
}

std::expected<RingStereoSpecialCases, PotentialStereoError> find_ring_stereo_special_cases(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    const RingInfo& given, std::span<const std::uint32_t> ranks, bool want_relations) {
  // Rings of another kind are replaced by a local set, and the caller's ring_info stays as it was.
  std::optional<RingInfo> built;
  if (!given.initialized || given.find_type != RingFindType::SymmSssr) {
    RingInfo fresh;
    init_ring_info(fresh, RingFindType::NotSearched, topology.atoms.size(), topology.bonds.size());
    if (auto found = fill_symmetrized_sssr_rings(ring_graph_view(topology), fresh, false); !found) {
      return std::unexpected(PotentialStereoError::Ring{std::move(found.error())});
    }
    built = std::move(fresh);
  }
  const RingInfo& rings = built ? *built : given;

  const std::size_t n = topology.atoms.size();
  const auto& atoms = topology.atoms;
  RingStereoScratch scratch(n);
  RingStereoSpecialCases out;
  out.special.assign(n, false);
  // These marks are shared by all starting atoms. An atom reached from one start is not used as a
  // start again, which is why its partners must be linked to each other before moving on.
  std::vector<bool> seen(n, false);
  std::vector<bool> queued(n, false);
  std::vector<bool> bond_seen(topology.bonds.size(), false);
  std::deque<std::uint64_t> queue;

  // Atoms that already carry the CIP property are left out, even with a chiral tag.
  const auto tagged = [&](std::uint64_t a) {
    return atoms[a].body.chiral_tag != model::ChiralTag::Unspecified &&
           !atoms[a].body.props.contains(ring_cip_code_key);
  };

  for (std::uint64_t j = 0; j < n; ++j) {
    if (seen[j] || !tagged(j) || !has_row(rings.atom_members, j)) continue;
    auto candidate =
        is_ring_stereo_candidate(topology, implicit_hydrogens, rings, ranks, j, scratch);
    if (!candidate) return std::unexpected(std::move(candidate.error()));
    if (!*candidate) continue;

    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, j)) {
      if (bond_seen[entry.bond.index()]) continue;
      // All bonds of j are marked before the walk begins, so it cannot come back to j, which is
      // itself marked seen only at the end.
      bond_seen[entry.bond.index()] = true;
      if (has_row(rings.bond_members, entry.bond.value) && !seen[entry.neighbor.index()]) {
        queue.push_back(entry.neighbor.value);
        queued[entry.neighbor.index()] = true;
      }
    }
    std::vector<std::int32_t> list_j;
    if (!queue.empty()) {
      auto current = current_ring_stereo_atoms(atoms, scratch, j);
      if (!current) return std::unexpected(std::move(current.error()));
      // May already hold entries from the stored property, to which new partners are added.
      list_j = std::move(*current);
    }
    const model::ChiralTag tag_j = atoms[j].body.chiral_tag;
    while (!queue.empty()) {
      const std::uint64_t r = queue.front();
      queue.pop_front();
      seen[r] = true;
      if (tagged(r)) {
        auto partner =
            is_ring_stereo_candidate(topology, implicit_hydrogens, rings, ranks, r, scratch);
        if (!partner) return std::unexpected(std::move(partner.error()));
        if (*partner) {
          // Both sides get the same sign. For j = 0 and r = 3 with equal tags, list_j gains 4 and
          // the list of r gains 1; with different tags they gain -4 and -1.
          const bool same = atoms[r].body.chiral_tag == tag_j;
          auto entry_r = reference_entry(r, same);
          if (!entry_r) return std::unexpected(std::move(entry_r.error()));
          list_j.push_back(*entry_r);
          auto list_r = current_ring_stereo_atoms(atoms, scratch, r);
          if (!list_r) return std::unexpected(std::move(list_r.error()));
          auto entry_j = reference_entry(j, same);
          if (!entry_j) return std::unexpected(std::move(entry_j.error()));
          list_r->push_back(*entry_j);
          store(scratch, r, std::move(*list_r));
          out.special[r] = true;
          out.special[j] = true;
        }
      }
      // The walk goes on through untagged atoms too, so partners across a ring or in a fused ring
      // are reached, while a non-ring bond ends it.
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, r)) {
        if (bond_seen[entry.bond.index()]) continue;
        bond_seen[entry.bond.index()] = true;
        const std::uint64_t next = entry.neighbor.value;
        if (has_row(rings.bond_members, entry.bond.value) && !seen[next] && !queued[next]) {
          queue.push_back(next);
          queued[next] = true;
        }
      }
    }
    // Without partners nothing is stored, so j gets no list write.
    if (list_j.empty()) {
      seen[j] = true;
      continue;
    }
    store(scratch, j, list_j);
    // Entries taken from a stored property have not been checked yet, and named_atom below relies
    // on them being in range.
    for (const std::int32_t entry : list_j) {
      if (!names_atom(entry, n)) {
        return std::unexpected(
            PotentialStereoError::InvalidRingStereoReference{model::AtomId(j), entry});
      }
    }
    // Partners of j are partners of each other: same tag relative to j on
    // both means same tag relative to each other.
    for (std::size_t p = 0; p < list_j.size(); ++p) {
      const std::int32_t e = list_j[p];
      const std::uint64_t a = named_atom(e);
      auto list_a = current_ring_stereo_atoms(atoms, scratch, a);
      if (!list_a) return std::unexpected(std::move(list_a.error()));
      for (std::size_t q = p + 1; q < list_j.size(); ++q) {
        const std::int32_t f = list_j[q];
        const std::uint64_t b = named_atom(f);
        // With list_j = {4, -6} the partners are atoms 3 and 5. The signs differ, so atom 3 gains
        // -6 and atom 5 gains -4.
        const std::int32_t sign = (e > 0) == (f > 0) ? 1 : -1;
        // A partner met in the walk already holds its entry for j. An empty list therefore means
        // that the reference came from a stored property and its target has none in return.
        if (list_a->empty()) {
          return std::unexpected(PotentialStereoError::EmptyRingStereoReferences{model::AtomId(a)});
        }
        list_a->push_back(sign * static_cast<std::int32_t>(b + 1));
        auto list_b = current_ring_stereo_atoms(atoms, scratch, b);
        if (!list_b) return std::unexpected(std::move(list_b.error()));
        if (list_b->empty()) {
          return std::unexpected(PotentialStereoError::EmptyRingStereoReferences{model::AtomId(b)});
        }
        list_b->push_back(sign * static_cast<std::int32_t>(a + 1));
        store(scratch, b, std::move(*list_b));
      }
      store(scratch, a, std::move(*list_a));
    }
    seen[j] = true;
  }

  for (std::uint64_t atom = 0; atom < n; ++atom) {
    if (!scratch.working[atom] || scratch.working[atom]->empty()) continue;
    // Checked again here because the lists of other atoms may also have begun with stored entries.
    // A pair shows up once from each side, for instance (0, 3) and (3, 0).
    for (const std::int32_t entry : *scratch.working[atom]) {
      if (!names_atom(entry, n)) {
        return std::unexpected(
            PotentialStereoError::InvalidRingStereoReference{model::AtomId(atom), entry});
      }
      if (want_relations) out.relations.push_back({atom, named_atom(entry), entry > 0});
    }
  }
  if (want_relations) {
    std::sort(out.relations.begin(), out.relations.end());
    // Removes repeats, such as a partner listed in the stored property and then found again by the
    // walk. Sorting first is needed because unique drops adjacent equals only.
    out.relations.erase(std::unique(out.relations.begin(), out.relations.end()),
                        out.relations.end());
  }

  // Values are read now rather than at registration, so each list write holds every entry added
  // since. The writes keep the order in which atoms were first registered.
  for (const auto& [atom, kind] : scratch.registrations) {
    if (kind == Registration::Candidate) {
      out.writes.push_back({atom, ring_stereo_candidate_key,
                            model::PropertyValue::boolean(scratch.memo[atom] == 1), true});
    } else {
      out.writes.push_back({atom, ring_stereo_atoms_key,
                            model::PropertyValue::int_vector(*scratch.working[atom]), true});
    }
  }
  return out;
}

}  // namespace tarvex::core
