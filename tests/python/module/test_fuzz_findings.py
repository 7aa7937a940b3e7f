"""Inputs the fuzz targets (tests/fuzz) found to crash, hang, leak or break an
invariant, kept under tests/data/fuzz/<target>/ and read again the way the
target reads them: each must give a value or a typed tarvex error, and what
is read must write back and read again."""

import subprocess
import sys
from pathlib import Path

import pytest

import tarvex
from tarvex import Molecule, SdfRecordStream

FIXTURES = Path(__file__).resolve().parents[2] / "data" / "fuzz"

# Findings whose fix belongs to work under way elsewhere: file name to reason.
PENDING = {}


# Each reader returns what a successful read gives, or None when the read was
# refused with a typed error; the checks after the read run outside the
# refusal handling, so a write-back failure fails the test.
def refused(error):
    # A typed refusal of the module, never a bare Python error.
    assert type(error).__module__ == "tarvex", repr(error)


def smiles_round_trip(data, path):
    text = data.decode()
    try:
        molecule = Molecule.from_smiles(text)
    except ValueError as error:
        return refused(error)
    Molecule.from_smiles(molecule.to_smiles()).to_smiles()


# A read that ran for minutes: in a child process with a time limit.
SMILES_CHILD = """
import sys, tarvex
try:
    tarvex.Molecule.from_smiles(open(sys.argv[1], encoding="utf-8").read())
except ValueError as error:
    assert type(error).__module__ == "tarvex", repr(error)
"""


def cx_smiles_round_trip(data, path):
    text = data.decode()
    try:
        molecule = Molecule.from_smiles(text)
    except ValueError as error:
        return refused(error)
    Molecule.from_smiles(molecule.to_cx_smiles()).to_cx_smiles()


def smiles_read_in_time(data, path):
    try:
        child = subprocess.run([sys.executable, "-c", SMILES_CHILD, str(path)],
                               capture_output=True, timeout=10)
    except subprocess.TimeoutExpired:
        pytest.fail("the read runs for more than 10 s")
    assert child.returncode == 0, child.stderr.decode(errors="replace")[-2000:]


def cx_smarts_round_trip(data, path):
    params = tarvex.SmartsWriteParams()
    text = data.decode()
    try:
        graph = tarvex.parse_smarts(text)
    except ValueError as error:
        return refused(error)
    try:
        written = tarvex.write_cx_smarts(graph, params)
    except ValueError as error:
        # A query whose chiral centre is drawn on top of a neighbour has no
        # wedge direction: refused, as the writer is meant to.
        refused(error)
        assert "zero-length vector" in str(error), error
        return None
    tarvex.write_cx_smarts(tarvex.parse_smarts(written), params)


def smarts_round_trip(data, path):
    params = tarvex.SmartsWriteParams()
    try:
        graph = tarvex.parse_smarts(data.decode())
    except ValueError as error:
        return refused(error)
    tarvex.write_smarts(tarvex.parse_smarts(tarvex.write_smarts(graph, params)), params)


def replacement_read(data, path):
    """A table of "key<TAB>value" lines, then the text; the first byte picks
    SMARTS (odd) or SMILES (even)."""
    lines = data[1:].decode().split("\n")
    table = dict(line.split("\t", 1) for line in lines[:-1])
    try:
        if data[0] & 1:
            tarvex.parse_smarts_with_params(lines[-1], tarvex.SmartsParseParams(replacements=table))
        else:
            Molecule.from_smiles_with_params(lines[-1], tarvex.SmilesParseParams(replacements=table))
    except ValueError as error:
        refused(error)


def settings_round_trip(data, path):
    """The first byte modulo 5 picks the reader: the Morgan or torsion
    generator, or the Morgan, torsion or atom-pair parameters; settings read
    must write JSON that reads back to the same JSON."""
    generators = (tarvex.MorganFingerprintGenerator, tarvex.TopologicalTorsionFingerprintGenerator)
    kind = data[0] % 5
    if kind < 2:
        read = generators[kind].from_json
    else:
        read = (tarvex.MorganParams, tarvex.TopologicalTorsionParams, tarvex.AtomPairParams)[kind - 2]().with_json
    try:
        settings = read(data[1:].decode())
    except ValueError as error:
        return refused(error)
    try:
        written = settings.to_json()
    except ValueError as error:
        # A pattern whose tree holds an OR under an AND under an OR has no
        # SMARTS text: refused, as the SMARTS writer does.
        refused(error)
        assert "non-smartable query" in str(error), error
        return None
    assert read(written).to_json() == written


# The InChI library crashes on some text: the read runs in a child process,
# which must end normally.
INCHI_CHILD = """
import sys, tarvex
try:
    tarvex.Molecule.from_inchi(open(sys.argv[1], encoding="utf-8").read()).to_smiles()
except ValueError as error:
    assert type(error).__module__ == "tarvex", repr(error)
"""


def inchi_read(data, path):
    child = subprocess.run([sys.executable, "-c", INCHI_CHILD, str(path)], capture_output=True,
                           timeout=60)
    assert child.returncode == 0, child.stderr.decode(errors="replace")[-2000:]


