"""Potential stereo from Python: PotentialStereoParams, the result classes and
their text forms, and agreement with find_chiral_centers on the drug set."""

import pytest

import tarvex
from data_files import DRUGS

Molecule = tarvex.Molecule
Params = tarvex.PotentialStereoParams


def rows(result):
    return [(str(r.stereo_type), str(r.specified), r.centered_on.kind, r.centered_on.index,
             str(r.descriptor), r.controlling_atoms) for r in result.stereo]


def test_rows_of_a_centre_and_a_double_bond():
    result = Molecule.from_smiles("C[C@H](O)C=CC(F)Cl").potential_stereo()
    assert len(result) == 3 and repr(result) == "PotentialStereoResult(records=3)"
    assert rows(result) == [
        ("atom_tetrahedral", "specified", "atom", 1, "tetrahedral_counterclockwise", [0, 2, 3]),
        ("atom_tetrahedral", "unspecified", "atom", 5, "none", [4, 6, 7]),
        ("bond_double", "unspecified", "bond", 3, "none", [1, None, 5, None]),
    ]
    first = result.stereo[0]
    assert first.stereo_type is tarvex.PotentialStereoType.ATOM_TETRAHEDRAL
    assert first.specified == "specified" and first.permutation == 0
    assert repr(first) == (
        "PotentialStereoInfo(stereo_type='atom_tetrahedral', specified='specified', "
        "centered_on=PotentialStereoCenter(kind='atom', index=1), "
        "descriptor='tetrahedral_counterclockwise', permutation=0)")
    assert result.stereo[0] is not result.stereo[0]
    assert first.centered_on is not first.centered_on
    assert len(result.atom_ranks) == 8 and result.cleaned_molecule is None
    with pytest.raises(AttributeError):
        result.stereo = []


def test_empty_result_and_ring_relations():
    empty = Molecule.from_smiles("CCO").potential_stereo()
    assert (len(empty), empty.stereo, empty.ring_relations) == (0, [], [])
    assert repr(empty) == "PotentialStereoResult(records=0)"
    relations = Molecule.from_smiles("C[C@H]1CC[C@@H](C)CC1").potential_stereo().ring_relations
    assert (1, 4, True) in [(r.atom, r.other, r.same_orientation) for r in relations]


def test_params_fields_forms_and_cleaning():
    params = Params()
    assert repr(params) == "PotentialStereoParams(clean=false, flag_possible=true, allow_nontetrahedral=true)"
    with pytest.raises(TypeError):
        Params(True)
    params.flag_possible = False
    assert (params.clean, params.flag_possible, params.allow_nontetrahedral) == (False, False, True)
    with pytest.raises(TypeError):
        params.clean = "yes"
    assert params.clean is False
    other = Params(clean=True)
    params._configuration_replace(other)
    assert params.clean and other.flag_possible is False
    molecule = Molecule.from_smiles("C[C@H](O)C=CC(F)Cl")
    before = molecule.to_smiles()
    plain = molecule.potential_stereo()
    assert rows(molecule.potential_stereo_with_params(Params())) == rows(plain)
    cleaned = molecule.potential_stereo_with_params(Params(clean=True)).cleaned_molecule
    assert isinstance(cleaned, Molecule) and cleaned.to_smiles() == before
    assert molecule.to_smiles() == before
    assert isinstance(molecule.potential_stereo(clean=True).cleaned_molecule, Molecule)
    with pytest.raises(TypeError):
        molecule.potential_stereo_with_params(3)


def test_tetrahedral_rows_agree_with_find_chiral_centers_on_drugs():
    for line in DRUGS.read_text().splitlines()[::53]:
        try:
            molecule = Molecule.from_smiles(line.split()[0])
        except Exception:
            continue
        tetrahedral = [r.centered_on.index for r in molecule.potential_stereo().stereo
                       if r.stereo_type == "atom_tetrahedral"]
        assert tetrahedral == [atom for atom, _ in molecule.find_chiral_centers(True)]
