"""Enum-like classes: shared members, text forms, representation and comparison."""

import copy
import enum
import pickle

import pytest

import tarvex

# class name -> [(member, text, value)] in declaration order (value = position
# unless given).
CLASSES = {
    "MmffVariant": "Mmff94 mmff_94, Mmff94s mmff_94s",
    "McsAtomComparator": "Any any, Elements elements, Isotopes isotopes, AnyHeavyAtom any_heavy_atom",
    "McsBondComparator": "Any any, Order order, OrderExact order_exact",
    "SdfCoordinateMode": "Preserve preserve, Require2D require_2d, Require3D require_3d",
    "CoordinateDimension": "TwoD two_d, ThreeD three_d",
    "InchiErrorKind": "AllocationFailed allocation_failed, UnsupportedState unsupported_state, "
    "InvalidInput invalid_input, InvalidSourceOutput invalid_source_output, "
    "SanitizeFailed sanitize_failed, Toolkit toolkit, SourcePort source_port",
    "RotatableBondsOptions": "Default default, NonStrict non_strict, Strict strict, "
    "StrictLinkages strict_linkages",
    "TautomerEnumerationStatus": "Completed completed, MaxTautomersReached max_tautomers_reached, "
    "MaxTransformsReached max_transforms_reached, Canceled canceled",
    "ValenceModel": "OrvaneLike orvane_like",
    "ReactionRole": "Reactant reactant, Product product, Agent agent",
    "ReactionValidationSeverity": "Warning warning, Error error",
    "ReactionValidationIssueKind": "MissingReactants missing_reactants, "
    "MissingProducts missing_products, DuplicateReactantMap duplicate_reactant_map, "
    "UnmappedReactant unmapped_reactant, DuplicateProductMap duplicate_product_map, "
    "MissingProductMapReactant missing_product_map_reactant, UnmappedProduct unmapped_product, "
    "UnmappedReactantMaps unmapped_reactant_maps, MultipleCharge multiple_charge, "
    "MultipleHydrogenCount multiple_hydrogen_count, MultipleMass multiple_mass, "
    "MultipleIsotope multiple_isotope",
    "BioHelixClass": "UnknownHelix unknown_helix, RAlpha r_alpha, ROmega r_omega, RPi r_pi, "
    "RGamma r_gamma, R310 r310, LAlpha l_alpha, LOmega l_omega, LGamma l_gamma, "
    "Helix27 helix_27, HelixPolyProlineNone helix_poly_proline_none",
    "BioConnectionKind": "Covale covale, Disulf disulf, Hydrog hydrog, MetalC metal_c, Unknown unknown",
    "BioAssemblySpecialKind": "NotApplicable not_applicable, CompleteIcosahedral complete_icosahedral, "
    "RepresentativeHelical representative_helical, CompletePoint complete_point",
    "BioSoftwareClassification": "DataCollection data_collection, DataExtraction data_extraction, "
    "DataProcessing data_processing, DataReduction data_reduction, DataScaling data_scaling, "
    "ModelBuilding model_building, Phasing phasing, Refinement refinement, Unspecified unspecified",
    "BioAsu": "Same same, Different different, Any any",
    "BioPdbReadStage": "Stream stream, Record record, Finalization finalization",
    "BioMmcifReadStage": "CifDocument cif_document, CoordinateBlock coordinate_block, "
    "CrystalCell crystal_cell, Refinement refinement, Tls tls, Experimental experimental, "
    "Reflections reflections, Software software, Ncs ncs, FractionalTransform fractional_transform, "
    "Origx origx, AnisotropicU anisotropic_u, AtomSites atom_sites, "
    "EntitySequence entity_sequence, Helices helices, Sheets sheets, Connections connections, "
    "CisPeptides cis_peptides, ModifiedResidues modified_residues, Assemblies assemblies, "
    "SiftsUnp sifts_unp, CcdRestoration ccd_restoration, Materialization materialization, "
    "StructureValidation structure_validation",
    "UffParameterErrorKind": "Preparation preparation, ParameterTable parameter_table, Typing typing",
    "Mol2Type": "Corina corina",
    "SdfFormat": "V2000 v2000, V3000 v3000",
    "MolecularForceFieldErrorKind": "MissingConformer missing_conformer, "
    "Parameterization parameterization, InvalidParameterization invalid_parameterization, "
    "InvalidAtomIndex invalid_atom_index, InvalidFixedAtom invalid_fixed_atom, "
    "CoordinateCount coordinate_count, CoordinateShape coordinate_shape, "
    "NonFiniteCoordinate non_finite_coordinate, InvalidTolerance invalid_tolerance, "
    "Preparation preparation, Construction construction, Initialization initialization, "
    "Rings rings, Kernel kernel",
    "PropertyValueKind": "String string, Int int, UInt u_int, IntVector int_vector, "
    "StringVector string_vector, Double double, Bool bool",
    "SdfPropertyListTarget": "Atom atom, Bond bond",
    "SanitizeStage": "None_ none 0, Cleanup cleanup 1, Properties properties 2, "
    "SymmRings symm_rings 4, Kekulize kekulize 8, FindRadicals find_radicals 16, "
    "SetAromaticity set_aromaticity 32, SetConjugation set_conjugation 64, "
    "SetHybridization set_hybridization 128, CleanupChirality cleanup_chirality 256, "
    "AdjustHs adjust_hs 512, CleanupOrganometallics cleanup_organometallics 1024, "
    "CleanupAtropisomers cleanup_atropisomers 2048",
    "AromaticityModel": "Orvane orvane, Simple simple, Mdl mdl, Mmff94 mmff_94, Custom custom",
    "CoordinateZPolicy": "Ignore ignore, RequireZero require_zero, Error error",
    "ParityPolicy": "NotApplicable not_applicable, RequiredWhenSupported required_when_supported, "
    "RequiredNow required_now",
}


