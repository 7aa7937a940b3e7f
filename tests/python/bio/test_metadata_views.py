"""BioStructure's source state and crystal views: the source-state record and
its shortcuts, the crystal cell and space-group number of real entries,
the ORIGX transform and BioTransform.approx."""

import gc
import math

import pytest
import tarvex

from bio_fixtures import entry_text


@pytest.mark.parametrize("entry, cell_a, group, resolution, entry_id", [
    ("1crn.pdb", 40.96, 4, 1.5, "1CRN"),
    ("1A8O.pdb", 41.98, 96, 1.7, "1A8O"),
])
def test_real_entries(entry, cell_a, group, resolution, entry_id):
    structure = tarvex.BioStructure.from_pdb(entry_text(entry))
    crystal = structure.crystal()
    cell = crystal.cell()
    assert (cell.a, crystal.space_group_number()) == (cell_a, group)
    assert cell is not crystal.cell()
    state = structure.source_state()
    assert (structure.resolution(), state.resolution) == (resolution, resolution)
    assert state.info["_entry.id"] == entry_id and list(state.info) == sorted(state.info)
    assert structure.ter_status() == state.ter_status and structure.has_origx() == state.has_origx
    assert state.name == structure.name()
    assert all(line.startswith("REMARK") for line in state.raw_remarks) and state.raw_remarks
    assert list(state.conect_map) == sorted(state.conect_map)
    assert structure.ncs_oper_identity_id() is None
    assert structure.origx().approx(state.origx, 0.0)


def test_records_are_copies():
    structure = tarvex.BioStructure.from_pdb(entry_text("1A8O.pdb"))
    state = structure.source_state()
    state.info.clear()
    state.conect_map.clear()
    assert structure.source_state().info and structure.source_state().conect_map
    assert structure.source_state() is not structure.source_state()
    for name in ["name", "info", "origx"]:
        with pytest.raises(AttributeError):
            setattr(state, name, None)


def test_crystal_view_outlives_its_structure():
    structure = tarvex.BioStructure.from_pdb(entry_text("1crn.pdb"))
    crystal = structure.crystal()
    del structure
    gc.collect()
    assert crystal.cell().b == 18.65 and crystal.space_group_number() == 4


def test_conect_records_read_back_as_sorted_serial_lists():
    state = tarvex.BioStructure.from_pdb(entry_text("1crn.pdb")).source_state()
    for serial, targets in state.conect_map.items():
        assert targets == sorted(targets)
        assert all(serial in state.conect_map.get(target, [serial]) for target in targets)


def test_transform_approx_treats_nan_asymmetrically():
    identity = tarvex.BioStructure.from_pdb(entry_text("1crn.pdb")).origx()
    assert identity.matrix == [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    assert identity.translation == [0.0, 0.0, 0.0]
    assert identity.approx(identity, 0.0) and identity.approx(other=identity, epsilon=1e300)
    assert not identity.approx(identity, -1.0)
    assert not identity.approx(identity, math.nan)
    for value, error in [(None, TypeError), ([[1, 0, 0]], TypeError)]:
        with pytest.raises(error) as raised:
            identity.approx(value, 0.0)
        assert raised.value.__notes__ == ["while processing 'other'"]
    with pytest.raises(TypeError) as raised:
        identity.approx(identity, "0")
    assert raised.value.__notes__ == ["while processing 'epsilon'"]
