/*
 * Lists tetrahedral centres with a text label for each. Valences and rings are gathered first,
 * because the search for potential stereo needs both; the rows it finds select what the CIP
 * labeller works on. A second pass over the same rows builds the result, so centres come out in
 * the order of that search. A failing step ends the call with a `StereoReadError` naming the step.
 */
#include "ops/chiral_centers.hpp"

#include <optional>

#include "base/utf8.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/potential_stereo.hpp"
#include "core/values/property_string.hpp"

namespace tarvex::ops {
namespace {

using errors::StereoReadError;

std::string_view chiral_fallback_label(core::PotentialStereoDescriptor descriptor) {
  switch (descriptor) {
    case core::PotentialStereoDescriptor::TetrahedralClockwise: return "Tet_CW";
    case core::PotentialStereoDescriptor::TetrahedralCounterclockwise: return "Tet_CCW";
    case core::PotentialStereoDescriptor::BondCis: return "Bond_Cis";
    case core::PotentialStereoDescriptor::BondTrans: return "Bond_Trans";
    case core::PotentialStereoDescriptor::BondAtropCw: return "Bond_AtropCW";
    case core::PotentialStereoDescriptor::BondAtropCcw: return "Bond_AtropCCW";
    default: return "NoValue";
  }
}

// The first byte where `text` stops being UTF-8.
std::uint64_t utf8_valid_prefix(std::string_view text) {
  // Prefixes are tried from the longest down, so the first that passes is the longest valid one.
  // For "ab" followed by the byte 0xFF, length 3 fails and length 2 is returned, which is also the
  // offset of the bad byte.
  for (std::size_t length = text.size(); length > 0; --length) {
    if (is_utf8(text.substr(0, length))) return length;
  }
  return 0;
}

}  // namespace

std::expected<std::vector<std::pair<std::uint64_t, std::string>>, errors::StereoReadError>
find_chiral_centers(const Molecule& molecule, bool include_unassigned) {
  const model::TopologyBlock& topology = molecule.topology();
  const DerivedCache& derived = molecule.derived();
  core::ValenceRows valences;
  // The cached rows are used only when the bit is set and there is one hydrogen count per atom;
  // otherwise valences are assigned here with the last argument false.
  if ((derived.validity & 0x04) != 0 && derived.valence_cache &&
      derived.valence_cache->implicit_hydrogens.size() == topology.atoms.size()) {
    for (std::uint32_t v : derived.valence_cache->explicit_valence) {
      valences.explicit_valence.push_back(static_cast<std::int32_t>(v));
    }
    for (std::uint32_t h : derived.valence_cache->implicit_hydrogens) {
      valences.implicit_hydrogens.push_back(static_cast<std::int32_t>(h));
    }
  } else {
    auto computed = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
    if (!computed) return std::unexpected(StereoReadError(StereoReadError::Valence{computed.error()}));
    valences = std::move(*computed);
  }
  // Owns the rings when they are computed here. `rings` may point into it, so it must stay in
  // scope until the labeller has run.
  std::optional<core::RingInfo> own_rings;
  const core::RingInfo* rings = nullptr;
  // Cached rings of another find type are not accepted, so the search sees symmetrised SSSR rings
  // whichever branch supplies them.
  if ((derived.validity & 0x01) != 0 && derived.ring_info && derived.ring_info->initialized &&
      derived.ring_info->find_type == core::RingFindType::SymmSssr) {
    rings = derived.ring_info.get();
  } else {
    auto found = core::new_symm_sssr_ring_info(core::ring_graph_view(topology), false);
    if (!found) return std::unexpected(StereoReadError(StereoReadError::Rings{found.error()}));
    own_rings = std::move(*found);
    rings = &*own_rings;
  }
  auto potential = core::find_potential_stereo(topology, valences, *rings, core::PotentialStereoParams{});
  if (!potential) {
    return std::unexpected(StereoReadError(StereoReadError::PotentialStereo{potential.error()}));
  }
  core::cip::CipLabelOptions options;
  // Both lists are engaged even if they stay empty, so a molecule with only double bonds selected
  // still passes an explicit, empty atom list.
  options.atoms.emplace();
  options.bonds.emplace();
  for (const core::PotentialStereoInfo& row : potential->stereo) {
    if (row.stereo_type == core::PotentialStereoType::AtomTetrahedral &&
        row.centered_on.kind == core::PotentialStereoCenterKind::Atom) {
      options.atoms->push_back(row.centered_on.index);
    } else if (row.stereo_type == core::PotentialStereoType::BondDouble &&
               row.centered_on.kind == core::PotentialStereoCenterKind::Bond) {
      // Double bonds are selected although only atoms are returned, since the CIP rank of a
      // substituent can depend on the configuration of a double bond in it.
      options.bonds->push_back(row.centered_on.index);
    }
  }
  std::optional<core::cip::CipLabelResult> labelled;
  // With nothing selected the labeller would label everything: skip it.
  if (!options.atoms->empty() || !options.bonds->empty()) {
    auto run = core::cip::run_cip_labeler(molecule.blocks()->topology, molecule.blocks()->properties,
                                          options, valences.implicit_hydrogens, rings);
    if (!run) return std::unexpected(StereoReadError(StereoReadError::CipLabeler{run.error()}));
    labelled = std::move(*run);
  }
  std::vector<std::pair<std::uint64_t, std::string>> centres;
  for (const core::PotentialStereoInfo& row : potential->stereo) {
    if (row.stereo_type != core::PotentialStereoType::AtomTetrahedral) continue;
    // `include_unassigned` admits every state other than `Specified`, not just `Unspecified`.
    if (row.specified != core::PotentialStereoSpecified::Specified && !include_unassigned) continue;
    const std::uint64_t atom = row.centered_on.index;
    const model::PropertyValue* code = nullptr;
    // The label is read from the topology the labeller returned, not from the source molecule. If
    // the labeller was skipped, `code` stays null and the fallbacks below apply.
    if (labelled && atom < labelled->topology->atoms.size()) {
      code = labelled->topology->atoms[atom].body.props.get("_CIPCode");
    }
    std::string label;
    if (code != nullptr) {
      label = core::format_property_value(*code);
      if (!is_utf8(label)) {
        return std::unexpected(StereoReadError(StereoReadError::CipLabelEncoding{
            model::AtomId{atom},
            errors::Utf8Error(errors::Utf8Error::InvalidSequence{utf8_valid_prefix(label), 1})}));
      }
    } else if (row.specified != core::PotentialStereoSpecified::Unspecified) {
      // Reached by a centre that has a stored state but received no CIP code; "?" is left for
      // `Unspecified` ones.
      label = chiral_fallback_label(row.descriptor);
    } else {
      label = "?";
    }
    centres.emplace_back(atom, std::move(label));
  }
  return centres;
}

}  // namespace tarvex::ops
