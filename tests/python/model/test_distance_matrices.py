"""Graph and 3D distance matrices (DenseMatrix with DistanceMatrixParams and
DistanceMatrix3dParams) and the distance-geometry bounds matrix, checked
against brute force on drug molecules and on small cases."""

import collections
import itertools
import math

import numpy as np
import pytest
import tarvex
from tarvex import DistanceMatrix3dParams, DistanceMatrixParams

import data_files

UNREACHABLE = 100000000.0


def drugs(step=400):
    return [line.split()[0] for line in data_files.DRUGS.read_text().splitlines()[::step]]


def matrix(dense):
    n = dense.dimension()
    return np.array(dense.values()).reshape(n, n)


def built(orders):
    """A chain of carbons joined by the given bond orders."""
    builder = tarvex.MoleculeBuilder.new()
    for _ in range(len(orders) + 1):
        builder.add_atom(tarvex.AtomSpec(tarvex.Element.C))
    for i, order in enumerate(orders):
        builder.add_bond(tarvex.BondSpec(i, i + 1, order))
    return builder.build()


def test_graph_distances_agree_with_breadth_first_search():
    for smiles in drugs():
        molecule = tarvex.Molecule.from_smiles(smiles)
        n = molecule.num_atoms()
        neighbours = collections.defaultdict(list)
        for bond in molecule.bonds():
            neighbours[bond.begin()].append(bond.end())
            neighbours[bond.end()].append(bond.begin())
        expected = np.full((n, n), UNREACHABLE)
        for start in range(n):
            expected[start, start] = 0.0
            queue = collections.deque([start])
            while queue:
                atom = queue.popleft()
                for other in neighbours[atom]:
                    if expected[start, other] == UNREACHABLE:
                        expected[start, other] = expected[start, atom] + 1
                        queue.append(other)
        assert np.array_equal(matrix(molecule.distance_matrix()), expected), smiles


@pytest.mark.parametrize(
    "smiles, use_bond_order, pairs",
    [
        ("CC", False, {(0, 1): 1.0}),
        ("CC.O", False, {(0, 2): UNREACHABLE, (1, 2): UNREACHABLE}),
        ("c1ccccc1", True, {(0, 1): 2.0 / 3.0, (0, 3): 2.0}),
        ("C=C", True, {(0, 1): 0.5}),
        ("C#CC", True, {(0, 2): 1.0 / 3.0 + 1.0}),
    ],
)
def test_graph_distance_cases(smiles, use_bond_order, pairs):
    molecule = tarvex.Molecule.from_smiles(smiles)
    dense = molecule.distance_matrix_with_params(DistanceMatrixParams(use_bond_order=use_bond_order))
    for (row, column), value in pairs.items():
        assert dense.get(row, column) == value
        assert dense.get(column, row) == value


def test_hydrogens_across_the_ethane_bond_are_three_bonds_apart():
    ethane = tarvex.Molecule.from_smiles("CC").with_hydrogens()
    on = {bond.end(): bond.begin() for bond in ethane.bonds() if bond.begin() < 2 and bond.end() >= 2}
    dense = ethane.distance_matrix()
    for h1, h2 in itertools.combinations(sorted(on), 2):
        assert dense.get(h1, h2) == (2.0 if on[h1] == on[h2] else 3.0)


def test_bond_orders_without_a_length_and_unsupported_ones():
    weighted = DistanceMatrixParams(use_bond_order=True)
    assert built(["unspecified"]).distance_matrix_with_params(weighted).get(0, 1) == math.inf
    assert built(["zero", "double"]).distance_matrix_with_params(weighted).get(1, 2) == 0.5
    dative_left = built(["single", "dativel"])
    assert dative_left.distance_matrix().get(0, 2) == 2.0
    with pytest.raises(tarvex.MatrixError) as raised:
        dative_left.distance_matrix_with_params(weighted)
    assert (raised.value.domain, raised.value.kind, raised.value.bond) == ("matrices", "UnsupportedBondOrder", 1)
    assert raised.value.order == tarvex.BondOrder.DATIVEL
    assert str(raised.value) == "bond 1 has source-unsupported matrix bond order DativeLeft"


def test_atom_weights_put_six_over_z_on_the_diagonal_of_both_matrices():
    molecule = tarvex.Molecule.from_smiles("CO").with_hydrogens()
    molecule = molecule.with_only_3d_conformer(np.arange(molecule.num_atoms() * 3.0).reshape(-1, 3))
    graph = molecule.distance_matrix_with_params(DistanceMatrixParams(use_atom_weights=True))
    spatial = molecule.distance_matrix_3d_with_params(DistanceMatrix3dParams(use_atom_weights=True))
    for dense in (graph, spatial):
        assert [dense.get(i, i) for i in range(3)] == [1.0, 0.75, 6.0]
    assert molecule.distance_matrix_3d().get(0, 0) == 0.0


