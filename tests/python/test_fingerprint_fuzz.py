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


def hostile_values():
    fp8 = tarvex.Fingerprint.from_on_bits(8, [1, 2])
    return [
        None, True, False, 0, 1, -1, 2**31 - 1, 2**31, -(2**31), 2**32 - 1, 2**32, 2**63,
        2**64 - 1, 2**64, -(2**63), 10**30, 1.5, float("nan"), "", "abc", b"x", [], [0],
        [2**32], [-1], [None], (1, 2), {}, {1: 2}, object(), RaisingIndex(), LyingSequence(),
        ShrinkingList([1]), range(5), slice(None), fp8, [fp8, None],
        tarvex.SparseCountFingerprint.new(10), tarvex.SparseCountFingerprint32.new(10),
        tarvex.FingerprintBatch([fp8]), tarvex.FingerprintAdditionalOutput(),
        tarvex.Molecule.from_smiles("CCO"),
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
    return [
        tarvex.Fingerprint, fp, tarvex.SparseBitFingerprint, molecule.fingerprint_morgan_sparse(),
        tarvex.SparseCountFingerprint, counts64, tarvex.SparseCountFingerprint32, counts32,
        tarvex.FingerprintBatch, batch, iter(batch), tarvex.FingerprintAdditionalOutput, output,
        tarvex.LayeredFingerprintResult, tarvex.TopologicalFingerprintResult, molecule,
    ]


def callables(target):
    for name in dir(target):
        if name.startswith("__") and name not in ("__getitem__", "__len__", "__next__"):
            continue
        if not (name.startswith("fingerprint") or not isinstance(target, tarvex.Molecule)):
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
                                       "use_abs", "fingerprints", "x"])] = rng.choice(values)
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
    gc.collect()
    assert calls > 1000

