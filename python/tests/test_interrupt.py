"""Ctrl-C during a long k search: KeyboardInterrupt at once, and the module goes on working."""

import os
import select
import signal
import subprocess
import sys
import time

CHILD = r"""
import signal, sys, time
import magnolite

# Whatever the parent did with SIGINT, Python's own handler: Ctrl-C raises KeyboardInterrupt.
signal.signal(signal.SIGINT, signal.default_int_handler)
peaks = [27.156, 53.430, 72.432, 89.549, 106.624, 125.454]
def problem(n):
    return magnolite.Problem(cell=(4.445, 4.445, 4.445, 90, 90, 90), wavelength=2.41,
                             tolerance=0.05, two_theta=peaks, lattice='F',
                             k_ranges=dict(x=(0, 1), y=(0, 1), z=(0, 1)), divisions=(n, n, n))
# A large orthorhombic cell with thousands of parents: the boxes of trial vectors seldom prune,
# and 2.7e10 grid points take minutes.
big = magnolite.Problem(cell=(20.0, 21.0, 22.0, 90, 90, 90), wavelength=2.41, tolerance=0.05,
                        two_theta=[41.3, 57.7, 73.1, 88.9, 104.2, 121.7], lattice='P',
                        k_ranges=dict(x=(0, 1), y=(0, 1), z=(0, 1)), divisions=(3000, 3000, 3000))
print("searching", flush=True)
start = time.monotonic()
try:
    magnolite.k_search(big, threads=2)
    print("finished", flush=True)
    sys.exit(1)
except KeyboardInterrupt:
    print("interrupted after %.3f s" % (time.monotonic() - start), flush=True)
assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
print("after:", magnolite.k_search(problem(20)).best.label, flush=True)
"""


def test_sigint_stops_a_long_k_search():
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=env)
    try:
        assert child.stdout.readline() == "searching\n", child.stderr.read()
        time.sleep(1.0)  # well inside the search
        assert child.poll() is None, "the search ended before the signal"
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        # Timed to the line the handler prints, not to the search that follows it.
        ready, _, _ = select.select([child.stdout], [], [], 60)
        assert ready, "no line within 60 s of SIGINT"
        first = child.stdout.readline()
        elapsed = time.monotonic() - sent
        # The rest through the same buffered reader: readline() may have read the next line
        # already, which communicate(), reading the pipe itself, would never see.
        child.wait(timeout=60)
        rest, err = child.stdout.read(), child.stderr.read()
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, err
    out = first + rest
    lines = out.splitlines()
    assert lines[0].startswith("interrupted after "), out
    assert float(lines[0].split()[2]) >= 1.0  # it was searching, not stopped before
    assert lines[1] == "after: L"
    assert elapsed < 5.0, f"stopped {elapsed:.2f} s after SIGINT"
