"""The CID selection language from Python: what BioSelection.from_cid reads
(seen through its canonical to_cid text), its syntax errors with their exact
messages, and the selection, translation and lookup methods of BioStructure
and Protein."""

import random

import pytest
import tarvex

from bio_fixtures import atom_line, entry_text, models_text

S = tarvex.BioStructure
P = tarvex.Protein
Sel = tarvex.BioSelection


@pytest.mark.parametrize("cid, canonical", [
    ("", "//*//"), ("*", "//*//"), ("/", "//*//"), ("/*", "//*//"), ("/*xyz", "//*//"),
    ("/0/A", "//A//"), ("/ 1/A", "/1/A//"), ("/+1/A", "/1/A//"), ("/-3", "/-3/*//"),
    ("A", "//A//"), ("/1/A-B", "/1/A-B//"),
    ("/1//10", "/1//10./"),  # an empty chain list that is not "every chain"
    ("/1/A/10/", "/1/A/10./"), ("/1/A/10-20/CA", "/1/A/10.-20./CA"),
    ("(ALA)", "//*/(ALA)/"), ("*(ALA)", "//*/(ALA)/"), ("(ALA).*", "//*/(ALA)/"),
    ("10A-12", "//*/10.A-12./"), ("10.a-12*", "//*/10.a-12/"), ("10*", "//*/10/"),
    ("10/:A", "//*/10./:A"), ("10\0CA", "//*/10./CA"),
    ("CA[C]", "//*//CA[C]"), ("[x]", "//*//[X]"), ("[Fe,c]", "//*//[C,Fe]"), ("[*]", "//*//"),
    ("[!metals]", "//*//[X,H,He,B,C,N,O,F,Ne,Si,P,S,Cl,Ar,As,Se,Br,Kr,Te,I,Xe,At,Rn,Ts,Og,D]"),
    ("[!C]", "//*//[!C]"), ("CA[C]xyz:B", "//*//CA[C]"),
    (":B", "//*//:B"), ("//A//:", "//A//:"), ("//A//!N", "//A//!N"),
    (";polymer;solvent", "//*//;solvent"), (";!polymer", "//*//;!polymer"), (";*polymer", "//*//"),
    (";q<0.5;b>40", "//*//;q<0.5;b>40"), ("; q < 5 ", "//*//;q<5"), (";b=1e3", "//*//;b=1000"),
    (";q<0.1234567891", "//*//;q<0.123456789"),
    ("//A/*-5", "//A/-5./"), ("*-5", "//*//"), ("/1/A;q<1", "/1/A//;q<1"),
    ("/99/B/-5--1/", "/99/B/-5.--1./"),
])
def test_from_cid_reads_the_pieces_it_is_given(cid, canonical):
    selection = Sel.from_cid(cid)
    assert type(selection) is Sel
    assert selection.to_cid() == canonical


SYNTAX = "Invalid selection syntax"


