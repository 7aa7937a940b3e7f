"""Tautomer configuration from Python: TautomerParams with its transform
catalogues, TautomerScoreParams, TautomerScoreTerm and the built-in terms."""

import pytest

import tarvex

U32_MAX = 2**32 - 1


def _fails(call, error):
    with pytest.raises(error) as raised:
        call()
    return raised.value


# ---- TautomerParams: construction and assignment -----------------------------------------

GOOD_VALUES = [
    ("max_tautomers", 0),
    ("max_tautomers", U32_MAX),
    ("max_transforms", 7),
    ("remove_sp3_stereo", False),
    ("remove_bond_stereo", False),
    ("remove_isotopic_hydrogens", False),
    ("reassign_stereo", False),
    ("callback", print),
    ("scorer", len),
    ("callback", None),
]

BAD_VALUES = [
    ("max_tautomers", -1, OverflowError, None),
    ("max_tautomers", 2**32, OverflowError, "out of range integral type conversion attempted"),
    ("max_transforms", 1.5, TypeError, None),
    ("remove_sp3_stereo", 1, TypeError, None),
    ("reassign_stereo", None, TypeError, None),
    ("score_params", 3, TypeError, None),
    ("callback", 1, TypeError, "expected a callable or None"),
    ("scorer", "x", TypeError, "expected a callable or None"),
]


@pytest.mark.parametrize("field,value", GOOD_VALUES)
def test_params_take_good_values_by_constructor_assignment_set_and_with(field, value):
    assert getattr(tarvex.TautomerParams(**{field: value}), field) == value
    params = tarvex.TautomerParams()
    setattr(params, field, value)
    assert getattr(params, field) == value
    if field in ("callback", "scorer"):
        return
    params = tarvex.TautomerParams()
    getattr(params, "set_" + field)(value)
    assert getattr(params, field) == value
    source = tarvex.TautomerParams()
    copy = getattr(source, "with_" + field)(value)
    assert getattr(copy, field) == value
    assert getattr(source, field) == getattr(tarvex.TautomerParams(), field)


@pytest.mark.parametrize("field,value,error,message", BAD_VALUES)
def test_params_refuse_bad_values_and_keep_the_old_ones(field, value, error, message):
    raised = _fails(lambda: tarvex.TautomerParams(**{field: value}), error)
    if message is not None:
        assert str(raised) == message
    params = tarvex.TautomerParams(scorer=len, callback=print)
    before = getattr(params, field)
    _fails(lambda: setattr(params, field, value), error)
    after = getattr(params, field)
    assert after is before or after == before or field == "score_params"
    if field not in ("callback", "scorer", "score_params"):
        _fails(lambda: getattr(params, "set_" + field)(value), error)
        _fails(lambda: getattr(params, "with_" + field)(value), error)
        assert getattr(params, field) == before


def test_params_defaults_and_keyword_only_constructor():
    params = tarvex.TautomerParams()
    assert (params.max_tautomers, params.max_transforms) == (1000, 1000)
    assert params.remove_sp3_stereo and params.remove_bond_stereo
    assert params.remove_isotopic_hydrogens and params.reassign_stereo
    assert params.callback is None and params.scorer is None
    # Reading score_params gives an object whose terms are None, not None itself.
    assert params.score_params.terms is None
    _fails(lambda: tarvex.TautomerParams(5), TypeError)


def test_score_params_are_copied_in():
    terms = tarvex.default_tautomer_score_terms()[:2]
    given = tarvex.TautomerScoreParams(terms)
    params = tarvex.TautomerParams(score_params=given)
    given.terms = None
    assert params.score_params.terms == terms
    params.score_params = None
    assert params.score_params.terms is None


def test_with_copies_share_callables_and_catalogue_and_replace_swaps():
    def callback(view, progress):
        return True

    source = tarvex.TautomerParams.v1()
    source.callback = callback
    copy = source.with_max_tautomers(5)
    assert type(copy) is tarvex.TautomerParams
    assert copy.callback is callback and copy.transform_count() == 36
    assert source.max_tautomers == 1000
    other = tarvex.TautomerParams(max_transforms=3)
    source._configuration_replace(other)
    assert other.callback is callback and other.transform_count() == 36
    assert source.max_transforms == 3 and source.transform_count() == 37
    _fails(lambda: source._configuration_replace(tarvex.TautomerScoreParams()), TypeError)


# ---- transform catalogues -------------------------------------------------------------------

def test_built_in_catalogues_have_their_sizes():
    assert tarvex.TautomerParams().transform_count() == 37
    assert tarvex.TautomerParams.v1().transform_count() == 36
    assert tarvex.TautomerParams.from_transform_file("").transform_count() == 37
    assert tarvex.TautomerParams.from_transform_data([]).transform_count() == 0


FILE_CASES = [
    # text, rules
    ("// only a comment\n\n", 0),
    ("keto\t[CX4!H0]-[C]=[O]\n//x\nenol\t[OX2!H0]-[C]=[C]\n", 2),
    # An empty bond field is dropped, so "-+" becomes the bond text.
    ("n\t[OX2!H0]-[C]=[C]\t\t-+\n", 1),
    # Carriage returns stay in the last field, and an unknown bond symbol is skipped.
    ("keto\t[CX4!H0]-[C]=[O]\r\nenol\t[OX2!H0]-[C]=[C]\r\n", 2),
    # A line of 600 bytes without an end: its first 511 bytes are the last line.
    ("keto\t[CX4!H0]-[C]=[O]\n" + "//" + "x" * 598, 1),
]


