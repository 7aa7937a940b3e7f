"""Molecule.from_orvane against a small stand-in of Orvane molecules: objects
that answer the accessors the conversion calls, built from tarvex's own views.
The Orvane package itself is not installed; the stand-in module takes its
place in sys.modules where a test needs the import to succeed."""

import sys
import types

import pytest

import tarvex


class Point:
    def __init__(self, x, y, z):
        self.x, self.y, self.z = x, y, z


class StandInAtom:
    def __init__(self, **fields):
        self.fields = dict(atomic_num=6, formal_charge=0, explicit_hs=0, no_implicit=False,
                           chiral_tag=0, aromatic=False, radicals=0, hybridization=0, isotope=0,
                           map_num=0)
        self.fields.update(fields)

    def GetAtomicNum(self): return self.fields["atomic_num"]
    def GetFormalCharge(self): return self.fields["formal_charge"]
    def GetNumExplicitHs(self): return self.fields["explicit_hs"]
    def GetNoImplicit(self): return self.fields["no_implicit"]
    def GetChiralTag(self): return self.fields["chiral_tag"]
    def GetIsAromatic(self): return self.fields["aromatic"]
    def GetNumRadicalElectrons(self): return self.fields["radicals"]
    def GetHybridization(self): return self.fields["hybridization"]
    def GetIsotope(self): return self.fields["isotope"]
    def GetAtomMapNum(self): return self.fields["map_num"]


class StandInBond:
    def __init__(self, begin, end, **fields):
        self.fields = dict(begin=begin, end=end, order=1, aromatic=False, direction=0, stereo=0,
                           stereo_atoms=[])
        self.fields.update(fields)

    def GetBeginAtomIdx(self): return self.fields["begin"]
    def GetEndAtomIdx(self): return self.fields["end"]
    def GetBondType(self): return self.fields["order"]
    def GetIsAromatic(self): return self.fields["aromatic"]
    def GetBondDir(self): return self.fields["direction"]
    def GetStereo(self): return self.fields["stereo"]
    def GetStereoAtoms(self): return self.fields["stereo_atoms"]


class StandInConformer:
    def __init__(self, points, is_3d=True):
        self.points, self.is_3d = points, is_3d

    def Is3D(self): return self.is_3d
    def GetAtomPosition(self, index): return Point(*self.points[index])


class StandInMolecule:
    def __init__(self, atoms, bonds, conformers=()):
        self.atoms, self.bonds, self.conformers = atoms, bonds, list(conformers)

    def GetNumAtoms(self): return len(self.atoms)
    def GetNumBonds(self): return len(self.bonds)
    def GetAtomWithIdx(self, index): return self.atoms[index]
    def GetBondWithIdx(self, index): return self.bonds[index]
    def GetConformers(self): return self.conformers


def stand_in_of(molecule):
    """A stand-in holding what tarvex's views report of `molecule`."""
    atoms = [StandInAtom(atomic_num=a.atomic_number(), formal_charge=a.formal_charge(),
                         explicit_hs=a.explicit_hydrogens(), no_implicit=a.no_implicit(),
                         chiral_tag=a.chiral_tag(), aromatic=a.is_aromatic(),
                         radicals=a.radical_electrons(), hybridization=a.hybridization(),
                         isotope=a.isotope() or 0, map_num=a.atom_map() or 0)
             for a in molecule.atoms()]
    bonds = [StandInBond(b.begin(), b.end(), order=b.order(), aromatic=b.is_aromatic(),
                         direction=b.direction(), stereo=b.stereo(),
                         stereo_atoms=b.stereo_atoms() or [])
             for b in molecule.bonds()]
    return StandInMolecule(atoms, bonds)


@pytest.fixture
def orvane(monkeypatch):
    package = types.ModuleType("orvane")
    package.Chem = types.ModuleType("orvane.Chem")
    monkeypatch.setitem(sys.modules, "orvane", package)
    monkeypatch.setitem(sys.modules, "orvane.Chem", package.Chem)


def convert_error(source, **keywords):
    with pytest.raises(ValueError) as raised:
        tarvex.Molecule.from_orvane(source, **keywords)
    return str(raised.value)


def test_the_package_must_be_importable(monkeypatch):
    monkeypatch.setitem(sys.modules, "orvane", None)
    message = convert_error(StandInMolecule([], []))
    assert message.startswith("Molecule.from_orvane requires orvane to be installed and "
                              "importable: ModuleNotFoundError")


@pytest.mark.usefixtures("orvane")
@pytest.mark.parametrize("smiles", ["c1ccccc1C(=O)[O-].[Na+]", "C[C@H](N)C(=O)O",
                                    "[13CH3:7]/C=C/[NH3+]", "[*]CC#N"])
