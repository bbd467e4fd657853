"""The module gives kortelvane-cli's results to the bit: the same curve table and the same
survey files, byte for byte, on every example."""

import subprocess

import numpy as np
import pytest

import kortelvane as kv

SURVEYS = ["basin.kvx", "dyke.kvx", "layers.kvx"]
KVX = SURVEYS


def run_cli(cli, *args):
    done = subprocess.run([cli, *map(str, args)], capture_output=True, text=False)
    assert done.returncode == 0, done.stderr.decode()
    return done


@pytest.mark.parametrize("name", SURVEYS)
def test_forward_gives_the_cli_curve_table_and_misfits(cli, examples, name, tmp_path):
    done = run_cli(cli, "forward", examples / name)
    survey = kv.Survey.open(examples / name)
    result = kv.forward(survey)
    assert result.survey.curve_table().encode() == done.stdout
    # The misfit lines of the tool, from the result's numbers.
    lines = [f"misfit {field}: {value:.6g} %"
             for field, value in (("gravity", result.misfit.gravity),
                                  ("magnetic", result.misfit.magnetic)) if value is not None]
    assert done.stderr.decode().splitlines()[-len(lines):] == lines
    # The arrays are the values of that table (written with 15 significant digits).
    table = [line.split() for line in done.stdout.decode().splitlines()]
    rows = [list(map(float, r)) for r in table if len(r) == 3 and r[0][0] in "-0123456789"]
    calculated = np.concatenate([result.gravity, result.magnetic])
    assert len(rows) == calculated.size
    np.testing.assert_allclose(calculated, [r[2] for r in rows], rtol=1e-13, atol=1e-300)
    # The survey itself is left as it was.
    for stations in (survey.gravity, survey.magnetic):
        if stations is not None:
            assert not np.shares_memory(stations.calculated, result.gravity)


@pytest.mark.parametrize("variant", ["observed-model", "observed", "calculated-model", "calculated"])
@pytest.mark.parametrize("name", SURVEYS)
def test_saved_files_are_those_of_cli_convert(cli, examples, name, variant, tmp_path):
    run_cli(cli, "convert", examples / name, "--variant", variant, "--out", tmp_path / "cli.kvx")
    survey = kv.Survey.open(examples / name)
    if variant.startswith("calculated"):
        survey = kv.forward(survey).survey
    survey.save(tmp_path / "py.kvx", variant=variant)
    assert (tmp_path / "py.kvx").read_bytes() == (tmp_path / "cli.kvx").read_bytes()


@pytest.mark.parametrize("iterations", [1, 4])
@pytest.mark.parametrize("name", KVX)
def test_parameter_inversion_writes_what_cli_writes(cli, examples, name, iterations, tmp_path):
    done = run_cli(cli, "invert-params", examples / name, "--iterations", iterations,
                   "--out", tmp_path / "cli.kvx")
    survey = kv.Survey.open(examples / name)
    before = survey.model.to_arrays()
    result = kv.invert_parameters(survey, iterations=iterations)
    result.survey.save(tmp_path / "py.kvx")
    assert (tmp_path / "py.kvx").read_bytes() == (tmp_path / "cli.kvx").read_bytes()
    stderr = done.stderr.decode().splitlines()
    for run in result.runs:
        assert run.message in stderr
        assert run.end == "completed" and run.steps == iterations
    assert f"misfit {result.runs[-1].kind}: {getattr(result.misfit, result.runs[-1].kind):.6g} %" in stderr
    assert result.ended == "completed" and not result.stopped and result.ran
    # The survey given is not changed; the result's model is the fitted one.
    after = survey.model.to_arrays()
    for key in ("density", "susceptibility", "x", "z"):
        np.testing.assert_array_equal(before[key], after[key])
    changed = (not np.array_equal(result.model.density, before["density"])
               or not np.array_equal(result.model.susceptibility, before["susceptibility"]))
    assert changed


GEOMETRY = [
    ("basin.kvx", "y", "plain", "plain"),
    ("basin.kvx", "xy", "plain", "plain"),
    ("dyke.kvx", "x", "plain", "plain"),
    ("layers.kvx", "xy", "spread", "spread"),
    ("layers.kvx", "y", "1:0.0001", (1.0, 0.0001)),
]


@pytest.mark.parametrize("name,mode,cli_weights,py_weights", GEOMETRY)
def test_geometry_inversion_writes_what_cli_writes(cli, examples, name, mode, cli_weights,
                                                   py_weights, tmp_path):
    done = run_cli(cli, "invert-geometry", examples / name, "--mode", mode, "--iterations", 2,
                   "--weights", cli_weights, "--out", tmp_path / "cli.kvx")
    survey = kv.Survey.open(examples / name)
    result = kv.invert_geometry(survey, mode=mode, iterations=2, weights=py_weights)
    result.survey.save(tmp_path / "py.kvx")
    assert (tmp_path / "py.kvx").read_bytes() == (tmp_path / "cli.kvx").read_bytes()
    stderr = done.stderr.decode().splitlines()
    assert [r.message for r in result.runs] == [line for line in stderr if line.startswith("pass ")]
    assert len(result.runs) == (4 if mode == "xy" else 1)
    assert result.steps == sum(r.steps for r in result.runs) > 0


@pytest.mark.parametrize("cli_args,py_args", [
    (["--left", 0, "--right", 2000, "--bottom", 500, "--points", 41],
     dict(left=0, right=2000, bottom=500, points=41)),
    (["--left", -1500.5, "--right", 3000, "--bottom", 800, "--points", 7, "--magnetic",
      "--height", 25, "--inclination", 65, "--declination", -7, "--azimuth", 120,
      "--magnitude", 51234.5],
     dict(left=-1500.5, right=3000, bottom=800, points=7, gravity=False, height=25,
          inclination=65, declination=-7, azimuth=120, magnitude=51234.5)),
])
def test_created_surveys_are_those_of_cli_create(cli, cli_args, py_args, tmp_path):
    run_cli(cli, "create", *cli_args, "--out", tmp_path / "cli.kvx")
    kv.Survey.create(**py_args).save(tmp_path / "py.kvx")
    assert (tmp_path / "py.kvx").read_bytes() == (tmp_path / "cli.kvx").read_bytes()
