"""Hostile arguments for the fingerprint values, batches, collectors and
Morgan methods: every call may raise a Python exception, none may crash the
interpreter or leave a value changed after a refused call. Run it under the
sanitizer build to catch reads outside buffers."""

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
        tarvex.Molecule.from_smiles("CCO"), [tarvex.Molecule.from_smiles("CCO"), None],
        tarvex.Molecule.from_smiles("CCO").to_builder().build(), tarvex.MorganParams(),
        tarvex.MorganParams(fp_size=0, count_simulation=True, count_bounds=[]),
        tarvex.MorganFingerprintParams(), tarvex.MorganCallParams(from_atoms=[99]),
        tarvex.MorganInvariants.features(), tarvex.MorganAtomInvariantsGenerator.features([]),
        tarvex.MorganBondInvariantsGenerator(), tarvex.AtomPairAtomInvariantsGenerator(),
        tarvex.MorganFingerprintGenerator(), '{"fingerprintArguments":{"type":"MorganArguments"}}',
    ]


def snapshot(value):
    """A field value in a form that compares by content."""
    if hasattr(value, "to_json"):
        return value.to_json()
    if isinstance(value, (type(None), bool, int, list, str)):
        return repr(value)
    return value  # compared with its own ==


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
    generator = tarvex.MorganFingerprintGenerator()
    return [
        tarvex.MorganFingerprintParams, tarvex.MorganFingerprintParams(), tarvex.MorganCallParams,
        tarvex.MorganCallParams(), tarvex.MorganInvariants, tarvex.MorganInvariants.connectivity(),
        tarvex.MorganAtomInvariantsGenerator, tarvex.MorganFingerprintGenerator, generator,
        generator.settings(),
        tarvex.Fingerprint, fp, tarvex.SparseBitFingerprint, molecule.fingerprint_morgan_sparse(),
        tarvex.SparseCountFingerprint, counts64, tarvex.SparseCountFingerprint32, counts32,
        tarvex.FingerprintBatch, batch, iter(batch), tarvex.FingerprintAdditionalOutput, output,
        tarvex.LayeredFingerprintResult, tarvex.TopologicalFingerprintResult, molecule,
    ]


def callables(target):
    for name in dir(target):
        if name.startswith("__") and name not in ("__getitem__", "__len__", "__next__"):
            continue
        if isinstance(target, tarvex.Molecule) and not name.startswith(
                ("fingerprint", "molecular_hash")):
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
                                       "use_abs", "fingerprints", "x", "params", "generator",
                                       "output", "additional_output", "molecules", "num_threads",
                                       "json", "patterns", "ranks", "from_atoms",
                                       "conformer_id", "count_bounds"])] = rng.choice(values)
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
                except Exception:  # noqa: BLE001
                    assert snapshot(getattr(target, field)) == before
                calls += 1
    gc.collect()
    assert calls > 1000