def test_round_trip_through_the_stand_in(smiles):
    molecule = tarvex.Molecule.from_smiles(smiles)
    converted = tarvex.Molecule.from_orvane(stand_in_of(molecule), sanitize=True)
    assert converted.to_smiles() == molecule.to_smiles()
    as_read = tarvex.Molecule.from_orvane(stand_in_of(molecule), sanitize=False)
    assert [repr(a) for a in as_read.atoms()] == [repr(a) for a in molecule.atoms()]
    assert [repr(b) for b in as_read.bonds()] == [repr(b) for b in molecule.bonds()]
    with pytest.raises(tarvex.ValenceError):
        as_read.atom_metadata(False)  # no derived state
    prepared = tarvex.Molecule.from_orvane(stand_in_of(molecule))
    assert [m.total_hydrogens() for m in prepared.atom_metadata(False)] == \
        [a.total_hydrogens() for a in molecule.atoms()]


@pytest.mark.usefixtures("orvane")
def test_fields_and_conformers():
    atoms = [StandInAtom(atomic_num=0), StandInAtom(isotope=13, map_num=7), StandInAtom()]
    bonds = [StandInBond(0, 1), StandInBond(1, 2)]
    points = [(0, 0, 0), (1.5, 0, 0), (3, 0, 0)]
    conformers = [StandInConformer(points, is_3d=False), StandInConformer(points),
                  StandInConformer([(0, 0, 1)] * 3)]
    molecule = tarvex.Molecule.from_orvane(StandInMolecule(atoms, bonds, conformers),
                                           sanitize=False)
    dummy, labelled, plain = molecule.atoms()
    assert dummy.atomic_number() == 0 and plain.isotope() is None and plain.atom_map() is None
    assert (labelled.isotope(), labelled.atom_map()) == (13, 7)
    stored = molecule.to_builder().coordinates()
    assert stored.conformers_2d == []
    assert [c.id() for c in stored.conformers_3d] == [0, 1]
    assert stored.conformers_3d[0].coordinates()[1].tolist() == [1.5, 0.0, 0.0]
    only_2d = tarvex.Molecule.from_orvane(
        StandInMolecule(atoms, bonds, [StandInConformer(points, is_3d=False)]))
    assert only_2d.to_builder().coordinates().conformers_3d == []


FAILURES = [
    (dict(atomic_num=119), "from_orvane atom 1 unsupported atomic number 119"),
    (dict(formal_charge=200), "from_orvane failed extracting result from GetFormalCharge: "
                              "OverflowError: out of range integral type conversion attempted"),
    (dict(chiral_tag=9), "from_orvane unsupported GetChiralTag code 9"),
    (dict(hybridization=-1), "from_orvane unsupported GetHybridization code -1"),
    (dict(no_implicit=1), "from_orvane failed extracting result from GetNoImplicit: TypeError: "
                          "'int' object is not an instance of 'bool'"),
    (dict(isotope=-1), "from_orvane failed extracting result from GetIsotope: OverflowError: "
                       "out of range integral type conversion attempted"),
    (dict(map_num="7"), "from_orvane failed extracting result from GetAtomMapNum: TypeError: "),
]


@pytest.mark.usefixtures("orvane")
@pytest.mark.parametrize("fields, message", FAILURES)
def test_atom_failures(fields, message):
    source = StandInMolecule([StandInAtom(), StandInAtom(**fields)], [])
    assert convert_error(source).startswith(message)


BOND_FAILURES = [
    (dict(begin=0, end=5), "from_orvane bond 0 atom index out of range: 0-5"),
    (dict(order=22), "from_orvane unsupported GetBondType code 22"),
    (dict(direction=7), "from_orvane unsupported GetBondDir code 7"),
    (dict(stereo=-3), "from_orvane unsupported GetStereo code -3"),
    (dict(stereo_atoms=(0,)), "from_orvane bond 0 requires zero or two stereo atoms"),
    (dict(stereo_atoms="ab"), "from_orvane failed extracting result from GetStereoAtoms: "
                              "TypeError: Can't extract `str` to `Vec`"),
    (dict(begin=-1), "from_orvane failed extracting result from GetBeginAtomIdx: OverflowError"),
]


@pytest.mark.usefixtures("orvane")
@pytest.mark.parametrize("fields, message", BOND_FAILURES)
def test_bond_failures(fields, message):
    fields = dict(dict(begin=0, end=1), **fields)
    begin, end = fields.pop("begin"), fields.pop("end")
    source = StandInMolecule([StandInAtom(), StandInAtom()], [StandInBond(begin, end, **fields)])
    assert convert_error(source).startswith(message)


