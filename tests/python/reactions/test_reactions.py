"""Reactions from Python: the everyday transforms end to end, SMIRKS and
CX-SMIRKS round trips, the settings classes' checks, validation,
initialization, template filtering, runs and the reaction methods of
Molecule, and hostile arguments."""

import math
import random

import numpy
import pytest

import tarvex
from data_files import DRUGS

M = tarvex.Molecule.from_smiles
R = tarvex.parse_smirks
Sel = tarvex.ReactionCoordinateSelection


def canonical(smiles):
    return ".".join(M(part).to_smiles() for part in smiles.split("."))


def product_sets(sets):
    """Each product set as its canonical SMILES joined by ".", sorted."""
    return sorted(".".join(M(product.to_smiles()).to_smiles() for product in products)
                  for products in sets)


# The transforms of the library's own tests, with the product sets they give.
TRANSFORMS = [
    ("amide coupling", "[C:1](=[O:2])[OH].[N;!H0:3]>>[C:1](=[O:2])[N:3]",
     ["CC(=O)O", "CN"], ["CNC(C)=O"]),
    ("amide coupling with an agent", "[C:1](=[O:2])[OH].[N;!H0:3]>CN(C)C=O>[C:1](=[O:2])[N:3]",
     ["OC(=O)c1ccccc1", "C1CCNCC1"], ["O=C(c1ccccc1)N1CCCCC1"]),
    ("ester hydrolysis", "[C:1](=[O:2])-[O:3][C:4]>>[C:1](=[O:2])[OH].[C:4][O:3]",
     ["CC(=O)OCC"], ["CC(=O)O.CCO"]),
    ("Boc deprotection", "[N:1]C(=O)OC(C)(C)C>>[N:1]", ["CC(C)(C)OC(=O)NCc1ccccc1"],
     ["NCc1ccccc1"] * 6),
    ("benzyl deprotection", "[O:1][CH2]c1ccccc1>>[O:1]", ["CCOCc1ccccc1"], ["CCO"] * 2),
    ("reductive amination", "[C:1]=[O:2].[N;!H0:3]>>[C:1][N:3]", ["CC(C)=O", "CN"],
     ["CNC(C)C"]),
    ("Suzuki coupling", "[c:1][Br,I].[c:2]B(O)O>>[c:1]-[c:2]", ["Brc1ccc(C)cc1", "OB(O)c1ccccc1"],
     ["Cc1ccc(-c2ccccc2)cc1"] * 2),
    ("Buchwald coupling", "[c:1][Br].[N;!H0;!$(NC=O):2]>>[c:1][N:2]", ["Brc1ccccc1", "C1COCCN1"],
     ["c1ccc(N2CCOCC2)cc1"]),
    ("SN2 with inversion",
     "[C@:1]([*:2])([*:3])([*:4])Br.[Cl-:5]>>[C@@:1]([*:2])([*:3])([*:4])[Cl;+0:5]",
     ["C[C@](F)(Br)CC", "[Cl-]"], ["C[C@@](F)(Cl)CC"] * 6),
    ("halide exchange with retention",
     "[C@:1]([*:2])([*:3])([*:4])[Br:5]>>[C@:1]([*:2])([*:3])([*:4])[I:5]", ["C[C@](F)(Br)CC"],
     ["C[C@](F)(I)CC"] * 6),
    ("retention at an untouched centre", "[C:1][OH]>>[C:1][NH2]", ["C[C@H](O)CC"],
     ["C[C@H](N)CC"]),
    ("stereo removed", "[C@:1]([*:2])([*:3])([*:4])[Br:5]>>[C:1]([*:2])([*:3])([*:4])[Br:5]",
     ["C[C@](F)(Br)CC"], ["CC(F)(Br)CC"] * 6),
    ("stereo set by the template",
     "[C:1]([CH3:2])([F:3])([CH2:4])[Br:5]>>[C@:1]([CH3:2])([F:3])([CH2:4])[I:5]",
     ["CC(F)(Br)CC"], ["C[C@](F)(CC)I"]),
    ("double-bond anchor replaced", "[Cl][C:1]=[C:2]>>[C:1]=[C:2]", ["Cl/C(C)=C/C"],
     ["C/C=C\\C"]),
    ("lactam ring closure",
     "[N;!H0:1][C:4][C:5][C:6][C:2](=[O:3])[OH]>>[N:1]1[C:4][C:5][C:6][C:2]1=[O:3]",
     ["NCCCC(=O)O"], ["O=C1CCCN1"]),
    ("ozonolysis, two products", "[C:1]=[C:2]>>[C:1]=O.O=[C:2]", ["CC=CC(C)C"],
     ["CC=O.CC(C)C=O", "CC(C)C=O.CC=O"]),
    ("template matching twice", "[C:1](=[O:2])[OH]>>[C:1](=[O:2])OC", ["OC(=O)CCC(=O)O"],
     ["COC(=O)CCC(=O)O"] * 2),
    ("dummy atom takes the reactant element", "[*:1][OH]>>[*:1]Cl", ["CCO"], ["CCCl"]),
    ("no match", "[C:1](=[O:2])[OH]>>[C:1](=[O:2])OC", ["CCO"], []),
]


@pytest.mark.parametrize("name, smirks, reactants, expected", TRANSFORMS,
                         ids=[t[0] for t in TRANSFORMS])
def test_everyday_transforms_give_the_library_products(name, smirks, reactants, expected, capfd):
    reaction = R(smirks)
    molecules = [M(text) for text in reactants]
    before = [m.to_smiles() for m in molecules]
    sets = reaction.run(molecules)
    assert product_sets(sets) == sorted(canonical(text) for text in expected)
    assert all(isinstance(set_, list) and len(set_) == reaction.num_product_templates()
               for set_ in sets)
    assert reaction.is_initialized()
    # The reactants are unchanged and share nothing with the products.
    assert [m.to_smiles() for m in molecules] == before
    assert not any(p is m for s in sets for p in s for m in molecules)
    # Written and read back, the reaction is the same reaction.
    again = R(reaction.to_smirks())
    assert again.to_smirks() == reaction.to_smirks()
    assert product_sets(again.run([M(text) for text in reactants])) == product_sets(sets)
    capfd.readouterr()


