"""Caller-supplied 3D conformers through NumPy: replacing, appending,
keeping one and clearing 3D conformers, reading them back as arrays and
Conformer3D values, and the two parameter classes that select them."""

import gc

import numpy as np
import pytest
import tarvex
from tarvex import Coordinate3DInputParams, CoordinateDimension, Replace3DCoordinatesParams

import data_files


def drug(index):
    line = data_files.DRUGS.read_text().splitlines()[index]
    return tarvex.Molecule.from_smiles(line.split()[0])


def ethanol():
    return tarvex.Molecule.from_smiles("CCO")


def rows(n, shift=0.0):
    return np.arange(n * 3, dtype=np.float64).reshape(n, 3) * 0.37 + shift


# ---- parameter classes -----------------------------------------------------------------------

@pytest.mark.parametrize(
    "cls, field, default, good, bad",
    [
        (Coordinate3DInputParams, "is_3d", True, [False, True, np.bool_(False)], [1, 0, "yes", None, 1.0]),
        (Replace3DCoordinatesParams, "conformer_id", 0, [0, 7, 2**64 - 1, np.int64(3)],
         [-1, 2**64, 1.5, "3", None]),
    ],
)
def test_parameter_fields_validate_on_construction_and_assignment(cls, field, default, good, bad):
    assert getattr(cls(), field) == default
    for value in good:
        assert getattr(cls(value), field) == value
        assert getattr(cls(**{field: value}), field) == value
        params = cls()
        setattr(params, field, value)
        assert getattr(params, field) == value
    for value in bad:
        with pytest.raises((TypeError, ValueError, OverflowError)):
            cls(value)
        params = cls(good[1])
        with pytest.raises((TypeError, ValueError, OverflowError)):
            setattr(params, field, value)
        assert getattr(params, field) == good[1]


def test_parameter_classes_swap_contents_and_document_themselves():
    a, b = Replace3DCoordinatesParams(3), Replace3DCoordinatesParams(9)
    assert a._configuration_replace(b) is None
    assert (a.conformer_id, b.conformer_id) == (9, 3)
    a._configuration_replace(a)
    assert a.conformer_id == 9
    with pytest.raises(TypeError, match="value"):
        a._configuration_replace(Coordinate3DInputParams())
    assert Coordinate3DInputParams.__text_signature__ == "(is_3d=True)"
    assert Coordinate3DInputParams.__doc__.startswith(
        "Writable configuration for caller-supplied 3D conformers.\n\nSet fields in the constructor")
    assert Replace3DCoordinatesParams.__doc__.endswith(
        "invalid assignments leave the previous value unchanged.")


def test_coordinate_dimension_compares_by_value_and_is_unhashable():
    assert CoordinateDimension.ThreeD == 1 and CoordinateDimension.TwoD != 1
    assert int(CoordinateDimension.TwoD) == 0
    with pytest.raises(TypeError):
        _ = CoordinateDimension.TwoD < CoordinateDimension.ThreeD
    with pytest.raises(TypeError):
        hash(CoordinateDimension.ThreeD)


# ---- round trips -----------------------------------------------------------------------------

def layouts(points):
    """The same logical (n, 3) rows in several memory layouts and types."""
    n = len(points)
    fortran = np.asfortranarray(points)
    transposed = np.ascontiguousarray(points.T).T  # a transposed view of a (3, n) array
    reversed_rows = points[::-1].copy()[::-1]
    strided = np.zeros((n, 6))
    strided[:, ::2] = points
    return [points, fortran, transposed, reversed_rows, strided[:, ::2], points.tolist(),
            tuple(map(tuple, points.tolist()))]


def test_every_layout_reads_back_bit_for_bit():
    molecule = drug(3).with_hydrogens()
    n = molecule.num_atoms()
    points = np.random.default_rng(7).normal(size=(n, 3)) * 10.0
    for layout in layouts(points):
        stored = molecule.with_only_3d_conformer(layout)
        out = stored.coordinates_3d()
        assert out.dtype == np.float64 and out.shape == (n, 3) and out.flags.c_contiguous
        assert out.tobytes() == points.tobytes()
        assert stored.conformers_3d()[0].coordinates().tobytes() == points.tobytes()


