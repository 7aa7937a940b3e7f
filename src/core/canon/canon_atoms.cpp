#include "core/canon/canon_atoms.hpp"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/rings/ring_finding.hpp"

namespace tarvex::core {
namespace {

using errors::CanonicalRankError;

constexpr std::string_view kRingStereoAtoms = "_ringStereoAtoms";

bool is_tetrahedral_cw_ccw(model::ChiralTag tag) {
  return tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw;
}

bool is_ring_stereo(const model::Atom& atom) {
  return is_tetrahedral_cw_ccw(atom.body.chiral_tag) && atom.body.props.contains(kRingStereoAtoms);
}

bool selected(std::span<const std::uint8_t> mask, std::uint64_t index) {
  return index < mask.size() && mask[index] != 0;
}

// Makes a record fresh in place, as a default record with the room of its
// lists kept: built anew and moved over, a record costs more than the rest
// of its preparation.
void reset_record(CanonAtom& atom) {
  atom.atom = nullptr;
  atom.index = 0;
  atom.index_cell = nullptr;
  atom.degree = 0;
  atom.total_hs = 0;
  atom.atomic_number = 0;
  atom.isotope = 0;
  atom.formal_charge = 0;
  atom.chiral_tag = model::ChiralTag::Unspecified;
  atom.atom_map = 0;
  atom.stereo_group = 0;
  atom.stereo_group_kind = 0;
  atom.stereo_group_members = {};
  atom.stereo_group_order = -1;
  atom.stereo_group_order_cell = nullptr;
  atom.free_orientation = false;
  atom.in_play = true;
  atom.in_ring = false;
  atom.has_ring_nbr = false;
  atom.is_ring_stereo_atom = false;
  atom.neighbor_ids = {};
  atom.neighbor_offset = 0;
  atom.cut_neighbor_position = -1;
  atom.symbol = nullptr;
  atom.bonds.clear();
  atom.ring_level_counts.clear();
  atom.ring_revisit_counts.clear();
}

// The holder of a bond whose stereo needs no controlling atoms, as
// make_bond_holder gives it, pushed without a result to unwrap.
bool push_plain_holder(std::vector<BondHolder>& holders, const model::Bond& row,
                       std::uint64_t bond, std::uint64_t other_atom, bool include_chirality) {
  if (include_chirality) {
    switch (row.stereo) {
      case model::BondStereo::Cis:
      case model::BondStereo::Trans:
      case model::BondStereo::AtropCw:
      case model::BondStereo::AtropCcw:
        return false;
      default:
        break;
    }
  }
  BondHolder& holder = holders.emplace_back();
  holder.bond_type = row.is_aromatic ? model::BondOrder::Aromatic : row.order;
  holder.neighbor = other_atom;
  holder.bond = bond;
  if (include_chirality) holder.stereo = row.stereo;
  return true;
}

// A holder's type and stereo as one number, ordered as the plain holder
// order reads them.
std::uint64_t type_and_stereo(const BondHolder& holder) {
  return model::code(holder.bond_type) << 32 | model::code(holder.stereo);
}

// Moves the plain holder just pushed left past every holder below it, as
// `settle_last_bond_holder` does: while every neighbour class is still 0, a
// plain holder compares with any other by type and stereo alone.
[[gnu::noinline]] void move_plain_holder_left(std::vector<BondHolder>& holders) {
  std::size_t j = holders.size() - 1;
  const std::uint64_t key = type_and_stereo(holders[j]);
  BondHolder moving = std::move(holders[j]);
  do {
    holders[j] = std::move(holders[j - 1]);
    --j;
  } while (j > 0 && type_and_stereo(holders[j - 1]) < key);
  holders[j] = std::move(moving);
}

// Settles a plain holder just pushed (see `settle_last_bond_holder`) only
// when the holder before it is below it: with every neighbour class still
// 0, by type and then stereo. Most holders arrive in order.
[[gnu::always_inline]] inline void settle_plain_holder(std::vector<BondHolder>& holders) {
  const std::size_t count = holders.size();
  if (count < 2) return;
  if (type_and_stereo(holders[count - 2]) < type_and_stereo(holders[count - 1])) {
    move_plain_holder_left(holders);
  }
}

struct NeighborFillRows {
  std::vector<std::uint64_t> fill;
  // Each atom's adjacency row length, read once per atom rather than at
  // both ends of every bond.
  std::vector<std::uint64_t> row_size;
  // Whether each atom row is a ring-stereo atom, read once per row rather
  // than once per neighbour that asks.
  std::vector<std::uint8_t> ring_stereo;
  void release_large_rows() { release_if_large(fill, row_size, ring_stereo); }
};

}  // namespace

CanonCompareFlags canon_compare_flags(const CanonRankOptions& options) {
  CanonCompareFlags flags;
  flags.use_isotopes = options.include_isotopes;
  flags.use_chirality = options.include_chirality;
  flags.use_ring_stereo = options.ring_stereo_gate
                              ? (options.include_chirality && options.chirality_pass)
                              : options.include_chirality;
  flags.use_atom_maps = options.include_atom_maps;
  flags.use_non_stereo_ranks = options.use_non_stereo_ranks;
  flags.use_chiral_presence = options.include_chiral_presence;
  flags.use_dummy_atom_maps = true;
  return flags;
}

std::uint64_t CanonRankContext::ring_count_of(std::uint64_t atom) const {
  const RingInfo& info = rings();
  return atom < info.atom_members.size() ? info.atom_members[atom].size() : 0;
}

std::expected<CanonRankContext, CanonRankError> build_canon_atoms_from_rows(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, const ValenceRows& valences, const RingInfo* ring_info,
    std::optional<std::span<const std::uint8_t>> atom_mask) {
  const std::uint64_t n = atoms.size();
  const std::uint64_t m = bonds.size();
  if (valences.explicit_valence.size() != n || valences.implicit_hydrogens.size() != n) {
    return std::unexpected(CanonicalRankError::PreparedValenceLength{
        n, valences.explicit_valence.size(), valences.implicit_hydrogens.size()});
  }
  for (std::uint64_t k = 0; k < n; ++k) {
    if (atom_mask && !selected(*atom_mask, k)) continue;
    const model::Atom& atom = atoms[k];
    const std::uint64_t id = atom.id.value;
    if (id >= n || valences.explicit_valence[id] < 0 ||
        (!atom.body.no_implicit && valences.implicit_hydrogens[id] < 0)) {
      return std::unexpected(CanonicalRankError::PreparedValenceInvalid{k});
    }
  }
  CanonRankContext context;
  context.atoms = atoms;
  context.bonds = bonds;
  context.adjacency = &adjacency;
  context.valences = &valences;
  if (ring_info != nullptr &&
      (ring_info->atom_members.size() > n || ring_info->bond_members.size() > m)) {
    return std::unexpected(CanonicalRankError::PreparedRingLength{
        n, ring_info->atom_members.size(), m, ring_info->bond_members.size()});
  }
  if (ring_info != nullptr && ring_info->initialized &&
      ring_info->find_type != RingFindType::NotSearched) {
    context.borrowed_rings = ring_info;
    return context;
  }
  auto found = find_rings_fast(RingGraphView{n, bonds, &adjacency});
  if (!found) return std::unexpected(CanonicalRankError::RingFinding{std::move(found.error())});
  context.owned_rings = std::move(*found);
  return context;
}

std::expected<CanonRankContext, CanonRankError> build_canon_atoms(
    const model::TopologyBlock& topology, const ValenceRows& valences, const RingInfo* ring_info,
    std::optional<std::span<const std::uint8_t>> atom_mask) {
  return build_canon_atoms_from_rows(topology.atoms, topology.bonds, topology.adjacency, valences,
                                     ring_info, atom_mask);
}

std::expected<std::vector<CanonAtom>, CanonRankError> build_canon_atom_invariants(
    const CanonRankContext& context, std::optional<CanonSelection> selection,
    bool include_chirality, const std::vector<std::string>* atom_symbols,
    const std::vector<std::string>* bond_symbols, std::span<std::uint32_t> neighbor_storage) {
  std::vector<CanonAtom> atoms;
  if (auto built = build_canon_atom_invariants_into(atoms, context, selection, include_chirality,
                                                    atom_symbols, bond_symbols, neighbor_storage);
      !built) {
    return std::unexpected(std::move(built.error()));
  }
  return atoms;
}

std::expected<std::span<CanonAtom>, CanonRankError> build_canon_atom_invariants_into(
    std::vector<CanonAtom>& kept_atoms, const CanonRankContext& context,
    std::optional<CanonSelection> selection, bool include_chirality,
    const std::vector<std::string>* atom_symbols, const std::vector<std::string>* bond_symbols,
    std::span<std::uint32_t> neighbor_storage) {
  const std::uint64_t n = context.atoms.size();
  const std::uint64_t m = context.bonds.size();
  if (neighbor_storage.size() < 2 * m) {
    // The entries allocate exactly 2 x bond count; anything else is a bug.
    std::fputs("neighbor ID storage is too small\n", stderr);
    std::abort();
  }
  const model::Adjacency& adjacency = *context.adjacency;
  const ValenceRows& valences = *context.valences;
  // Records are only ever added: those past a smaller molecule's atoms keep
  // their holder lists for the next larger one, so that ranking molecules of
  // mixed sizes neither allocates nor destroys records again and again.
  if (kept_atoms.size() < n) kept_atoms.resize(n);
  const std::span<CanonAtom> atoms(kept_atoms.data(), n);
  // Per-atom fill level of the neighbour slices, in the thread's kept row.
  const ThreadRows<NeighborFillRows> kept_fill;
  std::vector<std::uint64_t>& fill = kept_fill->fill;
  fill.assign(n, 0);
  std::vector<std::uint64_t>& row_size = kept_fill->row_size;
  row_size.resize(n);
  std::vector<std::uint8_t>& ring_stereo = kept_fill->ring_stereo;
  ring_stereo.resize(n);
  // Few molecules hold a ring-stereo atom; without one no atom has such a
  // neighbour, and the walk over the neighbours that looks for one is left
  // out.
  bool any_ring_stereo = false;
  // Read once for every atom (an empty context may hold no ring record).
  const RingInfo* const rings = n == 0 ? nullptr : &context.rings();
  std::uint64_t running = 0;
  // A record left stale by an error is made fresh by the next call before
  // it is read.
  for (std::uint64_t k = 0; k < n; ++k) {
    const model::Atom& row = context.atoms[k];
    CanonAtom& atom = atoms[k];
    reset_record(atom);
    atom.atom = &row;
    atom.index = static_cast<std::int32_t>(
        std::min<std::uint64_t>(row.id.value, std::numeric_limits<std::int32_t>::max()));
    atom.atomic_number = row.atomic_number;
    atom.isotope = row.body.isotope.value_or(0);
    atom.formal_charge = row.body.formal_charge;
    atom.chiral_tag = row.body.chiral_tag;
    atom.atom_map = row.body.atom_map.value_or(0);
    const bool is_ring_stereo_atom = is_ring_stereo(row);
    ring_stereo[k] = is_ring_stereo_atom ? 1 : 0;
    any_ring_stereo |= is_ring_stereo_atom;
    if (selection) {
      atom.in_play = selected(selection->atom_mask, k);
      if (!atom.in_play) continue;
    }
    atom.is_ring_stereo_atom = is_ring_stereo_atom;
    const auto adjacency_row = model::adjacency_neighbors(adjacency, k);
    atom.neighbor_offset = running;
    running += adjacency_row.size();
    row_size[k] = adjacency_row.size();
    if (atom_symbols != nullptr) atom.symbol = &(*atom_symbols)[k];
    const std::uint64_t id = row.id.value;
    std::int64_t implicit = 0;
    if (!row.body.no_implicit) {
      if (id >= valences.implicit_hydrogens.size() || valences.implicit_hydrogens[id] < 0) {
        return std::unexpected(CanonicalRankError::PreparedValenceInvalid{k});
      }
      implicit = valences.implicit_hydrogens[id];
    }
    atom.total_hs = row.body.explicit_hydrogens + static_cast<std::uint64_t>(implicit);
    // In a ring when some ring holds it, as `ring_count_of` counts them.
    atom.in_ring = id < rings->atom_members.size() && rings->atom_members[id].size() > 0;
    // Records reused from molecule to molecule mostly have the room already.
    const std::uint64_t room = selection ? 4 : adjacency_row.size();
    if (atom.bonds.capacity() < room) reserve_bond_holders(atom, room);
  }
  if (any_ring_stereo) {
    for (std::uint64_t k = 0; k < n; ++k) {
      CanonAtom& atom = atoms[k];
      if (!atom.in_play) continue;
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(adjacency, k)) {
        if (entry.neighbor.index() < n && ring_stereo[entry.neighbor.index()] != 0) {
          atom.has_ring_nbr = true;
          break;
        }
      }
    }
  }
  if (running > neighbor_storage.size()) {
    std::fputs("neighbor ID storage is too small\n", stderr);
    std::abort();
  }
  for (std::uint64_t b = 0; b < m; ++b) {
    const model::Bond& bond = context.bonds[b];
    const std::uint64_t begin = bond.begin.value;
    const std::uint64_t end = bond.end.value;
    if (begin >= n || end >= n) continue;
    if (selection &&
        (!selected(selection->bond_mask, b) || !atoms[begin].in_play || !atoms[end].in_play)) {
      continue;
    }
    // A bond the adjacency does not list has no room in the neighbour slices.
    if (fill[begin] >= row_size[begin] || fill[end] >= row_size[end]) continue;
    neighbor_storage[atoms[begin].neighbor_offset + fill[begin]++] =
        static_cast<std::uint32_t>(end);
    neighbor_storage[atoms[end].neighbor_offset + fill[end]++] = static_cast<std::uint32_t>(begin);
    // Each holder is settled into descending order as it is pushed, as the
    // stable insertion sort of the whole list would place it.
    if (bond_symbols == nullptr &&
        push_plain_holder(atoms[begin].bonds, bond, b, end, include_chirality)) {
      settle_plain_holder(atoms[begin].bonds);
      push_plain_holder(atoms[end].bonds, bond, b, begin, include_chirality);
      settle_plain_holder(atoms[end].bonds);
      continue;
    }
    auto from_begin = make_bond_holder(context.bonds, adjacency, b, end, include_chirality);
    if (!from_begin) return std::unexpected(std::move(from_begin.error()));
    auto from_end = make_bond_holder(context.bonds, adjacency, b, begin, include_chirality);
    if (!from_end) return std::unexpected(std::move(from_end.error()));
    if (bond_symbols != nullptr) {
      from_begin->symbol = &(*bond_symbols)[b];
      from_end->symbol = &(*bond_symbols)[b];
    }
    atoms[begin].bonds.push_back(std::move(*from_begin));
    settle_last_bond_holder(atoms[begin].bonds, atoms);
    atoms[end].bonds.push_back(std::move(*from_end));
    settle_last_bond_holder(atoms[end].bonds, atoms);
  }
  for (std::uint64_t k = 0; k < n; ++k) {
    CanonAtom& atom = atoms[k];
    if (!atom.in_play) continue;
    atom.degree = fill[k];
    atom.neighbor_ids =
        std::span<const std::uint32_t>(neighbor_storage.data() + atom.neighbor_offset, fill[k]);
    atom.total_hs += row_size[k] - atom.degree;
    if (selection && atom.degree < row_size[k]) {
      const auto full_row = model::adjacency_neighbors(adjacency, k);
      // The selected neighbours keep their relative order in the full row,
      // so the position of a single outside neighbour pins it down.
      std::size_t kept = 0;
      for (std::size_t position = 0; position < full_row.size(); ++position) {
        if (kept < atom.neighbor_ids.size() &&
            atom.neighbor_ids[kept] == full_row[position].neighbor.value) {
          ++kept;
          continue;
        }
        atom.cut_neighbor_position =
            atom.cut_neighbor_position == -1 ? static_cast<std::int32_t>(position) : -2;
      }
    }
  }
  return atoms;
}

}  // namespace tarvex::core
