"""UFF from Python: energies and gradients at a stored conformer, the
minimisation of one or all stored 3D conformers, their parameter and result
classes, and the kind a raised UffOptimizationError carries."""

import math

import numpy as np
import pytest

import tarvex
from tarvex import (Molecule, Mol2ReadParams, UffConformerOptimizationParams, UffEvaluationParams,
                    UffOptimizationErrorKind, UffOptimizationParams)

METHANOL = """@<TRIPOS>MOLECULE
methanol
 6 5 1 0 0
SMALL
NO_CHARGES
@<TRIPOS>ATOM
 1 C1  0.0000  0.0000  0.0000 C.3 1 MOL 0.0
 2 O1  1.5000  0.1000  0.0000 O.3 1 MOL 0.0
 3 H1 -0.4000  1.0000  0.1000 H   1 MOL 0.0
 4 H2 -0.3000 -0.6000  0.9000 H   1 MOL 0.0
 5 H3 -0.4000 -0.5000 -0.8000 H   1 MOL 0.0
 6 H4  1.8000  0.9000  0.3000 H   1 MOL 0.0
@<TRIPOS>BOND
 1 1 2 1
 2 1 3 1
 3 1 4 1
 4 1 5 1
 5 2 6 1
"""


def methanol(text=METHANOL):
    return Molecule.from_mol2_with_params(text, Mol2ReadParams(remove_hs=False))


def coordinates(molecule):
    return [line.split()[:3] for line in molecule.to_xyz().splitlines()[2:]]


def test_energy_gradient_agrees_with_finite_differences():
    molecule = methanol()
    value = molecule.uff_energy_gradient()
    gradient = value.gradient()
    assert isinstance(gradient, list) and len(gradient) == 18
    assert value.energy() == molecule.uff_energy_gradient_with_params(UffEvaluationParams()).energy()
    # A negative id is no id: the first conformer.
    assert value.energy() == molecule.uff_energy_gradient_with_params(
        UffEvaluationParams(conformer_id=-1)).energy()
    h = 1e-5
    lines = METHANOL.splitlines()
    for atom in (0, 1, 5):
        for axis in range(3):
            energies = []
            for step in (h, -h):
                moved = lines[:]
                row = moved[6 + atom].split()
                row[2 + axis] = repr(float(row[2 + axis]) + step)
                moved[6 + atom] = " ".join(row)
                energies.append(methanol("\n".join(moved) + "\n").uff_energy_gradient().energy())
            numeric = (energies[0] - energies[1]) / (2 * h)
            assert math.isclose(numeric, gradient[3 * atom + axis], rel_tol=1e-5, abs_tol=1e-5)


def test_optimization_returns_a_new_molecule():
    source = methanol()
    before = coordinates(source)
    energy_before = source.uff_energy_gradient().energy()
    result = source.with_uff_optimized()
    assert result.status_code() == 0 and result.needs_more() is False
    assert coordinates(source) == before
    first, second = result.molecule(), result.molecule()
    assert first is not second and first.to_mol() == second.to_mol()
    assert math.isclose(first.uff_energy_gradient().energy(), result.energy(), rel_tol=1e-9)
    assert result.energy() < energy_before
    assert repr(result) == f"UffOptimizationResult(needs_more=0, energy={result.energy()!r})"
    again = source.with_uff_optimized_with_params(UffOptimizationParams())
    assert coordinates(again.molecule()) == coordinates(first)
    limited = source.with_uff_optimized_with_params(UffOptimizationParams(max_iterations=1))
    assert limited.status_code() == 1 and limited.needs_more()
    # The keyword form reaches the parameter twin.
    assert source.with_uff_optimized(max_iterations=1).status_code() == 1


def test_conformer_optimization_on_one_thread_or_more():
    source = methanol()
    single = source.with_uff_optimized()
    for threads in (1, 2):
        result = source.with_uff_optimized_conformers_with_params(
            UffConformerOptimizationParams(num_threads=threads))
        assert repr(result) == "UffConformerOptimizationResult(conformers=1)"
        (record,) = result.conformer_results()
        assert record.status_code() == 0 and not record.needs_more()
        assert record.conformer_id() == 0
        assert math.isclose(record.energy(), single.energy(), rel_tol=1e-9)
        assert repr(record).startswith("UffConformerResult(needs_more=0, energy=")
        assert coordinates(result.molecule()) == coordinates(single.molecule())
    assert source.with_uff_optimized_conformers().conformer_results()[0].energy() == \
        pytest.approx(single.energy(), rel=1e-9)


