"""Caller-supplied 2D coordinates: Coordinate2DInputParams with its z policy,
with_2d_coordinate_block and set_2d_coordinates_ with their parameter forms."""

import numpy as np
import pytest
import tarvex

Policy = tarvex.CoordinateZPolicy
Params = tarvex.Coordinate2DInputParams


def ethanol():
    return tarvex.Molecule.from_smiles("CCO")


def rows_with_z(z):
    return np.array([[0.0, 0.0, 0.0], [1.5, 0.0, 0.0], [2.2, 1.1, z]])


def test_policy_values_convert_exactly():
    assert Params().z_policy is Policy.Ignore
    assert Params("require_zero").z_policy is Policy.RequireZero
    assert Params(z_policy=Policy.Error).z_policy is Policy.Error
    params = Params()
    params.z_policy = "error"
    assert params.z_policy is Policy.Error


@pytest.mark.parametrize(
    "value, exception, text",
    [
        (1, TypeError, "expected CoordinateZPolicy or str"),
        ("Error", ValueError, 'invalid CoordinateZPolicy string "Error"; expected one of: ignore, require_zero, error'),
        ('a"b\n', ValueError, 'invalid CoordinateZPolicy string "a\\"b\\n"; expected one of: ignore, require_zero, error'),
    ],
)
def test_bad_policies_leave_the_field_unchanged(value, exception, text):
    with pytest.raises(exception, match=None) as raised:
        Params(value)
    assert str(raised.value) == text
    params = Params("require_zero")
    with pytest.raises(exception):
        params.z_policy = value
    assert params.z_policy is Policy.RequireZero


@pytest.mark.parametrize(
    "policy, z, cause",
    [
        ("ignore", 5.0, None),
        ("require_zero", 1e-13, None),
        ("require_zero", 1e-11, "NonZeroZ"),
        ("error", 0.0, "ThreeColumnsForbidden"),
        ("ignore", float("nan"), "NonFinite"),
    ],
)
def test_third_column_follows_the_policy(policy, z, cause):
    molecule = ethanol()
    if cause is None:
        stored = molecule.with_2d_coordinate_block_with_params(rows_with_z(z), Params(policy))
        assert stored.coordinates_2d().tolist() == [[0.0, 0.0], [1.5, 0.0], [2.2, 1.1]]
        return
    with pytest.raises(tarvex.OperationError) as raised:
        molecule.with_2d_coordinate_block_with_params(rows_with_z(z), Params(policy))
    assert raised.value.kind == "CoordinateInput"
    assert raised.value.__cause__.kind == cause
    assert not molecule.has_2d_coordinates()


@pytest.mark.parametrize(
    "rows, exception, kind",
    [
        (np.zeros((4, 2)), tarvex.CoordinateInputError, "RowCount"),
        (np.zeros((3, 4)), tarvex.CoordinateInputError, "Shape"),
        (np.zeros(3), TypeError, None),
    ],
)
def test_badly_shaped_arrays_fail_before_the_operation(rows, exception, kind):
    with pytest.raises(exception) as raised:
        ethanol().with_2d_coordinate_block(rows)
    if kind:
        assert raised.value.kind == kind


def test_in_place_storing_replaces_every_2d_conformer_and_a_failure_changes_nothing():
    molecule = ethanol()
    molecule.add_2d_coordinates_()
    molecule.add_2d_coordinates_with_params_(tarvex.Coordinate2DParams(clear_existing_2d=False))
    molecule.set_2d_coordinates_([[0, 0], [1, 1], [2, 2]])  # ints become floats
    assert molecule.coordinates_2d().tolist() == [[0.0, 0.0], [1.0, 1.0], [2.0, 2.0]]
    with pytest.raises(tarvex.OperationError):
        molecule.set_2d_coordinates_with_params_(rows_with_z(1.0), Params("error"))
    assert molecule.coordinates_2d().tolist() == [[0.0, 0.0], [1.0, 1.0], [2.0, 2.0]]


def test_an_empty_molecule_takes_an_empty_block():
    empty = tarvex.MoleculeBuilder.new().build()
    assert empty.with_2d_coordinate_block(np.zeros((0, 2))).has_2d_coordinates()


def test_supplied_coordinates_are_what_the_drawing_uses():
    molecule = ethanol()
    first = molecule.with_2d_coordinate_block([[0.0, 0.0], [1.5, 0.0], [2.2, 1.1]])
    mirrored = molecule.with_2d_coordinate_block([[0.0, 0.0], [-1.5, 0.0], [-2.2, 1.1]])
    assert first.to_svg(200, 200) != mirrored.to_svg(200, 200)
    assert first.to_svg(200, 200) == first.to_svg(200, 200)
