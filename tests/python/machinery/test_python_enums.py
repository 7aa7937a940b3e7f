"""Classes made through Python's enum module and the read-only mapping tables."""

import enum

import pytest

import tarvex

INT_ENUMS = [
    # (class, member, value)
    ("Hybridization", "SP3D2", 7),
    ("BondOrder", "AROMATIC", 12),
    ("BondOrder", "ZERO", 21),
    ("ChiralTag", "CHI_OCTAHEDRAL", 8),
    ("BondDirection", "UNKNOWN", 6),
    ("BondStereo", "STEREOATROPCCW", 7),
    ("BioCoordinateFormat", "Unknown", 0),
    ("BioCoordinateFormat", "Detect", 1),
    ("ResidueCode", "ALA", 0),
    ("ResidueCode", "R0TD", 67),
    ("ResidueCode", "UNKNOWN", 367),
    ("ResidueInfoKind", "ELS", 11),
    ("BatchErrorMode", "RAISE", 1),
    ("BatchErrorMode", "KEEP", 2),
]


@pytest.mark.parametrize("name, member, value", INT_ENUMS)
def test_int_enum_values(name, member, value):
    cls = getattr(tarvex, name)
    assert issubclass(cls, enum.IntEnum)
    assert cls.__module__ == "tarvex"
    assert getattr(cls, member) == value


def test_member_counts():
    counts = {"Hybridization": 9, "BondOrder": 22, "ChiralTag": 9, "BondDirection": 7,
              "BondStereo": 8, "CipDescriptor": 12, "BioCalcFlag": 5, "EntityKind": 5,
              "PolymerKind": 11, "ResidueKind": 8, "ChainKind": 9, "BioCoordinateFormat": 6,
              "ResidueCode": 368, "ResidueInfoKind": 12, "PotentialStereoType": 7,
              "PotentialStereoSpecified": 3, "PotentialStereoDescriptor": 7, "BatchErrorMode": 2}
    for name, count in counts.items():
        assert len(getattr(tarvex, name)) == count, name


def test_text_enums():
    assert str(tarvex.PotentialStereoDescriptor.BOND_CIS) == "bond_cis"
    assert f"{tarvex.PotentialStereoDescriptor.BOND_CIS}" == "bond_cis"
    assert str(tarvex.EntityKind.Polymer) == "Polymer"
    assert tarvex.CipDescriptor.r is not tarvex.CipDescriptor.R
    assert tarvex.CipDescriptor.r == "r"
    assert tarvex.ChainKind.Mixed.__module__ == "tarvex"


def test_docstrings():
    assert tarvex.BondOrder.__doc__ == (
        "Chemical bond order, including aromatic, dative and zero-order bonds.")
    assert tarvex.CipDescriptor.__doc__.startswith("CIP stereochemical descriptor")
    assert tarvex.BatchErrorMode.__doc__.startswith("Batch failure policy: RAISE")
    assert tarvex.PotentialStereoType.__doc__.startswith("Type of a potential stereocenter")


@pytest.mark.parametrize(
    "key, member",
    [("WAT", "HOH"), ("H2O", "HOH"), ("TRY", "TRP"), ("+U", "DU"), ("0TD", "R0TD"),
     ("", "UNKNOWN"), ("ALA", "ALA")],
)
def test_residue_code_map(key, member):
    assert tarvex.RESIDUE_CODE_MAP[key] is getattr(tarvex.ResidueCode, member)


def test_mapping_tables_are_read_only_views():
    assert len(tarvex.RESIDUE_CODE_MAP) == 378
    assert list(tarvex.RESIDUE_INFO_KIND_MAP) == [m.name for m in tarvex.ResidueInfoKind]
    assert dict(tarvex.BATCH_ERROR_MODE_MAP) == {
        "raise": tarvex.BatchErrorMode.RAISE, "keep": tarvex.BatchErrorMode.KEEP}
    for table in (tarvex.RESIDUE_CODE_MAP, tarvex.RESIDUE_INFO_KIND_MAP,
                  tarvex.BATCH_ERROR_MODE_MAP):
        with pytest.raises(TypeError):
            table["x"] = 1
