"""A Python search against the program on the same problem: for each example, the shortest of a
few runs of magnolite.k_search / multicell_search (the call and the reading of its best results)
and of the program run as a process with --json --report (the files the results stand for), and
their ratio. Run with the package on PYTHONPATH:

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py build/magnolite

--before DIR runs the same calls with the package in DIR too (another build of the module), and
prints its ratio beside.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
EXAMPLES = sorted((ROOT / "examples").glob("*.sat"))
REPEATS = 7

# Run in a process of its own for each package: the calls, timed, one line per example.
CALLS = r"""
import pathlib, sys, time
import magnolite
repeats = int(sys.argv[1])
for path in sys.argv[2:]:
    problem = magnolite.read_observations(path)
    search = magnolite.k_search if problem.Kvt == 1 else magnolite.multicell_search
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        result = search(problem, threads=1)
        result.best, result.best_by_r, result.solutions, result.hints  # as a script reads it
        best = min(best, time.perf_counter() - start)
    print(best)
"""


def python_times(package_dir):
    env = dict(os.environ, PYTHONPATH=str(package_dir), PYTHONDONTWRITEBYTECODE="1")
    out = subprocess.run([sys.executable, "-c", CALLS, str(REPEATS), *map(str, EXAMPLES)],
                         env=env, capture_output=True, text=True, check=True).stdout
    return [float(line) for line in out.split()]


def program_times(exe):
    times = []
    with tempfile.TemporaryDirectory() as scratch:
        for sat in EXAMPLES:
            shutil.copy(sat, scratch)
            best = float("inf")
            for _ in range(REPEATS):
                start = time.perf_counter()
                subprocess.run([str(exe), "--no-wait", "--json", "--report", "--threads", "1",
                                sat.stem], cwd=scratch, capture_output=True, check=False)
                best = min(best, time.perf_counter() - start)
            times.append(best)
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("exe", help="the program")
    parser.add_argument("--before", help="the folder of another build of the package")
    args = parser.parse_args()
    after = python_times(os.environ.get("PYTHONPATH", ""))
    before = python_times(args.before) if args.before else None
    program = program_times(pathlib.Path(args.exe).resolve())
    head = f"{'example':<22}{'program ms':>12}{'python ms':>12}{'ratio':>8}"
    if before:
        head += f"{'before ms':>12}{'ratio':>8}"
    print(head)
    for i, sat in enumerate(EXAMPLES):
        line = (f"{sat.stem:<22}{program[i] * 1e3:>12.2f}{after[i] * 1e3:>12.2f}"
                f"{after[i] / program[i]:>8.3f}")
        if before:
            line += f"{before[i] * 1e3:>12.2f}{before[i] / program[i]:>8.3f}"
        print(line)
    total = f"{'all':<22}{sum(program) * 1e3:>12.2f}{sum(after) * 1e3:>12.2f}" \
            f"{sum(after) / sum(program):>8.3f}"
    if before:
        total += f"{sum(before) * 1e3:>12.2f}{sum(before) / sum(program):>8.3f}"
    print(total)


if __name__ == "__main__":
    main()