def test_products_do_not_depend_on_the_reactant_atom_order():
    """Real drugs, each written from random atom orders, give the same products."""
    reaction = R("[C:1](=[O:2])[OH]>>[C:1](=[O:2])OC")
    drugs = []
    for line in DRUGS.read_text().splitlines()[:400]:
        try:
            molecule = M(line.split()[0])
        except tarvex.SmilesError:
            continue
        if reaction.run([molecule]):
            drugs.append(molecule)
    assert len(drugs) >= 5
    for molecule in drugs[:25]:
        expected = product_sets(reaction.run([molecule]))
        for text in molecule.to_random_smiles(2, 7):
            assert product_sets(reaction.run([M(text)])) == expected, text


CX_SMIRKS = [
    "[C:1](=[O:2])[OH].[N;!H0:3]>>[C:1](=[O:2])[N:3]",
    "[C@:1]([*:2])([*:3])([*:4])Br.[Cl-:5]>>[C@@:1]([*:2])([*:3])([*:4])[Cl;+0:5]",
    "[C:1]=[C:2]>>[C:1]=O.O=[C:2]",
    "([C:1]=[O:2].[N:3])>CO>[C:1][N:3] |$;;;_AP1;$|",
    "[C@@H:1]([F:2])([Cl:3])[Br:4]>>[C@@H:1]([F:2])([Cl:3])[I:4] |o1:0,r:4|",
    # Coordinate bonds in agents after one with bonds: each agent template
    # numbers its bonds from zero, as the CX block does.
    "C>O.CC.CC<-C>C",
    "C>CC.C1CC<-C1>C |C:6.3|",
    "C<-N>O.CC<-C.N->CC>C",
]


@pytest.mark.parametrize("smirks", CX_SMIRKS)
def test_smirks_and_cx_smirks_read_back_equal(smirks):
    reaction = R(smirks)
    for write in (tarvex.Reaction.to_smirks, tarvex.Reaction.to_cx_smirks):
        text = write(reaction)
        again = R(text)
        assert write(again) == text
        assert [t.num_atoms() for t in again.reactant_templates()] == \
            [t.num_atoms() for t in reaction.reactant_templates()]
        assert again.num_agent_templates() == reaction.num_agent_templates()
    assert reaction.to_smirks_with_params(tarvex.ReactionWriteParams()) == reaction.to_smirks()
    assert reaction.to_cx_smirks_with_params(tarvex.ReactionWriteParams()) == \
        reaction.to_cx_smirks()


def test_writing_settings_shape_the_text():
    reaction = R("[O:2]=[C:1].[N:3]>>[C:1][N:3]")
    default = reaction.to_smirks()
    assert default.startswith("[O:2]=[C:1].[N:3]>>")
    assert reaction.to_smirks_with_params(tarvex.ReactionWriteParams(canonical=True)) \
        .startswith("[N:3].[O:2]=[C:1]>>")
    labelled = R("[C:1][O:2]>>[C:1][N:2] |$_R1;;;$|")
    assert "|" in labelled.to_cx_smirks()
    none = tarvex.ReactionWriteParams(cx_fields=tarvex.CxSmilesFields.NONE, include_cx=True)
    assert labelled.to_cx_smirks_with_params(none) == labelled.to_smirks()
    assert labelled.to_smirks_with_params(none) == labelled.to_smirks()
    assert tarvex.Reaction().to_smirks() == ">>"
    long_enough = R("CCCCCCC>>CCCCCCC")
    assert long_enough.to_smirks_with_params(tarvex.ReactionWriteParams(rooted_at_atom=5))
    with pytest.raises(tarvex.ReactionWriteError, match="rooted atom index 5 is out of range") \
            as caught:
        R("CC>>CC").to_smirks_with_params(tarvex.ReactionWriteParams(rooted_at_atom=5))
    assert caught.value.kind == "Template"
    assert caught.value.role is tarvex.ReactionRole.Reactant


# ---- settings classes ------------------------------------------------------------------

class IndexOnly:
    def __index__(self):
        return 3


SELECTIONS = (Sel.two_d(0), Sel.three_d(4))