def test_failures_raise_operation_errors_with_their_kinds():
    flat = Molecule.from_smiles("CO")
    for call in (flat.uff_energy_gradient, flat.with_uff_optimized):
        with pytest.raises(tarvex.OperationError,
                           match="^UFF optimization failed: no stored 3D conformer for selector None$") as info:
            call()
        assert info.value.kind == "UffOptimization"
        cause = info.value.__cause__
        assert isinstance(cause, tarvex.UffOptimizationError)
        assert cause.kind().variant == "MissingConformer" and cause.kind().requested is None
        assert cause.kind() == UffOptimizationErrorKind(0) and cause.requested is None
    with pytest.raises(tarvex.OperationError, match=r"selector Some\(7\)$") as info:
        methanol().with_uff_optimized_with_params(UffOptimizationParams(conformer_id=7))
    kind = info.value.__cause__.kind()
    assert kind.requested == 7
    assert repr(kind) == "UffOptimizationErrorKind(MissingConformer { requested: Some(7) })"
    assert kind != UffOptimizationErrorKind(0) and kind == UffOptimizationErrorKind(1, 7)
    with pytest.raises(TypeError):
        hash(kind)
    with pytest.raises(tarvex.OperationError,
                       match="source-backed automatic hardware count unavailable on "):
        methanol().with_uff_optimized_conformers_with_params(UffConformerOptimizationParams(num_threads=0))
    with pytest.raises(TypeError, match="params"):
        methanol().with_uff_optimized_with_params(UffEvaluationParams())


def test_parameter_and_result_classes():
    e = UffEvaluationParams(5.0)
    assert (e.vdw_threshold, e.conformer_id, e.ignore_interfragment_interactions) == (5.0, None, True)
    with pytest.raises(OverflowError, match="conformer_id"):
        UffOptimizationParams(conformer_id=2147483648)
    o = UffOptimizationParams()
    assert (o.max_iterations, o.vdw_threshold, o.conformer_id) == (1000, 10.0, None)
    o.conformer_id = -3
    assert o.conformer_id is None
    o.vdw_threshold = 5
    assert o.vdw_threshold == 5.0 and isinstance(o.vdw_threshold, float)
    with pytest.raises(TypeError):
        o.vdw_threshold = "far"
    assert o.vdw_threshold == 5.0
    c = UffConformerOptimizationParams(4, 50)
    assert (c.num_threads, c.max_iterations, c.vdw_threshold) == (4, 50, 10.0)
    c = UffConformerOptimizationParams(num_threads=0, max_iterations=-1)
    assert (c.num_threads, c.max_iterations) == (0, -1)
    with pytest.raises(TypeError):
        UffOptimizationParams(ignore_interfragment_interactions=1)
    a, b = UffOptimizationParams(max_iterations=3), UffOptimizationParams(max_iterations=4)
    a._configuration_replace(b)
    assert (a.max_iterations, b.max_iterations) == (4, 3)
    with pytest.raises(TypeError, match="value"):
        a._configuration_replace(UffEvaluationParams())
    for cls in (tarvex.UffEnergyGradient, tarvex.UffOptimizationResult, tarvex.UffConformerResult,
                tarvex.UffConformerOptimizationResult):
        with pytest.raises(TypeError):
            cls()


def test_uff_parameter_availability():
    cases = [(Molecule.new(), True), (Molecule.from_smiles("CCO"), True),
             (Molecule.from_smiles("[He]"), False), (Molecule.from_smiles("*C"), False)]
    for molecule, expected in cases:
        assert molecule.uff_has_all_molecule_params() is expected
    builder = tarvex.MoleculeBuilder.new()
    builder.add_atom(tarvex.AtomSpec(tarvex.Element.C))
    with pytest.raises(tarvex.UffParameterQueryError) as raised:
        builder.build().uff_has_all_molecule_params()
    message = "derived cache state `valence` field `assignment` has 0 entries, expected 1"
    assert (raised.value.domain, raised.value.kind, str(raised.value)) == ("uff_parameters", "Cache", message)
    cause = raised.value.__cause__
    assert isinstance(cause, tarvex.OperationError) and cause.kind == "InvalidDerivedCache"


