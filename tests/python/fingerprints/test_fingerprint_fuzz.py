"""Hostile arguments for the fingerprint values, batches, collectors, the
parameter classes and generators of every kind, the fingerprint methods of
Molecule and the module fingerprint functions: every call may raise a Python
exception, none may crash the interpreter or leave a value changed after a
refused call. Run it under the sanitizer build to catch reads outside
buffers."""

import gc
import random

import tarvex


class RaisingIndex:
    def __index__(self):
        raise ZeroDivisionError("index")


class LyingSequence:
    def __len__(self):
        return 2**62

    def __getitem__(self, index):
        raise IndexError(index)


class ShrinkingList(list):
    """Reports one length and yields fewer items."""

    def __len__(self):
        return 1000


# Legal settings whose later fingerprints would be gigabytes (a width of 2**32
# bits) or billions of iterations (a radius with redundant environments kept).
HUGE_WHEN_LARGE = {"set_fp_size", "set_radius"}


def hostile_values():
    fp8 = tarvex.Fingerprint.from_on_bits(8, [1, 2])
    return [
        None, True, False, 0, 1, -1, 2**31 - 1, 2**31, -(2**31), 2**32 - 1, 2**32, 2**63,
        2**64 - 1, 2**64, -(2**63), 10**30, 1.5, float("nan"), "", "abc", b"x", [], [0],
        [2**32], [-1], [None], (1, 2), {}, {1: 2}, object(), RaisingIndex(), LyingSequence(),
        ShrinkingList([1]), range(5), slice(None), fp8, [fp8, None],
        tarvex.SparseCountFingerprint.new(10), tarvex.SparseCountFingerprint32.new(10),
        tarvex.FingerprintBatch([fp8]), tarvex.FingerprintAdditionalOutput(),
        tarvex.Molecule.from_smiles("CCO"), tarvex.parse_smarts("c1ccccc1[O,N]"),
        tarvex.TopologicalTorsionParams(), tarvex.TopologicalTorsionFingerprintParams(),
        tarvex.TopologicalTorsionCallParams(), tarvex.LegacyTopologicalTorsionParams(),
        tarvex.TopologicalTorsionFingerprintGenerator(), tarvex.AtomPairParams(),
        tarvex.AtomPairFingerprintParams(), tarvex.AtomPairAtomInvariantsGenerator(),
        tarvex.LayeredFingerprintParams(), tarvex.PatternFingerprintParams(),
        tarvex.TopologicalFingerprintParams(), tarvex.TopologicalFingerprintOutputRequest(),
        tarvex.MaccsFingerprintParams(), "{}", '{"countBounds":["1"]}', [0, 1, 2, 3],
        tarvex.TopologicalTorsionFingerprintGenerator().to_json(),
        [tarvex.Molecule.from_smiles("CCO"), None],
        tarvex.Molecule.from_smiles("CCO").to_builder().build(), tarvex.MorganParams(),
        tarvex.MorganParams(fp_size=0, count_simulation=True, count_bounds=[]),
        tarvex.MorganFingerprintParams(), tarvex.MorganCallParams(from_atoms=[99]),
        tarvex.MorganInvariants.features(), tarvex.MorganAtomInvariantsGenerator.features([]),
        tarvex.MorganBondInvariantsGenerator(),
        tarvex.MorganFingerprintGenerator(), '{"fingerprintArguments":{"type":"MorganArguments"}}',
    ]


def snapshot(value):
    """A field value in a form that compares by content."""
    if hasattr(value, "to_json"):
        return value.to_json()
    if isinstance(value, tarvex.Fingerprint):  # equality is identity: compare the bits
        return (value.n_bits(), tuple(value.on_bits()))
    # Floats by their text too: a NaN stored by an earlier accepted assignment
    # must compare equal to itself.
    if isinstance(value, (type(None), bool, int, float, list, str)):
        return repr(value)
    return value  # compared with its own ==


# The parameter classes whose fields are assigned hostile values.
PARAMETER_CLASSES = [
    "TopologicalTorsionParams", "TopologicalTorsionFingerprintParams",
    "TopologicalTorsionCallParams", "LegacyTopologicalTorsionParams", "AtomPairParams",
    "AtomPairFingerprintParams", "LayeredFingerprintParams", "PatternFingerprintParams",
    "TopologicalFingerprintParams", "TopologicalFingerprintOutputRequest",
    "MaccsFingerprintParams",
]

# Molecule methods beyond those named fingerprint*.
MOLECULE_METHODS = ("fingerprint", "topological_torsion", "with_atom_pair_atom_code",
                    "molecular_hash")

MODULE_FUNCTIONS = [
    "explain_path_score", "fingerprint_pattern_query", "fingerprint_pattern_query_with_params",
    "fingerprint_layered_query_with_params", "fingerprint_layered_query_with_output_with_params",
    "fingerprint_topological_query_with_params",
    "fingerprint_topological_query_with_output_with_params",
]


