"""help(kortelvane) is useful on its own, and the type stub covers the whole module."""

import ast
import pathlib
import pydoc

import kortelvane
import kortelvane._core as core


def test_help_names_every_class_and_function_with_its_documentation():
    text = pydoc.render_doc(kortelvane, renderer=pydoc.plaintext)
    for name in kortelvane.__all__:
        assert name in text, name
    for phrase in ("Survey.open", "invert_parameters", "KeyboardInterrupt", "g/cm3",
                   "1e-5 CGS", "observed-model", "as kortelvane-cli"):
        assert phrase in text, phrase
    for name in kortelvane.__all__:
        assert getattr(kortelvane, name).__doc__, name


def stub_names():
    stub = pathlib.Path(core.__file__).with_name("_core.pyi")
    tree = ast.parse(stub.read_text())
    names = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            members = set()
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    members.add(item.name)
                elif isinstance(item, ast.AnnAssign):
                    members.add(item.target.id)
            names[node.name] = members
        elif isinstance(node, ast.FunctionDef):
            names[node.name] = None
    return names


def test_the_stub_declares_every_public_name_and_member():
    names = stub_names()
    for name in kortelvane.__all__:
        assert name in names, name
        thing = getattr(core, name)
        if isinstance(thing, type) and not issubclass(thing, Exception):
            public = {m for m in vars(thing) if not m.startswith("_")}
            assert public <= names[name], (name, public - names[name])
