/*
 * Fills a vector of molecular counts in one pass over the atoms, one over the bonds and one over
 * the rings, with the rotatable bond count taken from its own kernel. compute_mqns requires
 * prepared valences and rings before mqn_kernel runs. Nothing is cached, and any failure drops the
 * whole vector.
 */
#include "descriptors/mqn.hpp"

#include "core/rings/ring_info.hpp"
#include "descriptors/entry.hpp"
#include "descriptors/rotatable.hpp"
#include "descriptors/smarts_counts.hpp"

namespace tarvex::descriptors {
namespace {

constexpr std::string_view kFunction = "mqns";

// An id beyond the ring rows counts as belonging to no ring.
std::size_t members(const core::RingRows& rows, std::uint64_t index) {
  return index < rows.size() ? rows[index].size() : 0;
}

std::expected<MqnVector, DescriptorError> mqn_kernel(const DescriptorInput& input) {
  const model::TopologyBlock& topology = input.topology;
  // Dereferenced without a test because compute_mqns asks run_uncached for rings, which rejects a
  // molecule without them.
  const core::RingInfo& rings = *input.ring_info;
  const std::uint64_t atom_count = topology.atoms.size();
  if (auto ok = check_valence_rows(kFunction, atom_count, input.valence); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // Prepared before any counting, so its failure ends the call early; the rotatable bond count
  // below uses it.
  auto subject = prepare_subject(kFunction, topology, &rings, input.valence);
  if (!subject) return std::unexpected(std::move(subject.error()));
  MqnVector v{};
  std::uint64_t heavy = 0;
  for (std::size_t i = 0; i < atom_count; ++i) {
    const model::Atom& atom = topology.atoms[i];
    auto hydrogens = atom_hydrogen_count(kFunction, topology, input.valence, i);
    if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
    const std::size_t ring_count = members(rings.atom_members, atom.id.value);
    const bool in_ring = ring_count > 0;
    const std::uint64_t degree = atom_degree(topology, i);
    switch (atom.atomic_number) {
      case 6: ++v[0]; break;
      case 9: ++v[1]; break;
      case 17: ++v[2]; break;
      case 35: ++v[3]; break;
      case 53: ++v[4]; break;
      case 16: ++v[5]; break;
      case 15: ++v[6]; break;
      case 7:
        ++v[in_ring ? 8 : 7];
        // A nitrogen with four neighbours adds nothing to slots 19 and 20.
        if (degree != 4) {
          ++v[19];
          ++v[20];
        }
        break;
      case 8:
        ++v[in_ring ? 10 : 9];
        ++v[20];
        // An oxygen adds 2 to slot 19, or 3 with charge -1, but only 1 to slot 20.
        v[19] += atom.body.formal_charge == -1 ? 3 : 2;
        break;
      default:
        break;
    }
    if ((atom.atomic_number == 7 || atom.atomic_number == 8) && *hydrogens > 0) {
      // Slot 21 sums hydrogens and slot 22 counts the atoms bearing them: the oxygen of water adds
      // 2 and 1.
      v[21] += *hydrogens;
      ++v[22];
    }
    if (atom.body.formal_charge > 0) ++v[24];
    if (atom.body.formal_charge < 0) ++v[23];
    if (atom.atomic_number != 1) {
      if (atom.atomic_number > 1) ++heavy;
      if (degree == 1) {
        ++v[25];
      } else if (degree >= 2 && degree <= 4) {
        // Degrees 2 to 4 go to slots 26 to 28 outside rings and 29 to 31 inside; higher degrees
        // are not counted.
        ++v[(in_ring ? 27 : 24) + degree];
      }
      if (ring_count >= 2) ++v[40];
    }
  }
  // Checked before the narrowing cast below, which would otherwise wrap.
  if (heavy > UINT32_MAX) return std::unexpected(count_overflow(kFunction, "heavy_atoms"));
  v[11] = static_cast<std::uint32_t>(heavy);
  std::uint32_t aromatic = 0;
  for (const model::Bond& bond : topology.bonds) {
    const std::size_t ring_count = members(rings.bond_members, bond.id.value);
    const bool in_ring = ring_count > 0;
    switch (bond.order) {
      case model::BondOrder::Single: ++v[in_ring ? 15 : 12]; break;
      case model::BondOrder::Double: ++v[in_ring ? 16 : 13]; break;
      case model::BondOrder::Triple: ++v[in_ring ? 17 : 14]; break;
      default: break;
    }
    if (ring_count >= 2) ++v[41];
    if (bond.is_aromatic) ++aromatic;
  }
  // Aromatic bonds are shared between ring single and ring double, the odd one going to single:
  // six give 3 and 3, five give 3 and 2.
  v[15] += aromatic / 2 + aromatic % 2;
  v[16] += aromatic / 2;
  auto rotatable = count_rotatable_bonds(*subject, atom_count, RotatableBondsOptions::Default);
  if (!rotatable) return std::unexpected(std::move(rotatable.error()));
  v[18] = *rotatable;
  for (const auto& ring : rings.atom_rings) {
    const std::size_t size = ring.size();
    if (size >= 10) {
      ++v[39];
    } else if (size >= 3) {
      // Sizes 3 to 9 map to slots 32 to 38, so a six-membered ring goes to slot 35; larger rings
      // share slot 39.
      ++v[29 + size];
    }
  }
  return v;
}

}  // namespace

std::expected<MqnVector, DescriptorReadError> compute_mqns(const ops::Molecule& molecule) {
  return run_uncached(molecule, true, mqn_kernel);
}

}  // namespace tarvex::descriptors
