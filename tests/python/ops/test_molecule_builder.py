"""MoleculeBuilder with AtomSpec and BondSpec: topology edits and queries,
names, properties and conformers, building, round trips and borrow rules."""

import numpy as np
import pytest

import tarvex

Builder = tarvex.MoleculeBuilder
AtomSpec = tarvex.AtomSpec
BondSpec = tarvex.BondSpec
Element = tarvex.Element


def carbons(count):
    builder = Builder.new()
    for _ in range(count):
        builder.add_atom(AtomSpec(Element.C))
    return builder


def operation_error(call):
    with pytest.raises(tarvex.OperationError) as raised:
        call()
    return raised.value.kind, str(raised.value)


# ---- atom and bond records ---------------------------------------------------------------------

def test_atom_records():
    carbon = AtomSpec(Element.C)
    assert repr(carbon) == "AtomSpec(element='C')" and repr(AtomSpec.new(Element.DUMMY)) == \
        "AtomSpec(element='*')"
    charged = carbon.with_formal_charge(-128).with_formal_charge(127)
    assert carbon.with_formal_charge(True) is not carbon
    chain = [carbon.with_explicit_hydrogens(0), carbon.with_explicit_hydrogens(255),
             carbon.with_atom_map(0), carbon.with_atom_map(2**32 - 1), carbon.with_isotope(65535),
             carbon.with_no_implicit(True), carbon.with_no_implicit(np.bool_(False)), charged]
    assert all(type(spec) is AtomSpec for spec in chain)
    refused = [
        (carbon.with_formal_charge, -129, OverflowError,
         "out of range integral type conversion attempted"),
        (carbon.with_formal_charge, 128, OverflowError,
         "out of range integral type conversion attempted"),
        (carbon.with_explicit_hydrogens, 256, OverflowError,
         "out of range integral type conversion attempted"),
        (carbon.with_explicit_hydrogens, -1, OverflowError,
         "out of range integral type conversion attempted"),
        (carbon.with_isotope, 65536, OverflowError,
         "out of range integral type conversion attempted"),
        (carbon.with_atom_map, 2**32, OverflowError,
         "out of range integral type conversion attempted"),
        (carbon.with_atom_map, -1, OverflowError, None),
        (carbon.with_no_implicit, 1, TypeError, None),
        (carbon.with_formal_charge, 1.0, TypeError, None),
    ]
    for method, value, error, message in refused:
        with pytest.raises(error) as raised:
            method(value)
        if message:
            assert str(raised.value) == message
        assert raised.value.__notes__ == ["while processing 'value'"]
    for bad in ("C", None, 6):
        with pytest.raises(TypeError) as raised:
            AtomSpec(bad)
        assert raised.value.__notes__ == ["while processing 'element'"]

    # What the fields do, seen through the atoms a builder holds.
    builder = Builder.new()
    for spec in (carbon.with_isotope(13).with_isotope(0), carbon.with_atom_map(0),
                 carbon.with_atom_map(7).with_isotope(13).with_formal_charge(-1)
                 .with_explicit_hydrogens(2).with_no_implicit(True)):
        builder.add_atom(spec)
    first, second, third = builder.atoms()
    assert first.isotope() is None and first.atom_map() is None
    assert second.atom_map() == 0
    assert (third.atom_map(), third.isotope(), third.formal_charge(), third.explicit_hydrogens(),
            third.no_implicit()) == (7, 13, -1, 2, True)


def test_bond_records():
    forms = [BondSpec(0, 1, "double"), BondSpec(0, 1, tarvex.BondOrder.DOUBLE), BondSpec(0, 1, 2),
             BondSpec.new(begin=0, end=1, order=2)]
    assert {repr(spec) for spec in forms} == {"BondSpec(begin=0, end=1, order='DOUBLE')"}
    assert repr(BondSpec(0, 1, 21)).endswith("order='ZERO')")
    assert repr(BondSpec(0, 0, True)) == "BondSpec(begin=0, end=0, order='SINGLE')"
    for order in (22, -1):
        with pytest.raises(ValueError) as raised:
            BondSpec(0, 1, order)
        assert str(raised.value) == f"invalid BondOrder code: {order}"
    with pytest.raises(ValueError):
        BondSpec(0, 1, "DOUBLE")  # member names are taken in lower case
    with pytest.raises(TypeError) as raised:
        BondSpec(0, 1, 1.5)
    assert str(raised.value) == "expected BondOrder, str or integer code"
    with pytest.raises(OverflowError) as raised:
        BondSpec(-1, 0, 1)
    assert raised.value.__notes__ == ["while processing 'begin'"]
    with pytest.raises(TypeError) as raised:
        BondSpec(0, "1", 1)
    assert raised.value.__notes__ == ["while processing 'end'"]


