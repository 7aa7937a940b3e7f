"""Sizes that drive the work of a fingerprint: every generator kind, its
parameter forms, live settings and settings documents refuse a size past
its limit with the kind's own error before anything is allocated, and an
allocation that still fails arrives as MemoryError, also from the bulk
workers, without spoiling the generator."""

import os
import subprocess
import sys
import textwrap

import pytest

import tarvex
from tarvex import (
    AtomPairFingerprintParams,
    AtomPairParams,
    LegacyTopologicalTorsionParams,
    MorganFingerprintGenerator,
    MorganFingerprintParams,
    MorganParams,
    TopologicalFingerprintParams,
    TopologicalTorsionFingerprintGenerator,
    TopologicalTorsionFingerprintParams,
    TopologicalTorsionParams,
)

PARACETAMOL = "CC(=O)Nc1ccc(O)cc1"
BITS = "numBitsPerFeature must be <=1024"
BOUNDS = "countBounds size must be <=1024"
RADIUS = "radius must be <=1024 with redundant environments"
TORSION = "torsionAtomCount must be <=32"


def mol(smiles=PARACETAMOL):
    return tarvex.Molecule.from_smiles(smiles)


def morgan_with_settings(**changes):
    generator = MorganFingerprintGenerator()
    settings = generator.settings()
    for name, value in changes.items():
        getattr(settings, "set_" + name)(value)
    return generator


def torsion_with_settings(**changes):
    generator = TopologicalTorsionFingerprintGenerator()
    settings = generator.settings()
    for name, value in changes.items():
        getattr(settings, "set_" + name)(value)
    return generator


BULK = ("fingerprints", "sparse_fingerprints", "counts", "sparse_counts")
MORGAN_FORMS = ("", "_sparse", "_count", "_sparse_count")
TORSION_FORMS = ("", "_sparse", "_count", "_sparse_count")
PAIR_FORMS = ("", "_sparse", "_count", "_sparse_count")


