"""The canonical tautomer and tautomer scores from Python: the classic forms
(the same as the library's own tests), the choice among given molecules, the
argument and run errors, and independence of the input form on drugs."""

import pathlib

import pytest

import data_files
import tarvex

M = tarvex.Molecule.from_smiles

CLASSIC = [
    (("Oc1ccccn1", "O=c1cccc[nH]1", "O=C1CC=CC=N1"), "O=c1cccc[nH]1"),
    (("Oc1ccccc1", "O=C1C=CC=CC1"), "Oc1ccccc1"),
    (("CC(C)=O", "C=C(C)O"), "CC(C)=O"),
    (("CC(=O)CC(C)=O", "CC(=O)C=C(C)O"), "CC(=O)CC(C)=O"),
    (("CC(C)=N", "C=C(C)N"), "CC(C)=N"),
    (("CN=O", "C=NO"), "C=NO"),
    (("c1nn[nH]n1", "c1nnn[nH]1"), "c1nn[nH]n1"),
    (("CC(=NC)N", "CNC(C)=N"), "CN=C(C)N"),
    (("CNC(N)=N", "CN=C(N)N"), "CN=C(N)N"),
    (("c1ncc2nc[nH]c2n1", "c1ncc2[nH]cnc2n1"), "c1ncc2[nH]cnc2n1"),
    (("Nc1nc2[nH]cnc2c(=O)[nH]1", "Nc1nc(O)c2nc[nH]c2n1"), "Nc1nc(=O)c2[nH]cnc2[nH]1"),
]


@pytest.mark.parametrize("forms,canonical", CLASSIC)
def test_classic_forms_have_one_canonical_tautomer(forms, canonical):
    for form in forms:
        source = M(form)
        before = source.to_smiles()
        assert source.canonical_tautomer().to_smiles() == canonical, form
        assert source.canonical_tautomer_with_params(tarvex.TautomerParams()).to_smiles() == canonical
        assert source.to_smiles() == before
    assert tarvex.canonical_tautomer_from_molecules([M(f) for f in forms]).to_smiles() == canonical


SCORES = [
    # smiles, (ring, substructure, hetero hydrogen)
    ("c1ccccc1", (250, 0, 0)),
    ("c1ccncc1", (100, 0, 0)),
    ("CC(C)=O", (0, 5, 0)),
    ("SCCS", (0, 0, -2)),
    ("CC=NO", (0, 6, 0)),
]


@pytest.mark.parametrize("smiles,parts", SCORES)
def test_scores_have_their_parts_and_total(smiles, parts):
    score = M(smiles).tautomer_score()
    assert (score.ring(), score.substructure(), score.hetero_hydrogen()) == parts
    assert score.total() == sum(parts)
    # No terms leaves only the term part out; None is the built-in terms.
    bare = M(smiles).tautomer_score_with_params(tarvex.TautomerScoreParams(terms=[]))
    assert (bare.ring(), bare.substructure(), bare.hetero_hydrogen()) == (parts[0], 0, parts[2])
    default = M(smiles).tautomer_score_with_params(tarvex.TautomerScoreParams())
    assert default.total() == score.total()


def test_custom_terms_change_the_choice():
    # Rewarding the enol form makes it canonical.
    terms = tarvex.TautomerScoreParams([tarvex.TautomerScoreTerm("enol", "[OX2H]-C=C", 100)])
    params = tarvex.TautomerParams(score_params=terms)
    assert M("CC(C)=O").canonical_tautomer_with_params(params).to_smiles() == "C=C(C)O"


def test_from_molecules_takes_iterables_and_ranks_the_given_ones():
    keto, enol = M("CC(C)=O"), M("C=C(C)O")
    assert tarvex.canonical_tautomer_from_molecules((enol, keto)).to_smiles() == "CC(C)=O"
    assert tarvex.canonical_tautomer_from_molecules(m for m in [enol]).to_smiles() == "CC(C)=O"
    # A single molecule gives its own canonical tautomer.
    assert (tarvex.canonical_tautomer_from_molecules([enol]).to_smiles()
            == enol.canonical_tautomer().to_smiles())
    with_params = tarvex.canonical_tautomer_from_molecules_with_params([enol], tarvex.TautomerParams())
    assert with_params.to_smiles() == "CC(C)=O"


