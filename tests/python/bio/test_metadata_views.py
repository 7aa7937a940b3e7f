"""BioStructure's source state and crystal views: the source-state record and
its shortcuts, the crystal cell and space-group number of real entries,
the ORIGX transform and BioTransform.approx."""

import gc
import math

import pytest
import tarvex

from bio_fixtures import entry_text


@pytest.mark.parametrize("symbol, number", [
    ("P 21 21 2a", 18), ("P 21 21 2", 18), ("P 1 21 1", 4), ("P 21", 4), ("C 1 21 1", 5), ("A 1", 1),
    ("F 4/m m m", 139), ("H 3", 146), ("P 43 21 2", 96), ("X 9", None),
])
def test_cryst1_symbols_give_their_space_group_number(symbol, number):
    line = f"CRYST1   40.000   50.000   60.000  90.00  90.00 120.00 {symbol:<11} 4\n"
    atom = "ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00 10.00           N\n"
    crystal = tarvex.BioStructure.from_pdb(line + atom + "END\n").crystal()
    assert crystal.space_group_number() == number


@pytest.mark.parametrize("entry, cell_a, group, resolution, entry_id", [
    ("1crn.pdb", 40.96, 4, 1.5, "1CRN"),
    ("1A8O.pdb", 41.98, 96, 1.7, "1A8O"),
])
def test_real_entries(entry, cell_a, group, resolution, entry_id):
    structure = tarvex.BioStructure.from_pdb(entry_text(entry))
    crystal = structure.crystal()
    cell = crystal.cell()
    assert (cell.a, crystal.space_group_number()) == (cell_a, group)
    assert cell is not crystal.cell()
    state = structure.source_state()
    assert (structure.resolution(), state.resolution) == (resolution, resolution)
    assert state.info["_entry.id"] == entry_id and list(state.info) == sorted(state.info)
    assert structure.ter_status() == state.ter_status and structure.has_origx() == state.has_origx
    assert state.name == structure.name()
    assert all(line.startswith("REMARK") for line in state.raw_remarks) and state.raw_remarks
    assert list(state.conect_map) == sorted(state.conect_map)
    assert structure.ncs_oper_identity_id() is None
    assert structure.origx().approx(state.origx, 0.0)


def test_records_are_copies():
    structure = tarvex.BioStructure.from_pdb(entry_text("1A8O.pdb"))
    state = structure.source_state()
    state.info.clear()
    state.conect_map.clear()
    assert structure.source_state().info and structure.source_state().conect_map
    assert structure.source_state() is not structure.source_state()
    for name in ["name", "info", "origx"]:
        with pytest.raises(AttributeError):
            setattr(state, name, None)


def test_crystal_view_outlives_its_structure():
    structure = tarvex.BioStructure.from_pdb(entry_text("1crn.pdb"))
    crystal = structure.crystal()
    del structure
    gc.collect()
    assert crystal.cell().b == 18.65 and crystal.space_group_number() == 4


def test_conect_records_read_back_as_sorted_serial_lists():
    state = tarvex.BioStructure.from_pdb(entry_text("1crn.pdb")).source_state()
    for serial, targets in state.conect_map.items():
        assert targets == sorted(targets)
        assert all(serial in state.conect_map.get(target, [serial]) for target in targets)


