"""Ctrl-C during a long call: the call holds the interpreter lock, so the
interrupt comes from outside, as a terminal would send it."""

import signal
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor


def interrupted_run(script, *arguments, after=0.5, timeout=60, send=True):
    """Runs `script` in a child Python, sends it SIGINT `after` seconds after
    it prints the line "running" (or, without `send`, lets it run alone), and
    returns its exit code, output and standard error. The child must wait no
    longer than `timeout` seconds."""
    child = subprocess.Popen([sys.executable, "-c", script, *arguments], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "running"
        if send:
            time.sleep(after)
            child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=timeout)
    finally:
        child.kill()
        child.wait()
    return child.returncode, out, err


def interrupted_runs(script, runs, after=1.0, timeout=120, at_once=None):
    """`interrupted_run` for every (arguments, send) pair of `runs`, the
    children running side by side (`at_once` of them at a time, all by
    default); their (code, output, error) in order."""
    with ThreadPoolExecutor(max_workers=at_once or len(runs)) as executor:
        started = [executor.submit(interrupted_run, script, *arguments, after=after,
                                   timeout=timeout, send=send) for arguments, send in runs]
        return [run.result() for run in started]
