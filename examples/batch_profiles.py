#!/usr/bin/env python3
"""Inverts many synthetic gravity and magnetic profiles in parallel.

Each profile is a survey whose "observed" curves are the fields of a hidden model (two
bodies at random depths, with random densities and susceptibilities) plus noise; the
inversion starts from the same bodies with wrong parameters and a wrong depth, fits the
densities and susceptibilities ("Inversion parameters"), then moves the nodes vertically
("Y-Inversion").

The calculation (invert_profile) is the same on every executor:
  - by default a concurrent.futures thread pool on all cores (kortelvane releases the GIL
    while it computes, so threads run in parallel);
  - --processes: a process pool instead;
  - --scheduler ADDRESS: the workers of a running dask.distributed cluster
    (e.g. tcp://10.1.2.3:8786; every worker needs kortelvane importable);
  - --local-cluster N: a dask.distributed LocalCluster of N worker processes on this machine.

    PYTHONPATH=build/python python3 examples/batch_profiles.py --profiles 200
"""

import argparse
import concurrent.futures
import contextlib
import csv
import os
import sys
import time

import numpy as np

import kortelvane as kv

LEFT, RIGHT, BOTTOM, POINTS = 0.0, 4000.0, 1500.0, 201


def body(cx, top, width, height, nodes=16):
    """A lens-shaped body of `nodes` nodes, as (x, z) arrays, m."""
    angle = np.linspace(0.0, 2.0 * np.pi, nodes, endpoint=False)
    return (cx + width / 2 * np.cos(angle),
            top + height / 2 * (1.0 - np.sin(angle)) * (1.0 + 0.2 * np.cos(angle)))


def profile_model(rng, depth_shift=0.0, scale=None):
    """The two bodies of a profile; with `scale`, their parameters multiplied by it."""
    model = kv.Model(LEFT, RIGHT, BOTTOM)
    shapes = [body(1200, 150, 700, 400), body(2900, 250, 900, 350)]
    density = rng.uniform(0.1, 0.6, size=2)
    susceptibility = rng.uniform(200, 3000, size=2)
    depths = rng.uniform(-60, 60, size=2)
    for (x, z), d, k, dz in zip(shapes, density, susceptibility, depths):
        if scale is not None:
            d, k = d * scale, k * scale
        model.add_polygon(x, z + dz + depth_shift, density=d, susceptibility=k)
    return model


def invert_profile(seed):
    """Makes profile `seed` and inverts it; returns plain numbers (picklable)."""
    rng = np.random.default_rng(seed)
    survey = kv.Survey.create(left=LEFT, right=RIGHT, bottom=BOTTOM, points=POINTS,
                              inclination=int(rng.integers(40, 80)),
                              declination=int(rng.integers(-10, 10)))
    hidden = profile_model(np.random.default_rng(seed))
    truth = kv.forward(survey, hidden)
    survey.gravity.observed[:] = truth.gravity + rng.normal(0, 0.02, POINTS)
    survey.magnetic.observed[:] = truth.magnetic + rng.normal(0, 2.0, POINTS)
    # The start: the same bodies, 40 m deeper, with half the parameters.
    survey.model = profile_model(np.random.default_rng(seed), depth_shift=40.0, scale=0.5)

    start = time.perf_counter()
    fit = kv.invert_parameters(survey, iterations=10)
    fit = kv.invert_geometry(fit.survey, mode="y", iterations=3, weights="spread")
    return {
        "profile": seed,
        "misfit_gravity_before": kv.forward(survey).misfit.gravity,
        "misfit_gravity_after": fit.misfit.gravity,
        "misfit_magnetic_before": kv.forward(survey).misfit.magnetic,
        "misfit_magnetic_after": fit.misfit.magnetic,
        "density_fitted": list(fit.model.density[1:]),
        "density_true": list(hidden.density[1:]),
        "steps": fit.steps,
        "seconds": time.perf_counter() - start,
    }


def run(executor, profiles):
    """The batch on any concurrent.futures-style executor, in profile order."""
    return list(executor.map(invert_profile, range(profiles)))


@contextlib.contextmanager
def make_executor(args):
    if args.scheduler or args.local_cluster:
        from distributed import Client, LocalCluster

        cluster = None
        if args.local_cluster:
            cluster = LocalCluster(n_workers=args.local_cluster, threads_per_worker=1,
                                   processes=True, host="127.0.0.1", dashboard_address=None)
        client = Client(args.scheduler or cluster)
        try:
            # The client's concurrent.futures interface: run() is unchanged.
            yield client.get_executor(), f"dask cluster ({len(client.nthreads())} workers)"
        finally:
            client.close()
            if cluster is not None:
                cluster.close()
    elif args.processes:
        with concurrent.futures.ProcessPoolExecutor(args.workers) as pool:
            yield pool, f"{args.workers} processes"
    else:
        with concurrent.futures.ThreadPoolExecutor(args.workers) as pool:
            yield pool, f"{args.workers} threads"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--profiles", type=int, default=200, help="profiles to invert (200)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="threads or processes of the pool (all cores)")
    parser.add_argument("--processes", action="store_true", help="a process pool")
    parser.add_argument("--scheduler", help="address of a dask.distributed scheduler")
    parser.add_argument("--local-cluster", type=int, metavar="N",
                        help="start a dask.distributed LocalCluster of N workers")
    parser.add_argument("--csv", help="write one line per profile to this file")
    args = parser.parse_args(argv)

    with make_executor(args) as (executor, where):
        start = time.perf_counter()
        results = run(executor, args.profiles)
        wall = time.perf_counter() - start
    busy = sum(r["seconds"] for r in results)
    print(f"{len(results)} profiles on {where}: {wall:.2f} s wall, {busy:.2f} s of inversions "
          f"({busy / wall:.2f} at once on average)")
    for field in ("gravity", "magnetic"):
        before = np.mean([r[f"misfit_{field}_before"] for r in results])
        after = np.mean([r[f"misfit_{field}_after"] for r in results])
        print(f"mean misfit {field}: {before:.2f} % -> {after:.2f} %")
    if args.csv:
        with open(args.csv, "w", newline="") as f:
            writer = csv.DictWriter(f, fieldnames=list(results[0]))
            writer.writeheader()
            writer.writerows(results)
    return 0


if __name__ == "__main__":
    sys.exit(main())
