"""The persistent force field from Python: MolecularForceField built by
Molecule.mmff_force_field and uff_force_field, with ForceFieldMinimizeParams,
ForceFieldMinimizeOutcome, ForceFieldEnergyGradient and the error kinds."""

import math
import threading

import numpy as np
import pytest

import tarvex
from tarvex import (ForceFieldError, ForceFieldMinimizeParams, MolecularForceField,
                    MolecularForceFieldErrorKind as Kind, Molecule, Mol2ReadParams)

from data_files import FOLDER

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

VALIDATION = FOLDER / "mmff94_validation" / "MMFF94_dative.mol2"


def methanol():
    return Molecule.from_mol2_with_params(METHANOL, Mol2ReadParams(remove_hs=False))


def fields():
    molecule = methanol()
    return {"mmff": molecule.mmff_force_field(), "uff": molecule.uff_force_field()}


def validation_molecules(count):
    records = VALIDATION.read_text().split("@<TRIPOS>MOLECULE")[1:]
    out = []
    for record in records:
        molecule = Molecule.from_mol2_with_params("@<TRIPOS>MOLECULE" + record,
                                                  Mol2ReadParams(remove_hs=False))
        if molecule.mmff_has_all_molecule_params() and molecule.num_atoms() >= 8:
            out.append(molecule)
        if len(out) == count:
            break
    return out


def raised(call):
    with pytest.raises(ForceFieldError) as info:
        call()
    return info.value


# ---- ForceFieldMinimizeParams and the other classes ---------------------------------

def test_minimize_params_defaults_and_good_values():
    p = ForceFieldMinimizeParams()
    assert (p.max_iterations, p.force_tolerance, p.energy_tolerance) == (200, 0.0001, 1e-06)
    good = [("max_iterations", 0, 0), ("max_iterations", 4294967295, 4294967295),
            ("force_tolerance", 3, 3.0), ("force_tolerance", -1.0, -1.0),
            ("force_tolerance", math.inf, math.inf), ("energy_tolerance", 0, 0.0)]
    for name, value, stored in good:
        assert getattr(ForceFieldMinimizeParams(**{name: value}), name) == stored
        q = ForceFieldMinimizeParams()
        setattr(q, name, value)
        assert getattr(q, name) == stored
    assert math.isnan(ForceFieldMinimizeParams(force_tolerance=math.nan).force_tolerance)


@pytest.mark.parametrize("name,value,error", [
    ("max_iterations", 4294967296, OverflowError), ("max_iterations", -1, OverflowError),
    ("max_iterations", 3.5, TypeError), ("max_iterations", "5", TypeError),
    ("force_tolerance", "0.1", TypeError), ("force_tolerance", None, TypeError),
    ("energy_tolerance", [], TypeError),
])
def test_minimize_params_bad_values(name, value, error):
    with pytest.raises(error, match=name):
        ForceFieldMinimizeParams(**{name: value})
    p = ForceFieldMinimizeParams(max_iterations=7, force_tolerance=0.5, energy_tolerance=0.25)
    with pytest.raises(error):
        setattr(p, name, value)
    assert (p.max_iterations, p.force_tolerance, p.energy_tolerance) == (7, 0.5, 0.25)
    with pytest.raises(TypeError):
        ForceFieldMinimizeParams(200)


def test_minimize_params_replace_and_uncallable_classes():
    a = ForceFieldMinimizeParams(max_iterations=1)
    b = ForceFieldMinimizeParams(max_iterations=2, force_tolerance=0.5)
    a._configuration_replace(b)
    assert (a.max_iterations, a.force_tolerance, b.max_iterations, b.force_tolerance) == (2, 0.5, 1, 0.0001)
    a._configuration_replace(a)
    assert a.max_iterations == 2
    for cls in (tarvex.ForceFieldMinimizeOutcome, tarvex.ForceFieldEnergyGradient, Kind, MolecularForceField):
        with pytest.raises(TypeError):
            cls()


