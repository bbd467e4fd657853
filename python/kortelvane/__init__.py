"""Kortelvane: 2-D gravity and magnetic modelling along a survey profile, for Python.

The same engine as the Kortelvane program and kortelvane-cli: polygon models in a
cross-section, their gravity and magnetic anomalies, and the parameter and geometry
inversions, with NumPy arrays in and out.

Units: x and z in m (z is depth and grows downward), gravity in mGal, the magnetic field
in nT, density contrast in g/cm3, susceptibility in 1e-5 CGS, angles in whole degrees.

    import kortelvane as kv
    survey = kv.Survey.open("examples/basin.kvx")      # as kortelvane-cli opens it
    calc = kv.forward(survey)                          # .gravity, .magnetic, .misfit
    fit = kv.invert_parameters(survey, iterations=10)  # fit.model, fit.misfit, fit.runs
    fit.survey.save("fitted.kvx")                      # what invert-params writes
    g = kv.gravity(survey.model, x, z)                 # at any points

Classes: Survey, Model, Stations, NormalField, ForwardResult, InversionResult, Run,
Progress, Misfit. Functions: forward, gravity, magnetic, invert_parameters,
invert_geometry. Errors: KortelvaneError and its subclasses FileError, ModelError and
CalculationError, whose text is the message the program shows.

The calculations release the GIL, so threads run them in parallel; Ctrl+C stops an
inversion (KeyboardInterrupt) with nothing of it kept.
"""

from ._core import (
    CalculationError,
    FileError,
    ForwardResult,
    InversionResult,
    KortelvaneError,
    Misfit,
    Model,
    ModelError,
    NormalField,
    Progress,
    Run,
    Stations,
    Survey,
    forward,
    gravity,
    invert_geometry,
    invert_parameters,
    magnetic,
)

__all__ = [
    "Survey",
    "Model",
    "Stations",
    "NormalField",
    "ForwardResult",
    "InversionResult",
    "Run",
    "Progress",
    "Misfit",
    "forward",
    "gravity",
    "magnetic",
    "invert_parameters",
    "invert_geometry",
    "KortelvaneError",
    "FileError",
    "ModelError",
    "CalculationError",
]

for _name in __all__:
    # help(kortelvane) lists the classes and functions as the package's own.
    try:
        globals()[_name].__module__ = __name__
    except (AttributeError, TypeError):
        pass
del _name
