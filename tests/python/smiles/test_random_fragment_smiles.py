"""Random SMILES, fragment SMILES and CX-SMILES from Python, their parameter
classes, and CX-SMILES read back after writing."""

import os

import pytest

import tarvex

import data_files

Molecule = tarvex.Molecule
DATA = data_files.DRUGS


# ---- random SMILES -----------------------------------------------------------------------------

# Every fourth drug by default; TARVEX_FULL_DRUG_SET=1 checks all of them
# (about ten seconds).
STRIDE = 1 if os.environ.get("TARVEX_FULL_DRUG_SET") == "1" else 4


def test_random_smiles_of_the_drugs_read_back_to_the_same_molecule():
    checked = 0
    for line in DATA.read_text().splitlines()[::STRIDE]:
        try:
            molecule = Molecule.from_smiles(line)
        except tarvex.SmilesError:
            continue
        canonical = molecule.to_smiles()
        for text in molecule.to_random_smiles(5, 1 + checked % 1000):
            assert Molecule.from_smiles(text).to_smiles() == canonical, (line, text)
        checked += 1
    assert checked > 7000 // STRIDE


def test_seed_rules():
    molecule = Molecule.from_smiles("OC(=O)c1ccccc1N[C@@H](C)CC")
    assert molecule.to_random_smiles(5, 11) == molecule.to_random_smiles(5, 11)
    # Count 0 reseeds only; seed 0 continues from there.
    assert molecule.to_random_smiles(0, 7) == []
    following = molecule.to_random_smiles(3, 0)
    assert following == molecule.to_random_smiles(3, 7)
    # Seed 0 continues the state, so two calls in a row differ.
    molecule.to_random_smiles(1, 5)
    assert molecule.to_random_smiles(5, 0) != molecule.to_random_smiles(5, 0)
    # 2147483647 acts as 1; seeds of 2**31 and above do not reseed.
    assert molecule.to_random_smiles(2, 2147483647) == molecule.to_random_smiles(2, 1)
    molecule.to_random_smiles(0, 1)
    after_one = molecule.to_random_smiles(4, 0)
    molecule.to_random_smiles(0, 1)
    assert molecule.to_random_smiles(4, 4294967295) == after_one
    assert Molecule.from_smiles("").to_random_smiles(3, 1) == ["", "", ""]


def test_random_smiles_arguments_and_params():
    molecule = Molecule.from_smiles("c1ccccc1C")
    with pytest.raises(OverflowError, match="out of range integral type conversion attempted"):
        molecule.to_random_smiles(2**32, 1)
    with pytest.raises(OverflowError):
        molecule.to_random_smiles(-1, 1)
    # More strings than memory could hold: refused before any work.
    with pytest.raises(MemoryError):
        molecule.to_random_smiles(2**32 - 1, 1)
    with pytest.raises(TypeError, match="is not an instance of 'RandomSmilesWriteParams'"):
        molecule.to_random_smiles_with_params(1, 1, tarvex.SmilesWriteParams())
    kekule = molecule.to_random_smiles_with_params(3, 2, tarvex.RandomSmilesWriteParams(kekule=True))
    assert all(text.upper() == text for text in kekule)
    plain = molecule.to_random_smiles_with_params(3, 2, tarvex.RandomSmilesWriteParams())
    assert plain == molecule.to_random_smiles(3, 2)

    params = tarvex.RandomSmilesWriteParams()
    assert (params.isomeric_smiles, params.kekule, params.all_bonds_explicit,
            params.all_hydrogens_explicit) == (True, False, False, False)
    params.all_bonds_explicit = True
    assert params.all_bonds_explicit and params.isomeric_smiles
    with pytest.raises(TypeError):
        tarvex.RandomSmilesWriteParams(canonical=True)
    with pytest.raises(TypeError):
        params.kekule = 1
    assert params.kekule is False


# ---- fragment SMILES ---------------------------------------------------------------------------

@pytest.mark.parametrize("call, message", [
    (lambda m: m.to_fragment_smiles([]), "no atoms provided"),
    (lambda m: m.to_fragment_smiles([0, 5]), "selected atom index 5 is out of range for 3 atoms"),
    (lambda m: m.to_fragment_smiles_with_params(
        tarvex.FragmentSmilesWriteParams([0], atom_symbols=["X"])),
     "atom symbol vector length 1 is less than the molecule atom count 3"),
    (lambda m: m.to_fragment_smiles_with_params(
        tarvex.FragmentSmilesWriteParams([0, 1], smiles=tarvex.SmilesWriteParams(rooted_at_atom=2))),
     "root atom index 2 was not found in the selected atoms"),
    (lambda m: m.to_fragment_smiles_with_params(tarvex.FragmentSmilesWriteParams([0], bonds=[4])),
     "selected bond index 4 is out of range for 2 bonds"),
    (lambda m: m.to_fragment_cx_smiles([]), "no atoms provided"),
])
def test_fragment_failures(call, message):
    with pytest.raises(tarvex.SmilesWriteError) as raised:
        call(Molecule.from_smiles("CCO"))
    assert str(raised.value) == "fragment SMILES serialization failed: " + message
    assert raised.value.kind == "Fragment"
    assert raised.value.domain == "smiles"