# class, defaults, good (field, given, read back), bad (field, value, exception)
SETTINGS = [
    (tarvex.ReactionParseParams,
     dict(use_smiles=False, sanitize=False, replacements={}, allow_cxsmiles=True,
          strict_cxsmiles=True),
     [("use_smiles", numpy.bool_(True), True), ("replacements", {"b": "1", "a": ""},
                                                {"a": "", "b": "1"}),
      ("replacements", None, {})],
     [("use_smiles", 0, TypeError), ("replacements", {"a": 1}, TypeError),
      ("replacements", [("a", "b")], TypeError), ("sanitize", None, TypeError)]),
    (tarvex.ReactionValidationParams, dict(silent=False),
     [("silent", numpy.bool_(True), True)], [("silent", 1, TypeError)]),
    (tarvex.ReactionSingleRunParams, dict(),
     [("coordinate_selection", Sel.three_d(2), Sel.three_d(2))],
     [("coordinate_selection", 1, TypeError), ("coordinate_selection", "auto", TypeError)]),
    (tarvex.ReactionRunParams, dict(max_products=1000, coordinate_selections=[],
                                    copy_atom_properties=False),
     [("max_products", 0, 0), ("max_products", IndexOnly(), 3),
      ("coordinate_selections", SELECTIONS, list(SELECTIONS)),
      ("coordinate_selections", None, []), ("copy_atom_properties", True, True)],
     [("max_products", -1, OverflowError), ("max_products", 2**32, OverflowError),
      ("max_products", 1.5, TypeError), ("coordinate_selections", "ab", TypeError),
      ("coordinate_selections", [Sel.auto(), 1], TypeError),
      ("coordinate_selections", 7, TypeError), ("copy_atom_properties", 1, TypeError)]),
    (tarvex.ReactionApplyParams, dict(remove_unmatched_atoms=True),
     [("remove_unmatched_atoms", False, False)], [("remove_unmatched_atoms", 1, TypeError)]),
    (tarvex.ReactionTemplateRemovalParams,
     dict(threshold_unmapped_atoms=0.2, move_to_agent_templates=True),
     [("threshold_unmapped_atoms", 1, 1.0), ("threshold_unmapped_atoms", -4.5, -4.5),
      ("threshold_unmapped_atoms", math.inf, math.inf)],
     [("threshold_unmapped_atoms", "0.5", TypeError),
      ("threshold_unmapped_atoms", 10**400, OverflowError),
      ("move_to_agent_templates", 0, TypeError)]),
    (tarvex.ReactionWriteParams,
     dict(canonical=False, isomeric_smiles=True, rooted_at_atom=None, include_dative_bonds=True,
          include_cx=False, cx_fields=tarvex.CxSmilesFields.ALL, coordinate_selections=[]),
     [("rooted_at_atom", 2**64 - 1, 2**64 - 1), ("rooted_at_atom", None, None),
      ("cx_fields", tarvex.CxSmilesFields.COORDS, tarvex.CxSmilesFields.COORDS),
      ("coordinate_selections", SELECTIONS, list(SELECTIONS))],
     [("rooted_at_atom", -1, OverflowError), ("rooted_at_atom", 2**64, OverflowError),
      ("rooted_at_atom", "0", TypeError), ("include_cx", 1, TypeError),
      ("cx_fields", 0x7FFFFFFF, TypeError), ("coordinate_selections", "x", TypeError)]),
]


@pytest.mark.parametrize("cls, defaults, good, bad", SETTINGS,
                         ids=[row[0].__name__ for row in SETTINGS])
def test_settings_check_every_field_on_construction_and_assignment(cls, defaults, good, bad):
    built = cls()
    for field, value in defaults.items():
        assert getattr(built, field) == value, field
    assert repr(built).startswith(f"<tarvex.{cls.__name__} object at ")
    for field, given, read in good:
        assert getattr(cls(**{field: given}), field) == read, field
        target = cls()
        setattr(target, field, given)
        value = getattr(target, field)
        assert value == read and isinstance(value, type(read)), field
        if isinstance(read, dict):
            assert list(value) == list(read)  # keys in byte order
    for field, value, error in bad:
        with pytest.raises(error):
            cls(**{field: value})
        target = cls()
        before = {name: getattr(target, name) for name in defaults}
        with pytest.raises(error):
            setattr(target, field, value)
        assert {name: getattr(target, name) for name in defaults} == before, field
    with pytest.raises(TypeError):
        cls(1)
    with pytest.raises(AttributeError):
        built.no_such_field = 1


def test_coordinate_selections_are_compared_values():
    auto = Sel.auto()
    assert (auto.id, auto.is_auto, auto.is_2d, auto.is_3d) == (None, True, False, False)
    assert (Sel.two_d(0).id, Sel.two_d(0).is_2d) == (0, True)
    assert (Sel.three_d(id=7).id, Sel.three_d(7).is_3d) == (7, True)
    assert Sel.two_d(3) == Sel.two_d(3) and Sel.auto() == Sel.auto()
    assert Sel.two_d(3) != Sel.three_d(3) and Sel.three_d(3) != Sel.three_d(4)
    assert (auto == "auto") is False
    assert tarvex.ReactionSingleRunParams(coordinate_selection=None).coordinate_selection.is_auto
    for call, error in [(lambda: auto < auto, TypeError), (lambda: hash(auto), TypeError),
                        (lambda: Sel(), TypeError), (lambda: Sel.three_d(-1), OverflowError),
                        (lambda: Sel.three_d("1"), TypeError)]:
        with pytest.raises(error):
            call()
    with pytest.raises(AttributeError):
        auto.id = 1


# ---- the Reaction class ----------------------------------------------------------------

def test_reactions_are_values_built_from_smirks_or_templates():
    empty = tarvex.Reaction()
    assert (empty.num_reactant_templates(), empty.num_product_templates(),
            empty.num_agent_templates(), empty.is_initialized(), empty.implicit_properties()) == \
        (0, 0, 0, False, False)
    defaults = tarvex.SubstructMatchParams()
    params = empty.match_params()
    assert all(getattr(params, f) == getattr(defaults, f)
               for f in ("max_matches", "uniquify", "max_recursive_matches", "num_threads"))
    parsed = R("[C:1]=[O:2].[N:3]>CO>[C:1][N:3]")
    assert parsed.implicit_properties() and not parsed.is_initialized()
    assert tarvex.Reaction.from_smirks(parsed.to_smirks()).to_smirks() == parsed.to_smirks()
    assert tarvex.reaction_from_smirks is tarvex.Reaction.from_smirks
    built = tarvex.Reaction.from_templates(parsed.reactant_templates(),
                                           tuple(parsed.product_templates()), [])
    assert built.to_smirks() == parsed.to_smirks().replace(">CO>", ">>")
    assert not built.implicit_properties()
    assert tarvex.Reaction.from_templates([], [], []).to_smirks() == ">>"
    with pytest.raises(TypeError, match="agents"):
        tarvex.Reaction.from_templates([], [], None)
    with pytest.raises(TypeError):
        tarvex.Reaction.from_templates("CC", [], [])
    with pytest.raises(TypeError):
        tarvex.Reaction.from_templates([M("CC")], [], [])
    with pytest.raises(TypeError):
        tarvex.Reaction(1)


