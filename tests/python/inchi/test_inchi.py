"""InChI from Python: reading, writing, keys, parameter classes and errors."""

import threading

import pytest

import data_files
import tarvex

Molecule = tarvex.Molecule
DATA = data_files.DRUGS

ALANINE = "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1"


def test_reading_forms_agree():
    reference = Molecule.from_inchi(ALANINE).to_smiles()
    assert Molecule.from_inchi(ALANINE, sanitize=True, remove_hs=True).to_smiles() == reference
    assert Molecule.from_inchi(ALANINE.encode()).to_smiles() == reference
    assert Molecule.from_inchi(ALANINE, tarvex.InchiReadParams(), remove_hs=None).to_smiles() == reference
    assert Molecule.from_inchi_with_params(ALANINE, tarvex.InchiReadParams()).to_smiles() == reference
    assert Molecule.from_inchi(ALANINE).to_inchi() == ALANINE


def test_keeping_hydrogens_and_skipping_sanitization():
    deuterated = "InChI=1S/CH4O/c1-2/h2H,1H3/i1D3,2D"
    with_hs = Molecule.from_inchi(deuterated, remove_hs=False)
    assert "[2H]" in with_hs.to_smiles()
    assert with_hs.to_inchi() == deuterated
    raw = Molecule.from_inchi(deuterated, sanitize=False, remove_hs=True)
    assert raw.to_inchi() == deuterated


def test_reading_argument_errors():
    with pytest.raises(TypeError, match="expected str or UTF-8 bytes"):
        Molecule.from_inchi(42)
    with pytest.raises(UnicodeDecodeError):
        Molecule.from_inchi(b"\xff")
    with pytest.raises(TypeError, match="params and keyword options are mutually exclusive"):
        Molecule.from_inchi(ALANINE, tarvex.InchiReadParams(), remove_hs=True)
    with pytest.raises(TypeError):
        Molecule.from_inchi(ALANINE, tarvex.InchiWriteParams())
    with pytest.raises(TypeError):
        Molecule.from_inchi(ALANINE, sanitize=1)
    with pytest.raises(TypeError):
        Molecule.from_inchi_with_params(ALANINE, None)


def test_writing_forms_agree():
    molecule = Molecule.from_smiles("C[C@@H](C(=O)O)N")
    assert molecule.to_inchi() == ALANINE
    assert molecule.to_inchi(options="") == ALANINE
    assert molecule.to_inchi(tarvex.InchiWriteParams()) == ALANINE
    assert molecule.to_inchi_with_params(tarvex.InchiWriteParams()) == ALANINE
    key = molecule.to_inchi_key()
    assert key == tarvex.inchi_to_key(ALANINE) == "QNAYBMKLOCPYGJ-REOHCLBHSA-N"
    assert molecule.to_inchi_key_with_params(tarvex.InchiWriteParams("")) == key
    fixed = molecule.to_inchi(options="/FixedH")
    assert fixed.startswith("InChI=1/") and "/f" in fixed
    assert molecule.to_inchi(tarvex.InchiWriteParams("-FixedH")) == fixed
    with pytest.raises(TypeError, match="params and options are mutually exclusive"):
        molecule.to_inchi(tarvex.InchiWriteParams(), options="")
    with pytest.raises(TypeError):
        molecule.to_inchi_key(options=3)


def test_same_inchi_in_any_atom_order():
    forms = ["OC(=O)[C@@H](N)C", "N[C@@H](C)C(O)=O", "C[C@H](N)C(O)=O"]
    assert {Molecule.from_smiles(s).to_inchi() for s in forms} == {ALANINE}


def test_key_of_text_that_is_no_inchi():
    with pytest.raises(tarvex.InchiError) as raised:
        tarvex.inchi_to_key("CCO")
    error = raised.value
    assert isinstance(error, ValueError)
    assert str(error) == "inchi_to_key failed (InvalidInput): the InChI engine returned no identifier"
    assert error.kind == tarvex.InchiErrorKind.InvalidInput
    assert error.operation == "inchi_to_key"
    assert error.domain == "inchi"
    assert "in generating InChI Key" in error.diagnostic
    with pytest.raises(tarvex.InchiError):
        tarvex.inchi_to_key("")
    with pytest.raises(TypeError, match="expected str or UTF-8 bytes"):
        tarvex.inchi_to_key(None)


