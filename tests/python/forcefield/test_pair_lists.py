"""Non-bonded pair lists that follow the geometry: the energy reported for a
minimised conformer is the energy of the coordinates returned, whatever the
non-bonded threshold, and a persistent field counts the pairs its moves
bring within the threshold. Force fields of any size: energies and
gradients above the minimiser's limit, minimisation refused with it."""

import math
import pickle

import numpy as np
import pytest

import tarvex
from tarvex import (EmbedParams, MmffConformerOptimizationParams, MmffEvaluationParams, Molecule,
                    UffConformerOptimizationParams, UffEvaluationParams, UffOptimizationParams)

from data_files import DRUGS


def drug_conformers(count, conformers):
    """The first `count` drugs of 30 to 70 atoms with hydrogens that MMFF
    types, each with `conformers` conformers (ETKDGv3, seed 42)."""
    params = EmbedParams.etkdg_v3()
    params.random_seed = 42
    out = []
    for line in DRUGS.read_text().splitlines():
        try:
            molecule = Molecule.from_smiles(line.split()[0]).with_hydrogens()
        except (tarvex.OperationError, ValueError, IndexError):
            continue
        if not 30 <= molecule.num_atoms() <= 70 or not molecule.mmff_has_all_molecule_params():
            continue
        embedded = molecule.with_3d_conformers_with_params(conformers, params)
        if embedded.num_3d_conformers() == conformers:
            out.append(embedded)
        if len(out) == count:
            return out
    return out


@pytest.fixture(scope="module")
def embedded():
    return drug_conformers(3, 4)


@pytest.mark.parametrize("threshold", [10.0, 100.0])
@pytest.mark.parametrize("threads", [1, 3])
def test_mmff_conformer_energies_are_those_of_the_coordinates_returned(embedded, threshold, threads):
    for molecule in embedded:
        result = molecule.with_mmff_optimized_conformers_with_params(
            MmffConformerOptimizationParams(non_bonded_threshold=threshold, num_threads=threads))
        optimised = result.molecule()
        ids = [c.id() for c in optimised.conformers_3d()]
        for conformer_id, record in zip(ids, result.conformer_results()):
            fresh = optimised.mmff_energy_gradient_with_params(
                MmffEvaluationParams(conformer_id=conformer_id, non_bonded_threshold=threshold)).energy()
            assert abs(fresh - record.energy()) <= 1e-6, (conformer_id, record.energy(), fresh)


@pytest.mark.parametrize("vdw_threshold", [1.5, 10.0])
@pytest.mark.parametrize("threads", [1, 3])
def test_uff_conformer_energies_are_those_of_the_coordinates_returned(embedded, vdw_threshold, threads):
    for molecule in embedded:
        result = molecule.with_uff_optimized_conformers_with_params(
            UffConformerOptimizationParams(vdw_threshold=vdw_threshold, num_threads=threads))
        optimised = result.molecule()
        for record in result.conformer_results():
            fresh = optimised.uff_energy_gradient_with_params(
                UffEvaluationParams(conformer_id=record.conformer_id(), vdw_threshold=vdw_threshold)).energy()
            assert abs(fresh - record.energy()) <= 1e-6, (record.conformer_id(), record.energy(), fresh)


@pytest.mark.parametrize("vdw_threshold", [1.5, 10.0])
def test_uff_single_conformer_energy_is_that_of_the_coordinates_returned(embedded, vdw_threshold):
    for molecule in embedded:
        result = molecule.with_uff_optimized_with_params(UffOptimizationParams(vdw_threshold=vdw_threshold))
        optimised = result.molecule()
        fresh = optimised.uff_energy_gradient_with_params(
            UffEvaluationParams(vdw_threshold=vdw_threshold)).energy()
        assert abs(fresh - result.energy()) <= 1e-6, (result.energy(), fresh)


def with_coordinates(molecule, xyz):
    out = pickle.loads(pickle.dumps(molecule))
    out.set_only_3d_conformer_(xyz)
    return out


def test_persistent_fields_count_the_pairs_their_moves_bring_in(embedded):
    # Pairs counted within a short threshold: moves of up to 1.5 angstrom
    # bring pairs within it that a list kept from the build would miss.
    rng = np.random.default_rng(3)
    molecule = embedded[0]
    xyz = np.array(molecule.coordinates_3d(molecule.conformers_3d()[0].id()))
    for build in (lambda m: m.mmff_force_field(non_bonded_threshold=3.5),
                  lambda m: m.uff_force_field(vdw_threshold=1.2)):
        kept = build(molecule)
        for _ in range(4):
            moved = xyz + rng.uniform(-1.5, 1.5, xyz.shape)
            kept.set_positions_(moved)
            fresh = build(with_coordinates(molecule, moved))
            assert math.isclose(kept.energy(), fresh.energy(), rel_tol=1e-12, abs_tol=1e-9)
            kept.minimize_(max_iterations=30)
            fresh = build(with_coordinates(molecule, kept.positions()))
            assert math.isclose(kept.energy(), fresh.energy(), rel_tol=1e-12, abs_tol=1e-9)
            assert np.allclose(kept.gradient_unconstrained(), fresh.gradient_unconstrained(),
                               rtol=1e-12, atol=1e-9)


def chain_of(atoms):
    chain = Molecule.from_smiles("C" * atoms)
    xyz = np.array([[1.5 * a, 0.3 * (a % 2), 0.0] for a in range(atoms)])
    chain.set_only_3d_conformer_(xyz)
    return chain


def test_molecules_above_the_minimiser_limit_are_evaluated_not_minimised():
    chain = chain_of(3000)
    mmff = chain.mmff_energy_gradient_with_params(MmffEvaluationParams(non_bonded_threshold=8.0))
    assert math.isfinite(mmff.energy()) and len(mmff.gradient()) == 9000
    uff = chain.uff_energy_gradient()
    assert math.isfinite(uff.energy()) and len(uff.gradient()) == 9000
    field = chain.mmff_force_field(non_bonded_threshold=8.0)
    assert math.isclose(field.energy(), mmff.energy(), rel_tol=1e-12)
    with pytest.raises(tarvex.ForceFieldError) as info:
        field.minimize_()
    assert info.value.kind is tarvex.MolecularForceFieldErrorKind.CoordinateCount
    assert (info.value.actual, info.value.expected) == (3000, 2048)
    assert str(info.value) == ("minimisation holds at most 2048 atoms, as its dense inverse Hessian "
                               "takes 151 MB there; the molecule has 3000 atoms (324 MB)")
    for call in (chain.with_mmff_optimized, chain.with_mmff_optimized_conformers,
                 chain.with_uff_optimized, chain.with_uff_optimized_conformers):
        with pytest.raises(tarvex.OperationError, match="minimisation holds at most 2048 atoms"):
            call()