def test_int_lists_and_other_dtypes_are_stored_as_floats():
    molecule = tarvex.Molecule.from_smiles("[H][H]")
    assert molecule.with_only_3d_conformer([[0, 0, 0], [1, 0, 0]]).coordinates_3d().tolist() == \
        [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0]]
    as_f32 = np.array([[0.5, 1.5, 2.5], [3.5, 4.5, 5.5]], dtype=np.float32)
    assert molecule.with_only_3d_conformer(as_f32).coordinates_3d().tolist() == as_f32.tolist()


def test_arrays_are_snapshots_that_outlive_the_molecule():
    molecule = ethanol().with_only_3d_conformer(rows(3))
    out = molecule.coordinates_3d()
    conformer = molecule.conformers_3d()[0]
    out[0, 0] = 99.0
    conformer.coordinates()[1, 1] = 99.0
    assert molecule.coordinates_3d().tolist() == rows(3).tolist()
    del molecule
    gc.collect()
    assert out[1].tolist() == rows(3)[1].tolist()
    assert conformer.coordinates().tolist() == rows(3).tolist()


def test_empty_molecule_takes_zero_rows_of_three():
    empty = tarvex.Molecule.new()
    stored = empty.with_only_3d_conformer(np.zeros((0, 3)))
    assert stored.coordinates_3d().shape == (0, 3)
    with pytest.raises(tarvex.CoordinateInputError) as raised:
        empty.with_only_3d_conformer(np.zeros((0, 2)))
    assert raised.value.kind == "Shape"


# ---- storing semantics -----------------------------------------------------------------------

def test_append_ids_positions_and_dimension():
    molecule = ethanol()
    assert molecule.add_3d_conformer_(rows(3)) == 0
    assert molecule.add_3d_conformer_(rows(3, 1.0)) == 1
    assert [c.id() for c in molecule.conformers_3d()] == [0, 1]
    # Ids skip ahead of the largest one, never filling gaps.
    molecule.set_only_3d_conformer_(rows(3))
    grown = molecule.with_added_3d_conformer(rows(3, 2.0)).with_added_3d_conformer(rows(3, 3.0))
    assert [c.id() for c in grown.conformers_3d()] == [0, 1, 2]
    assert grown.coordinates_3d(2).tolist() == rows(3, 3.0).tolist()
    assert grown.num_3d_conformers() == 3 and molecule.num_3d_conformers() == 1
    flat = ethanol().with_added_3d_conformer_with_params(rows(3), Coordinate3DInputParams(False))
    assert flat.conformers_3d()[0].is_3d() is False
    assert flat.to_builder().coordinates().source_coordinate_dim == CoordinateDimension.TwoD


def test_replace_keeps_id_and_flag_and_replace_all_resets_ids():
    molecule = ethanol().with_added_3d_conformer(rows(3)).with_added_3d_conformer(rows(3, 1.0))
    replaced = molecule.with_3d_coordinates_with_params(rows(3, 5.0), Replace3DCoordinatesParams(1))
    assert replaced.coordinates_3d(1).tolist() == rows(3, 5.0).tolist()
    assert replaced.coordinates_3d(0).tolist() == rows(3).tolist()
    assert molecule.coordinates_3d(1).tolist() == rows(3, 1.0).tolist()
    assert [c.id() for c in replaced.conformers_3d()] == [0, 1]
    in_place = molecule.with_3d_coordinates(rows(3))  # new value first, then in place
    assert in_place.set_3d_coordinates_(rows(3, 8.0)) is None
    assert in_place.coordinates_3d().tolist() == rows(3, 8.0).tolist()
    only = replaced.with_only_3d_conformer(rows(3, 4.0))
    assert [c.id() for c in only.conformers_3d()] == [0]
    assert only.set_only_3d_conformer_with_params_(rows(3), Coordinate3DInputParams(True)) == 0