def hostile_cases():
    """(label, call, error class, message ending)."""
    m = mol()
    cases = []
    # Morgan: construction, live settings, parameter forms.
    for bits in (1025, 2**22, 2**31 - 1, 2**32 - 1):
        cases.append((f"morgan construction bits {bits}",
                      lambda b=bits: MorganFingerprintGenerator(params=MorganParams(bits_per_feature=b)),
                      tarvex.MorganReadError, BITS))
    cases.append(("morgan construction bounds",
                  lambda: MorganFingerprintGenerator(params=MorganParams(count_bounds=[1] * 1025)),
                  tarvex.MorganReadError, BOUNDS))
    cases.append(("morgan construction redundant radius",
                  lambda: MorganFingerprintGenerator(params=MorganParams(
                      radius=2**32 - 1, include_redundant_environments=True)),
                  tarvex.MorganReadError, RADIUS))
    for method in BULK:
        cases.append((f"morgan settings bits {method}",
                      lambda method=method: getattr(morgan_with_settings(bits_per_feature=2**31 - 1),
                                                    method)([m], num_threads=2),
                      tarvex.MorganReadError, BITS))
        cases.append((f"morgan settings radius {method}",
                      lambda method=method: getattr(morgan_with_settings(
                          include_redundant_environments=True, radius=2**32 - 1), method)([m]),
                      tarvex.MorganReadError, RADIUS))
        cases.append((f"morgan settings bounds {method}",
                      lambda method=method: getattr(morgan_with_settings(
                          count_bounds=list(range(1, 2000))), method)([m]),
                      tarvex.MorganReadError, BOUNDS))
    for form in MORGAN_FORMS:
        cases.append((f"morgan with generator{form}",
                      lambda form=form: getattr(m, f"fingerprint_morgan{form}_with_generator")(
                          morgan_with_settings(bits_per_feature=2**32 - 1)),
                      tarvex.MorganReadError, BITS))
        cases.append((f"morgan with params{form}",
                      lambda form=form: getattr(m, f"fingerprint_morgan{form}_with_params")(
                          MorganFingerprintParams(generator=MorganParams(bits_per_feature=2**31 - 1)), None),
                      tarvex.MorganReadError, BITS))
    # Topological torsion.
    cases.append(("torsion construction bits",
                  lambda: TopologicalTorsionFingerprintGenerator(
                      params=TopologicalTorsionParams(bits_per_feature=2**31 - 1)),
                  tarvex.TopologicalTorsionReadError, BITS))
    cases.append(("torsion construction atom count",
                  lambda: TopologicalTorsionFingerprintGenerator(
                      params=TopologicalTorsionParams(torsion_atom_count=33)),
                  tarvex.TopologicalTorsionReadError, TORSION))
    for method in BULK:
        cases.append((f"torsion settings bits {method}",
                      lambda method=method: getattr(torsion_with_settings(bits_per_feature=2**31 - 1),
                                                    method)([m], num_threads=2),
                      tarvex.TopologicalTorsionReadError, BITS))
        # The sparse forms refuse such a count already by the width of
        # their exact codes.
        cases.append((f"torsion settings atom count {method}",
                      lambda method=method: getattr(torsion_with_settings(
                          torsion_atom_count=2**32 - 1), method)([m]),
                      tarvex.TopologicalTorsionReadError,
                      "result-size width overflow" if method.startswith("sparse") else TORSION))
    for form in TORSION_FORMS:
        cases.append((f"torsion with params{form}",
                      lambda form=form: getattr(m, f"fingerprint_topological_torsion{form}_with_params")(
                          TopologicalTorsionFingerprintParams(generator=TopologicalTorsionParams(
                              bits_per_feature=2**32 - 1)), None),
                      tarvex.TopologicalTorsionReadError, BITS))
        cases.append((f"torsion with generator{form}",
                      lambda form=form: getattr(m, f"fingerprint_topological_torsion{form}_with_generator")(
                          torsion_with_settings(torsion_atom_count=1000)),
                      tarvex.TopologicalTorsionReadError,
                      "shift must be less than 64 bits" if form.startswith("_sparse") else TORSION))
    for form in ("", "_count", "_sparse_count"):
        cases.append((f"legacy torsion{form}",
                      lambda form=form: getattr(
                          m, f"fingerprint_topological_torsion{form}_legacy_with_params")(
                          LegacyTopologicalTorsionParams(torsion_atom_count=2**32 - 1)),
                      tarvex.TopologicalTorsionReadError,
                      "result-size width overflow" if form == "_sparse_count" else TORSION))
    cases.append(("torsion ids", lambda: m.topological_torsion_ids_with_params(2**32 - 1),
                  tarvex.TopologicalTorsionReadError, "result-size width overflow"))
    cases.append(("torsion ids long", lambda: m.topological_torsion_ids_with_params(33),
                  tarvex.TopologicalTorsionReadError, "shift must be less than 64 bits"))
    # Atom pairs: the size that ran for minutes.
    for form in PAIR_FORMS:
        for bits in (2**22, 2**32 - 1):
            cases.append((f"atom pair{form} bits {bits}",
                          lambda form=form, b=bits: getattr(m, f"fingerprint_atom_pair{form}_with_params")(
                              AtomPairFingerprintParams(generator=AtomPairParams(bits_per_feature=b)), None),
                          tarvex.AtomPairReadError, BITS))
        cases.append((f"atom pair{form} bounds",
                      lambda form=form: getattr(m, f"fingerprint_atom_pair{form}_with_params")(
                          AtomPairFingerprintParams(generator=AtomPairParams(count_bounds=[1] * 1025)),
                          None),
                      tarvex.AtomPairReadError, BOUNDS))
    # Topological paths.
    many_bits = TopologicalFingerprintParams(num_bits_per_feature=2**31 - 1)
    cases.append(("topological", lambda: m.fingerprint_topological_with_params(many_bits),
                  tarvex.TopologicalFingerprintError, "nBitsPerHash>1024"))
    cases.append(("topological with output",
                  lambda: m.fingerprint_topological_with_output_with_params(
                      many_bits, tarvex.TopologicalFingerprintOutputRequest()),
                  tarvex.TopologicalFingerprintError, "nBitsPerHash>1024"))
    return cases


CASES = hostile_cases()


@pytest.mark.parametrize("label, call, error, ending", CASES, ids=[c[0] for c in CASES])
def test_hostile_sizes_give_typed_errors(label, call, error, ending):
    with pytest.raises(error) as excinfo:
        call()
    assert str(excinfo.value).endswith(ending), str(excinfo.value)


