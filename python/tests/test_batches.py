"""Many problems at once, as the README shows: a process pool and Dask each map about 40 small
problems over 2 worker processes, and every result comes back equal to the serial one."""

import functools
import multiprocessing
from concurrent.futures import ProcessPoolExecutor

import pytest

import magnolite
from conftest import ROOT
from test_against_program import CASES

EXAMPLES = ROOT / "examples"


def cell_scaled(cell, factor):
    if isinstance(cell, dict):
        cell = [cell[key] for key in ("a", "b", "c", "alpha", "beta", "gamma")]
    return [x * factor for x in cell[:3]] + list(cell[3:])


def batch():
    """The examples, then variations of the problems of CASES built from keywords: the cell
    stretched or shrunk by 0.5 %, the last peak dropped, and the peaks shifted by 0.02 degrees."""
    problems = [magnolite.read_observations(sat) for sat in sorted(EXAMPLES.glob("*.sat"))]
    for given in CASES.values():
        peaks = given["two_theta"]
        for change in (dict(cell=cell_scaled(given["cell"], 0.995)),
                       dict(cell=cell_scaled(given["cell"], 1.005)),
                       dict(two_theta=peaks[:-1]) if len(peaks) > 1 else {},
                       dict(two_theta=[x + 0.02 for x in peaks]),
                       dict(two_theta=[x - 0.02 for x in peaks]),
                       dict(tolerance=given["tolerance"] * 1.5),
                       dict(n_solutions=3)):
            problems.append(magnolite.Problem(**{**given, **change}))
    return problems


def split(problems):
    """The problems by search: those of the k search (a file's Kvt 1 or a lattice given) and the
    others."""
    k = [p for p in problems if p.Kvt == 1 or (p.Kvt is None and p.k_ranges_given)]
    cells = [p for p in problems if p not in k]
    return k, cells


SEARCH = dict(threads=1)


@pytest.fixture(scope="module")
def serial():
    k, cells = split(batch())
    assert 35 <= len(k) + len(cells) <= 50 and k and cells
    return (k, [magnolite.k_search(p, **SEARCH) for p in k],
            cells, [magnolite.multicell_search(p, **SEARCH) for p in cells])


def assert_same_results(found, expected):
    assert len(found) == len(expected)
    for got, want in zip(found, expected):
        assert type(got) is type(want)
        if isinstance(want, magnolite.KSearchResult):
            assert got.candidates == want.candidates and got.solutions == want.solutions
        else:
            assert got.by_fom == want.by_fom and got.by_r_factor == want.by_r_factor
        assert got.best_by_r == want.best_by_r and got.hints == want.hints
        assert got.results_text == want.results_text and got.to_json() == want.to_json()
        assert got == want


def test_process_pool(serial):
    k, k_results, cells, cell_results = serial
    context = multiprocessing.get_context("spawn")
    with ProcessPoolExecutor(2, mp_context=context) as pool:
        found_k = list(pool.map(functools.partial(magnolite.k_search, **SEARCH), k))
        found_cells = list(pool.map(functools.partial(magnolite.multicell_search, **SEARCH),
                                    cells))
    assert_same_results(found_k, k_results)
    assert_same_results(found_cells, cell_results)


def test_dask(serial):
    from dask.distributed import Client, LocalCluster

    k, k_results, cells, cell_results = serial
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        found_k = client.gather(client.map(magnolite.k_search, k, **SEARCH))
        found_cells = client.gather(client.map(magnolite.multicell_search, cells, **SEARCH))
    assert_same_results(found_k, k_results)
    assert_same_results(found_cells, cell_results)
