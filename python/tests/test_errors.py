"""Errors: the tool's messages, raised as KortelvaneError subclasses."""

import subprocess

import numpy as np
import pytest

import kortelvane as kv


def cli_error(cli, *args):
    done = subprocess.run([cli, *map(str, args)], capture_output=True, text=True)
    assert done.returncode != 0
    prefix = "kortelvane-cli: "
    lines = [line[len(prefix):] for line in done.stderr.splitlines() if line.startswith(prefix)]
    return "\n".join(lines)


def test_errors_are_one_family():
    for error in (kv.FileError, kv.ModelError, kv.CalculationError):
        assert issubclass(error, kv.KortelvaneError)
        assert issubclass(error, Exception)
    assert not issubclass(kv.FileError, kv.ModelError)


BAD_FILES = {
    "missing.kvx": None,
    "folder.kvx": "folder",
    "too-large-number.kvx": "start_d_grav\n 0 1e309 -1\n 10 2 -1\n",
    "nothing.kvx": "just words\n",
}


@pytest.mark.parametrize("name", sorted(BAD_FILES))
def test_open_raises_file_error_with_the_cli_message(cli, tmp_path, name):
    path = tmp_path / name
    content = BAD_FILES[name]
    if content == "folder":
        path.mkdir()
    elif content is not None:
        path.write_text(content)
    with pytest.raises(kv.FileError) as caught:
        kv.Survey.open(path)
    assert str(caught.value) == cli_error(cli, "info", path)
    assert str(path) in str(caught.value)


def test_an_example_without_data_gives_the_cli_message(cli, examples):
    with pytest.raises(kv.FileError) as caught:
        kv.Survey.open(examples / "basin-aeromag.dat")
    assert str(caught.value) == cli_error(cli, "info", examples / "basin-aeromag.dat")


def test_save_refuses_a_foreign_extension_and_a_missing_folder(examples, tmp_path):
    survey = kv.Survey.open(examples / "basin.kvx")
    with pytest.raises(kv.FileError, match=r"would be read back as a foreign table"):
        survey.save(tmp_path / "out.dat")
    with pytest.raises(kv.FileError, match="out.kvx"):
        survey.save(tmp_path / "no-such-folder" / "out.kvx")
    assert not (tmp_path / "out.dat").exists()
    with pytest.raises(ValueError, match="variant must be"):
        survey.save(tmp_path / "out.kvx", variant="model")


def station_on_a_node_survey():
    survey = kv.Survey.create(left=0, right=1000, bottom=200, points=11, gravity=True,
                              magnetic=True, height=1)
    model = kv.Model(0, 1000, 200)
    model.add_polygon([400, 600, 500], [100, 100, 10], density=1, susceptibility=100)
    # The body's top corner moved onto the station at x = 500 (z = -1).
    arrays = model.to_arrays()
    ring = arrays["rings"][1]
    top = ring[np.argmin(arrays["z"][ring])]
    arrays["z"][top] = -1.0
    survey.model = kv.Model.from_arrays(**arrays)
    return survey


def test_a_station_on_a_node_raises_calculation_error_as_the_cli_reports_it(cli, tmp_path):
    survey = station_on_a_node_survey()
    survey.save(tmp_path / "on-node.kvx")
    expected = cli_error(cli, "forward", tmp_path / "on-node.kvx")
    assert expected.startswith("gravity: Gravimeter in the Earth?")
    for run in (kv.forward, kv.invert_parameters, kv.invert_geometry):
        with pytest.raises(kv.CalculationError) as caught:
            run(survey)
        assert str(caught.value) == expected
    with pytest.raises(kv.CalculationError, match="Gravimeter in the Earth"):
        kv.gravity(survey.model, [500.0], [-1.0])
    with pytest.raises(kv.CalculationError, match="Magnetometer in the Earth"):
        kv.magnetic(survey.model, [500.0], [-1.0])


def test_values_too_large_raise_calculation_error():
    survey = kv.Survey.create(left=0, right=1000, bottom=200, points=11, magnetic=False)
    survey.model.add_polygon([400, 600, 600, 400], [50, 50, 100, 100], density=1e308)
    with pytest.raises(kv.CalculationError, match="not a finite number"):
        kv.forward(survey)