@pytest.mark.parametrize("cid, message", [
    ("/1A/A", f"{SYNTAX} (at model number): /1A/A"),
    ("/x/A", f"{SYNTAX} (at model number): /x/A"),
    ("/99999999999/A", "CID sequence number out of representable range: 99999999999"),
    ("/ -2147483649", "CID sequence number out of representable range:  -2147483649"),
    ("/1/A/-99999999999999999999999/", "CID sequence number out of representable range: -99999999999999999999999"),
    ("/1/A!B", f'{SYNTAX} (\'!\' in a list) near "!B": /1/A!B'),
    ("/1/A/(AL.A)", f'{SYNTAX} (\'.\' in a list) near ".A)": /1/A/(AL.A)'),
    ("!*", f'{SYNTAX} (\'*\' in a list) near "*": !*'),
    ("(ALA", f"{SYNTAX} (no matching ')'): (ALA"),
    ("10:A", f"{SYNTAX} (at residue): 10:A"),
    ("//A//CA[C", f"{SYNTAX} (no matching ']'): //A//CA[C"),
    ("[Q]", f"{SYNTAX} (invalid element in [...]): [Q]"),
    ("//A//CA[Xx]", f"{SYNTAX} (invalid element in [...]): //A//CA[Xx]"),
    ("[Carbon]", f"{SYNTAX} in [...]: [Carbon]"), ("[C,]", f"{SYNTAX} in [...]: [C,]"),
    ("[]", f"{SYNTAX} in [...]: []"), ("[!]", f"{SYNTAX} in [...]: [!]"),
    (";fluffy", f"{SYNTAX} at fluffy: ;fluffy"), (";polymer,water", f"{SYNTAX} at water: ;polymer,water"),
    (";", f"{SYNTAX} at : ;"), ("A;;", f"{SYNTAX} at : A;;"), (";*", f"{SYNTAX} at : ;*"),
    ("/1/A;x<5", f'{SYNTAX} near "x<5": /1/A;x<5'),
    (";q x<5", f'{SYNTAX} near "x<5": ;q x<5'),
    (";q<", f'{SYNTAX} (expected number) near "": ;q<'),
    (";q<1e999", f'{SYNTAX} (expected number) near "1e999": ;q<1e999'),
    (";q<1e-999", f'{SYNTAX} (expected number) near "1e-999": ;q<1e-999'),
    (";q<5x", f'{SYNTAX} near "x": ;q<5x'),
    # The near part holds eight bytes; a character they cut reads as U+FFFD.
    ("/1/A!ééééé", f'{SYNTAX} (\'!\' in a list) near "!ééé\ufffd": /1/A!ééééé'),
])
def test_malformed_cid_texts_raise_their_exact_messages(cid, message):
    with pytest.raises(tarvex.BioSelectionParseError) as raised:
        Sel.from_cid(cid)
    assert str(raised.value) == message
    assert (raised.value.domain, raised.value.kind) == ("bio", "Parse")
    assert isinstance(raised.value, ValueError)


def test_selection_has_no_constructor_and_takes_only_str():
    with pytest.raises(TypeError):
        Sel()
    for value in [None, b"/1/A", 1, ["A"]]:
        with pytest.raises(TypeError, match="str"):
            Sel.from_cid(value)


def test_random_cid_texts_parse_or_fail_typed():
    """Texts made of the grammar's own characters never crash the parser, and
    a text that parses reads back from its canonical form to the same form
    (element brackets that name nothing or everything excepted)."""
    rng = random.Random(62)
    alphabet = "/*!;:[](),.-+<=> qbACNO0159xmetalsolvpy\0é"
    for _ in range(4000):
        text = "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 14)))
        try:
            canonical = Sel.from_cid(text).to_cid()
        except tarvex.BioSelectionParseError:
            continue
        if "[]" in canonical or "[!]" in canonical:
            continue
        assert Sel.from_cid(canonical).to_cid() == canonical, text


def test_huge_selections_parse_and_match():
    names = ",".join(f"C{i}" for i in range(200_000))
    selection = Sel.from_cid(f"//{names}//CA")
    assert selection.to_cid() == f"//{names}//CA"
    structure = S.from_pdb(models_text(2))
    assert structure.selected_atom_ids(selection) == []
    with pytest.raises(tarvex.BioSelectionParseError):
        Sel.from_cid("A" * 1_000_000 + "!")


# ---- applying selections ---------------------------------------------------------------

def brute_force_ids(structure, keep_atom, chain_name=None):
    ids = []
    for model in structure.models():
        for chain in model.chains():
            if chain_name is not None and chain.source().auth_chain_id() != chain_name:
                continue
            for residue in chain.residues():
                ids.extend(atom.id() for atom in residue.atoms() if keep_atom(atom, residue))
    return ids


