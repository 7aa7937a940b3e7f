"""MMFF94 from Python: typing and charges, energies and gradients, and the
minimisation of one or all stored 3D conformers."""

import math

import pytest

import tarvex
from tarvex import (Molecule, MmffConformerOptimizationParams, MmffEvaluationParams,
                    MmffOptimizationParams, MmffPropertiesParams, MmffVariant, Mol2ReadParams)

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


def methanol():
    return Molecule.from_mol2_with_params(METHANOL, Mol2ReadParams(remove_hs=False))


def coordinates(molecule):
    return [line.split()[:3] for line in molecule.to_xyz().splitlines()[2:]]


def test_types_and_charges_of_methanol():
    props = methanol().mmff_properties()
    assert props.is_valid()
    assert props.variant() is MmffVariant.Mmff94 and int(props.variant()) == 0
    # Carbon 1, oxygen 6, hydrogens on carbon 5, the hydroxyl hydrogen 21.
    assert [a.atom_type() for a in props.atoms()] == [1, 6, 5, 5, 5, 21]
    assert [props.atom_type(i) for i in range(6)] == [1, 6, 5, 5, 5, 21]
    assert math.isclose(sum(a.partial_charge() for a in props.atoms()), 0.0, abs_tol=1e-9)
    assert props.partial_charge(atom_index=1) == props.atoms()[1].partial_charge()
    assert props.formal_charge(0) == 0.0
    assert methanol().mmff_has_all_molecule_params()
    s = methanol().mmff_properties_with_params(MmffPropertiesParams("MMFF94s"))
    assert s.variant() is MmffVariant.Mmff94s and int(s.variant()) == 1
    # The enum member names the variant as its text does.
    assert MmffPropertiesParams(MmffVariant.Mmff94s).mmff_variant == "MMFF94s"


def test_atom_index_errors():
    props = methanol().mmff_properties()
    with pytest.raises(tarvex.MmffMolPropertiesError,
                       match="^MMFF atom property index 6 is out of range for 6 atoms$") as info:
        props.atom_type(6)
    assert info.value.kind == "AtomIndexOutOfRange"
    assert info.value.domain == "mmff_properties"
    assert info.value.__cause__ is None
    for bad in (-1, 1.0, "0", None):
        with pytest.raises((TypeError, OverflowError)):
            props.partial_charge(bad)


def test_untyped_atoms_are_reported_not_raised():
    # Boron has no MMFF type.
    molecule = Molecule.from_xyz_block("2\n\nB 0 0 0\nH 0 0 1.2\n")
    props = molecule.mmff_properties()
    assert not props.is_valid()
    assert len(props.atoms()) == 2
    assert all(a.partial_charge() == 0.0 and a.formal_charge() == 0.0 for a in props.atoms())
    assert props.atom_type(0) == 0
    assert not molecule.mmff_has_all_molecule_params()
    assert molecule.mmff_energy_gradient() is None
    result = molecule.with_mmff_optimized()
    assert result.status_code() == -1 and not result.needs_more()
    records = molecule.with_mmff_optimized_conformers().conformer_results()
    assert [(r.status_code(), r.energy()) for r in records] == [(-1, -1.0)]
    assert repr(records[0]) == "MmffOptimizeMoleculeConfResult(needs_more=-1, energy=-1)"


def test_energy_gradient_agrees_with_finite_differences():
    molecule = methanol()
    value = molecule.mmff_energy_gradient()
    gradient = value.gradient()
    assert isinstance(gradient, list) and len(gradient) == 18
    assert value.energy() == molecule.mmff_energy_gradient_with_params(
        MmffEvaluationParams()).energy()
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
                shifted = Molecule.from_mol2_with_params("\n".join(moved) + "\n",
                                                        Mol2ReadParams(remove_hs=False))
                energies.append(shifted.mmff_energy_gradient().energy())
            numeric = (energies[0] - energies[1]) / (2 * h)
            assert math.isclose(numeric, gradient[3 * atom + axis], rel_tol=1e-5, abs_tol=1e-5)


