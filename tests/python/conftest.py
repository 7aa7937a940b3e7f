"""The tests sit in one folder per domain; the helpers they share
(data_files, smiles_facts, binding_surface, ctrl_c, stub_reading) stay
here, on the import path of every test."""

import sys
from pathlib import Path

_HELPERS = str(Path(__file__).resolve().parent)
if _HELPERS not in sys.path:
    sys.path.insert(0, _HELPERS)
