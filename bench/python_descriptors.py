"""Descriptors from Python: molecules per second for the rule-of-five style
profile of one molecule (average weight, formula, TPSA, Crippen logP and MR,
pattern donors and acceptors, rotatable bonds, ring counts), and, apart, for
QED and the whole Labute / VSA / chi / MQN set.

Every drug of the set that reads is read anew before each run, outside the
timing, so that no value comes from a molecule's descriptor cache (TPSA and
the Crippen values are cached on the molecule). Reports the best of several
runs, since the machine is shared.

Usage: PYTHONPATH=<build>/python python bench/python_descriptors.py [smi file] [repeats]
"""

import pathlib
import sys
import time

import tarvex

import data_files

DEFAULT_SET = data_files.DRUGS


def load(path):
    molecules = []
    for line in pathlib.Path(path).read_text().splitlines():
        smiles = line.split("\t", 1)[0]
        try:
            molecules.append(tarvex.Molecule.from_smiles(smiles))
        except Exception:  # noqa: BLE001 - the set holds molecules that fail by design
            pass
    return molecules


def profile(m):
    m.molecular_weight()
    m.molecular_formula()
    m.tpsa()
    m.crippen_descriptors()
    m.num_hbd()
    m.num_hba()
    m.num_rotatable_bonds()
    m.num_rings()
    m.num_aromatic_rings()
    m.num_aliphatic_rings()


def extended(m):
    m.qed()
    m.labute_asa()
    m.slogp_vsa()
    m.smr_vsa()
    m.chi_3_v()
    m.kappa_3()
    m.mqns()


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SET
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    molecules = load(path)
    # The profile on fresh molecules: read them again for each run so that no
    # value comes from the cache.
    smiles = [m.to_smiles() for m in molecules]
    best = float("inf")
    for _ in range(repeats):
        batch = [tarvex.Molecule.from_smiles(s) for s in smiles]
        start = time.perf_counter()
        for m in batch:
            profile(m)
        best = min(best, time.perf_counter() - start)
    print(f"{len(molecules)} molecules")
    print(f"profile (weight, formula, TPSA, logP/MR, HBD, HBA, rotatable bonds, ring counts): "
          f"{len(molecules) / best:,.0f} molecules/s")
    best = float("inf")
    for _ in range(max(1, repeats // 2)):
        batch = [tarvex.Molecule.from_smiles(s) for s in smiles]
        start = time.perf_counter()
        for m in batch:
            extended(m)
        best = min(best, time.perf_counter() - start)
    print(f"QED, Labute ASA, SlogP and SMR VSA, chi_3_v, kappa_3, MQN: "
          f"{len(molecules) / best:,.0f} molecules/s")


if __name__ == "__main__":
    main()
