"""Importing the module from two threads at once gives both the same module."""

import os
import subprocess
import sys
import textwrap

SCRIPT = textwrap.dedent("""
    import sys, threading
    barrier = threading.Barrier(2)
    results, errors = [], []

    def load():
        barrier.wait()
        try:
            import tarvex
            results.append((tarvex, tarvex.SanitizeStage.Kekulize, len(tarvex.__all__)))
        except BaseException as error:
            errors.append(error)

    threads = [threading.Thread(target=load) for _ in range(2)]
    for t in threads: t.start()
    for t in threads: t.join()
    assert not errors, errors
    assert len(results) == 2
    assert results[0][0] is results[1][0]
    assert results[0][1] is results[1][1]
    assert results[0][2] == results[1][2] == len(set(results[0][0].__all__))
    print("ok")
""")


def test_import_from_two_threads():
    for _ in range(5):
        done = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True,
                              env=dict(os.environ), timeout=60)
        assert done.returncode == 0, done.stderr
        assert done.stdout.strip() == "ok"
