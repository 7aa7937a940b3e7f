"""Fingerprint kinds beside Morgan from Python: topological torsion (plain
and through a shared generator), atom pair, layered, pattern, topological
path and MACCS fingerprints of the drug set (parsed beforehand), in
molecules per second. Best of several runs, since the machine is shared.

Usage: PYTHONPATH=<build>/python python bench/python_fingerprint_kinds.py [smi file] [repeats]
"""

import sys

import tarvex
from python_fingerprints import best, read_drugs

import data_files


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else str(data_files.DRUGS)
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    molecules = read_drugs(path)
    generator = tarvex.TopologicalTorsionFingerprintGenerator()
    kinds = [
        ("fingerprint_topological_torsion", lambda m: m.fingerprint_topological_torsion()),
        ("fingerprint_topological_torsion_with_generator",
         lambda m: m.fingerprint_topological_torsion_with_generator(generator)),
        ("fingerprint_atom_pair", lambda m: m.fingerprint_atom_pair()),
        ("fingerprint_layered", lambda m: m.fingerprint_layered()),
        ("fingerprint_pattern", lambda m: m.fingerprint_pattern()),
        ("fingerprint_topological", lambda m: m.fingerprint_topological()),
        ("fingerprint_maccs", lambda m: m.fingerprint_maccs()),
    ]
    for name, compute in kinds:
        seconds = best(repeats, lambda: [compute(m) for m in molecules])
        print(f"Molecule.{name}: {len(molecules) / seconds:,.0f} molecules/s "
              f"({len(molecules)} molecules)")


if __name__ == "__main__":
    main()
