"""Shared fixtures of the Python module's tests.

Run through ctest (which sets PYTHONPATH, KV_CLI and KV_EXAMPLES_DIR), or by hand:
    PYTHONPATH=build/python python3 -m pytest python/tests
"""

import os
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def _path_from_env(name, fallback):
    value = os.environ.get(name)
    return pathlib.Path(value) if value else fallback


EXAMPLES = _path_from_env("KV_EXAMPLES_DIR", ROOT / "examples")
CLI = _path_from_env("KV_CLI", ROOT / "build" / "src" / "cli" / "kortelvane-cli")


@pytest.fixture(scope="session")
def examples():
    return EXAMPLES


@pytest.fixture(scope="session")
def cli():
    if not CLI.exists():
        pytest.fail(f"kortelvane-cli not found at {CLI}; build it or set KV_CLI")
    return str(CLI)
