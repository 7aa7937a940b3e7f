"""The operation contract tables as Python sees them."""

import tracemalloc

import pytest

import tarvex

pytestmark = pytest.mark.skipif(
    not hasattr(tarvex, "operation_spec"), reason="binding-contract classes not registered yet"
)

NATIVE_OPERATIONS = [
    "with_atom_property",
    "with_2d_coordinate_block_with_params",
    "with_3d_coordinates_with_params",
    "with_added_3d_conformer_with_params",
    "with_only_3d_conformer_with_params",
    "with_cleared_3d_conformers",
]

OP_SPEC_GETTERS = [
    "method", "impl_fn", "result_type", "output", "domain", "kind", "access", "may_mutate",
    "auto_remap", "derived_effects", "cip_state", "semantic_preconditions", "requires_mapping",
    "status", "parity", "io_roundtrip",
]


def test_tables_have_their_sizes_and_order():
    specs = tarvex.operation_specs()
    assert len(specs) == 46
    assert specs[0].method == "with_atom_property"
    assert specs[9].method == "run"
    assert specs[45].method == "with_2d_coordinates_with_params"
    support = tarvex.support_matrix()
    invariants = tarvex.operation_invariant_matrix()
    assert [row.operation.method for row in support] == [s.method for s in specs]
    assert [row.operation.method for row in invariants] == [s.method for s in specs]
    parity = tarvex.parity_matrix()
    assert len(parity) == 40
    assert [row.operation.method for row in parity] == [
        s.method for s in specs if s.method not in NATIVE_OPERATIONS
    ]


@pytest.mark.parametrize(
    "method, attribute, expected",
    [
        ("run", "method", "run"),
        ("run", "impl_fn", "crate :: ops :: reaction :: run_impl"),
        ("run", "result_type", "Vec < Vec < crate :: Molecule > >"),
        ("run", "output", "Multiple"),
        ("run", "requires_mapping", "Reconstruction"),
        ("enumerate_stereoisomers_with_options", "output", "LazyMultiple"),
        ("with_uff_optimized_with_params", "domain", "Coordinate"),
        ("with_uff_optimized_with_params", "access", {"read": 13, "write": 2}),
        ("with_uff_optimized_with_params", "may_mutate", 2),
        ("murcko_scaffold", "auto_remap", 6),
        ("murcko_scaffold", "kind", "Strong"),
        ("murcko_scaffold", "cip_state", "ScaffoldSourceTransition"),
        ("with_cip_labels_with_options", "cip_state", "Assign"),
        ("with_atom_property", "requires_mapping", "None"),
        ("with_atom_property", "io_roundtrip", True),
        ("fragments", "io_roundtrip", False),
        ("fragments", "semantic_preconditions", 0),
        (
            "sanitize_with_params",
            "derived_effects",
            {"invalidate": 218, "operation_defined": 4, "preserve": 32, "recompute": 1},
        ),
    ],
)
def test_operation_record_attributes(method, attribute, expected):
    assert getattr(tarvex.operation_spec(method), attribute) == expected


def test_dict_attributes_keep_their_key_order():
    spec = tarvex.operation_spec("sanitize_with_params")
    assert list(spec.derived_effects) == ["invalidate", "operation_defined", "preserve", "recompute"]
    assert list(spec.access) == ["read", "write"]
    # Each read builds a new dict.
    assert spec.access is not spec.access


def test_records_are_read_only_views():
    spec = tarvex.operation_spec("run")
    for name in OP_SPEC_GETTERS:
        with pytest.raises(AttributeError):
            setattr(spec, name, 1)
    for cls in (tarvex.MoleculeOpSpec, tarvex.FeatureSpec, tarvex.SupportMatrixEntry,
                tarvex.OperationInvariantEntry, tarvex.ParityMatrixEntry, tarvex.FunctionStatus,
                tarvex.FeatureSpecIter):
        with pytest.raises(TypeError):
            cls()
    # Two lookups give two objects that do not compare equal.
    other = tarvex.operation_spec("run")
    assert other is not spec and other != spec and other.method == spec.method


def test_class_docstrings():
    assert tarvex.MoleculeOpSpec.__doc__ == (
        "Read-only operation declaration metadata; inspecting it does not grant mutation or "
        "runtime access."
    )
    assert tarvex.ParityMatrixEntry.__doc__ == (
        "Read-only reference-comparison declaration for a public operation; not a test result."
    )
    assert tarvex.FeatureSpecIter.__doc__ == (
        "Allocation-free, declaration-ordered projection of unique feature specs."
    )


def test_status_and_parity():
    status = tarvex.operation_spec("with_atom_property").status
    assert (status.kind, status.reference, status.explanation) == ("Native", None, None)
    assert tarvex.operation_spec("fragments").status.kind == "Experimental"
    parity = tarvex.operation_spec("with_hydrogens_with_params").parity
    assert parity is tarvex.ParityPolicy.RequiredNow
    assert tarvex.operation_spec("with_atom_property").parity is tarvex.ParityPolicy.NotApplicable
    assert tarvex.ParityPolicy.NotApplicable == 0
    assert tarvex.ParityPolicy.NotApplicable != tarvex.ParityPolicy.RequiredNow
    assert int(tarvex.ParityPolicy.RequiredNow) == 2
    assert repr(parity) == "ParityPolicy.RequiredNow"
    with pytest.raises(TypeError):
        tarvex.ParityPolicy.NotApplicable < tarvex.ParityPolicy.RequiredNow
    with pytest.raises(TypeError):
        hash(parity)


