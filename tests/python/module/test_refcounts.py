"""Creating and dropping objects of every class and calling every module
function in a loop leaves no memory behind."""

import gc
import os
import tracemalloc

import pytest

import tarvex

ENUM_LIKE = [name for name in tarvex.__all__
             if hasattr(getattr(tarvex, name), "_enum_string_values")]


def exercise():
    for name in ENUM_LIKE:
        cls = getattr(tarvex, name)
        for text, member in cls._enum_string_values:
            repr(member), int(member), member == 0, member == member, member != "x"
    tarvex.version()
    tarvex.CoordinateZPolicy.from_name("require_zero")
    for bad in (5, None, "bad"):
        try:
            tarvex.CoordinateZPolicy.from_name(bad)
        except (TypeError, tarvex.CoordinateInputError):
            pass
    try:
        tarvex.McsAtomComparator()
    except TypeError:
        pass
    tarvex.TetrahedralStereo(0, [1, 2, 3])
    tarvex.RESIDUE_CODE_MAP["HOH"]
    str(tarvex.PotentialStereoDescriptor.BOND_CIS)


def rss_kib():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


# AddressSanitizer keeps freed memory in quarantine, so the resident size of
# a sanitized run grows by design; tracemalloc still watches it.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


def test_no_growth_under_tracemalloc():
    for _ in range(200):  # warm caches (interned strings, method caches)
        exercise()
    gc.collect()
    tracemalloc.start()
    try:
        before = tracemalloc.take_snapshot()
        for _ in range(2000):
            exercise()
        gc.collect()
        after = tracemalloc.take_snapshot()
    finally:
        tracemalloc.stop()
    growth = sum(stat.size_diff for stat in after.compare_to(before, "filename"))
    assert growth < 64 * 1024, growth


@pytest.mark.skipif(UNDER_ASAN, reason="resident size is not meaningful under ASan")
def test_no_growth_in_resident_size():
    for _ in range(500):
        exercise()
    gc.collect()
    start = rss_kib()
    for _ in range(5000):
        exercise()
    gc.collect()
    assert rss_kib() - start < 4096
