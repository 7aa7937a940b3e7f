"""The module's exception classes and the exception behaviour written in Python."""

import math
import multiprocessing
import pickle

import pytest

import tarvex

# (class, base, docstring) for every exception class made by the module.
CLASSES = [
    ("AlignmentError", "ValueError",
     "Molecular alignment or RMSD evaluation failed for the coordinates, mapping or parameters."),
    ("AromaticityError", "ValueError",
     "Aromaticity assignment failed for the graph or selected aromaticity model."),
    ("AtomCodeExplanationError", "KeyError",
     "An atom-pair or torsion code could not be decoded into the requested explanation."),
    ("AtomPairReadError", "ValueError",
     "Atom-pair fingerprint preparation could not read the required molecular state."),
    ("AvalonEngineError", "ValueError",
     "The Avalon engine could not process the supplied molecular representation."),
    ("AvalonFingerprintError", "ValueError",
     "Avalon fingerprint preparation or generation failed."),
    ("BatchFingerprintOutputError", "ValueError",
     "Requested additional fingerprint metadata is not available in this batch result."),
    ("BatchImageError", "ValueError",
     "Batch depiction could not render or export the requested molecular images."),
    ("BioMmcifReadError", "tarvex.BioReadError",
     "mmCIF biological structure input could not be read or parsed."),
    ("BioMmcifWriteError", "ValueError",
     "The biological structure could not be serialized as mmCIF."),
    ("BioMoleculeConversionError", "ValueError",
     "Molecule-to-biological-structure conversion failed."),
    ("BioMoleculeError", "ValueError",
     "A biological structure could not be projected into a molecular graph."),
    ("BioOperationError", "ValueError",
     "A biological structure operation failed without committing partial changes."),
    ("BioPdbReadError", "tarvex.BioReadError",
     "PDB biological structure input could not be read or parsed."),
    ("BioPdbWriteError", "ValueError",
     "The biological structure could not be serialized as PDB."),
    ("BioReadError", "ValueError",
     "Biological structure input could not be read or parsed."),
    ("BioRowChainError", "ValueError",
     "A biological chain row reference is invalid."),
    ("BioRowModelError", "ValueError",
     "A biological model row reference is invalid."),
    ("BioRowTraverseError", "ValueError",
     "The biological hierarchy could not be traversed with the supplied row references."),
    ("BioSelectionCopyCause", "ValueError",
     "Underlying hierarchy or reference error encountered while copying a structural selection."),
    ("BioSelectionCopyError", "ValueError",
     "Selected biological rows could not be copied into a consistent structure."),
    ("BioSelectionMatchError", "ValueError",
     "A structural selection could not be evaluated against the biological hierarchy."),
    ("BioSelectionParseError", "ValueError",
     "The structural selection expression is invalid."),
    ("BioStructureError", "ValueError",
     "Biological hierarchy, coordinates or row references are structurally inconsistent."),
    ("ChemistryProblemError", "ValueError",
     "Chemical problem detection could not inspect or prepare the supplied molecule."),
    ("CipDescriptorError", "ValueError",
     "The requested CIP descriptor is not recognized."),
    ("CipLabelerError", "ValueError",
     "CIP stereochemical labeling failed or exceeded the requested iteration limit."),
    ("CipRankError", "ValueError",
     "CIP atom ranking failed for the supplied molecule."),
    ("Coordinate2DError", "ValueError",
     "2D coordinate generation or assignment failed."),
    ("Coordinate2DLayoutError", "ValueError",
     "The molecular 2D layout could not be computed."),
    ("Coordinate2DTemplateError", "ValueError",
     "A 2D depiction template could not be used for the supplied molecule."),
    ("Coordinate3DReadError", "ValueError",
     "The requested stored 3D conformer or atom coordinate is unavailable."),
    ("CoordinateInputError", "ValueError",
     "Coordinate input has an invalid shape, atom count, index or numerical value."),
    ("DescriptorError", "ValueError",
     "A molecular descriptor could not be evaluated for the supplied molecule or options."),
    ("DescriptorReadError", "ValueError",
     "A molecular descriptor could not read the required chemical state."),
    ("DrawingError", "ValueError",
     "Molecular depiction or image rendering failed for the graph or drawing options."),
    ("DrawingWriteError", "OSError",
     "A rendered molecular image could not be written to the requested path."),
    ("EnumerationError", "ValueError",
     "Stereoisomer enumeration failed for the graph or enumeration options."),
    ("EnumerationRunError", "ValueError",
     "Stereoisomer enumeration could not prepare or process the supplied molecule."),
    ("FingerprintError", "ValueError",
     "Fingerprint construction, indexing or conversion failed."),
    ("FingerprintJsonError", "ValueError",
     "A fingerprint JSON representation could not be parsed or serialized."),
    ("FingerprintPreparationError", "ValueError",
     "The molecular state required by fingerprint generation could not be prepared."),
    ("ForceFieldError", "ValueError",
     "Persistent force-field evaluation or minimization failed; inspect the typed kind property and the available context properties."),
    ("HydrogenError", "ValueError",
     "Explicit hydrogen addition or removal failed for the supplied graph and options."),
    ("InchiError", "ValueError",
     "InChI conversion or key generation failed; diagnostic results expose engine messages and status."),
    ("KekulizeError", "ValueError",
     "A valid Kekule bond assignment could not be found for the requested aromatic graph."),
    ("LayeredFingerprintError", "ValueError",
     "Layered fingerprint generation failed for the molecule or query."),
    ("MaccsFingerprintError", "ValueError",
     "MACCS key generation failed for the supplied molecule."),
    ("MatchError", "ValueError",
     "The substructure matcher could not evaluate the supplied query and target."),
    ("MatrixError", "ValueError",
     "A molecular distance or adjacency matrix could not be constructed."),
    ("McsError", "ValueError",
     "Maximum-common-substructure search failed for the supplied molecules or parameters."),
    ("MmffForceFieldError", "ValueError",
     "An MMFF force-field evaluator could not be prepared from the molecule and parameters."),
    ("MmffMolPropertiesError", "ValueError",
     "MMFF atom typing, charges or molecular parameter availability could not be determined."),
    ("MmffOptimizationError", "ValueError",
     "MMFF optimization could not prepare or minimize the selected conformer."),
    ("Mol2PostError", "ValueError",
     "A parsed MOL2 graph could not be chemically prepared as requested."),
    ("Mol2ReadError", "ValueError",
     "MOL2 molecular text could not be parsed."),
    ("MolWriteError", "ValueError",
     "The molecular graph could not be serialized as a MOL/SDF block with the requested coordinates and options."),
    ("MolecularIoError", "ValueError",
     "A molecular text format could not be parsed, serialized or read/written as a file."),
    ("MoleculeHashError", "ValueError",
     "A molecular hash could not be computed for the requested hash function."),
    ("MorganReadError", "ValueError",
     "Morgan fingerprint preparation could not read the required molecular state."),
    ("OperationError", "ValueError",
     "A molecular operation failed validation or execution without committing partial changes."),
    ("PatternFingerprintError", "ValueError",
     "Pattern fingerprint generation failed for the molecule or query."),
    ("PickleError", "ValueError",
     "Invalid, unsupported or inconsistent native molecular archive data."),
    ("PotentialStereoError", "ValueError",
     "Potential stereocenters could not be identified for the supplied graph."),
    ("PropertyStringError", "ValueError",
     "A molecular property could not be converted to the requested textual representation."),
    ("PropertyValueError", "ValueError",
     "A property value has the wrong type for the requested accessor."),
    ("ProteinProjectionError", "ValueError",
     "The biological structure could not be projected as the requested protein view."),
    ("ProteinReadError", "tarvex.BioReadError",
     "Protein input could not be read into the structural model."),
    ("QueryCompileError", "ValueError",
     "The SMARTS query could not be compiled into a reusable matching plan."),
    ("ReactionApplyError", "ValueError",
     "A reaction could not be applied to the molecule."),
    ("ReactionInitializationError", "ValueError",
     "Reaction templates could not be initialized for execution."),
    ("ReactionModelError", "ValueError",
     "The reaction templates or their references are structurally invalid."),
    ("ReactionParseError", "ValueError",
     "Reaction SMARTS, SMILES or reaction-block text could not be parsed."),
    ("ReactionProductError", "ValueError",
     "A reaction product could not be constructed or finalized."),
    ("ReactionRunError", "ValueError",
     "A reaction could not be executed with the supplied reactants and options."),
    ("ReactionValidationError", "ValueError",
     "Reaction-template validation could not be completed."),
    ("ReactionWriteError", "ValueError",
     "The reaction could not be serialized in the requested notation or format."),
    ("ResidueCodeParseError", "ValueError",
     "A residue dictionary code name is not recognized; input() returns the supplied name."),
    ("ResidueSequenceError", "ValueError",
     "Residue sequence conversion failed for the selected residue classification."),
    ("SanitizeError", "ValueError",
     "Chemical sanitization failed; the message identifies the failing chemical condition."),
    ("SdfError", "ValueError",
     "An SDF record could not be parsed, converted or serialized."),
    ("SdfReadError", "ValueError",
     "An SDF record or property list could not be read consistently."),
    ("SmartsParseError", "ValueError",
     "SMARTS text could not be parsed into a query graph."),
    ("SmartsWriteError", "ValueError",
     "The query graph could not be serialized as SMARTS."),
    ("SmilesError", "ValueError",
     "SMILES text could not be parsed or chemically prepared as requested."),
    ("SmilesStereoError", "ValueError",
     "SMILES stereochemical annotations could not be interpreted consistently."),
    ("SmilesWriteError", "ValueError",
     "The molecule could not be serialized as SMILES with the supplied options."),
    ("StereoError", "ValueError",
     "Stereochemical assignment or manipulation failed."),
    ("StereoReadError", "ValueError",
     "The requested stereochemical information could not be read from the molecule."),
    ("SubstructMatchError", "ValueError",
     "Substructure matching failed while preparing or evaluating the query and target."),
    ("TautomerCatalogError", "ValueError",
     "A tautomer transformation or scoring catalog could not be loaded or interpreted."),
    ("TautomerRunError", "ValueError",
     "Tautomer enumeration, scoring or canonicalization failed."),
    ("TemplateAttachmentOrderError", "ValueError",
     "Reaction-template attachment order metadata is invalid."),
    ("TopologicalFingerprintError", "ValueError",
     "Topological fingerprint generation failed for the supplied graph or options."),
    ("TopologicalTorsionPathScoreError", "ValueError",
     "A topological-torsion atom path could not be encoded or scored."),
    ("TopologicalTorsionReadError", "ValueError",
     "Topological-torsion fingerprint preparation could not read the required molecular state."),
    ("TransformError", "ValueError",
     "A coordinate transform could not be applied to the requested coordinates."),
    ("UffForceFieldError", "ValueError",
     "A UFF force-field evaluator could not be prepared from the molecule and parameters."),
    ("UffOptimizationError", "ValueError",
     "UFF optimization could not prepare or minimize the selected conformer."),
    ("UffParameterError", "ValueError",
     "UFF parameters are unavailable or invalid for the requested atom types."),
    ("UffParameterQueryError", "ValueError",
     "A UFF interaction parameter could not be queried for the requested atoms."),
    ("ValenceError", "ValueError",
     "Valence assignment or validation failed for the molecular graph."),
    ("XyzReadError", "ValueError",
     "XYZ coordinate text could not be parsed into a molecular coordinate graph."),
    ("XyzWriteError", "ValueError",
     "The selected molecular coordinates could not be serialized as XYZ."),
]

