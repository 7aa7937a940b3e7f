"""The biomolecular enumeration classes: one shared member object per code,
reached through class attributes and _enum_string_values,  and the stage a
read error carries."""

import pytest
import tarvex

# class, member count, (code, member, text) samples
CLASSES = [
    ("BioPdbReadStage", 3, [(0, "Stream", "stream"), (1, "Record", "record"), (2, "Finalization", "finalization")]),
    ("BioMmcifReadStage", 24, [(0, "CifDocument", "cif_document"), (11, "AnisotropicU", "anisotropic_u"),
                               (23, "StructureValidation", "structure_validation")]),
    ("BioHelixClass", 11, [(0, "UnknownHelix", "unknown_helix"), (5, "R310", "r310"), (9, "Helix27", "helix_27"),
                           (10, "HelixPolyProlineNone", "helix_poly_proline_none")]),
    ("BioSoftwareClassification", 9, [(5, "ModelBuilding", "model_building"), (8, "Unspecified", "unspecified")]),
    ("BioConnectionKind", 5, [(3, "MetalC", "metal_c"), (4, "Unknown", "unknown")]),
    ("BioAsu", 3, [(0, "Same", "same"), (2, "Any", "any")]),
    ("BioAssemblySpecialKind", 4, [(0, "NotApplicable", "not_applicable"), (3, "CompletePoint", "complete_point")]),
]


@pytest.mark.parametrize("name, count, samples", CLASSES)
def test_members_are_shared_objects_in_code_order(name, count, samples):
    cls = getattr(tarvex, name)
    values = cls._enum_string_values
    assert values is cls._enum_string_values and len(values) == count
    assert [int(member) for _, member in values] == list(range(count))
    for code, member_name, text in samples:
        member = getattr(cls, member_name)
        assert values[code] == (text, member) and values[code][1] is member
        assert member is getattr(cls, member_name)
        assert repr(member) == str(member) == f"{name}.{member_name}"
        assert member == code and not member != code and bool(member)
    for call in (lambda: cls(), lambda: cls(0), lambda: hash(values[0][1]), lambda: values[0][1] < values[-1][1]):
        with pytest.raises(TypeError):
            call()


def test_equality_across_classes_and_numbers():
    asu = tarvex.BioAsu
    assert asu.Any == 2 and asu.Different == True and not (asu.Any == True)  # noqa: E712
    assert not (asu.Any == 2.0) and not (asu.Same == tarvex.BioPdbReadStage.Stream)
    assert asu.Same != 2**70


def test_enum_string_values_list_keeps_changes_made_to_it():
    values = tarvex.BioAsu._enum_string_values
    values.append("extra")
    try:
        assert tarvex.BioAsu._enum_string_values[-1] == "extra"
    finally:
        values.pop()


def test_stage_of_a_read_error_is_a_member_of_its_code():
    with pytest.raises(tarvex.BioPdbReadError) as caught:
        tarvex.BioStructure.from_pdb("ATOM  xxxxx\n")
    stage = caught.value.stage()
    assert type(stage) is tarvex.BioPdbReadStage
    assert stage == tarvex.BioPdbReadStage.Record and stage == 1


def test_any_alternate_location_request_is_one_object():
    request = tarvex.AltLocRequest
    assert request.Any is request.Any
    label = tarvex.AltLocLabel(ord("A"))
    assert request.Exact(label) is not request.Exact(label)
    assert request.Exact(label) != request.Exact(label)
