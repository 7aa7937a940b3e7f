// Finding the stereo flippers, counting configurations, and the sources that
// hand configurations out.
#include <algorithm>
#include <bit>
#include <string>
#include <utility>

#include "conformers/stereoisomers.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/potential_stereo.hpp"

namespace tarvex::conformers {
namespace {

using core::PotentialStereoCenterKind;
using core::PotentialStereoSpecified;
using core::PotentialStereoType;

// A double bond without two stereo atoms takes the first and third
// controlling atoms (one on each end); false when they are not both atoms.
bool give_bond_stereo_atoms(model::Bond& bond, const core::PotentialStereoInfo& record) {
  if (bond.stereo_atoms.size() == 2) return true;
  const auto& slots = record.controlling_atoms;
  if (slots.size() < 3 || !slots[0] || !slots[2]) return false;
  model::set_bond_stereo_atoms(bond, {model::AtomId(*slots[0]), model::AtomId(*slots[2])});
  return true;
}

// An isomer's double-bond stereo is read back from the directions of the
// single or aromatic bonds at the two ends, so only a bond with such a bond
// at each end can keep a configuration. The sulfur of a sulfine (C=S=O) has
// none: its two configurations come out as one isomer, and the bond is no
// flipper, for the count as for the enumeration.
bool ends_carry_directions(const model::TopologyBlock& topology, std::uint64_t bond_index) {
  const model::Bond& bond = topology.bonds[bond_index];
  auto carries = [&](model::AtomId end) {
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology.adjacency, end.value)) {
      if (entry.bond.value == bond_index) continue;
      const model::BondOrder order = topology.bonds[entry.bond.index()].order;
      if (order == model::BondOrder::Single || order == model::BondOrder::Aromatic) return true;
    }
    return false;
  };
  return carries(bond.begin) && carries(bond.end);
}

// How many draws in a row may repeat configurations already drawn before the
// sampler gives up on its source. A fair source finds a new one among the
// 2^n with probability p = (2^n - drawn) / 2^n per draw, so it fails 64 / p
// draws in a row with probability below e^-64: only a source that keeps
// returning old bits (a constant, a short cycle) reaches the limit, which
// would otherwise keep the draw loop running for ever.
std::uint64_t redraw_limit(std::uint64_t bit_count, std::size_t drawn) {
  constexpr std::uint64_t kFactor = 64;
  if (bit_count >= 64) return kFactor;  // drawn is far below 2^n: p is about 1
  const std::uint64_t space = std::uint64_t{1} << bit_count;
  const std::uint64_t left = space - std::min<std::uint64_t>(drawn, space - 1);
  const std::uint64_t per_new = space / left + (space % left != 0);
  return per_new > ~std::uint64_t{0} / kFactor ? ~std::uint64_t{0} : per_new * kFactor;
}

}  // namespace

std::expected<BigUnsigned, EnumerationError> RandomBitsProvider::draw(std::uint64_t bit_count) {
  std::lock_guard guard(mutex_);
  if (poisoned_) {
    return std::unexpected(EnumerationError::RandomSourcePoisoned{
        errors::LockPoisonError(errors::LockPoisonError::Record{})});
  }
  std::expected<BigUnsigned, std::string> drawn;
  try {
    drawn = draw_(bit_count);
  } catch (...) {
    // A provider that did not come back with a value or a text leaves its
    // state unknown: nobody draws through it again.
    poisoned_ = true;
    return std::unexpected(EnumerationError::RandomSourcePoisoned{
        errors::LockPoisonError(errors::LockPoisonError::Record{})});
  }
  if (!drawn) {
    return std::unexpected(EnumerationError::RandomBitsSource{bit_count, std::move(drawn.error())});
  }
  return std::move(*drawn);
}

std::string debug_string(const StereoisomerRandomSource& source) {
  if (const auto* seed = std::get_if<IntegerSeed>(&source.kind)) {
    const bool minus = seed->negative && !seed->magnitude.is_zero();
    return "IntegerSeed(" + std::string(minus ? "-" : "") + seed->magnitude.decimal() + ")";
  }
  return "RandomBits(..)";
}