def test_clear_keeps_the_2d_state():
    with_2d = ethanol().with_2d_coordinates().with_added_3d_conformer(rows(3))
    cleared = with_2d.with_cleared_3d_conformers()
    assert cleared.num_3d_conformers() == 0 and cleared.has_2d_coordinates()
    assert cleared.to_builder().coordinates().source_coordinate_dim == CoordinateDimension.TwoD
    bare = ethanol().with_added_3d_conformer(rows(3))
    assert bare.clear_3d_conformers_() is None
    assert bare.num_3d_conformers() == 0
    assert bare.to_builder().coordinates().source_coordinate_dim is None


# ---- refusals --------------------------------------------------------------------------------

@pytest.mark.parametrize(
    "coordinates, exception, attributes",
    [
        (np.zeros(9), TypeError, None),
        (np.zeros((3, 3, 1)), TypeError, None),
        ("abc", TypeError, None),
        ([[0, 0, "x"]] * 3, TypeError, None),
        (np.zeros((4, 3), dtype=np.float32), tarvex.CoordinateInputError,
         {"kind": "RowCount", "dimension": "3D", "expected": 3, "actual": 4}),
        (np.zeros((3, 2)), tarvex.CoordinateInputError,
         {"kind": "Shape", "dimension": "3D", "row": 0, "columns": 2, "expected_columns": "3"}),
        (np.zeros((0, 3)), tarvex.CoordinateInputError, {"kind": "RowCount", "actual": 0}),
    ],
)
def test_unreadable_arrays_are_refused_before_the_operation(coordinates, exception, attributes):
    # A missing conformer would fail the replace form too: the array is read first.
    for method in ("with_3d_coordinates", "set_3d_coordinates_", "add_3d_conformer_",
                   "with_only_3d_conformer"):
        molecule = ethanol()
        with pytest.raises(exception) as raised:
            getattr(molecule, method)(coordinates)
        if exception is TypeError:
            assert str(raised.value).startswith("3D coordinates must be a 2D numeric array: ")
        for name, value in (attributes or {}).items():
            assert getattr(raised.value, name) == value
        assert molecule.num_3d_conformers() == 0


@pytest.mark.parametrize("row, column, value", [(0, 0, np.nan), (2, 1, np.inf), (1, 2, -np.inf)])
def test_non_finite_values_fail_the_operation_naming_the_first(row, column, value):
    molecule = ethanol().with_only_3d_conformer(rows(3))
    bad = rows(3)
    bad[row, column] = value
    if (row, column) != (2, 2):
        bad[2, 2] = np.nan  # a later one is not the one named
    for store in (lambda: molecule.add_3d_conformer_(bad), lambda: molecule.set_3d_coordinates_(bad),
                  lambda: molecule.with_only_3d_conformer(bad)):
        with pytest.raises(tarvex.OperationError) as raised:
            store()
        assert raised.value.kind == "CoordinateInput"
        cause = raised.value.__cause__
        assert isinstance(cause, tarvex.CoordinateInputError)
        assert (cause.kind, cause.row, cause.column, cause.dimension) == ("NonFinite", row, column, "3D")
        assert str(raised.value) == f"coordinate input error: {cause}"
    assert molecule.coordinates_3d().tolist() == rows(3).tolist()
    assert molecule.num_3d_conformers() == 1


def test_missing_conformers_on_replace_and_read():
    with pytest.raises(tarvex.OperationError) as raised:
        ethanol().with_3d_coordinates(rows(3))
    cause = raised.value.__cause__
    assert (cause.kind, cause.conformer_id, cause.count) == ("ConformerNotFound", 0, 0)
    assert str(cause) == "no 3D conformer with id 0; 0 conformers stored"
    molecule = ethanol().with_only_3d_conformer(rows(3))
    with pytest.raises(tarvex.Coordinate3DReadError) as read:
        molecule.coordinates_3d(4)
    assert (read.value.domain, read.value.kind, read.value.conformer_id, read.value.count) == \
        ("coordinate_read", "ConformerNotFound", 4, 1)
    assert str(read.value) == "no 3D conformer present with ID 4 (1 stored)"
    for bad in (-1, None, 1.0, 2**64):
        with pytest.raises((TypeError, OverflowError, ValueError)):
            molecule.coordinates_3d(bad)
    with pytest.raises(TypeError, match="params"):
        molecule.with_3d_coordinates_with_params(rows(3), Coordinate3DInputParams())
    with pytest.raises(TypeError, match="params"):
        molecule.add_3d_conformer_with_params_(rows(3), Replace3DCoordinatesParams())


