"""The results of the peer rows rmsd_identity and ensembles50, one line per
molecule or pair, for comparing two builds bit for bit.

Each ensembles50 line: the drug's index in the sample, its conformer count,
and a hash of the bytes of all its conformers' coordinates; each
rmsd_identity line: the pair's index, the RMSD written with repr, and a hash
of the transform's bytes. The last line hashes everything above it. Two
dumps agree line for line exactly when every coordinate, RMSD and transform
agrees bit for bit.

Usage: PYTHONPATH=<build>/python python bench/embedding_results.py [row ...]
                                                                  > dump.txt
(no row named: both)
"""

import hashlib
import pathlib
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import peer_rows  # noqa: E402  (the rows' own samples and parameters)


def results(row, texts):
    """The row's calls, run once, with their results."""
    timed = peer_rows.timed
    peer_rows.timed = lambda items, call: (items, call())
    try:
        return peer_rows.ROWS[row][0](texts)[1]
    finally:
        peer_rows.timed = timed


def lines(row, texts):
    if row == "ensembles50":
        for index, molecule in enumerate(results(row, texts)):
            digest = hashlib.sha1()
            for conformer in range(molecule.num_3d_conformers()):
                digest.update(np.ascontiguousarray(molecule.coordinates_3d(conformer), dtype=np.float64).tobytes())
            yield f"{row} {index} {molecule.num_3d_conformers()} {digest.hexdigest()[:16]}"
    else:
        for index, result in enumerate(results(row, texts)):
            matrix = np.asarray(result.transform().matrix(), dtype=np.float64)
            yield f"{row} {index} {result.rmsd()!r} {hashlib.sha1(matrix.tobytes()).hexdigest()[:16]}"


def main():
    rows = sys.argv[1:] or ["ensembles50", "rmsd_identity"]
    unknown = [row for row in rows if row not in ("ensembles50", "rmsd_identity")]
    if unknown:
        sys.exit(f"unknown row {unknown[0]!r} (rows: ensembles50, rmsd_identity)")
    texts = [line.split()[0] for line in peer_rows.DEFAULT.read_text().splitlines() if line.strip()]
    whole = hashlib.sha1()
    for row in rows:
        for line in lines(row, texts):
            print(line, flush=True)
            whole.update(line.encode())
    print(f"all {whole.hexdigest()}")


if __name__ == "__main__":
    main()
