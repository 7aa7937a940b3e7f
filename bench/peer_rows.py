"""The everyday calls that tarvex is compared on with other toolkits, each
timed from Python as a user makes it, over the drug set, and printed as an
absolute rate (median of the rounds, with the lowest and highest).

Rows:
  morgan        ECFP4 (radius 2, 2048 bits) per molecule through a shared generator,
                Molecule.fingerprint_morgan_with_generator(generator)
  morgan_bulk   the same in one call, MorganFingerprintGenerator.fingerprints(molecules,
                num_threads=1)
  morgan_keywords  the same per molecule as Molecule.fingerprint_morgan(radius=2)
  morgan_default   Molecule.fingerprint_morgan() (its defaults: radius 3, 2048 bits)
  tanimoto      one fingerprint's tanimoto() with every fingerprint of the set
  weight        Molecule.molecular_weight() per call, over the set
  weight_one    Molecule.molecular_weight() per call, one drug-sized molecule
  inchi         Molecule.to_inchi() per molecule (molecules it refuses skipped)

The molecules are read before any timing. Pin the run to one core (taskset -c N)
and compare two builds by alternating runs of this script.

Usage: PYTHONPATH=<build>/python python bench/peer_rows.py [row ...] [--rounds N] [--smi FILE]
"""

import argparse
import statistics
import time

import tarvex

DRUGS = "/work/shared/data/drugbank_7236.smi"


def read_molecules(path):
    molecules = []
    with open(path) as handle:
        for line in handle:
            try:
                molecules.append(tarvex.Molecule.from_smiles(line.split("\t")[0]))
            except ValueError:
                pass
    return molecules


def inchi_molecules(molecules):
    kept = []
    for molecule in molecules:
        try:
            molecule.to_inchi()
        except (ValueError, RuntimeError):
            continue
        kept.append(molecule)
    return kept


def rows(molecules):
    """Each row: (name, unit, items per run, setup returning the run)."""

    def ecfp4():
        return tarvex.MorganFingerprintGenerator(params=tarvex.MorganParams(radius=2, fp_size=2048))

    def morgan():
        generator = ecfp4()
        return lambda: [m.fingerprint_morgan_with_generator(generator) for m in molecules]

    def morgan_bulk():
        generator = ecfp4()
        return lambda: generator.fingerprints(molecules, num_threads=1)

    def morgan_keywords():
        return lambda: [m.fingerprint_morgan(radius=2) for m in molecules]

    def morgan_default():
        return lambda: [m.fingerprint_morgan() for m in molecules]

    def tanimoto():
        prints = [m.fingerprint_morgan() for m in molecules]
        query = prints[len(prints) // 2]
        return lambda: [query.tanimoto(p) for p in prints]

    def weight():
        return lambda: [m.molecular_weight() for m in molecules]

    def weight_one():
        one = tarvex.Molecule.from_smiles("CC(=O)Nc1ccc(O)cc1CCN(C)C(=O)OC1CCCCC1")
        calls = range(len(molecules))
        return lambda: [one.molecular_weight() for _ in calls]

    inchi_set = []

    def inchi():
        inchi_set.extend(inchi_molecules(molecules))
        return lambda: [m.to_inchi() for m in inchi_set]

    n = len(molecules)
    return {
        "morgan": ("molecules/s", lambda: n, morgan),
        "morgan_bulk": ("molecules/s", lambda: n, morgan_bulk),
        "morgan_keywords": ("molecules/s", lambda: n, morgan_keywords),
        "morgan_default": ("molecules/s", lambda: n, morgan_default),
        "tanimoto": ("pairs/s", lambda: n, tanimoto),
        "weight": ("calls/s", lambda: n, weight),
        "weight_one": ("calls/s", lambda: n, weight_one),
        "inchi": ("molecules/s", lambda: len(inchi_set), inchi),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("rows", nargs="*")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--smi", default=DRUGS)
    options = parser.parse_args()
    molecules = read_molecules(options.smi)
    table = rows(molecules)
    for name in options.rows or list(table):
        if name not in table:
            raise SystemExit(f"unknown row {name!r}; rows: {', '.join(table)}")
        unit, count, setup = table[name]
        run = setup()
        run()  # warm caches and lazily made types
        rates = []
        for _ in range(options.rounds):
            start = time.perf_counter()
            run()
            rates.append(count() / (time.perf_counter() - start))
        print(f"{name:16} {statistics.median(rates):14,.0f} {unit} "
              f"(min {min(rates):,.0f}, max {max(rates):,.0f}, {options.rounds} rounds)", flush=True)


if __name__ == "__main__":
    main()
