"""Ctrl+C stops a run cleanly, the progress callback can stop it, and the GIL is released
while the core computes, so threads run calculations in parallel."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import kortelvane as kv


def many_squares(count, left=0.0, right=10000.0, bottom=4000.0):
    """A model of `count` small square bodies in rows, built from arrays."""
    base = kv.Model(left, right, bottom).to_arrays()
    x, z, rings = list(base["x"]), list(base["z"]), list(base["rings"])
    per_row = int(np.ceil(np.sqrt(count * 4)))
    size = (right - left) / per_row * 0.6
    for k in range(count):
        cx = left + (k % per_row + 0.5) * (right - left) / per_row
        cz = 100.0 + (k // per_row) * 1.5 * size
        first = len(x)
        x += [cx - size / 2, cx + size / 2, cx + size / 2, cx - size / 2]
        z += [cz, cz, cz + size, cz + size]
        # Counter-clockwise with z read upward: the way the program stores drawn rings.
        rings.append(np.array([first, first + 1, first + 2, first + 3]))
    density = np.linspace(0.1, 0.5, len(rings))
    return kv.Model.from_arrays(np.array(x), np.array(z), rings, density=density,
                                susceptibility=density * 100)


def large_survey(bodies):
    survey = kv.Survey.create(left=0, right=10000, bottom=4000, points=400)
    survey.model = many_squares(bodies)
    survey.model.check()
    x = survey.gravity.x
    survey.gravity.observed[:] = 2.0 * np.sin(x / 900.0)
    survey.magnetic.observed[:] = 300.0 * np.cos(x / 700.0)
    return survey


@pytest.fixture(scope="module")
def survey():
    return large_survey(300)


def interrupt_after(seconds):
    timer = threading.Timer(seconds, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    return timer


@pytest.mark.parametrize("run", [
    lambda s: kv.invert_parameters(s, iterations=1000),
    lambda s: kv.invert_geometry(s, mode="xy", iterations=1000),
])
def test_ctrl_c_stops_a_long_run_at_once_and_keeps_nothing(survey, run):
    before = survey.model.to_arrays()
    observed = survey.gravity.observed.copy()
    timer = interrupt_after(0.5)
    start = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            run(survey)
    finally:
        timer.cancel()
    # Stopped well before it would end (a step of either run takes seconds here).
    assert time.monotonic() - start < 3.0
    after = survey.model.to_arrays()
    for key in ("x", "z", "density", "susceptibility"):
        np.testing.assert_array_equal(after[key], before[key])
    np.testing.assert_array_equal(survey.gravity.observed, observed)
    # The module works on after the stop.
    assert kv.forward(survey).gravity.size == 400


def small_survey(examples):
    return kv.Survey.open(examples / "layers.kvx")


def test_progress_reports_each_trial_and_false_stops_with_the_model_as_it_was(examples):
    survey = small_survey(examples)
    seen = []

    def progress(p):
        seen.append((p.field, p.step, p.steps, p.trial, p.stage, p.sum_of_squares))
        return len(seen) < 5

    result = kv.invert_parameters(survey, iterations=3, progress=progress)
    assert result.stopped and result.ended == "stopped" and len(seen) == 5
    assert seen[0][:5] == ("magnetic", 0, 3, 0, "trial") and seen[0][5] > 0
    np.testing.assert_array_equal(result.model.susceptibility, survey.model.susceptibility)
    np.testing.assert_array_equal(kv.forward(result.survey).magnetic,
                                  kv.forward(survey).magnetic)

    passes = []
    result = kv.invert_geometry(survey, mode="xy", iterations=1,
                                progress=lambda p: passes.append((p.pass_index, p.direction,
                                                                  p.passes)))
    assert not result.stopped
    assert {p for p in passes if p[0] in (0, 1)} >= {(0, "vertical", 4), (1, "horizontal", 4)}


def test_an_exception_in_the_callback_stops_the_run_and_is_raised(examples):
    survey = small_survey(examples)

    class Enough(Exception):
        pass

    def progress(p):
        if p.trial == 3:
            raise Enough("enough")
        return True

    for run in (kv.invert_parameters, kv.invert_geometry):
        with pytest.raises(Enough):
            run(survey, progress=progress)


def test_calculations_release_the_gil(survey, examples):
    # While one thread computes, the main thread goes on waking up and running Python code.
    # With the GIL held for the whole calculation it could not: no wake-up would fall inside
    # the call, whose one gap would span it.
    x = np.linspace(0, 10000, 200000)
    z = np.full_like(x, -1.0)
    dense = kv.Survey.create(left=0, right=10000, bottom=4000, points=10000)
    # Four times the bodies of `survey`: the forward run lasts well over 0.05 s on a quiet machine.
    dense.model = many_squares(1200)
    medium = large_survey(100)
    # Three times the bodies of `survey`: four steps last well over 0.05 s, where `survey`'s
    # take about that long.
    heavy = large_survey(900)
    calls = {
        "gravity": lambda: kv.gravity(survey.model, x, z),
        "magnetic": lambda: kv.magnetic(survey.model, x, z),
        "forward": lambda: kv.forward(dense),
        "invert_parameters": lambda: kv.invert_parameters(heavy, iterations=4),
        "invert_geometry": lambda: kv.invert_geometry(medium, mode="y", iterations=2),
    }
    for name, call in calls.items():
        span = {}

        def work():
            span["start"] = time.monotonic()
            call()
            span["end"] = time.monotonic()

        worker = threading.Thread(target=work)
        wakeups = []
        worker.start()
        while worker.is_alive():
            wakeups.append(time.monotonic())
            time.sleep(0.002)
        worker.join()
        duration = span["end"] - span["start"]
        inside = [span["start"]] + [t for t in wakeups if span["start"] < t < span["end"]]
        inside.append(span["end"])
        longest = max(b - a for a, b in zip(inside, inside[1:]))
        assert duration > 0.05, (name, duration)  # long enough to tell
        assert longest < 0.5 * duration, (name, longest, duration, len(inside))


def test_threads_give_the_same_results_as_one_after_another(examples):
    surveys = [kv.Survey.open(examples / name) for name in ("basin.kvx", "dyke.kvx",
                                                            "layers.kvx")] * 3
    alone = [kv.invert_geometry(s, mode="y", iterations=2).survey.curve_table() for s in surveys]
    from concurrent.futures import ThreadPoolExecutor
    with ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(
            lambda s: kv.invert_geometry(s, mode="y", iterations=2).survey.curve_table(),
            surveys))
    assert together == alone
