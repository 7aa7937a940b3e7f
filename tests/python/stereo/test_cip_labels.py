"""CIP labels from Python: CipLabelOptions, the four labelling methods of
Molecule and cip_computed, over hand-checked molecules and the drug set."""

import sys
import textwrap

import pytest

import tarvex
from ctrl_c import interrupted_run
from data_files import DRUGS

Molecule = tarvex.Molecule
CipLabelOptions = tarvex.CipLabelOptions


def labels(molecule):
    atoms = {a: molecule.atom(a).cip_descriptor() for a in range(molecule.num_atoms())}
    bonds = {b: molecule.bond(b).cip_descriptor() for b in range(molecule.num_bonds())}
    return ({a: d.name for a, d in atoms.items() if d is not None},
            {b: d.name for b, d in bonds.items() if d is not None})


@pytest.mark.parametrize("smiles, atoms, bonds", [
    ("F[C@H](Cl)Br", {1: "R"}, {}),
    ("C[C@@H](C(=O)O)N", {1: "S"}, {}),
    ("C([C@H](C=O)O)O", {1: "R"}, {}),
    ("C[C@@H]([2H])O", {1: "R"}, {}),
    ("C/C(F)=C/C", {}, {2: "Z"}),
    ("C1CCC/C=C/CC1", {}, {4: "E"}),
    ("C[C@@H](O)[C@H](O)[C@H](C)O", {1: "R", 3: "r", 5: "S"}, {}),
])
def test_hand_checked_labels(smiles, atoms, bonds):
    labelled = Molecule.from_smiles(smiles).with_cip_labels()
    assert labels(labelled) == (atoms, bonds)
    assert labelled.cip_computed()


def test_options_fields_and_their_conversions():
    options = CipLabelOptions()
    assert (options.atoms, options.bonds, options.max_recursive_iterations) == (None, None, 0)
    options = CipLabelOptions(atoms=(1, 1, 2), max_recursive_iterations=4294967295)
    assert options.atoms == [1, 1, 2] and options.max_recursive_iterations == 4294967295
    with pytest.raises(OverflowError):
        CipLabelOptions(max_recursive_iterations=4294967296)
    with pytest.raises(TypeError):
        CipLabelOptions(atoms="12")
    with pytest.raises(TypeError):
        CipLabelOptions(1)
    options.bonds = [3]
    with pytest.raises(TypeError):
        options.bonds = "3"
    assert options.bonds == [3]
    other = CipLabelOptions(max_recursive_iterations=7)
    options._configuration_replace(other)
    assert options.max_recursive_iterations == 7 and other.atoms == [1, 1, 2]
    assert other.max_recursive_iterations == 4294967295


def test_selection_and_computed_marker():
    molecule = Molecule.from_smiles("F[C@H](Cl)C/C=C/C")
    only_atom = molecule.with_cip_labels_with_options(CipLabelOptions(atoms=[1]))
    assert labels(only_atom)[0] == {1: "R"}
    assert not only_atom.cip_computed()
    everything = molecule.with_cip_labels_with_options(options=CipLabelOptions(atoms=[], bonds=[]))
    assert labels(everything) == ({1: "R"}, {4: "E"}) and everything.cip_computed()
    assert not molecule.cip_computed()
    plain = Molecule.from_smiles("CCO")
    plain.assign_cip_labels_()
    assert plain.cip_computed() and labels(plain) == ({}, {})


def test_failures_commit_nothing():
    molecule = Molecule.from_smiles("F[C@H](Cl)Br")
    with pytest.raises(tarvex.OperationError) as raised:
        molecule.with_cip_labels_with_options(CipLabelOptions(atoms=[4]))
    assert str(raised.value) == (
        "CIP label assignment failed: CIPLabeler atom index 4 is out of range for 4 atoms")
    with pytest.raises(tarvex.OperationError) as raised:
        Molecule.from_smiles("C").assign_cip_labels_with_options_(CipLabelOptions(bonds=[0]))
    assert str(raised.value).endswith("CIPLabeler bond index 0 is out of range for 0 bonds")
    triol = Molecule.from_smiles("C[C@@H](O)[C@H](O)[C@H](C)O")
    before = triol.to_binary()
    with pytest.raises(tarvex.OperationError) as raised:
        triol.assign_cip_labels_with_options_(CipLabelOptions(max_recursive_iterations=1))
    assert str(raised.value).endswith("Max Iterations Exceeded in CIP label calculation")
    assert triol.to_binary() == before
    with pytest.raises(TypeError):
        molecule.with_cip_labels_with_options(None)