# ---- MmffForceFieldParams and UffForceFieldParams ------------------------------------

BUILDER_PARAMS = {
    tarvex.MmffForceFieldParams: {"conformer_id": None, "mmff_variant": "MMFF94",
                                  "non_bonded_threshold": 100.0,
                                  "ignore_interfragment_interactions": True},
    tarvex.UffForceFieldParams: {"conformer_id": None, "vdw_threshold": 10.0,
                                 "ignore_interfragment_interactions": True},
}
THRESHOLD = {tarvex.MmffForceFieldParams: "non_bonded_threshold",
             tarvex.UffForceFieldParams: "vdw_threshold"}


class Text(str):
    pass


MmffVariantMember = tarvex.MmffVariant


# (field, value given, value read back); "threshold" stands for either class's threshold.
BUILDER_GOOD = [
    ("conformer_id", 0, 0), ("conformer_id", 2 ** 40, 1099511627776),
    ("conformer_id", 2 ** 64 - 1, 2 ** 64 - 1), ("conformer_id", np.int64(3), 3),
    ("conformer_id", None, None), ("mmff_variant", "MMFF94s", "MMFF94s"),
    ("mmff_variant", MmffVariantMember.Mmff94s, "MMFF94s"), ("mmff_variant", Text("MMFF94s"), "MMFF94s"),
    ("threshold", 5, 5.0), ("threshold", -1.5, -1.5), ("threshold", math.inf, math.inf),
    ("threshold", np.float32(2.5), 2.5),
    ("ignore_interfragment_interactions", False, False),
    ("ignore_interfragment_interactions", np.bool_(False), False),
]
BUILDER_BAD = [
    ("conformer_id", -1, OverflowError), ("conformer_id", 2 ** 64, OverflowError),
    ("conformer_id", 1.0, TypeError), ("conformer_id", "0", TypeError),
    ("mmff_variant", b"MMFF94", TypeError), ("mmff_variant", None, TypeError),
    ("mmff_variant", "mmff_94s", ValueError), ("mmff_variant", "MMFF95", ValueError),
    ("threshold", "1.0", TypeError), ("threshold", None, TypeError), ("threshold", [1.0], TypeError),
    ("ignore_interfragment_interactions", 1, TypeError),
    ("ignore_interfragment_interactions", None, TypeError),
]


def builder_field(cls, name):
    return THRESHOLD[cls] if name == "threshold" else name


@pytest.mark.parametrize("cls", list(BUILDER_PARAMS))
def test_builder_params_convert_every_field_on_construction_and_assignment(cls):
    defaults = BUILDER_PARAMS[cls]
    assert {name: getattr(cls(), name) for name in defaults} == defaults
    assert cls.__text_signature__.startswith("(*, conformer_id=...")
    for name, value, stored in BUILDER_GOOD:
        name = builder_field(cls, name)
        if name not in defaults:
            continue
        made = cls(**{name: value})
        assert getattr(made, name) == stored and type(getattr(made, name)) is type(stored), name
        assigned = cls()
        setattr(assigned, name, value)
        assert {n: getattr(assigned, n) for n in defaults} == {**defaults, name: stored}
    assert math.isnan(getattr(cls(**{THRESHOLD[cls]: math.nan}), THRESHOLD[cls]))
    with pytest.raises(TypeError):
        cls(None)
    with pytest.raises(AttributeError, match="unknown configuration field"):
        cls().conformer_idx = 1


@pytest.mark.parametrize("cls,name,value,error", [
    (cls, builder_field(cls, name), value, error) for cls in BUILDER_PARAMS
    for name, value, error in BUILDER_BAD if builder_field(cls, name) in BUILDER_PARAMS[cls]])