BATCH_VALIDATION_DOC = (
    "Batch execution failed; errors() returns structured failures with original input indices."
)


def resolve(text):
    if text.startswith("tarvex."):
        return getattr(tarvex, text.split(".", 1)[1])
    import builtins

    return getattr(builtins, text)


@pytest.mark.parametrize(("name", "base", "doc"), CLASSES, ids=[row[0] for row in CLASSES])
def test_exception_class(name, base, doc):
    cls = getattr(tarvex, name)
    assert name in tarvex.__all__
    assert cls.__bases__ == (resolve(base),)
    assert (cls.__module__, cls.__name__, cls.__qualname__) == ("tarvex", name, name)
    assert cls.__doc__ == doc


def test_every_module_exception_is_listed():
    exported = {
        name
        for name in tarvex.__all__
        if isinstance(getattr(tarvex, name), type)
        and issubclass(getattr(tarvex, name), BaseException)
    }
    assert exported == {row[0] for row in CLASSES} | {"BatchValidationError"}
    assert len(tarvex.__all__) == len(set(tarvex.__all__))


def test_catch_families():
    assert issubclass(tarvex.BioPdbReadError, ValueError)
    with pytest.raises(LookupError) as caught:
        raise tarvex.AtomCodeExplanationError(3)
    assert not isinstance(caught.value, ValueError)
    assert str(caught.value) == "3"
    error = tarvex.DrawingWriteError(None, "disk full", "out.png")
    assert type(error) is tarvex.DrawingWriteError
    assert (error.errno, error.strerror, error.filename) == (None, "disk full", "out.png")
    # A matching code does not turn it into an errno-specific OSError subclass.
    assert type(tarvex.DrawingWriteError(2, "missing", "x")) is tarvex.DrawingWriteError
    empty = tarvex.SmilesError("")
    assert empty.args == ("",) and str(empty) == ""


