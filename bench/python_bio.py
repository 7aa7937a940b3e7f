"""Biomolecular structures from Python: the time to walk every atom row of a
structure of about 100,000 atoms.

The structure is crambin (1crn.pdb of the shared data folder) repeated as
models until it holds at least 100,000 atoms, read once with
BioStructure.from_pdb. Timed, best of several runs since the machine is
shared:
- rows: `for atom in structure.atoms(): pass`, the rows made and walked;
- rows + position: the same, reading each atom's position;
- hierarchy: chains, then residues, then atoms of each residue;
- reading: BioStructure.from_pdb of the text and BioStructure.from_mmcif of
  its mmCIF form, to set against the library's own time on the same texts,
  the rows BM_ReadCrambinModels/0 and /1 of bench/bio_bench.

Usage: PYTHONPATH=<build>/python python bench/python_bio.py [pdb file] [repeats]
"""

import pathlib
import sys
import time

import tarvex

DEFAULT = next((folder / "shared" / "data" / "structures" / "1crn.pdb"
                for folder in pathlib.Path(__file__).resolve().parents
                if (folder / "shared" / "data" / "structures" / "1crn.pdb").exists()),
               pathlib.Path("1crn.pdb"))
TARGET_ATOMS = 100_000


def repeated_models(path):
    records = [line for line in path.read_text().splitlines() if line.startswith(("ATOM  ", "HETATM"))]
    models = -(-TARGET_ATOMS // len(records))
    lines = []
    for model in range(1, models + 1):
        lines.append(f"MODEL     {model:4d}")
        lines += records
        lines.append("ENDMDL")
    lines.append("END")
    return "\n".join(lines) + "\n"


def rows(structure):
    for _ in structure.atoms():
        pass


def rows_and_positions(structure):
    for atom in structure.atoms():
        atom.position()


def hierarchy(structure):
    for chain in structure.chains():
        for residue in chain.residues():
            for _ in residue.atoms():
                pass


def best_of(repeats, run, structure):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run(structure)
        best = min(best, time.perf_counter() - start)
    return best * 1000.0


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    text = repeated_models(path)
    start = time.perf_counter()
    structure = tarvex.BioStructure.from_pdb(text)
    read_ms = (time.perf_counter() - start) * 1000.0
    print(f"{structure!r}: read in {read_ms:.1f} ms")
    for label, run in [("rows", rows), ("rows + position", rows_and_positions), ("hierarchy", hierarchy)]:
        print(f"{label}: best {best_of(repeats, run, structure):.1f} ms for {structure.num_atoms()} atoms")
    mmcif = structure.to_mmcif()
    for label, reader, source in [("from_pdb", tarvex.BioStructure.from_pdb, text),
                                  ("from_mmcif", tarvex.BioStructure.from_mmcif, mmcif)]:
        print(f"{label}: best {best_of(repeats, reader, source):.1f} ms for {len(source)} bytes")


if __name__ == "__main__":
    main()