def test_template_access_and_edits_copy():
    reaction = R("[C:1]=[O:2].[N:3]>CO.O>[C:1][N:3]")
    agents = reaction.agent_templates()
    assert [a.num_atoms() for a in agents] == [2, 1]
    assert reaction.agent_template(1).num_atoms() == 1
    with pytest.raises(tarvex.ReactionModelError) as caught:
        reaction.agent_template(2)
    error = caught.value
    assert str(error) == "Agent template index 2 is outside 2 templates"
    assert (error.kind, error.role, error.index, error.count) == \
        ("TemplateIndex", tarvex.ReactionRole.Agent, 2, 2)
    with pytest.raises(tarvex.ReactionModelError, match="Reactant template index 0 is outside 0"):
        tarvex.Reaction().reactant_template(0)
    with pytest.raises(OverflowError):
        reaction.reactant_template(-1)
    query = tarvex.parse_smarts("[Na+]")
    more = reaction.with_agent_template(query)
    assert reaction.num_agent_templates() == 2
    smarts = tarvex.SmartsWriteParams()
    assert tarvex.write_smarts(more.agent_template(2), smarts) == tarvex.write_smarts(query, smarts)
    initialized = reaction.with_initialized()
    assert initialized.is_initialized() and not reaction.is_initialized()
    assert initialized.with_product_template(query).is_initialized()
    grown = initialized.with_reactant_template(query)
    assert not grown.is_initialized() and grown.num_reactant_templates() == 3
    assert initialized.is_initialized()
    off = reaction.with_implicit_properties(False)
    assert not off.implicit_properties() and reaction.implicit_properties()
    with pytest.raises(TypeError):
        reaction.with_implicit_properties(1)
    limited = reaction.with_match_params(tarvex.SubstructMatchParams(max_matches=5))
    assert limited.match_params().max_matches == 5 and reaction.match_params().max_matches == 1000
    with pytest.raises(NotImplementedError, match="persistent Reaction callbacks"):
        reaction.with_match_params(tarvex.SubstructMatchParams(atom_match=lambda a, b: True))
    with pytest.raises(TypeError):
        reaction.with_reactant_template(M("C"))


def test_parse_settings_reach_every_template():
    params = tarvex.ReactionParseParams(replacements={"{amine}": "[N;!H0]"})
    reaction = tarvex.parse_smirks_with_params("[C:1]{amine}>{amine}>[C:1]{amine}", params)
    assert reaction.to_smirks().count("[N&!H0]") == 3
    assert R("[C:1]{amine}>>[C:1]", replacements={"{amine}": "[N;!H0]"}).to_smirks() == \
        "[C:1][N&!H0]>>[C:1]"
    smiles = tarvex.Reaction.from_smirks_with_params(
        "CC>>CO", tarvex.ReactionParseParams(use_smiles=True, sanitize=True))
    assert smiles.to_smirks() == tarvex.parse_smirks("CC>>CO", use_smiles=True).to_smirks()
    assert R("CC>>CO", sanitize=True).to_smirks() == R("CC>>CO").to_smirks()
    with pytest.raises(tarvex.ReactionParseError) as caught:
        R("[C:1]>>[C:1]>>C")
    assert caught.value.domain == "reaction"
    with pytest.raises(tarvex.ReactionParseError):
        R("[C:1]>>[C:1](")
    with pytest.raises(UnicodeEncodeError):
        R("C>>\udc80")
    with pytest.raises(TypeError):
        R(b"C>>C")
    with pytest.raises(TypeError, match="params"):
        tarvex.parse_smirks_with_params("C>>C", tarvex.ReactionWriteParams())


# ---- validation and initialization -----------------------------------------------------

def test_validation_reports_issues_and_writes_them_unless_silent(capfd):
    report = tarvex.Reaction().validate()
    assert capfd.readouterr().err == "reaction has no reactants\nreaction has no products\n"
    quiet = tarvex.Reaction().validate_with_params(tarvex.ReactionValidationParams(silent=True))
    assert capfd.readouterr().err == ""
    for found in (report, quiet):
        assert (found.num_errors, found.num_warnings, found.is_valid) == (2, 0, False)
        assert [(i.kind, i.severity, i.role, i.template, i.atom, i.map, i.maps, i.detail)
                for i in found.errors] == [
            (tarvex.ReactionValidationIssueKind.MissingReactants,
             tarvex.ReactionValidationSeverity.Error, tarvex.ReactionRole.Reactant,
             None, None, None, [], "reaction has no reactants"),
            (tarvex.ReactionValidationIssueKind.MissingProducts,
             tarvex.ReactionValidationSeverity.Error, tarvex.ReactionRole.Product,
             None, None, None, [], "reaction has no products")]
    assert report.errors is not report.errors
    assert tarvex.Reaction().validate(silent=True).num_errors == 2
    assert capfd.readouterr().err == ""
    for cls in (tarvex.ReactionValidationReport, tarvex.ReactionValidationIssue,
                tarvex.ReactionApplyResult, tarvex.ReactionTemplateRemoval):
        with pytest.raises(TypeError):
            cls()
        with pytest.raises(TypeError):
            type("Derived", (cls,), {})
    with pytest.raises(AttributeError):
        report.is_valid = True


ISSUES = [
    # smirks, warnings, errors (kinds), and the one issue looked at closely
    ("[C:1][O:2].[N]>>[C:1][N:2]", ["UnmappedReactant"], [],
     ("UnmappedReactant", dict(template=1, detail="reactant 1 has no mapped atoms."))),
    ("[C:1][O:1]>>[C:1]", [], ["DuplicateReactantMap"],
     ("DuplicateReactantMap", dict(atom=1, map=1))),
    ("[C:1][O:2]>>[C:1][O:2].[C:1]", ["DuplicateProductMap"], [],
     ("DuplicateProductMap", dict(template=1, map=1))),
    ("[C:3][O:1][N:2]>>[N:2][C:4]", ["MissingProductMapReactant", "UnmappedReactantMaps"], [],
     ("UnmappedReactantMaps", dict(maps=[3, 1]))),
    ("[C:1]>>[C:1].[O]", ["UnmappedProduct"], [], ("UnmappedProduct", dict(template=1))),
]


