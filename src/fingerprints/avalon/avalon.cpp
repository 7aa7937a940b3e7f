// The Avalon fingerprint entry and its driver: parameters, the MOL round
// trip, one or two passes over the record, the projection into bits.
#include "fingerprints/avalon/avalon.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/thread_rows.hpp"
#include "core/canon/ranking.hpp"
#include "errors/error_type_impl.hpp"
#include "fingerprints/avalon/feature_flags.hpp"
#include "fingerprints/avalon/molblock_reader.hpp"
#include "fingerprints/avalon/preprocessing.hpp"
#include "ops/molfile_op.hpp"
#include "ops/substruct_op.hpp"

namespace tarvex::fingerprints::avalon {

TARVEX_DEFINE_ERROR_TYPE(AvalonError);
TARVEX_DEFINE_ERROR_TYPE(AvalonFingerprintError);

namespace {

std::unexpected<AvalonFingerprintError> conversion(std::string text) {
  return std::unexpected(AvalonFingerprintError(AvalonFingerprintError::Engine{
      AvalonError(AvalonError::Conversion{std::move(text)})}));
}

std::unexpected<AvalonFingerprintError> refused(std::string_view reason) {
  return std::unexpected(AvalonFingerprintError(
      AvalonFingerprintError::Engine{AvalonError(AvalonError::InvalidArguments{reason})}));
}

std::expected<void, AvalonFingerprintError> check(const AvalonFingerprintParams& params) {
  if (params.n_bits < 8) return refused("Avalon n_bits must be at least 8");
  if ((params.bit_flags & ~kAvalonDefinedFlags) != 0) {
    return refused("Avalon bit_flags contains undefined source bits");
  }
  return {};
}

}  // namespace

namespace {

// The feature counters of a pass, kept with the thread.
struct PassCounters {
  std::vector<std::int32_t> counters;
  void release_large_rows() { release_if_large(counters); }
};


// ORs bit j of byte i for each positive counter 8 * i + j.
void or_positive_counters(const std::vector<std::int32_t>& counters, std::span<std::uint8_t> bytes) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen counters at a time: their signs, compared with zero, packed to
  // bytes whose top bits are the two bytes of bits.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 2 <= bytes.size(); i += 2) {
    const auto* sixteen = reinterpret_cast<const __m128i*>(counters.data() + 8 * i);
    const __m128i a = _mm_cmpgt_epi32(_mm_loadu_si128(sixteen), zero);
    const __m128i b = _mm_cmpgt_epi32(_mm_loadu_si128(sixteen + 1), zero);
    const __m128i c = _mm_cmpgt_epi32(_mm_loadu_si128(sixteen + 2), zero);
    const __m128i d = _mm_cmpgt_epi32(_mm_loadu_si128(sixteen + 3), zero);
    const __m128i signs = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(signs));
    bytes[i] |= static_cast<std::uint8_t>(bits);
    bytes[i + 1] |= static_cast<std::uint8_t>(bits >> 8);
  }
#endif
  for (; i < bytes.size(); ++i) {
    const std::int32_t* eight = counters.data() + 8 * i;
    std::uint32_t byte = 0;
    for (std::uint32_t j = 0; j < 8; ++j) byte |= static_cast<std::uint32_t>(eight[j] > 0) << j;
    bytes[i] |= static_cast<std::uint8_t>(byte);
  }
}

}  // namespace