@pytest.mark.parametrize("call,message", [
    (lambda s: kv.invert_geometry(s, mode="z"), "mode must be y, x or xy"),
    (lambda s: kv.invert_geometry(s, weights="heavy"), "weights must be"),
    (lambda s: kv.invert_geometry(s, weights=(1.0, -1.0)), "weights must be"),
    (lambda s: kv.invert_geometry(s, weights=(1e308, 1e308)), "weights:"),
    (lambda s: kv.invert_parameters(s, iterations=0), "iterations must be"),
    (lambda s: kv.invert_geometry(s, iterations=0), "iterations must be"),
])
def test_bad_arguments_raise_value_error(examples, call, message):
    survey = kv.Survey.open(examples / "layers.kvx")
    with pytest.raises(ValueError, match=message):
        call(survey)


@pytest.mark.parametrize("arguments,message", [
    (dict(left=10, right=10, bottom=100, points=5), "the model box is refused"),
    (dict(left=0, right=1e10, bottom=100, points=5), "coordinate range"),
    (dict(left=0, right=100, bottom=100, points=-1), "points must be"),
    (dict(left=0, right=100, bottom=100, points=5, inclination=400), "inclination must be"),
    (dict(left=0, right=100, bottom=100, points=5, magnitude=2e5), "magnitude must be"),
    (dict(left=0, right=100, bottom=100, points=5, height=3000), "height must be"),
])
def test_create_refuses_what_cli_create_refuses(arguments, message):
    with pytest.raises(ValueError, match=message):
        kv.Survey.create(**arguments)


def broken(kind):
    model = kv.Model(0, 1000, 200)
    model.add_polygon([400, 600, 600, 400], [50, 50, 100, 100], density=1)
    arrays = model.to_arrays()
    if kind == "clockwise":
        arrays["rings"][1] = arrays["rings"][1][::-1]
    elif kind == "outside":
        arrays["z"][arrays["rings"][1][2]] = 500.0
    elif kind == "crossing":
        # A second body whose first corner is moved into the first body.
        model.add_polygon([650, 800, 800, 650], [50, 50, 100, 100])
        arrays = model.to_arrays()
        corner = arrays["rings"][2][0]
        arrays["x"][corner], arrays["z"][corner] = 500.0, 75.0
    return kv.Model.from_arrays(**arrays)


@pytest.mark.parametrize("kind,message", [
    ("clockwise", r"is clockwise"),
    ("outside", r"lies outside the box"),
    ("crossing", r"crosses edge"),
])
def test_check_names_what_is_wrong(kind, message):
    model = broken(kind)
    with pytest.raises(kv.ModelError, match=message):
        model.check()
    broken("none").check()


@pytest.mark.parametrize("change,message", [
    (lambda a: a.update(rings=[a["rings"][0], np.array([0, 1, 99])]), "names node 99"),
    (lambda a: a.update(x=a["x"][:-1]), "x and z differ in length"),
    (lambda a: a.update(density=a["density"][:1]), "density needs one value per ring"),
    (lambda a: a.update(strike_plus=np.array([np.inf, -5.0])), "strike_plus must be above 0"),
    (lambda a: a.update(remanence_q=np.array([0.0, -1.0])), "remanence_q must be 0 or above"),
    (lambda a: a.update(body=np.array([1, 1])), "background ring, must be in body 0"),
])
def test_from_arrays_refuses_arrays_that_make_no_model(change, message):
    model = kv.Model(0, 1000, 200)
    model.add_polygon([400, 600, 600, 400], [50, 50, 100, 100])
    arrays = model.to_arrays()
    change(arrays)
    with pytest.raises(kv.ModelError, match=message):
        kv.Model.from_arrays(**arrays)


def test_add_polygon_refuses_an_overlap_and_keeps_the_model():
    model = kv.Model(0, 1000, 200)
    model.add_polygon([400, 600, 600, 400], [50, 50, 100, 100])
    before = model.to_arrays()
    with pytest.raises(kv.ModelError, match="the polygon is refused"):
        model.add_polygon([500, 700, 700, 500], [70, 70, 120, 120])
    after = model.to_arrays()
    assert len(after["rings"]) == len(before["rings"])
    np.testing.assert_array_equal(after["x"], before["x"])