@pytest.mark.parametrize("smirks, warnings, errors, closely", ISSUES)
def test_validation_findings(smirks, warnings, errors, closely, capfd):
    report = R(smirks).validate_with_params(tarvex.ReactionValidationParams(silent=True))
    assert [str(i.kind).split(".")[1] for i in report.warnings] == warnings
    assert [str(i.kind).split(".")[1] for i in report.errors] == errors
    kind, fields = closely
    issue = next(i for i in report.warnings + report.errors
                 if i.kind is getattr(tarvex.ReactionValidationIssueKind, kind))
    for name, value in fields.items():
        assert getattr(issue, name) == value, name
    assert report.is_valid == (not errors)
    assert capfd.readouterr().err == ""


def test_initialization_refuses_an_invalid_reaction_with_its_report(capfd):
    with pytest.raises(tarvex.ReactionInitializationError) as caught:
        tarvex.Reaction().with_initialized_with_params(tarvex.ReactionValidationParams(silent=True))
    error = caught.value
    assert str(error) == "initialization failed with 2 validation errors"
    assert error.kind == "Invalid" and error.domain == "reaction"
    assert [i.detail for i in error.report.errors] == ["reaction has no reactants",
                                                       "reaction has no products"]
    assert capfd.readouterr().err == "initialization failed\n"
    valid = R("[C:1][OH:2]>>[C:1][N:2]")
    assert valid.with_initialized().is_initialized()


# ---- template filtering ----------------------------------------------------------------

REMOVALS = [
    # smirks, method, params, reactants left, agents after, removed
    ("[C:1]CCCC.CCCCCCCCC[N:2]>>[C:1][N:2]", "without_unmapped_reactants", None, 1, 1, 1),
    ("[C:1]CCCC.CCCCCCCCC[N:2]>>[C:1][N:2]", "without_unmapped_reactants",
     dict(move_to_agent_templates=False), 1, 0, 1),
    ("[C:1]CCCC.CCCCCCCCC[N:2]>>[C:1][N:2]", "without_unmapped_reactants",
     dict(threshold_unmapped_atoms=0.0), 2, 0, 0),
    ("[C:1]CCCC.CCCCCCCCC[N:2]>>[C:1][N:2]", "without_unmapped_reactants",
     dict(threshold_unmapped_atoms=math.nan), 0, 2, 2),
    ("[C:1][H:2].[*:3]>>[C:1]", "without_unmapped_reactants",
     dict(threshold_unmapped_atoms=1.5), 1, 1, 1),
    ("[C:1][O:2]>>[C:1].CCC", "without_unmapped_products", None, 1, 1, 1),
]


@pytest.mark.parametrize("smirks, method, params, reactants, agents, removed", REMOVALS)
def test_template_filtering(smirks, method, params, reactants, agents, removed):
    reaction = R(smirks)
    before = reaction.to_smirks()
    if params is None:
        result = getattr(reaction, method)()
    else:
        result = getattr(reaction, method + "_with_params")(
            tarvex.ReactionTemplateRemovalParams(**params))
        assert getattr(reaction, method)(**params).reaction.to_smirks() == \
            result.reaction.to_smirks()
    role = "reactant" if "reactants" in method else "product"
    assert getattr(result.reaction, f"num_{role}_templates")() == reactants
    assert result.reaction.num_agent_templates() == agents
    assert len(result.removed_templates) == removed
    assert result.reaction is not result.reaction
    assert reaction.to_smirks() == before


def test_without_agents_moves_them_out_in_order():
    reaction = R("[C:1]=[O:2]>CO.[Na+]>[C:1][O:2]")
    result = reaction.without_agents()
    smarts = tarvex.SmartsWriteParams()
    assert [tarvex.write_smarts(t, smarts) for t in result.removed_templates] == \
        [tarvex.write_smarts(t, smarts) for t in reaction.agent_templates()]
    assert result.reaction.num_agent_templates() == 0
    assert result.reaction.to_smirks() == "[C:1]=[O:2]>>[C:1][O:2]"


# ---- running ---------------------------------------------------------------------------

TWO_BY_TWO = "[C:1](=[O:2])[OH].[N;!H0:3]>>[C:1](=[O:2])[N:3]"
DIACID, DIAMINE = "OC(=O)CC(=O)O", "NCCN"


@pytest.mark.parametrize("limit, sets, line", [(None, 4, ""), (0, 4, ""), (2, 2, "2"),
                                               (1, 1, "")])
def test_max_products_bounds_matches_and_combinations(limit, sets, line, capfd):
    reaction = R(TWO_BY_TWO).with_initialized()
    reactants = [M(DIACID), M(DIAMINE)]
    found = reaction.run(reactants) if limit is None else reaction.run(reactants,
                                                                      max_products=limit)
    assert len(found) == sets
    expected = f"Maximum product count hit {line}, stopping reaction early...\n" if line else ""
    assert capfd.readouterr().err == expected
    if limit == 2:
        first = product_sets(reaction.run(reactants, max_products=1))
        assert all(product_sets([s]) == first for s in found)


def test_run_checks_its_inputs():
    reaction = R(TWO_BY_TWO)
    with pytest.raises(tarvex.OperationError) as caught:
        reaction.run([])
    assert caught.value.kind == "ReactionRun"
    cause = caught.value.__cause__
    assert isinstance(cause, tarvex.ReactionRunError)
    assert (cause.kind, cause.expected, cause.actual) == ("ReactantArity", 2, 0)
    with pytest.raises(tarvex.OperationError) as caught:
        reaction.run([M(DIACID), M(DIAMINE)], coordinate_selections=[Sel.auto()])
    cause = caught.value.__cause__
    assert (cause.kind, cause.expected, cause.actual) == ("CoordinateSelectionArity", 2, 1)
    assert len(reaction.run((M(DIACID), M(DIAMINE)), coordinate_selections=[])) == 4
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        reaction.run("CC")
    with pytest.raises(TypeError):
        reaction.run([M(DIACID), "NCCN"])
    with pytest.raises(TypeError, match="params and its configuration keywords are mutually"):
        reaction.run([M(DIACID), M(DIAMINE)], tarvex.ReactionRunParams(), max_products=3)
    with pytest.raises(TypeError, match="params must be ReactionRunParams"):
        reaction.run([M(DIACID), M(DIAMINE)], params=tarvex.ReactionApplyParams())
    with pytest.raises(OverflowError):
        reaction.run([M(DIACID), M(DIAMINE)], max_products=-1)
    assert reaction.run([M("CC"), M(DIAMINE)]) == []
    assert len(reaction.run([M(DIACID), M(DIAMINE)], params=None)) == 4


