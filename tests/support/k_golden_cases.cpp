// The k searches behind tests/golden/ksearch.
#include "support/k_golden_cases.h"

#include "io/search_context.h"
#include "problem/units.h"
#include "support/search_run.h"

namespace magnolite::testing {

void observe_2theta(ProblemRecord& pr, std::initializer_list<float> tth, float tol, float lambda) {
  pr.Idat = 1;
  pr.tolerance = tol;
  pr.wavelength = lambda;
  for (float v : tth) {
    const int i = pr.NOBS++;
    pr.obs_value[i] = v;
    pr.tth_obs[i] = v;
    pr.sobs[i] = s_of_two_theta(lambda, v);
    pr.sobs_error[i] = s_tolerance_of_two_theta(lambda, v, tol);
  }
}

void observe_dstar(ProblemRecord& pr, std::initializer_list<float> dstar, float tol, float lambda) {
  pr.Idat = 2;
  pr.tolerance = tol;
  pr.wavelength = lambda;
  for (float v : dstar) {
    const int i = pr.NOBS++;
    pr.obs_value[i] = v;
    pr.sobs[i] = v;
    pr.sobs_error[i] = tol;
    pr.tth_obs[i] = two_theta_of_s(lambda, v);
  }
}

void given_ranges(ProblemRecord& pr, float kx0, float kx1, int nx, float ky0, float ky1, int ny,
                  float kz0, float kz1, int nz) {
  pr.k_ranges_given = 1;
  pr.Kxmin = kx0, pr.Kxmax = kx1, pr.ndiv_x = nx;
  pr.Kymin = ky0, pr.Kymax = ky1, pr.ndiv_y = ny;
  pr.Kzmin = kz0, pr.Kzmax = kz1, pr.ndiv_z = nz;
}

void set_cubic(ProblemRecord& pr, float a) { pr.cell = {a, a, a, 90.0f, 90.0f, 90.0f}; }

// MnO, F-centred cubic: the antiferromagnetic peaks are first-order satellites of k =
// (1/2,1/2,1/2).
void commensurate_f_centred(ProblemRecord& pr) {
  pr.cell = {4.445f, 4.445f, 4.445f, 90.0f, 90.0f, 90.0f};
  pr.lattice = 3;
  pr.Nsol = 3;
  pr.r_max = 5.0f;
  observe_2theta(pr, {27.156f, 53.43f, 72.432f, 89.549f, 106.624f, 125.454f}, 0.05f, 2.41f);
  given_ranges(pr, 0, 1, 2, 0, 1, 2, 0, 1, 2);
}

// The index box holds every parent whose satellites can reach the largest peak, wherever it
// stands in the file: with the smallest peak last, a box from the last observation alone held
// only (0,0,0) and nothing indexed the larger peaks; now k = (1/2, 1/2, 1/2) explains them all
// (the satellites of (2,0,0), (3,1,1), ... lie beyond that old box).
void index_limits_last_observation(ProblemRecord& pr) {
  commensurate_f_centred(pr);
  pr.NOBS = 0;
  observe_2theta(pr, {53.43f, 72.432f, 89.549f, 106.624f, 125.454f, 27.156f}, 0.05f, 2.41f);
}

// Holmium-like hexagonal cell with satellites of the incommensurate k = (0, 0, 0.21): a zero-width
// range along a* (ndiv 4) and a range along b* with no divisions both hold their component at Kmin.
void incommensurate_given_ranges(ProblemRecord& pr) {
  pr.cell = {3.578f, 3.578f, 5.618f, 90.0f, 90.0f, 120.0f};
  pr.lattice = 1;
  pr.Nsol = 3;
  pr.r_max = 5.0f;
  observe_2theta(pr, {5.163f, 19.511f, 30.085f, 45.155f, 46.093f, 50.199f, 55.748f}, 0.05f, 2.41f);
  given_ranges(pr, 0, 0, 4, 0, 1, 0, 0, 0.5f, 50);
}

// Peaks of order 2 are indexed only by the harmonic satellites; the report names their order.
void second_harmonic(ProblemRecord& pr) {
  pr.cell = {3.578f, 3.578f, 5.618f, 90.0f, 90.0f, 120.0f};
  pr.lattice = 1;
  pr.harmonic_index = 2;
  pr.Nsol = 2;
  pr.r_max = 5.0f;
  observe_2theta(pr, {5.163f, 10.337f, 14.293f, 19.511f, 47.054f}, 0.05f, 2.41f);
  given_ranges(pr, 0, 0, 0, 0, 0, 0, 0, 0.42f, 2);
}

// Three equivalent vectors with the same R: each takes first place in turn. Nsol = 5 leaves two
// rows never filled.
void equal_to_best_takes_first_place(ProblemRecord& pr) {
  set_cubic(pr, 5.0f);
  pr.lattice = 1;
  pr.Nsol = 5;
  pr.r_max = 5.0f;
  observe_dstar(pr, {0.1003f}, 0.001f, 1.54f);
  given_ranges(pr, 0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1);
}

// kz = 0.25 and 0.75 give the same R, worse than kz = 0.5 found between them: the later one goes
// behind the earlier one.
void equal_to_later_entry_goes_behind(ProblemRecord& pr) {
  set_cubic(pr, 5.0f);
  pr.lattice = 1;
  pr.Nsol = 4;
  pr.r_max = 50.0f;
  observe_dstar(pr, {0.125f, 0.2236f}, 0.03f, 1.54f);
  given_ranges(pr, 0, 0, 0, 0, 0, 0, 0.25f, 0.75f, 2);
}

// A solution above R = 30 is written but never enters the list; Nsol = 0 gives a list of one.
void above_thirty_no_best_record(ProblemRecord& pr) {
  set_cubic(pr, 5.0f);
  pr.lattice = 1;
  pr.Nsol = 0;
  pr.r_max = 50.0f;
  observe_dstar(pr, {0.09f}, 0.05f, 1.54f);
  given_ranges(pr, 0, 0, 0, 0, 0, 0, 0.25f, 0.25f, 3);
}

// A satellite beyond the reach of the wavelength has no 2theta: asterisks, never NaN.
void satellite_without_angle(ProblemRecord& pr) {
  set_cubic(pr, 5.0f);
  pr.lattice = 1;
  pr.Nsol = 1;
  pr.r_max = 5.0f;
  observe_dstar(pr, {0.9f}, 0.01f, 2.5f);
  given_ranges(pr, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0);
}

KGoldenRun run_k_golden(const KGoldenCase& c) {
  SearchRun run;
  run.problem.Kvt = 1;
  c.setup(run.problem);
  KGoldenRun out;
  out.outcome = run.k();
  out.results = run.out.contents();
  out.transcript = run.kit.transcript();
  return out;
}

}  // namespace magnolite::testing
