"""The binary archive from Python: to_binary, from_binary, pickling and copying,
molecules crossing process boundaries, and damaged or hostile archive bytes."""

import copy
import math
import multiprocessing
import pickle
import random

import numpy as np
import pytest

import tarvex

import data_files

Molecule = tarvex.Molecule
DATA = data_files.DRUGS


def drug_smiles(stride=1):
    lines = DATA.read_text().splitlines()
    return [line.split("\t")[0] for line in lines[::stride] if line]


def read(smiles):
    try:
        return Molecule.from_smiles(smiles)
    except tarvex.SmilesError:
        return None


def drugs(stride=1):
    return [m for m in map(read, drug_smiles(stride)) if m is not None]


def test_drug_set_round_trips_through_bytes_and_every_pickle_protocol():
    molecules = drugs()
    assert len(molecules) > 7000
    for number, molecule in enumerate(molecules):
        data = molecule.to_binary()
        back = Molecule.from_binary(data)
        assert back.to_binary() == data
        assert back.to_smiles() == molecule.to_smiles()
        assert tarvex._molecule_from_binary(data).to_binary() == data
        protocol = number % (pickle.HIGHEST_PROTOCOL + 1)
        assert pickle.loads(pickle.dumps(molecule, protocol=protocol)).to_binary() == data


def test_molecules_with_hydrogens_round_trip():
    for molecule in drugs(stride=11):
        with_hs = molecule.with_hydrogens()
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            back = pickle.loads(pickle.dumps(with_hs, protocol=protocol))
            assert back.to_binary() == with_hs.to_binary()
            assert back.num_atoms() == with_hs.num_atoms()
            assert back.to_smiles() == with_hs.to_smiles()


ATOM_FACTS = ("atomic_number", "formal_charge", "isotope", "atom_map", "chiral_tag_name",
              "hybridization", "is_aromatic", "no_implicit", "explicit_hydrogens",
              "radical_electrons", "implicit_hydrogens", "total_valence")
BOND_FACTS = ("begin", "end", "order_name", "direction_name", "stereo_name", "stereo_atoms",
              "is_aromatic", "is_conjugated")


def value_of(value):
    """The payload of a property value (its kind alone for a text list, which
    Python reads no other way)."""
    kind = str(value.kind()).rsplit(".", 1)[-1]
    accessor = {"String": "as_string", "Int": "as_int", "UInt": "as_uint",
                "IntVector": "as_int_vector", "Double": "as_double", "Bool": "as_bool"}.get(kind)
    return kind, getattr(value, accessor)() if accessor else None


def facts(molecule):
    """What Python sees of a molecule, as plain values that compare by content."""
    properties = molecule.properties()
    return {
        "atoms": [tuple(str(getattr(a, name)()) for name in ATOM_FACTS) for a in molecule.atoms()],
        "bonds": [tuple(str(getattr(b, name)()) for name in BOND_FACTS) for b in molecule.bonds()],
        "atom property": [molecule.atom_property(i, "tag") if i % 5 == 0 else None
                          for i in range(molecule.num_atoms())],
        "name": properties.name(),
        "props": {k: value_of(v) for k, v in properties.props().items()},
        "sd data": properties.sdf_data_fields(),
        "substance groups": len(molecule.topology().substance_groups),
        "2d": None if molecule.coordinates_2d() is None else molecule.coordinates_2d().tolist(),
        "smiles": molecule.to_smiles(),
    }


def enriched(molecule):
    """The molecule with a 3D conformer, a 2D conformer, atom and molecule
    properties, SD data, a substance group and its ring families."""
    builder = molecule.to_builder()
    builder.add_3d_conformer([(1.5 * math.cos(i), 1.5 * math.sin(i), 0.37 * i)
                              for i in range(molecule.num_atoms())])
    builder.add_substance_group(tarvex.SubstanceGroup.new(tarvex.SubstanceGroupId.new(0),
                                                          tarvex.SubstanceGroupKind.Generic("G")))
    builder = builder.with_name("drug").with_property("source", "bank").with_sdf_data_field("ID", "7")
    built = builder.build()
    for index in range(0, built.num_atoms(), 5):
        built = built.with_atom_property(index, "tag", index)
    return built.with_2d_coordinates().with_assigned_ring_families()


def test_enriched_molecules_round_trip_with_their_whole_state():
    for molecule in drugs(stride=29):
        for source in (enriched(molecule), enriched(molecule.with_hydrogens())):
            data = source.to_binary()
            expected = facts(source)
            assert expected["2d"] is not None and expected["substance groups"] == 1
            for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
                back = pickle.loads(pickle.dumps(source, protocol=protocol))
                assert back.to_binary() == data
                assert facts(back) == expected
            assert np.array_equal(Molecule.from_binary(data).coordinates_2d(),
                                  source.coordinates_2d())


def test_archive_bytes_are_deterministic():
    for smiles in ("C[C@H](N)C(=O)O", "c1ccc2ccccc2c1", "[Na+].[Cl-]", ""):
        first = Molecule.from_smiles(smiles).to_binary()
        assert Molecule.from_smiles(smiles).to_binary() == first
        assert first.startswith(b"NIVLAR\x00\x00\x02\x00\x00\x00\x03\x00")


