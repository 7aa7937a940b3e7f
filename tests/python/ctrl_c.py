"""Ctrl-C during a long call: the call holds the interpreter lock, so the
interrupt comes from outside, as a terminal would send it."""

import signal
import subprocess
import sys
import time


def interrupted_run(script, *arguments, after=0.5, timeout=60):
    """Runs `script` in a child Python, sends it SIGINT `after` seconds after
    it prints the line "running", and returns its exit code, output and
    standard error. The child must wait no longer than `timeout` seconds."""
    child = subprocess.Popen([sys.executable, "-c", script, *arguments], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "running"
        time.sleep(after)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=timeout)
    finally:
        child.kill()
        child.wait()
    return child.returncode, out, err
