"""Every script under examples/ runs on the data the project ships, as a user
would run it, and says what the README's and the guide's recipes promise;
every recipe of the README and the guide is cut from one of those scripts,
and the recipes of each section run alone, pasted in order into the
interpreter (or, where they start a process pool, saved as one script)."""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

import tarvex
from page_recipes import GUIDE, README, RECIPES
from data_files import DRUGS

ROOT = pathlib.Path(__file__).resolve().parents[3]
EXAMPLES = ROOT / "examples"
SCRIPTS = sorted(path.name for path in EXAMPLES.glob("*.py"))
# The scripts import the module this test imported, from any working folder.
ENVIRONMENT = {**os.environ, "PYTHONPATH": os.pathsep.join(
    [os.path.dirname(tarvex.__file__), *filter(None, [os.environ.get("PYTHONPATH")])])}

# What each script's report must hold: the facts of the shipped data.
EXPECTED = {
    "demo.py": ["bad record passed over", "read 40 molecules", "search: 18 carry a carboxylic acid",
                "3D: 5 acids embedded (3 conformers each) and minimised with MMFF94",
                "reaction: 18 acids with benzylamine give",
                "structure 1crn: 1 chain, 46 residues, 327 atoms; 6 cysteines in 3 disulfide bonds",
                "read back unchanged: True", "bad input is a typed error: SmilesError"],
    "read_write_sdf.py": ["bad record: SDF reading failed: SDF record 20", "read 40 molecules",
                          "wrote 40 SD records; the first is dbrow_00008 with ID EX001",
                          "wrote SMILES, first line: Cc1ncc(COP(=O)(O)O)c(C=O)c1O dbrow_00008"],
    "file_formats.py": ["MOL file: dbrow_00008 Cc1ncc(COP(=O)(O)O)c(C=O)c1O, 2D coordinates: True",
                        "mol2: acetic acid CC(=O)O, 1 conformer of 4 heavy atoms",
                        "XYZ: 8 atoms written; read back: 8 atoms, 0 bonds"],
    "strict_kekulization.py": ["strict: SmilesError", "could not kekulize", "as written: c1ccc2ncnc2c1",
                               "but no SD record", "batch: 1 read, 2 failed", "record 0 (dbrow_02667)",
                               "kept: ['c1ccc2[nH]cnc2c1']",
                               "unsanitized: ['c1ccc2ncnc2c1', 'c1ccc2nccc2c1', 'c1ccc2[nH]cnc2c1']"],
    "descriptor_table.py": ["mean", "of 40 pass the rule of five"],
    "similarity_search.py": ["fingerprint matrix (40, 2048)", "dbrow_00028 N[C@@H](Cc1ccc(O)cc1)C(=O)O tanimoto 1.00",
                             "direct tanimoto of the best hit: 1.00"],
    "smarts_filter.py": ["acid atoms", "18 molecules carry a carboxylic acid"],
    "depict_molblock.py": ["1 wedge:", "same stereo: True"],
    "inchi_keys.py": ["QNAYBMKLOCPYGJ-REOHCLBHSA-N", "back from InChI: C[C@H](N)C(=O)O",
                      "bad InChI is a typed error: InchiError"],
    "conformers_mmff.py": ["embedded", "conformers of 33 atoms", "MMFF94:", "converged", "MMFF94 in full:",
                           "UFF: lowest energy",
                           "records, the first with MMFF94_ENERGY", "aligned onto conformer 0",
                           "pairs, closest: conformers", "MMFF94 against UFF, conformer 0: best RMSD"],
    "drawing.py": ["wrote aspirin.svg and aspirin.png", "ester bonds [1, 2, 3] coloured in aspirin_ester.svg",
                   "pictures/: 40 PNG files written, 1 record(s) failed"],
    "reactions.py": ["2 reactant templates, valid: True", "4 acids x 3 amines: 8 distinct amides"],
    "mcs_series.py": ["MCS: 14 atoms, 14 bonds, completed: True", "matches every input: True",
                      "whole rings only: 11 atoms", "in all four: 13 atoms; in three of four: 14 atoms"],
    "tautomers_stereo.py": ["Oc1ccccn1 -> O=c1cccc[nH]1", "O=c1cccc[nH]1 -> O=c1cccc[nH]1",
                            "alanine: CC(N)C(=O)O by default, C[C@H](N)C(=O)O with its stereo kept",
                            "3 tautomers", "8 stereoisomers of CC=CC(N)C(C)O",
                            "CIP labels: atoms [(1, 'S'), (3, 'R')], bonds [(5, 'E')]"],
    "bio_structures.py": ["1crn: 1 model, 1 chain, 46 residues, 327 atoms, resolution 1.5 A",
                          "chain A: 46 residues, THR to ASN",
                          "sequence: TTCCPSIVARSNFNVCRLPGTPEAICATYTGCIIIPGATCPGDYAN", "ligands: []",
                          "disulfide: CYS 3 - CYS 40", "disulfide: CYS 4 - CYS 32", "disulfide: CYS 16 - CYS 26",
                          "cysteines: 6 residues, 36 atoms; as a molecule: C18H34N6O6S6, 3 S-S bonds",
                          "CA atoms: 46", "crambin.cif read back: 46 residues, 327 atoms"],
    "batch_pool.py": ["41 records: 40 molecules, 1 failed", "record 20: SDF reading failed",
                      "progress callback ran 41 times; record 20 is None",
                      "fingerprints of the valid records: (40, 2048) uint8",
                      "prepared.sdf: 40 written, 1 failed (first failure: record 20)"],
    "parallel_pickle.py": ["pickled and back: True", "same as in this process: True"],
    "dask_screen.py": ["screened 40 molecules on the cluster; 1 bad record(s)",
                       "dbrow_00028 N[C@@H](Cc1ccc(O)cc1)C(=O)O tanimoto 1.00"],
    "first_steps.py": ["13 180.16 BSYNRYMUTXBXSQ-UHFFFAOYSA-N", "True", "['CCO', None, None] [1, 2]"],
}