std::expected<std::vector<StereoFlipper>, EnumerationError> find_stereo_flippers(
    model::TopologyBlock& topology, bool only_unassigned, bool only_stereo_groups,
    std::shared_ptr<const core::RingInfo>* rings_out) {
  auto valences = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  if (!valences) return std::unexpected(EnumerationError::Valence{std::move(valences.error())});
  auto rings = core::new_symm_sssr_ring_info(core::ring_graph_view(topology), false);
  if (!rings) return std::unexpected(EnumerationError::Rings{std::move(rings.error())});
  core::PotentialStereoParams params;
  params.clean = false;
  params.flag_possible = true;
  params.allow_nontetrahedral = true;
  auto potential = core::find_potential_stereo(topology, *valences, *rings, params);
  if (!potential) {
    return std::unexpected(EnumerationError::PotentialStereo{std::move(potential.error())});
  }
  if (potential->cleaned_molecule) topology = std::move(*potential->cleaned_molecule);
  if (rings_out != nullptr) *rings_out = std::make_shared<const core::RingInfo>(std::move(*rings));

  std::vector<StereoFlipper> flippers;
  if (!only_stereo_groups) {
    for (const core::PotentialStereoInfo& record : potential->stereo) {
      if (only_unassigned && record.specified == PotentialStereoSpecified::Specified) continue;
      if (record.stereo_type == PotentialStereoType::AtomTetrahedral &&
          record.centered_on.kind == PotentialStereoCenterKind::Atom) {
        flippers.emplace_back(AtomFlipper{record.centered_on.index});
      } else if (record.stereo_type == PotentialStereoType::BondDouble &&
                 record.centered_on.kind == PotentialStereoCenterKind::Bond) {
        const std::uint64_t bond = record.centered_on.index;
        if (bond >= topology.bonds.size()) {
          return std::unexpected(EnumerationError::InvalidFlipperBond{model::BondId(bond)});
        }
        if (ends_carry_directions(topology, bond) &&
            give_bond_stereo_atoms(topology.bonds[bond], record)) {
          flippers.emplace_back(BondFlipper{bond});
        }
      }
    }
  }
  if (only_unassigned) {
    for (const model::StereoGroup& group : topology.stereo_groups) {
      if (group.kind == model::StereoGroupKind::Absolute) continue;
      GroupFlipper flipper;
      for (model::AtomId atom : group.atoms) {
        if (atom.value >= topology.atoms.size()) {
          return std::unexpected(EnumerationError::InvalidFlipperAtom{atom});
        }
        flipper.members.emplace_back(atom.value, topology.atoms[atom.index()].body.chiral_tag);
      }
      flippers.emplace_back(std::move(flipper));
    }
  }
  return flippers;
}

std::expected<BigUnsigned, EnumerationError> stereoisomer_count(
    const model::TopologyBlock& topology, const StereoisomerOptions& options) {
  model::TopologyBlock copy = topology;
  auto flippers = find_stereo_flippers(copy, options.only_unassigned, options.only_stereo_groups);
  if (!flippers) return std::unexpected(std::move(flippers.error()));
  return BigUnsigned::power_of_two(flippers->size());
}

std::int64_t default_stereoisomer_seed(const model::TopologyBlock& topology) {
  constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
  constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
  constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;
  constexpr std::uint64_t kLengthKey = 0x27D4EB2F1663B4B6ULL;
  constexpr std::uint64_t kMinusOne = ~std::uint64_t{0};
  constexpr std::uint64_t kMinusOneHash = 1546275796;
  auto lane = [&](std::uint64_t acc, std::uint64_t value) {
    return std::rotl(acc + value * kPrime2, 31) * kPrime1;
  };
  auto finish = [&](std::uint64_t acc, std::uint64_t length) {
    acc += length ^ kLengthKey;
    return acc == kMinusOne ? kMinusOneHash : acc;
  };

  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  pairs.reserve(topology.atoms.size());
  for (std::size_t atom = 0; atom < topology.atoms.size(); ++atom) {
    const std::uint64_t degree = model::adjacency_neighbors(topology.adjacency, atom).size();
    pairs.emplace_back(degree, topology.atoms[atom].atomic_number);
  }
  std::ranges::sort(pairs);
  std::uint64_t acc = kPrime5;
  for (const auto& [degree, element] : pairs) {
    const std::uint64_t pair_hash = finish(lane(lane(kPrime5, degree), element), 2);
    acc = lane(acc, pair_hash);
  }
  return static_cast<std::int64_t>(finish(acc, pairs.size()));
}

std::expected<std::optional<BigUnsigned>, EnumerationError> draw_configuration(
    ConfigurationSource& source) {
  if (auto* counter = std::get_if<ConfigurationCounter>(&source)) {
    if (counter->next == counter->end) return std::nullopt;
    BigUnsigned value = counter->next;
    counter->next.increment();
    return value;
  }
  auto sample = [](auto& sampler, auto&& draw) -> std::expected<std::optional<BigUnsigned>,
                                                                EnumerationError> {
    std::uint64_t repeats = 0;
    for (;;) {
      if (BigUnsigned(sampler.drawn.size()) >= sampler.end) return std::nullopt;
      auto candidate = draw();
      if (!candidate) return std::unexpected(std::move(candidate.error()));
      if (sampler.drawn.insert(*candidate).second) return std::move(*candidate);
      if (++repeats >= redraw_limit(sampler.bit_count, sampler.drawn.size())) {
        return std::unexpected(EnumerationError::RandomBitsSource{
            sampler.bit_count, std::to_string(repeats) + " draws in a row gave no new configuration"});
      }
    }
  };
  if (auto* seeded = std::get_if<SeededSampler>(&source)) {
    return sample(*seeded, [&]() -> std::expected<BigUnsigned, EnumerationError> {
      return seeded->generator.random_bits(seeded->bit_count);
    });
  }
  auto& bits = std::get<RandomBitsSampler>(source);
  return sample(bits, [&]() -> std::expected<BigUnsigned, EnumerationError> {
    auto drawn = bits.provider->draw(bits.bit_count);
    if (!drawn) return drawn;
    // Bits above the flippers' decide nothing: a value that differs from one
    // drawn before only there is the same configuration again.
    return drawn->low_bits(bits.bit_count);
  });
}

}  // namespace tarvex::conformers