def test_batch_validation_error():
    cls = tarvex.BatchValidationError
    assert cls.__bases__ == (ValueError,)
    assert (cls.__module__, cls.__doc__) == ("tarvex", BATCH_VALIDATION_DOC)
    plain = cls("failed")
    assert plain.args == ("failed",)
    assert (plain.error_count, plain.reason, plain.errors()) == (0, None, [])
    records = ("a", "b")
    full = cls("failed", "3", reason="why", record_errors=records)
    assert full.error_count == 3 and full.reason == "why"
    returned = full.errors()
    returned.append("c")
    assert full.errors() == ["a", "b"]
    with pytest.raises(ValueError):
        cls("failed", error_count="many")


def test_residue_code_parse_error():
    error = tarvex.ResidueCodeParseError("XYZ")
    assert isinstance(error, ValueError)
    assert str(error) == "unknown residue code name 'XYZ'"
    assert error.input() == "XYZ"
    with pytest.raises(TypeError, match="^input must be str$"):
        tarvex.ResidueCodeParseError(5)


@pytest.mark.parametrize(
    ("cls", "method", "attribute"),
    [
        ("UffParameterError", "kind", "_kind"),
        ("UffOptimizationError", "kind", "_kind"),
        ("PropertyValueError", "expected", "_expected"),
        ("PropertyValueError", "actual", "_actual"),
        ("BioPdbReadError", "stage", "_stage"),
        ("BioPdbReadError", "line_number", "_line_number"),
        ("BioPdbReadError", "record_tag", "_record_tag"),
        ("BioMmcifReadError", "stage", "_stage"),
        ("ResidueCodeParseError", "input", "_input"),
        ("PropertyStringError", "kind", "value_kind"),
    ],
)
def test_context_accessors(cls, method, attribute):
    error_class = getattr(tarvex, cls)
    function = error_class.__dict__[method]
    assert function.__name__ == method
    assert function.__module__ == "tarvex"
    words = method.replace("_", " ")
    assert function.__doc__ == f"Return the {words} context recorded by this error."
    error = error_class.__new__(error_class)
    setattr(error, attribute, "recorded")
    assert getattr(error, method)() == "recorded"
    with pytest.raises(AttributeError):
        getattr(error_class.__new__(error_class), method)()