def test_from_molecules_errors():
    with pytest.raises(tarvex.OperationError) as raised:
        tarvex.canonical_tautomer_from_molecules([])
    error = raised.value
    assert str(error) == "tautomer operation failed: no tautomer candidate can be selected canonically"
    assert (error.domain, error.kind) == ("operation", "Tautomer")
    assert isinstance(error.__cause__, tarvex.TautomerRunError)
    assert error.__cause__.kind == "NoCanonicalTautomer"
    with pytest.raises(TypeError, match="Molecule"):
        tarvex.canonical_tautomer_from_molecules([M("C"), "C"])
    with pytest.raises(TypeError):
        tarvex.canonical_tautomer_from_molecules(5)

    def failing():
        yield M("C")
        raise KeyError("iterator")

    with pytest.raises(KeyError):
        tarvex.canonical_tautomer_from_molecules(failing())


@pytest.mark.parametrize("call", [
    lambda m: m.canonical_tautomer_with_params(tarvex.TautomerScoreParams()),
    lambda m: m.tautomer_score_with_params(tarvex.TautomerParams()),
    lambda m: tarvex.canonical_tautomer_from_molecules_with_params([m], tarvex.TautomerScoreParams()),
])
def test_wrong_parameter_classes_raise_type_error_naming_params(call):
    with pytest.raises(TypeError) as raised:
        call(M("CC(C)=O"))
    assert "while processing 'params'" in raised.value.__notes__


def test_the_canonical_tautomer_runs_its_progress_callback():
    calls = []
    params = tarvex.TautomerParams(callback=lambda view, progress: calls.append(len(progress)) or True)
    assert M("CC(C)=O").canonical_tautomer_with_params(params).to_smiles() == "CC(C)=O"
    assert calls and calls[0] == 1
    # A callback that stops the run leaves the choice to what it found.
    stop = tarvex.TautomerParams(callback=lambda view, progress: False)
    assert M("C=C(C)O").canonical_tautomer_with_params(stop).to_smiles() == "C=C(C)O"


def test_the_canonical_tautomer_of_an_enumeration_is_its_best_entry_as_it_is():
    found = M("CC(=O)C=C(C)O").enumerate_tautomers()
    keys = found.canonical_smiles()
    seen = []

    def constant(view):
        seen.append(view.to_smiles())
        return 1

    # All tied: the first key wins, the scorer sees each entry once, and the
    # winner is not enumerated again.
    chosen = found.canonical_tautomer_with_params(tarvex.TautomerParams(scorer=constant))
    assert chosen.to_smiles() == keys[0] and sorted(seen) == keys
    one = M("C1CCCCC1").enumerate_tautomers()
    seen.clear()
    assert one.canonical_tautomer_with_params(tarvex.TautomerParams(scorer=constant)).to_smiles() == "C1CCCCC1"
    assert seen == []
    lowest = tarvex.TautomerParams(scorer=lambda view: -2**31)
    with pytest.raises(tarvex.OperationError, match="no tautomer candidate can be selected canonically"):
        found.canonical_tautomer_with_params(lowest)
    with pytest.raises(OverflowError):
        found.canonical_tautomer_with_params(tarvex.TautomerParams(scorer=lambda view: 2**31))
    # True is an int: it scores 1.
    assert found.canonical_tautomer_with_params(tarvex.TautomerParams(scorer=lambda v: True)).to_smiles() == keys[0]