@pytest.mark.parametrize("text, refused_by", [
    ("", "inchi_Ret_"), ("CCO", "inchi_Ret_"), ("InChI=1S/", "inchi_Ret_"),
    # More atoms than the library numbers: refused before it reads the text.
    ("InChI=1S/" + "C" * 200000, "refused before the InChI library read it"),
])
def test_text_the_library_rejects(text, refused_by):
    with pytest.raises(tarvex.InchiError) as raised:
        Molecule.from_inchi(text)
    error = raised.value
    assert error.kind == tarvex.InchiErrorKind.InvalidInput
    assert error.operation == "from_inchi"
    assert error.detail
    assert error.diagnostic.startswith(refused_by)


def test_molecules_the_library_rejects():
    with pytest.raises(tarvex.InchiError) as raised:
        Molecule.from_smiles("C" * 1100).to_inchi()
    assert raised.value.detail == "the InChI engine returned no identifier"
    assert "Too many atoms" in raised.value.diagnostic
    with pytest.raises(tarvex.InchiError) as raised:
        Molecule.from_smiles("*C").to_inchi_key()
    assert raised.value.operation == "to_inchi_key"
    assert "Unknown element" in raised.value.diagnostic


# Cisplatin and the metal complexes of the drug set whose ligand bonds the
# SMILES reader makes dative: the library gets single bonds, which the
# standard InChI disconnects from the metal.
@pytest.mark.parametrize("row, smiles, key", [
    ("cisplatin", "[NH3][Pt]([NH3])(Cl)Cl", "LXZZYRPGZAFOLE-UHFFFAOYSA-L"),
    ("dbrow_00117", "O=C1[O-][Gd+3]234567[O]=C(C[N]2(CC[N]3(CC([O-]4)=O)CC[N]5(CC(=[O]6)NC)CC(=O)[O-]7)C1)NC",
     "HZHFFEYYPYZMNU-UHFFFAOYSA-K"),
    ("dbrow_00413", "[H][N]1([H])[C@@H]2CCCC[C@H]2[N]([H])([H])[Pt]11OC(=O)C(=O)O1",
     "ZROHGHOFXNOHSO-BNTLRKBRSA-L"),
    ("dbrow_01927", "CC1=CC2=CC3=[N+]4C(=Cc5c(CCC(O)=O)c(C)c6C=C7C(C)=CC8=[N+]7[Co+3]4([N-]2C1=C8)[n-]56)C(CCC(O)=O)=C3C",
     "DJQRQPGDNFWONY-UHFFFAOYSA-L"),
    ("dbrow_02448", r"CN1C(=O)N(C=C\C1=N/C(N)=O)[C@@H]1S[C@@H]([C@@H](O)[C@@H](NC(=O)[C@@H](CO)NC(=O)[C@H]2CCCN3O[Fe]456(ON(CCC[C@H](N)C(=O)N[C@@H](CCCN(O4)C(C)=[O]5)C(=O)N2)C(C)=[O]6)[O]=C3C)C(O)=O)[C@H](O)[C@H]1O",
     "RQZRKFJHRUDTLB-VPDFUAHVSA-N"),
    ("dbrow_03240", "CC1=[O][Fe]2345ON1CCC[C@H]1NC(=O)CNC(=O)[C@H](CO)NC(=O)CNC(=O)[C@@H](CCCN(O2)C(C)=[O]3)NC(=O)[C@@H](CCCN(O4)C(C)=[O]5)NC1=O",
     "FNBCUYMSQPYITB-WESVPMFNSA-N"),
    ("dbrow_03762", "[Ta]1234567[Br][Ta]1189%10%11[Br][Ta]2112%12%13%14([Ta]33([Br]4)([Br]1)[Ta]821([Br][Ta]5931([Br]%12)([Br]6)[Br]%10)([Br]%13)([Br]%14)[Br]%11)[Br]7",
     "CJVLLWDZYINSDB-UHFFFAOYSA-N"),
    ("dbrow_04016", "CCc1c(C)c2C=C3C(C)=C(CCC(O)=O)C4=[N+]3[Fe@+3]35[N-]6C(=CC7=[N+]3C(=Cc1[n-]25)[C@](C)(CC)C7=O)C(C)=C(CCC(O)=O)C6=C4",
     "CEDOLUHVCPEVRI-GXUZKUJRSA-L"),
    ("dbrow_07227", "[H][N]([H])([H])[Pt]1(OCC(=O)O1)[N]([H])([H])[H]",
     "GYAVMUDJCHAASE-UHFFFAOYSA-M"),
])
def test_complexes_with_dative_bonds_have_identifiers(row, smiles, key):
    molecule = Molecule.from_smiles(smiles)
    assert any(bond.order_name() == "DATIVE" for bond in molecule.bonds())
    inchi = molecule.to_inchi()
    assert molecule.to_inchi_key() == key == tarvex.inchi_to_key(inchi)
    assert inchi.startswith("InChI=1S/")


