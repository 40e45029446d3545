"""Shared helpers: the program of the build tree, run on scratch copies of observation files."""

import os
import pathlib
import shutil
import struct
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXE = pathlib.Path(os.environ.get("MAGNOLITE_EXE", ROOT / "build" / "magnolite")).resolve()


def f32(value):
    """The value, and every number inside it, rounded to the nearest 32-bit float."""
    if isinstance(value, float):
        return struct.unpack("f", struct.pack("f", value))[0]
    if isinstance(value, list):
        return [f32(v) for v in value]
    if isinstance(value, dict):
        return {k: f32(v) for k, v in value.items()}
    return value


class ProgramRun:
    """The program run with --json --report --no-wait (and the options given) on a copy of an
    observation file."""

    def __init__(self, directory, name, completed):
        self.directory = directory
        self.name = name
        self.completed = completed

    def file(self, ext):
        return self.directory / (self.name + ext)


@pytest.fixture
def run_program(tmp_path):
    if not EXE.exists():
        pytest.fail(f"the program is not built: {EXE} (set MAGNOLITE_EXE)")

    def run(sat, stdin="", options=()):
        sat = pathlib.Path(sat)
        shutil.copy(sat, tmp_path / sat.name)
        completed = subprocess.run(
            [str(EXE), "--json", "--report", "--no-wait", "--threads", "2", *options, sat.stem],
            cwd=tmp_path, input=stdin.encode(), capture_output=True, timeout=300)
        return ProgramRun(tmp_path, sat.stem, completed)

    return run