def test_fragment_texts():
    molecule = Molecule.from_smiles("OCC(N)CCl")
    assert molecule.to_fragment_smiles([1, 2, 3]) == "CCN"
    assert molecule.to_fragment_smiles([0, 3]) == "N.O"
    with pytest.raises(TypeError):
        molecule.to_fragment_smiles("01")
    symbols = tarvex.FragmentSmilesWriteParams([4, 5], atom_symbols=["a"] * 5 + ["[*:1]"])
    assert molecule.to_fragment_smiles_with_params(symbols) == "[*:1]a" or "[*:1]" in \
        molecule.to_fragment_smiles_with_params(symbols)
    # Every atom selected: the same as the whole-molecule writer.
    drug = Molecule.from_smiles("CC(=O)Oc1ccccc1C(=O)O")
    assert drug.to_fragment_smiles(range(drug.num_atoms())) == drug.to_smiles()

    laid_out = Molecule.from_smiles("CCO |(0,0,;1.5,0,;2,1,),$A;B;C$|")
    assert laid_out.to_fragment_cx_smiles([1, 2]) == "CO |(1.5,0,;2,1,),$B;C$|"
    assert (laid_out.to_fragment_cx_smiles_with_params(tarvex.FragmentCxSmilesWriteParams([1, 2]))
            == laid_out.to_fragment_cx_smiles([1, 2]))
    bare = tarvex.FragmentCxSmilesWriteParams(
        [1, 2], cx=tarvex.CxSmilesWriteParams(fields=tarvex.CxSmilesFields.NONE))
    assert laid_out.to_fragment_cx_smiles_with_params(bare) == "CO"


def test_fragment_parameter_classes():
    for cls, nested in ((tarvex.FragmentSmilesWriteParams, "smiles"),
                        (tarvex.FragmentCxSmilesWriteParams, "cx")):
        with pytest.raises(TypeError, match="atoms"):
            cls()
        by_position, by_keyword = cls((0, 1)), cls(atoms=range(2))
        assert by_position.atoms == by_keyword.atoms == [0, 1]
        assert by_position.bonds is None and by_position.atom_symbols is None
        with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
            cls("01")
        with pytest.raises(OverflowError):
            cls([-1])
        with pytest.raises(TypeError):
            cls([0], atom_symbols=[1])
        params = cls([], atom_symbols=["X"], bonds=[3])
        assert params.atoms == [] and params.bonds == [3] and params.atom_symbols == ["X"]
        params.bonds = None
        assert params.bonds is None and params.atom_symbols == ["X"]
        params.atoms.append(4)
        assert params.atoms == [4]
        with pytest.raises(TypeError):
            params.atoms.append("x")
        assert params.atoms == [4]
        assert getattr(params, nested) is not None
    assert tarvex.FragmentCxSmilesWriteParams([0]).cx.fields == tarvex.CxSmilesFields.ALL
    smiles = tarvex.FragmentSmilesWriteParams([0], smiles=tarvex.SmilesWriteParams(kekule=True))
    assert smiles.smiles.kekule


# ---- CX-SMILES read back -----------------------------------------------------------------------

@pytest.mark.parametrize("text", [
    "CCO |(0,0,;1.5,0,;2.25,1.3,)|",
    "CCO |(0,0,0.1;1.5,0,0.2;2.25,1.3,-0.4)|",
    "CCO |$A;;B$,$_AV:x;;y$,atomProp:0.p.v|",
    "C[CH]O |^1:1|",
    "C[C@H](O)C[C@H](O)C |a:1,&1:4|",
    "C[C@H](O)CC |o1:1|",
    "C1CC1Cl |LN:1:1.3|",
    "C[Fe]N |C:2.1|",
    "C[Fe]N |Z:1|",
    "C[C@H](F)Cl |(0,0,;1,0,;1,1,;2,0,),wU:1.2|",
    "CCCC |SgD:0:a:1::::,Sg:n:1,2::ht:::,SgH:1:0|",
])
def test_cx_round_trip(text):
    first = Molecule.from_smiles(text).to_cx_smiles()
    second = Molecule.from_smiles(first).to_cx_smiles()
    assert first == second
    assert " |" in first


def test_cx_strict_and_lenient():
    with pytest.raises(tarvex.SmilesError, match="unterminated CX coordinate record at byte 1"):
        Molecule.from_smiles("CCO |(0,0,;1,0")
    lenient = tarvex.SmilesParseParams(strict_cxsmiles=False)
    assert Molecule.from_smiles_with_params("CCO |(0,0,;1,0", lenient).to_cx_smiles() == "CCO"
    with pytest.raises(tarvex.SmilesError, match="unsupported CX record"):
        Molecule.from_smiles("CC |rb:0:2|")


def test_blank_after_chirality_mark():
    spaced = Molecule.from_smiles("[C@ TH1](F)(Cl)(Br)I")
    assert spaced.to_smiles() == Molecule.from_smiles("[C@TH1](F)(Cl)(Br)I").to_smiles()
