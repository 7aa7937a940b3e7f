"""StereoGroup, the detached view of one enhanced-stereo group: its members
and read id as CX-SMILES gives them, and the same members taken back by a
builder."""

import gc

import pytest

import tarvex

Molecule = tarvex.Molecule


def groups_of(smiles):
    return Molecule.from_smiles(smiles).topology().stereo_groups


@pytest.mark.parametrize("smiles, expected", [
    ("C[C@H](F)[C@@H](Cl)C |o1:1,3|", [([1, 3], [], 1)]),
    ("C[C@H](F)[C@@H](Cl)C |o1:1,&2:3|", [([1], [], 1), ([3], [], 2)]),
    ("C[C@H](F)[C@@H](Cl)C |&7:3,1|", [([3, 1], [], 7)]),
    ("C[C@H](F)[C@@H](Cl)C", []),
])
def test_members_and_ids_as_written(smiles, expected):
    assert [(g.atoms(), g.bonds(), g.id()) for g in groups_of(smiles)] == expected


def test_members_read_back_rebuild_the_same_groups():
    # Groups read from one molecule and added to the plain graph give back
    # the molecule they came from.
    for smiles in ["C[C@H](F)[C@@H](Cl)C |o1:1,&2:3|", "C[C@H](F)[C@@H](Cl)[C@H](Br)C |a:5,o1:1,3|"]:
        source = Molecule.from_smiles(smiles)
        builder = Molecule.from_smiles(smiles.split(" |")[0]).to_builder()
        for group in source.topology().stereo_groups:
            builder.add_stereo_group(group)
        assert [g.atoms() for g in builder.stereo_groups()] == \
            [g.atoms() for g in source.topology().stereo_groups]
        assert builder.build().to_cx_smiles() == source.to_cx_smiles()


def test_a_group_is_a_detached_snapshot():
    group = groups_of("C[C@H](F)[C@@H](Cl)C |o1:1,3|")[0]
    gc.collect()  # the molecule and its topology are gone
    first = group.atoms()
    first.append(99)
    assert group.atoms() == [1, 3] and group.atoms() is not group.atoms()
    assert group.bonds() is not group.bonds()
    with pytest.raises(TypeError):
        tarvex.StereoGroup()


def test_docstrings():
    assert tarvex.StereoGroup.__doc__ == \
        "Detached enhanced-stereo membership with independent read and write IDs."
    assert tarvex.StereoGroup.atoms.__doc__ == \
        "Return zero-based atom indices belonging to this enhanced-stereochemistry group."
    assert tarvex.StereoGroup.bonds.__doc__ == \
        "Return zero-based bond indices belonging to this enhanced-stereochemistry group."
    assert tarvex.StereoGroup.id.__doc__ == ("Stored enhanced-stereochemistry group identifier, "
                                             "or None when no explicit identifier is present.")
