"""Chiral tags from a stored 3D conformer: StructureTagParams and the four
Molecule methods, on a centre whose stored tag agrees or disagrees with its
coordinates, and on mirror images of drug conformers."""

import pytest

import tarvex

Molecule = tarvex.Molecule
Params = tarvex.StructureTagParams

# F, C, Cl, Br around the centre (atom 1) with the hydrogen implicit.
POSITIONS = [(0, 0, 1.0), (0, 0, 0), (0.94, 0, -0.33), (-0.47, 0.82, -0.33)]


def with_conformer(smiles, positions=POSITIONS):
    builder = Molecule.from_smiles(smiles).to_builder()
    builder.add_3d_conformer(positions)
    return builder.build()


@pytest.mark.parametrize("smiles, replaced, kept", [
    ("F[C@@H](Cl)Br", "F[C@H](Cl)Br", "F[C@@H](Cl)Br"),   # the stored tag disagrees
    ("F[C@H](Cl)Br", "F[C@H](Cl)Br", "F[C@H](Cl)Br"),
    ("FC(Cl)Br", "F[C@H](Cl)Br", "F[C@H](Cl)Br"),         # an untagged centre is filled
])
def test_tags_follow_the_conformer(smiles, replaced, kept):
    molecule = with_conformer(smiles)
    assert molecule.with_chiral_tags_from_structure().to_smiles() == replaced
    assert molecule.with_chiral_tags_from_structure_with_params(
        Params(replace_existing_tags=False)).to_smiles() == kept
    assert molecule.to_smiles() == Molecule.from_smiles(smiles).to_smiles()
    molecule.assign_chiral_tags_from_structure_()
    assert molecule.to_smiles() == replaced


def test_mirror_coordinates_give_the_mirror_tag():
    mirrored = [(-x, y, z) for x, y, z in POSITIONS]
    left = with_conformer("FC(Cl)Br").with_chiral_tags_from_structure()
    right = with_conformer("FC(Cl)Br", mirrored).with_chiral_tags_from_structure()
    assert {left.find_chiral_centers()[0][1], right.find_chiral_centers()[0][1]} == {"R", "S"}


def test_conformer_choice_and_failures():
    assert Molecule.from_smiles("F[C@@H](Cl)Br").with_chiral_tags_from_structure().to_smiles() == (
        "F[C@@H](Cl)Br")  # no 3D conformer: nothing changes
    molecule = with_conformer("F[C@@H](Cl)Br")
    assert molecule.with_chiral_tags_from_structure(conformer_id=0).to_smiles() == "F[C@H](Cl)Br"
    with pytest.raises(tarvex.OperationError) as raised:
        molecule.with_chiral_tags_from_structure(conformer_id=7)
    assert raised.value.kind == "Stereo"
    assert str(raised.value).startswith("structure-tag assignment failed: ")
    with pytest.raises(tarvex.OperationError):
        molecule.assign_chiral_tags_from_structure_with_params_(Params(conformer_id=7))
    assert molecule.to_smiles() == "F[C@@H](Cl)Br"
    with pytest.raises(TypeError):
        molecule.with_chiral_tags_from_structure_with_params(3)


def test_params_fields():
    params = Params()
    assert (params.conformer_id, params.replace_existing_tags) == (-1, True)
    with pytest.raises(TypeError):
        Params(3)
    with pytest.raises(OverflowError):
        params.conformer_id = 2**31
    params.conformer_id = -5
    assert params.conformer_id == -5