def amide_hydrogens_at(hnh_degrees):
    """Formamide with both N-H at 120 degrees to the C-N bond and the H-N-H
    angle `hnh_degrees`: the amide hydrogens folding onto each other, the
    false minimum at 0 degrees of UFF's three-fold angle form."""
    molecule = Molecule.from_smiles("NC=O").with_hydrogens()
    phi = math.acos((math.cos(math.radians(hnh_degrees)) - 0.25) / 0.75)
    xyz = [[0.0, 0.0, 0.0], [1.35, 0.0, 0.0], [1.95, -1.05, 0.0], [-0.505, 0.875, 0.0],
           [-0.505, 0.875 * math.cos(phi), 0.875 * math.sin(phi)], [1.9, 0.95, 0.0]]
    molecule.set_only_3d_conformer_(np.array(xyz))
    return molecule


def hnh_angle(molecule):
    xyz = np.array(molecule.coordinates_3d(0))
    u, v = xyz[3] - xyz[0], xyz[4] - xyz[0]
    return math.degrees(math.acos(np.dot(u, v) / (np.linalg.norm(u) * np.linalg.norm(v))))


@pytest.mark.parametrize("hnh", [35.0, 45.0, 55.0])
def test_minimisation_opens_folded_angles(hnh):
    # The wall against collapsing angles covers the three-fold form's whole
    # false well, so the hydrogens unfold to the amide's 120 degrees rather
    # than stopping where a wall that began at 30 degrees stood.
    result = amide_hydrogens_at(hnh).with_uff_optimized()
    assert not result.needs_more()
    assert hnh_angle(result.molecule()) > 115.0
    assert result.energy() < 1.0


def test_energy_is_continuous_across_the_wall():
    below, above = (amide_hydrogens_at(a).uff_energy_gradient().energy() for a in (29.99, 30.01))
    assert math.isclose(below, above, rel_tol=0.05)


def smallest_bond_angle(molecule):
    xyz = np.array(molecule.coordinates_3d(molecule.conformers_3d()[0].id()))
    around = [[] for _ in range(molecule.num_atoms())]
    for bond in molecule.bonds():
        around[bond.begin()].append(bond.end())
        around[bond.end()].append(bond.begin())
    smallest = 180.0
    for j, row in enumerate(around):
        for x in range(len(row)):
            for y in range(x + 1, len(row)):
                u, v = xyz[row[x]] - xyz[j], xyz[row[y]] - xyz[j]
                cosine = np.dot(u, v) / (np.linalg.norm(u) * np.linalg.norm(v))
                smallest = min(smallest, math.degrees(math.acos(max(-1.0, min(1.0, cosine)))))
    return smallest


@pytest.mark.parametrize("name", ["dbrow_00029", "dbrow_00046", "dbrow_00077", "dbrow_00172"])
def test_drugs_from_rough_coordinates_unfold_every_angle(name):
    # Laid out flat and lifted a little off the plane, these drugs start with
    # folded angles; minimised, they used to end below 45 degrees (two
    # hydrogens of one carbon on top of each other in dbrow_00077, which
    # even said it had converged) and at thousands of kcal/mol. The
    # rounding of an SD file must not change what the result scores.
    from data_files import DRUGS
    smiles = next(line.split()[0] for line in DRUGS.read_text().splitlines() if line.split()[1] == name)
    molecule = Molecule.from_smiles(smiles).with_hydrogens()
    molecule.add_2d_coordinates_()
    flat = np.array(molecule.coordinates_2d())
    molecule.set_only_3d_conformer_(np.column_stack([flat, 0.3 * np.sin(np.arange(len(flat)))]))
    result = molecule.with_uff_optimized()
    assert not result.needs_more()
    assert smallest_bond_angle(result.molecule()) > 80.0
    assert result.energy() < 200.0
    rounded = result.molecule()
    rounded.set_only_3d_conformer_(np.round(np.array(rounded.coordinates_3d(0)), 4))
    assert math.isclose(rounded.uff_energy_gradient().energy(), result.energy(), rel_tol=1e-4)
