"""Molecule.to_sdf() from Python on molecules read from SD text.

Reads the drug set under tests/data, and for each SMILES line reads it,
writes it as an SD record and reads the record back, keeping only the read
molecule (the way a script turning SMILES into laid-out molecules does, so
that the molecules kept lie between the holes the dropped ones left). Then
it times [m.to_sdf() for m in molecules] and reports molecules per second
of process CPU time, best of the repeats. The same records read again into
a fresh list (kept molecules side by side) give the second rate: the gap
between the two is what the allocator's state costs the writer, not work.

Usage: PYTHONPATH=<build>/python python bench/python_to_sdf.py [smi file] [repeats]
"""

import pathlib
import sys
import time

import tarvex

import data_files

DEFAULT = data_files.FOLDER / "drugbank_7236.smi"


def best_write_rate(molecules, repeats):
    best = 0.0
    for _ in range(repeats):
        start = time.process_time()
        texts = [m.to_sdf() for m in molecules]
        best = max(best, len(texts) / (time.process_time() - start))
    return best


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    molecules = []
    for line in path.read_text().splitlines():
        try:
            molecule = tarvex.Molecule.from_smiles(line.split()[0])
            molecules.append(tarvex.Molecule.from_sdf(molecule.to_sdf()))
        except (IndexError, tarvex.SmilesError, tarvex.SdfError, tarvex.MolecularIoError):
            continue
    interleaved = best_write_rate(molecules, repeats)
    records = [m.to_sdf() for m in molecules]
    del molecules
    fresh = [tarvex.Molecule.from_sdf(text) for text in records]
    side_by_side = best_write_rate(fresh, repeats)
    print(f"molecules: {len(fresh)}")
    print(f"to_sdf, read one by one after SMILES: {interleaved:,.0f} molecules/s "
          f"({1e6 / interleaved:.2f} us each)")
    print(f"to_sdf, read again side by side: {side_by_side:,.0f} molecules/s "
          f"({1e6 / side_by_side:.2f} us each)")


if __name__ == "__main__":
    main()