def zero_width_cases():
    def morgan(**fields):
        return MorganFingerprintParams(generator=MorganParams(fp_size=0, **fields))

    def pair(**fields):
        return AtomPairFingerprintParams(generator=AtomPairParams(fp_size=0, **fields))

    def torsion(**fields):
        return TopologicalTorsionFingerprintParams(generator=TopologicalTorsionParams(fp_size=0, **fields))

    morgan_generator = lambda: MorganFingerprintGenerator(params=MorganParams(fp_size=0))  # noqa: E731
    torsion_generator = lambda: TopologicalTorsionFingerprintGenerator(  # noqa: E731
        params=TopologicalTorsionParams(fp_size=0))
    morgan_error, pair_error = tarvex.MorganReadError, tarvex.AtomPairReadError
    torsion_error = tarvex.TopologicalTorsionReadError
    return [
        ("morgan count keywords", lambda m: m.fingerprint_morgan_count(fp_size=0), morgan_error),
        ("morgan count params", lambda m: m.fingerprint_morgan_count_with_params(morgan(), None),
         morgan_error),
        ("morgan count generator",
         lambda m: m.fingerprint_morgan_count_with_generator(morgan_generator()), morgan_error),
        ("morgan count bulk", lambda m: morgan_generator().counts([m], num_threads=1), morgan_error),
        ("atom pair bits", lambda m: m.fingerprint_atom_pair_with_params(pair(), None), pair_error),
        ("atom pair bits simulated",
         lambda m: m.fingerprint_atom_pair_with_params(pair(count_simulation=True), None), pair_error),
        ("atom pair count", lambda m: m.fingerprint_atom_pair_count_with_params(pair(), None),
         pair_error),
        ("torsion bits", lambda m: m.fingerprint_topological_torsion_with_params(torsion(), None),
         torsion_error),
        ("torsion bits simulated", lambda m: m.fingerprint_topological_torsion_with_params(
            torsion(count_simulation=True), None), torsion_error),
        ("torsion count",
         lambda m: m.fingerprint_topological_torsion_count_with_params(torsion(), None), torsion_error),
        ("torsion count generator",
         lambda m: m.fingerprint_topological_torsion_count_with_generator(torsion_generator()),
         torsion_error),
        ("torsion bulk", lambda m: torsion_generator().fingerprints([m], num_threads=1), torsion_error),
        ("torsion count bulk", lambda m: torsion_generator().counts([m], num_threads=1), torsion_error),
    ]


ZERO_WIDTH_CASES = zero_width_cases()


@pytest.mark.parametrize("smiles", [PARACETAMOL, ""])
@pytest.mark.parametrize("label, call, error", ZERO_WIDTH_CASES, ids=[c[0] for c in ZERO_WIDTH_CASES])
def test_zero_width_is_refused_by_every_fixed_width_form(label, call, error, smiles):
    """Bits and counts alike hold nothing at a width of 0: each form refuses
    it before it hashes anything, an atomless molecule included."""
    with pytest.raises(error) as excinfo:
        call(tarvex.Molecule.from_smiles(smiles))
    assert str(excinfo.value).endswith(": fingerprint requires n_bits > 0"), str(excinfo.value)


def test_sizes_at_the_limits_still_work():
    m = mol()
    for bits in (1024,):
        generator = MorganFingerprintGenerator(params=MorganParams(bits_per_feature=bits))
        assert generator.fingerprints([m])[0].on_bits()
        params = AtomPairFingerprintParams(generator=AtomPairParams(bits_per_feature=bits))
        assert m.fingerprint_atom_pair_with_params(params, None).on_bits()
    redundant = MorganParams(radius=1024, include_redundant_environments=True)
    counts = MorganFingerprintGenerator(params=redundant).sparse_counts([mol("CC")])[0]
    assert sum(counts.nonzero_elements().values()) == 2 * 1025
    chain = mol("C" * 40)
    torsions = chain.fingerprint_topological_torsion_count_with_params(
        TopologicalTorsionFingerprintParams(generator=TopologicalTorsionParams(
            torsion_atom_count=32)), None)
    assert sum(torsions.nonzero_elements().values()) == 40 - 32 + 1
    assert len(m.fingerprint_topological_with_params(
        TopologicalFingerprintParams(num_bits_per_feature=1024)).on_bits()) > 0
    bounds = MorganParams(count_simulation=True, count_bounds=list(range(1, 1025)), fp_size=2**20)
    assert MorganFingerprintGenerator(params=bounds).fingerprints([m])[0].on_bits()


# ---- settings documents ----------------------------------------------------------------


MORGAN_DOCUMENT = ('{"fingerprintArguments":{"type":"MorganArguments",%s},'
                   '"atomEnvironmentGenerator":{"type":"MorganEnvGenerator"}}')
TORSION_DOCUMENT = ('{"fingerprintArguments":{"type":"TopologicalTorsionArguments",%s},'
                    '"atomEnvironmentGenerator":{"type":"TopologicalTorsionEnvGenerator"}}')

# Numbers no unsigned 32-bit field holds: negative, fractional, exponent,
# past 2^32 - 1. (Text that is no number leaves the field as it is.)
UNREADABLE = ['"-1"', "-1", '"-4294967295"', "1024.0", "1e3", '"4294967296"', "18446744073709551615",
              '" 12 a"']