def test_builder_params_refuse_bad_values_and_keep_the_old_ones(cls, name, value, error):
    with pytest.raises(error) as info:
        cls(**{name: value})
    assert f"while processing '{name}'" in info.value.__notes__
    held = cls(conformer_id=4, ignore_interfragment_interactions=False, **{THRESHOLD[cls]: 7.0})
    before = {n: getattr(held, n) for n in BUILDER_PARAMS[cls]}
    with pytest.raises(error) as info:
        setattr(held, name, value)
    assert "while processing 'value'" in info.value.__notes__
    assert {n: getattr(held, n) for n in BUILDER_PARAMS[cls]} == before


def test_builder_params_replace_and_build_the_same_evaluators():
    a = tarvex.MmffForceFieldParams(conformer_id=1, mmff_variant="MMFF94s")
    b = tarvex.MmffForceFieldParams(non_bonded_threshold=3.0)
    a._configuration_replace(b)
    assert (a.conformer_id, a.mmff_variant, a.non_bonded_threshold) == (None, "MMFF94", 3.0)
    assert (b.conformer_id, b.mmff_variant, b.non_bonded_threshold) == (1, "MMFF94s", 100.0)
    a._configuration_replace(a)
    assert a.non_bonded_threshold == 3.0
    with pytest.raises(TypeError):
        a._configuration_replace(tarvex.UffForceFieldParams())
    molecule = methanol()
    pairs = [
        (molecule.mmff_force_field(), molecule.mmff_force_field_with_params(tarvex.MmffForceFieldParams())),
        (molecule.uff_force_field(), molecule.uff_force_field_with_params(tarvex.UffForceFieldParams())),
        (molecule.mmff_force_field(mmff_variant="MMFF94s", non_bonded_threshold=2.0),
         molecule.mmff_force_field_with_params(
             tarvex.MmffForceFieldParams(mmff_variant="MMFF94s", non_bonded_threshold=2.0))),
        (molecule.uff_force_field(vdw_threshold=2.0),
         molecule.uff_force_field(tarvex.UffForceFieldParams(vdw_threshold=2.0))),
        (molecule.mmff_force_field(ignore_interfragment_interactions=False),
         molecule.mmff_force_field(params=tarvex.MmffForceFieldParams(ignore_interfragment_interactions=False))),
    ]
    for plain, configured in pairs:
        assert plain.energy() == configured.energy()
        assert np.array_equal(plain.gradient(), configured.gradient())
    assert molecule.mmff_force_field(non_bonded_threshold=2.0).energy() != molecule.mmff_force_field().energy()
    with pytest.raises(TypeError, match="mutually exclusive"):
        molecule.mmff_force_field(tarvex.MmffForceFieldParams(), mmff_variant="MMFF94s")
    with pytest.raises(TypeError, match="params must be UffForceFieldParams"):
        molecule.uff_force_field(params=tarvex.MmffForceFieldParams())
    for build in (molecule.mmff_force_field_with_params, molecule.uff_force_field_with_params):
        with pytest.raises(TypeError, match="params"):
            build(None)
        with pytest.raises(TypeError):
            build()
    with pytest.raises(tarvex.MmffForceFieldError) as info:
        molecule.mmff_force_field_with_params(tarvex.MmffForceFieldParams(conformer_id=9))
    assert info.value.kind is Kind.MissingConformer and info.value.requested == 9
    with pytest.raises(tarvex.UffForceFieldError) as info:
        Molecule.from_smiles("CO").uff_force_field_with_params(tarvex.UffForceFieldParams())
    assert info.value.kind is Kind.MissingConformer


def test_error_kind_members():
    assert Kind.Kernel == 13 and Kind.Kernel != 12 and Kind.Kernel != "Kernel" and int(Kind.Kernel) == 13
    with pytest.raises(TypeError):
        Kind.Kernel < Kind.Rings
    with pytest.raises(TypeError):
        hash(Kind.Kernel)
    assert Kind._enum_string_values[5] == ("coordinate_count", Kind.CoordinateCount)
    assert Kind._enum_string_values[5][1] is Kind.CoordinateCount


