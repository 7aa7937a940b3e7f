/*
 * Connects a molecule value to the descriptor kernels and turns their failures into read errors.
 * Descriptors that can do without prepared state read the topology directly and wrap the kernel's
 * result with as_read_error. The others go through run_uncached or run_cached, whose flag says
 * whether rings are required on top of the prepared valence. Kernels given to run_cached work
 * under the molecule's descriptor cache lock and receive force, which asks them to recompute
 * instead of using stored values. The lambdas may capture arguments by reference because the
 * kernel finishes before the entry returns.
 */
#include "descriptors/molecule_descriptors.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "descriptors/entry.hpp"
#include "descriptors/smarts_counts.hpp"
#include "descriptors/tpsa.hpp"
#include "descriptors/weight_formula.hpp"

namespace tarvex::descriptors {

// Tries a short route for the full weight first and falls back to the general kernel, which also
// handles the heavy-atom weight.
DescriptorResult<double> molecule_molecular_weight(const ops::Molecule& molecule, bool only_heavy) {
  // A molecule whose valences are prepared, with plain atoms, is weighed from
  // the atom rows and implicit counts the value holds at hand: neither the
  // topology block nor the derived cache is loaded, and both row fetches
  // start at once.
  const std::uint32_t* implicit = molecule.implicit_hydrogen_row();
  // A null row means there are no implicit counts at hand. The heavy-atom weight skips this route
  // whatever the row holds.
  if (!only_heavy && implicit != nullptr) {
    const std::size_t atoms = molecule.atom_count_at_hand();
    // The cache stores the counts unsigned; a negative count keeps its bits,
    // which the signed view reads back (the two types may alias).
    const std::optional<double> weight =
        plain_molecular_weight({molecule.first_atom_row(), atoms},
                               {reinterpret_cast<const std::int32_t*>(implicit), atoms});
    // An empty result is not an error: it means the short route does not apply, and the general
    // kernel below decides the value or the failure.
    if (weight) return *weight;
  }
  // The atom rows and the valence rows hang off different blocks: asking
  // for the first atom rows now, before the topology block is read, lets
  // the fetches overlap.
  __builtin_prefetch(molecule.first_atom_row());
  // The derived cache is read by prepared_valence right after the topology. Both prefetches are
  // only hints and do not affect the result.
  __builtin_prefetch(&molecule.derived());
  const model::TopologyBlock& topology = molecule.topology();
  // prepared_valence may give an empty optional, which is passed on as it is and does not raise
  // MissingPreparedValence here.
  return as_read_error(compute_molecular_weight(topology, only_heavy, prepared_valence(molecule)));
}

// There is no short route here: each call loads the topology and runs the kernel, with the valence
// rows passed along when the molecule has them.
DescriptorResult<double> molecule_exact_molecular_weight(const ops::Molecule& molecule,
                                                         bool only_heavy) {
  return as_read_error(
      compute_exact_molecular_weight(molecule.topology(), only_heavy, prepared_valence(molecule)));
}

// As with the weights, missing valence rows are handed to the kernel as an empty optional and not
// refused at this level.
DescriptorResult<std::string> molecule_molecular_formula(const ops::Molecule& molecule,
                                                         bool separate_isotopes,
                                                         bool abbreviate_h_isotopes) {
  return as_read_error(compute_molecular_formula(molecule.topology(), separate_isotopes,
                                                 abbreviate_h_isotopes,
                                                 prepared_valence(molecule)));
}

// Each case chooses its own preconditions, so the same molecule can answer one count and report
// missing state for another. Without prepared valences, for example, HeavyAtoms still reaches its
// kernel, while TotalAtoms returns MissingPreparedValence.
DescriptorResult<std::uint32_t> molecule_count(const ops::Molecule& molecule, AtomCount count) {
  const model::TopologyBlock& topology = molecule.topology();
  switch (count) {
    case AtomCount::HeavyAtoms:
      return as_read_error(count_num_heavy_atoms(topology));
    case AtomCount::LipinskiHba:
      return as_read_error(count_lipinski_hba(topology));
    case AtomCount::Heteroatoms:
      return as_read_error(count_heteroatoms(topology));
    case AtomCount::SpiroAtoms:
      // The ring pointer may be null here and is passed on unchecked by this function, so missing
      // rings do not produce MissingInitializedRings at this level. The bridgehead case works the
      // same way.
      return as_read_error(molecule_spiro_atoms(topology, initialized_rings(molecule)));
    case AtomCount::BridgeheadAtoms:
      return as_read_error(molecule_bridgehead_atoms(topology, initialized_rings(molecule)));
    // Rings are checked by hand because run_uncached would demand prepared valences first. This
    // way a molecule with rings but no valence rows still gets its ring count.
    case AtomCount::Rings: {
      const core::RingInfo* rings = initialized_rings(molecule);
      if (rings == nullptr) return std::unexpected(DescriptorReadError::MissingInitializedRings{});
      return as_read_error(count_rings(*rings));
    }
    case AtomCount::TotalAtoms:
      return run_uncached(molecule, false, [](const DescriptorInput& input) {
        return count_total_atoms(input.topology, input.valence);
      });
    case AtomCount::LipinskiHbd:
      return run_uncached(molecule, false, [](const DescriptorInput& input) {
        return count_lipinski_hbd(input.topology, input.valence);
      });
    case AtomCount::Hbd:
      return run_uncached(molecule, false, [](const DescriptorInput& input) {
        return count_hbd(input.topology, input.valence);
      });
    case AtomCount::Hba:
      // count_hba takes the whole DescriptorInput, so it is passed without a lambda; the same
      // holds for count_amide_bonds.
      return run_uncached(molecule, true, count_hba);
    case AtomCount::AmideBonds:
      return run_uncached(molecule, true, count_amide_bonds);
    // Both stereo centre counts use one kernel and differ only in the kind they ask for.
    case AtomCount::AtomStereoCenters:
      return run_uncached(molecule, true, [](const DescriptorInput& input) {
        return count_atom_stereo_centers(input, StereoCenterKind::All);
      });
    case AtomCount::UnspecifiedAtomStereoCenters:
      return run_uncached(molecule, true, [](const DescriptorInput& input) {
        return count_atom_stereo_centers(input, StereoCenterKind::Unspecified);
      });
  }
  // Every enumerator returns inside the switch, so this is reached only by a value cast from
  // outside AtomCount.
  return 0u;
}

DescriptorResult<std::uint32_t> molecule_ring_class(const ops::Molecule& molecule,
                                                    RingClass ring_class) {
  // Does not insist on rings: a null pointer goes to the kernel, and the class count is then 0.
  return as_read_error(
      count_ring_class(molecule.topology(), initialized_rings(molecule), ring_class));
}

DescriptorResult<double> molecule_fraction_csp3(const ops::Molecule& molecule) {
  return run_uncached(molecule, false, [](const DescriptorInput& input) {
    return compute_fraction_csp3(input.topology, input.valence);
  });
}

// The sulfur and phosphorus setting and force both go to the kernel, which does its own cache
// lookup; this entry only secures the inputs and the lock.
DescriptorResult<double> molecule_tpsa(const ops::Molecule& molecule,
                                       bool include_sulfur_phosphorus, bool force) {
  return run_cached(molecule, true, [&](const DescriptorInput& input, DescriptorQueryCache& cache) {
    return compute_tpsa(input, include_sulfur_phosphorus, force, cache);
  });
}

// Not memoised, so it takes no lock and has no force argument; each call counts again.
DescriptorResult<std::uint32_t> molecule_num_rotatable_bonds(const ops::Molecule& molecule,
                                                             RotatableBondsOptions option) {
  return run_uncached(molecule, true, [&](const DescriptorInput& input) {
    return count_rotatable_bonds(input, option);
  });
}

DescriptorResult<CrippenTotals> molecule_crippen_descriptors(const ops::Molecule& molecule,
                                                             bool include_hydrogens, bool force) {
  return run_cached(molecule, true, [&](const DescriptorInput& input, DescriptorQueryCache& cache) {
    return crippen_totals(input, include_hydrogens, force, cache);
  });
}

// The kernel uses only the topology, yet prepared valences and rings are required before the cache
// is consulted. A molecule without them therefore reports the missing state even when a total is
// already stored.
DescriptorResult<double> molecule_labute_asa(const ops::Molecule& molecule,
                                             bool include_hydrogens, bool force) {
  return run_cached(molecule, true, [&](const DescriptorInput& input, DescriptorQueryCache& cache) {
    return compute_labute_asa(input.topology, include_hydrogens, force, cache);
  });
}

// Uses the same cached set as molecule_labute_asa and the VSA bins, so a forced call here also
// changes what they later read without force.
DescriptorResult<LabuteAsaContributions> molecule_labute_asa_contributions(
    const ops::Molecule& molecule, bool include_hydrogens, bool force) {
  return run_cached(molecule, true, [&](const DescriptorInput& input, DescriptorQueryCache& cache) {
    return compute_labute_asa_contributions(input.topology, include_hydrogens, force, cache);
  });
}

// Edges that are absent mean the defaults, while an empty list means one bin holding the whole
// atom area. The list itself is not part of any Labute cache key, so the binning is redone for
// each call.
DescriptorResult<std::vector<double>> molecule_smr_vsa(
    const ops::Molecule& molecule, const std::optional<std::vector<double>>& edges, bool force) {
  return run_cached(molecule, true, [&](const DescriptorInput& input, DescriptorQueryCache& cache) {
    return compute_smr_vsa(input, edges, force, cache);
  });
}

// Differs from molecule_smr_vsa in binning by logP contribution and in its default edges; the atom
// areas come from the same cached set.
DescriptorResult<std::vector<double>> molecule_slogp_vsa(
    const ops::Molecule& molecule, const std::optional<std::vector<double>>& edges, bool force) {
  return run_cached(molecule, true, [&](const DescriptorInput& input, DescriptorQueryCache& cache) {
    return compute_slogp_vsa(input, edges, force, cache);
  });
}

// Rings are not required, but prepared valences are, whatever the family or order.
DescriptorResult<double> molecule_chi(const ops::Molecule& molecule, ChiFamily family,
                                      std::uint32_t order, bool by_paths, bool force,
                                      std::string_view function) {
  return run_cached(molecule, false, [&](const DescriptorInput& input, DescriptorQueryCache& cache) {
    return compute_chi(family, input.topology, input.valence, order, by_paths, force, cache,
                       function);
  });
}

}  // namespace tarvex::descriptors
