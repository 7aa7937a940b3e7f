"""Writers of one molecule of many fragments, at growing fragment counts.

The waters and ions of a structure turned into one molecule, or a mixture
record, make one molecule of thousands of fragments. For each kind of
fragment below and each writer, the molecule is built at 5,000, 10,000,
20,000 and 40,000 fragments and written; the row gives the median time of
the repeats, the time per fragment, and how much longer the write took
than at half the fragments (2.0 for a writer linear in the fragments, 4.0
for one that is quadratic).

Kinds: waters; sodium and chloride ions; a 17-atom ester with a ring and a
stereocentre; the first 50 drugs of the drug set of at most 40 atoms, in
turn (a mixture record: more distinct drugs make a molecule that the SMILES
reader refuses at these sizes, its CIP invariants past their range); diols
with an AND or OR group each, written with their groups in the CX block.

Writers: canonical and non-canonical SMILES, Kekule SMILES, CX-SMILES, one
random SMILES, fragment SMILES of every atom (plain and Kekule) and of the
atoms whose index is no multiple of 7 (plain and Kekule: a selection that
cuts rings and leaves aromatic bonds to atoms outside it), SMARTS and
CX-SMARTS of the molecule, a molblock without coordinates and InChI.

Each writer and kind runs in a process of its own, the counts in turn; a
write that takes longer than the cap (60 s by default) ends the process
and the larger counts are not tried.

Usage: PYTHONPATH=<build>/python python bench/python_many_fragments.py
       [--kinds k1,k2] [--writers w1,w2] [--repeats n] [--cap seconds] [--smi path]
"""

import argparse
import json
import pathlib
import subprocess
import sys

COUNTS = (5_000, 10_000, 20_000, 40_000)
KINDS = ("water", "ions", "ester17", "drugs", "enhanced")
WRITERS = ("canonical", "noncanonical", "kekule", "cx", "random", "fragment", "fragment_kekule",
           "fragment_cut", "fragment_cut_kekule", "smarts", "cx_smarts", "molblock", "inchi")
DRUG_SET = pathlib.Path(__file__).resolve().parents[1] / "tests" / "data" / "drugbank_7236.smi"

CHILD = r"""
import json, signal, statistics, sys, time
import tarvex
kind, writer, drug_path, repeats, cap = sys.argv[1:6]
counts = [int(c) for c in sys.argv[6:]]
repeats, cap = int(repeats), int(cap)
M, P = tarvex.Molecule, tarvex.SmilesWriteParams

drugs = []
if kind == "drugs":
    for line in open(drug_path):
        text = line.split()[0]
        try:
            if M.from_smiles(text).num_atoms() <= 40:
                drugs.append(text)
        except tarvex.SmilesError:
            pass
        if len(drugs) == 50:
            break

def molecule(count):
    if kind == "water":
        return M.from_smiles(".".join(["O"] * count))
    if kind == "ions":
        return M.from_smiles(".".join(["[Na+]", "[Cl-]"] * (count // 2)))
    if kind == "ester17":
        return M.from_smiles(".".join(["CC(C)Cc1ccc(cc1)[C@@H](C)C(=O)OCC"] * count))
    if kind == "drugs":
        return M.from_smiles(".".join(drugs[k % len(drugs)] for k in range(count)))
    groups = [f"{'&o'[k % 2]}{k + 1}:{7 * k + 1},{7 * k + 4}" for k in range(count)]
    return M.from_smiles(".".join(["C[C@H](O)C[C@@H](C)O"] * count) + " |" + ",".join(groups) + "|")

def cut(m):
    return [a for a in range(m.num_atoms()) if a % 7 != 0]

molblock = tarvex.MolBlockWriteParams(include_coordinates=False)
calls = {
    "canonical": lambda m: m.to_smiles(),
    "noncanonical": lambda m: m.to_smiles_with_params(P(canonical=False)),
    "kekule": lambda m: m.to_smiles_with_params(P(kekule=True)),
    "cx": lambda m: m.to_cx_smiles(),
    "random": lambda m: m.to_random_smiles(1, 7),
    "fragment": lambda m: m.to_fragment_smiles(list(range(m.num_atoms()))),
    "fragment_kekule": lambda m: m.to_fragment_smiles_with_params(
        tarvex.FragmentSmilesWriteParams(list(range(m.num_atoms())), smiles=P(kekule=True))),
    "fragment_cut": lambda m: m.to_fragment_smiles(cut(m)),
    "fragment_cut_kekule": lambda m: m.to_fragment_smiles_with_params(
        tarvex.FragmentSmilesWriteParams(cut(m), smiles=P(kekule=True))),
    "smarts": lambda m: m.to_smarts(),
    "cx_smarts": lambda m: m.to_cx_smarts(),
    "molblock": lambda m: m.to_mol_with_params(molblock),
    "inchi": lambda m: m.to_inchi(),
}
for count in counts:
    try:
        m = molecule(count)
    except tarvex.SmilesError as error:
        print(json.dumps({"count": count, "atoms": 0, "seconds": 0.0,
                          "outcome": f"not read: {str(error)[:60]}"}), flush=True)
        continue
    times, outcome = [], ""
    # A write past the cap ends the process (no handler: the default action).
    signal.alarm(cap)
    for _ in range(repeats):
        start = time.perf_counter()
        try:
            written = calls[writer](m)
            text = "".join(written) if isinstance(written, list) else written
            outcome = f"{len(text):,} characters"
        except Exception as error:
            outcome = f"{type(error).__name__}: {str(error)[:60]}"
        times.append(time.perf_counter() - start)
        if sum(times) > cap / 2:
            break
    signal.alarm(0)
    print(json.dumps({"count": count, "atoms": m.num_atoms(), "seconds": statistics.median(times),
                      "outcome": outcome}), flush=True)
"""


def measure(kind, writer, drug_path, repeats, cap):
    child = subprocess.run([sys.executable, "-c", CHILD, kind, writer, str(drug_path), str(repeats),
                            str(cap), *map(str, COUNTS)], capture_output=True, text=True)
    return [json.loads(line) for line in child.stdout.splitlines() if line.startswith("{")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--writers", default=",".join(WRITERS))
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--cap", type=int, default=60)
    parser.add_argument("--smi", default=str(DRUG_SET))
    args = parser.parse_args()
    print(f"{'kind':<9} {'writer':<20}" + "".join(f" {c:>16,}" for c in COUNTS) +
          "   us/fragment at the largest; outcome")
    for kind in args.kinds.split(","):
        for writer in args.writers.split(","):
            rows = measure(kind, writer, args.smi, args.repeats, args.cap)
            cells, previous = [], None
            for row in rows:
                growth = f" x{row['seconds'] / previous:.1f}" if previous else ""
                cells.append(f"{row['seconds']:>9.3f}s{growth:<6}")
                previous = max(row["seconds"], 1e-6)
            cells += [f"{'> ' + str(args.cap) + 's':>16}"] * (len(COUNTS) - len(rows))
            tail = ""
            if rows:
                last = rows[-1]
                tail = f"   {1e6 * last['seconds'] / last['count']:.2f}; {last['outcome']}"
            row = "".join(f" {c:>16}" for c in cells)
            print(f"{kind:<9} {writer:<20}{row}{tail}", flush=True)


if __name__ == "__main__":
    main()