# ---- topology ----------------------------------------------------------------------------

def test_empty_builder():
    builder = Builder.new()
    assert repr(builder) == "MoleculeBuilder(num_atoms=0, num_bonds=0)"
    assert builder.atoms() == builder.bonds() == builder.substance_groups() == \
        builder.stereo_groups() == []
    assert builder.coordinates().source_coordinate_dim is None
    assert operation_error(lambda: builder.degree(0)) == \
        ("InvalidTopologyEdit", "atom 0 is out of range for 0 atoms")
    built = builder.build()
    assert repr(built) == repr(tarvex.Molecule.new()) and built.to_smiles() == ""
    with pytest.raises(TypeError):
        Builder()


def test_bonds_and_adjacency_queries():
    builder = carbons(2)
    assert builder.add_bond(BondSpec(0, 1, tarvex.BondOrder.SINGLE)) == 0
    assert builder.degree(0) == 1 and builder.neighbor_bonds(1) == [0]
    assert builder.bond_between_atoms(1, 0) == 0 and builder.bond_between_atoms(0, 0) is None
    assert operation_error(lambda: builder.add_bond(BondSpec(1, 0, 1))) == \
        ("InvalidTopologyEdit", "bond 1-0 already exists")
    assert operation_error(lambda: builder.add_bond(BondSpec(0, 0, 1))) == \
        ("InvalidTopologyEdit", "invalid edited topology: bond 1 is a self-loop on atom 0")
    assert operation_error(lambda: builder.add_bond(BondSpec(5, 0, 1))) == \
        ("InvalidTopologyEdit", "atom 5 is out of range for 2 atoms")
    assert operation_error(lambda: builder.bond_between_atoms(0, 2))[1] == \
        "atom 2 is out of range for 2 atoms"
    with pytest.raises(TypeError) as raised:
        builder.add_atom("C")
    assert str(raised.value) == "'str' object is not an instance of 'AtomSpec'"
    assert raised.value.__notes__ == ["while processing 'spec'"]


def test_bond_removal_and_order_changes():
    builder = carbons(4)
    for i in range(3):
        builder.add_bond(BondSpec(i, i + 1, "single"))
    assert builder.remove_bond_between_atoms(0, 2) is False
    assert builder.remove_bond_between_atoms(0, 1) is True
    assert [(b.id(), b.begin(), b.end()) for b in builder.bonds()] == [(0, 1, 2), (1, 2, 3)]
    assert operation_error(lambda: builder.remove_bond_between_atoms(9, 0))[1] == \
        "atom 9 is out of range for 4 atoms"

    aromatic = carbons(2)
    aromatic.add_bond(BondSpec(0, 1, "aromatic"))
    assert [a.is_aromatic() for a in aromatic.atoms()] == [True, True]
    assert aromatic.bonds()[0].is_aromatic()
    kept = carbons(2)
    kept.add_bond(BondSpec(0, 1, 1))
    kept.set_bond_order(0, "aromatic")
    assert kept.bonds()[0].order_code() == 12
    assert not kept.bonds()[0].is_aromatic() and not kept.atoms()[0].is_aromatic()
    with pytest.raises(ValueError) as raised:
        kept.set_bond_order(99, 22)
    assert str(raised.value) == "invalid BondOrder code: 22"
    assert operation_error(lambda: kept.set_bond_order(99, 1))[1] == \
        "bond 99 is out of range for 1 bonds"


def test_formal_charges_and_stereo_groups():
    builder = carbons(2)
    with pytest.raises(OverflowError) as raised:
        builder.set_atom_formal_charge(0, 128)
    assert raised.value.__notes__ == ["while processing 'charge'"]
    builder.set_atom_formal_charge(1, -1)
    assert [a.formal_charge() for a in builder.atoms()] == [0, -1]
    assert operation_error(lambda: builder.set_atom_formal_charge(2, 1))[0] == \
        "InvalidTopologyEdit"
    with pytest.raises(TypeError) as raised:
        builder.add_stereo_group(None)
    assert str(raised.value) == "'None' is not an instance of 'StereoGroup'"
    assert raised.value.__notes__ == ["while processing 'group'"]


def test_builder_atoms_carry_no_valence_facts():
    atom = carbons(1).atoms()[0]
    assert atom.degree() == 0
    with pytest.raises(tarvex.ValenceError) as raised:
        atom.explicit_valence()
    assert str(raised.value) == "explicit valence is not available for atom 0"