def test_3d_distances_agree_with_numpy_for_the_chosen_conformer():
    rng = np.random.default_rng(11)
    for smiles in drugs(1000):
        molecule = tarvex.Molecule.from_smiles(smiles)
        first, second = (rng.normal(size=(molecule.num_atoms(), 3)) * 5 for _ in range(2))
        molecule = molecule.with_added_3d_conformer_with_params(first, tarvex.Coordinate3DInputParams(False))
        molecule = molecule.with_added_3d_conformer(second)
        for chosen, params in ((first, DistanceMatrix3dParams()),
                               (second, DistanceMatrix3dParams(conformer_id=1))):
            expected = np.sqrt(((chosen[:, None, :] - chosen[None, :, :]) ** 2).sum(axis=2))
            got = matrix(molecule.distance_matrix_3d_with_params(params))
            assert np.allclose(got, expected, rtol=1e-15, atol=1e-12)
            assert np.array_equal(got, got.T)


def test_3d_matrix_refusals():
    molecule = tarvex.Molecule.from_smiles("CO")
    with pytest.raises(tarvex.MatrixError, match="^no 3D conformer is available$") as raised:
        molecule.distance_matrix_3d()
    assert raised.value.kind == "No3dConformer"
    with pytest.raises(tarvex.MatrixError) as raised:
        molecule.with_only_3d_conformer(np.zeros((2, 3))).distance_matrix_3d_with_params(
            DistanceMatrix3dParams(conformer_id=3))
    assert (raised.value.kind, raised.value.conformer_id, str(raised.value)) == \
        ("ConformerNotFound", 3, "3D conformer id 3 was not found")
    with pytest.raises(TypeError, match="params"):
        molecule.distance_matrix_3d_with_params(DistanceMatrixParams())


def test_dense_matrix_reads():
    dense = tarvex.Molecule.from_smiles("CCO").distance_matrix()
    assert dense.dimension() == 3 and len(dense.values()) == 9
    assert dense.get(3, 0) is None and dense.get(0, 3) is None and dense.get(2**64 - 1, 2**64 - 1) is None
    for bad in (-1, 1.0, None, 2**64):
        with pytest.raises((TypeError, OverflowError)):
            dense.get(bad, 0)
        with pytest.raises((TypeError, OverflowError)):
            dense.get(0, bad)
    with pytest.raises(TypeError):
        type(dense)()


@pytest.mark.parametrize(
    "cls, field, default, good, bad",
    [
        (DistanceMatrixParams, "use_bond_order", False, [True, np.bool_(True)], [1, "true", None]),
        (DistanceMatrixParams, "use_atom_weights", False, [True, np.bool_(True)], [0, 1.0, None]),
        (DistanceMatrix3dParams, "conformer_id", None, [0, 9, 2**64 - 1, None], [-1, 2**64, 1.5, "1"]),
        (DistanceMatrix3dParams, "use_atom_weights", False, [True], [1, None]),
    ],
)
def test_matrix_parameter_fields(cls, field, default, good, bad):
    assert getattr(cls(), field) == default
    with pytest.raises(TypeError):
        cls(good[0])  # keyword-only
    for value in good:
        assert getattr(cls(**{field: value}), field) == value
    params = cls(**{field: good[0]})
    for value in bad:
        with pytest.raises((TypeError, ValueError, OverflowError)):
            cls(**{field: value})
        with pytest.raises((TypeError, ValueError, OverflowError)):
            setattr(params, field, value)
        assert getattr(params, field) == good[0]


def test_bounds_matrix_holds_upper_over_lower_bounds():
    for smiles in drugs(700) + ["C=O"]:
        bounds = tarvex.Molecule.from_smiles(smiles).dg_bounds_matrix()
        n = bounds.shape[0]
        assert bounds.shape == (n, n) and bounds.dtype == np.float64 and bounds.flags.c_contiguous
        assert bounds.flags.writeable and bounds.flags.owndata
        upper = bounds[np.triu_indices(n, 1)]
        lower = bounds.T[np.triu_indices(n, 1)]
        assert np.all(upper >= lower) and np.all(lower >= 0) and np.all(upper <= 1000.0)
        assert np.all(np.diag(bounds) == 0)
    with pytest.raises(ValueError, match="^molecule has no atoms$") as raised:
        tarvex.Molecule.new().dg_bounds_matrix()
    assert type(raised.value.__cause__) is ValueError and str(raised.value.__cause__) == "molecule has no atoms"