def members(name):
    rows = []
    for i, entry in enumerate(CLASSES[name].split(", ")):
        parts = entry.split()
        rows.append((parts[0], parts[1], int(parts[2]) if len(parts) > 2 else i))
    return rows


def test_all_twenty_nine_classes_are_module_classes():
    assert len(CLASSES) == 29
    for name in CLASSES:
        cls = getattr(tarvex, name)
        assert cls.__module__ == "tarvex" and cls.__name__ == name
        assert name in tarvex.__all__


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_members_texts_values_and_representation(name):
    cls = getattr(tarvex, name)
    rows = members(name)
    pairs = cls._enum_string_values
    assert pairs is cls._enum_string_values
    assert [text for text, _ in pairs] == [text for _, text, _ in rows]
    for (member, text, value), (_, shared) in zip(rows, pairs):
        obj = getattr(cls, member)
        assert obj is shared
        assert type(obj) is cls
        assert int(obj) == value
        assert repr(obj) == str(obj) == f"{name}.{member}"
    listed = ", ".join(f"``{member}``" for member, _, _ in rows)
    assert cls.__doc__.endswith(f"\n\nDeclared values: {listed}.")
    assert not cls.__doc__.startswith("\n")


@pytest.mark.parametrize("name", sorted(set(CLASSES) - {"MmffVariant"}))
def test_value_equality_and_no_hash(name):
    cls = getattr(tarvex, name)
    rows = members(name)
    first = getattr(cls, rows[0][0])
    assert first == rows[0][2] and not (first != rows[0][2])
    assert first != rows[-1][2] + 1
    assert first != "x" and not (first == "x")
    with pytest.raises(TypeError):
        hash(first)
    with pytest.raises(TypeError):
        first < first


def test_equality_edge_cases():
    assert tarvex.ReactionRole.Agent == 2
    assert tarvex.SanitizeStage.AdjustHs == 512
    assert tarvex.SanitizeStage.Cleanup == True  # noqa: E712 (bool is an int)
    assert tarvex.ParityPolicy.RequiredNow == 2
    assert tarvex.SdfFormat.V2000 != tarvex.SdfFormat.V3000
    assert tarvex.McsBondComparator.Any != tarvex.McsAtomComparator.Any
    assert tarvex.SdfFormat.V2000 != 2**70
    with pytest.raises(TypeError):
        tarvex.McsBondComparator.Order < tarvex.McsBondComparator.OrderExact