def test_copies_are_independent_values():
    molecule = Molecule.from_smiles("c1ccccc1O")
    for duplicate in (copy.copy(molecule), copy.deepcopy(molecule)):
        assert duplicate is not molecule
        assert duplicate.to_binary() == molecule.to_binary()
        duplicate.add_hydrogens_()
        assert duplicate.num_atoms() == 13
        assert molecule.num_atoms() == 7


def test_reduction_values():
    molecule = Molecule.from_smiles("CCO")
    function, arguments = molecule.__reduce__()
    assert function is tarvex._molecule_from_binary
    assert arguments == (molecule.to_binary(),)
    for protocol in (0, 2, 5, -1, True):
        assert molecule.__reduce_ex__(protocol) == (function, arguments)
    with pytest.raises(TypeError):
        molecule.__reduce_ex__(2.0)
    with pytest.raises(TypeError):
        molecule.__reduce_ex__("2")


@pytest.mark.parametrize("value", [bytearray(b"NIVLAR"), memoryview(b"x"), "text", None, 3])
def test_only_bytes_are_read(value):
    with pytest.raises(TypeError):
        Molecule.from_binary(value)
    with pytest.raises(TypeError):
        tarvex._molecule_from_binary(value)


def test_bytes_subclasses_are_read():
    class Payload(bytes):
        pass

    data = Molecule.from_smiles("CC").to_binary()
    assert Molecule.from_binary(Payload(data)).to_binary() == data


@pytest.mark.parametrize("data, kind, text", [
    (b"", "UnexpectedEof", "unexpected end of data while reading pickle"),
    (b"\x04", "UnexpectedEof", "unexpected end of data while reading pickle"),
    (b"\x07abc", "UnsupportedVersion", "unsupported pickle version: 7"),
    (b"NIVLAR\x00\x00", "UnexpectedEof", "unexpected end of data while reading pickle"),
    (b"NIVLAR\x00\x00\x02\x00\x01\x00\x00\x00", "UnsupportedArchiveVersion",
     "unsupported archive version: 2.1"),
    (b"NIVLAR\x00\x00\x02\x00\x00\x00\x00\x00", "MissingRequiredSection",
     "missing required archive section: 1"),
])
def test_refused_bytes_raise_pickle_error(data, kind, text):
    with pytest.raises(tarvex.PickleError) as raised:
        Molecule.from_binary(data)
    assert isinstance(raised.value, ValueError)
    assert raised.value.domain == "serialization"
    assert raised.value.kind == kind
    assert str(raised.value) == text


def test_damaged_archives_never_crash_the_interpreter():
    rng = random.Random(20240528)
    sources = [m.to_binary() for m in drugs(stride=97)]
    sources.append(Molecule.from_smiles("CCO").with_hydrogens().to_binary())
    refused = 0
    for _ in range(4000):
        data = bytearray(rng.choice(sources))
        for _ in range(rng.randint(1, 4)):
            position = rng.randrange(len(data))
            action = rng.randrange(3)
            if action == 0:
                data[position] = rng.randrange(256)
            elif action == 1:
                del data[position:position + rng.randint(1, 8)]
            else:
                data[position:position] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 4)))
        try:
            back = Molecule.from_binary(bytes(data))
        except tarvex.PickleError:
            refused += 1
            continue
        back.to_binary()
    assert refused > 0


class Forged:
    """Pickles as a call of the reconstruction function on chosen bytes."""

    def __init__(self, data):
        self.data = data

    def __reduce__(self):
        return (tarvex._molecule_from_binary, (self.data,))


def test_forged_pickles_raise_and_do_not_crash():
    payload = Molecule.from_smiles("CCO").to_binary()
    assert pickle.loads(pickle.dumps(Forged(payload))).to_binary() == payload
    for damaged in (payload[:-1], payload[:20], payload + b"\x00", b"\x01" + b"\xff" * 19,
                    b"\x04" + b"\xff" * 19):
        with pytest.raises(tarvex.PickleError):
            pickle.loads(pickle.dumps(Forged(damaged)))
    for wrong in ("text", 12, None, bytearray(payload)):
        with pytest.raises(TypeError):
            pickle.loads(pickle.dumps(Forged(wrong)))


def smiles_and_hydrogens(molecule):
    """Worker function for the process pools: returns a value and a molecule."""
    with_hs = molecule.with_hydrogens()
    return molecule.to_smiles(), with_hs.num_atoms(), with_hs


@pytest.mark.parametrize("method", ["spawn", "fork"])
def test_process_pools_give_the_in_process_results(method):
    if method not in multiprocessing.get_all_start_methods():
        pytest.skip(f"no {method} start method here")
    molecules = drugs(stride=61)
    expected = [smiles_and_hydrogens(m) for m in molecules]
    with multiprocessing.get_context(method).Pool(2) as pool:
        results = pool.map(smiles_and_hydrogens, molecules, chunksize=8)
    assert len(results) == len(expected)
    for (smiles, count, molecule), (want_smiles, want_count, want_molecule) in zip(results, expected):
        assert smiles == want_smiles
        assert count == want_count
        assert molecule.to_binary() == want_molecule.to_binary()
