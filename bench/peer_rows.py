"""The everyday tasks compared with other toolkits, one row each, timed from
Python as a user calls them on one core (pin the process, e.g. with
`taskset -c 3`).

Each row prints its absolute rate: the median of the rounds, with the
slowest and fastest round beside it (the machine is shared and noisy, so
read the spread before the median). Run two builds in alternation to
compare them.

Rows:
  rmsd_identity   Molecule.alignment_transform_to(reference, params) of two
                  embedded conformers (ETKDGv3, seed 42) of each of the first
                  200 drugs with hydrogens (at most 120 atoms), under the
                  identity map given as AlignmentParameters(atom_map=...):
                  pairs per second
  ensembles50     Molecule.with_3d_conformers_with_params(50, params) with
                  ETKDGv3, seed 42, prune_rms_thresh 0.5 and one thread, over
                  50 drugs of varied size (every drug at an even stride
                  through the set, with hydrogens, at most 150 atoms):
                  molecules per second

Usage: PYTHONPATH=<build>/python python bench/peer_rows.py [row ...] [--rounds N]
                                                           [--smi FILE]
(no row named: every row)
"""

import argparse
import pathlib
import statistics
import time

import tarvex

# The shared data folder beside the checkout (or beside the worktrees).
DEFAULT = next((folder / "shared" / "data" / "drugbank_7236.smi"
                for folder in pathlib.Path(__file__).resolve().parents
                if (folder / "shared" / "data" / "drugbank_7236.smi").exists()),
               pathlib.Path("/work/shared/data/drugbank_7236.smi"))

RMSD_PAIRS = 200
ENSEMBLE_MOLECULES = 50
ENSEMBLE_SIZE = 50


def with_hydrogens(text):
    try:
        return tarvex.Molecule.from_smiles(text).with_hydrogens()
    except (tarvex.OperationError, ValueError):
        return None


def rmsd_identity(texts):
    """Setup: the pairs and their parameters; returns the timed call."""
    params = tarvex.EmbedParams.etkdg_v3()
    params.random_seed = 42
    pairs = []
    for text in texts:
        molecule = with_hydrogens(text)
        if molecule is None or molecule.num_atoms() > 120:
            continue
        try:
            embedded = molecule.with_3d_conformers_with_params(2, params)
        except (tarvex.OperationError, ValueError):
            continue
        if embedded.num_3d_conformers() < 2:
            continue
        pairs.append((embedded.with_only_3d_conformer(embedded.coordinates_3d(0)),
                      embedded.with_only_3d_conformer(embedded.coordinates_3d(1))))
        if len(pairs) == RMSD_PAIRS:
            break
    identity = [tarvex.AlignmentParameters(
        atom_map=[tarvex.AlignmentAtomMap(i, i) for i in range(a.num_atoms())]) for a, _ in pairs]
    calls = [(a.alignment_transform_to, b, p) for (a, b), p in zip(pairs, identity)]

    def run():
        start = time.perf_counter()
        for align, reference, p in calls:
            align(reference, p)
        return len(calls), time.perf_counter() - start

    return run


def ensembles50(texts):
    stride = max(1, len(texts) // ENSEMBLE_MOLECULES)
    molecules = []
    for text in texts[::stride]:
        molecule = with_hydrogens(text)
        if molecule is not None and molecule.num_atoms() <= 150:
            molecules.append(molecule)
        if len(molecules) == ENSEMBLE_MOLECULES:
            break
    params = tarvex.EmbedParams.etkdg_v3()
    params.random_seed = 42
    params.prune_rms_thresh = 0.5
    params.num_threads = 1

    def run():
        start = time.perf_counter()
        for molecule in molecules:
            molecule.with_3d_conformers_with_params(ENSEMBLE_SIZE, params)
        return len(molecules), time.perf_counter() - start

    return run


ROWS = {
    "rmsd_identity": (rmsd_identity, "pairs/s", 1),
    "ensembles50": (ensembles50, "molecules/s", 0),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("rows", nargs="*", metavar="row", help=", ".join(ROWS))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--smi", type=pathlib.Path, default=DEFAULT)
    args = parser.parse_args()
    unknown = [name for name in args.rows if name not in ROWS]
    if unknown:
        parser.error(f"unknown row {unknown[0]!r} (rows: {', '.join(ROWS)})")
    texts = [line.split()[0] for line in args.smi.read_text().splitlines() if line.strip()]
    for name in args.rows or ROWS:
        setup, unit, warm_rounds = ROWS[name]
        run = setup(texts)
        for _ in range(warm_rounds):
            run()  # first-use tables and caches
        rates = []
        for _ in range(args.rounds):
            items, seconds = run()
            rates.append(items / seconds)
        print(f"{name}: {statistics.median(rates):,.2f} {unit} "
              f"(rounds {min(rates):,.2f} .. {max(rates):,.2f}, n={len(rates)})", flush=True)


if __name__ == "__main__":
    main()
