"""Hostile arguments for every method and field of the molecule API's view,
builder, element, property and group classes: wrong types, huge and
negative integers, None, NaN, lying sequences and objects that raise. Each
call may raise a Python exception; none may crash the interpreter. Run it
under the sanitizer build to catch reads outside buffers."""

import inspect
import os
import math
import random
import sys
import types

import numpy as np
import pytest

import tarvex


class RaisingIndex:
    def __index__(self):
        raise ZeroDivisionError("index")

    def __float__(self):
        raise ZeroDivisionError("float")


class LyingSequence:
    """Claims a huge length, has no items."""

    def __len__(self):
        return 2**62

    def __getitem__(self, index):
        raise IndexError(index)

    def __iter__(self):
        return iter(())


class RaisingSequence:
    def __len__(self):
        raise MemoryError("length")

    def __getitem__(self, index):
        raise KeyError(index)


def hostile_values():
    recursive = []
    recursive.append(recursive)
    return [
        None, True, 0, 1, 2, 3, -1, 255, 256, 2**31, 2**32, 2**63, 2**64, 2**64 - 1, -2**63,
        10**30, -10**30, float("nan"), float("inf"), -0.0, 1.5, "", "x", "C", "aromatic",
        "\ud800", b"CCO", b"\xff", bytearray(b"x"), [], [None], [1, "a"], [[0, 0, 0]],
        [[0.0, float("nan")]], [(0, 0)] * 3, [(0, 0, 0)] * 3, (1, 2, 3), {}, {"a": 1}, object(),
        recursive, RaisingIndex(), LyingSequence(), RaisingSequence(), np.zeros((3, 2)),
        np.zeros((3, 3)), np.zeros((0, 3)), np.zeros((2, 2, 2)), np.array([[1, 2]], dtype=object),
        np.array([["a", "b"]]), np.zeros((3, 2), dtype=">f8")[::-1], np.bool_(True),
        np.int64(-5), tarvex.Element.C, tarvex.BondOrder.TRIPLE, tarvex.SubstanceGroupKind.Mer,
        tarvex.SanitizeOperations.ALL, tarvex.Molecule.new(),
    ]


def fresh_objects():
    """One object of every class under test, rebuilt for each method."""
    molecule = tarvex.Molecule.from_smiles("c1ccccc1C(=O)[O-].[Na+]")
    builder = molecule.to_builder()
    builder.add_3d_conformer([(0.0, 0.0, 0.0)] * molecule.num_atoms())
    built = builder.build()
    group = tarvex.SubstanceGroup.new(tarvex.SubstanceGroupId.new(0),
                                      tarvex.SubstanceGroupKind.Generic("G"))
    builder.add_substance_group(group)
    coordinates = builder.coordinates()
    return {
        "Molecule": molecule,
        "empty Molecule": tarvex.Molecule.new(),
        "MoleculeBuilder": builder,
        "AtomSpec": tarvex.AtomSpec(tarvex.Element.N),
        "BondSpec": tarvex.BondSpec(0, 1, "double"),
        "Element": tarvex.Element.FE,
        "ElementInfo": tarvex.element_info(tarvex.Element.S),
        "Atom": molecule.atom(0),
        "Bond": molecule.bond(0),
        "AtomMetadata": molecule.atom_metadata()[0],
        "PropertyValue": molecule.property("numArom"),
        "MoleculeProperties": builder.with_sdf_data_field("a", "b").properties(),
        "TopologyBlock": built.topology(),
        "CoordinateBlock": coordinates,
        "Conformer3D": coordinates.conformers_3d[0],
        "SubstanceGroup": group,
        "SubstanceGroupId": group.id(),
        "SubstanceGroupKind": group.kind(),
        "SGroupBracket": tarvex.SGroupBracket.new([[0, 0, 0]] * 3),
        "SGroupCState": tarvex.SGroupCState.new(0, [0, 0, 0]),
    }


def parameter_count(method):
    try:
        signature = inspect.signature(method)
    except (TypeError, ValueError):
        return None
    return len([p for p in signature.parameters.values() if p.kind != p.VAR_KEYWORD])


def callables():
    for label, obj in fresh_objects().items():
        for name in dir(obj):
            if name.startswith("_"):
                continue
            attribute = getattr(type(obj), name, None)
            if isinstance(attribute, (property, types.GetSetDescriptorType)):
                yield label, name, None
            elif callable(getattr(obj, name)) and not inspect.isclass(getattr(obj, name)):
                yield label, name, parameter_count(getattr(obj, name))
    for name in ("element_info", "property_value_to_text"):
        yield "tarvex", name, 1


ALLOWED = (Exception,)


def call(target, arguments):
    try:
        target(*arguments)
    except ALLOWED:
        pass