# ---- MolecularForceField ------------------------------------------------------------

@pytest.mark.parametrize("family", ["mmff", "uff"])
def test_positions_read_and_write_without_touching_the_molecule(family):
    molecule = methanol()
    before = molecule.to_xyz()
    field = molecule.mmff_force_field() if family == "mmff" else molecule.uff_force_field()
    start = field.positions()
    assert start.shape == (6, 3) and start.dtype == np.float64 and start.flags.c_contiguous
    assert field.position(1) == (1.5, 0.1, 0.0)
    start[0, 0] = 99.0
    assert field.position(0)[0] == 0.0
    assert field.positions() is not field.positions()
    moved = field.positions() + 0.25
    # Integer, nested-list, transposed and reversed forms read as their values.
    for form, expect in [(moved, moved), (moved.T.copy().T, moved), (np.arange(18).reshape(6, 3), None),
                         (np.arange(18).reshape(6, 3).tolist(), None), (moved[::-1], moved[::-1]),
                         (moved.astype(np.float32), moved.astype(np.float32).astype(np.float64))]:
        kept = np.array(form, copy=True)
        field.set_positions_(form)
        expected = np.asarray(form, dtype=np.float64) if expect is None else expect
        assert np.array_equal(field.positions(), expected)
        assert np.array_equal(np.asarray(form), kept)
    field.set_position_(2, [1, 2.5, np.float64(3)])
    assert field.position(2) == (1.0, 2.5, 3.0)
    assert molecule.to_xyz() == before


def test_input_errors_leave_the_field_unchanged():
    field = methanol().mmff_force_field()
    start = field.positions()
    field.set_fixed_atoms_([1])
    infinite = start.copy()
    infinite[3, 2] = math.inf
    cases = [
        (lambda: field.position(7), Kind.InvalidAtomIndex, (7, None, 7, 6),
         "force field InvalidAtomIndex: atom=Some(7), component=None, actual=Some(7), expected=Some(6)"),
        (lambda: field.set_position_(2, (0.0, math.nan, 0.0)), Kind.NonFiniteCoordinate,
         (2, 1, None, None), None),
        (lambda: field.set_position_(6, (0, 0, 0)), Kind.InvalidAtomIndex, (6, None, 6, 6), None),
        (lambda: field.set_position_(0, (1.0, 2.0)), Kind.CoordinateShape, (None, None, 2, 3),
         "CoordinateShape: invalid persistent force field input"),
        (lambda: field.set_positions_(start.ravel().tolist()), Kind.CoordinateShape, (None, None, 1, 2), None),
        (lambda: field.set_positions_(np.zeros((6, 4))), Kind.CoordinateShape, (None, None, 4, 3), None),
        (lambda: field.set_positions_(np.zeros((2, 3, 3))), Kind.CoordinateShape, (None, None, 3, 2), None),
        (lambda: field.set_positions_(np.zeros((7, 3))), Kind.CoordinateCount, (None, None, 7, 6), None),
        (lambda: field.set_positions_(infinite), Kind.NonFiniteCoordinate, (3, 2, None, None), None),
        (lambda: field.set_fixed_atoms_([0, 6]), Kind.InvalidFixedAtom, (6, None, 6, 6), None),
    ]
    for call, kind, (atom, component, actual, expected), message in cases:
        error = raised(call)
        assert error.kind is kind
        assert (error.atom_index, error.component, error.actual, error.expected) == \
            (atom, component, actual, expected)
        assert error.domain == "persistent_forcefield"
        if message is not None:
            assert str(error) == message
        assert np.array_equal(field.positions(), start) and field.fixed_atoms() == (1,)