def test_conformer_values_are_plain_snapshots():
    molecule = ethanol().with_only_3d_conformer(rows(3))
    conformer = molecule.conformers_3d()[0]
    assert (conformer.id(), conformer.is_3d(), conformer.props()) == (0, True, {})
    with pytest.raises(TypeError):
        type(conformer)()
    molecule.set_3d_coordinates_(rows(3, 1.0))
    assert conformer.coordinates().tolist() == rows(3).tolist()


# ---- atom positions --------------------------------------------------------------------------

def test_atom_position_params_field():
    Params = tarvex.AtomPositionParams
    assert Params().conformer_id is None
    assert Params(conformer_id=5).conformer_id == 5
    with pytest.raises(TypeError):
        Params(5)  # keyword-only
    params = Params(conformer_id=2)
    for bad in (-1, 2**64, 1.5, "1"):
        with pytest.raises((TypeError, ValueError, OverflowError)):
            params.conformer_id = bad
        with pytest.raises((TypeError, ValueError, OverflowError)):
            Params(conformer_id=bad)
        assert params.conformer_id == 2
    params.conformer_id = None
    assert params.conformer_id is None


def test_moving_one_atom_changes_exactly_one_row():
    molecule = ethanol().with_added_3d_conformer(rows(3)).with_added_3d_conformer(rows(3, 1.0))
    moved = molecule.with_atom_position(1, (1, 2, 3))
    expected = rows(3)
    expected[1] = [1.0, 2.0, 3.0]
    assert moved.coordinates_3d(0).tobytes() == expected.tobytes()
    assert moved.coordinates_3d(1).tobytes() == rows(3, 1.0).tobytes()
    assert molecule.coordinates_3d(0).tobytes() == rows(3).tobytes()
    chosen = molecule.with_atom_position_with_params(0, np.array([7.0, 8.0, 9.0]),
                                                     tarvex.AtomPositionParams(conformer_id=1))
    assert chosen.coordinates_3d(1)[0].tolist() == [7.0, 8.0, 9.0]
    assert molecule.set_atom_position_(2, [0.5, 0.5, 0.5]) is None
    assert molecule.coordinates_3d()[2].tolist() == [0.5, 0.5, 0.5]


@pytest.mark.parametrize(
    "atom, position, conformer_id, inner",
    [
        (3, (1.0, np.nan, 0.0), None, "atom 3 in role atom is out of range for 3 atoms"),
        (0, (1.0, np.nan, np.inf), None, "point position has a non-finite y coordinate"),
        (0, (1.0, 2.0, 3.0), 5, "3D conformer id 5 was not found"),
    ],
)
def test_atom_position_failures_commit_nothing(atom, position, conformer_id, inner):
    molecule = ethanol().with_only_3d_conformer(rows(3))
    with pytest.raises(tarvex.OperationError) as raised:
        molecule.set_atom_position_with_params_(atom, position,
                                                tarvex.AtomPositionParams(conformer_id=conformer_id))
    assert raised.value.kind == "Transform"
    assert isinstance(raised.value.__cause__, tarvex.TransformError)
    assert str(raised.value.__cause__) == inner
    assert str(raised.value) == "coordinate transform failed: " + inner
    assert molecule.coordinates_3d().tobytes() == rows(3).tobytes()


def test_atom_position_needs_a_three_dimensional_conformer_unless_named():
    flat = ethanol().with_only_3d_conformer_with_params(rows(3), Coordinate3DInputParams(False))
    for molecule in (flat, ethanol().with_2d_coordinates()):
        with pytest.raises(tarvex.OperationError, match="coordinate block has no 3D conformer"):
            molecule.with_atom_position(0, (1, 2, 3))
    named = flat.with_atom_position_with_params(0, (1, 2, 3), tarvex.AtomPositionParams(conformer_id=0))
    assert named.coordinates_3d()[0].tolist() == [1.0, 2.0, 3.0]
    assert named.conformers_3d()[0].is_3d() is False


