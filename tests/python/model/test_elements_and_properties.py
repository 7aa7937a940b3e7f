"""Elements and their table records; property values, their kinds and their
text; molecule properties; user properties on atoms."""

import pytest

import tarvex

Element = tarvex.Element
Kind = tarvex.PropertyValueKind
Molecule = tarvex.Molecule


# ---- elements ----------------------------------------------------------------------------

def test_elements_by_number_and_symbol():
    assert str(Element.from_atomic_number(0)) == "*"
    assert repr(Element.from_atomic_number(0)) == "Element(symbol='*', atomic_number=0)"
    assert repr(Element.from_atomic_number(118)) == "Element(symbol='Og', atomic_number=118)"
    assert Element.from_atomic_number(119) is None and Element.from_atomic_number(255) is None
    for bad in (256, -1):
        with pytest.raises(OverflowError) as raised:
            Element.from_atomic_number(bad)
        assert str(raised.value) == "out of range integral type conversion attempted"
        assert raised.value.__notes__ == ["while processing 'atomic_number'"]
    with pytest.raises(TypeError):
        Element.from_atomic_number(6.0)
    assert Element.from_symbol("C") == Element.from_atomic_number(6)
    for unknown in ("c", "D", " C", "", "Xx"):
        assert Element.from_symbol(unknown) is None
    assert Element.from_symbol("Uut") == Element.from_symbol("Nh")
    assert Element.from_symbol("Uup").atomic_number() == 115
    assert Element.from_symbol("*") == Element.DUMMY
    with pytest.raises(TypeError) as raised:
        Element.from_symbol(b"C")
    assert str(raised.value) == "'bytes' object is not an instance of 'str'"
    assert raised.value.__notes__ == ["while processing 'symbol'"]


def test_element_comparison_and_hash():
    carbon = Element.from_symbol("C")
    assert carbon == Element.C and not carbon != Element.C
    assert carbon != 6 and not carbon == 6
    with pytest.raises(TypeError):
        carbon < Element.N
    assert hash(carbon) == hash(Element.from_atomic_number(6)) != hash(Element.N)
    atoms = Molecule.from_smiles("OCC(=O)NCCl").atoms()
    assert {a.element() for a in atoms} == {Element.C, Element.N, Element.O, Element.CL}


def test_element_class_members():
    members = {name: value for name, value in vars(Element).items() if isinstance(value, Element)}
    assert len(members) == 119
    assert members["DUMMY"].atomic_number() == 0 and members["H"].atomic_number() == 1
    assert members["CL"].atomic_number() == 17 and members["OG"].atomic_number() == 118
    assert "Cl" not in members
    names = tarvex.__all__
    position = names.index("Element")
    assert names[position:position + 3] == ["Element", "ElementInfo", "element_info"]


def test_element_info_records():
    carbon = tarvex.element_info(Element.C)
    assert (carbon.symbol(), carbon.atomic_number(), carbon.period(), carbon.outer_electrons(),
            carbon.valences(), carbon.rb0(), carbon.atomic_weight()) == ("C", 6, 2, 4, [4], 0.77,
                                                                         12.011)
    assert carbon.element() == Element.C
    assert repr(carbon) == "ElementInfo(symbol='C', atomic_number=6, period=2)"
    assert tarvex.element_info(Element.S).valences() == [2, 4, 6]
    assert tarvex.element_info(Element.FE).valences() == [-1]
    dummy = tarvex.element_info(Element.DUMMY)
    assert (dummy.symbol(), dummy.period(), dummy.outer_electrons(), dummy.valences(),
            dummy.rb0(), dummy.atomic_weight()) == ("*", 0, 0, [-1], 0.0, 0.0)
    assert tarvex.element_info(Element.from_symbol("Uut")).symbol() == "Nh"
    valences = carbon.valences()
    valences.append(9)
    assert carbon.valences() == [4]
    with pytest.raises(TypeError) as raised:
        tarvex.element_info(6)
    assert str(raised.value) == "'int' object is not an instance of 'Element'"
    assert raised.value.__notes__ == ["while processing 'element'"]
    for number in range(119):
        info = tarvex.element_info(Element.from_atomic_number(number))
        assert info.atomic_number() == number and info.element().symbol() == info.symbol()


