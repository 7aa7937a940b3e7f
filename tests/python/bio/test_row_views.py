"""The hierarchy row views of BioStructure: what each row shows, how the child
lists follow the spans, indexing by model, BioRowSpan, the source
identifiers, and views that outlive their structure."""

import gc

import pytest
import tarvex

from bio_fixtures import ENTRIES, atom_line, entry_text, models_text


@pytest.fixture(scope="module")
def three_models():
    return tarvex.BioStructure.from_pdb(models_text(3))


@pytest.mark.parametrize("entry", ENTRIES)
def test_child_lists_tile_the_tables_in_order(entry):
    structure = tarvex.BioStructure.from_pdb(entry_text(entry))
    assert [m.id() for m in structure.models()] == list(range(structure.num_models()))
    chains = [c.id() for m in structure.models() for c in m.chains()]
    assert chains == list(range(structure.num_chains()))
    residues = [(r.id(), r.chain_id()) for c in structure.chains() for r in c.residues()]
    assert residues == [(r.id(), r.chain_id()) for r in structure.residues()]
    atoms = [a.id() for r in structure.residues() for a in r.atoms()]
    assert atoms == list(range(structure.num_atoms()))
    assert [a.id() for c in structure.chains() for a in c.atoms()] == atoms
    assert all(len(c) == len(c.residues()) for c in structure.chains())
    assert all(len(r) == len(r.atoms()) and a.residue_id() == r.id() for r in structure.residues()
               for a in r.atoms())
    positions = structure.coordinates().positions
    assert [list(a.position()) for a in structure.atoms()] == positions
    assert structure.num_entities() == len(structure.entities())


def test_rows_of_crambin_show_the_first_records():
    structure = tarvex.BioStructure.from_pdb(entry_text("1crn.pdb"))
    chain = structure.chains()[0]
    assert (chain.model_id(), chain.entity_id(), chain.source().auth_chain_id(), len(chain)) == (0, 0, "A", 46)
    residue = structure.residues()[0]
    assert (residue.name(), residue.kind(), residue.entity_kind()) == ("THR", tarvex.ResidueKind.AminoAcid,
                                                                      tarvex.EntityKind.Polymer)
    assert residue.code() == tarvex.ResidueCode(residue.code()) and isinstance(residue.code(), tarvex.ResidueCode)
    assert (residue.source().seq_id().seq_num(), residue.source().seq_id().ins_code()) == (1, None)
    atom = structure.atoms()[1]
    assert (atom.name(), atom.element_symbol(), atom.element().atomic_number(), atom.position()) == (
        "CA", "C", 6, (16.967, 12.784, 4.338))
    assert (atom.altloc(), atom.occupancy(), atom.formal_charge(), atom.source().serial()) == (None, 1.0, 0, 2)
    assert atom.calc_flag() == tarvex.BioCalcFlag.NotSet
    entity = structure.entities()[0]
    assert entity.kind() == tarvex.EntityKind.Polymer
    assert entity.polymer_kind() in list(tarvex.PolymerKind)
    assert len(entity) == len(entity.full_sequence()) == 46
    assert entity.full_sequence()[:3] == ["THR", "THR", "CYS"]
    assert isinstance(entity.subchains(), list) and isinstance(entity.source().source_entity_id(), str)


@pytest.mark.parametrize("field, value, check", [
    ("altloc", "B", lambda s: s.atoms()[0].altloc() == "B"),
    ("charge", "2-", lambda s: s.atoms()[0].formal_charge() == -2),
    ("insertion", "C", lambda s: s.residues()[0].source().seq_id().ins_code() == "C"),
    ("name", "ZN  ", lambda s: s.atoms()[0].name() == "ZN"),
    ("element", "ZN", lambda s: s.atoms()[0].element_symbol() == "Zn"),
])
def test_atom_fields_read_back(field, value, check):
    arguments = {"serial": 7, "name": " CA", "residue": "ALA", "chain": "B", "number": 5, "x": -1.5, "y": 0.0,
                 "z": 99.25, "element": "C"}
    if field == "name":
        arguments.update(name=value, residue="ZN", element="ZN")
    else:
        arguments[field] = value
    assert check(tarvex.BioStructure.from_pdb(atom_line(**arguments) + "END\n"))


