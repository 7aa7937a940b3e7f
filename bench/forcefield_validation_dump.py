"""Energies, gradients and minimisations of the MMFF94 validation structures,
one line per structure and force field, for comparing two builds bit for bit.

Each line: file, record, force field (mmff or uff), then either the reason it
has no field, or the energy, the gradient norm and a hash of the gradient's
bytes at the stored coordinates, and the energy and iteration count after at
most 200 minimiser iterations. Floats are written with repr, so two dumps
agree line for line exactly when every value agrees bit for bit; with
`--compare A B` the script reads two dumps and prints the largest relative
difference of each column instead.

Usage: PYTHONPATH=<build>/python python \
    bench/forcefield_validation_dump.py > dump.txt
       python bench/forcefield_validation_dump.py --compare before.txt after.txt
"""

import hashlib
import math
import pathlib
import sys

import data_files

DATA = data_files.FOLDER
FILES = ("MMFF94_hypervalent.mol2", "MMFF94_dative.mol2")


def field_line(molecule, build):
    try:
        field = build(molecule)
    except Exception as error:  # the typed error decides the line, not the run
        return f"no field: {type(error).__name__}"
    energy = field.energy()
    gradient = field.gradient()
    norm = math.sqrt(float((gradient * gradient).sum()))
    digest = hashlib.sha1(gradient.tobytes()).hexdigest()[:16]
    outcome = field.minimize_(max_iterations=200)
    return f"{energy!r} {norm!r} {digest} {outcome.energy!r} {outcome.iterations}"


def dump():
    import tarvex

    params = tarvex.Mol2ReadParams(remove_hs=False)
    builders = (("mmff", lambda m: m.mmff_force_field()), ("uff", lambda m: m.uff_force_field()))
    for name in FILES:
        records = (DATA / "mmff94_validation" / name).read_text().split("@<TRIPOS>MOLECULE")[1:]
        for index, record in enumerate(records):
            try:
                molecule = tarvex.Molecule.from_mol2_with_params("@<TRIPOS>MOLECULE" + record, params)
            except tarvex.MolecularIoError as error:
                print(f"{name} {index} read {type(error).__name__}")
                continue
            for kind, build in builders:
                print(f"{name} {index} {kind} {field_line(molecule, build)}")


def compare(before_path, after_path):
    before = pathlib.Path(before_path).read_text().splitlines()
    after = pathlib.Path(after_path).read_text().splitlines()
    if len(before) != len(after):
        sys.exit(f"{len(before)} lines against {len(after)}")
    columns = ("energy", "gradient norm", "minimised energy")
    largest = dict.fromkeys(columns, 0.0)
    identical = 0
    iterations_differ = 0
    for a, b in zip(before, after):
        if a == b:
            identical += 1
            continue
        fa, fb = a.split(), b.split()
        if fa[:3] != fb[:3] or len(fa) != 8 or len(fb) != 8:
            print(f"differs in kind:\n  {a}\n  {b}")
            continue
        for column, at in zip(columns, (3, 4, 6)):
            x, y = float(fa[at]), float(fb[at])
            if x != y:
                largest[column] = max(largest[column], abs(x - y) / max(abs(x), abs(y), 1e-300))
        iterations_differ += fa[7] != fb[7]
    print(f"{identical} of {len(before)} lines identical; iteration counts differ on {iterations_differ}")
    for column in columns:
        print(f"largest relative difference of {column}: {largest[column]:.3g}")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--compare":
        compare(sys.argv[2], sys.argv[3])
    else:
        dump()