def test_a_reaction_that_cannot_initialize_stays_uninitialized(capfd):
    reaction = R("[C:1][O:1]>>[C:1]")
    with pytest.raises(tarvex.OperationError) as caught:
        reaction.run([M("CO")])
    assert caught.value.__cause__.kind == "NeedsInitialization"
    assert str(caught.value) == "reaction match requires initialized templates"
    assert not reaction.is_initialized()
    assert capfd.readouterr().err.endswith("initialization failed\n")


def test_copied_atom_properties_reach_the_matched_product_atoms():
    reaction = R("[C:1][OH:2]>>[C:1][N:2]")
    reactant = M("CCO").with_atom_property(0, "tag", "x").with_atom_property(1, "tag", "y")
    plain = reaction.run([reactant])[0][0]
    copied = reaction.run([reactant], copy_atom_properties=True)[0][0]
    # Product atoms: the mapped carbon, the nitrogen, the carried-over methyl.
    assert [plain.atom_property(i, "tag") for i in range(3)] == [None, None, "x"]
    assert [copied.atom_property(i, "tag") for i in range(3)] == ["y", None, "x"]
    assert reactant.atom_property(1, "tag") == "y"


# ---- the Molecule methods --------------------------------------------------------------

def test_molecule_reaction_products():
    reaction = R("[C:1](=[O:2])[OH].[N;!H0:3]>>[C:1](=[O:2])[N:3]")
    acid = M(DIACID)
    plain = product_sets(acid.reaction_products(reaction, 0))
    assert len(plain) == 2
    assert product_sets(acid.reaction_products_with_params(
        reaction, 0, tarvex.ReactionSingleRunParams())) == plain
    assert product_sets(acid.reaction_products(reaction, 0, coordinate_selection=Sel.auto())) \
        == plain
    assert M("CC").reaction_products(reaction, 0) == []
    with pytest.raises(tarvex.OperationError) as caught:
        acid.reaction_products(reaction, 5)
    assert (caught.value.__cause__.kind, caught.value.__cause__.index,
            caught.value.__cause__.count) == ("ReactantTemplateIndex", 5, 2)
    with pytest.raises(OverflowError):
        acid.reaction_products(reaction, -1)
    inputs = acid.reaction_products_from_inputs(reaction, [M(DIACID), M(DIAMINE)],
                                                tarvex.ReactionRunParams())
    assert product_sets(inputs) == product_sets(reaction.run([M(DIACID), M(DIAMINE)]))
    with pytest.raises(TypeError):
        acid.reaction_products_from_inputs(reaction, [M(DIACID), M(DIAMINE)], None)


def test_applying_one_reactant_reactions():
    to_amine = R("[C:1][OH:2]>>[C:1][N:2]")
    source = M("OCCC(=O)O")
    result = source.apply_reaction(to_amine)
    assert result.changed and result.molecule.to_smiles() == M("NCCC(=O)O").to_smiles()
    assert result.molecule is not result.molecule
    assert source.to_smiles() == M("OCCC(=O)O").to_smiles()
    kept = source.apply_reaction_with_params(
        to_amine, tarvex.ReactionApplyParams(remove_unmatched_atoms=False))
    assert kept.molecule.to_smiles() == \
        source.apply_reaction(to_amine, remove_unmatched_atoms=False).molecule.to_smiles()
    missing = M("CC").apply_reaction(to_amine)
    assert not missing.changed and missing.molecule.to_smiles() == "CC"
    target = M("CC")
    assert target.apply_reaction_(to_amine) is False and target.to_smiles() == "CC"
    target = M("CCO")
    assert target.apply_reaction_(to_amine) is True and target.to_smiles() == "CCN"
    with pytest.raises(tarvex.OperationError) as caught:
        M("CCO").apply_reaction(R(TWO_BY_TWO))
    assert caught.value.kind == "ReactionApply"
    cause = caught.value.__cause__
    assert isinstance(cause, tarvex.ReactionApplyError)
    assert (cause.kind, cause.reactants, cause.products) == ("ApplicabilityArity", 2, 1)
    grows = R("[C:1]>>[C:1]O")
    target = M("CC")
    with pytest.raises(tarvex.OperationError):
        target.apply_reaction_(grows)
    assert target.to_smiles() == "CC"
    with pytest.raises(TypeError):
        M("CC").apply_reaction(tarvex.ReactionApplyParams(remove_unmatched_atoms=1))


# ---- hostile arguments -----------------------------------------------------------------

def test_hostile_reactant_sequences(capfd):
    reaction = R("[C:1][OH:2]>>[C:1][N:2]")

    class Raising(list):
        def __iter__(self):
            raise KeyError("planted")

    with pytest.raises(KeyError, match="planted"):
        reaction.run(Raising([M("CCO")]))

    first = M("CCO")
    other = R("[C:1][OH:2]>>[C:1][Cl:2]")

    class Changing(list):
        """Changes a reactant already borrowed for the run while being read."""
        def __iter__(self):
            yield first
            first.apply_reaction_(other)

    with pytest.raises(RuntimeError, match="Already borrowed"):
        reaction.run(Changing([first]))
    assert first.to_smiles() == "CCO"
    class Reading(list):
        """Reads the reaction, which the run holds for change, while being read."""
        def __iter__(self):
            reaction.to_smirks()
            yield first

    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        reaction.run(Reading())
    # The reaction itself is borrowed by the run: it cannot be a reactant.
    with pytest.raises(TypeError):
        reaction.run([reaction])
    assert reaction.run([first])[0][0].to_smiles() == "CCN"
    with pytest.raises(TypeError):
        first.apply_reaction("[C:1]>>[C:1]")
    with pytest.raises(TypeError):
        reaction.run([M("CCO")], params="x")
    capfd.readouterr()


