"""BioMmcifWriteParams: the group flags that choose the mmCIF categories, the
derived all_groups flag, the layout fields, and refused assignments."""

import pytest
import tarvex

GROUPS = [
    "atoms", "block_name", "entry", "database_status", "author", "cell", "symmetry", "entity",
    "entity_poly", "struct_ref", "chem_comp", "exptl", "diffrn", "reflns", "refine",
    "title_keywords", "ncs", "struct_asym", "origx", "struct_conf", "struct_sheet", "struct_biol",
    "assembly", "conn", "cis", "modres", "scale", "atom_type", "entity_poly_seq", "tls",
    "software", "group_pdb",
]
STYLE = {"auth_all": False, "prefer_pairs": False, "compact": False, "misuse_hash": False,
         "align_pairs": 0, "align_loops": 0}


def test_defaults_select_every_group_and_the_plain_layout():
    params = tarvex.BioMmcifWriteParams()
    assert params.all_groups
    assert all(getattr(params, name) for name in GROUPS)
    assert {name: getattr(params, name) for name in STYLE} == STYLE


def test_omitted_group_flags_follow_all_groups_and_style_fields_do_not():
    params = tarvex.BioMmcifWriteParams(False, cell=True, auth_all=True, align_loops=12)
    assert [name for name in GROUPS if getattr(params, name)] == ["cell"]
    assert not params.all_groups
    assert params.auth_all and params.align_loops == 12
    params.all_groups = True
    assert params.all_groups and params.auth_all
    params.prefer_pairs = True
    params.all_groups = False
    assert not any(getattr(params, name) for name in GROUPS)
    assert params.prefer_pairs and params.auth_all
    params.atoms = True
    assert not params.all_groups


@pytest.mark.parametrize("name, value, error", [
    ("atoms", "yes", TypeError),
    ("all_groups", 1.5, TypeError),
    ("align_pairs", -1, OverflowError),
    ("align_loops", 65536, OverflowError),
    ("align_pairs", "4", TypeError),
])
def test_refused_assignments_leave_the_value(name, value, error):
    params = tarvex.BioMmcifWriteParams(False, atoms=False)
    before = {field: getattr(params, field) for field in GROUPS + list(STYLE) + ["all_groups"]}
    with pytest.raises(error):
        setattr(params, name, value)
    assert {field: getattr(params, field) for field in before} == before
    with pytest.raises(AttributeError):
        params.no_such_group = True


def test_unset_group_flags_follow_all_groups_only_while_building():
    params = tarvex.BioMmcifWriteParams(False, atoms=None, cis=True, auth_all=None)
    assert [name for name in GROUPS if getattr(params, name)] == ["cis"]
    assert not params.auth_all and not params.all_groups
    params.atoms = None
    params.auth_all = True
    params.auth_all = None
    assert params.atoms and not params.auth_all
    assert tarvex.BioMmcifWriteParams(auth_all=None).auth_all is False
    positional = tarvex.BioMmcifWriteParams(True, False, *([None] * 31), True, True, True, True, 3, 4)
    assert not positional.atoms and all(getattr(positional, name) for name in GROUPS[1:])
    assert {name: getattr(positional, name) for name in STYLE} == {
        "auth_all": True, "prefer_pairs": True, "compact": True, "misuse_hash": True,
        "align_pairs": 3, "align_loops": 4}
    assert repr(params).startswith("<tarvex.BioMmcifWriteParams object at ")
    assert tarvex.BioMmcifWriteParams.__text_signature__.startswith(
        "(all_groups=True, atoms=None, block_name=None, ")


@pytest.mark.parametrize("name, value, error, message", [
    ("all_groups", None, TypeError, "'None' is not an instance of 'bool'"),
    ("compact", None, TypeError, "'None' is not an instance of 'bool'"),
    ("prefer_pairs", None, TypeError, "'None' is not an instance of 'bool'"),
    ("misuse_hash", None, TypeError, "'None' is not an instance of 'bool'"),
    ("atoms", 1, TypeError, "'int' object is not an instance of 'bool'"),
    ("align_pairs", 65536, OverflowError, "out of range integral type conversion attempted"),
    ("align_loops", -1, OverflowError, "out of range integral type conversion attempted"),
    ("align_pairs", None, TypeError, None),
])
def test_refused_values_in_constructor_and_assignment(name, value, error, message):
    with pytest.raises(error) as built:
        tarvex.BioMmcifWriteParams(**{name: value})
    params = tarvex.BioMmcifWriteParams()
    with pytest.raises(error) as assigned:
        setattr(params, name, value)
    assert params.all_groups and params.align_pairs == 0 and params.align_loops == 0
    if message is not None:
        assert str(built.value) == message and str(assigned.value) == message
    assert built.value.__notes__ == [f"while processing '{name}'"]
    assert assigned.value.__notes__ == ["while processing 'value'"]
    edge = tarvex.BioMmcifWriteParams(align_pairs=65535)
    assert edge.align_pairs == 65535
