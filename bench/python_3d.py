"""3D conformers from Python: reading and storing the coordinates of a
10,000-atom conformer through NumPy, best and median of N rounds.

Usage: PYTHONPATH=<build>/python python bench/python_3d.py [rounds]
"""

import statistics
import sys
import timeit

import numpy as np
import tarvex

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


ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 7
FORTRAN = np.asfortranarray(np.random.default_rng(2).normal(size=(ATOMS, 3)))
SMALL = tarvex.Molecule.from_smiles("C" * 1000)
SMALL.set_only_3d_conformer_(np.random.default_rng(3).normal(size=(1000, 3)))

if __name__ == "__main__":
    main()