// One pass: preprocessing, the feature flags, the bond types restored, the
// positive counters ORed into the bytes.
std::expected<void, std::string> set_avalon_fingerprint_bits(AvalonMolecule& molecule,
                                                             std::span<std::uint8_t> bytes,
                                                             std::uint32_t bit_flags, bool as_query,
                                                             bool accumulate,
                                                             AvalonPassMemory* tables) {
  const std::size_t bit_count = bytes.size() * 8;
  const ThreadRows<PassCounters> rows;
  std::vector<std::int32_t>& counters = rows->counters;
  counters.assign((bit_count + 31) / 32 * 32, 0);
  AvalonFingerprintState* earlier =
      tables != nullptr && accumulate && tables->first_state ? &*tables->first_state : nullptr;
  auto state =
      preprocess_avalon_molecule(molecule, bit_flags, as_query, accumulate ? 3u : 0u, earlier);
  if (!state) return std::unexpected(state.error());
  bool repeat = false;
  if (tables != nullptr) {
    if (!tables->first_pass_hashed) {
      tables->hashed_bond_types.clear();
      for (const AvalonBond& bond : molecule.bonds) tables->hashed_bond_types.push_back(bond.bond_type);
      tables->first_pass_hashed = true;
    } else {
      repeat = std::equal(molecule.bonds.begin(), molecule.bonds.end(),
                          tables->hashed_bond_types.begin(), tables->hashed_bond_types.end(),
                          [](const AvalonBond& bond, std::int32_t type) { return bond.bond_type == type; });
    }
  }
  if (!counters.empty() && !repeat) {
    if (tables != nullptr && accumulate && tables->first_pass_hashed && !as_query) {
      tables->mark_changed_bonds(molecule, *state);
    }
    apply_avalon_feature_flags(counters, bit_flags, as_query, molecule, *state, tables);
  }
  if (molecule.bonds.size() != state->saved_bond_types.size()) {
    return std::unexpected("Avalon fingerprint traversal changed the bond-table length");
  }
  for (std::size_t b = 0; b < molecule.bonds.size(); ++b) {
    molecule.bonds[b].bond_type = state->saved_bond_types[b];
  }
  if (!repeat) or_positive_counters(counters, bytes);
  if (tables != nullptr && !accumulate && !as_query) tables->first_state = std::move(*state);
  return {};
}

namespace {

std::expected<Fingerprint, AvalonFingerprintError> fingerprint_of_record(
    AvalonMolecule& record, const AvalonFingerprintParams& params) {
  std::vector<std::uint8_t> bytes(params.n_bits / 8, 0);
  const ThreadRows<AvalonPassMemory> memory;
  AvalonPassMemory& tables = *memory;
  tables.reset();
  auto first =
      set_avalon_fingerprint_bits(record, bytes, params.bit_flags, params.is_query, false, &tables);
  if (!first) return conversion(std::move(first.error()));
  if (!params.is_query) {
    auto second =
        set_avalon_fingerprint_bits(record, bytes, params.bit_flags, false, true, &tables);
    if (!second) return conversion(std::move(second.error()));
  }
  Fingerprint fingerprint = zero_fingerprint(params.n_bits);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    fingerprint.words[i / 8] |= std::uint64_t{bytes[i]} << (8 * (i % 8));
  }
  for (std::uint64_t word : fingerprint.words) {
    fingerprint.on_count += static_cast<std::uint32_t>(std::popcount(word));
  }
  return fingerprint;
}

bool is_aromatic_bond(const model::Bond& bond) {
  return bond.is_aromatic || bond.order == model::BondOrder::Aromatic;
}

// Whether the rings the molecule keeps show at once that every aromatic
// bond lies on an all-aromatic ring of at most `longest` bonds, sparing most
// molecules the search below (whose answer this never changes).
bool kept_rings_cover_aromatic_bonds(const model::TopologyBlock& topology,
                                     const core::RingInfo* rings, std::size_t longest) {
  if (rings == nullptr || !rings->initialized ||
      rings->bond_members.size() != topology.bonds.size()) {
    return false;
  }
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    if (!is_aromatic_bond(topology.bonds[b])) continue;
    const bool covered = std::ranges::any_of(rings->bond_members[b], [&](std::uint32_t ring) {
      const auto bonds = rings->bond_rings[ring];
      return bonds.size() <= longest && std::ranges::all_of(bonds, [&](std::uint32_t bond) {
               return bond < topology.bonds.size() && is_aromatic_bond(topology.bonds[bond]);
             });
    });
    if (!covered) return false;
  }
  return true;
}