@pytest.mark.parametrize("value", UNREADABLE)
@pytest.mark.parametrize("make, field, error", [
    (lambda t: MorganParams().with_json(t), "numBitsPerFeature", tarvex.FingerprintJsonError),
    (lambda t: MorganParams().with_json(t), "fpSize", tarvex.FingerprintJsonError),
    (lambda t: MorganParams().with_json(t), "radius", tarvex.FingerprintJsonError),
    (lambda t: TopologicalTorsionParams().with_json(t), "torsionAtomCount", tarvex.FingerprintJsonError),
    (lambda t: AtomPairParams().with_json(t), "minDistance", tarvex.FingerprintJsonError),
    (lambda t: AtomPairParams().with_json(t), "maxDistance", tarvex.FingerprintJsonError),
    (lambda t: MorganFingerprintGenerator.from_json(MORGAN_DOCUMENT % t[1:-1]), "numBitsPerFeature",
     tarvex.MorganReadError),
    (lambda t: TopologicalTorsionFingerprintGenerator.from_json(TORSION_DOCUMENT % t[1:-1]),
     "torsionAtomCount", tarvex.TopologicalTorsionReadError),
])
def test_documents_refuse_unreadable_sizes(make, field, error, value):
    with pytest.raises(error) as excinfo:
        make("{" + f'"{field}":{value}' + "}")
    assert str(excinfo.value).endswith(f"{field} must be a 32-bit integer")


def test_documents_refuse_negative_count_bounds():
    with pytest.raises(tarvex.FingerprintJsonError) as excinfo:
        MorganParams().with_json('{"countBounds":["1","-1"]}')
    assert str(excinfo.value) == "countBounds entry must be a 32-bit integer"


def test_documents_keep_readable_sizes_and_check_them_in_use():
    assert MorganParams().with_json('{"fpSize":" +1024 ","radius":"-0"}').fp_size == 1024
    assert MorganParams().with_json('{"radius":"-0"}').radius == 0
    generator = MorganFingerprintGenerator.from_json(
        MORGAN_DOCUMENT % '"numBitsPerFeature":"4294967295"')
    with pytest.raises(tarvex.MorganReadError) as excinfo:
        generator.fingerprints([mol()])
    assert str(excinfo.value).endswith(BITS)
    torsion = TopologicalTorsionFingerprintGenerator.from_json(
        TORSION_DOCUMENT % '"torsionAtomCount":"4294967295"')
    with pytest.raises(tarvex.TopologicalTorsionReadError) as excinfo:
        torsion.counts([mol()])
    assert str(excinfo.value).endswith(TORSION)


# ---- allocations that fail -------------------------------------------------------------

# In a child process whose address space is capped a little above what it
# uses, the ids of a long chain at 1024 ids per feature (about 300 MB) cannot
# be listed: each call must raise MemoryError, and the generator must still
# work afterwards. The pool of two threads is started before the cap (a cap
# that leaves no room for a thread's stack and heap refuses the pool).
CHILD = textwrap.dedent("""
    import resource
    import tarvex

    chain = tarvex.Molecule.from_smiles("C" * 6000)
    small = tarvex.Molecule.from_smiles("CCO")
    generator = tarvex.MorganFingerprintGenerator(
        params=tarvex.MorganParams(bits_per_feature=1024, radius=5))
    params = tarvex.MorganFingerprintParams(
        generator=tarvex.MorganParams(bits_per_feature=1024, radius=5))
    pairs = tarvex.AtomPairFingerprintParams(generator=tarvex.AtomPairParams(bits_per_feature=1024))
    expected = generator.sparse_counts([small, small], num_threads=2)[0].nonzero_elements()

    def address_space():
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmSize:"):
                    return int(line.split()[1]) * 1024

    limit = address_space() + 128 * 2**20
    resource.setrlimit(resource.RLIMIT_AS, (limit, resource.getrlimit(resource.RLIMIT_AS)[1]))
    calls = {
        "generator": lambda: chain.fingerprint_morgan_sparse_count_with_generator(generator),
        "bulk": lambda: generator.sparse_counts([small, chain, small, chain], num_threads=2),
        "bulk one thread": lambda: generator.counts([chain], num_threads=1),
        "params": lambda: chain.fingerprint_morgan_sparse_count_with_params(params, None),
        "atom pair": lambda: chain.fingerprint_atom_pair_sparse_count_with_params(pairs, None),
    }
    for name, call in calls.items():
        try:
            call()
            print(name, "no error")
        except MemoryError:
            print(name, "MemoryError")
    again = generator.sparse_counts([small], num_threads=2)[0].nonzero_elements()
    print("generator", "works" if again == expected else "changed")
""")


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's shadow memory does not fit a capped address space")
def test_failed_allocations_raise_memory_error():
    run = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [
        "generator MemoryError", "bulk MemoryError", "bulk one thread MemoryError", "params MemoryError",
        "atom pair MemoryError", "generator works"]
