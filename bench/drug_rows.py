"""Prints one line per row of a SMILES file, for the check scripts that record
what a component gives over the drug set (run them on two builds and compare
the outputs byte for byte).

Usage of a script built on it: python bench/<script>.py [smi file] [part/parts]
(part/parts, say 0/4, takes every fourth row from the first, so a long run
can be split across processes).
"""

import sys

import data_files

DEFAULT = data_files.FOLDER / "drugbank_7236.smi"


def print_rows(line_for):
    """Prints line_for(row, smiles) for each non-empty row of the chosen part."""
    path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT
    part, parts = map(int, sys.argv[2].split("/")) if len(sys.argv) > 2 else (0, 1)
    with open(path) as handle:
        for row, line in enumerate(handle):
            fields = line.split()
            if fields and row % parts == part:
                print(line_for(row, fields[0]), flush=True)