def test_transform_approx_treats_nan_asymmetrically():
    identity = tarvex.BioStructure.from_pdb(entry_text("1crn.pdb")).origx()
    assert identity.matrix == [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    assert identity.translation == [0.0, 0.0, 0.0]
    assert identity.approx(identity, 0.0) and identity.approx(other=identity, epsilon=1e300)
    assert not identity.approx(identity, -1.0)
    assert not identity.approx(identity, math.nan)
    for value, error in [(None, TypeError), ([[1, 0, 0]], TypeError)]:
        with pytest.raises(error) as raised:
            identity.approx(value, 0.0)
        assert raised.value.__notes__ == ["while processing 'other'"]
    with pytest.raises(TypeError) as raised:
        identity.approx(identity, "0")
    assert raised.value.__notes__ == ["while processing 'epsilon'"]


# ---- experiment and refinement metadata ------------------------------------------------

ATTRIBUTES = {
    "BioMetadata": ["authors", "experiments", "crystals", "refinement", "software", "solved_by",
                    "starting_model", "remark_300_detail"],
    "BioExperimentInfo": ["method", "number_of_crystals", "unique_reflections", "reflections", "b_wilson",
                          "shells", "diffraction_ids"],
    "BioReflectionsInfo": ["resolution_high", "resolution_low", "completeness", "redundancy", "r_merge",
                           "r_sym", "mean_i_over_sigma"],
    "BioExperimentalCrystalInfo": ["id", "description", "ph", "ph_range", "diffractions"],
    "BioDiffractionInfo": ["id", "temperature", "source", "source_type", "synchrotron", "beamline",
                           "wavelengths", "scattering_type", "mono_or_laue", "monochromator",
                           "collection_date", "optics", "detector", "detector_make"],
    "BioRefinementInfo": ["basic", "id", "cross_validation_method", "rfree_selection_method", "bin_count",
                          "bins", "mean_b", "aniso_b", "luzzati_error", "dpi_blow_r", "dpi_blow_rfree",
                          "dpi_cruickshank_r", "dpi_cruickshank_rfree", "restr_stats", "tls_groups", "remarks"],
    "BioBasicRefinementInfo": ["resolution_high", "resolution_low", "completeness", "reflection_count",
                               "work_set_count", "rfree_set_count", "r_all", "r_work", "r_free",
                               "cc_fo_fc_work", "cc_fo_fc_free", "fsc_work", "fsc_free", "cc_intensity_work",
                               "cc_intensity_free"],
    "BioRefinementRestraint": ["name", "count", "weight", "function", "dev_ideal"],
    "BioTlsGroup": ["num_id", "id", "selections", "origin", "t", "l", "s"],
    "BioTlsSelection": ["chain", "res_begin", "res_end", "details"],
    "BioSoftwareItem": ["name", "version", "date", "description", "contact_author", "contact_author_email",
                        "classification"],
    "BioStructureSourceState": ["name", "resolution", "conect_map", "has_d_fraction", "non_ascii_line",
                                "ter_status", "has_origx", "origx", "info", "raw_remarks"],
}


@pytest.mark.parametrize("name", ATTRIBUTES)
def test_metadata_classes_have_their_read_only_attributes_and_no_constructor(name):
    cls = getattr(tarvex, name)
    declared = [key for key, value in vars(cls).items() if type(value).__name__ == "getset_descriptor"]
    assert declared == ATTRIBUTES[name]
    with pytest.raises(TypeError):
        cls()


def walk(value, seen):
    """Every metadata object reachable from value, each attribute read once."""
    name = type(value).__name__
    if name in ATTRIBUTES:
        seen.setdefault(name, 0)
        seen[name] += 1
        for attribute in ATTRIBUTES[name]:
            first, second = getattr(value, attribute), getattr(value, attribute)
            shared_member = hasattr(type(first), "_enum_string_values")
            if isinstance(first, (list, dict)) or type(first).__module__ == "tarvex" and not shared_member:
                assert first is not second
            walk(first, seen)
            with pytest.raises(AttributeError):
                setattr(value, attribute, first)
    elif isinstance(value, list):
        for item in value:
            walk(item, seen)


def test_real_entry_metadata_reads_through():
    structure = tarvex.BioStructure.from_pdb(entry_text("1A8O.pdb"))
    metadata = structure.metadata()
    seen = {}
    walk(metadata, seen)
    assert {"BioMetadata", "BioExperimentInfo", "BioReflectionsInfo", "BioExperimentalCrystalInfo",
            "BioDiffractionInfo", "BioRefinementInfo", "BioBasicRefinementInfo", "BioSoftwareItem"} <= set(seen)
    assert metadata.authors[0] == "GAMBLE, T.R." and metadata.experiments[0].method == "X-RAY DIFFRACTION"
    refinement = metadata.refinement[0]
    assert (refinement.basic.r_work, refinement.basic.r_free, len(refinement.aniso_b)) == (0.215, 0.253, 6)
    software = metadata.software
    assert software[0].name == "X-PLOR" and software[0].classification == tarvex.BioSoftwareClassification.Refinement
    assert software[0].classification is tarvex.BioSoftwareClassification.Refinement
    metadata.authors.clear()
    assert structure.metadata().authors


def test_metadata_of_a_bare_structure_is_empty():
    metadata = tarvex.BioStructure.from_pdb("END\n").metadata()
    assert (metadata.authors, metadata.experiments, metadata.refinement, metadata.software) == ([], [], [], [])
    assert metadata.solved_by == ""


# ---- annotations ----------------------------------------------------------------------

ANNOTATIONS = {
    "BioConnection": ["name", "link_id", "kind", "asu", "partner1", "partner2", "reported_distance", "reported_sym"],
    "BioHelix": ["start", "end", "pdb_helix_class", "length"],
    "BioSheet": ["name", "strands"],
    "BioStrand": ["start", "end", "hbond_atom2", "hbond_atom1", "sense", "name"],
    "BioCisPep": ["partner_c", "partner_n", "model_num", "only_altloc", "reported_angle"],
    "BioModRes": ["chain_name", "res_id", "parent_comp_id", "mod_id", "details"],
    "BioAssembly": ["name", "author_determined", "software_determined", "special_kind", "oligomeric_count",
                    "oligomeric_details", "software_name", "buried_surface_area", "surface_area",
                    "solvent_free_energy_change", "generators"],
    "BioAssemblyGenerator": ["chains", "subchains", "operators"],
    "BioAssemblyOperator": ["name", "operator_type", "transform"],
    "BioNcsOperator": ["id", "given", "transform"],
    "AtomAddress": ["chain_name", "residue", "logical_atom_name", "altloc"],
    "ResidueAddress": ["sequence_number", "insertion_code", "segment", "name"],
}
ATTRIBUTES.update(ANNOTATIONS)
LISTS = ["connections", "cispeps", "mod_residues", "helices", "sheets", "ncs_operators", "assemblies"]


@pytest.mark.parametrize("name", ANNOTATIONS)
def test_annotation_classes_have_their_read_only_attributes(name):
    test_metadata_classes_have_their_read_only_attributes_and_no_constructor(name)


@pytest.mark.parametrize("entry", ["1crn.pdb", "1A8O.pdb"])
def test_annotation_lists_read_through(entry):
    structure = tarvex.BioStructure.from_pdb(entry_text(entry))
    for method in LISTS:
        first, second = getattr(structure, method)(), getattr(structure, method)()
        assert len(first) == len(second) and all(a is not b for a, b in zip(first, second))
        walk(first, {})


def test_annotations_of_hiv_capsid_domain():
    structure = tarvex.BioStructure.from_pdb(entry_text("1A8O.pdb"))
    disulfide = [c for c in structure.connections() if c.kind == tarvex.BioConnectionKind.Disulf][0]
    assert (disulfide.partner1.residue.name, disulfide.partner1.logical_atom_name, disulfide.asu) == (
        "CYS", "SG", tarvex.BioAsu.Same)
    assert disulfide.reported_distance == 2.04 and disulfide.reported_sym == [0, 0, 0, 0]
    assert all(m.res_id.name == "MSE" and m.parent_comp_id == "MET" for m in structure.mod_residues())
    assert structure.helices()[0].pdb_helix_class == tarvex.BioHelixClass.RAlpha
    operators = structure.assemblies()[0].generators[0].operators
    assert operators[0].transform.approx(structure.origx(), 0.0)
    assert operators[1].transform.translation == [41.98, 41.98, 44.46]
    for method in LISTS:
        assert getattr(tarvex.BioStructure.from_pdb("END\n"), method)() == []
