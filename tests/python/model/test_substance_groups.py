"""Substance groups and their value classes: construction, accessors, kinds
and their comparison, and their trip through a builder."""

import pytest

import tarvex

Kind = tarvex.SubstanceGroupKind
GroupId = tarvex.SubstanceGroupId


def test_kinds_compare_by_kind_and_text():
    assert Kind.Mer is Kind.Mer
    assert Kind.Superatom.generic_value is None
    assert Kind.Generic("XYZ").generic_value == "XYZ"
    assert Kind.Generic("") == Kind.Generic("") and Kind.Generic("").generic_value == ""
    assert Kind.Generic("Data") != Kind.Data and not Kind.Generic("Data") == Kind.Data
    assert Kind.Data == Kind.Data and not Kind.Data != Kind.Data
    assert Kind.Data != "Data" and not Kind.Data == "Data"
    with pytest.raises(TypeError):
        Kind.Data < Kind.Mer
    with pytest.raises(TypeError):
        hash(Kind.Data)
    with pytest.raises(TypeError) as raised:
        Kind.Generic(1)
    assert str(raised.value) == "'int' object is not an instance of 'str'"
    assert raised.value.__notes__ == ["while processing 'value'"]
    names = ["Data", "Superatom", "MultipleGroup", "StructuralRepeatUnit", "Monomer",
             "Copolymer", "Crosslink", "Graft", "Modification", "Mer", "AnyPolymer",
             "MixtureComponent", "Mixture", "Formulation"]
    members = [getattr(Kind, name) for name in names]
    assert all(a == b for a, b in zip(members, members))
    assert sum(a == b for a in members for b in members) == len(names)


def test_new_groups_are_empty_apart_from_id_and_kind():
    group = tarvex.SubstanceGroup.new(GroupId.new(4), Kind.Generic("X"))
    assert group.id().index() == 4 and group.kind() == Kind.Generic("X")
    assert group.kind() is not group.kind()
    assert group.display() is None
    assert group.cstates() == [] and group.head_crossing_bonds() == []
    assert group.crossing_bond_correspondence() == []
    with pytest.raises(TypeError) as raised:
        tarvex.SubstanceGroup.new(Kind.Data, GroupId.new(0))
    assert str(raised.value).endswith("object is not an instance of 'SubstanceGroupId'")
    assert raised.value.__notes__ == ["while processing 'id'"]
    with pytest.raises(TypeError) as raised:
        tarvex.SubstanceGroup.new(GroupId.new(0), None)
    assert str(raised.value) == "'None' is not an instance of 'SubstanceGroupKind'"
    assert raised.value.__notes__ == ["while processing 'kind'"]
    with pytest.raises(OverflowError) as raised:
        GroupId.new(-1)
    assert raised.value.__notes__ == ["while processing 'index'"]
    assert GroupId.new(2**64 - 1).index() == 2**64 - 1


def test_brackets_and_crossing_states():
    bracket = tarvex.SGroupBracket.new([[0, 1, 2], (3.5, 4, 5), [6, 7, 8]])
    assert bracket.points() == [[0.0, 1.0, 2.0], [3.5, 4.0, 5.0], [6.0, 7.0, 8.0]]
    assert all(isinstance(v, float) for point in bracket.points() for v in point)
    for points, expected in (([[0, 0, 0]] * 2, "(got 2)"), ([[0, 0, 0, 0]] * 3, "(got 4)")):
        with pytest.raises(ValueError) as raised:
            tarvex.SGroupBracket.new(points)
        assert str(raised.value) == f"expected a sequence of length 3 {expected}"
        assert raised.value.__notes__ == ["while processing 'points'"]
    with pytest.raises(TypeError) as raised:
        tarvex.SGroupBracket.new(5)
    assert str(raised.value) == "'int' object is not an instance of 'Sequence'"
    with pytest.raises(ValueError):
        tarvex.SGroupBracket.new("abc")  # a str is a sequence of one-character items
    with pytest.raises(TypeError):
        tarvex.SGroupBracket.new([[0, 0, "x"]] * 3)

    state = tarvex.SGroupCState.new(3, (1, 2, 3))
    assert state.bond() == 3 and state.vector() == [1.0, 2.0, 3.0]
    with pytest.raises(OverflowError) as raised:
        tarvex.SGroupCState.new(-1, (0, 0, 0))
    assert raised.value.__notes__ == ["while processing 'bond'"]
    with pytest.raises(ValueError) as raised:
        tarvex.SGroupCState.new(0, (0, 0))
    assert raised.value.__notes__ == ["while processing 'vector'"]


def test_groups_go_into_builders_and_come_back():
    builder = tarvex.MoleculeBuilder.new()
    for _ in range(3):
        builder.add_atom(tarvex.AtomSpec(tarvex.Element.C))
    misplaced = tarvex.SubstanceGroup.new(GroupId.new(3), Kind.Superatom)
    with pytest.raises(tarvex.OperationError) as raised:
        builder.add_substance_group(misplaced)
    assert raised.value.kind == "InvalidTopology"
    assert str(raised.value) == \
        "substance group at position 0 has id SubstanceGroupId(3), expected 0"
    assert builder.substance_groups() == []
    identifier = builder.add_substance_group(tarvex.SubstanceGroup.new(GroupId.new(0), Kind.Mer))
    assert type(identifier) is GroupId and identifier.index() == 0
    second = builder.add_substance_group(tarvex.SubstanceGroup.new(GroupId.new(1),
                                                                   Kind.Generic("Z")))
    assert second.index() == 1
    molecule = builder.build()
    groups = molecule.topology().substance_groups
    assert [g.kind() for g in groups] == [Kind.Mer, Kind.Generic("Z")]
    assert [g.id().index() for g in molecule.to_builder().substance_groups()] == [0, 1]
    with pytest.raises(TypeError) as raised:
        builder.add_substance_group("group")
    assert raised.value.__notes__ == ["while processing 'group'"]


def test_value_classes_cannot_be_called():
    for cls in (tarvex.SubstanceGroup, GroupId, Kind, tarvex.SGroupBracket, tarvex.SGroupCState,
                tarvex.SGroupDisplay):
        with pytest.raises(TypeError):
            cls()
