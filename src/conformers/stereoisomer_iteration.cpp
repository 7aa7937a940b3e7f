// Building the enumeration state and turning configurations into isomers.
#include <algorithm>
#include <utility>

#include "conformers/embedding/driver.hpp"
#include "conformers/stereoisomers.hpp"
#include "core/canon/canon_ranking.hpp"
#include "core/elements/valence.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/bond_dirs.hpp"
#include "core/stereo/double_stereo.hpp"
#include "core/stereo/legacy_properties.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "smiles/isomer_key.hpp"

namespace tarvex::conformers {
namespace {

using model::ChiralTag;

using core::atom_property_error;
using core::bond_property_error;

ChiralTag inverted(ChiralTag tag) {
  if (tag == ChiralTag::TetrahedralCw) return ChiralTag::TetrahedralCcw;
  if (tag == ChiralTag::TetrahedralCcw) return ChiralTag::TetrahedralCw;
  return tag;
}

// Writes the flippers' bits into the working topology.
std::expected<void, EnumerationError> apply_configuration(model::TopologyBlock& topology,
                                                          const std::vector<StereoFlipper>& flippers,
                                                          const BigUnsigned& configuration) {
  for (std::size_t i = 0; i < flippers.size(); ++i) {
    const bool bit = configuration.bit(i);
    if (const auto* atom = std::get_if<AtomFlipper>(&flippers[i])) {
      if (atom->atom >= topology.atoms.size()) {
        return std::unexpected(EnumerationError::InvalidFlipperAtom{model::AtomId(atom->atom)});
      }
      topology.atoms[atom->atom].body.chiral_tag =
          bit ? ChiralTag::TetrahedralCw : ChiralTag::TetrahedralCcw;
    } else if (const auto* bond = std::get_if<BondFlipper>(&flippers[i])) {
      if (bond->bond >= topology.bonds.size()) {
        return std::unexpected(EnumerationError::InvalidFlipperBond{model::BondId(bond->bond)});
      }
      model::Bond& row = topology.bonds[bond->bond];
      if (row.stereo_atoms.size() != 2) {
        return std::unexpected(
            EnumerationError::BondProperty{model::BondPropertyError::StereoAtomsRequired{}});
      }
      row.stereo = bit ? model::BondStereo::Cis : model::BondStereo::Trans;
    } else {
      for (const auto& [member, tag] : std::get<GroupFlipper>(flippers[i]).members) {
        if (member >= topology.atoms.size()) {
          return std::unexpected(EnumerationError::InvalidFlipperAtom{model::AtomId(member)});
        }
        topology.atoms[member].body.chiral_tag = bit ? tag : inverted(tag);
      }
    }
  }
  return {};
}

// The conformer legacy perception may read: the first of the dimension the
// source gave first.
std::expected<core::AtropisomerCoordinates, EnumerationError> perception_conformer(
    const model::CoordinateBlock& coordinates) {
  const bool has_2d = !coordinates.conformers_2d.empty();
  const bool has_3d = !coordinates.conformers_3d.empty();
  if (coordinates.source_conformer_order) {
    const auto& order = *coordinates.source_conformer_order;
    if (order.empty()) return core::AtropisomerCoordinates::none();
    if (order.front() == model::kConformerOrder2D) {
      return has_2d ? core::AtropisomerCoordinates::two_d(coordinates.conformers_2d.front())
                    : core::AtropisomerCoordinates::none();
    }
    return has_3d ? core::AtropisomerCoordinates::three_d(coordinates.conformers_3d.front())
                  : core::AtropisomerCoordinates::none();
  }
  if (has_2d && has_3d) {
    return std::unexpected(EnumerationError::Coordinates{
        model::CoordinateBlockError::MissingSourceConformerOrder{}});
  }
  if (has_2d) return core::AtropisomerCoordinates::two_d(coordinates.conformers_2d.front());
  if (has_3d) return core::AtropisomerCoordinates::three_d(coordinates.conformers_3d.front());
  return core::AtropisomerCoordinates::none();
}

std::expected<void, EnumerationError> clear_computed_properties(IsomerParts& isomer) {
  if (auto cleared = model::clear_computed_props(isomer.properties.props); !cleared) {
    return std::unexpected(EnumerationError::MoleculeProperty{std::move(cleared.error())});
  }
  for (model::Atom& atom : isomer.topology.atoms) {
    if (auto cleared = model::clear_computed_props(atom.body.props); !cleared) {
      return std::unexpected(EnumerationError::AtomProperty{atom_property_error(cleared.error())});
    }
  }
  for (model::Bond& bond : isomer.topology.bonds) {
    if (auto cleared = model::clear_computed_props(bond.properties); !cleared) {
      return std::unexpected(EnumerationError::BondProperty{bond_property_error(cleared.error())});
    }
  }
  return {};
}

bool holds_unknown_stereo(const model::TopologyBlock& topology) {
  for (const model::Atom& atom : topology.atoms) {
    if (atom.body.props.contains(core::unknown_stereo_key)) return true;
  }
  for (const model::Bond& bond : topology.bonds) {
    if (bond.properties.contains(core::unknown_stereo_key)) return true;
  }
  return false;
}

// Re-perceives the stereo of a fresh isomer whose tags and bond codes hold
// one configuration. The legacy ranks read only the graph, the same in every
// isomer: they are found on the first isomer (`ranks`) and reused.
std::expected<void, EnumerationError> perceive_isomer(IsomerParts& isomer,
                                                     const core::RingInfo& rings,
                                                     std::optional<core::SettledCipRanks>& ranks) {
  isomer.topology.stereo_groups.clear();
  auto directed = core::set_double_bond_neighbor_directions(std::move(isomer.topology), rings,
                                                            nullptr);
  if (!directed) return std::unexpected(EnumerationError::DoubleBond{std::move(directed.error())});
  isomer.topology = std::move(directed->topology);
  if (auto cleared = clear_computed_properties(isomer); !cleared) return cleared;
  auto valences = core::assign_valences(isomer.topology.atoms, isomer.topology.bonds,
                                        isomer.topology.adjacency, false);
  if (!valences) return std::unexpected(EnumerationError::Valence{std::move(valences.error())});
  auto conformer = perception_conformer(isomer.coordinates);
  if (!conformer) return std::unexpected(std::move(conformer.error()));
  if (!ranks) {
    // Ranked on a copy: perception itself decides whether the isomer gets
    // "_CIPRank".
    model::TopologyBlock scratch = isomer.topology;
    auto found = core::set_settled_cip_rank_properties(scratch, *valences, nullptr);
    if (!found) return std::unexpected(EnumerationError::Stereo{std::move(found.error())});
    ranks = std::move(*found);
  }
  std::optional<core::RingInfo> ring_slot;
  std::vector<core::ValenceUpdate> updates;
  auto perceived = core::legacy_stereo_perception(isomer.topology, *valences, rings, nullptr,
                                                  *conformer, true, true, ring_slot, updates,
                                                  core::CleanRings::Kept, nullptr, &*ranks);
  if (!perceived) return std::unexpected(EnumerationError::Stereo{std::move(perceived.error())});
  if (auto done = model::add_computed_prop_entry(isomer.properties.props, "_StereochemDone",
                                                 model::PropertyValue::boolean(true));
      !done) {
    return std::unexpected(EnumerationError::MoleculeProperty{std::move(done.error())});
  }
  return {};
}

// How an isomer's embedding went: its conformer added, none given (the
// isomer cannot be embedded), or the run cut short by Ctrl-C.
enum class IsomerEmbedded : std::uint8_t { Embedded, NotEmbeddable, Interrupted };

// Embeds a hydrogen-added copy.

std::expected<IsomerEmbedded, EnumerationError> embed_isomer(IsomerParts& isomer,
                                                             const BigUnsigned& configuration,
                                                             const IsomerEmbedder& embedder) {
  auto valences = core::assign_valences(isomer.topology.atoms, isomer.topology.bonds,
                                        isomer.topology.adjacency, false);
  if (!valences) return std::unexpected(EnumerationError::Valence{std::move(valences.error())});
  auto with_hydrogens = core::add_hydrogens(isomer.topology, isomer.coordinates, isomer.properties,
                                            core::AddHsParams{}, nullptr, std::move(*valences));
  if (!with_hydrogens) {
    return std::unexpected(EnumerationError::Hydrogens{std::move(with_hydrogens.error())});
  }
  IsomerEmbedParams params;
  params.random_seed = static_cast<std::int32_t>(configuration.low_u64() & 0x7fffffffU);
  auto embedded = embedder(with_hydrogens->topology, params);
  if (!embedded) return std::unexpected(EnumerationError::Embedding{std::move(embedded.error())});
  // A run Ctrl-C cut short says nothing of whether the isomer embeds.
  if (embedded->interrupted) return IsomerEmbedded::Interrupted;
  if (embedded->conformer_ids.empty() || embedded->conformer_ids.front() < 0) {
    return IsomerEmbedded::NotEmbeddable;
  }
  const std::size_t atom_count = isomer.topology.atoms.size();
  if (embedded->coordinates.empty() || embedded->coordinates.front().size() < atom_count) {
    return std::unexpected(EnumerationError::EmbeddingCoordinates{});
  }
  model::Conformer3D conformer;
  conformer.id = isomer.coordinates.conformers_3d.size();
  for (const model::Conformer3D& existing : isomer.coordinates.conformers_3d) {
    conformer.id = std::max(conformer.id, existing.id + 1);
  }
  const auto& rows = embedded->coordinates.front();
  conformer.coordinates.assign(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(atom_count));
  model::push_conformer_order_entry(isomer.coordinates, model::CoordinateDimension::ThreeD);
  isomer.coordinates.conformers_3d.push_back(std::move(conformer));
  return IsomerEmbedded::Embedded;
}

// Whether no symmetry of the graph can carry one configuration onto another:
// every flipped atom, every end of a flipped bond and all their neighbours
// are alone in their canonical class (without stereo). Each symmetry then
// fixes them and the order of their neighbours, so it keeps the sense of
// every flipper, and two configurations that both survive perception are
// two molecules.
bool flippers_fixed_by_symmetry(const model::TopologyBlock& topology, const core::RingInfo& rings,
                                const std::vector<StereoFlipper>& flippers) {
  auto valences = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  if (!valences) return false;
  core::CanonRankOptions options;
  options.include_isotopes = true;
  options.include_atom_maps = true;
  auto ranks = core::rank_molecule_atoms(topology, options, *valences, &rings);
  if (!ranks || ranks->size() != topology.atoms.size()) return false;
  std::vector<std::uint32_t> class_size(ranks->size() + 1, 0);
  for (std::uint64_t rank : *ranks) {
    if (rank >= class_size.size()) return false;
    ++class_size[rank];
  }
  auto alone = [&](std::uint64_t atom) {
    if (atom >= ranks->size() || class_size[(*ranks)[atom]] != 1) return false;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      if (class_size[(*ranks)[entry.neighbor.index()]] != 1) return false;
    }
    return true;
  };
  for (const StereoFlipper& flipper : flippers) {
    if (const auto* atom = std::get_if<AtomFlipper>(&flipper)) {
      if (!alone(atom->atom)) return false;
    } else if (const auto* bond = std::get_if<BondFlipper>(&flipper)) {
      const model::Bond& row = topology.bonds[bond->bond];
      if (!alone(row.begin.value) || !alone(row.end.value)) return false;
    } else {
      for (const auto& [member, tag] : std::get<GroupFlipper>(flipper).members) {
        if (!alone(member)) return false;
      }
    }
  }
  return true;
}

// Whether perception kept the stereo of every flipper as it was written.
bool flipped_stereo_survived(const model::TopologyBlock& isomer, const model::TopologyBlock& written,
                             const std::vector<StereoFlipper>& flippers) {
  if (isomer.atoms.size() != written.atoms.size() || isomer.bonds.size() != written.bonds.size()) {
    return false;
  }
  auto same_tag = [&](std::uint64_t atom) {
    return isomer.atoms[atom].body.chiral_tag == written.atoms[atom].body.chiral_tag;
  };
  for (const StereoFlipper& flipper : flippers) {
    if (const auto* atom = std::get_if<AtomFlipper>(&flipper)) {
      if (!same_tag(atom->atom)) return false;
    } else if (const auto* bond = std::get_if<BondFlipper>(&flipper)) {
      const model::BondStereo stereo = isomer.bonds[bond->bond].stereo;
      if (stereo == model::BondStereo::None || stereo == model::BondStereo::Any) return false;
    } else {
      for (const auto& [member, tag] : std::get<GroupFlipper>(flipper).members) {
        if (!same_tag(member)) return false;
      }
    }
  }
  return true;
}

ConfigurationSource choose_source(const model::TopologyBlock& topology,
                                  const StereoisomerOptions& options, std::uint64_t bit_count,
                                  SharedRandomBits provider) {
  BigUnsigned end = BigUnsigned::power_of_two(bit_count);
  const bool sampling = options.max_isomers != 0 && BigUnsigned(options.max_isomers) < end;
  if (!sampling) return ConfigurationCounter{BigUnsigned(), std::move(end)};
  if (!provider && options.random_source) {
    if (const auto* shared = std::get_if<SharedRandomBits>(&options.random_source->kind)) {
      provider = *shared;
    }
  }
  if (provider) return RandomBitsSampler{std::move(end), bit_count, std::move(provider), {}};
  BigUnsigned seed;
  if (options.random_source) {
    seed = std::get<IntegerSeed>(options.random_source->kind).magnitude;
  } else {
    const std::int64_t derived = default_stereoisomer_seed(topology);
    // The magnitude, without overflow at the most negative value.
    const std::uint64_t magnitude = derived < 0 ? 0 - static_cast<std::uint64_t>(derived)
                                                : static_cast<std::uint64_t>(derived);
    seed = BigUnsigned(magnitude);
  }
  return SeededSampler{std::move(end), bit_count, MersenneTwister(seed), {}};
}

}  // namespace