def run_python(folder, *arguments):
    """Runs the interpreter in folder with arguments: a script and what it is
    given, as a user runs it, or "-c" and code, as a reader pastes it into the
    interpreter, with no file of its own (no __file__, which `python -c` does
    not set either)."""
    return subprocess.run([sys.executable, *map(str, arguments)], cwd=folder, env=ENVIRONMENT,
                          capture_output=True, text=True, timeout=300)


def with_example_data(folder):
    """The folder, holding a copy of the example data where the scripts and
    recipes look for it: examples/data under the folder they run in."""
    shutil.copytree(EXAMPLES / "data", folder / "examples" / "data")
    return folder


def test_every_example_has_its_expectations():
    assert sorted(EXPECTED) == SCRIPTS


@pytest.mark.parametrize("script", SCRIPTS)
def test_example_runs(script, tmp_path):
    # Run from a folder that holds only the example data, so that whatever a
    # script writes stays there.
    done = run_python(with_example_data(tmp_path), EXAMPLES / script)
    assert done.returncode == 0, done.stderr
    for expected in EXPECTED[script]:
        assert expected in done.stdout, (expected, done.stdout)


def test_example_data_is_made_by_the_toolkit(tmp_path):
    done = subprocess.run([sys.executable, str(EXAMPLES / "data" / "make_data.py"), str(DRUGS),
                           str(tmp_path)], env=ENVIRONMENT, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    for name in ("drugs.smi", "drugs.sdf"):
        assert (tmp_path / name).read_bytes() == (EXAMPLES / "data" / name).read_bytes(), name


def test_demo_writes_its_pictures_and_says_where(tmp_path):
    out = (tmp_path / "demo out").resolve()
    done = run_python(tmp_path, EXAMPLES / "demo.py", out)
    assert done.returncode == 0, done.stderr
    svg, png = out / "acid.svg", out / "acid.png"
    assert svg.read_text().startswith("<?xml") and "</svg>" in svg.read_text()
    assert png.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
    assert f"{svg} and {png}" in done.stdout
    assert f"files are in {out}" in done.stdout
    # Without a folder it writes into one of the working folder, never beside itself.
    done = run_python(tmp_path, EXAMPLES / "demo.py")
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "tarvex-demo" / "acid.png").is_file()


def test_dask_names_a_bad_record_as_the_reader_does(tmp_path):
    reader_messages = [error.message() for batch in
                       tarvex.SdfReader.open(str(EXAMPLES / "data" / "drugs.sdf")).batches(errors="keep")
                       for error in batch.errors()]
    assert len(reader_messages) == 1
    done = run_python(with_example_data(tmp_path), EXAMPLES / "dask_screen.py")
    assert done.returncode == 0, done.stderr
    # The reader's message less its "SDF reading failed: " prefix: record,
    # byte and line, and the cause.
    record_part = reader_messages[0].partition(": ")[2]
    assert record_part.startswith("SDF record 20 at byte ")
    assert f"  {record_part}\n" in done.stdout, done.stdout


def source_of(blocks):
    """The example script that holds every block, in the order given."""
    for script in SCRIPTS:
        text = (EXAMPLES / script).read_text()
        position = 0
        for block in blocks:
            position = text.find(block, position)
            if position < 0:
                break
            position += len(block)
        else:
            return script
    return None