def test_failures_leave_the_molecule_unchanged():
    molecule = Molecule.from_smiles("*C")
    before = molecule.to_smiles()
    with pytest.raises(tarvex.InchiError):
        molecule.to_inchi()
    assert molecule.to_smiles() == before


def test_read_params_class():
    params = tarvex.InchiReadParams(False)
    assert params.sanitize is False and params.remove_hs is True
    with pytest.raises(TypeError) as raised:
        tarvex.InchiReadParams(sanitize=1)
    assert raised.value.__notes__ == ["while processing 'sanitize'"]
    params.remove_hs = False
    assert params.remove_hs is False
    assert tarvex.InchiReadParams.__text_signature__ == "(sanitize=True, remove_hs=True)"
    assert "Writable configuration for InChI parsing" in tarvex.InchiReadParams.__doc__


def test_write_params_class():
    assert tarvex.InchiWriteParams().options == ""
    params = tarvex.InchiWriteParams("/FixedH /SUU")
    assert params.options == "/FixedH /SUU"
    with pytest.raises(TypeError):
        params.options = None
    assert params.options == "/FixedH /SUU"
    with pytest.raises(TypeError):
        tarvex.InchiWriteParams(None)
    p, q = tarvex.InchiWriteParams("a"), tarvex.InchiWriteParams("b")
    p._configuration_replace(q)
    assert (p.options, q.options) == ("b", "a")
    p._configuration_replace(p)
    assert p.options == "b"


def test_error_kind_class():
    kind = tarvex.InchiErrorKind
    assert kind.Toolkit is kind.Toolkit
    assert int(kind.Toolkit) == 5 and kind.Toolkit == 5
    assert kind.InvalidInput == 2 and kind.InvalidInput != kind.Toolkit
    assert repr(kind.SourcePort) == "InchiErrorKind.SourcePort"
    assert kind._enum_string_values[3] == ("invalid_source_output", kind.InvalidSourceOutput)
    with pytest.raises(TypeError):
        kind.Toolkit < 6
    with pytest.raises(TypeError):
        kind()


def test_threads_share_the_library():
    smiles = ["CCO", "C[C@@H](C(=O)O)N", "C/C=C/C", "c1ccccc1O", "CC(=O)[O-]"]
    expected = [Molecule.from_smiles(s).to_inchi_key() for s in smiles]
    results = []

    def work():
        keys = [Molecule.from_inchi(Molecule.from_smiles(s).to_inchi()).to_inchi_key() for s in smiles]
        results.append(keys)

    threads = [threading.Thread(target=work) for _ in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 6


def test_drug_keys_match_keys_of_their_inchi():
    lines = DATA.read_text().splitlines()[::25]
    checked = 0
    for line in lines:
        try:
            molecule = Molecule.from_smiles(line.split("\t")[0])
            inchi = molecule.to_inchi()
        except (tarvex.SmilesError, tarvex.InchiError):
            continue
        assert molecule.to_inchi_key() == tarvex.inchi_to_key(inchi)
        checked += 1
    assert checked > 250


@pytest.mark.parametrize("text", [
    "InChI=1S/CH4O/c19/h2H,1H3",
    "InChI=1S/CH4O./c1-2/h2H,1H3/i1D3,2D",
    "InChI=1S/C4H8.c1-3-4-2/h3-4H,1-2H3/b4-3+",
])
def test_damaged_text_the_library_would_not_survive(text):
    with pytest.raises(tarvex.InchiError) as raised:
        Molecule.from_inchi(text)
    assert raised.value.kind == tarvex.InchiErrorKind.InvalidInput
    assert raised.value.diagnostic == "refused before the InChI library read it"


@pytest.mark.parametrize("text, detail", [
    ("InChI=1S/FH.Na/h1H;/q;+1/p-111111",
     "layer /p holds proton count 111111, beyond the atom count 3 of the formula"),
    ("InChI=1S/FH.Na/h1H;/q;+1/p-1111111",
     "layer /p holds proton count 1111111, beyond the atom count 3 of the formula"),
    ("InChI=1S/CH4/h1H65540", "layer /h holds hydrogen count 65540, more than 127"),
    ("InChI=1S/Na/q+200",
     "layer /q holds charge 200 for component 1, more than 127 times its atom count 1"),
    ("InChI=1S/2CH4/h65538*1H4", "layer /h names more components than the formula"),
])
def test_layer_numbers_the_library_would_wrap(text, detail):
    with pytest.raises(tarvex.InchiError) as raised:
        Molecule.from_inchi(text)
    assert raised.value.kind == tarvex.InchiErrorKind.InvalidInput
    assert raised.value.diagnostic == "refused before the InChI library read it"
    assert raised.value.detail == detail