IsomerEmbedder default_isomer_embedder() {
  return [](const model::TopologyBlock& with_hydrogens, const IsomerEmbedParams& isomer)
             -> std::expected<IsomerEmbedding, errors::EmbeddingError> {
    EmbedParams params;
    params.use_exp_torsion_angle_prefs = isomer.use_exp_torsion_angle_prefs;
    params.use_basic_knowledge = isomer.use_basic_knowledge;
    params.use_macrocycle_torsions = isomer.use_macrocycle_torsions;
    params.use_macrocycle14config = isomer.use_macrocycle14config;
    params.random_seed = isomer.random_seed;
    const model::CoordinateBlock no_coordinates;
    const model::MoleculeProperties no_properties;
    auto embedded = embed_conformers(with_hydrogens, no_coordinates, no_properties, 1, params);
    if (!embedded) return std::unexpected(std::move(embedded.error()));
    IsomerEmbedding out;
    for (const EmbedWarning& warning : embedded->warnings) {
      if (warning.kind == EmbedWarningKind::Interrupted) out.interrupted = true;
    }
    for (const std::int32_t id : embedded->conformer_ids) out.conformer_ids.push_back(id);
    for (model::Conformer3D& conformer : embedded->conformers) out.coordinates.push_back(std::move(conformer.coordinates));
    return out;
  };
}