@pytest.mark.usefixtures("orvane")
def test_call_and_reading_failures():
    assert convert_error(object()).startswith(
        "from_orvane failed calling GetNumAtoms: AttributeError: ")
    lying = StandInMolecule([StandInAtom()], [])
    lying.GetNumAtoms = lambda: 10**15  # answers for atoms it does not have
    assert convert_error(lying).startswith("from_orvane failed calling GetAtomWithIdx: IndexError")
    bad_point = StandInMolecule([StandInAtom()], [], [StandInConformer([("1.0", 0, 0)])])
    assert convert_error(bad_point).startswith("from_orvane failed reading coordinate x: TypeError")
    class NoZ:
        x = y = 0.0
    no_z = StandInMolecule([StandInAtom()], [], [StandInConformer([(0, 0, 0)])])
    no_z.conformers[0].GetAtomPosition = lambda index: NoZ()
    assert convert_error(no_z).startswith("from_orvane failed reading coordinate z: AttributeError")
    not_finite = StandInMolecule([StandInAtom()], [], [StandInConformer([(0, float("nan"), 0)])])
    with pytest.raises(tarvex.OperationError):
        tarvex.Molecule.from_orvane(not_finite)

    class Broken:
        def __iter__(self):
            raise KeyError("conformers")
    broken = StandInMolecule([StandInAtom()], [])
    broken.conformers = Broken()
    with pytest.raises(KeyError):
        tarvex.Molecule.from_orvane(broken)
    with pytest.raises(TypeError) as raised:
        tarvex.Molecule.from_orvane(StandInMolecule([], []), sanitize=1)
    assert raised.value.__notes__ == ["while processing 'sanitize'"]


class Interrupted:
    """A Ctrl-C handled while the conversion runs Python code."""
    def __init__(self, *arguments):
        raise KeyboardInterrupt

    def __index__(self):
        raise KeyboardInterrupt

    def __getattr__(self, name):
        raise KeyboardInterrupt


def interrupted_at(place):
    molecule = StandInMolecule([StandInAtom()], [], [StandInConformer([(0, 0, 0)])])
    if place == "call":
        molecule.GetNumAtoms = Interrupted
    elif place == "answer":
        molecule.atoms[0].GetAtomicNum = lambda: Interrupted.__new__(Interrupted)
    else:
        molecule.conformers[0].GetAtomPosition = lambda index: Interrupted.__new__(Interrupted)
    return molecule


@pytest.mark.usefixtures("orvane")
@pytest.mark.parametrize("place", ["call", "answer", "coordinate"])
def test_ctrl_c_during_the_conversion_raises_keyboard_interrupt(place):
    with pytest.raises(KeyboardInterrupt):
        tarvex.Molecule.from_orvane(interrupted_at(place))


def test_ctrl_c_during_the_import_raises_keyboard_interrupt(monkeypatch):
    class Finder:
        def find_spec(self, name, path=None, target=None):
            if name.partition(".")[0] == "orvane":
                raise KeyboardInterrupt
            return None

    monkeypatch.delitem(sys.modules, "orvane", raising=False)
    monkeypatch.delitem(sys.modules, "orvane.Chem", raising=False)
    monkeypatch.setattr(sys, "meta_path", [Finder(), *sys.meta_path])
    with pytest.raises(KeyboardInterrupt):
        tarvex.Molecule.from_orvane(StandInMolecule([], []))


@pytest.mark.usefixtures("orvane")
def test_rejected_chemistry_raises_operation_errors():
    pentavalent = StandInMolecule([StandInAtom() for _ in range(6)],
                                  [StandInBond(0, i) for i in range(1, 6)])
    assert tarvex.Molecule.from_orvane(pentavalent, sanitize=False).num_atoms() == 6
    for sanitize in (None, True):
        with pytest.raises(tarvex.OperationError):
            tarvex.Molecule.from_orvane(pentavalent, sanitize=sanitize)
    duplicate = StandInMolecule([StandInAtom(), StandInAtom()],
                                [StandInBond(0, 1), StandInBond(1, 0)])
    with pytest.raises(tarvex.OperationError) as raised:
        tarvex.Molecule.from_orvane(duplicate)
    assert raised.value.kind == "InvalidTopology"
    far_stereo = StandInMolecule([StandInAtom(), StandInAtom()],
                                 [StandInBond(0, 1, stereo_atoms=(0, 9))])
    with pytest.raises(tarvex.OperationError):
        tarvex.Molecule.from_orvane(far_stereo)


def test_text_arguments_as_str_or_utf8_bytes():
    assert tarvex.Molecule.from_smiles(b"CCO").to_smiles() == "CCO"
    with pytest.raises(UnicodeDecodeError) as raised:
        tarvex.Molecule.from_smiles(b"\xff")
    assert raised.value.__notes__[-1].startswith("while processing")
    for value in (bytearray(b"CCO"), 5, None):
        with pytest.raises(TypeError) as raised:
            tarvex.Molecule.from_smiles(value)
        assert str(raised.value) == "expected str or UTF-8 bytes"

    class Text(str):
        pass
    assert tarvex.Molecule.from_smiles(Text("CCO")).to_smiles() == "CCO"


def test_bytes_whose_decode_gives_no_str_are_refused():
    class Odd(bytes):
        def decode(self, *arguments):
            return 42
    with pytest.raises(TypeError) as raised:
        tarvex.Molecule.from_smiles(Odd(b"CCO"))
    assert str(raised.value) == "'int' object is not an instance of 'str'"