@pytest.mark.parametrize("method", ["run", "fragments", "with_assigned_rings"])
def test_every_lookup_finds_its_row(method):
    assert tarvex.operation_spec(method).method == method
    assert tarvex.operation_invariant(method).operation.method == method
    assert tarvex.operation_parity(method).operation.method == method


def test_lookups_match_exact_text():
    for spec in tarvex.operation_specs():
        assert tarvex.operation_spec(spec.method).method == spec.method
        assert tarvex.operation_invariant(method=spec.method).operation.method == spec.method
    for miss in ["Run", "run ", " run", "", "r\u00fcn", "run\x00"]:
        assert tarvex.operation_spec(miss) is None
        assert tarvex.operation_invariant(miss) is None
        assert tarvex.operation_parity(miss) is None
    for method in NATIVE_OPERATIONS:
        assert tarvex.operation_parity(method) is None
    assert tarvex.operation_invariant("with_cleared_3d_conformers").profile == (
        "manual_coordinate_input"
    )
    assert tarvex.feature_spec("cap-depict").category == "coordinates"
    assert tarvex.feature_spec(name="cap-io") is None


def test_matrix_rows():
    row = tarvex.support_matrix()[39]
    assert row.feature.name == "cap-transforms"
    assert row.operation.method == "with_atom_position_with_params"
    parity = tarvex.operation_parity("with_assigned_symm_sssr")
    assert (parity.feature.name, parity.profile, parity.orvane_version) == (
        "cap-tautomer", "tautomer_score_symmetrize_sssr_orvane", None,
    )
    invariant = tarvex.operation_invariant("fragments")
    assert invariant.profile == "fragment_compacting_mapping_order_coordinates_and_source_cow"


def test_feature_iterator_yields_each_feature_once():
    walk = tarvex.feature_specs()
    assert iter(walk) is walk
    names = [feature.name for feature in walk]
    assert len(names) == 18 and len(set(names)) == 18
    assert names[0] == "cap-transforms" and names[-1] == "cap-depict"
    # Exhausted stays exhausted.
    with pytest.raises(StopIteration):
        next(walk)
    with pytest.raises(StopIteration):
        next(walk)
    depict = tarvex.feature_spec("cap-depict")
    assert depict.docs.startswith("Source-backed 2D coordinate generation")


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: tarvex.operation_spec(), "missing 1 required positional argument: 'method'"),
        (lambda: tarvex.operation_spec("a", "b"), "takes 1 positional argument but 2 were given"),
        (lambda: tarvex.operation_spec("a", method="b"), "multiple values for argument 'method'"),
        (lambda: tarvex.feature_spec(method="a"), "unexpected keyword argument 'method'"),
        (lambda: tarvex.operation_spec(3), "'int' object is not an instance of 'str'"),
        (lambda: tarvex.feature_spec(None), "'None' is not an instance of 'str'"),
        (lambda: tarvex.operation_specs(1), "takes no arguments"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError, match=message):
        call()


def test_text_that_cannot_be_encoded_raises_the_encoding_error():
    with pytest.raises(UnicodeEncodeError):
        tarvex.operation_spec("\ud800")


def test_type_error_names_the_argument():
    with pytest.raises(TypeError) as raised:
        tarvex.operation_parity(b"run")
    assert "while processing 'method'" in raised.value.__notes__


def test_contract_names_in_module_order():
    names = tarvex.__all__
    start = names.index("FeatureSpec")
    assert names[start:start + 17] == [
        "FeatureSpec", "FeatureSpecIter", "MoleculeOpSpec", "SupportMatrixEntry",
        "OperationInvariantEntry", "ParityMatrixEntry", "FunctionStatus", "ParityPolicy",
        "feature_specs", "feature_spec", "operation_specs", "operation_spec", "support_matrix",
        "operation_invariant_matrix", "parity_matrix", "operation_invariant", "operation_parity",
    ]
    assert tarvex.operation_spec.__text_signature__ == "(method)"


def test_repeated_use_does_not_leak():
    def exercise():
        for spec in tarvex.operation_specs():
            for name in OP_SPEC_GETTERS:
                getattr(spec, name)
            spec.status.reference
        for row in tarvex.parity_matrix():
            row.feature.docs, row.orvane_version
        for row in tarvex.support_matrix():
            row.feature, row.operation
        list(tarvex.feature_specs())
        tarvex.operation_spec("none")
        try:
            tarvex.operation_spec(3)
        except TypeError:
            pass

    exercise()
    tracemalloc.start()
    try:
        exercise()
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(100):
            exercise()
        growth = tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()
    assert growth < 20_000
