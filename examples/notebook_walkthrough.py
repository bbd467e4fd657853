# %% [markdown]
# # A walk through kortelvane in a notebook
#
# Opens a survey, plots its observed and calculated curves and the model section, changes a
# density, inverts, and plots again. Each `# %%` is a notebook cell (Jupyter, VS Code); run as
# a script it writes the pictures into the folder given (default: the current one):
#
#     PYTHONPATH=build/python python3 examples/notebook_walkthrough.py docs/python

# %%
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.collections import PolyCollection  # noqa: E402

import kortelvane as kv  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
OUT = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 and not sys.argv[1].startswith("-") \
    else pathlib.Path(".")
OUT.mkdir(parents=True, exist_ok=True)

# %% Open a survey as the program opens it
survey = kv.Survey.open(HERE / "layers.kvx")
print(survey)
print(survey.model)
print("densities (g/cm3):", survey.model.density)


# %% Helpers: the curves and the section
def plot_curves(survey, result, title, name):
    sets = [("gravity", "mGal"), ("magnetic", "nT")]
    sets = [(f, u) for f, u in sets if getattr(survey, f) is not None]
    fig, axes = plt.subplots(len(sets), 1, figsize=(7, 2.4 * len(sets)), sharex=True,
                             squeeze=False)
    for ax, (field, unit) in zip(axes[:, 0], sets):
        stations = getattr(survey, field)
        ax.plot(stations.x, stations.observed, ".", ms=3, color="0.35", label="observed")
        ax.plot(stations.x, getattr(result, field), "-", color="tab:red", label="calculated")
        misfit = getattr(result.misfit, field)
        ax.set_ylabel(f"{field} ({unit})")
        ax.set_title(f"{title}: {field} misfit {misfit:.2f} %", fontsize=9)
        ax.legend(fontsize=7, loc="best")
    axes[-1, 0].set_xlabel("x (m)")
    fig.tight_layout()
    fig.savefig(OUT / name, dpi=72)
    plt.close(fig)


def plot_section(model, title, name):
    fig, ax = plt.subplots(figsize=(7, 2.6))
    rings = [model.ring_points(r) for r in range(1, model.ring_count)]
    density = model.density[1:]
    polys = PolyCollection(rings, array=density, cmap="viridis", edgecolors="0.2",
                           linewidths=0.6)
    ax.add_collection(polys)
    left, right, top, bottom = model.box
    ax.set_xlim(left, right)
    ax.set_ylim(bottom, top)  # depth grows downward
    ax.set_xlabel("x (m)")
    ax.set_ylabel("depth (m)")
    ax.set_title(title, fontsize=9)
    fig.colorbar(polys, ax=ax, label="density (g/cm3)")
    fig.tight_layout()
    fig.savefig(OUT / name, dpi=72)
    plt.close(fig)


# %% The model as opened
calculated = kv.forward(survey)
plot_curves(survey, calculated, "as opened", "curves-opened.png")
plot_section(survey.model, "section as opened", "section-opened.png")

# %% Change a density: the densest ring becomes lighter
density = survey.model.density
ring = int(np.argmax(density))
density[ring] = density[ring] * 0.5
survey.model.density = density
changed = kv.forward(survey)
print(f"ring {ring}: density {density[ring]:.3f} g/cm3, misfit gravity "
      f"{calculated.misfit.gravity:.2f} % -> {changed.misfit.gravity:.2f} %")
plot_curves(survey, changed, "density changed", "curves-changed.png")

# %% Invert: densities and susceptibilities, then the nodes' depths
fit = kv.invert_parameters(survey, iterations=10)
fit = kv.invert_geometry(fit.survey, mode="y", iterations=5, weights="spread")
for run in fit.runs:
    print(run.message)
inverted = kv.forward(fit.survey)
plot_curves(fit.survey, inverted, "inverted", "curves-inverted.png")
plot_section(fit.model, "section inverted", "section-inverted.png")
print("misfit:", inverted.misfit)