@pytest.mark.parametrize("name", ["1crn.pdb", "1A8O.pdb"])
def test_selected_atom_ids_agree_with_walking_the_rows(name):
    structure = S.from_pdb(entry_text(name))
    assert structure.selected_atom_ids(Sel.from_cid("")) == list(range(structure.num_atoms()))
    ca = structure.selected_atom_ids(Sel.from_cid("//A//CA"))
    assert ca and ca == brute_force_ids(structure, lambda atom, _: atom.name() == "CA", "A")
    carbons = structure.selected_atom_ids(Sel.from_cid("[C]"))
    assert carbons == brute_force_ids(structure, lambda atom, _: atom.element_symbol() == "C")
    low = structure.selected_atom_ids(Sel.from_cid(";b<10"))
    assert low == brute_force_ids(structure, lambda atom, _: atom.b_iso() < 10)


def test_with_selection_copies_and_in_place_forms_isolate_views():
    structure = S.from_pdb(models_text(2))
    everything = structure.with_selection(Sel.from_cid("*"))
    assert everything is not structure and type(everything) is S
    assert everything.coordinates().positions == structure.coordinates().positions
    before = structure.coordinates()
    structure.translate_((1.0, 0.0, 0.0))
    assert everything.coordinates().positions == before.positions
    assert structure.coordinates().positions[0] == [before.positions[0][0] + 1.0, 2.0, 3.0]
    everything.translate_([0, 0, -3])
    assert structure.coordinates().positions[0][2] == 3.0

    picked = structure.with_selection(Sel.from_cid("/2/A//CA"))
    assert (picked.num_models(), picked.num_chains(), picked.num_atoms()) == (1, 1, 2)
    rows = structure.atoms()
    structure.retain_selection_(Sel.from_cid("/1/W"))
    assert structure.num_atoms() == 1 and len(rows) == 8
    moved = picked.with_translated_coordinates((0, 0, 0))
    assert moved.coordinates().positions == picked.coordinates().positions
    for offset in [(1, 2), (1, 2, 3, 4), "abc", None, (1, "x", 3)]:
        with pytest.raises((TypeError, ValueError)) as raised:
            picked.with_translated_coordinates(offset)
        assert "while processing 'offset'" in getattr(raised.value, "__notes__", [""])[0]


@pytest.mark.parametrize("cls", [S, P])
@pytest.mark.parametrize("offset, shown", [
    ((float("nan"), 0.0, 0.0), "nan"),
    ((0.0, float("inf"), 0.0), "inf"),
    ([0, 0, float("-inf")], "-inf"),
    ((1.0, float("nan"), float("inf")), "nan"),
])
def test_translation_refuses_non_finite_offsets(cls, offset, shown):
    structure = cls.from_pdb(models_text(1))

    def positions():
        plain = structure.as_bio_structure() if cls is P else structure
        return plain.coordinates().positions

    before = positions()
    for move in (structure.with_translated_coordinates, structure.translate_):
        with pytest.raises(ValueError) as raised:
            move(offset)
        assert str(raised.value) == f"expected finite numbers (got {shown})"
        assert raised.value.__notes__ == ["while processing 'offset'"]
        assert positions() == before
    # Large finite offsets still move the atoms.
    structure.translate_((1e300, -1e300, 0.0))
    assert positions()[0][:2] == [1e300, -1e300]


def test_selection_errors_and_arguments():
    structure = S.from_pdb(models_text(1))
    with pytest.raises(TypeError) as raised:
        structure.with_selection(None)
    assert str(raised.value) == "'None' is not an instance of 'BioSelection'"
    assert raised.value.__notes__ == ["while processing 'selection'"]
    for method in ["with_selection", "retain_selection_", "selected_atom_ids"]:
        with pytest.raises(TypeError):
            getattr(structure, method)("/1/A")


def test_protein_selection_and_translation_return_proteins():
    protein = P.from_pdb(models_text(2))
    assert (protein.num_models(), protein.num_chains(), protein.num_atoms()) == (2, 2, 6)
    kept = protein.with_selection(Sel.from_cid("/1"))
    assert type(kept) is P and kept.num_atoms() == 3
    moved = protein.with_translated_coordinates((0.5, 0, 0))
    assert type(moved) is P
    assert moved.as_bio_structure().coordinates().positions[0][0] == protein.as_bio_structure().coordinates().positions[0][0] + 0.5
    assert protein.selected_atom_ids(Sel.from_cid("//A//CA")) == [1, 2, 4, 5]
    protein.retain_selection_(Sel.from_cid("//A/2/"))
    protein.translate_((1, 1, 1))
    assert (protein.num_residues(), protein.num_atoms()) == (2, 2)
    assert kept.num_atoms() == 3