def test_unknown_residue_names_map_to_the_unknown_dictionary_entry():
    structure = tarvex.BioStructure.from_pdb(atom_line(1, " C1", "ZZZ", "A", 1, 0, 0, 0, "C", record="HETATM"))
    residue = structure.residues()[0]
    assert residue.name() == "ZZZ"
    assert int(residue.code()) == 367


def test_indexing_by_model(three_models):
    structure = three_models
    assert len(structure) == 3
    for key, expected in [(0, 0), (2, 2), (-1, 2), (-3, 0), (True, 1)]:
        assert structure[key].id() == expected
    for key in [3, -4, 2**62, -(2**62)]:
        with pytest.raises(IndexError, match="^BioStructure model index out of range$"):
            structure[key]
    for key in [1.0, slice(0, 1), "0", None]:
        with pytest.raises(TypeError) as raised:
            structure[key]
        assert raised.value.__notes__ == ["while processing 'value'"]
    with pytest.raises(OverflowError):
        structure[2**64]
    assert [len(m) for m in structure] == [2, 2, 2]
    assert [m.source_model_number() for m in structure.models()] == [1, 2, 3]
    assert [structure[i].chains()[0].atoms()[0].position()[0] for i in range(3)] == [1.0, 2.0, 3.0]


def test_views_outlive_their_structure(three_models):
    structure = tarvex.BioStructure.from_parts(three_models.into_parts())
    model, chain, residue, atom, = structure[1], structure.chains()[5], structure.residues()[3], structure.atoms()[9]
    block = structure.coordinates()
    del structure
    gc.collect()
    assert (model.id(), len(model), [c.id() for c in model.chains()]) == (1, 2, [2, 3])
    assert (chain.model_id(), [r.name() for r in chain.residues()]) == (2, ["HOH"])
    assert (residue.chain_id(), [a.name() for a in residue.atoms()]) == (2, ["N", "CA"])
    assert atom.position() == (3.0, 2.0, 3.0) and len(block) == 12


def test_views_are_distinct_objects_without_equality(three_models):
    first, second = three_models[0], three_models[0]
    assert first is not second and first != second
    assert three_models.atoms()[0].source() is not three_models.atoms()[0].source()


@pytest.mark.parametrize("start, length, end", [(5, 0, 5), (0, 3, 3), (4294967295, 0, 4294967295),
                                                (1, 4294967294, 4294967295)])
def test_row_span_accepts_spans_inside_32_bits(start, length, end):
    span = tarvex.BioRowSpan(start, len=length)
    assert (span.start(), span.len(), span.end(), span.is_empty()) == (start, length, end, length == 0)


@pytest.mark.parametrize("arguments, error, message", [
    ((4294967295, 1), tarvex.BioStructureError, "^RowSpanOverflow { start: 4294967295, len: 1 }$"),
    ((-1, 0), OverflowError, None),
    ((0, 4294967296), OverflowError, "^out of range integral type conversion attempted"),
    ((0, 2**64), OverflowError, None),
    ((0.5, 0), TypeError, None),
    ((0,), TypeError, None),
    ((0, None), TypeError, None),
])
def test_row_span_refuses_bad_arguments(arguments, error, message):
    with pytest.raises(error, match=message) as raised:
        tarvex.BioRowSpan(*arguments)
    if error is tarvex.BioStructureError:
        assert (raised.value.domain, raised.value.kind, raised.value.start, raised.value.len) == (
            "bio", "RowSpanOverflow", 4294967295, 1)


@pytest.mark.parametrize("arguments, number, insertion", [((-5,), -5, None), ((10, 65), 10, "A"),
                                                          ((2**31 - 1, None), 2**31 - 1, None),
                                                          ((0, 0xE9), 0, "\u00e9")])
def test_pdb_seq_id_values(arguments, number, insertion):
    seq_id = tarvex.PdbSeqId(*arguments)
    assert (seq_id.seq_num(), seq_id.ins_code()) == (number, insertion)


@pytest.mark.parametrize("arguments", [(2**31,), (-(2**31) - 1,), (0, 256), (0, -1)])
def test_pdb_seq_id_refuses_numbers_out_of_range(arguments):
    with pytest.raises(OverflowError):
        tarvex.PdbSeqId(*arguments)