# ---- names, properties and conformers ------------------------------------------------------

def test_with_methods_return_new_builders():
    base = carbons(1)
    with pytest.raises(tarvex.OperationError) as raised:
        base.with_property("", "x")
    assert raised.value.kind == "InvalidProperty"
    assert str(raised.value) == "property key must not be empty"
    named = base.with_name("")
    assert named.properties().name() == "" and base.properties().name() is None
    chained = base.with_property("a", "1").with_property("b", "2").with_property("a", "3")
    props = chained.properties().props()
    assert list(props) == ["a", "b"] and props["a"].as_string() == "3"
    assert base.properties().props() == {}
    fields = base.with_sdf_data_field("k", "1").with_sdf_data_field("k", "2") \
        .with_sdf_data_field("", "")
    assert fields.properties().sdf_data_fields() == [("k", "1"), ("k", "2"), ("", "")]
    replaced = fields.with_properties(named.properties())
    assert replaced.properties().name() == "" and replaced.properties().sdf_data_fields() == []
    for method, arguments, name in ((base.with_name, (1,), "name"),
                                    (base.with_property, ("k", None), "value"),
                                    (base.with_properties, ({},), "properties")):
        with pytest.raises(TypeError) as raised:
            method(*arguments)
        assert raised.value.__notes__ == [f"while processing '{name}'"]


def test_two_d_coordinates():
    builder = carbons(3)
    cases = [
        (np.zeros((3, 3)), tarvex.CoordinateInputError,
         "2D coordinates must have shape (num_atoms, 2); row 0 has 3 columns"),
        (np.zeros((3, 4)), tarvex.CoordinateInputError,
         "2D coordinates must have shape (num_atoms, 2 or 3); row 0 has 4 columns"),
        ([[0, 0], [1, 1]], tarvex.CoordinateInputError,
         "2D coordinates row count mismatch: expected 3, got 2"),
        ([[0, 0], [1, float("nan")], [2, 2]], tarvex.OperationError,
         "2D conformer 0 atom row 1 has a non-finite y coordinate"),
    ]
    for value, error, message in cases:
        with pytest.raises(error) as raised:
            builder.set_2d_coordinates(value)
        assert str(raised.value) == message
        assert not getattr(raised.value, "__notes__", None)
    with pytest.raises(TypeError) as raised:
        builder.set_2d_coordinates(np.zeros(6))
    assert str(raised.value).startswith("2D coordinates must be a 2D numeric array: ")
    assert builder.coordinates().conformers_2d == []

    assert builder.add_2d_conformer([(0, 0)] * 3) == 0
    assert builder.add_2d_conformer(np.ones((3, 2))) == 1
    builder.set_2d_coordinates(np.arange(6.0).reshape(3, 2))
    [conformer] = builder.coordinates().conformers_2d
    assert conformer.id() == 0 and conformer.coordinates() == [[0, 1], [2, 3], [4, 5]]
    assert builder.add_2d_conformer([(0, 0)] * 3) == 1


def test_conformers_and_their_order():
    builder = carbons(3)
    with pytest.raises(tarvex.OperationError) as raised:
        builder.add_2d_conformer([(0, 0), (1, 1)])
    assert raised.value.kind == "InvalidCoordinates"
    assert str(raised.value) == "2D conformer 0 has 2 coordinate rows, expected 3"
    with pytest.raises(tarvex.OperationError) as raised:
        builder.add_3d_conformer([(0, 0, 0), (0, 0, 0), (0, float("inf"), 0)])
    assert str(raised.value) == "3D conformer 0 atom row 2 has a non-finite y coordinate"
    with pytest.raises(TypeError) as raised:
        builder.add_3d_conformer("abc")
    assert str(raised.value) == "Can't extract `str` to `Vec`"
    assert raised.value.__notes__ == ["while processing 'coordinates'"]
    with pytest.raises(ValueError) as raised:
        builder.add_3d_conformer([(0, 0)])
    assert str(raised.value) == "expected a sequence of length 3 (got 2)"
    with pytest.raises(TypeError) as raised:
        builder.add_3d_conformer(7)
    assert str(raised.value) == "'int' object is not an instance of 'Sequence'"
    coordinates = builder.coordinates()
    assert coordinates.conformers_2d == coordinates.conformers_3d == []
    assert coordinates.source_conformer_order is None

    assert builder.add_3d_conformer(((0, 0, 0), (1, 0, 0), (2, 0, 0))) == 0
    assert builder.add_2d_conformer([(0, 0)] * 3) == 0
    dims = tarvex.CoordinateDimension
    assert builder.coordinates().source_conformer_order == [dims.ThreeD, dims.TwoD]
    built = builder.build()
    assert built.to_builder().coordinates().source_coordinate_dim is dims.ThreeD
    [conformer] = built.to_builder().coordinates().conformers_3d
    array = conformer.coordinates()
    assert array.dtype == np.float64 and array.shape == (3, 3) and conformer.is_3d()
    array[0, 0] = 99.0  # an independent copy
    assert built.to_builder().coordinates().conformers_3d[0].coordinates()[0, 0] == 0.0
    assert conformer.props() == {}