def molfile_text(data):
    """The bytes as the molfile and mol2 targets read them: as UTF-8 when they are,
    else one character per byte (the module takes text only)."""
    try:
        return data.decode()
    except UnicodeDecodeError:
        return data.decode("latin-1")


def mol_block_round_trip(data, path):
    # Each molfile target writes back in the version it is named after.
    version = tarvex.SdfFormat.V3000 if path.parent.name == "molfile_v3000" else tarvex.SdfFormat.V2000
    params = tarvex.MolBlockWriteParams(format=version)
    try:
        molecule = Molecule.from_mol(molfile_text(data))
    except ValueError as error:
        return refused(error)
    try:
        written = molecule.to_mol_with_params(params)
    except ValueError as error:
        # An attachment-point label with white space inside has no V3000
        # form: refused by the writer, as it is meant to be.
        refused(error)
        assert "cannot be written as a V3000 SAP field" in str(error), error
        return None
    Molecule.from_mol(written).to_mol_with_params(params)


def xyz_round_trip(data, path):
    text = data.decode()
    try:
        molecule = Molecule.from_xyz_block(text)
    except ValueError as error:
        return refused(error)
    Molecule.from_xyz_block(molecule.to_xyz()).to_xyz()


def written_record_reads_again(text):
    # A query record refused as a molecule is the text saying it holds a
    # query, which the targets accept.
    try:
        Molecule.from_sdf(text)
    except tarvex.SdfError as error:
        assert error.kind == "QueryRecord", repr(error)


def sdf_stream(data, path):
    """Every record read or refused, each molecule read written back as an SD
    record that reads again, and the stream at its end after at most one call
    per line."""
    calls = 0
    stream = SdfRecordStream.open(str(path))
    while not stream.is_end():
        calls += 1
        assert calls <= data.count(b"\n") + 2, "the stream does not end"
        try:
            record = stream.next_record()
        except tarvex.SdfError as error:
            refused(error)
            continue
        if record is None:
            break
        try:
            molecule = record.molecule()
        except tarvex.SdfError as error:
            refused(error)
            continue
        written_record_reads_again(molecule.to_sdf())


def mol2_round_trip(data, path):
    try:
        molecule = Molecule.from_mol2(molfile_text(data))
    except ValueError as error:
        return refused(error)
    written_record_reads_again(molecule.to_mol())


def pdb_replayed_in_cpp(data, path):
    # The module has no structure reader yet: the C++ tests of the PDB writer
    # read these, write them back and read them again.
    pytest.skip("no PDB reader in the module; tests/cpp/bio replays PDB findings")


READERS = {
    "smiles": smiles_round_trip,
    "cx_smiles": cx_smiles_round_trip,
    "smarts": smarts_round_trip,
    "cx_smarts": cx_smarts_round_trip,
    "replacements": replacement_read,
    "fingerprint_settings": settings_round_trip,
    "inchi": inchi_read,
    "molfile_v2000": mol_block_round_trip,
    "molfile_v3000": mol_block_round_trip,
    "xyz": xyz_round_trip,
    "sdf": sdf_stream,
    "mol2": mol2_round_trip,
    "pdb": pdb_replayed_in_cpp,
}


def fixtures():
    found = []
    for path in sorted(FIXTURES.glob("*/*")):
        marks = []
        if path.name in PENDING:
            marks.append(pytest.mark.xfail(reason=PENDING[path.name], strict=True))
        found.append(pytest.param(path, id=f"{path.parent.name}/{path.name}", marks=marks))
    return found


@pytest.mark.parametrize("path", fixtures())
def test_fuzz_finding_reads_or_fails_typed(path):
    read = READERS[path.parent.name]
    if path.name in ("kekulize_search_runs_away.smi", "dummy_atoms_kekulize_retries_run_away.smi",
                     "dummy_ring_system_retries_bounded.smi",
                     "dummy_ring_system_retries_bounded_before_valence_error.smi"):
        read = smiles_read_in_time
    read(path.read_bytes(), path)


def test_growing_replacement_table_is_refused():
    # {"A": "B", "BB": "CAAB\tC\tC"} holds no key in any value, yet every pass
    # grows the text: it is refused like a cycle instead of running forever.
    params = tarvex.SmilesParseParams(replacements={"A": "B", "BB": "CAAB\tC\tC"})
    with pytest.raises(tarvex.SmilesError) as raised:
        Molecule.from_smiles_with_params("CAAB", params)
    assert str(raised.value) == ("SMILES parsing failed: SMILES replacements do not converge; "
                                 "cyclic key 'A' remains active")
    params = tarvex.SmilesParseParams(replacements={"A": "AB"})
    with pytest.raises(tarvex.SmilesError, match="cyclic key 'A'"):
        Molecule.from_smiles_with_params("A", params)
    # A long value over many occurrences is refused before the text is built.
    params = tarvex.SmilesParseParams(replacements={"{X}": "C" * 5000})
    with pytest.raises(tarvex.SmilesError, match="do not converge"):
        Molecule.from_smiles_with_params("{X}" * 300, params)
    params = tarvex.SmartsParseParams(replacements={"{X}": "C" * 5000})
    with pytest.raises(tarvex.SmartsParseError, match="SMARTS replacements do not converge"):
        tarvex.parse_smarts_with_params("{X}" * 300, params)