def test_a_python_scorer_ranks_views_of_the_candidates():
    seen = []

    def prefer_enol(view):
        seen.append(view)
        return 10 if view.to_smiles() == "C=C(C)O" else 0

    params = tarvex.TautomerParams(scorer=prefer_enol)
    assert M("CC(C)=O").canonical_tautomer_with_params(params).to_smiles() == "C=C(C)O"
    assert sorted(v.to_smiles() for v in seen) == ["C=C(C)O", "CC(C)=O"]
    # Views stay readable after the run, and each reads its own tautomer.
    view = next(v for v in seen if v.to_smiles() == "CC(C)=O")
    assert (view.num_atoms(), view.num_bonds(), view.atom_degree(1)) == (4, 3, 3)
    assert [a.atomic_number() for a in view.atoms()] == [6, 6, 6, 8]
    assert len(view.bonds()) == 3 and len(view.atom_metadata()) == 4
    assert view.atom(4) is None and view.bond(3) is None and view.atom_degree(4) is None
    with pytest.raises(OverflowError):
        view.atom(-1)
    with pytest.raises(TypeError):
        view.bond("0")
    owned = view.to_owned()
    assert type(owned) is tarvex.TautomerMoleculeView and owned.to_smiles() == view.to_smiles()
    first, second = view.tautomer_score(), view.tautomer_score()
    assert first.total() == second.total() == M("CC(C)=O").tautomer_score().total()
    # The scorer also chooses the source among given molecules.
    chosen = tarvex.canonical_tautomer_from_molecules_with_params([M("CC(C)=O"), M("C=C(C)O")], params)
    assert chosen.to_smiles() == "C=C(C)O"


@pytest.mark.parametrize("scorer,error", [
    (lambda view: 1.5, TypeError),
    (lambda view: 2**31, OverflowError),
    (lambda view: 1 / 0, ZeroDivisionError),
])
def test_scorers_that_fail_raise_their_own_exception(scorer, error):
    params = tarvex.TautomerParams(scorer=scorer)
    with pytest.raises(error):
        M("CC(C)=O").canonical_tautomer_with_params(params)


def test_the_first_scorer_exception_is_the_one_raised():
    raised = []

    def failing(view):
        raised.append(ValueError(len(raised)))
        raise raised[-1]

    params = tarvex.TautomerParams(scorer=failing)
    with pytest.raises(ValueError) as caught:
        tarvex.canonical_tautomer_from_molecules_with_params([M("CC(C)=O"), M("C=C(C)O")], params)
    assert caught.value is raised[0]
    # A scorer that gives every candidate the lowest score chooses none.
    lowest = tarvex.TautomerParams(scorer=lambda view: -2**31)
    with pytest.raises(tarvex.OperationError) as none:
        tarvex.canonical_tautomer_from_molecules_with_params([M("CC(C)=O"), M("C=C(C)O")], lowest)
    assert none.value.__cause__.kind == "NoCanonicalTautomer"


def test_limits_bound_the_run():
    # With one tautomer kept the source's own form is the only candidate.
    one = tarvex.TautomerParams(max_tautomers=1)
    assert M("C=C(C)O").canonical_tautomer_with_params(one).to_smiles() == "C=C(C)O"
    none = tarvex.TautomerParams(max_transforms=0)
    assert M("C=C(C)O").canonical_tautomer_with_params(none).to_smiles() == "C=C(C)O"


def test_canonical_tautomer_does_not_depend_on_atom_order_on_drugs():
    lines = data_files.DRUGS.read_text().splitlines()[::181]
    checked = 0
    for index, line in enumerate(lines):
        try:
            molecule = M(line.split()[0])
        except tarvex.SmilesError:
            continue
        try:
            expected = molecule.canonical_tautomer().to_smiles()
        except tarvex.OperationError:
            continue
        for text in molecule.to_random_smiles(3, index + 1):
            assert M(text).canonical_tautomer().to_smiles() == expected, line
        checked += 1
    assert checked > 20


DEFAULT_CATALOGUE = pathlib.Path(__file__).resolve().parents[3] / "data" / "tautomer_transforms.tsv"