# ---- lookups ------------------------------------------------------------------------------

ALTLOC_TEXT = "".join([
    atom_line(1, " CA", "SER", "A", 1, 0, 0, 0, "C"),
    atom_line(2, " OG", "SER", "A", 1, 1, 0, 0, "O", altloc="A"),
    atom_line(3, " OG", "SER", "A", 1, 2, 0, 0, "O", altloc="B"),
    atom_line(4, " CB", "SER", "A", 1, 3, 0, 0, "C", altloc="B"),
    atom_line(5, " CB", "SER", "A", 1, 4, 0, 0, "C"),
]) + "END\n"


def test_find_atom_and_atom_by_altloc():
    structure = S.from_pdb(ALTLOC_TEXT)
    # Names compare as stored: a PDB atom name keeps its four columns.
    name = lambda text: tarvex.AtomName.from_ascii(text)
    label = tarvex.AltLocLabel
    request = tarvex.AltLocRequest
    carbon, oxygen = tarvex.Element.C, tarvex.Element.O
    found = lambda *args: (lambda row: None if row is None else row.id())(structure.find_atom(*args))
    assert found(0, name(b" OG "), request.Any, None) == 1
    assert found(0, name(b" OG "), request.Exact(label(ord("B"))), None) == 2
    assert found(0, name(b" OG "), request.Exact(None), None) is None
    assert found(0, name(b" CB "), request.Exact(label(ord("B"))), None) == 3
    assert found(0, name(b" CB "), request.Exact(None), None) == 4
    assert found(0, name(b" OG "), request.Any, carbon) is None
    assert found(0, name(b" OG "), request.Any, oxygen) == 1
    assert found(1, name(b" CA "), request.Any, None) is None
    assert found(2 ** 32 - 1, name(b" CA "), request.Any, None) is None
    # An atom without a label does not answer a request for one here.
    assert structure.atom_by_altloc(0, name(b" CB "), label(ord("B"))).id() == 3
    assert structure.atom_by_altloc(0, name(b" CB "), None).id() == 4
    assert structure.atom_by_altloc(0, name(b" CA "), None).id() == 0
    with pytest.raises(tarvex.BioStructureError) as raised:
        structure.atom_by_altloc(0, name(b" CA "), label(ord("A")))
    assert raised.value.kind == "AtomNotFound"
    with pytest.raises(tarvex.BioStructureError) as raised:
        structure.atom_by_altloc(1, name(b" CA "), None)
    assert (raised.value.kind, raised.value.table, raised.value.index, raised.value.table_len) == (
        "RowReferenceOutOfBounds", "residues", 1, 1)
    bad_calls = [
        (structure.find_atom, (-1, name(b" CA "), request.Any, None), OverflowError, "residue_id"),
        (structure.find_atom, (0, "CA", request.Any, None), TypeError, "name"),
        (structure.find_atom, (0, name(b" CA "), None, None), TypeError, "request"),
        (structure.find_atom, (0, name(b" CA "), request.Any, 6), TypeError, "element"),
        (structure.atom_by_altloc, (0, name(b" CA "), "A"), TypeError, "altloc"),
        (structure.atom_by_altloc, ("x", name(b" CA "), None), TypeError, "residue_id"),
    ]
    for method, args, error, argument in bad_calls:
        with pytest.raises(error) as raised:
            method(*args)
        assert raised.value.__notes__ == [f"while processing '{argument}'"]


