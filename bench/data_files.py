"""Where the benchmarks' data lives: the repository's test data (tests/data)
by default, or the folder named by TARVEX_BENCH_DATA, which holds other data
in the same layout (drugbank_7236.smi, mmff94_validation/, structures/).
Scripts that take a data file as an argument default to the file here."""

import os
import pathlib

FOLDER = pathlib.Path(os.environ.get("TARVEX_BENCH_DATA")
                      or pathlib.Path(__file__).resolve().parent.parent / "tests" / "data")
DRUGS = FOLDER / "drugbank_7236.smi"