@pytest.fixture(autouse=True)
def orvane_stand_in(monkeypatch):
    package = types.ModuleType("orvane")
    package.Chem = types.ModuleType("orvane.Chem")
    monkeypatch.setitem(sys.modules, "orvane", package)
    monkeypatch.setitem(sys.modules, "orvane.Chem", package.Chem)


def test_hostile_arguments_never_crash(tmp_path, monkeypatch):
    # File writers take the hostile texts as paths: they write into a
    # scratch folder, never into the checkout or the home folder.
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("HOME", str(tmp_path))
    generator = random.Random(20240521)
    values = hostile_values()
    calls = 0
    for label, name, count in list(callables()):
        for trial in range(40 if count else 1):
            target = getattr(tarvex if label == "tarvex" else fresh_objects()[label], name)
            if count is None:  # a property: reading it is the call
                continue
            if trial == 0:
                arguments = []
            else:
                arguments = [generator.choice(values) for _ in range(count)]
            call(target, arguments)
            calls += 1
            if count:
                # keyword forms and one argument too many
                call(target, arguments + [None])
    assert calls > 1000


def test_every_field_and_method_answers_without_arguments():
    for label, obj in fresh_objects().items():
        for name in dir(obj):
            if name.startswith("_"):
                continue
            try:
                value = getattr(obj, name)
                if callable(value) and not inspect.isclass(value):
                    value()
            except ALLOWED:
                pass


class Hostile:
    """An Orvane-like object whose every accessor answers `value`."""

    def __init__(self, value):
        self.value = value

    def __getattr__(self, name):
        if name.startswith("Get") or name == "Is3D":
            return lambda *arguments: self.value
        raise AttributeError(name)


def test_orvane_conversion_of_hostile_objects():
    for value in hostile_values() + [Hostile(1), [Hostile(0)]]:
        for sanitize in (None, True, False):
            call(tarvex.Molecule.from_orvane, (Hostile(value), sanitize))
    call(tarvex.Molecule.from_orvane, (Hostile(2**62),))


@pytest.mark.filterwarnings("ignore::numpy.exceptions.ComplexWarning")
def test_coordinate_arrays_of_every_shape():
    builder = tarvex.MoleculeBuilder.new()
    for _ in range(3):
        builder.add_atom(tarvex.AtomSpec(tarvex.Element.C))
    shapes = [(3,), (3, 0), (3, 1), (3, 2), (3, 3), (3, 4), (0, 2), (2, 2), (4, 2), (3, 2, 1)]
    for shape in shapes:
        for dtype in (np.float64, np.float32, np.int8, np.complex128, object, ">f8", bool):
            try:
                array = np.zeros(shape, dtype=dtype)
            except TypeError:
                continue
            for view in (array, array.T, array[::-1], np.asfortranarray(array)):
                call(builder.set_2d_coordinates, (view,))
                call(builder.add_2d_conformer, (view,))
                call(builder.add_3d_conformer, (view,))
    before = len(builder.coordinates().conformers_2d)
    with pytest.raises(tarvex.OperationError):
        builder.set_2d_coordinates(np.full((3, 2), math.nan))
    assert len(builder.coordinates().conformers_2d) == before


def exercise_views_and_builders():
    molecule = tarvex.Molecule.from_smiles("c1ccccc1C(=O)[O-]")
    for atom in molecule.atoms():
        atom.element(), atom.total_hydrogens(), repr(atom), atom.cip_descriptor()
    for bond in molecule.bonds():
        bond.order(), bond.stereo_atoms(), repr(bond)
    molecule.atom_metadata(), molecule.topology().atoms, molecule.properties().props()
    builder = molecule.to_builder().with_name("x").with_property("k", "v")
    builder.add_3d_conformer(np.zeros((molecule.num_atoms(), 3)))
    builder.set_2d_coordinates(np.ones((molecule.num_atoms(), 2)))
    builder.add_atom(tarvex.AtomSpec(tarvex.Element.N).with_isotope(15))
    builder.add_bond(tarvex.BondSpec(0, molecule.num_atoms(), "single"))
    builder.build().with_atom_property(0, "note", [1, 2]).to_builder().coordinates().conformers_3d
    for failing in (lambda: builder.add_bond(tarvex.BondSpec(0, 0, 1)),
                    lambda: builder.atoms()[0].explicit_valence(),
                    lambda: molecule.with_atom_property(0, "_x", 1),
                    lambda: builder.set_2d_coordinates(np.zeros((1, 5)))):
        try:
            failing()
        except ValueError:
            pass


def rss_kib():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="resident size is not meaningful under ASan")
def test_views_and_builders_leave_no_memory_behind():
    for _ in range(300):
        exercise_views_and_builders()
    start = rss_kib()
    for _ in range(1500):
        exercise_views_and_builders()
    assert rss_kib() - start < 4096
