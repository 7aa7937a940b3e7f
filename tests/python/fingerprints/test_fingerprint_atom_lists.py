"""Atom lists of the fingerprint kinds (`from_atoms`, `ignore_atoms`) are
sets: an atom listed again changes nothing, and a long list costs no more
than reading it."""

import subprocess
import sys
import textwrap

import pytest

import tarvex
from tarvex import (
    AtomPairFingerprintParams,
    LayeredFingerprintParams,
    LegacyTopologicalTorsionParams,
    MorganFingerprintParams,
    TopologicalFingerprintOutputRequest,
    TopologicalFingerprintParams,
    TopologicalTorsionFingerprintParams,
)

SMILES = ["CC(=O)Nc1ccc(O)cc1", "CC(C)Cc1ccc(cc1)C(C)C(O)=O", "Cn1cnc2c1c(=O)n(C)c(=O)n2C", "C1CC1C#N"]


def layered(m, atoms, **settings):
    result = m.fingerprint_layered_with_output_with_params(
        LayeredFingerprintParams(from_atoms=atoms, atom_counts=[0] * m.num_atoms(), **settings))
    return result.fingerprint().on_bits(), result.atom_counts()


def topological(m, atoms, **settings):
    result = m.fingerprint_topological_with_output_with_params(
        TopologicalFingerprintParams(from_atoms=atoms, **settings),
        TopologicalFingerprintOutputRequest(atom_bits=True, bit_info=True))
    return result.fingerprint().on_bits(), result.atom_bits(), result.bit_info()


KINDS = {
    "layered": layered,
    "layered linear": lambda m, atoms: layered(m, atoms, branched_paths=False),
    "layered query": lambda m, atoms: tarvex.fingerprint_layered_query_with_params(
        tarvex.parse_smarts(m.to_smiles()), LayeredFingerprintParams(from_atoms=atoms)).on_bits(),
    "topological": topological,
    "topological linear": lambda m, atoms: topological(m, atoms, branched_paths=False),
    "morgan": lambda m, atoms: m.fingerprint_morgan_with_params(
        MorganFingerprintParams(from_atoms=atoms), None).on_bits(),
    "atom pair": lambda m, atoms: m.fingerprint_atom_pair_with_params(
        AtomPairFingerprintParams(from_atoms=atoms, ignore_atoms=atoms[-1:]), None).on_bits(),
    "torsion": lambda m, atoms: m.fingerprint_topological_torsion_with_params(
        TopologicalTorsionFingerprintParams(from_atoms=atoms, ignore_atoms=atoms[-1:]), None).on_bits(),
    "legacy torsion": lambda m, atoms: m.fingerprint_topological_torsion_legacy_with_params(
        LegacyTopologicalTorsionParams(from_atoms=atoms, ignore_atoms=atoms[-1:])).on_bits(),
}


@pytest.mark.parametrize("kind", KINDS)
def test_an_atom_listed_again_counts_once(kind):
    compute = KINDS[kind]
    for smiles in SMILES:
        m = tarvex.Molecule.from_smiles(smiles)
        once = compute(m, [3, 0, 1])
        assert compute(m, [3, 0, 3, 1, 0, 0, 1, 3, 1]) == once, smiles
        assert compute(m, [3] * 50 + [0] * 50 + [1] * 50) == once, smiles


# Lists of 100,000 entries through every kind, one molecule at a time and as
# a batch; each call reads its list once, so the child ends in well under a
# second where a search per entry would take many minutes.
CHILD = textwrap.dedent("""
    import tarvex as tx
    smiles = ["CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "C1CCC(N)CC1"]
    ms = [tx.Molecule.from_smiles(s) for s in smiles]
    atoms = [0] * 100000
    layered = tx.LayeredFingerprintParams(from_atoms=atoms)
    calls = {
        "layered": lambda m: m.fingerprint_layered_with_params(layered),
        "topological": lambda m: m.fingerprint_topological_with_params(
            tx.TopologicalFingerprintParams(from_atoms=atoms)),
        "morgan": lambda m: m.fingerprint_morgan_with_params(tx.MorganFingerprintParams(from_atoms=atoms), None),
        "atom pair": lambda m: m.fingerprint_atom_pair_with_params(
            tx.AtomPairFingerprintParams(from_atoms=atoms, ignore_atoms=atoms), None),
        "torsion": lambda m: m.fingerprint_topological_torsion_with_params(
            tx.TopologicalTorsionFingerprintParams(from_atoms=atoms, ignore_atoms=atoms), None),
    }
    for name, call in calls.items():
        for m in ms:
            call(m)
        print(name)
    batch = tx.MoleculeBatch.from_smiles_list(smiles)
    batch.fingerprint_layered_list_with_params(layered, tx.BatchQueryParams(n_jobs=2))
    print("batch")
""")


def test_long_atom_lists_cost_one_reading():
    run = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split("\n") == ["layered", "topological", "morgan", "atom pair", "torsion", "batch", ""]
