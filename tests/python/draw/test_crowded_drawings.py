"""Drawings of molecules of thousands of atoms crowded with labels, radicals
and notes finish, in a child process whose processor time is capped far above
what they need: label placement looks at the labels and bonds near each
label, not at all of them for every pair of labels that overlap."""

import os
import subprocess
import sys

import pytest

CHILD = r"""
import resource
import sys
import tarvex

resource.setrlimit(resource.RLIMIT_CPU, (40, 40))
smiles, count, notes = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "notes"
text = smiles * count
if notes:
    # A note on every atom, its index, through the CX atom properties.
    atoms = tarvex.Molecule.from_smiles(text).num_atoms()
    text += " |atomProp:" + ":".join(f"{atom}.atomNote.{atom}" for atom in range(atoms)) + "|"
molecule = tarvex.Molecule.from_smiles(text).with_2d_coordinates()
svg = molecule.to_svg(500, 500)
print(molecule.num_atoms(), svg.count("<path"), svg.count("class='note'"))
"""

CROWDED = [
    pytest.param("CCN", 3333, "plain", 9999, id="amine chain, 10,000 atoms"),
    pytest.param("CCO", 3333, "plain", 9999, id="ether chain, 10,000 atoms"),
    pytest.param("NC(=O)CCCCC(=O)NCCCCCC", 625, "plain", 10000, id="polyamide, 10,000 atoms"),
    pytest.param("CC[CH]", 3333, "plain", 9999, id="radical chain, 10,000 atoms"),
    pytest.param("CCN", 2000, "notes", 6000, id="amine chain of 6,000 atoms with a note on each"),
]


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's slowdown does not fit the processor-time cap")
@pytest.mark.parametrize("smiles, count, notes, atoms", CROWDED)
def test_crowded_drawings_finish(smiles, count, notes, atoms):
    run = subprocess.run([sys.executable, "-c", CHILD, smiles, str(count), notes],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr[-2000:]
    drawn, paths, note_texts = map(int, run.stdout.split())
    assert drawn == atoms
    assert paths >= atoms // 2  # a path per bond, at least
    assert (note_texts > 0) == (notes == "notes")
