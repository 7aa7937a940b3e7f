"""Chemistry-problem detection: ChemistryProblemReport and ChemistryProblem."""

import pytest

import tarvex

Ops = tarvex.SanitizeOperations
Stage = tarvex.SanitizeStage


def raw(smiles):
    return tarvex.Molecule.from_smiles(smiles, sanitize=False)


def test_clean_and_empty_molecules_have_no_problems():
    assert tarvex.Molecule.new().detect_chemistry_problems().problems == []
    molecule = tarvex.Molecule.from_smiles("c1ccccc1O")
    before = molecule.to_smiles()
    assert molecule.detect_chemistry_problems().problems == []
    assert molecule.to_smiles() == before


def test_every_over_valent_atom_then_the_kekulization_problem():
    # Two five-bonded carbons (atoms 1 and 7), then a ring of five aromatic
    # carbons that no Kekule form fits.
    molecule = raw("CC(C)(C)(C)C.CC(C)(C)(C)C.c1cccc1")
    problems = molecule.detect_chemistry_problems().problems
    assert [p.operation for p in problems] == [Stage.Properties, Stage.Properties, Stage.Kekulize]
    valence, other, kekulize = (p.error for p in problems)
    assert isinstance(valence, tarvex.ChemistryProblemError)
    assert isinstance(valence, ValueError)
    assert (valence.domain, valence.kind) == ("sanitize", "Valence")
    assert "atom # 1 C, 5" in str(valence) and "atom # 7 C, 5" in str(other)
    assert isinstance(valence.__cause__, tarvex.ValenceError)
    assert str(valence.__cause__) == str(valence)
    assert (kekulize.domain, kekulize.kind) == ("sanitize", "Kekulize")
    assert isinstance(kekulize.__cause__, tarvex.KekulizeError)
    assert str(kekulize).startswith("could not kekulize molecule")


def test_the_operations_choose_the_checks():
    molecule = raw("CC(C)(C)(C)C.c1cccc1")
    kekulize_only = tarvex.SanitizeParams(Ops.KEKULIZE)
    lenient = molecule.detect_chemistry_problems_with_params(kekulize_only).problems
    assert [p.operation for p in lenient] == [Stage.Kekulize]
    assert len(molecule.detect_chemistry_problems(operations=Ops.KEKULIZE).problems) == 1
    assert molecule.detect_chemistry_problems_with_params(
        tarvex.SanitizeParams(Ops.PROPERTIES)).problems[0].operation == Stage.Properties


def test_cleanup_rewrites_before_valences_are_checked():
    # A nitro group drawn with two N=O bonds.
    nitro = raw("CN(=O)=O")
    assert nitro.detect_chemistry_problems().problems == []
    only_properties = tarvex.SanitizeParams(Ops.PROPERTIES)
    problems = nitro.detect_chemistry_problems_with_params(only_properties).problems
    assert [p.operation for p in problems] == [Stage.Properties]
    assert nitro.to_smiles() == raw("CN(=O)=O").to_smiles()


def test_values_are_fresh_on_every_read():
    report = raw("CC(C)(C)(C)C").detect_chemistry_problems()
    assert report.problems is not report.problems
    problem = report.problems[0]
    first, second = problem.error, problem.error
    assert first is not second and str(first) == str(second)
    with pytest.raises(tarvex.ChemistryProblemError) as raised:
        raise problem.error
    assert isinstance(raised.value.__cause__, tarvex.ValenceError)


@pytest.mark.parametrize("cls", [tarvex.ChemistryProblem, tarvex.ChemistryProblemReport])
def test_classes_have_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()


def test_docstrings():
    assert tarvex.Molecule.detect_chemistry_problems.__doc__ == (
        "Return structured chemistry problems without committing a sanitized molecule.")
    assert tarvex.ChemistryProblemReport.problems.__doc__ == (
        "Return all detected chemistry problems in report order.")
    assert tarvex.ChemistryProblem.operation.__doc__ == (
        "Sanitization stage in which this chemical problem was detected.")
