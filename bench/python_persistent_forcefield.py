"""The persistent force field from Python: the cost of a call into a
MolecularForceField (reading one position) beside the work of the calls that
matter (energy, gradient, a 200-iteration MMFF minimisation) for the largest
MMFF-typable molecule among the first records of the MMFF validation set;
best and median of N rounds.

Usage: PYTHONPATH=<build>/python python \
    bench/python_persistent_forcefield.py [rounds]
"""

import statistics
import sys
import timeit

import tarvex

import data_files

DATA = data_files.FOLDER


def timed(call, number):
    """Microseconds per call: best and median over rounds of `number` calls."""
    rounds = timeit.repeat(call, number=number, repeat=ROUNDS)
    per_call = [r / number * 1e6 for r in rounds]
    return min(per_call), statistics.median(per_call)


def largest_molecule():
    records = (DATA / "mmff94_validation" / "MMFF94_dative.mol2").read_text().split("@<TRIPOS>MOLECULE")[1:]
    best = None
    for record in records[:300]:
        try:
            molecule = tarvex.Molecule.from_mol2_with_params(
                "@<TRIPOS>MOLECULE" + record, tarvex.Mol2ReadParams(remove_hs=False))
        except tarvex.MolecularIoError:
            continue
        if molecule.mmff_has_all_molecule_params() and (best is None or molecule.num_atoms() > best.num_atoms()):
            best = molecule
    return best


def main():
    molecule = largest_molecule()
    field = molecule.mmff_force_field()
    start = field.positions()

    def minimise():
        field.set_positions_(start)
        return field.minimize_(max_iterations=200)

    cases = [
        ("position(0) (the call itself)", lambda: field.position(0), 20000),
        ("positions()", field.positions, 20000),
        ("energy()", field.energy, 2000),
        ("gradient()", field.gradient, 2000),
        ("set_positions_ + minimize_(max_iterations=200)", minimise, 20),
    ]
    print(f"{molecule.num_atoms()} atoms, MMFF94, {ROUNDS} rounds")
    for name, call, number in cases:
        best, median = timed(call, number)
        print(f"  {name:<50} best {best:10.1f} us  median {median:10.1f} us")


ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 7

if __name__ == "__main__":
    main()
