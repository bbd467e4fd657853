"""Models to and from arrays, station views, and results handed over without copies."""

import numpy as np
import pytest

import kortelvane as kv

QUANTITIES = ["density", "susceptibility", "strike_plus", "strike_minus", "remanence_q",
              "remanence_inclination", "remanence_declination"]


@pytest.mark.parametrize("name", ["basin.kvx", "dyke.kvx", "layers.kvx"])
def test_a_model_read_back_from_its_arrays_is_the_same_model(examples, name, tmp_path):
    survey = kv.Survey.open(examples / name)
    arrays = survey.model.to_arrays()
    rebuilt = kv.Model.from_arrays(**arrays)
    rebuilt.check()
    again = rebuilt.to_arrays()
    for key in ["x", "z", "fixed", "border", "body", *QUANTITIES]:
        np.testing.assert_array_equal(again[key], arrays[key], err_msg=key)
    assert again["box"] == arrays["box"]
    assert [list(r) for r in again["rings"]] == [list(r) for r in arrays["rings"]]
    # The same model computes the same fields, to the bit.
    copy = survey.copy()
    copy.model = rebuilt
    a, b = kv.forward(survey), kv.forward(copy)
    np.testing.assert_array_equal(a.gravity, b.gravity)
    np.testing.assert_array_equal(a.magnetic, b.magnetic)
    # Writing back unchanged values leaves the stored model as it was (slots untouched).
    for key in QUANTITIES:
        setattr(copy.model, key, getattr(copy.model, key))
    copy.model = survey.model.copy()
    survey.save(tmp_path / "a.kvx")
    for key in QUANTITIES:
        setattr(survey.model, key, getattr(survey.model, key))
    survey.save(tmp_path / "b.kvx")
    assert (tmp_path / "a.kvx").read_bytes() == (tmp_path / "b.kvx").read_bytes()


def test_strike_and_remanence_are_stored_in_the_file_and_read_back(examples, tmp_path):
    survey = kv.Survey.open(examples / "layers.kvx")
    model = survey.model
    n = model.ring_count
    values = {
        "strike_plus": np.linspace(100.0, 900.0, n),
        "strike_minus": np.full(n, np.inf),
        "remanence_q": np.linspace(0.0, 2.5, n),
        "remanence_inclination": np.linspace(-60.0, 60.0, n),
        "remanence_declination": np.linspace(0.0, 350.0, n),
    }
    for key, value in values.items():
        setattr(model, key, value)
    survey.save(tmp_path / "s.kvx")
    reopened = kv.Survey.open(tmp_path / "s.kvx").model
    for key, value in values.items():
        np.testing.assert_array_equal(getattr(reopened, key), value, err_msg=key)
    # Defaults: an unbounded prism without remanence.
    fresh = kv.Model(0, 100, 50)
    fresh.add_polygon([10, 20, 20], [10, 10, 20])
    assert list(fresh.strike_plus) == [np.inf, np.inf] and list(fresh.remanence_q) == [0, 0]


def test_setting_a_quantity_is_all_or_nothing():
    model = kv.Model(0, 1000, 200)
    model.add_polygon([400, 600, 600, 400], [50, 50, 100, 100], density=0.3)
    with pytest.raises(kv.ModelError, match=r"ring 1: strike_plus must be above 0"):
        model.strike_plus = [np.inf, 0.0]
    assert list(model.strike_plus) == [np.inf, np.inf]
    with pytest.raises(kv.ModelError, match="a density must be a finite number"):
        model.density = [0.0, np.nan]
    assert list(model.density) == [0.0, 0.3]


def test_station_arrays_are_views_into_the_survey(examples):
    survey = kv.Survey.open(examples / "layers.kvx")
    stations = survey.magnetic
    assert not stations.observed.flags.owndata and stations.observed.base is not None
    # The same memory each time, and writing observed values changes the survey.
    assert np.shares_memory(stations.observed, survey.magnetic.observed)
    before = kv.forward(survey).misfit.magnetic
    stations.observed[:] = kv.forward(survey).magnetic
    assert kv.forward(survey).misfit.magnetic == 0.0 != before
    # Positions and calculated values are the survey's to keep in step: read-only.
    for name in ("x", "z", "elevation", "calculated"):
        with pytest.raises(ValueError):
            getattr(stations, name)[0] = 1.0
    # A view keeps its survey alive.
    x = kv.Survey.open(examples / "layers.kvx").gravity.x
    assert x.size == 61 and x[-1] == 6000.0
    assert kv.Survey.open(examples / "dyke.kvx").gravity is None


def test_elevations_are_the_files_or_zeros(examples, tmp_path):
    # A file with elevations: a view of them, in step with the stations (sorted by x on opening).
    survey = kv.Survey.open(examples / "basin.kvx")
    stations = survey.gravity
    assert stations.elevation.size == stations.x.size
    assert np.shares_memory(stations.elevation, survey.gravity.elevation)
    assert list(stations.elevation[:2]) == [428.3, 429.12]  # as the file gives them
    # A column table has none: zeros, one per station.
    table = tmp_path / "t.dat"
    table.write_text("dist grav mag\n20 1 2\n0 3 4\n10 5 6\n")
    plain = kv.Survey.open(table)
    assert list(plain.gravity.x) == [0.0, 10.0, 20.0]
    assert list(plain.gravity.elevation) == [0.0, 0.0, 0.0]
    with pytest.raises(ValueError):
        plain.gravity.elevation[0] = 1.0


def test_results_are_handed_over_without_a_copy(examples):
    survey = kv.Survey.open(examples / "layers.kvx")
    result = kv.forward(survey)
    for array in (result.gravity, result.magnetic):
        assert array.dtype == np.float64 and not array.flags.owndata
        assert array.base is not None  # the vector the core filled
    assert result.magnetic.size == len(survey.magnetic)
    assert kv.forward(kv.Survey.open(examples / "dyke.kvx")).gravity.size == 0


def test_the_survey_model_is_shared_and_assignment_copies():
    survey = kv.Survey.create(left=0, right=1000, bottom=200, points=21)
    model = survey.model
    model.add_polygon([400, 600, 600, 400], [50, 50, 100, 100], density=0.5)
    assert survey.model.ring_count == 2
    other = kv.Model(0, 1000, 200)
    survey.model = other
    other.add_polygon([100, 200, 200], [10, 10, 50])
    assert survey.model.ring_count == 1


def test_forward_of_another_model_leaves_the_survey_as_it_was():
    survey = kv.Survey.create(left=0, right=1000, bottom=200, points=21)
    model = kv.Model(0, 1000, 200)
    model.add_polygon([400, 600, 600, 400], [50, 50, 100, 100], density=0.5, susceptibility=100)
    result = kv.forward(survey, model)
    assert result.gravity.max() > 0 and np.abs(result.magnetic).max() > 0
    assert survey.model.ring_count == 1
    assert np.all(survey.gravity.calculated == 0)
    np.testing.assert_array_equal(result.gravity, kv.gravity(model, survey.gravity.x,
                                                             survey.gravity.z))
    np.testing.assert_array_equal(result.magnetic, kv.magnetic(model, survey.magnetic.x,
                                                               survey.magnetic.z, field=survey))