def targets():
    fp = tarvex.Fingerprint.from_on_bits(70, [0, 63, 64, 69])
    counts64 = tarvex.SparseCountFingerprint.new(100)
    counts64.set_value(5, 7)
    counts32 = tarvex.SparseCountFingerprint32.new(2**32 - 1)
    counts32.set_value(2**32 - 1, -(2**31))
    batch = tarvex.FingerprintBatch([fp, None, tarvex.Fingerprint.from_on_bits(3, [])])
    output = tarvex.FingerprintAdditionalOutput()
    output.allocate_bit_paths()
    molecule = tarvex.Molecule.from_smiles("c1ccccc1O")
    generator = tarvex.TopologicalTorsionFingerprintGenerator()
    morgan_generator = tarvex.MorganFingerprintGenerator()
    kinds = [getattr(tarvex, name) for name in PARAMETER_CLASSES]
    return kinds + [cls() for cls in kinds] + [
        tarvex.TopologicalTorsionFingerprintGenerator, generator, generator.settings(),
        tarvex.AtomCodeExplanation, tarvex.AtomCodeExplanation.from_code(602),
        tarvex.AtomPairsParameters, molecule.with_atom_pair_atom_code(0),
        tarvex.LayeredFingerprintLayers, tarvex.LayeredFingerprintLayers.from_bits_retain(7),
        tarvex.AvalonFingerprintParams, tarvex.AvalonFingerprintFlags,
        molecule.fingerprint_layered_with_output(), molecule.fingerprint_topological_with_output(),
    ] + [
        tarvex.MorganFingerprintParams, tarvex.MorganFingerprintParams(), tarvex.MorganCallParams,
        tarvex.MorganCallParams(), tarvex.MorganInvariants, tarvex.MorganInvariants.connectivity(),
        tarvex.MorganAtomInvariantsGenerator, tarvex.MorganFingerprintGenerator, morgan_generator,
        morgan_generator.settings(),
        tarvex.Fingerprint, fp, tarvex.SparseBitFingerprint, molecule.fingerprint_morgan_sparse(),
        tarvex.SparseCountFingerprint, counts64, tarvex.SparseCountFingerprint32, counts32,
        tarvex.FingerprintBatch, batch, iter(batch), tarvex.FingerprintAdditionalOutput, output,
        tarvex.LayeredFingerprintResult, tarvex.TopologicalFingerprintResult, molecule,
    ]


def callables(target):
    for name in dir(target):
        if name.startswith("__") and name not in ("__getitem__", "__len__", "__next__"):
            continue
        if isinstance(target, tarvex.Molecule) and not name.startswith(MOLECULE_METHODS):
            continue
        try:
            member = getattr(target, name)
        except Exception:  # noqa: BLE001 - a refused read is fine
            continue
        if callable(member):
            yield name, member


def test_hostile_arguments_never_crash():
    rng = random.Random(2026)
    values = hostile_values()
    calls = 0
    for target in targets():
        for name, member in callables(target):
            for _ in range(60):
                arity = rng.randrange(0, 4)
                args = [rng.choice(values) for _ in range(arity)]
                kwargs = {}
                if rng.random() < 0.3:
                    kwargs[rng.choice(["n_bits", "on_bits", "other", "index", "value", "length",
                                       "use_abs", "fingerprints", "x", "params", "output",
                                       "additional_output", "generator", "request", "query",
                                       "json", "size", "atom_codes", "path", "bits", "code",
                                       "include_chirality", "fp_size", "count_bounds",
                                       "from_atoms", "set_only_bits", "molecules",
                                       "num_threads", "patterns", "ranks",
                                       "conformer_id"])] = rng.choice(values)
                if name in HUGE_WHEN_LARGE and any(
                        isinstance(v, int) and v > 2**16 for v in args + list(kwargs.values())):
                    continue
                try:
                    member(*args, **kwargs)
                except Exception:  # noqa: BLE001 - any Python exception is acceptable
                    pass
                calls += 1
        if callable(target) and not isinstance(target, type):
            continue
        for key in values:
            try:
                target[key]
            except Exception:  # noqa: BLE001
                pass
        # Field assignments with hostile values: refused ones change nothing.
        if isinstance(target, type):
            continue
        for field in [n for n in dir(type(target)) if not n.startswith("_")]:
            descriptor = getattr(type(target), field, None)
            if not hasattr(descriptor, "__set__") or callable(getattr(target, field, None)):
                continue
            for value in rng.sample(values, 8):
                if "set_" + field in HUGE_WHEN_LARGE and isinstance(value, int) \
                        and value > 2**16:
                    continue
                before = snapshot(getattr(target, field))
                try:
                    setattr(target, field, value)
                except AttributeError as error:
                    if "not writable" in str(error):
                        break  # a read-only attribute: nothing to change
                    assert snapshot(getattr(target, field)) == before
                except Exception:  # noqa: BLE001
                    assert snapshot(getattr(target, field)) == before
                calls += 1
    gc.collect()
    assert calls > 1000


def test_hostile_field_assignments_never_crash():
    rng = random.Random(2027)
    values = hostile_values()
    assigned = 0
    for name in PARAMETER_CLASSES + ["TopologicalTorsionSettings"]:
        if name == "TopologicalTorsionSettings":
            target = tarvex.TopologicalTorsionFingerprintGenerator().settings()
            fields = ["torsion_atom_count", "only_shortest_paths", "include_chirality",
                      "count_simulation", "fp_size", "bits_per_feature", "count_bounds"]
        else:
            target = getattr(tarvex, name)()
            fields = [f for f in dir(type(target)) if not f.startswith("_")
                      and not callable(getattr(target, f))]
        for field in fields:
            for value in rng.sample(values, 20):
                before = getattr(target, field)
                try:
                    setattr(target, field, value)
                except Exception:  # noqa: BLE001 - a refusal is fine; the value stays
                    after = getattr(target, field)
                    assert after == before or repr(after) == repr(before)
                assigned += 1
            try:
                delattr(target, field)
            except AttributeError:
                pass
    assert assigned > 500


def test_hostile_module_function_arguments_never_crash():
    rng = random.Random(2028)
    values = hostile_values()
    for name in MODULE_FUNCTIONS:
        function = getattr(tarvex, name)
        for _ in range(150):
            args = [rng.choice(values) for _ in range(rng.randrange(0, 4))]
            try:
                function(*args)
            except Exception:  # noqa: BLE001
                pass
    gc.collect()
