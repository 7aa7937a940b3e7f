"""Where the tests' data lives: tests/data of this checkout, which holds the
drug set, Merck's MMFF94 validation suites and the wwPDB structure files
beside the small fixtures. A test whose file is missing fails: the data is
part of the repository."""

from pathlib import Path

FOLDER = Path(__file__).resolve().parents[1] / "data"
DRUGS = FOLDER / "drugbank_7236.smi"
