"""The Avalon fingerprint of every drug of a SMILES file against the same
drug written in three random atom orders (`Molecule.to_random_smiles(3, row)`)
and read back, at 512 and 1024 bits, as a molecule and as a query. Prints one
line per drug whose bits differ for some order (its row, the settings that
differ and the SMILES), then the counts. A fingerprint must not depend on
atom numbering, so the list should be empty. About 20 seconds on one core.

Usage: PYTHONPATH=<build>/python python bench/avalon_invariance.py [smi file]
"""

import sys

import tarvex

import data_files

SETTINGS = [(bits, query) for bits in (512, 1024) for query in (False, True)]


def fingerprints(molecule):
    out = []
    for bits, query in SETTINGS:
        params = tarvex.AvalonFingerprintParams(n_bits=bits, is_query=query)
        try:
            out.append(tuple(molecule.fingerprint_avalon_with_params(params).on_bits()))
        except tarvex.AvalonFingerprintError as error:
            out.append(f"{type(error).__name__}: {error}")
    return out


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else str(data_files.DRUGS)
    checked = failing = 0
    with open(path) as handle:
        for row, line in enumerate(handle):
            text = line.split("\t")[0].strip()
            try:
                molecule = tarvex.Molecule.from_smiles(text)
            except ValueError:
                continue
            expected = fingerprints(molecule)
            differing = set()
            for random in molecule.to_random_smiles(3, row):
                got = fingerprints(tarvex.Molecule.from_smiles(random))
                differing.update(
                    f"{bits}{'q' if query else ''}"
                    for (bits, query), a, b in zip(SETTINGS, expected, got) if a != b)
            checked += 1
            if differing:
                failing += 1
                print(f"{row}\t{','.join(sorted(differing))}\t{text}", flush=True)
    print(f"{failing} of {checked} drugs give other bits for another atom order")


if __name__ == "__main__":
    main()