def test_unknown_z_policy_raises_coordinate_input_error():
    with pytest.raises(tarvex.CoordinateInputError) as caught:
        tarvex.CoordinateZPolicy.from_name("bogus")
    error = caught.value
    assert (error.domain, error.kind, error.value) == ("coordinate_input", "UnknownZPolicy", "bogus")


# ---- pickling ------------------------------------------------------------------------


def carried(error):
    """What an error carries across a pickle: class, message, arguments and
    attributes, batch records by their fields."""
    def plain(value):
        if isinstance(value, tarvex.BatchError):
            return ("BatchError", value.as_dict())
        if isinstance(value, list):
            return [plain(item) for item in value]
        return value
    return type(error), str(error), error.args, {k: plain(v) for k, v in vars(error).items()}


def sample(cls):
    if cls is tarvex.ResidueCodeParseError:
        return cls("XYZ")
    if cls is tarvex.BatchValidationError:
        return cls("failed", 1, "why", [family_error("BatchValidationError").errors()[0]])
    if issubclass(cls, OSError):
        return cls(2, "missing", "out.png")
    return cls("message")


def every_exception_class():
    return [getattr(tarvex, row[0]) for row in CLASSES] + [tarvex.BatchValidationError]


@pytest.mark.parametrize("cls", every_exception_class(), ids=lambda cls: cls.__name__)
def test_every_exception_class_pickles_with_its_attributes(cls):
    error = sample(cls)
    # The kinds of value the converters attach (texts, numbers, bytes and
    # members of the module's enums of both sorts), where the class does not
    # read them through a property of its own.
    attached = {"domain": "domain", "kind": tarvex.InchiErrorKind.InvalidInput,
                "_kind": tarvex.MolecularForceFieldErrorKind.Kernel,
                "_stage": tarvex.BioPdbReadStage.Record, "_line_number": 7,
                "_record_tag": b"ATOM", "order": tarvex.BondOrder.DOUBLE}
    for name, value in attached.items():
        if not hasattr(cls, name):
            setattr(error, name, value)
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        assert carried(pickle.loads(pickle.dumps(error, protocol))) == carried(error), protocol