std::expected<StereoisomerEnumeration, EnumerationError> new_stereoisomer_enumeration(
    const IsomerParts& molecule, const StereoisomerOptions& options, SharedRandomBits provider,
    IsomerEmbedder embedder) {
  StereoisomerEnumeration state;
  state.working = molecule;
  model::TopologyBlock& topology = state.working.topology;
  for (model::Atom& atom : topology.atoms) {
    if (atom.body.props.empty()) continue;
    if (auto removed = model::remove_computed_property(atom.body.props, "_CIPCode"); !removed) {
      return std::unexpected(EnumerationError::AtomProperty{atom_property_error(removed.error())});
    }
  }
  for (model::Bond& bond : topology.bonds) {
    if (bond.direction > model::BondDirection::EndUpRight) bond.direction = model::BondDirection::None;
  }
  auto flippers = find_stereo_flippers(topology, options.only_unassigned, options.only_stereo_groups,
                                       &state.rings);
  if (!flippers) return std::unexpected(std::move(flippers.error()));
  state.flippers = std::move(*flippers);
  state.max_isomers = options.max_isomers;
  state.unique = options.unique;
  state.try_embedding = options.try_embedding;
  state.embedder = std::move(embedder);
  if (state.flippers.empty()) return state;
  if (auto flagged = state.working.properties.props.insert("_MolFileChiralFlag",
                                                          model::PropertyValue::string("1"));
      !flagged) {
    return std::unexpected(EnumerationError::MoleculeProperty{std::move(flagged.error())});
  }
  state.source = choose_source(topology, options, state.flippers.size(), std::move(provider));
  state.flippers_fixed_by_symmetry =
      state.unique && flippers_fixed_by_symmetry(topology, *state.rings, state.flippers);
  // Every isomer clears the computed properties it was copied with, right
  // after the double-bond step, which reads none of them but
  // "_UnknownStereo". Without that key they are cleared here once, and each
  // copy starts with nothing to clear.
  if (!holds_unknown_stereo(topology)) {
    if (auto cleared = clear_computed_properties(state.working); !cleared) {
      return std::unexpected(std::move(cleared.error()));
    }
  }
  return state;
}