def test_positions_residue_atoms_and_entities():
    structure = S.from_mmcif(entry_text("1A8O.cif"))
    count = structure.num_atoms()
    assert structure.atom_position(0) == structure.coordinates().positions[0]
    assert structure.atom_position(count) is None
    assert [row.id() for row in structure.residue_atoms(0)] == [row.id() for row in structure.residues()[0].atoms()]
    assert structure.residue_atoms(structure.num_residues()) is None
    entity = structure.entities()[0]
    assert structure.find_entity(entity.source().source_entity_id()).id() == 0
    assert structure.find_entity("no such entity") is None
    subchain = entity.subchains()[0]
    assert structure.find_entity_of_subchain(subchain).id() == 0
    assert structure.find_entity_of_subchain("") is None
    with pytest.raises(TypeError):
        structure.find_entity(1)


# ---- Protein readers ------------------------------------------------------------------------

def test_protein_readers_match_the_protein_view_of_the_structure_readers(tmp_path):
    pdb = entry_text("1crn.pdb")
    cif = entry_text("1A8O.cif")
    path = tmp_path / "entry.pdb"
    path.write_text(pdb)
    pairs = [
        (P.from_pdb(pdb), S.from_pdb(pdb)),
        (P.from_pdb_with_params(pdb, tarvex.BioPdbReadParams(ignore_ter=True)),
         S.from_pdb_with_params(pdb, tarvex.BioPdbReadParams(ignore_ter=True))),
        (P.from_mmcif(cif), S.from_mmcif(cif)),
        (P.from_text(cif), S.from_text(cif)),
        (P.from_text_with_params(pdb, tarvex.BioReadParams(source_name="x/1crn.pdb")),
         S.from_text_with_params(pdb, tarvex.BioReadParams(source_name="x/1crn.pdb"))),
        (P.read(path), S.read(path)),
        (P.read_with_format(str(path), "pdb"), S.read_with_format(str(path), "pdb")),
    ]
    for protein, structure in pairs:
        assert type(protein) is P
        view = structure.protein()
        assert repr(protein) == repr(view)
        assert protein.as_bio_structure().coordinates().positions == view.as_bio_structure().coordinates().positions


def test_protein_reader_failures_carry_the_structure_readers_errors(tmp_path):
    cases = [
        (lambda: P.from_pdb("ATOM  xxxxx\n"), "Pdb", tarvex.BioPdbReadError),
        (lambda: P.from_mmcif("data_x\nloop_\n"), "Mmcif", tarvex.BioMmcifReadError),
        (lambda: P.from_text(""), "Structure", tarvex.BioReadError),
        (lambda: P.read(tmp_path / "missing.pdb"), "Structure", OSError),
        (lambda: P.read_with_format(tmp_path / "x.txt", 5), "Structure", OSError),
    ]
    for call, kind, cause in cases:
        with pytest.raises(tarvex.ProteinReadError) as raised:
            call()
        error = raised.value
        assert isinstance(error, tarvex.BioReadError)
        assert (error.domain, error.kind) == ("bio", kind)
        assert isinstance(error.__cause__, cause)
        assert str(error) and str(error) in str(error.__cause__)
    with pytest.raises(TypeError):
        P.from_pdb(b"ATOM")
    with pytest.raises(TypeError):
        P.from_pdb_with_params("", tarvex.BioReadParams())


# ---- LigandRef -------------------------------------------------------------------------------

def test_ligand_ref_is_an_atom_or_an_implicit_hydrogen():
    hydrogen = tarvex.LigandRef()
    assert hydrogen.atom is None and hydrogen.is_implicit_hydrogen is True
    assert tarvex.LigandRef(None).is_implicit_hydrogen
    atom = tarvex.LigandRef(atom=3)
    assert atom.atom == 3 and atom.is_implicit_hydrogen is False
    assert tarvex.LigandRef(2 ** 64 - 1).atom == 2 ** 64 - 1
    for value, error in [(-1, OverflowError), (2 ** 64, OverflowError), ("3", TypeError), (1.0, TypeError)]:
        with pytest.raises(error) as raised:
            tarvex.LigandRef(value)
        assert raised.value.__notes__ == ["while processing 'atom'"]
    with pytest.raises(AttributeError):
        atom.atom = 4