// The aromatic bonds of every aromatic system (bonds joined by aromatic
// bonds) that holds a macrocycle: an aromatic bond on no all-aromatic cycle
// of fourteen bonds or fewer (porphyrins, chlorins and texaphyrins, whose
// shortest aromatic cycle through a meso bond has 16; the perimeters of
// fused rings stay below). Empty when there is none. The ring-based model
// finds no ring of 4n + 2 bonds to make such a system aromatic, so the bits
// would carry the Kekule form the writer picked there, which follows the
// atom order and differs between a fragment and the whole; and the Daylight
// model's outcome would depend on the order in which it meets the system's
// rings. Which bonds these are is independent of the atom order.
std::vector<std::uint8_t> aromatic_macrocycle_bonds(const model::TopologyBlock& topology,
                                                    const core::RingInfo* rings) {
  constexpr std::uint32_t kLongest = 14;
  if (std::ranges::none_of(topology.bonds, is_aromatic_bond) ||
      kept_rings_cover_aromatic_bonds(topology, rings, kLongest)) {
    return {};
  }
  const std::size_t n = topology.atoms.size();
  std::vector<std::uint32_t> starts(n + 1, 0);
  for (const model::Bond& bond : topology.bonds) {
    if (is_aromatic_bond(bond)) ++starts[bond.begin.value + 1], ++starts[bond.end.value + 1];
  }
  for (std::size_t a = 0; a < n; ++a) starts[a + 1] += starts[a];
  std::vector<std::pair<std::uint64_t, std::uint64_t>> around(starts[n]);  // (atom, bond)
  std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
  for (std::uint64_t b = 0; b < topology.bonds.size(); ++b) {
    const model::Bond& bond = topology.bonds[b];
    if (!is_aromatic_bond(bond)) continue;
    around[fill[bond.begin.value]++] = {bond.end.value, b};
    around[fill[bond.end.value]++] = {bond.begin.value, b};
  }
  constexpr std::uint64_t kNone = static_cast<std::uint64_t>(-1);
  std::vector<std::uint8_t> covered(topology.bonds.size(), 0);
  std::vector<std::uint32_t> depth(n, 0);
  std::vector<std::uint64_t> parent(n, kNone), queue, open;
  for (std::uint64_t b = 0; b < topology.bonds.size(); ++b) {
    const model::Bond& bond = topology.bonds[b];
    if (!is_aromatic_bond(bond) || covered[b]) continue;
    // The shortest aromatic path between the ends that avoids the bond.
    const std::uint64_t from = bond.begin.value, to = bond.end.value;
    queue.assign(1, from);
    depth[from] = 1;
    bool closed = false;
    for (std::size_t head = 0; head < queue.size() && !closed; ++head) {
      const std::uint64_t atom = queue[head];
      if (depth[atom] >= kLongest) continue;
      for (std::uint32_t slot = starts[atom]; slot < starts[atom + 1]; ++slot) {
        const auto [next, via] = around[slot];
        if (via == b || depth[next] != 0) continue;
        depth[next] = depth[atom] + 1;
        parent[next] = via;
        queue.push_back(next);
        if (next == to) {
          closed = true;
          break;
        }
      }
    }
    if (closed) {
      covered[b] = 1;
      for (std::uint64_t atom = to; atom != from;) {
        const model::Bond& step = topology.bonds[parent[atom]];
        covered[parent[atom]] = 1;
        atom = step.begin.value == atom ? step.end.value : step.begin.value;
      }
    }
    for (std::uint64_t atom : queue) depth[atom] = 0, parent[atom] = kNone;
    if (!closed) open.push_back(from);
  }
  if (open.empty()) return {};
  // Every aromatic bond reachable from those through aromatic bonds.
  std::vector<std::uint8_t> system(topology.bonds.size(), 0), reached(n, 0);
  queue = std::move(open);
  for (std::uint64_t atom : queue) reached[atom] = 1;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint64_t atom = queue[head];
    for (std::uint32_t slot = starts[atom]; slot < starts[atom + 1]; ++slot) {
      const auto [next, via] = around[slot];
      system[via] = 1;
      if (!reached[next]) reached[next] = 1, queue.push_back(next);
    }
  }
  return system;
}