# Reverses the default catalogue lacks: each row below undoes what a row of
# the catalogue does, on the tautomers that row makes but none of its own
# reverses takes back. A tautomer made that way cannot reach the forms it
# came from.
MISSING_REVERSES = {
    # "aliphatic imine r" makes an imine on a carbon with one or two
    # heteroatoms (z{1-2}); its reverse "aliphatic imine f" takes only one (z1).
    "two heteroatoms": ("aliphatic imine f, carbon with two heteroatoms",
                        "[CX4R{0-2}!H0]-[C;z{1-2}]=[NX2;N!H0,$(N-a)]"),
    # "aliphatic imine f" may give its hydrogen to an N that then closes an
    # aromatic ring; "aliphatic imine r" takes only an aliphatic N.
    "aromatic NH": ("aliphatic imine r, aromatic N-H", "[nX3;H1]-[c;z{1-2}]=[CX3]"),
    # "aliphatic imine r" may leave its carbon and N in an aromatic ring;
    # "aliphatic imine f" takes only an aliphatic carbon.
    "aromatic imine": ("aliphatic imine f, aromatic ring", "[CX4R{0-2}!H0]-[c;z{1-2}]=[nX2]"),
    # "1,5 (thio)keto/enol r" gives its hydrogen to any N, a nitro N too;
    # "1,5 (thio)keto/enol f" takes it back only from a three-connected N.
    "charged N": ("1,5 (thio)keto/enol f, charged N", "[NX4+;!H0]-[C]=[C][Cz1H0]=[O,S,Se,Te;X1]"),
}

# Drugs (rows of the drug set) whose canonical tautomer depends on the
# tautomer given, with the reverses that make it independent:
# pyrimethamine, thiamine and an aniline para to an amidine (an alkyl beside
# an aminopyrimidine or amidine), a nitrocatechol, a pyrazolyl
# benzimidazole, and an indole fused to a quinolizidinone.
CATALOGUE_GAPS = {
    96: ["two heteroatoms"],
    44: ["two heteroatoms"],
    2096: ["two heteroatoms"],
    3084: ["charged N"],
    6034: ["aromatic imine"],
    1944: ["aromatic NH"],
}


def _flat_canonical(molecule, params):
    return molecule.canonical_tautomer_with_params(params).to_smiles(isomeric_smiles=False)


def _forms_that_disagree(smiles, params):
    """The tautomers of a molecule whose own canonical tautomer is not the
    molecule's (stereo left out: a tautomer in which a centre is no longer
    stereogenic cannot carry its configuration)."""
    found = M(smiles).enumerate_tautomers_with_params(params)
    if found.status() is not tarvex.TautomerEnumerationStatus.Completed:
        return None
    expected = found.canonical_tautomer_with_params(params).to_smiles(isomeric_smiles=False)
    return [key for key in found.canonical_smiles()
            if _flat_canonical(M(key), params) != expected]


def test_every_tautomer_of_a_drug_has_the_drugs_canonical_tautomer(tmp_path):
    lines = data_files.DRUGS.read_text().splitlines()
    default = tarvex.TautomerParams()

    def with_reverses(names):
        # The default catalogue's own table with the reverses after it.
        catalogue = tmp_path / ("_".join(names).replace(" ", "-") + ".tsv")
        catalogue.write_text(DEFAULT_CATALOGUE.read_text() + "".join(
            f"{MISSING_REVERSES[name][0]}\t{MISSING_REVERSES[name][1]}\t\t\n" for name in names))
        params = tarvex.TautomerParams.from_transform_file(str(catalogue))
        assert params.transform_count() == default.transform_count() + len(names)
        return params

    checked = 0
    for row in sorted({*range(96, len(lines), 100), *CATALOGUE_GAPS}):
        smiles = lines[row].split()[0]
        try:
            disagree = _forms_that_disagree(smiles, default)
        except (tarvex.SmilesError, tarvex.OperationError):
            continue
        if disagree is None:
            continue
        checked += 1
        if row in CATALOGUE_GAPS:
            # The gap is real, and its missing reverses are all it takes.
            assert disagree, row
            assert _forms_that_disagree(smiles, with_reverses(CATALOGUE_GAPS[row])) == [], row
        else:
            assert disagree == [], (row, smiles)
    assert checked > 50
