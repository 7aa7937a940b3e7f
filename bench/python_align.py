"""Best RMSD and alignment from Python, one thread.

Rows (best and median of N rounds):
  - best_rmsd_to of two embedded conformers (ETKDGv3, seed 42) of each of
    the first drugs of the drug set, read with explicit hydrogens (the
    hydrogens left out of the RMSD, the default): pairs per second;
  - the same pairs with the hydrogens removed first, for comparison;
  - alignment_transform_to of the same pairs under the identity map;
  - all_conformer_best_rmsds of 50-conformer ensembles (a drug's embedded
    conformer and 49 noisy copies of it), with its hydrogens and without:
    pairs per second.
Then the memory of one best_rmsd_to call of a molecule against itself at
three sizes (a 137-atom peptide of the drug set and two longer peptides with
explicit hydrogens, random coordinates), each in a child process of its
own: the rise of the peak resident set over the call (0 when the call
stays below the peak the process reached before it), the peak itself, and
the call's time.

Usage: PYTHONPATH=<build>/python python bench/python_align.py [rounds]
(the drug set is tests/data/drugbank_7236.smi, or that of $TARVEX_BENCH_DATA)
"""

import resource
import statistics
import subprocess
import sys
import time

import numpy as np
import tarvex

import data_files

PAIRS = 200
ENSEMBLES = 8


def drug_lines():
    folder = data_files.FOLDER
    path = folder / "drugbank_7236.smi"
    return path.read_text().splitlines() if path.exists() else []


def embedded_pairs(count):
    """(conformer 0, conformer 1) of the first `count` drugs that embed twice."""
    params = tarvex.EmbedParams.etkdg_v3()
    params.random_seed = 42
    pairs = []
    for line in drug_lines():
        try:
            molecule = tarvex.Molecule.from_smiles(line.split()[0]).with_hydrogens()
            if molecule.num_atoms() > 120:
                continue
            embedded = molecule.with_3d_conformers_with_params(2, params)
        except (tarvex.OperationError, ValueError, IndexError):
            continue
        if embedded.num_3d_conformers() < 2:
            continue
        pairs.append((embedded.with_only_3d_conformer(embedded.coordinates_3d(0)),
                      embedded.with_only_3d_conformer(embedded.coordinates_3d(1))))
        if len(pairs) == count:
            break
    return pairs


def rate(call, items):
    """Items per second: best and median over the rounds."""
    rounds = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        call()
        rounds.append(items / (time.perf_counter() - start))
    return max(rounds), statistics.median(rounds)


def ensembles(pairs):
    rng = np.random.default_rng(5)
    out = []
    for first, _ in pairs[:ENSEMBLES]:
        rows = first.coordinates_3d(0)
        builder = first.to_builder()
        for _ in range(49):
            builder.add_3d_conformer(rows + rng.normal(scale=0.4, size=rows.shape))
        out.append(builder.build())
    return out


def pair_rows():
    pairs = embedded_pairs(PAIRS)
    if not pairs:
        print("drug set not found; pair rows skipped")
        return
    stripped = [(a.without_hydrogens(), b.without_hydrogens()) for a, b in pairs]
    identity = [tarvex.AlignmentParameters(
        atom_map=[tarvex.AlignmentAtomMap(i, i) for i in range(a.num_atoms())]) for a, _ in pairs]
    sets = ensembles(pairs)
    stripped_sets = [m.without_hydrogens() for m in sets]
    ensemble_pairs = sum(m.num_3d_conformers() * (m.num_3d_conformers() - 1) // 2 for m in sets)
    atoms = sum(a.num_atoms() for a, _ in pairs) / len(pairs)
    print(f"{len(pairs)} drug conformer pairs with hydrogens (mean {atoms:.0f} atoms), {ROUNDS} rounds")
    rows = [
        ("best_rmsd_to, explicit hydrogens", lambda: [a.best_rmsd_to(b) for a, b in pairs], len(pairs)),
        ("best_rmsd_to, hydrogens removed first", lambda: [a.best_rmsd_to(b) for a, b in stripped],
         len(pairs)),
        ("alignment_transform_to, identity map",
         lambda: [a.alignment_transform_to(b, p) for (a, b), p in zip(pairs, identity)], len(pairs)),
        (f"all_conformer_best_rmsds, {len(sets)} ensembles of 50",
         lambda: [m.all_conformer_best_rmsds() for m in sets], ensemble_pairs),
        ("  the same, hydrogens removed first",
         lambda: [m.all_conformer_best_rmsds() for m in stripped_sets], ensemble_pairs),
    ]
    for name, call, items in rows:
        best, median = rate(call, items)
        print(f"  {name:<52} best {best:10.0f} pairs/s  median {median:10.0f} pairs/s")


# Residues with explicit hydrogens: Gly Ala Val Leu Phe Ser Asp Lys, 117 atoms.
REPEAT = ("NCC(=O)N[C@@H](C)C(=O)N[C@@H](C(C)C)C(=O)N[C@@H](CC(C)C)C(=O)N[C@@H](Cc1ccccc1)C(=O)"
          "N[C@@H](CO)C(=O)N[C@@H](CC(=O)O)C(=O)N[C@@H](CCCCN)C(=O)")


def sized_molecule(which):
    if which == "drug":
        return tarvex.Molecule.from_smiles(drug_lines()[5].split()[0]).with_hydrogens()
    repeats = {"1k": 9, "2k": 18}[which]
    return tarvex.Molecule.from_smiles(REPEAT * repeats + "O").with_hydrogens()


def memory_child(which):
    molecule = sized_molecule(which)
    rng = np.random.default_rng(1)
    molecule.set_only_3d_conformer_(rng.normal(scale=8.0, size=(molecule.num_atoms(), 3)))
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    start = time.perf_counter()
    try:
        rmsd = f"{molecule.best_rmsd_to(molecule):.3g}"
    except MemoryError:
        rmsd = "MemoryError"
    took = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(molecule.num_atoms(), rmsd, f"{took:.2f}", f"{(after - before) / 1024:.1f}", f"{after / 1024:.0f}")


def memory_rows():
    print("best_rmsd_to of a molecule against itself, one child process each")
    for which in ("drug", "1k", "2k"):
        runs = []
        for _ in range(3):
            out = subprocess.run([sys.executable, __file__, "--memory", which], capture_output=True,
                                 text=True, check=True).stdout.split()
            runs.append(out)
        atoms, rmsd = runs[0][0], runs[0][1]
        seconds = statistics.median(float(r[2]) for r in runs)
        megabytes = statistics.median(float(r[3]) for r in runs)
        peak = statistics.median(float(r[4]) for r in runs)
        print(f"  {atoms:>5} atoms  rmsd {rmsd:<11} median {seconds:7.2f} s  peak RSS +{megabytes:7.1f} MB"
              f" (peak {peak:5.0f} MB)")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--memory":
        memory_child(sys.argv[2])
        sys.exit(0)
    ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    pair_rows()
    memory_rows()