def test_a_molecule_changed_while_a_reaction_applies_to_it_is_refused():
    reaction = R("[C:1][OH:2]>>[C:1][N:2]")
    target = M("CCO")

    class Sneaky:
        def __index__(self):
            target.apply_reaction_(reaction)
            return 0

    # The molecule is borrowed before the template index is converted.
    with pytest.raises(RuntimeError, match="Already borrowed"):
        target.reaction_products(reaction, Sneaky())
    assert target.to_smiles() == "CCO"


# ---- reaction text byte by byte ----------------------------------------------------------

# Where a stray character can stand in "[C:1]>>[C:1]O": at either end, at an
# end of a template next to an arrow, as the agent, and inside templates.
STRAY_SPOTS = [0, 5, 6, 7, 8, 13, 1, 3, 12]


def _with(char, at, text="[C:1]>>[C:1]O"):
    return text[:at] + char + text[at:]


def test_no_character_of_a_reaction_text_is_dropped_silently():
    """Every character that is no SMARTS and no ASCII white space (controls,
    DEL, and every non-ASCII character) is refused wherever it stands;
    ASCII white space at the ends of templates is trimmed."""
    strays = [chr(c) for c in range(0x20) if chr(c) not in "\t\n\v\f\r"]
    strays += ["\x7f", "\x80", "\x9f", "\xa0", "é", "\u2028", "\u3000", "\U0001F600"]
    for char in strays:
        for at in STRAY_SPOTS:
            text = _with(char, at)
            with pytest.raises(tarvex.ReactionParseError) as caught:
                R(text)
            assert caught.value.kind == "Smarts", repr(text)
    plain = R("[C:1]>>[C:1]O").to_smirks()
    for char in " \t\n\v\f\r":
        for at in [0, 5, 7, 13]:
            assert R(_with(char, at)).to_smirks() == plain, repr(_with(char, at))


@pytest.mark.parametrize("text, message", [
    ("[C:1>>[C:1]",
     "problems constructing Reactant template 0 from SMARTS [C:1: unclosed bracket at position 0"),
    ("[C:1]>>\x00[C:1]O",
     "problems constructing Product template 0 from SMARTS \\x00[C:1]O: unexpected source byte "
     "0x00 at position 1: unexpected character in SMARTS string"),
    ("[C:1]é>>[C:1]O",
     "problems constructing Reactant template 0 from SMARTS [C:1]é: unexpected source byte 0xc3 "
     "at position 6: unexpected character in SMARTS string"),
    ("[C:1]>>[C:1]O\x01",
     "problems constructing Product template 0 from SMARTS [C:1]O\\x01: unexpected source byte "
     "0x01 at position 7: unexpected character in SMARTS string"),
])
def test_parse_errors_quote_the_template_text(text, message):
    with pytest.raises(tarvex.ReactionParseError) as caught:
        R(text)
    assert str(caught.value) == message


def test_smiles_template_errors_quote_the_template_text():
    params = tarvex.ReactionParseParams(use_smiles=True)
    with pytest.raises(tarvex.ReactionParseError) as caught:
        tarvex.parse_smirks_with_params("C1>>C", params)
    assert str(caught.value) == \
        "problems constructing Reactant template 0 from SMILES C1: unclosed ring index 1"
    assert caught.value.text == "C1"


def test_arbitrary_text_never_breaks_the_parser():
    """Random characters spliced into real reactions parse or fail with a
    typed error; whatever parses writes back and reads again."""
    rng = random.Random(41)
    alphabet = [chr(c) for c in range(0x80)] + ["é", "\u2028", "\U0001F600", "\udcff"]
    bases = [t[1] for t in TRANSFORMS] + CX_SMIRKS
    for _ in range(3000):
        text = rng.choice(bases)
        for _ in range(rng.randint(1, 3)):
            at = rng.randint(0, len(text))
            text = text[:at] + "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 2))) \
                + text[at:]
        try:
            reaction = R(text)
        except (tarvex.ReactionParseError, UnicodeEncodeError, ValueError):
            continue
        for write in (tarvex.Reaction.to_smirks, tarvex.Reaction.to_cx_smirks):
            try:
                written = write(reaction)
            except tarvex.ReactionWriteError:
                continue
            R(written)


# ---- products keep stereo records of their own ------------------------------------------

def _writes_and_reads_back(product):
    smiles = product.to_smiles()
    assert M(smiles).to_smiles(), smiles
    product.to_smiles_with_params(tarvex.SmilesWriteParams(isomeric_smiles=False))
    tarvex.Molecule.from_mol(product.to_mol())
    return smiles


@pytest.mark.parametrize("smirks, reactant, expected", [
    ("[N:1]CCCC>>[N:1]", "CCCCN[C@H]1C[C@@H](C)C1", "N[C@H]1C[C@@H](C)C1"),
    ("[N:1]CCCC>>[N:1]", "CCCCN[C@H]1C[C@H](C)C1", "N[C@H]1C[C@H](C)C1"),
    ("[N:1]CCCC>>[N:1]C(=O)[N:1]", "CCCCN[C@H]1C[C@@H](C)C1",
     "C[C@H]1C[C@@H](NC(=O)N[C@H]2C[C@@H](C)C2)C1"),
    ("[NH:1][C:2]>>[C:2]O", "CCCCN[C@H]1C[C@@H](C)C1", "C[C@H]1C[C@@H](O)C1"),
])
def test_products_that_lose_atoms_keep_their_ring_stereo(smirks, reactant, expected, capfd):
    products = [p for s in R(smirks).run([M(reactant)]) for p in s]
    written = {_writes_and_reads_back(p) for p in products}
    assert M(expected).to_smiles() in written
    capfd.readouterr()


