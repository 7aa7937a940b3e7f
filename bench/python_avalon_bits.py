"""The Avalon fingerprints of every molecule of a SMILES file, at 512 and
1024 bits, as a molecule and as a query, one line per molecule: the on bits
of the four settings separated by "|" (an error's type and text in place
of bits). Written before and after a change to the engine, the two outputs
must be the same byte for byte: a speed change must not move a bit.

Usage: PYTHONPATH=<build>/python python bench/python_avalon_bits.py [smi file] > bits.txt
"""

import sys

import tarvex

import data_files


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else str(data_files.DRUGS)
    settings = [tarvex.AvalonFingerprintParams(n_bits=bits, is_query=query)
                for bits in (512, 1024) for query in (False, True)]
    out = sys.stdout
    with open(path) as handle:
        for line in handle:
            try:
                molecule = tarvex.Molecule.from_smiles(line.split("\t")[0].strip())
            except ValueError as error:
                out.write(f"unread: {error}\n")
                continue
            fields = []
            for params in settings:
                try:
                    fields.append(",".join(map(str, molecule.fingerprint_avalon_with_params(params).on_bits())))
                except tarvex.AvalonFingerprintError as error:
                    fields.append(f"{type(error).__name__}: {error}")
            out.write("|".join(fields) + "\n")


if __name__ == "__main__":
    main()