@pytest.mark.parametrize("text,rules", FILE_CASES)
def test_transform_files_follow_the_line_rules(tmp_path, text, rules):
    path = tmp_path / "rules.txt"
    path.write_bytes(text.encode())
    params = tarvex.TautomerParams.from_transform_file(str(path))
    assert params.transform_count() == rules
    assert params.max_tautomers == 1000 and params.callback is None


CATALOG_ERRORS = [
    (lambda p: tarvex.TautomerParams.from_transform_file(str(p / "missing")), "BadInputFile",
     "Bad input file "),
    (lambda p: _write(p, b"a\t\xff\xfe\n"), "InvalidUtf8", "tautomer catalog input is not UTF-8"),
    (lambda p: _write(p, b"a\t[C\n"), "Transform", "cannot parse tautomer SMARTS: "),
    (lambda p: tarvex.TautomerParams.from_transform_data([("a", "[C!H0]#[N]", "#", "x")]),
     "Transform", "Charge symbol not recognised."),
    (lambda p: tarvex.TautomerParams.from_transform_data([("a", "[C", "", "")]), "Transform",
     "cannot parse tautomer SMARTS: "),
]


def _write(directory, data):
    path = directory / "rules.txt"
    path.write_bytes(data)
    return tarvex.TautomerParams.from_transform_file(str(path))


@pytest.mark.parametrize("load,kind,message", CATALOG_ERRORS)
def test_bad_catalogues_raise_catalog_errors(tmp_path, load, kind, message):
    raised = _fails(lambda: load(tmp_path), tarvex.TautomerCatalogError)
    assert isinstance(raised, ValueError)
    assert (raised.domain, raised.kind) == ("tautomer_catalog", kind)
    assert str(raised).startswith(message)


DATA_ERRORS = [
    ("abc", TypeError, "Can't extract `str` to `Vec`"),
    (5, TypeError, None),
    ([["a", "b", "c", "d"]], TypeError, None),
    ([("a", "b", "c", 4)], TypeError, None),
    ([("a", "b", "c")], ValueError, "expected tuple of length 4, but got tuple of length 3"),
]


@pytest.mark.parametrize("data,error,message", DATA_ERRORS)
def test_transform_data_argument_errors(data, error, message):
    raised = _fails(lambda: tarvex.TautomerParams.from_transform_data(data), error)
    if message is not None:
        assert str(raised) == message
    assert "while processing 'data'" in getattr(raised, "__notes__", [])
    _fails(lambda: tarvex.TautomerParams.from_transform_file(3), TypeError)


# ---- score terms --------------------------------------------------------------------------------

def test_default_score_terms_are_twelve_fresh_copies():
    terms = tarvex.default_tautomer_score_terms()
    assert len(terms) == 12
    assert (terms[0].name(), terms[0].score()) == ("benzoquinone", 25)
    assert terms[0] == tarvex.TautomerScoreTerm("benzoquinone", terms[0].smarts(), 25)
    assert [t.name() for t in terms][-1] == "aci-nitro"
    assert tarvex.default_tautomer_score_terms()[0] is not terms[0]


def test_score_terms_compare_by_name_smarts_and_score():
    term = tarvex.TautomerScoreTerm.new("a", "[C", 3)  # a SMARTS that does not parse is kept
    assert term == tarvex.TautomerScoreTerm("a", "[C", 3)
    assert term != tarvex.TautomerScoreTerm("a", "[C", 4)
    assert term != "a" and not (term == 3)
    _fails(lambda: term < term, TypeError)
    _fails(lambda: hash(term), TypeError)


@pytest.mark.parametrize("args,error", [
    (("a", "C", 2**31), OverflowError),
    (("a", "C", 1.0), TypeError),
    ((1, "C", 1), TypeError),
    (("a", None, 1), TypeError),
    (("a", "C"), TypeError),
])
def test_score_term_argument_errors(args, error):
    _fails(lambda: tarvex.TautomerScoreTerm(*args), error)


@pytest.mark.parametrize("terms,error", [
    ("abc", TypeError),
    (5, TypeError),
    ([tarvex.TautomerScoreTerm("a", "C", 1), "b"], TypeError),
])
def test_score_params_refuse_bad_terms_and_keep_old_ones(terms, error):
    raised = _fails(lambda: tarvex.TautomerScoreParams(terms), error)
    assert "while processing 'terms'" in getattr(raised, "__notes__", [])
    params = tarvex.TautomerScoreParams([tarvex.TautomerScoreTerm("a", "C", 1)])
    _fails(lambda: setattr(params, "terms", terms), error)
    assert [t.name() for t in params.terms] == ["a"]


def test_score_params_replace_swaps_terms():
    first = tarvex.TautomerScoreParams([tarvex.TautomerScoreTerm("a", "C", 1)])
    second = tarvex.TautomerScoreParams()
    first._configuration_replace(second)
    assert first.terms is None and second.terms[0].name() == "a"
    assert tarvex.TautomerScoreParams(terms=()).terms == []