def test_optimization_returns_a_new_molecule():
    source = methanol()
    before = coordinates(source)
    energy_before = source.mmff_energy_gradient().energy()
    result = source.with_mmff_optimized()
    assert result.status_code() == 0 and not result.needs_more()
    assert repr(result) == "MmffOptimizeMoleculeResult(needs_more=0)"
    assert coordinates(source) == before
    first, second = result.molecule(), result.molecule()
    assert first is not second and first.to_mol() == second.to_mol()
    assert first.mmff_energy_gradient().energy() < energy_before
    # The same defaults through the parameter object.
    again = source.with_mmff_optimized_with_params(MmffOptimizationParams())
    assert coordinates(again.molecule()) == coordinates(first)
    # One iteration on a strained geometry leaves work to do.
    limited = source.with_mmff_optimized_with_params(MmffOptimizationParams(max_iterations=1))
    assert limited.status_code() == 1 and limited.needs_more()


def test_conformer_optimization_and_threads():
    source = methanol()
    single = source.with_mmff_optimized_conformers()
    assert repr(single) == "MmffOptimizeMoleculeConfsResult(conformers=1)"
    records = single.conformer_results()
    assert len(records) == 1 and records[0].status_code() == 0
    energy = records[0].energy()
    assert math.isclose(single.molecule().mmff_energy_gradient_with_params(
        MmffEvaluationParams(non_bonded_threshold=10.0)).energy(), energy, rel_tol=1e-9)
    threaded = source.with_mmff_optimized_conformers_with_params(
        MmffConformerOptimizationParams(num_threads=0))
    assert [(r.status_code(), r.energy()) for r in threaded.conformer_results()] == \
        [(r.status_code(), r.energy()) for r in records]


def test_missing_conformers_raise_operation_errors():
    flat = Molecule.from_smiles("CO")
    for call in (flat.mmff_energy_gradient, flat.with_mmff_optimized,
                 flat.with_mmff_optimized_conformers):
        with pytest.raises(tarvex.OperationError) as info:
            call()
        assert info.value.kind == "MmffOptimization"
        assert isinstance(info.value.__cause__, tarvex.MmffOptimizationError)
        assert info.value.__cause__.domain == "mmff_optimization"
    with pytest.raises(tarvex.OperationError):
        methanol().mmff_energy_gradient_with_params(MmffEvaluationParams(conformer_id=7))
    with pytest.raises(tarvex.OperationError):
        methanol().with_mmff_optimized_conformers_with_params(
            MmffConformerOptimizationParams(num_threads=-2147483648))


def test_coincident_atoms_are_typed_errors():
    # The oxygen moved onto the carbon.
    coincident = METHANOL.replace(" 1.5000  0.1000  0.0000 O.3", " 0.0000  0.0000  0.0000 O.3")
    molecule = Molecule.from_mol2_with_params(coincident, Mol2ReadParams(remove_hs=False))
    for call in (molecule.mmff_energy_gradient, molecule.with_mmff_optimized,
                 molecule.with_mmff_optimized_conformers):
        with pytest.raises(tarvex.OperationError) as info:
            call()
        assert info.value.kind == "MmffOptimization"
        assert isinstance(info.value.__cause__, tarvex.MmffOptimizationError)

def test_coincident_atoms_are_one_rule_for_every_mmff_evaluation():
    # Two hydrogens of the methyl group at one point: the energy of the
    # molecule and every evaluation of its persistent field refuse it with
    # the same words; UFF evaluates such a geometry, alike in both forms.
    coincident = METHANOL.replace(" 4 H2 -0.3000 -0.6000  0.9000", " 4 H2 -0.4000  1.0000  0.1000")
    assert coincident != METHANOL
    molecule = Molecule.from_mol2_with_params(coincident, Mol2ReadParams(remove_hs=False))
    with pytest.raises(tarvex.OperationError) as info:
        molecule.mmff_energy_gradient()
    message = str(info.value.__cause__)
    assert message == "MMFF conformer 0 places atoms 2 and 3 at the same point"
    field = molecule.mmff_force_field()
    for call in (field.energy, field.gradient, field.energy_gradient, field.minimize_):
        with pytest.raises(tarvex.ForceFieldError) as info:
            call()
        assert str(info.value) == message
        assert info.value.kind is tarvex.MolecularForceFieldErrorKind.Kernel
    # Moving the atom apart makes the field usable; moving it back, not.
    field.set_position_(3, (-0.3, -0.6, 0.9))
    assert math.isfinite(field.energy())
    field.set_position_(3, (-0.4, 1.0, 0.1))
    with pytest.raises(tarvex.ForceFieldError):
        field.energy()
    uff = molecule.uff_force_field()
    assert uff.energy() == molecule.uff_energy_gradient().energy()


