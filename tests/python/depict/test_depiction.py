"""2D coordinates from Python: Coordinate2DParams and the Molecule methods."""

import math

import numpy as np
import pytest

import data_files
import tarvex

DRUGS = data_files.DRUGS


def parse(smiles):
    return tarvex.Molecule.from_smiles(smiles)


# ---- Coordinate2DParams ------------------------------------------------------------


def test_params_defaults_and_coordinate_map():
    params = tarvex.Coordinate2DParams()
    assert params.coordinate_map == {}
    assert params.clear_existing_2d is True
    assert params.use_path_angle_expansion is True
    assert (params.canonical_orientation, params.use_ring_templates, params.force_orvane) == (
        False, False, False)
    assert (params.samples, params.flips_per_sample, params.sample_seed) == (0, 0, 0)
    mapped = tarvex.Coordinate2DParams({2: (1.0, 2.0), 0: [3, 4]})
    assert mapped.coordinate_map == {0: [3.0, 4.0], 2: [1.0, 2.0]}
    assert list(mapped.coordinate_map) == [0, 2]
    mapped.coordinate_map = None
    assert mapped.coordinate_map == {}


@pytest.mark.parametrize(
    "kwargs, error",
    [
        ({"coordinate_map": {0: (1.0, 2.0, 3.0)}}, ValueError),
        ({"coordinate_map": {-1: (1.0, 2.0)}}, OverflowError),
        ({"coordinate_map": {"a": (1.0, 2.0)}}, TypeError),
        ({"coordinate_map": {0: 5}}, TypeError),
        ({"coordinate_map": {0: ("x", 1.0)}}, TypeError),
        ({"coordinate_map": [(0, (1.0, 2.0))]}, TypeError),
        ({"canonical_orientation": 1}, TypeError),
        ({"samples": 4294967296}, OverflowError),
        ({"samples": -1}, OverflowError),
        ({"flips_per_sample": 1.5}, TypeError),
        ({"sample_seed": 2**31}, OverflowError),
        ({"sample_seed": "1"}, TypeError),
    ],
)
def test_params_conversion_errors(kwargs, error):
    with pytest.raises(error):
        tarvex.Coordinate2DParams(**kwargs)


def test_params_assignment_and_replace():
    with pytest.raises(ValueError, match=r"expected a sequence of length 2 \(got 3\)"):
        tarvex.Coordinate2DParams({0: (1.0, 2.0, 3.0)})
    with pytest.raises(TypeError):
        tarvex.Coordinate2DParams(True)  # the one positional argument is the map
    params = tarvex.Coordinate2DParams(samples=4294967295, sample_seed=-1)
    assert params.samples == 4294967295 and params.sample_seed == -1
    params.samples = 7
    with pytest.raises(OverflowError):
        params.samples = -1
    assert params.samples == 7
    other = tarvex.Coordinate2DParams(use_ring_templates=True)
    params._configuration_replace(other)
    assert params.use_ring_templates and params.samples == 0 and params.sample_seed == 0
    assert other.samples == 7 and other.sample_seed == -1 and not other.use_ring_templates
    params._configuration_replace(params)
    assert params.use_ring_templates


# ---- generation and reading back ------------------------------------------------------


def test_generation_stores_a_conformer_and_leaves_the_source():
    source = parse("CCCC")
    assert not source.has_2d_coordinates()
    assert source.coordinates_2d() is None
    drawn = source.with_2d_coordinates()
    assert not source.has_2d_coordinates()
    points = drawn.coordinates_2d()
    assert points.shape == (4, 2) and points.dtype == np.float64
    for i in range(3):
        assert math.isclose(np.linalg.norm(points[i] - points[i + 1]), 1.5, rel_tol=1e-9)
    # The array is a copy.
    points[0] = (99.0, 99.0)
    assert drawn.coordinates_2d()[0][0] != 99.0


def test_in_place_and_keyword_forms():
    molecule = parse("c1ccccc1O")
    molecule.add_2d_coordinates_()
    assert molecule.has_2d_coordinates()
    molecule.add_2d_coordinates_(coordinate_map={6: (10.0, 10.0)})
    assert molecule.coordinates_2d()[6].tolist() == [10.0, 10.0]
    same = molecule.with_2d_coordinates(tarvex.Coordinate2DParams(coordinate_map={6: (10.0, 10.0)}))
    assert np.array_equal(same.coordinates_2d(), molecule.coordinates_2d())
    # Keeping the stored conformer: the first one is still what is read.
    kept = molecule.with_2d_coordinates_with_params(
        tarvex.Coordinate2DParams(clear_existing_2d=False, canonical_orientation=True))
    assert np.array_equal(kept.coordinates_2d(), molecule.coordinates_2d())


def test_force_orvane_and_lone_sampling_numbers_change_nothing():
    molecule = parse("CC(C)Cc1ccc(cc1)[C@@H](C)C(O)=O")
    plain = molecule.with_2d_coordinates().coordinates_2d()
    for params in (
        tarvex.Coordinate2DParams(force_orvane=True),
        tarvex.Coordinate2DParams(samples=5),
        tarvex.Coordinate2DParams(flips_per_sample=5),
    ):
        assert np.array_equal(molecule.with_2d_coordinates_with_params(params).coordinates_2d(), plain)


def test_generation_errors_are_operation_errors():
    molecule = parse("CCO")
    with pytest.raises(tarvex.OperationError) as raised:
        molecule.with_2d_coordinates_with_params(tarvex.Coordinate2DParams(coordinate_map={3: (0, 0)}))
    assert raised.value.kind == "Coordinate2D"
    assert str(raised.value) == (
        "2D coordinate generation failed: fragment layout failed: atom 3 is out of range for 3 atoms")
    assert isinstance(raised.value.__cause__, tarvex.Coordinate2DError)
    before = molecule.has_2d_coordinates()
    with pytest.raises(tarvex.OperationError):
        molecule.add_2d_coordinates_with_params_(tarvex.Coordinate2DParams(coordinate_map={9: (0, 0)}))
    assert molecule.has_2d_coordinates() == before
    with pytest.raises(TypeError):
        molecule.with_2d_coordinates_with_params(tarvex.AddHsParams())


def test_empty_molecule_and_salts():
    assert tarvex.Molecule.new().with_2d_coordinates().coordinates_2d().shape == (0, 2)
    salt = parse("[Na+].[Na+].OC(=O)CC(O)(CC(=O)[O-])C(=O)[O-]")
    points = salt.with_2d_coordinates().coordinates_2d()
    assert np.isfinite(points).all()
    assert np.linalg.norm(points[0] - points[1]) >= 1.0 - 1e-9


def test_drug_sample_lays_out():
    lines = DRUGS.read_text().splitlines()[::50]
    laid_out = 0
    for line in lines:
        try:
            molecule = tarvex.Molecule.from_smiles(line)
        except ValueError:
            continue
        points = molecule.with_2d_coordinates().coordinates_2d()
        assert points.shape == (len(molecule), 2)
        assert np.isfinite(points).all()
        laid_out += 1
    assert laid_out > 100
