"""The examples run: the batch on a thread pool and on a dask.distributed LocalCluster gives
the same numbers, and the notebook walk-through writes its pictures."""

import csv
import os
import pathlib
import subprocess
import sys

import kortelvane

ROOT = pathlib.Path(__file__).resolve().parents[2]


def run_example(script, *args, cwd=None):
    # The module as this test imports it, wherever the script runs.
    path = [str(pathlib.Path(kortelvane.__file__).resolve().parents[1])]
    path += [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]
    env = dict(os.environ, MPLBACKEND="Agg", PYTHONPATH=os.pathsep.join(path))
    done = subprocess.run([sys.executable, str(ROOT / "examples" / script), *map(str, args)],
                          capture_output=True, text=True, env=env, cwd=cwd, timeout=600)
    assert done.returncode == 0, done.stderr
    return done.stdout


def read_rows(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    for row in rows:
        del row["seconds"]
    return rows


def test_batch_gives_the_same_fits_on_threads_processes_and_a_dask_cluster(tmp_path):
    profiles = 5
    out = {}
    for name, options in [("threads", ["--workers", 2]),
                          ("processes", ["--processes", "--workers", 2]),
                          ("dask", ["--local-cluster", 2])]:
        out[name] = tmp_path / f"{name}.csv"
        text = run_example("batch_profiles.py", "--profiles", profiles, *options,
                           "--csv", out[name])
        assert f"{profiles} profiles on" in text
    rows = read_rows(out["threads"])
    assert [int(r["profile"]) for r in rows] == list(range(profiles))
    assert read_rows(out["processes"]) == rows
    assert read_rows(out["dask"]) == rows
    for row in rows:
        # The synthetic profiles are fitted: far better than the start.
        assert float(row["misfit_gravity_after"]) < 0.2 * float(row["misfit_gravity_before"])
        assert float(row["misfit_magnetic_after"]) < 0.5 * float(row["misfit_magnetic_before"])


def test_notebook_walkthrough_writes_its_pictures(tmp_path):
    text = run_example("notebook_walkthrough.py", tmp_path / "pictures", cwd=tmp_path)
    names = ["curves-opened.png", "section-opened.png", "curves-changed.png",
             "curves-inverted.png", "section-inverted.png"]
    for name in names:
        data = (tmp_path / "pictures" / name).read_bytes()
        assert data.startswith(b"\x89PNG\r\n\x1a\n") and len(data) > 5000, name
    assert "pass 1 (vertical)" in text