def test_drug_set_end_to_end():
    labelled = 0
    for line in DRUGS.read_text().splitlines()[:2000]:
        try:
            molecule = Molecule.from_smiles(line.split()[0])
        except tarvex.SmilesError:
            continue
        try:
            result = molecule.with_cip_labels()
        except tarvex.OperationError as error:
            assert "Digraph generation failed" in str(error)
            continue
        atoms, bonds = labels(result)
        labelled += len(atoms) + len(bonds)
    assert labelled > 1000


def test_tetrahedral_stereo_records():
    # Counter-clockwise order, rotated into its smallest even permutation,
    # the hydrogen (not a graph atom) last.
    records = Molecule.from_smiles("F[C@H](Cl)Br").tetrahedral_stereo()
    assert len(records) == 1 and isinstance(records[0], tarvex.TetrahedralStereo)
    assert records[0].center == 1 and len(records[0].ligands) == 4
    assert records[0].ligands[3] is None
    mirror = Molecule.from_smiles("F[C@@H](Cl)Br").tetrahedral_stereo()
    assert mirror[0].ligands[:3] != records[0].ligands[:3]
    assert sorted(mirror[0].ligands[:3]) == sorted(records[0].ligands[:3])
    assert Molecule.from_smiles("CCO").tetrahedral_stereo() == []
    assert Molecule.from_smiles("F[C@H](Cl)Br").perceive_stereochemistry() is None


def test_find_chiral_centers():
    assert Molecule.from_smiles("F[C@H](Cl)Br").find_chiral_centers() == [(1, "R")]
    assert Molecule.from_smiles("F[C@@H](Cl)Br").find_chiral_centers(False) == [(1, "S")]
    unassigned = Molecule.from_smiles("FC(Cl)Br")
    assert unassigned.find_chiral_centers() == []
    assert unassigned.find_chiral_centers(include_unassigned=True) == [(1, "?")]
    triol = Molecule.from_smiles("C[C@@H](O)[C@H](O)[C@H](C)O")
    assert triol.find_chiral_centers() == [(1, "R"), (3, "r"), (5, "S")]
    assert triol.cip_computed() is False  # a query: the molecule is unchanged
    assert Molecule.from_smiles("CCO").find_chiral_centers(True) == []
    with pytest.raises(TypeError):
        unassigned.find_chiral_centers(include_unassigned="yes")


INTERRUPT_SCRIPT = textwrap.dedent("""
    import resource, signal, tarvex
    # The interpreter's own Ctrl-C, as a terminal session has it.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    # Stopped after a second, the run holds well under a gigabyte; one that
    # the Ctrl-C did not stop fails here instead of taking ten.
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
    chain = tarvex.Molecule.from_smiles("C" + "[C@H](F)" * 4000)
    print("running", flush=True)
    labelled = chain.with_cip_labels()
    codes = [labelled.atom(a).cip_descriptor() for a in range(labelled.num_atoms())]
    print(sum(code is not None for code in codes), labelled.cip_computed(), flush=True)
    try:
        signal.raise_signal(signal.SIGINT)
        print("no KeyboardInterrupt")
    except KeyboardInterrupt:
        print("KeyboardInterrupt after the run")
""")


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
def test_ctrl_c_returns_the_labels_found_so_far():
    # Four thousand centres take half a minute and more, far longer than the
    # second before the Ctrl-C on any machine; it ends the run with the labels
    # found by then and no CIP-computed marker, and raises nothing.
    code, out, err = interrupted_run(INTERRUPT_SCRIPT, after=1)
    assert code == 0, err[-2000:]
    first, after = out.splitlines()
    found, computed = first.split()
    assert 0 < int(found) < 4000 and computed == "False"
    assert "Interrupted, cancelling CIP label calculation" in err
    assert after == "KeyboardInterrupt after the run"