def family_error(name):
    """A real error of the named family, as the library raises it."""
    M = tarvex.Molecule
    calls = {
        "SmilesError": lambda: M.from_smiles("C1CC"),
        "SdfError": lambda: M.from_mol("nonsense"),
        "InchiError": lambda: M.from_inchi("InChI=1S/garbage"),
        "BioPdbReadError": lambda: tarvex.BioStructure.from_pdb("ATOM  xx"),
        "BioMmcifReadError": lambda: tarvex.BioStructure.from_mmcif("data_x\nloop_\n_atom_site.id\n"),
        "BatchValidationError": lambda: tarvex.MoleculeBatch.read_sdf("/nonexistent/x.sdf",
                                                                      errors="raise"),
        "PropertyValueError": lambda: tarvex.MoleculeBuilder.new().with_property("k", "text")
        .properties().prop("k").as_uint(),
        "ForceFieldError": lambda: M.from_smiles("C").with_hydrogens().with_3d_conformer()
        .uff_force_field().set_position_(0, (0.0, math.nan, 0.0)),
        "UffOptimizationError": lambda: M.from_smiles("C").with_uff_optimized(),
    }
    try:
        calls[name]()
    except getattr(tarvex, name) as error:
        return error
    except tarvex.OperationError as error:
        assert isinstance(error.__cause__, getattr(tarvex, name))
        return error.__cause__
    raise AssertionError(f"no {name}")


def raise_family(name):
    raise family_error(name)


FAMILIES = ["SmilesError", "SdfError", "InchiError", "BioPdbReadError", "BioMmcifReadError",
            "BatchValidationError", "PropertyValueError", "ForceFieldError",
            "UffOptimizationError"]


def test_errors_cross_a_spawn_process_pool():
    # A worker's error reaches the caller of the pool as itself, with its
    # message and attributes, not as a failure to send it back.
    with multiprocessing.get_context("spawn").Pool(1) as pool:
        sent = [pool.apply_async(raise_family, (name,)) for name in FAMILIES]
        for name, result in zip(FAMILIES, sent):
            with pytest.raises(getattr(tarvex, name)) as remote:
                result.get(timeout=120)
            assert carried(remote.value) == carried(family_error(name)), name