def test_the_pages_hold_recipes():
    guide = [name for name, _ in RECIPES if name.startswith("guide.md")]
    assert len(guide) >= 15
    assert sum(len(blocks) for name, blocks in RECIPES if name.startswith("guide.md")) >= 30
    assert any(name.startswith("README.md") for name, _ in RECIPES)


@pytest.mark.parametrize("name, blocks", RECIPES, ids=[name for name, _ in RECIPES])
def test_recipes_are_cut_from_one_example_in_order(name, blocks):
    assert source_of(blocks) is not None, f"{name}: its blocks are not slices of one example, in order"


# The interactive interpreter as a reader pastes into it: line by line, each
# block followed by the empty line that ends a statement left open, stopping
# at the first error (a compound statement followed by more code without an
# empty line between them is a syntax error there, though not in a script).
PASTE = textwrap.dedent("""
    import code, json, sys

    class Console(code.InteractiveConsole):
        failed = False

        def showsyntaxerror(self, *args, **kwargs):
            Console.failed = True
            super().showsyntaxerror(*args, **kwargs)

        def showtraceback(self):
            Console.failed = True
            super().showtraceback()

    blocks = json.loads(sys.argv[1])
    sys.argv = [""]  # as the interactive interpreter has it
    console = Console({"__name__": "__main__", "__doc__": None})
    for block in blocks:
        for line in block.splitlines():
            console.push(line)
        console.push("")
        if Console.failed:
            sys.exit(1)
""")


@pytest.mark.parametrize("name, blocks", RECIPES, ids=[name for name, _ in RECIPES])
def test_recipes_of_a_section_run_alone(name, blocks, tmp_path):
    # As a reader pastes them: the section's blocks in order, into the
    # interactive interpreter, in a folder that holds a copy of the example
    # data. A process pool's workers import their function from the script
    # that defines it, so that recipe runs as a script, as the guide says.
    code = "\n".join(blocks)
    with_example_data(tmp_path)
    if "multiprocessing" in code:
        recipe = tmp_path / "recipe.py"
        recipe.write_text(code)
        done = run_python(tmp_path, recipe)
    else:
        done = run_python(tmp_path, "-c", PASTE, json.dumps(blocks))
    assert done.returncode == 0, f"{name}\n{done.stderr}"
    # It says what its example says.
    for expected in EXPECTED[source_of(blocks)]:
        assert expected in done.stdout, (name, expected, done.stdout)


LINK = re.compile(r"\]\(([^)#\s]+)(#[^)]*)?\)")
CODE = re.compile(r"^```.*?^```$|`[^`\n]*`", re.M | re.S)
PAGES = [README, GUIDE, ROOT / "docs" / "architecture.md", EXAMPLES / "data" / "README.md"]


@pytest.mark.parametrize("page", PAGES, ids=[page.relative_to(ROOT).as_posix() for page in PAGES])
def test_links_between_the_pages_resolve(page):
    prose = CODE.sub("", page.read_text())
    targets = [target for target, _ in LINK.findall(prose) if "://" not in target]
    for target in targets:
        assert (page.parent / target).exists(), (page.name, target)


def test_example_paths_the_guide_names_exist():
    named = set(re.findall(r"`(?:examples/)?([a-z_0-9]+\.py)`", GUIDE.read_text()))
    assert named, "the guide names no example"
    missing = sorted(name for name in named
                     if not (EXAMPLES / name).is_file() and not (EXAMPLES / "data" / name).is_file()
                     and not (ROOT / "python" / "tools" / name).is_file())
    assert not missing


def test_the_reprs_the_guide_names():
    # "repr() shows some objects, not all": the ones the guide names on each
    # side of that line.
    molecule = tarvex.Molecule.from_smiles("CCO")
    structure = tarvex.BioStructure.read(str(EXAMPLES / "data" / "1crn.pdb"))
    informative = [molecule, molecule.atoms()[0], molecule.bonds()[0], molecule.fingerprint_morgan(),
                   tarvex.MoleculeBatch.from_smiles_list(["CCO"]), structure, structure.protein(),
                   tarvex.maximum_common_substructure([molecule, molecule]), tarvex.EmbedParams(),
                   tarvex.BondOrder.SINGLE]
    default = [structure.residues()[0], structure.atoms()[0], structure.protein().residues()[0],
               molecule.crippen_descriptors(), tarvex.parse_smirks("[C:1]>>[C:1]O").validate()]
    assert [type(value).__name__ for value in informative if repr(value).startswith("<tarvex.")] == []
    assert [type(value).__name__ for value in default if not repr(value).startswith("<tarvex.")] == []
    assert repr(molecule) == "Molecule(num_atoms=3, num_bonds=2)"
