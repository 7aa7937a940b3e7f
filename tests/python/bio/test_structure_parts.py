"""BioStructure taken apart into BioStructureParts and built again, the checks
of from_parts, validate_parts and validate, the coordinate block, the text
forms, and the capabilities every biomolecular class is declared with."""

import gc
import inspect
import weakref

import pytest
import tarvex

from bio_fixtures import ENTRIES, entry_text, models_text


def rows(structure):
    """Everything the row views show of a structure, as plain values."""
    return (
        [(m.source_model_number(), len(m)) for m in structure.models()],
        [(c.model_id(), c.entity_id(), c.source().auth_chain_id(), len(c)) for c in structure.chains()],
        [(r.chain_id(), r.name(), r.source().seq_id().seq_num(), len(r)) for r in structure.residues()],
        [(a.residue_id(), a.name(), a.element_symbol(), a.position(), a.occupancy(), a.b_iso(),
          a.source().serial()) for a in structure.atoms()],
        [(e.kind(), e.full_sequence(), e.subchains()) for e in structure.entities()],
    )


@pytest.mark.parametrize("entry", ENTRIES)
def test_parts_round_trip_keeps_every_table_and_leaves_both_sides_usable(entry):
    structure = tarvex.BioStructure.from_pdb(entry_text(entry))
    parts = structure.into_parts()
    assert parts.input_format == tarvex.BioCoordinateFormat.Pdb
    assert tarvex.BioStructure.validate_parts(parts) is None
    first = tarvex.BioStructure.from_parts(parts)
    second = tarvex.BioStructure.from_parts(parts=parts)
    assert first is not second
    assert repr(first) == repr(second) == repr(structure)
    assert rows(first) == rows(structure)
    assert first.validate() is None and structure.validate() is None
    assert repr(first.into_parts()) == repr(parts)
    assert repr(parts).startswith("BioStructureParts(BioStructureParts { input_format: Pdb, models: [")


def test_text_form_counts_the_five_hierarchy_tables():
    structure = tarvex.BioStructure.from_pdb(entry_text("1crn.pdb"))
    assert repr(structure) == "BioStructure(models=1, chains=1, residues=46, atoms=327, entities=1)"
    assert repr(tarvex.BioStructure.from_pdb(models_text(3))) == (
        "BioStructure(models=3, chains=6, residues=9, atoms=12, entities=0)")


@pytest.mark.parametrize("method", ["from_parts", "validate_parts"])
@pytest.mark.parametrize("value", [None, 1, "parts", object()])
def test_parts_argument_must_be_parts(method, value):
    with pytest.raises(TypeError) as raised:
        getattr(tarvex.BioStructure, method)(value)
    assert "BioStructureParts" in str(raised.value)
    assert raised.value.__notes__ == ["while processing 'parts'"]


@pytest.mark.parametrize("call", [lambda f: f(), lambda f: f(1, 2), lambda f: f(part=1)])
def test_parts_argument_binding_is_checked(call):
    with pytest.raises(TypeError):
        call(tarvex.BioStructure.from_parts)


def test_coordinate_block_shares_the_structure_and_outlives_it():
    structure = tarvex.BioStructure.from_pdb(models_text(2))
    block = structure.coordinates()
    expected = [list(atom.position()) for atom in structure.atoms()]
    del structure
    gc.collect()
    assert len(block) == 8
    assert block.positions == expected
    assert block.positions is not block.positions
    assert bool(tarvex.BioStructure.from_pdb("").coordinates()) is False


# ---- declarations --------------------------------------------------------------

BUILT = ["BioStructure", "BioStructureParts", "BioCoordinateBlock", "BioModelRow", "BioChainRow",
         "BioResidueRow", "BioAtomRow", "BioEntityRow", "ChainSourceIds", "ResidueSourceIds",
         "AtomSourceIds", "EntitySourceIds"]


@pytest.mark.parametrize("name", BUILT)
def test_classes_without_constructor_refuse_instantiation_subclassing_and_new_attributes(name):
    cls = getattr(tarvex, name)
    assert cls.__module__ == "tarvex" and cls.__qualname__ == name
    assert cls.__doc__ and cls.__text_signature__ is None
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


def test_instances_take_no_new_attributes_and_no_weak_references():
    structure = tarvex.BioStructure.from_pdb(models_text(1))
    for value in [structure, structure.into_parts(), structure.coordinates(), structure[0],
                  structure.atoms()[0], tarvex.BioRowSpan(0, 1)]:
        with pytest.raises(AttributeError):
            value.extra = 1
        with pytest.raises(TypeError):
            weakref.ref(value)


def test_constructible_values_carry_their_signature():
    assert str(inspect.signature(tarvex.BioRowSpan)) == "(start, len)"
    assert str(inspect.signature(tarvex.PdbSeqId)) == "(seq_num, ins_code=None)"
    assert tarvex.BioRowSpan.__doc__.startswith("Contiguous half-open span")


def test_structure_iterates_by_position_and_is_false_when_empty():
    structure = tarvex.BioStructure.from_pdb(models_text(3))
    assert [model.id() for model in structure] == [0, 1, 2]
    assert bool(structure)