// Renumbers the record's atoms by canonical rank, orients its plain bonds
// from the lower number and sorts the bonds by their ends, so that the
// order-sensitive steps see the same record whatever the atom order was.
void renumber_record(AvalonMolecule& record, const std::vector<std::uint64_t>& ranks) {
  const std::size_t n = record.atoms.size();
  if (ranks.size() != n) return;
  std::vector<std::uint8_t> seen(n, 0);
  for (std::uint64_t rank : ranks) {
    if (rank >= n || seen[rank]) return;
    seen[rank] = 1;
  }
  std::vector<AvalonAtom> atoms(n);
  for (std::size_t a = 0; a < n; ++a) atoms[ranks[a]] = std::move(record.atoms[a]);
  record.atoms = std::move(atoms);
  const auto renumbered = [&](std::int32_t atom) {
    return atom >= 1 && static_cast<std::size_t>(atom) <= n
               ? static_cast<std::int32_t>(ranks[static_cast<std::size_t>(atom - 1)] + 1)
               : atom;
  };
  for (AvalonBond& bond : record.bonds) {
    bond.atoms[0] = renumbered(bond.atoms[0]);
    bond.atoms[1] = renumbered(bond.atoms[1]);
    // A wedge starts at its stereocentre; other bonds have no direction.
    if (bond.stereo_symbol == 0 && bond.atoms[0] > bond.atoms[1]) {
      std::swap(bond.atoms[0], bond.atoms[1]);
    }
  }
  std::stable_sort(record.bonds.begin(), record.bonds.end(),
                   [](const AvalonBond& a, const AvalonBond& b) {
                     return std::minmax(a.atoms[0], a.atoms[1]) <
                            std::minmax(b.atoms[0], b.atoms[1]);
                   });
  for (AvalonAtomList& list : record.atom_lists) list.atom = renumbered(list.atom);
}

// The record of a molecule with aromatic macrocycles: the bonds of those
// systems aromatic (type 4) whatever Kekule form was written, the record
// renumbered by canonical atom ranks. Nothing when a step fails or the
// record's bonds are not the molecule's; the plain route then runs.
std::optional<AvalonMolecule> macrocycle_record(const ops::Molecule& molecule,
                                                const std::vector<std::uint8_t>& macrocycle,
                                                const molfile::MolBlockWriteParams& write) {
  constexpr core::CanonRankOptions kOrder{.break_ties = true, .include_isotopes = true};
  const model::TopologyBlock& topology = molecule.topology();
  auto ranks = core::rank_topology_atoms(topology, kOrder);
  if (!ranks) return std::nullopt;
  auto text = ops::checked_output(ops::molecule_to_unchecked_mol_block(molecule, write), "MOL");
  if (!text) return std::nullopt;
  auto record = read_avalon_mol_block(*text);
  if (!record || record->bonds.size() != topology.bonds.size()) return std::nullopt;
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    const AvalonBond& bond = record->bonds[b];
    const auto begin = static_cast<std::int32_t>(topology.bonds[b].begin.value + 1);
    const auto end = static_cast<std::int32_t>(topology.bonds[b].end.value + 1);
    if (std::minmax(bond.atoms[0], bond.atoms[1]) != std::minmax(begin, end)) return std::nullopt;
  }
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    if (macrocycle[b]) record->bonds[b].bond_type = 4;
  }
  renumber_record(*record, *ranks);
  return std::move(*record);
}

}  // namespace

std::expected<Fingerprint, AvalonFingerprintError> avalon_fingerprint_of_mol_block(
    std::string_view mol_block, const AvalonFingerprintParams& params) {
  if (auto ok = check(params); !ok) return std::unexpected(std::move(ok.error()));
  auto record = read_avalon_mol_block(mol_block);
  if (!record) return conversion(std::move(record.error()));
  return fingerprint_of_record(*record, params);
}

std::expected<Fingerprint, AvalonFingerprintError> avalon_fingerprint_of_molecule(
    const ops::Molecule& molecule, const AvalonFingerprintParams& params) {
  if (auto ok = check(params); !ok) return std::unexpected(std::move(ok.error()));
  // The fingerprint never reads coordinates, so none are written (a layout
  // would cost ten times the fingerprint for a molecule that has none). Nor
  // does it read the header lines, and its reader takes the lines as they
  // come: the block keeps every text as it is, one that would not read back
  // as written included.
  molfile::MolBlockWriteParams write;
  write.include_coordinates = false;
  if (const auto macrocycle =
          aromatic_macrocycle_bonds(molecule.topology(), ops::cached_ring_info(molecule));
      !macrocycle.empty()) {
    if (auto record = macrocycle_record(molecule, macrocycle, write)) {
      return fingerprint_of_record(*record, params);
    }
  }
  auto text = ops::checked_output(ops::molecule_to_unchecked_mol_block(molecule, write), "MOL");
  if (!text) {
    return std::unexpected(AvalonFingerprintError(AvalonFingerprintError::Input{std::move(text.error())}));
  }
  return avalon_fingerprint_of_mol_block(*text, params);
}

}  // namespace tarvex::fingerprints::avalon
