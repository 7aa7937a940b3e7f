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


def test_parts_text_form_dumps_every_record_whole():
    text = ("CRYST1   10.000   20.000   30.000  90.00  90.00  90.00 P 1           1\n"
            "ATOM      1  N   ALA A   1       1.000   2.000   3.000  0.50 10.00           N1+\n"
            "HETATM    2  O   HOH W   5       4.000   5.000   6.000  1.00 20.00           O\n"
            "END\n")
    expected = (
        'BioStructureParts(BioStructureParts { input_format: Pdb'
        ', models: [BioModelRow { chain_span: BioRowSpan { start: 0, len: 2 }'
        ', source_model_number: Some(1) }], chains: [BioChainRow { model_id: 0'
        ', residue_span: BioRowSpan { start: 0, len: 1 }, entity_id: None, kind: 8'
        ', source: ChainSourceIds { auth_chain_id: Some("A"), label_asym_id: None } }'
        ', BioChainRow { model_id: 0, residue_span: BioRowSpan { start: 1, len: 1 }, entity_id: None'
        ', kind: 8, source: ChainSourceIds { auth_chain_id: Some("W"), label_asym_id: None } }]'
        ', residues: [BioResidueRow { chain_id: 0, atom_span: BioRowSpan { start: 0, len: 1 }'
        ', name: "ALA", residue_info_kind: 1, kind: 0, entity_kind: 0, entity_id: None'
        ', het_flag: Some(65), source: ResidueSourceIds { seq_id: Some(PdbSeqId { seq_num: 1'
        ', ins_code: None }), label_seq_id: None, subchain_id: Some("")'
        ', segment_id: SegmentId { bytes: [0, 0, 0, 0] }, label_entity_id: None }, sifts_unp: None }'
        ', BioResidueRow { chain_id: 1, atom_span: BioRowSpan { start: 1, len: 1 }, name: "HOH"'
        ', residue_info_kind: 8, kind: 4, entity_kind: 0, entity_id: None, het_flag: Some(72)'
        ', source: ResidueSourceIds { seq_id: Some(PdbSeqId { seq_num: 5, ins_code: None })'
        ', label_seq_id: None, subchain_id: Some(""), segment_id: SegmentId { bytes: [0, 0, 0, 0] }'
        ', label_entity_id: None }, sifts_unp: None }]'
        ', atoms: [BioAtomRow { pdb_coordinate_text: Some("   1.000   2.000   3.000"), residue_id: 0'
        ', name: " N  ", element: 7, isotope_mass_number: None, altloc: None, formal_charge: 1'
        ', calc_flag: 0, occupancy: 0.5, b_iso: 10, anisou: [0, 0, 0, 0, 0, 0], tls_group_id: -1'
        ', fraction: 0, source: AtomSourceIds { serial: Some(1) } }'
        ', BioAtomRow { pdb_coordinate_text: Some("   4.000   5.000   6.000"), residue_id: 1'
        ', name: " O  ", element: 8, isotope_mass_number: None, altloc: None, formal_charge: 0'
        ', calc_flag: 0, occupancy: 1, b_iso: 20, anisou: [0, 0, 0, 0, 0, 0], tls_group_id: -1'
        ', fraction: 0, source: AtomSourceIds { serial: Some(2) } }], entities: [], connections: []'
        ', cispeps: [], mod_residues: [], helices: [], sheets: [], metadata: BioMetadata { authors: []'
        ', experiments: [], crystals: [], refinement: [], software: [], solved_by: "", starting_model: ""'
        ', remark_300_detail: "" }, source_state: BioStructureSourceState { name: "<string>"'
        ', resolution: 0, conect_map: {}, has_d_fraction: false, non_ascii_line: 0, ter_status: 0'
        ', has_origx: false, origx: BioTransform { matrix: [[1, 0, 0], [0, 1, 0], [0, 0, 1]]'
        ', translation: [0, 0, 0] }, info: {}, raw_remarks: [] }'
        ', coordinates: BioCoordinateBlock { positions: [[1, 2, 3], [4, 5, 6]] }'
        ', crystal: Some(BioCrystalInfo { cell: BioCrystalCell { a: 10, b: 20, c: 30, alpha: 90, beta: 90'
        ', gamma: 90 }, space_group_hm: Some("P 1"), z_pdb: "1", orthogonal: BioTransform { matrix: [[10'
        ', 0, 0], [0, 20, -0], [0, 0, 30]], translation: [0, 0, 0] }'
        ', fractional: BioTransform { matrix: [[0.10000000000000001, -0, -0], [0, 0.050000000000000003'
        ', 0], [0, 0, 0.033333333333333333]], translation: [0, 0, 0] }, volume: 6000'
        ', reciprocal_lengths: [0.10000000000000001, 0.050000000000000003, 0.033333333333333333]'
        ', reciprocal_cosines: [0, 0, 0], explicit_matrices: false, cs_count: 0, symmetry_images: [] })'
        ', ncs_operators: [], assemblies: [] })'
    )
    assert repr(tarvex.BioStructure.from_pdb(text).into_parts()) == expected


def test_parts_text_form_leaves_no_record_out():
    dump = " ".join(repr(tarvex.BioStructure.from_text(entry_text(name)).into_parts())
                    for name in ("1A8O.cif", "1crn.pdb"))
    assert "{ .. }" not in dump
    for record in ("BioHelix { start: AtomAddress {", "BioSheet { name:", "BioStrand {", "BioEntityRow {",
                   "BioEntityDbRef {", "BioMetadata { authors: [", "BioExperimentInfo {", "BioRefinementInfo {",
                   "BioSoftwareItem {", "BioCrystalInfo { cell: BioCrystalCell {", "BioAssembly {",
                   "BioAssemblyOperator {", "het_flag: Some(", "segment_id: SegmentId", "anisou: [",
                   "tls_group_id: ", "info: {"):
        assert record in dump, record
