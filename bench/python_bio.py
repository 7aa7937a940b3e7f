"""Biomolecular structures from Python: the time to walk every atom row of a
structure of about 100,000 atoms.

The structure is crambin (1crn.pdb of tests/data/structures) repeated as
models until it holds at least 100,000 atoms, read once with
BioStructure.from_pdb. Timed, best of several runs since the machine is
shared:
- rows: `for atom in structure.atoms(): pass`, the rows made and walked;
- rows + position: the same, reading each atom's position;
- hierarchy: chains, then residues, then atoms of each residue;
- reading: BioStructure.from_pdb of the text and BioStructure.from_mmcif of
  its mmCIF form, and BioStructure.read of both written to files, set
  against the library's own time on the same texts and files; the
  difference is what reading from Python adds.

The library's time is taken in this process: bench/bio_library_reads.so
(built beside bench/bio_bench; TARVEX_BIO_LIBRARY_READS names another)
holds the library's readers behind a C interface, loaded with ctypes, and
each Python read alternates with the same library read, the order swapped
every pair, so that both share one heap and the machine's drifting load;
each side reports the median of its reads, and the pairs the median of
their ratios. The first reads of a process map and fault in the heap the
large tables need (glibc gives the first read fresh mappings and the
second a heap grown to the raised mapping threshold; later reads reuse
it), so two untimed reads of each reader come first, as Google Benchmark's
calibration run takes them in a benchmark process. The rows
BM_ReadCrambinModels and BM_ReadCrambinModelsFile of bench/bio_bench, the
library in a process of its own, are printed beside when the binary is
found (or named by TARVEX_BIO_BENCH): medians of as many repetitions.

Usage: PYTHONPATH=<build>/python taskset -c <core> python bench/python_bio.py [pdb file] [repeats]
(the library rows run on the same core: a child process keeps the affinity).
"""

import ctypes
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import tarvex

import data_files

DEFAULT = data_files.FOLDER / "structures" / "1crn.pdb"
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


WARM_READS = 2


def build_file(name, variable):
    named = os.environ.get(variable)
    if named:
        return pathlib.Path(named)
    return pathlib.Path(tarvex.__file__).resolve().parent.parent / "bench" / name


def library_readers():
    """The library's readers loaded from bench/bio_library_reads.so, or None without it."""
    path = build_file("bio_library_reads.so", "TARVEX_BIO_LIBRARY_READS")
    if not path.is_file():
        return None
    library = ctypes.CDLL(str(path))
    for name, arguments in [("tarvex_bench_read_pdb", [ctypes.c_char_p, ctypes.c_size_t]),
                            ("tarvex_bench_read_mmcif", [ctypes.c_char_p, ctypes.c_size_t]),
                            ("tarvex_bench_read_file", [ctypes.c_char_p])]:
        function = getattr(library, name)
        function.argtypes = arguments
        function.restype = ctypes.c_longlong
    return library


def utf8_of(text):
    """The address and size of the str's own UTF-8 bytes, the very bytes the binding reads."""
    as_utf8 = ctypes.pythonapi.PyUnicode_AsUTF8AndSize
    as_utf8.argtypes = [ctypes.py_object, ctypes.POINTER(ctypes.c_ssize_t)]
    as_utf8.restype = ctypes.c_void_p
    size = ctypes.c_ssize_t()
    return ctypes.c_char_p(as_utf8(text, ctypes.byref(size))), size.value


def native_medians(repeats):
    """{row name: median ms} of the crambin reading rows of bench/bio_bench, or {} without it."""
    binary = build_file("bio_bench", "TARVEX_BIO_BENCH")
    if not binary.is_file():
        return {}
    run = subprocess.run([str(binary), "--benchmark_filter=BM_ReadCrambinModels",
                          f"--benchmark_repetitions={repeats}", "--benchmark_report_aggregates_only=true",
                          "--benchmark_format=json"], capture_output=True, text=True, check=True)
    return {row["run_name"]: row["real_time"]  # milliseconds, the rows' unit
            for row in json.loads(run.stdout)["benchmarks"] if row.get("aggregate_name") == "median"}


def timed(run):
    start = time.perf_counter()
    run()
    return (time.perf_counter() - start) * 1000.0


def reading(text, mmcif, folder, repeats):
    pairs = max(2 * repeats, 5)
    pdb_path = folder / "crambin_models.pdb"
    cif_path = folder / "crambin_models.cif"
    pdb_path.write_text(text, newline="")
    cif_path.write_text(mmcif, newline="")
    library = library_readers()
    pdb_bytes, cif_bytes = utf8_of(text), utf8_of(mmcif)
    read_pdb = library and (lambda: library.tarvex_bench_read_pdb(*pdb_bytes))
    read_mmcif = library and (lambda: library.tarvex_bench_read_mmcif(*cif_bytes))
    read_pdb_file = library and (lambda: library.tarvex_bench_read_file(str(pdb_path).encode()))
    read_cif_file = library and (lambda: library.tarvex_bench_read_file(str(cif_path).encode()))
    cases = [("from_pdb", "BM_ReadCrambinModels/0", lambda: tarvex.BioStructure.from_pdb(text), read_pdb,
              len(text)),
             ("from_mmcif", "BM_ReadCrambinModels/1", lambda: tarvex.BioStructure.from_mmcif(mmcif), read_mmcif,
              len(mmcif)),
             ("read .pdb", "BM_ReadCrambinModelsFile/0", lambda: tarvex.BioStructure.read(str(pdb_path)),
              read_pdb_file, len(text)),
             ("read .cif", "BM_ReadCrambinModelsFile/1", lambda: tarvex.BioStructure.read(str(cif_path)),
              read_cif_file, len(mmcif))]
    native = native_medians(max(repeats, 5))
    for label, row, python_read, library_read, size in cases:
        atoms = {python_read().num_atoms() for _ in range(WARM_READS)}
        if library_read:
            atoms |= {library_read() for _ in range(WARM_READS)}
        if len(atoms) != 1:
            raise SystemExit(f"{label}: Python and the library read different atom counts {sorted(atoms)}")
        python_ms, library_ms = [], []
        for pair in range(pairs):
            if library_read and pair % 2 == 1:
                library_ms.append(timed(library_read))
            python_ms.append(timed(python_read))
            if library_read and pair % 2 == 0:
                library_ms.append(timed(library_read))
        line = f"{label}: median {statistics.median(python_ms):.1f} ms for {size} bytes"
        if library_ms:
            added = 100.0 * (statistics.median(python_ms) / statistics.median(library_ms) - 1.0)
            paired = 100.0 * (statistics.median(p / n for p, n in zip(python_ms, library_ms)) - 1.0)
            line += (f"; library in this process {statistics.median(library_ms):.1f} ms over {pairs} pairs, "
                     f"Python adds {added:+.1f}% (median pair {paired:+.1f}%)")
        if row in native:
            line += f"; bio_bench {native[row]:.1f} ms"
        print(line)


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    text = repeated_models(path)
    start = time.perf_counter()
    structure = tarvex.BioStructure.from_pdb(text)
    read_ms = (time.perf_counter() - start) * 1000.0
    print(f"{structure!r}: first read in {read_ms:.1f} ms")
    for label, run in [("rows", rows), ("rows + position", rows_and_positions), ("hierarchy", hierarchy)]:
        print(f"{label}: best {best_of(repeats, run, structure):.1f} ms for {structure.num_atoms()} atoms")
    mmcif = structure.to_mmcif()
    del structure
    with tempfile.TemporaryDirectory() as folder:
        reading(text, mmcif, pathlib.Path(folder), repeats)


if __name__ == "__main__":
    main()