# ---- property values -----------------------------------------------------------------------

CONVERSIONS = [
    (True, Kind.Bool, "as_bool", True),
    (1, Kind.Int, "as_int", 1),
    (-2**31, Kind.Int, "as_int", -2**31),
    (2**31, Kind.UInt, "as_uint", 2**31),
    (1.0, Kind.Double, "as_double", 1.0),
    ("x", Kind.String, "as_string", "x"),
    ([1, 2], Kind.IntVector, "as_int_vector", [1, 2]),
    (["a", "b"], Kind.StringVector, None, None),
    ([], Kind.StringVector, None, None),
]

REFUSED = [
    (2**32, OverflowError, "atom property integer must fit i32 or u32"),
    (-2**31 - 1, OverflowError, "atom property integer must fit i32 or u32"),
    ([1, True], TypeError, "atom property lists must contain only strings or only i32 integers"),
    ([1, "a"], TypeError, "atom property lists must contain only strings or only i32 integers"),
    (["a", 1], TypeError, "atom property lists must contain only strings or only i32 integers"),
    ([1.5], TypeError, "atom property lists must contain only strings or only i32 integers"),
    ([2**31], OverflowError, None),
    ((1, 2), TypeError, "atom property value must be bool, int, float, str, list[int] or list[str]"),
    (None, TypeError, "atom property value must be bool, int, float, str, list[int] or list[str]"),
]


@pytest.mark.parametrize("value, kind, accessor, expected", CONVERSIONS)
def test_python_values_become_typed_properties(value, kind, accessor, expected):
    molecule = Molecule.from_smiles("CC").with_atom_property(0, "key", value)
    assert molecule.atom_property(0, "key") == value
    assert type(molecule.atom_property(0, "key")) is type(value)
    # The stored kind survives a trip through a builder.
    assert molecule.to_builder().build().atom_property(0, "key") == value


@pytest.mark.parametrize("value, error, message", REFUSED)
def test_unconvertible_values_are_refused(value, error, message):
    molecule = Molecule.from_smiles("CC")
    with pytest.raises(error) as raised:
        molecule.with_atom_property(0, "key", value)
    if message is not None:
        assert str(raised.value) == message
    assert raised.value.__notes__ == ["while processing 'value'"]
    assert molecule.atom_property(0, "key") is None


def test_property_value_accessors_check_the_kind():
    value = tarvex.MoleculeBuilder.new().with_property("k", "text").properties().prop("k")
    assert value.kind() is Kind.String and value.as_string() == "text"
    with pytest.raises(tarvex.PropertyValueError) as raised:
        value.as_uint()
    assert str(raised.value) == "property value has kind String, expected UInt"
    assert raised.value.kind == "KindMismatch"
    assert raised.value.expected() is Kind.UInt and raised.value.actual() is Kind.String
    assert tarvex.property_value_to_text(value) == "text"
    with pytest.raises(TypeError) as raised:
        tarvex.property_value_to_text("text")
    assert str(raised.value) == "'str' object is not an instance of 'PropertyValue'"
    assert raised.value.__notes__ == ["while processing 'value'"]
    with pytest.raises(TypeError):
        tarvex.PropertyValue()


def test_property_value_kinds():
    assert Kind.Int == 1 and Kind.Int == True and Kind.Int != 1.0 and Kind.Int != "Int"
    with pytest.raises(TypeError):
        Kind.Int < Kind.UInt
    assert repr(Kind.UInt) == "PropertyValueKind.UInt"
    assert Kind._enum_string_values[2] == ("u_int", Kind.UInt)
    assert [text for text, _ in Kind._enum_string_values] == [
        "string", "int", "u_int", "int_vector", "string_vector", "double", "bool"]


TEXTS = [(0.1, "0.10000000000000001"), (1e20, "1e+20"), ([1, 2], "[1,2]"), (True, "1"),
         (-0.0, "-0"), ("abc", "abc"), ([3, 4], "[3,4]"), (["a", "b"], "[a,b]"), (7, "7")]