@pytest.mark.parametrize("atom, position", [
    (-1, (0, 0, 0)), (0.5, (0, 0, 0)), (None, (0, 0, 0)),
    (0, (1, 2)), (0, (1, 2, 3, 4)), (0, 5.0), (0, ("a", 1, 2)), (0, "abc"), (0, None),
])
def test_unconvertible_atom_position_arguments_name_themselves(atom, position):
    molecule = ethanol().with_only_3d_conformer(rows(3))
    with pytest.raises((TypeError, ValueError, OverflowError)):
        molecule.set_atom_position_(atom, position)
    with pytest.raises(TypeError, match="params"):
        molecule.with_atom_position_with_params(0, (0, 0, 0), Replace3DCoordinatesParams())
    assert molecule.coordinates_3d().tobytes() == rows(3).tobytes()


@pytest.mark.parametrize(
    "make",
    [
        lambda n: np.zeros((n, 3), dtype=">f8"),
        lambda n: np.ones((n, 3), dtype=np.uint8),
        lambda n: np.ones((n, 3), dtype=bool),
        lambda n: np.zeros((n, 3), dtype=np.float16),
        lambda n: np.zeros((n, 3), dtype=object),
        lambda n: np.broadcast_to(np.arange(3.0), (n, 3)),
        lambda n: np.zeros((n, 3, 2))[:, :, 0],
        lambda n: np.zeros((2 * n, 6))[::2, 1::2],
    ],
)
def test_hostile_but_readable_arrays_store_their_values(make):
    molecule = ethanol()
    array = make(3)
    molecule.set_only_3d_conformer_(array)
    assert molecule.coordinates_3d().tolist() == np.asarray(array, dtype=np.float64).tolist()


@pytest.mark.parametrize(
    "value",
    [
        np.float64(1.0),
        np.zeros((3, 3), dtype="U1"),
        np.array([[None, 1, 2]] * 3, dtype=object),
        np.zeros(3, dtype=[("x", "f8"), ("y", "f8"), ("z", "f8")]),
        np.broadcast_to(0.0, (10**9, 3)),
        [[1, 2, 3], [4, 5], [6, 7, 8]],
        object(),
        None,
    ],
)
def test_hostile_unreadable_values_raise_and_change_nothing(value):
    molecule = ethanol().with_only_3d_conformer(rows(3))
    with pytest.raises((TypeError, ValueError)):
        molecule.set_3d_coordinates_(value)
    assert molecule.coordinates_3d().tobytes() == rows(3).tobytes()


def test_plain_forms_take_the_parameter_fields_as_keywords():
    molecule = ethanol().with_added_3d_conformer(rows(3)).with_added_3d_conformer(rows(3, 1.0))
    cases = [
        (lambda: molecule.with_3d_coordinates(rows(3, 4.0), conformer_id=1),
         lambda: molecule.with_3d_coordinates_with_params(rows(3, 4.0), Replace3DCoordinatesParams(1))),
        (lambda: molecule.with_added_3d_conformer(rows(3), is_3d=False),
         lambda: molecule.with_added_3d_conformer_with_params(rows(3), Coordinate3DInputParams(False))),
        (lambda: molecule.with_atom_position(0, (1, 2, 3), conformer_id=1),
         lambda: molecule.with_atom_position_with_params(0, (1, 2, 3), tarvex.AtomPositionParams(conformer_id=1))),
    ]
    for short, full in cases:
        a, b = short(), full()
        assert [(c.id(), c.is_3d(), c.coordinates().tolist()) for c in a.conformers_3d()] == \
            [(c.id(), c.is_3d(), c.coordinates().tolist()) for c in b.conformers_3d()]
    assert molecule.distance_matrix_3d(conformer_id=1, use_atom_weights=True).values() == \
        molecule.distance_matrix_3d_with_params(
            tarvex.DistanceMatrix3dParams(conformer_id=1, use_atom_weights=True)).values()
    assert molecule.distance_matrix(use_bond_order=True).values() == \
        molecule.distance_matrix_with_params(tarvex.DistanceMatrixParams(use_bond_order=True)).values()
