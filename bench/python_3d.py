"""3D conformers from Python: reading and storing the coordinates of a
10,000-atom conformer through NumPy, and embedding (ETKDGv3, seed 42, one
thread) and MMFF94 minimisation of the first 50 drugs of the drug set with
hydrogens; best and median of N rounds.

The embedding and MMFF rows time the same work as BM_EmbedOpDrugs50 and
BM_MmffOpDrugs50 of bench/embed_bench (the molecule operations these methods
call), so the two medians give what the Python call adds:

    embed_bench --benchmark_filter='Drugs50' --benchmark_repetitions=5

Usage: PYTHONPATH=<build>/python python bench/python_3d.py [rounds]
(the drug set is tests/data/drugbank_7236.smi, or that of $TARVEX_BENCH_DATA)
"""

import statistics
import sys
import timeit

import numpy as np
import tarvex

import data_files

ATOMS = 10_000


def timed(call, number):
    """Microseconds per call: best and median over rounds of `number` calls."""
    rounds = timeit.repeat(call, number=number, repeat=ROUNDS)
    per_call = [r / number * 1e6 for r in rounds]
    return min(per_call), statistics.median(per_call)


def main():
    molecule = tarvex.Molecule.from_smiles("C" * ATOMS)
    points = np.random.default_rng(1).normal(size=(ATOMS, 3)) * 20.0
    molecule.set_only_3d_conformer_(points)
    cases = [
        ("coordinates_3d()", lambda: molecule.coordinates_3d(), 2000),
        ("conformers_3d()[0].coordinates()", lambda: molecule.conformers_3d()[0].coordinates(), 500),
        ("with_3d_coordinates(float64 array)", lambda: molecule.with_3d_coordinates(points), 200),
        ("with_3d_coordinates(Fortran-ordered array)",
         lambda: molecule.with_3d_coordinates(FORTRAN), 200),
        ("distance_matrix_3d() (10,000 x 10,000 is too large; 1,000 atoms)",
         lambda: SMALL.distance_matrix_3d(), 20),
    ]
    print(f"{ATOMS}-atom conformer, {ROUNDS} rounds")
    for name, call, number in cases:
        best, median = timed(call, number)
        print(f"  {name:<66} best {best:9.1f} us  median {median:9.1f} us")
    drugs_3d()


def first_drugs(count=50):
    """The first `count` drugs that read and take hydrogens, as embed_bench reads them."""
    folder = data_files.FOLDER
    path = folder / "drugbank_7236.smi"
    if not path.exists():
        return []
    molecules = []
    for line in path.read_text().splitlines():
        try:
            molecules.append(tarvex.Molecule.from_smiles(line.split()[0]).with_hydrogens())
        except (tarvex.OperationError, ValueError, IndexError):
            continue
        if len(molecules) == count:
            break
    return molecules


def drugs_3d():
    drugs = first_drugs()
    if not drugs:
        print("drug set not found; embedding rows skipped")
        return
    params = tarvex.EmbedParams.etkdg_v3()
    params.random_seed = 42
    embedded = [m.with_3d_conformer_with_params(params) for m in drugs]
    embedded = [m for m in embedded if m.num_3d_conformers() > 0]

    def embed_all():
        for molecule in drugs:
            molecule.with_3d_conformer_with_params(params)

    def optimise_all():
        for molecule in embedded:
            molecule.with_mmff_optimized()

    print(f"{len(drugs)} drugs with hydrogens ({len(embedded)} embedded), {ROUNDS} rounds, ms per set")
    for name, call in [("with_3d_conformer_with_params(ETKDGv3, seed 42)", embed_all),
                       ("with_mmff_optimized()", optimise_all)]:
        rounds = [r * 1e3 for r in timeit.repeat(call, number=1, repeat=ROUNDS)]
        print(f"  {name:<66} best {min(rounds):9.1f} ms  median {statistics.median(rounds):9.1f} ms")


ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 7
FORTRAN = np.asfortranarray(np.random.default_rng(2).normal(size=(ATOMS, 3)))
SMALL = tarvex.Molecule.from_smiles("C" * 1000)
SMALL.set_only_3d_conformer_(np.random.default_rng(3).normal(size=(1000, 3)))

if __name__ == "__main__":
    main()
