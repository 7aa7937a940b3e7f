"""Where the shared molecule sets live: the folder named by TARVEX_SHARED_DATA
(ctest and the test script set it), else a `shared/data` folder beside the
checkout or beside the folder of worktrees that holds it."""

import os
from pathlib import Path


def _folder():
    named = os.environ.get("TARVEX_SHARED_DATA")
    if named:
        return Path(named)
    for parent in Path(__file__).resolve().parents[2:4]:
        candidate = parent.parent / "shared" / "data"
        if candidate.is_dir():
            return candidate
    return Path("/nonexistent")


FOLDER = _folder()
DRUGS = FOLDER / "drugbank_7236.smi"
