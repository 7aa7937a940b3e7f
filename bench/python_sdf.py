"""SD files from Python: writing records, reading them back through
SdfReader with sanitization, and the resident memory of a long stream.

Reads the drug set under tests/data, lays every molecule out once
(by writing it and reading it back, so that writing is timed on molecules
that carry coordinates), then reports in molecules per second of process
CPU time (as the C++ benchmarks count it, so that the figures stay
comparable on a loaded machine), best of the repeats:
  - write: Molecule.to_sdf() of every laid-out molecule;
  - read: SdfReader batches of 1024 over the written file;
  - read one at a time: SdfReader batches of one over the same file, so
    that no read molecule outlives the next read (the gap to the line
    above is what holding a batch of read molecules costs);
  - read of the given SD file, when one is named with --read (for example
    the drawings the C++ molfile benchmark keeps in the temporary folder,
    to set the two rates side by side over the same records).
It also reports the heap bytes a held read molecule costs: the growth of
the C allocator's in-use bytes (glibc's mallinfo2, so Python's own small-object
arenas aside) while a second batch of 1024 is held, per molecule; it shows
where holding a batch lands in memory that is not yet in cache.
Then it writes a file of at least 100,000 records (the set repeated),
streams it through SdfReader and reports the resident set size after each
tenth of the file: a flat series shows that batches do not accumulate.

Usage: PYTHONPATH=<build>/python python bench/python_sdf.py [smi file] [repeats] [--read SDF]
"""

import os
import pathlib
import sys
import tempfile
import time

import tarvex

import data_files

DEFAULT = data_files.FOLDER / "drugbank_7236.smi"


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def best_read_rate(path, repeats, size=1024):
    """The best rate of SdfReader batches of `size` over the file, and the count."""
    best, count = 0.0, 0
    for _ in range(repeats):
        start = time.process_time()
        count = sum(len(batch) for batch in tarvex.SdfReader.open(str(path)).batches(size=size))
        best = max(best, count / (time.process_time() - start))
    return best, count


def held_bytes_per_molecule(path):
    """Heap bytes in use per molecule of a held batch of 1024, or None where
    the C library does not report them."""
    import ctypes
    import gc

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()]

    try:
        mallinfo2 = ctypes.CDLL(None).mallinfo2
    except (AttributeError, OSError):
        return None
    mallinfo2.restype = MallInfo2

    def in_use():
        info = mallinfo2()
        return info.uordblks + info.hblkhd

    batches = tarvex.SdfReader.open(str(path)).batches(size=1024)
    # The first batch warms the reader and the allocator; the second is measured.
    first = next(batches)
    del first
    gc.collect()
    before = in_use()
    held = next(batches)
    return (in_use() - before) / len(held)


def main():
    arguments = sys.argv[1:]
    extra = None
    if "--read" in arguments:
        at = arguments.index("--read")
        extra = pathlib.Path(arguments[at + 1])
        del arguments[at:at + 2]
    path = pathlib.Path(arguments[0]) if arguments else DEFAULT
    repeats = int(arguments[1]) if len(arguments) > 1 else 3
    molecules = []
    for line in path.read_text().splitlines():
        try:
            molecule = tarvex.Molecule.from_smiles(line.split()[0])
            molecules.append(tarvex.Molecule.from_sdf(molecule.to_sdf()))
        except (tarvex.SmilesError, tarvex.SdfError, tarvex.MolecularIoError):
            continue
    with tempfile.TemporaryDirectory() as folder:
        target = pathlib.Path(folder) / "drugs.sdf"
        best_write = 0.0
        for _ in range(repeats):
            start = time.process_time()
            texts = [m.to_sdf() for m in molecules]
            best_write = max(best_write, len(texts) / (time.process_time() - start))
        target.write_text("".join(texts))
        best_read, _ = best_read_rate(target, repeats)
        best_single, _ = best_read_rate(target, repeats, size=1)
        print(f"molecules: {len(molecules)}")
        print(f"write to_sdf: {best_write:,.0f} molecules/s ({1e6 / best_write:.2f} us each)")
        print(f"read SdfReader (sanitize): {best_read:,.0f} molecules/s ({1e6 / best_read:.2f} us each)")
        print(f"read SdfReader one at a time (sanitize): {best_single:,.0f} molecules/s "
              f"({1e6 / best_single:.2f} us each)")
        held = held_bytes_per_molecule(target)
        if held is not None:
            print(f"heap bytes per held read molecule (batch of 1024): {held:,.0f}")
        if extra is not None:
            rate, count = best_read_rate(extra, repeats)
            print(f"read SdfReader (sanitize) of {extra} ({count} records): "
                  f"{rate:,.0f} records/s ({1e6 / rate:.2f} us each)")

        big = pathlib.Path(folder) / "big.sdf"
        copies = -(-100_000 // len(texts))
        with open(big, "w") as out:
            for _ in range(copies):
                out.write("".join(texts))
        total = copies * len(texts)
        marks, seen = [], 0
        for batch in tarvex.SdfReader.open(str(big)).batches(size=1024):
            seen += len(batch)
            if seen * 10 // total > len(marks):
                marks.append(resident_bytes() // (1 << 20))
        print(f"streamed {seen} records; resident MiB at each tenth: {marks}")


if __name__ == "__main__":
    main()