@pytest.mark.parametrize("value, text", TEXTS)
def test_property_texts(value, text):
    molecule = Molecule.from_smiles("CC").with_atom_property(1, "key", value)
    assert molecule.atom_property_string(1, "key") == text
    assert molecule.atom_property_string(1, "other") is None
    assert molecule.atom_property_string(2, "key") is None
    assert molecule.bond_property_string(5, "key") is None


# ---- atom properties -----------------------------------------------------------------------

def test_atom_properties_new_and_in_place():
    source = Molecule.from_smiles("CCO")
    first = source.with_atom_property(0, "a", 1).with_atom_property(0, "b", 2)
    replaced = first.with_atom_property(0, "a", "x")
    assert replaced.atom_property(0, "a") == "x" and first.atom_property(0, "a") == 1
    assert source.atom_property(0, "a") is None
    with pytest.raises(tarvex.OperationError) as raised:
        source.atom_property(3, "a")
    assert str(raised.value) == "atom 3 is out of range for 3 atoms"
    assert raised.value.kind == "AtomPropertyIndex"
    for key in ("_tag", "molAtomMapNumber", ""):
        with pytest.raises(tarvex.OperationError) as raised:
            source.with_atom_property(99, key, 1)  # the key is refused before the index
        assert raised.value.kind == "ReservedAtomPropertyKey"
        assert str(raised.value) == f"{key} is a reserved atom property, not user metadata"
    with pytest.raises(tarvex.OperationError) as raised:
        source.with_atom_property(3, "note", 1)
    assert raised.value.kind == "AtomPropertyIndex"

    shared = source.with_atom_property(1, "k", 1)
    atom = source.atom(1)
    before = source
    source.set_atom_property_(1, "k", 5)
    assert source.atom_property(1, "k") == 5 and shared.atom_property(1, "k") == 1
    assert before is source and atom.degree() == 2
    with pytest.raises(TypeError) as raised:
        source.set_atom_property_(1, 5, 5)
    assert str(raised.value) == "'int' object is not an instance of 'str'"
    assert raised.value.__notes__ == ["while processing 'key'"]


# ---- molecule properties -----------------------------------------------------------------

def test_molecule_properties_reads():
    builder = (tarvex.MoleculeBuilder.new().with_name("aspirin").with_property("b", "1")
               .with_property("a", "2").with_property("B", "3")
               .with_sdf_data_field("id", "1").with_sdf_data_field("id", "2"))
    properties = builder.build().properties()
    assert properties.name() == "aspirin"
    assert list(properties.props()) == ["B", "a", "b"]
    assert properties.prop("a").as_string() == "2" and properties.prop("z") is None
    assert properties.sdf_data_fields() == [("id", "1"), ("id", "2")]
    assert properties.sdf_property_lists() == []
    assert properties.computed_prop_names() == [] and not properties.is_prop_computed("a")
    assert tarvex.MoleculeBuilder.new().properties().name() is None
    with pytest.raises(TypeError) as raised:
        properties.prop(None)
    assert str(raised.value) == "'None' is not an instance of 'str'"


def test_computed_property_list_must_be_a_string_vector():
    properties = tarvex.MoleculeBuilder.new().with_property("__computedProps", "x").properties()
    for call in (properties.computed_prop_names, lambda: properties.is_prop_computed("x")):
        with pytest.raises(tarvex.PropertyValueError) as raised:
            call()
        assert str(raised.value) == "property value has kind String, expected StringVector"


def test_molecule_property_reads_are_snapshots():
    molecule = Molecule.from_smiles("c1ccccc1")
    count = molecule.property("numArom")
    assert count.kind() is Kind.Int and count.as_int() == 1
    with pytest.raises(tarvex.PropertyValueError) as raised:
        count.as_double()
    assert str(raised.value) == "property value has kind Int, expected Double"
    assert tarvex.property_value_to_text(count) == "1"
    assert molecule.property("missing") is None
    snapshot = molecule.properties()
    assert snapshot.is_prop_computed("numArom") or "numArom" in snapshot.props()
    molecule.remove_hydrogens_()
    rebuilt = molecule.to_builder().with_properties(tarvex.MoleculeBuilder.new().properties())
    assert rebuilt.build().property("numArom") is None
    assert snapshot.prop("numArom").as_int() == 1