def test_atoms_added_after_conformers_leave_them_short():
    builder = carbons(2)
    builder.add_bond(BondSpec(0, 1, 1))
    builder.add_3d_conformer([(0, 0, 0), (1, 0, 0)])
    builder.add_atom(AtomSpec(Element.O))
    builder.add_bond(BondSpec(1, 2, 1))
    molecule = builder.build()
    assert molecule.to_smiles() == "CCO"
    with pytest.raises(tarvex.SmilesWriteError):
        molecule.to_cx_smiles()
    with pytest.raises(tarvex.OperationError):
        molecule.with_hydrogens()
    with pytest.raises(tarvex.OperationError):
        builder.add_3d_conformer([(0, 0, 0), (1, 0, 0)])


def test_coordinate_inputs_are_refused_by_their_shape_before_a_copy():
    builder = carbons(3)
    huge = np.lib.stride_tricks.as_strided(np.zeros(3), shape=(2**40, 3), strides=(0, 8))
    assert operation_error(lambda: builder.add_3d_conformer(huge)) == \
        ("InvalidCoordinates", "3D conformer 0 has 1099511627776 coordinate rows, expected 3")
    flat = np.lib.stride_tricks.as_strided(np.zeros(2), shape=(2**40, 2), strides=(0, 8))
    assert operation_error(lambda: builder.add_2d_conformer(flat)) == \
        ("InvalidCoordinates", "2D conformer 0 has 1099511627776 coordinate rows, expected 3")
    class IntegerView:
        """An array-like whose integers would be copied whole by a cast to float."""

        def __array__(self, dtype=None, copy=None):
            return np.lib.stride_tricks.as_strided(np.zeros(1, dtype=np.int64),
                                                   shape=(2**40, 2), strides=(0, 0))

    cases = [
        (flat, tarvex.CoordinateInputError,
         "2D coordinates row count mismatch: expected 3, got 1099511627776"),
        (IntegerView(), tarvex.CoordinateInputError,
         "2D coordinates row count mismatch: expected 3, got 1099511627776"),
        (np.lib.stride_tricks.as_strided(np.zeros(1), shape=(3, 2**40), strides=(0, 0)),
         tarvex.CoordinateInputError,
         "2D coordinates must have shape (num_atoms, 2 or 3); row 0 has 1099511627776 columns"),
        (np.lib.stride_tricks.as_strided(np.zeros(1), shape=(3, 2, 2**40), strides=(0, 0, 0)),
         TypeError,
         "2D coordinates must be a 2D numeric array: "
         "TypeError: array has 3 dimensions, expected 2"),
    ]
    for value, error, message in cases:
        with pytest.raises(error) as raised:
            builder.set_2d_coordinates(value)
        assert str(raised.value) == message

    class Endless:
        """A sequence that says it has three rows and never ends."""

        def __len__(self):
            return 3

        def __getitem__(self, index):
            return (0.0, 0.0, 0.0)

        def __iter__(self):
            while True:
                yield (0.0, 0.0, 0.0)

    assert operation_error(lambda: builder.add_3d_conformer(Endless())) == \
        ("InvalidCoordinates", "3D conformer 0 has 4 coordinate rows, expected 3")
    coordinates = builder.coordinates()
    assert coordinates.conformers_2d == coordinates.conformers_3d == []
    assert builder.add_3d_conformer(np.zeros((3, 3))) == 0


# ---- building and round trips --------------------------------------------------------------

def test_to_builder_round_trips_and_isolates():
    source = tarvex.Molecule.from_smiles("OC(=O)c1ccccc1")
    builder = source.to_builder()
    assert builder.build().to_smiles() == source.to_smiles()
    builder.add_atom(AtomSpec(Element.N))
    builder = builder.with_name("changed")
    assert source.num_atoms() == 9 and source.properties().name() is None
    first, second = builder.build(), builder.build()
    first.add_hydrogens_()
    assert second.num_atoms() == 10 and first.num_atoms() > 10
    builder.add_atom(AtomSpec(Element.N))
    assert second.num_atoms() == 10


