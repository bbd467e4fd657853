"""A few closed forms the fields must meet (the core's own tests hold many more)."""

import math

import numpy as np
import pytest

import kortelvane as kv

G = 0.0066732  # gravitational constant for m, g/cm3 and mGal


def regular_polygon(cx, cz, radius, sides):
    """The polygon with the circle's area (so the cylinder's moment), counter-clockwise."""
    equal_area = radius * math.sqrt(2 * math.pi / (sides * math.sin(2 * math.pi / sides)))
    angle = np.linspace(0, 2 * math.pi, sides, endpoint=False)
    return cx + equal_area * np.cos(angle), cz + equal_area * np.sin(angle)


def rectangle_gravity(rho, x1, x2, z1, z2):
    def side(x):
        return (z2 * math.atan(x / z2) - z1 * math.atan(x / z1)
                + 0.5 * x * math.log1p((z2 * z2 - z1 * z1) / (x * x + z1 * z1)))
    return 2 * G * rho * (side(x2) - side(x1))


def test_gravity_of_a_rectangle_is_the_closed_form():
    model = kv.Model(-5000, 5000, 2000)
    rho = 0.4
    model.add_polygon([-300, 500, 500, -300], [200, 200, 650, 650], density=rho)
    x = np.linspace(-3000, 3000, 61)
    z = np.full_like(x, -25.0)
    g = kv.gravity(model, x, z)
    expected = [rectangle_gravity(rho, -300 - xi, 500 - xi, 200 + 25, 650 + 25) for xi in x]
    np.testing.assert_allclose(g, expected, rtol=1e-11)


def test_gravity_of_a_many_sided_polygon_is_the_cylinder():
    radius, cx, cz, rho = 50.0, 100.0, 200.0, 0.3
    model = kv.Model(-2000, 2000, 1000)
    model.add_polygon(*regular_polygon(cx, cz, radius, 720), density=rho)
    x = np.linspace(-900, 1100, 41)
    z = np.full_like(x, -10.0)
    dx, dz = x - cx, cz - z
    cylinder = 2 * math.pi * G * rho * radius ** 2 * dz / (dx ** 2 + dz ** 2)
    peak = 2 * math.pi * G * rho * radius ** 2 / (cz + 10)
    np.testing.assert_allclose(kv.gravity(model, x, z), cylinder, rtol=0, atol=1e-9 * peak)


@pytest.mark.parametrize("inclination,declination,azimuth", [
    (90, 0, 0), (60, 10, 40), (45, 0, 0), (0, -20, 70), (-35, 5, 250),
])
def test_magnetic_anomaly_of_a_many_sided_polygon_is_the_magnetised_cylinder(
        inclination, declination, azimuth):
    radius, cx, cz, kappa, magnitude = 50.0, 100.0, 200.0, 800.0, 50000.0
    model = kv.Model(-2000, 2000, 1000)
    model.add_polygon(*regular_polygon(cx, cz, radius, 720), susceptibility=kappa)
    field = kv.NormalField(magnitude, inclination, declination, azimuth)
    x = np.linspace(-900, 1100, 41)
    z = np.full_like(x, -10.0)
    t = kv.magnetic(model, x, z, field=field)
    as_tuple = kv.magnetic(model, x, z, field=(magnitude, inclination, declination, azimuth))
    np.testing.assert_array_equal(as_tuple, t)
    degree = math.pi / 180
    ch = math.cos(inclination * degree) * math.cos((azimuth - declination) * degree)
    sv = math.sin(inclination * degree)
    dx, dz = x - cx, z - cz
    r2 = dx ** 2 + dz ** 2
    te = (ch * dx + sv * dz) / np.sqrt(r2)
    scale = 2 * math.pi * radius ** 2 * kappa * 1e-4 * magnitude
    cylinder = scale * (2 * te ** 2 - (ch ** 2 + sv ** 2)) / r2
    np.testing.assert_allclose(t, cylinder, rtol=0, atol=1e-9 * scale / r2.min())
    # Directly above the axis in a vertical field: +2 pi R^2 k T0 / r^2.
    if inclination == 90:
        above = kv.magnetic(model, [cx], [-10.0], field=field)[0]
        assert above == pytest.approx(scale / (cz + 10) ** 2, rel=1e-9)


def test_a_body_touching_the_box_sides_is_extended_as_in_the_forward_run(examples):
    # The basin's layers reach the box sides: the fields at any points are those of the
    # calculation model (extended), the same the forward run gives at the stations.
    survey = kv.Survey.open(examples / "layers.kvx")
    result = kv.forward(survey)
    g = kv.gravity(survey.model, survey.gravity.x, survey.gravity.z)
    t = kv.magnetic(survey.model, survey.magnetic.x, survey.magnetic.z, field=survey.normal_field)
    np.testing.assert_array_equal(g, result.gravity)
    np.testing.assert_array_equal(t, result.magnetic)
