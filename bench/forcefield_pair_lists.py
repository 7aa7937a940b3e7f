"""Non-bonded pair lists that follow the geometry, on real drugs.

Usage: forcefield_pair_lists.py [drugs] [conformers]  (defaults 20 and 10)

For the first `drugs` drugs of 30 to 80 atoms with hydrogens that MMFF94
types, `conformers` conformers are embedded (ETKDGv3, seed 42) and minimised
all at once with with_mmff_optimized_conformers at non-bonded thresholds of
10 and 100 angstrom, and with with_uff_optimized_conformers at van der Waals
thresholds of 1.5 and 10. Each row counts, over every conformer:

  off       the energy reported differs by more than 1e-6 kcal/mol from a
            fresh single-point evaluation of the returned coordinates with
            the same settings (the fresh field counts every pair within the
            threshold at those coordinates, so 0 here also means that no pair
            within the threshold is missing from the reported energy);
  worst     the largest such difference;
  contacts  conformers with two heavy atoms at least four bonds apart closer
            than 2.0 angstrom.

The first 10 drugs are also reported on their own (100 conformers at 10 each).
"""

import sys
import time

import numpy as np

import tarvex
from tarvex import (EmbedParams, MmffConformerOptimizationParams, MmffEvaluationParams, Molecule,
                    UffConformerOptimizationParams, UffEvaluationParams)

from data_files import DRUGS


def drugs(count, conformers):
    params = EmbedParams.etkdg_v3()
    params.random_seed = 42
    out = []
    for line in DRUGS.read_text().splitlines():
        try:
            molecule = Molecule.from_smiles(line.split()[0]).with_hydrogens()
        except (tarvex.OperationError, ValueError, IndexError):
            continue
        if not 30 <= molecule.num_atoms() <= 80 or not molecule.mmff_has_all_molecule_params():
            continue
        embedded = molecule.with_3d_conformers_with_params(conformers, params)
        if embedded.num_3d_conformers() == conformers:
            out.append((line.split()[1], embedded))
        if len(out) == count:
            break
    return out


def close_contacts(molecule, conformer_id):
    heavy = [a.atomic_number() > 1 for a in molecule.atoms()]
    matrix = molecule.distance_matrix()
    bonds = np.array(matrix.values()).reshape(len(heavy), len(heavy))
    xyz = np.array(molecule.coordinates_3d(conformer_id))
    apart = np.linalg.norm(xyz[:, None, :] - xyz[None, :, :], axis=2)
    mask = np.outer(heavy, heavy) & (bonds >= 4) & (apart < 2.0)
    return bool(mask.any())


def sweep(molecules, family, threshold):
    off = 0
    total = 0
    worst = 0.0
    contacts = 0
    seconds = 0.0
    for _, molecule in molecules:
        started = time.perf_counter()
        if family == "mmff":
            result = molecule.with_mmff_optimized_conformers_with_params(
                MmffConformerOptimizationParams(non_bonded_threshold=threshold))
        else:
            result = molecule.with_uff_optimized_conformers_with_params(
                UffConformerOptimizationParams(vdw_threshold=threshold))
        seconds += time.perf_counter() - started
        optimised = result.molecule()
        ids = [c.id() for c in optimised.conformers_3d()]
        for conformer_id, record in zip(ids, result.conformer_results()):
            if family == "mmff":
                fresh = optimised.mmff_energy_gradient_with_params(
                    MmffEvaluationParams(conformer_id=conformer_id, non_bonded_threshold=threshold)).energy()
            else:
                fresh = optimised.uff_energy_gradient_with_params(
                    UffEvaluationParams(conformer_id=conformer_id, vdw_threshold=threshold)).energy()
            difference = abs(fresh - record.energy())
            total += 1
            off += difference > 1e-6
            worst = max(worst, difference)
            contacts += close_contacts(optimised, conformer_id)
    return off, total, worst, contacts, seconds


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    conformers = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    if not DRUGS.exists():
        print("drug set not found")
        return
    molecules = drugs(count, conformers)
    print(f"{len(molecules)} drugs x {conformers} conformers (ETKDGv3, seed 42)")
    for label, subset in ((f"first {min(10, len(molecules))}", molecules[:10]), (f"all {len(molecules)}", molecules)):
        for family, threshold in (("mmff", 10.0), ("mmff", 100.0), ("uff", 1.5), ("uff", 10.0)):
            off, total, worst, contacts, seconds = sweep(subset, family, threshold)
            print(f"  {label:>9} {family} threshold {threshold:5.1f}: off {off:3d} of {total:3d}, "
                  f"worst {worst:.3g} kcal/mol, contacts {contacts:3d}, minimisation {seconds:6.2f} s")


if __name__ == "__main__":
    main()
