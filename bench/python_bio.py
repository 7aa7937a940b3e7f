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
  its mmCIF form, medians of several runs, set against the library's own
  time on the same texts: the rows BM_ReadCrambinModels/0 and /1 of
  bench/bio_bench, run from here with as many repetitions (its median),
  when the binary is found beside the module's build folder (or named by
  TARVEX_BIO_BENCH); the difference is what reading from Python adds.

Usage: PYTHONPATH=<build>/python python bench/python_bio.py [pdb file] [repeats]
"""

import json
import os
import pathlib
import statistics
import subprocess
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


def median_of(repeats, run, argument):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run(argument)
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000.0


def native_bench():
    named = os.environ.get("TARVEX_BIO_BENCH")
    if named:
        return pathlib.Path(named)
    module_folder = pathlib.Path(tarvex.__file__).resolve().parent
    return module_folder.parent / "bench" / "bio_bench"


def native_medians(repeats):
    """{0: PDB ms, 1: mmCIF ms} of BM_ReadCrambinModels, or {} without the binary."""
    binary = native_bench()
    if not binary.is_file():
        return {}
    run = subprocess.run([str(binary), "--benchmark_filter=BM_ReadCrambinModels",
                          f"--benchmark_repetitions={repeats}", "--benchmark_report_aggregates_only=true",
                          "--benchmark_format=json"], capture_output=True, text=True, check=True)
    medians = {}
    for row in json.loads(run.stdout)["benchmarks"]:
        if row.get("aggregate_name") == "median":
            argument = int(row["run_name"].rsplit("/", 1)[1])
            medians[argument] = row["real_time"]  # milliseconds, the rows' unit
    return medians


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
    native = native_medians(repeats)
    for code, label, reader, source in [(0, "from_pdb", tarvex.BioStructure.from_pdb, text),
                                        (1, "from_mmcif", tarvex.BioStructure.from_mmcif, mmcif)]:
        python_ms = median_of(repeats, reader, source)
        line = f"{label}: median {python_ms:.1f} ms for {len(source)} bytes"
        if code in native:
            added = 100.0 * (python_ms - native[code]) / native[code]
            line += f"; library median {native[code]:.1f} ms, Python adds {added:+.1f}%"
        print(line)


if __name__ == "__main__":
    main()