def test_mmff_variant_compares_by_identity_and_hashes():
    variant = tarvex.MmffVariant
    assert {variant.Mmff94: 1}[variant.Mmff94] == 1
    assert variant.Mmff94 == variant.Mmff94
    assert variant.Mmff94 != 0
    assert variant.__doc__ == (
        "MMFF force-field parameterization variant: MMFF94 or MMFF94s.\n\n"
        "Declared values: ``Mmff94``, ``Mmff94s``."
    )


def test_members_are_not_indexes():
    with pytest.raises(TypeError):
        [1, 2][tarvex.SdfFormat.V3000]


@pytest.mark.parametrize(
    "text, member",
    [("ignore", "Ignore"), ("REQUIRE_ZERO", "RequireZero"), ("Require_Zero", "RequireZero"),
     ("error", "Error")],
)
def test_coordinate_z_policy_from_name(text, member):
    policy = tarvex.CoordinateZPolicy
    assert policy.from_name(text) is getattr(policy, member)
    assert policy.from_name(value=text) is getattr(policy, member)


def test_only_coordinate_z_policy_has_from_name():
    assert [name for name in CLASSES if hasattr(getattr(tarvex, name), "from_name")] == [
        "CoordinateZPolicy"
    ]
    assert tarvex.CoordinateZPolicy.from_name.__text_signature__ == "(value)"


# Every class taken as an argument, with a call that converts it.
ARGUMENT_CALLS = {
    "AromaticityModel": lambda v: tarvex.AromaticityParams(model=v),
    "ValenceModel": lambda v: tarvex.ValenceParams(model=v),
    "SdfCoordinateMode": lambda v: tarvex.SdfReadParams(coordinate_mode=v),
    "SdfFormat": lambda v: tarvex.MolBlockWriteParams(format=v),
    "Mol2Type": lambda v: tarvex.Mol2ReadParams(variant=v),
    "RotatableBondsOptions": lambda v: tarvex.Molecule.from_smiles("CCCC")
    .num_rotatable_bonds_with_params(v),
    "McsAtomComparator": lambda v: tarvex.McsParameters(atom_comparator=v),
    "McsBondComparator": lambda v: tarvex.McsParameters(bond_comparator=v),
}


@pytest.mark.parametrize("name", sorted(ARGUMENT_CALLS))
def test_argument_conversion_texts(name):
    call, cls = ARGUMENT_CALLS[name], getattr(tarvex, name)
    forms = ", ".join(text for text, _ in cls._enum_string_values)
    for attribute, text, _ in members(name):
        call(text)
        call(getattr(cls, attribute))
    first = members(name)[0][1]
    escaped = ('Or"v\\a\tn\re\n\0\x01\u00e9\u200b', 'Or\\"v\\\\a\\tn\\re\\n\\0\\u{1}\u00e9\\u{200b}')
    for text, shown in [escaped, ("", ""), (first.upper(), first.upper())]:
        with pytest.raises(ValueError) as raised:
            call(text)
        assert str(raised.value) == f'invalid {name} string "{shown}"; expected one of: {forms}'
    with pytest.raises(TypeError) as raised:
        call(2.5)
    assert str(raised.value) == f"expected {name} or str"
    with pytest.raises(UnicodeEncodeError):
        call("\udcff")


def test_classes_accept_new_class_attributes():
    tarvex.SdfFormat.extra_marker = 1
    assert tarvex.SdfFormat.extra_marker == 1
    del tarvex.SdfFormat.extra_marker


def module_enum_members():
    """Every member of every enum of the module: the enum-like classes and
    the classes made through Python's enum module."""
    found = []
    for name in tarvex.__all__:
        value = getattr(tarvex, name)
        if isinstance(value, enum.EnumMeta):
            found += [(name, member) for member in value]
        elif isinstance(value, type) and "_enum_string_values" in vars(value):
            found += [(name, member) for _, member in value._enum_string_values]
    return found


def test_every_enum_member_pickles_as_itself():
    found = module_enum_members()
    assert set(CLASSES) < {name for name, _ in found}
    for name, member in found:
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            assert pickle.loads(pickle.dumps(member, protocol)) is member, (name, protocol)
        assert copy.copy(member) is member and copy.deepcopy(member) is member