def scaled_methanol(factor):
    rows = []
    for line in METHANOL.splitlines():
        fields = line.split()
        if len(fields) == 9 and fields[5] in ("C.3", "O.3", "H"):
            xyz = " ".join(repr(float(value) * factor) for value in fields[2:5])
            line = " ".join(fields[:2] + [xyz] + fields[5:])
        rows.append(line)
    return Molecule.from_mol2_with_params("\n".join(rows) + "\n", Mol2ReadParams(remove_hs=False))


OVERFLOWING_EVALUATIONS = [
    ("mmff_energy_gradient", lambda m: m.mmff_energy_gradient()),
    ("uff_energy_gradient", lambda m: m.uff_energy_gradient()),
    ("with_mmff_optimized", lambda m: m.with_mmff_optimized()),
    ("with_uff_optimized", lambda m: m.with_uff_optimized()),
    ("with_mmff_optimized_conformers", lambda m: m.with_mmff_optimized_conformers()),
    ("with_uff_optimized_conformers", lambda m: m.with_uff_optimized_conformers()),
]
OVERFLOWING_FIELD_CALLS = [
    ("energy", lambda f: f.energy()),
    ("gradient", lambda f: f.gradient()),
    ("energy_gradient", lambda f: f.energy_gradient()),
    ("minimize_", lambda f: f.minimize_()),
]


@pytest.mark.parametrize("name, call", OVERFLOWING_EVALUATIONS, ids=[n for n, _ in OVERFLOWING_EVALUATIONS])
def test_overflowing_energies_are_typed_errors(name, call):
    # Finite coordinates far enough out overflow the terms; the energy and
    # every minimisation refuse the result rather than hand out NaN.
    molecule = scaled_methanol(1e154)
    with pytest.raises(tarvex.OperationError) as info:
        call(molecule)
    assert "NonFiniteEnergy { energy: " in str(info.value.__cause__)


@pytest.mark.parametrize("name, call", OVERFLOWING_FIELD_CALLS, ids=[n for n, _ in OVERFLOWING_FIELD_CALLS])
def test_overflowing_persistent_fields_are_typed_errors(name, call):
    molecule = scaled_methanol(1e154)
    for field in (molecule.mmff_force_field(), molecule.uff_force_field()):
        before = field.positions().tolist()
        with pytest.raises(tarvex.ForceFieldError) as info:
            call(field)
        assert info.value.kind is tarvex.MolecularForceFieldErrorKind.Kernel
        assert str(info.value).startswith("NonFinite")
        assert field.positions().tolist() == before
    # Coordinates that do not overflow give finite results.
    field = scaled_methanol(10.0).mmff_force_field()
    assert math.isfinite(field.energy())


VARIANT_TYPOS = ["MMFF95", "mmff94s", "MMFF94S", "mmff_94s", "MMFF94 ", ""]


@pytest.mark.parametrize("cls", [MmffPropertiesParams, MmffEvaluationParams, MmffOptimizationParams,
                                 MmffConformerOptimizationParams, tarvex.MmffForceFieldParams])