@pytest.mark.parametrize("call,kind,cause", [
    (lambda f: f.position(-1), Kind.InvalidAtomIndex, OverflowError),
    (lambda f: f.position("0"), Kind.InvalidAtomIndex, TypeError),
    (lambda f: f.position(None), Kind.InvalidAtomIndex, TypeError),
    (lambda f: f.set_position_(0, "abc"), Kind.CoordinateShape, TypeError),
    (lambda f: f.set_position_(0, 5), Kind.CoordinateShape, TypeError),
    (lambda f: f.set_position_(0, [1, "x", 2]), Kind.CoordinateShape, TypeError),
    (lambda f: f.set_positions_(object()), None, None),
    (lambda f: f.set_positions_("text"), None, None),
    (lambda f: f.set_fixed_atoms_(5), Kind.InvalidFixedAtom, TypeError),
    (lambda f: f.set_fixed_atoms_([0, -2]), Kind.InvalidFixedAtom, OverflowError),
    (lambda f: f.set_fixed_atoms_(x for x in [0, 1 / 0 if False else "a"]), Kind.InvalidFixedAtom, TypeError),
])
def test_hostile_arguments_raise_typed_errors(call, kind, cause):
    field = methanol().mmff_force_field()
    with pytest.raises(ForceFieldError) as info:
        call(field)
    if kind is not None:
        assert info.value.kind is kind
        assert str(info.value) == kind_name(kind) + ": invalid persistent force field input"
    if cause is not None:
        assert isinstance(info.value.__cause__, cause)
    assert field.energy() == methanol().mmff_force_field().energy()


def kind_name(kind):
    return repr(kind).split(".")[1]


def test_iterator_that_raises_and_negative_index_attribute():
    field = methanol().uff_force_field()

    def broken():
        yield 0
        raise KeyError("boom")

    error = raised(lambda: field.set_fixed_atoms_(broken()))
    assert error.kind is Kind.InvalidFixedAtom and isinstance(error.__cause__, KeyError)
    assert raised(lambda: field.position(-1)).atom_index == -1
    assert field.fixed_atoms() == ()


def test_fixed_atoms_gradients_and_minimisation():
    molecule = methanol()
    before = molecule.to_xyz()
    field = molecule.mmff_force_field()
    field.set_fixed_atoms_([3, 1, 3])
    assert field.fixed_atoms() == (1, 3)
    full = field.gradient_unconstrained()
    constrained = field.gradient()
    both = field.energy_gradient()
    assert np.all(constrained[[1, 3]] == 0.0) and np.any(full[[1, 3]] != 0.0)
    assert np.array_equal(np.delete(full, [1, 3], 0), np.delete(constrained, [1, 3], 0))
    assert both.energy == field.energy() and np.array_equal(both.gradient, constrained)
    g = both.gradient
    g[0, 0] = 1e9
    assert both.gradient is not g and both.gradient[0, 0] != 1e9
    start = field.positions()
    error = raised(lambda: field.minimize_(force_tolerance=0.0))
    assert error.kind is Kind.InvalidTolerance and error.component == 0 and str(error) == "OptimizerBadTolerance"
    error = raised(lambda: field.minimize_with_params_(ForceFieldMinimizeParams(force_tolerance=math.nan)))
    assert error.kind is Kind.InvalidTolerance
    assert np.array_equal(field.positions(), start)
    with pytest.raises(OverflowError, match="max_iterations"):
        field.minimize_(max_iterations=-1)
    with pytest.raises(TypeError):
        field.minimize_(5)
    with pytest.raises(TypeError, match="params"):
        field.minimize_with_params_(None)
    outcome = field.minimize_(max_iterations=500)
    assert outcome.converged and outcome.iterations > 0
    assert outcome.energy < both.energy and math.isclose(outcome.energy, field.energy(), rel_tol=1e-9)
    assert np.array_equal(field.positions()[[1, 3]], start[[1, 3]])
    short = molecule.mmff_force_field().minimize_with_params_(ForceFieldMinimizeParams(max_iterations=0))
    assert not short.converged and short.iterations == 0
    field.set_fixed_atoms_(())
    assert field.fixed_atoms() == ()
    assert molecule.to_xyz() == before


