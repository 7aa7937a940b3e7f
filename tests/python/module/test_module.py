"""The module imports, describes itself and keeps __all__ in registration order."""

import tarvex

SHARED_EXCEPTIONS = [
    "DrawingError", "DrawingWriteError", "OperationError", "BioSelectionMatchError",
    "BioSelectionCopyError", "BioSelectionCopyCause", "BioRowTraverseError", "BioRowModelError",
    "BioRowChainError", "TemplateAttachmentOrderError", "Coordinate2DError",
    "Coordinate2DTemplateError", "Coordinate2DLayoutError", "TransformError", "AromaticityError",
    "StereoError", "CipLabelerError", "HydrogenError", "ResidueSequenceError",
    "ProteinProjectionError", "SdfReadError", "SmilesStereoError", "Mol2ReadError",
    "Mol2PostError", "XyzReadError", "XyzWriteError", "MolWriteError",
]


def test_version_and_profile():
    assert tarvex.__version__ == "0.5.1-rc.2"
    assert tarvex._binding_profile == "canonical-bootstrap"
    assert tarvex.version() == "0.5.1-rc.2"


def test_doc_is_empty_string():
    assert tarvex.__doc__ == ""


def test_all_starts_with_module_attributes_then_shared_exceptions():
    assert tarvex.__all__[:2] == ["__version__", "_binding_profile"]
    assert tarvex.__all__[2:29] == SHARED_EXCEPTIONS


def test_all_is_unique_and_names_attributes():
    assert len(set(tarvex.__all__)) == len(tarvex.__all__)
    for name in tarvex.__all__:
        assert hasattr(tarvex, name), name


def test_all_keeps_registration_order():
    position = {name: i for i, name in enumerate(tarvex.__all__)}
    ordered = [
        # within and across steps, as the steps add them
        ("RotatableBondsOptions", "DescriptorReadError"),
        ("AtomCodeExplanationError", "version"),
        ("version", "SmilesError"),
        ("SanitizeStage", "AromaticityModel"),
        ("McsAtomComparator", "McsBondComparator"),
        ("McsBondComparator", "McsError"),
        ("BATCH_ERROR_MODE_MAP", "BatchErrorMode"),
        ("ValenceError", "Hybridization"),
        ("CipDescriptor", "PotentialStereoError"),
        ("StereoReadError", "TetrahedralStereo"),
        ("TetrahedralStereo", "TautomerRunError"),
        ("ResidueCode", "RESIDUE_CODE_MAP"),
        ("RESIDUE_CODE_MAP", "ResidueCodeParseError"),
        ("ResidueInfoKind", "RESIDUE_INFO_KIND_MAP"),
        ("BioCalcFlag", "ChainKind"),
        ("BioMmcifReadStage", "BioCoordinateFormat"),
        ("BioCoordinateFormat", "BioMoleculeError"),
    ]
    for before, after in ordered:
        assert position[before] < position[after], (before, after)
    assert position["TetrahedralStereo"] + 1 == position["TautomerRunError"]
    assert position["UffParameterError"] < position["ForceFieldError"]


def test_module_functions_are_bound_to_the_module():
    assert tarvex.version.__module__ == "tarvex"
    assert tarvex.version.__self__ is tarvex
    assert tarvex.version.__text_signature__ == "()"


def test_tetrahedral_stereo_is_a_named_tuple_of_the_module():
    assert tarvex.TetrahedralStereo._fields == ("center", "ligands")
    assert tarvex.TetrahedralStereo.__module__ == "tarvex"
    assert tarvex.TetrahedralStereo(1, [2, 3]).ligands == [2, 3]


def test_accessors_are_installed_but_not_exported():
    for name in ("kind", "expected", "actual", "stage", "line_number", "record_tag"):
        assert name not in tarvex.__all__
    assert callable(tarvex.UffParameterError.kind)
    error = tarvex.PropertyValueError("x")
    error._expected = 3
    assert error.expected() == 3