def test_parameter_classes_take_only_the_two_variant_names(cls):
    for typo in VARIANT_TYPOS:
        message = f'invalid MmffVariant string "{typo}"; expected one of: MMFF94, MMFF94s'
        with pytest.raises(ValueError) as info:
            cls(mmff_variant=typo)
        assert str(info.value) == message
        held = cls(mmff_variant="MMFF94s")
        with pytest.raises(ValueError):
            held.mmff_variant = typo
        assert held.mmff_variant == "MMFF94s"
    for given, stored in [("MMFF94", "MMFF94"), ("MMFF94s", "MMFF94s"), (MmffVariant.Mmff94, "MMFF94"),
                          (MmffVariant.Mmff94s, "MMFF94s")]:
        made = cls(mmff_variant=given)
        assert made.mmff_variant == stored and type(made.mmff_variant) is str
    for wrong in (b"MMFF94", None, 0):
        with pytest.raises(TypeError, match="expected MmffVariant or str"):
            cls(mmff_variant=wrong)


def test_every_mmff_entry_point_refuses_a_misspelt_variant():
    molecule = methanol()
    calls = [molecule.mmff_properties, molecule.mmff_energy_gradient, molecule.with_mmff_optimized,
             molecule.with_mmff_optimized_conformers, molecule.mmff_force_field]
    for call in calls:
        with pytest.raises(ValueError, match='invalid MmffVariant string "MMFF95"'):
            call(mmff_variant="MMFF95")
    # The member names the variant as its text does.
    assert molecule.mmff_properties(mmff_variant=MmffVariant.Mmff94s).variant() is MmffVariant.Mmff94s
    assert (molecule.mmff_force_field(mmff_variant=MmffVariant.Mmff94s).energy() ==
            molecule.mmff_force_field(mmff_variant="MMFF94s").energy())


def test_parameter_classes():
    p = MmffEvaluationParams(conformer_id=-1)
    assert p.conformer_id is None
    with pytest.raises(OverflowError, match="conformer_id"):
        MmffEvaluationParams(conformer_id=2147483648)
    o = MmffOptimizationParams("MMFF94s", 500)
    assert (o.mmff_variant, o.max_iterations) == ("MMFF94s", 500)
    assert (o.non_bonded_threshold, o.conformer_id, o.ignore_interfragment_interactions) == \
        (100.0, None, True)
    o.conformer_id = -5
    assert o.conformer_id is None
    assert MmffPropertiesParams(mmff_variant=MmffVariant.Mmff94s).mmff_variant == "MMFF94s"
    o.non_bonded_threshold = 5
    assert o.non_bonded_threshold == 5.0 and isinstance(o.non_bonded_threshold, float)
    with pytest.raises(TypeError):
        o.non_bonded_threshold = "far"
    assert o.non_bonded_threshold == 5.0
    c = MmffConformerOptimizationParams(num_threads=0, max_iterations=-1)
    assert (c.num_threads, c.max_iterations) == (0, -1)
    assert (MmffConformerOptimizationParams().non_bonded_threshold,
            MmffConformerOptimizationParams().max_iterations) == (10.0, 1000)
    with pytest.raises(TypeError):
        MmffOptimizationParams(ignore_interfragment_interactions=1)
    a, b = MmffOptimizationParams(max_iterations=3), MmffOptimizationParams(max_iterations=4)
    a._configuration_replace(b)
    assert (a.max_iterations, b.max_iterations) == (4, 3)
    a._configuration_replace(a)
    assert a.max_iterations == 4
    with pytest.raises(TypeError, match="value"):
        a._configuration_replace(MmffEvaluationParams())
    with pytest.raises(TypeError, match="params"):
        methanol().mmff_energy_gradient_with_params(MmffOptimizationParams())


def test_result_classes_cannot_be_made_from_python():
    for cls in (tarvex.MmffProperties, tarvex.MmffAtomProperties, tarvex.MmffEnergyGradient,
                tarvex.MmffOptimizeMoleculeResult, tarvex.MmffOptimizeMoleculeConfResult,
                tarvex.MmffOptimizeMoleculeConfsResult):
        with pytest.raises(TypeError):
            cls()


def test_keyword_forms_reach_the_parameter_twins():
    molecule = methanol()
    assert molecule.mmff_properties(mmff_variant="MMFF94s").variant() is MmffVariant.Mmff94s
    limited = molecule.with_mmff_optimized(max_iterations=1)
    assert limited.status_code() == 1
