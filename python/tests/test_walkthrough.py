"""The README's Python walkthrough from a pattern file to result.plot runs as written, and prints
what its comments say."""

import contextlib
import io
import re
import shutil

import matplotlib
import pytest

from conftest import ROOT

matplotlib.use("Agg")


def walkthrough():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = readme[readme.index("### From a measured pattern to the plot"):]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def test_readme_walkthrough_runs(tmp_path, monkeypatch):
    code = walkthrough()
    # Its paths are those of the source tree; the figure goes to the current directory.
    shutil.copytree(ROOT / "examples" / "measured", tmp_path / "examples" / "measured")
    monkeypatch.chdir(tmp_path)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(code, "README.md", "exec"), {})
    assert (tmp_path / "ba6co6_k.png").stat().st_size > 10000
    # Each print's comment is the start of the line it prints.
    said = [m.group(1) for m in re.finditer(r"^print\(.*\)  # (.*)$", code, re.M)]
    printed = out.getvalue().splitlines()
    assert len(said) == len(printed) == code.count("print(")
    for comment, line in zip(said, printed):
        assert line.startswith(comment), (comment, line)
