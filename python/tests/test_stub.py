"""The stub (magnolite/__init__.pyi) names what the package has: every class with its bases and
attributes, and the module's names."""

import ast
import inspect

import pytest

import magnolite
from conftest import ROOT

STUB = ast.parse((ROOT / "python" / "magnolite" / "__init__.pyi").read_text(encoding="utf-8"))
CLASSES = {node.name: node for node in STUB.body if isinstance(node, ast.ClassDef)}


def shown(name):
    """Public names, and the notebook's hooks."""
    return not name.startswith("_") or name in ("_repr_html_", "_repr_svg_")


def declared(node):
    """Names a class of the stub declares (functions, properties, annotated attributes)."""
    names = set()
    for item in node.body:
        if isinstance(item, ast.FunctionDef):
            names.add(item.name)
        elif isinstance(item, ast.AnnAssign):
            names.add(item.target.id)
    return {name for name in names if shown(name)}


def own(cls):
    """Names the class has beyond those of the built-in classes it derives from."""
    builtin = set()
    for base in inspect.getmro(cls):
        if base.__module__ == "builtins":
            builtin |= set(dir(base))
    # An instance's attributes (InputError's are set in __init__) count too.
    names = set(dir(cls)) - builtin
    if issubclass(cls, BaseException):
        names |= set(vars(cls("text")).keys())
    return {name for name in names if shown(name)}


def test_stub_names_the_module():
    top = set()
    for node in STUB.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            top.add(node.target.id)
    public = {name for name in top if not name.startswith("__")}
    assert public == set(magnolite.__all__)
    assert all(hasattr(magnolite, name) for name in top)


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_stub_names_every_attribute(name):
    cls = getattr(magnolite, name)
    node = CLASSES[name]
    assert [ast.unparse(b) for b in node.bases] == \
        [b.__name__ for b in cls.__bases__ if b.__module__ not in ("builtins", "pybind11_builtins")
         or issubclass(b, BaseException)]
    stub_names = declared(node)
    for base in node.bases:  # inherited within the package
        if isinstance(base, ast.Name) and base.id in CLASSES:
            stub_names |= declared(CLASSES[base.id])
    assert stub_names == own(cls)