def _hydrogens_in_every_format(product):
    """The product's formula as it holds it, and as read back from its SMILES,
    its molblock and its InChI."""
    return {"held": product.molecular_formula(),
            "smiles": M(product.to_smiles()).molecular_formula(),
            "molblock": tarvex.Molecule.from_mol(product.to_mol()).molecular_formula(),
            "inchi": tarvex.Molecule.from_inchi(product.to_inchi()).molecular_formula()}


# Atoms copied with their hydrogens fixed (bracket atoms: chiral centres,
# [nH]) that lose a neighbour the reaction removes, in small molecules and in
# the drugs where running these transforms showed it.
OPEN_VALENCES = [
    ("[N:1][CH2]>>[N:1]", "C[C@H]1CNCCO1"),                 # [CH] left where the ring opened
    ("[N:1][CH2]>>[N:1]", "C[C@@]1(O)CNC1"),                # a bare carbon, no hydrogen
    ("[O:1][CH2]c1ccccc1>>[O:1]", "CN(C)CCC[C@]1(OCc2ccccc21)c1ccc(F)cc1"),
    ("[C:1](=[O:2])-[O:3][C:4]>>[C:1](=[O:2])[OH].[C:4][O:3]", "C[C@@]12CC[C@H](C1)OC2=O"),
    ("[N:1][CH2]>>[N:1]", "dbrow_00252"),
    ("[C:1](=[O:2])-[O:3][C:4]>>[C:1](=[O:2])[OH].[C:4][O:3]", "dbrow_04778"),
    ("[C:1](=[O:2])-[O:3][C:4]>>[C:1](=[O:2])[OH].[C:4][O:3]", "dbrow_04779"),
]


@pytest.mark.parametrize("smirks, reactant", OPEN_VALENCES)
def test_product_hydrogens_agree_in_every_format(smirks, reactant, capfd):
    if reactant.startswith("dbrow_"):
        reactant = next(line.split()[0] for line in DRUGS.read_text().splitlines()
                        if line.split()[-1] == reactant)
    reaction = R(smirks)
    products = [p for s in reaction.run([M(reactant)], max_products=50) for p in s]
    assert products
    if reaction.num_product_templates() == 1:
        # Applied to the molecule itself, keeping or removing what the match leaves.
        products += [M(reactant).apply_reaction(reaction, remove_unmatched_atoms=remove).molecule
                     for remove in (True, False)]
    for product in products:
        formulas = _hydrogens_in_every_format(product)
        assert len(set(formulas.values())) == 1, (product.to_smiles(), formulas)
        # Canonical SMILES is stable on reading back.
        smiles = product.to_smiles()
        assert M(smiles).to_smiles() == smiles
    capfd.readouterr()


# Common transforms, over the first drugs each of them changes.
DRUG_TRANSFORMS = [
    ("[C:1](=[O:2])[OH].[N;!H0:3]>>[C:1](=[O:2])[N:3]", "acid"),
    ("[C:1](=[O:2])[OH].[N;!H0;!$(NC=O):3]>>[C:1](=[O:2])[N:3]", "amine"),
    ("[N:1]C(=O)OC(C)(C)C>>[N:1]", None),
    ("[C:1](=[O:2])-[O:3][C:4]>>[C:1](=[O:2])[OH].[C:4][O:3]", None),
    ("[N:1]CCCC>>[N:1]", None),
    ("[N:1][CH3]>>[N:1]", None),
    ("[c:1][O:2][CH3]>>[c:1][O:2]", None),
    ("[c:1][Cl,Br,I]>>[c:1]F", None),
    ("[N:1]C(=O)[CH3]>>[N:1]", None),
]


def test_drug_products_write_smiles_and_molblocks_and_read_back(capfd):
    """Every product of common transforms over real drugs (those with cis/trans
    ring stereo, and a dozen others) writes as SMILES (isomeric or not) and
    as a molblock, and both read back."""
    ring_stereo, others = [], []
    for line in DRUGS.read_text().splitlines():
        try:
            drug = M(line.split()[0])
        except tarvex.SmilesError:
            continue
        if any(drug.atom_property(a, "_ringStereoAtoms") for a in range(drug.num_atoms())):
            ring_stereo.append(drug)
        elif len(others) < 12:
            others.append(drug)
    assert len(ring_stereo) >= 24
    acid, amine = M("CC(=O)O"), M("CN")
    products = 0
    for smirks, role in DRUG_TRANSFORMS:
        reaction = R(smirks)
        for drug in ring_stereo + others:
            reactants = [drug, amine] if role == "acid" else [acid, drug] if role == "amine" \
                else [drug]
            for product in (p for s in reaction.run(reactants, max_products=50) for p in s):
                _writes_and_reads_back(product)
                products += 1
    assert products >= 200
    capfd.readouterr()


# ---- docstrings ----------------------------------------------------------------------------

@pytest.mark.parametrize("name, doc", [
    ("ReactionValidationReport",
     "Reaction-template validation warnings and errors; is_valid reports whether errors are "
     "absent."),
    ("ReactionValidationIssue",
     "Structured reaction validation issue, with severity, template role/index, atom/map context "
     "and detail."),
    ("ReactionValidationParams",
     "Writable configuration for reaction validation diagnostics.\n\nSet fields in the "
     "constructor or assign them afterward. Omitted values use the\ndocumented constructor "
     "defaults; invalid assignments leave the previous value unchanged."),
    ("ReactionTemplateRemoval",
     "New reaction plus the query templates removed by a template-filtering operation."),
    ("ReactionApplyResult",
     "Result of single-reactant reaction application: the resulting molecule and whether it "
     "changed."),
    ("ReactionCoordinateSelection",
     "Explicit reaction coordinate selection: automatic, stored 2D, or a specified 3D conformer "
     "ID."),
    ("TemplateAttachmentOrder", "Ordered template attachment state associated with one carrier atom."),
])
def test_reaction_class_docstrings(name, doc):
    assert getattr(tarvex, name).__doc__ == doc