def test_builders_report_missing_conformers_and_bad_keywords():
    flat = Molecule.from_smiles("CCO")
    for build, error_class in [(flat.mmff_force_field, tarvex.MmffForceFieldError),
                               (flat.uff_force_field, tarvex.UffForceFieldError)]:
        with pytest.raises(error_class) as info:
            build()
        assert info.value.kind is Kind.MissingConformer
    with pytest.raises(tarvex.MmffForceFieldError) as info:
        methanol().mmff_force_field(conformer_id=5)
    assert info.value.kind is Kind.MissingConformer
    with pytest.raises(OverflowError, match="conformer_id"):
        methanol().uff_force_field(conformer_id=-1)
    with pytest.raises(TypeError):
        methanol().mmff_force_field(0)
    with pytest.raises(TypeError, match="ignore_interfragment_interactions"):
        methanol().uff_force_field(ignore_interfragment_interactions=1)
    s = methanol().mmff_force_field(mmff_variant="MMFF94s", non_bonded_threshold=50.0)
    assert math.isfinite(s.energy())


def test_persistent_energies_match_fresh_fields_on_real_molecules():
    # After any sequence of moves, fixes and minimisations, the kept field
    # gives the energy a field freshly built over the same coordinates gives.
    rng = np.random.default_rng(52)
    for molecule in validation_molecules(4):
        n = molecule.num_atoms()
        for build in (lambda m: m.mmff_force_field(), lambda m: m.uff_force_field()):
            kept = build(molecule)
            for step in range(4):
                if step == 1:
                    kept.set_positions_(kept.positions() + rng.normal(0, 0.05, (n, 3)))
                elif step == 2:
                    kept.set_fixed_atoms_(rng.choice(n, 2, replace=False).tolist())
                    kept.set_position_(0, np.array(kept.position(0)) + 0.1)
                kept.minimize_(max_iterations=20)
                fresh = build(molecule)
                fresh.set_positions_(kept.positions())
                assert math.isclose(kept.energy(), fresh.energy(), rel_tol=1e-12, abs_tol=1e-12)
                assert np.allclose(kept.gradient_unconstrained(), fresh.gradient_unconstrained(),
                                   rtol=1e-12, atol=1e-12)


def test_one_field_shared_by_threads():
    field = methanol().mmff_force_field()
    reference = methanol().mmff_force_field()
    reference.minimize_(max_iterations=1000)
    failures = []

    def work(index):
        try:
            for _ in range(20):
                if index % 2:
                    field.minimize_(max_iterations=5)
                else:
                    energy = field.energy()
                    positions = field.positions()
                    assert math.isfinite(energy) and positions.shape == (6, 3)
        except Exception as error:  # noqa: BLE001 - reported below
            failures.append(error)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
    field.minimize_(max_iterations=1000)
    assert math.isclose(field.energy(), reference.energy(), rel_tol=1e-6, abs_tol=1e-6)


def test_field_outlives_its_molecule():
    molecule = methanol()
    field = molecule.uff_force_field()
    energy = field.energy()
    del molecule
    import gc
    gc.collect()
    assert field.energy() == energy
    assert field.minimize_().energy <= energy


def test_field_keeps_its_coordinates_when_the_molecule_changes():
    molecule = methanol()
    field = molecule.mmff_force_field()
    positions, energy = field.positions(), field.energy()
    molecule.set_3d_coordinates_(positions * 1.5)
    assert np.array_equal(field.positions(), positions) and field.energy() == energy
    rebuilt = molecule.mmff_force_field()
    assert np.array_equal(rebuilt.positions(), positions * 1.5)
    rebuilt.set_positions_(positions)
    assert math.isclose(rebuilt.energy(), energy, rel_tol=1e-12)
