"""The cost a keyword call form adds to a call without keywords, per method.

Every Molecule method that also takes its settings as keywords is called on a
small molecule without keywords, once through the installed call form and
once as its native short form (`__wrapped__`), alternately in the same loop
of repeats; the overhead is the difference of the best times. Each method
gets its own molecule (those that change it in place reach a fixed point
after the first call); methods that need arguments get a fixed small set.

Usage: PYTHONPATH=<build>/python python bench/python_call_overhead.py [calls] [repeats]
"""

import sys
import time

import tarvex

SMILES = "CC(=O)Nc1ccc(O)cc1"


def arguments():
    query = tarvex.Molecule.from_smarts("c1ccccc1") if hasattr(tarvex.Molecule, "from_smarts") \
        else tarvex.Molecule.from_smiles("c1ccccc1")
    return {
        "from_smiles": (SMILES,),
        "has_substruct_match": (query,),
        "substruct_match": (query,),
        "substruct_matches": (query,),
    }


def best(function, args, calls, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(calls):
            function(*args)
        times.append((time.perf_counter() - start) / calls)
    return min(times)


def main():
    calls = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    given = arguments()
    rows = []
    for name in sorted(vars(tarvex.Molecule)):
        form = vars(tarvex.Molecule)[name]
        target = form.__func__ if isinstance(form, staticmethod) else form
        if not hasattr(target, "_configuration_contract"):
            continue
        static = isinstance(form, staticmethod)
        args = given.get(name, ())
        native = target.__wrapped__
        wrapped = getattr(tarvex.Molecule, name)
        call_args = args if static else (tarvex.Molecule.from_smiles(SMILES), *args)
        try:
            native(*call_args)
        except Exception:
            continue  # needs a setting or input this small molecule does not have
        short_times, native_times = [], []
        for _ in range(repeats):
            short_times.append(best(wrapped, call_args, calls, 1))
            native_times.append(best(native, call_args, calls, 1))
        rows.append((name, min(native_times), min(short_times)))
    print(f"{'method':34} {'native us':>10} {'form us':>10} {'overhead us':>12}")
    for name, native_time, form_time in rows:
        print(f"{name:34} {native_time * 1e6:10.3f} {form_time * 1e6:10.3f} "
              f"{(form_time - native_time) * 1e6:12.3f}")
    overheads = sorted(form - native for _, native, form in rows)
    print(f"{len(rows)} methods; median overhead {overheads[len(overheads) // 2] * 1e6:.3f} us, "
          f"largest {overheads[-1] * 1e6:.3f} us")


if __name__ == "__main__":
    main()
