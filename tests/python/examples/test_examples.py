"""Every script under examples/ runs on the data the project ships, as a user
would run it, and says what the README's recipes promise."""

import os
import pathlib
import subprocess
import sys

import pytest

import tarvex
from shared_data import DRUGS

EXAMPLES = pathlib.Path(__file__).resolve().parents[3] / "examples"
SCRIPTS = sorted(path.name for path in EXAMPLES.glob("*.py"))
# The scripts import the module this test imported, from any working folder.
ENVIRONMENT = {**os.environ, "PYTHONPATH": os.pathsep.join(
    [os.path.dirname(tarvex.__file__), *filter(None, [os.environ.get("PYTHONPATH")])])}

# What each script's report must hold: the facts of the shipped data.
EXPECTED = {
    "demo.py": ["bad record passed over", "read 40 molecules", "search: 18 carry a carboxylic acid",
                "read back unchanged: True", "bad input is a typed error: SmilesError"],
    "read_write_sdf.py": ["bad record: SDF reading failed: SDF record 20", "read 40 molecules",
                          "wrote 40 SD records; the first is dbrow_00008 with ID EX001",
                          "wrote SMILES, first line: Cc1ncc(COP(=O)(O)O)c(C=O)c1O dbrow_00008"],
    "descriptor_table.py": ["mean", "of 40 pass the rule of five"],
    "similarity_search.py": ["fingerprint matrix (40, 2048)", "dbrow_00028 N[C@@H](Cc1ccc(O)cc1)C(=O)O tanimoto 1.00",
                             "direct tanimoto of the best hit: 1.00"],
    "smarts_filter.py": ["acid atoms", "18 molecules carry a carboxylic acid"],
    "depict_molblock.py": ["1 wedge:", "same stereo: True"],
    "inchi_keys.py": ["QNAYBMKLOCPYGJ-REOHCLBHSA-N", "back from InChI: C[C@H](N)C(=O)O",
                      "bad InChI is a typed error: InchiError"],
    "parallel_pickle.py": ["pickled and back: True", "same as in this process: True"],
    "dask_screen.py": ["screened 40 molecules on the cluster; 1 bad record(s)",
                       "dbrow_00028 N[C@@H](Cc1ccc(O)cc1)C(=O)O tanimoto 1.00"],
}


def test_every_example_has_its_expectations():
    assert sorted(EXPECTED) == SCRIPTS


@pytest.mark.parametrize("script", SCRIPTS)
def test_example_runs(script, tmp_path):
    # Run from an empty folder, so that whatever a script writes stays there.
    done = subprocess.run([sys.executable, str(EXAMPLES / script)], cwd=tmp_path,
                          env=ENVIRONMENT, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    for expected in EXPECTED[script]:
        assert expected in done.stdout, (expected, done.stdout)


@pytest.mark.skipif(not DRUGS.is_file(), reason="the shared drug set is not here")
def test_example_data_is_made_by_the_toolkit(tmp_path):
    done = subprocess.run([sys.executable, str(EXAMPLES / "data" / "make_data.py"), str(DRUGS),
                           str(tmp_path)], env=ENVIRONMENT, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    for name in ("drugs.smi", "drugs.sdf"):
        assert (tmp_path / name).read_bytes() == (EXAMPLES / "data" / name).read_bytes(), name


def test_readme_recipes_are_copied_from_the_examples():
    readme = (EXAMPLES.parent / "README.md").read_text()
    guide = readme.partition("## Using tarvex")[2].partition("\n## ")[0]
    blocks = guide.split("```python\n")[1:]
    assert len(blocks) >= 10
    sources = "\n".join((EXAMPLES / script).read_text() for script in SCRIPTS)
    for block in blocks:
        code = block.partition("```")[0]
        assert code in sources, code