std::expected<std::optional<IsomerParts>, EnumerationError> next_stereoisomer(
    StereoisomerEnumeration& state) {
  if (state.finished) return std::nullopt;
  if (!state.source) {
    state.finished = true;
    state.yielded = 1;
    return std::optional<IsomerParts>(state.working);
  }
  auto fail = [&](EnumerationError error) {
    state.finished = true;
    return std::unexpected(std::move(error));
  };
  for (;;) {
    if (state.max_isomers != 0 && state.yielded >= state.max_isomers) {
      state.finished = true;
      return std::nullopt;
    }
    auto configuration = draw_configuration(*state.source);
    if (!configuration) return fail(std::move(configuration.error()));
    if (!*configuration) {
      state.finished = true;
      return std::nullopt;
    }
    if (auto applied = apply_configuration(state.working.topology, state.flippers, **configuration);
        !applied) {
      return fail(std::move(applied.error()));
    }
    IsomerParts isomer = state.working;
    if (auto perceived = perceive_isomer(isomer, *state.rings, state.legacy_ranks); !perceived) {
      return fail(std::move(perceived.error()));
    }
    const bool distinct = state.flippers_fixed_by_symmetry &&
                          !smiles::stereoisomer_key_refusal(isomer.topology) &&
                          flipped_stereo_survived(isomer.topology, state.working.topology,
                                                  state.flippers);
    if (state.unique && !distinct) {
      auto key = smiles::write_smiles_in_stereoisomers(isomer.topology, isomer.properties);
      if (!key) return fail(EnumerationError::SmilesWrite{std::move(key.error())});
      if (!state.smiles_seen.insert(std::move(*key)).second) continue;
    }
    if (state.try_embedding) {
      auto embedded = embed_isomer(isomer, **configuration, state.embedder);
      if (!embedded) return fail(std::move(embedded.error()));
      if (*embedded == IsomerEmbedded::Interrupted) {
        state.finished = true;
        state.interrupted = true;
        return std::nullopt;
      }
      if (*embedded == IsomerEmbedded::NotEmbeddable) continue;
    }
    ++state.yielded;
    return std::optional<IsomerParts>(std::move(isomer));
  }
}

}  // namespace tarvex::conformers