def test_a_molecule_built_piece_by_piece_matches_its_smiles():
    target = tarvex.Molecule.from_smiles("[13CH3]C(=O)[O-].[Na+]")
    builder = Builder.new()
    for symbol, isotope, charge in (("C", 13, 0), ("C", 0, 0), ("O", 0, 0), ("O", 0, -1),
                                    ("Na", 0, 1)):
        builder.add_atom(AtomSpec(Element.from_symbol(symbol)).with_isotope(isotope)
                         .with_formal_charge(charge))
    for begin, end, order in ((0, 1, "single"), (1, 2, "double"), (1, 3, "single")):
        builder.add_bond(BondSpec(begin, end, order))
    builder.add_substance_group(tarvex.SubstanceGroup.new(tarvex.SubstanceGroupId.new(0),
                                                          tarvex.SubstanceGroupKind.Data))
    builder = builder.with_name("sodium acetate").with_property("source", "test") \
        .with_sdf_data_field("ID", "1")
    builder.set_2d_coordinates(np.arange(10.0).reshape(5, 2))
    builder.add_3d_conformer(np.arange(15.0).reshape(5, 3))
    built = builder.build().sanitize()
    assert built.to_smiles() == target.to_smiles()
    assert [repr(a) for a in built.atoms()] == [repr(a) for a in target.atoms()]
    assert [a.total_hydrogens() for a in built.atoms()] == \
        [a.total_hydrogens() for a in target.atoms()]
    assert [repr(b) for b in built.bonds()] == [repr(b) for b in target.bonds()]
    properties = built.properties()
    assert properties.name() == "sodium acetate" and properties.sdf_data_fields() == [("ID", "1")]
    assert properties.prop("source").as_string() == "test"
    again = built.to_builder()
    assert [g.kind() for g in again.substance_groups()] == [tarvex.SubstanceGroupKind.Data]
    coordinates = again.coordinates()
    assert coordinates.conformers_2d[0].coordinates()[4] == [8.0, 9.0]
    assert coordinates.conformers_3d[0].coordinates()[4].tolist() == [12.0, 13.0, 14.0]
    rebuilt = again.build().to_builder().coordinates()
    assert rebuilt.source_conformer_order == coordinates.source_conformer_order
    assert [c.coordinates() for c in rebuilt.conformers_2d] == \
        [c.coordinates() for c in coordinates.conformers_2d]


def test_from_parts_takes_blocks_as_they_are():
    source = tarvex.Molecule.from_smiles("CC(C)O")
    parts = (source.topology(), source.to_builder().coordinates(), source.properties())
    assert Builder.from_parts(*parts).build().to_smiles() == source.to_smiles()
    molecule = tarvex.Molecule.from_parts(*parts)
    assert molecule.to_smiles() == source.to_smiles()
    with pytest.raises(tarvex.ValenceError):  # nothing derived is carried over
        molecule.atom_metadata(False)
    three_d = carbons(4).build().topology()
    shaped = Builder.new()
    for _ in range(4):
        shaped.add_atom(AtomSpec(Element.C))
    shaped.add_3d_conformer([(0, 0, 0)] * 4)
    from_3d = tarvex.Molecule.from_parts(three_d, shaped.coordinates(), shaped.properties())
    assert from_3d.to_builder().coordinates().source_coordinate_dim is \
        tarvex.CoordinateDimension.ThreeD
    names = ("topology", "coordinates", "properties")
    for position, name in enumerate(names):
        arguments = list(parts)
        arguments[position] = None
        for make in (tarvex.Molecule.from_parts, Builder.from_parts):
            with pytest.raises(TypeError) as raised:
                make(*arguments)
            assert raised.value.__notes__ == [f"while processing '{name}'"]


# ---- borrows ---------------------------------------------------------------------------------

class Reentrant:
    """A point whose coordinates call back into the builder being edited."""

    def __init__(self, call):
        self.call = call
        self.seen = []

    def __len__(self):
        return 3

    def __getitem__(self, index):
        if index == 0:
            try:
                self.call()
            except RuntimeError as error:
                self.seen.append(str(error))
        if index > 2:
            raise IndexError
        return 0.0


def test_builder_borrow_rules_hold_under_reentry():
    builder = carbons(1)
    point = Reentrant(lambda: builder.atoms())
    builder.add_3d_conformer([point])
    assert point.seen == ["Already mutably borrowed"]
    point = Reentrant(lambda: builder.add_atom(AtomSpec(Element.C)))
    builder.add_3d_conformer([point])
    assert point.seen == ["Already borrowed"]
    assert len(builder.atoms()) == 1  # the refused edit changed nothing
