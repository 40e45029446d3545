// The propagation-vector scan on a dense automatic grid: MnO (F-centred cubic, a = 4.445 A,
// lambda = 2.41 A, six antiferromagnetic peaks) with a 0.5 degree tolerance, 137^3 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "geometry/k_metric.h"
#include "io/search_context.h"
#include "ksearch/scan/satellites.h"
#include "ksearch/search.h"

namespace {

using namespace magnolite;

// Discards every line; answers no to the tolerance question.
class NullKit : public ConsoleKit {
 public:
  // Counts the lines the search would have shown; BM_KSearchWhole reports it as console_lines.
  std::int64_t lines = 0;
  int select_font(std::string_view, int) override { return 1; }
  int create_main_window(const WindowSpec&) override { return 1; }
  void write_scroll_line(int, std::string_view) override { ++lines; }
  void read_scroll_line(int, std::string& line) override { line.clear(); }
  bool get_open_file_name(std::string&, std::string_view, std::string_view,
                          const FileFilter&) override {
    return false;
  }
  bool read_stdin_line(std::string& line) override {
    line = "n";
    return true;
  }
  void flush() override {}
};

// Fills the record directly from 2theta values in degrees. The derived sobs and sobs_error depend
// on wavelength and tolerance, so those two must be set before the loop.
ProblemRecord mno_problem(float tolerance) {
  ProblemRecord pr;
  pr.Kvt = 1;
  pr.cell = {4.445f, 4.445f, 4.445f, 90.0f, 90.0f, 90.0f};
  pr.lattice = 3;
  pr.Nsol = 10;
  pr.r_max = 1.0f;
  pr.Idat = 1;
  pr.tolerance = tolerance;
  pr.wavelength = 2.41f;
  for (float v : {27.156f, 53.43f, 72.432f, 89.549f, 106.624f, 125.454f}) {
    const int i = pr.NOBS++;
    const float theta = 0.5f * v * 0.017453292f;
    pr.obs_value[i] = pr.tth_obs[i] = v;
    // Bragg's law, 1/d = 2 sin(theta) / lambda. The first peak, 27.156 degrees, has theta = 13.578
    // degrees and gives 2 x 0.23477 / 2.41 = 0.1948 per angstrom, the length of (1/2 1/2 1/2) in
    // this cell.
    pr.sobs[i] = 2.0f * static_cast<float>(std::sin(static_cast<double>(theta))) / pr.wavelength;
    // The derivative of 1/d by 2theta is cos(theta) / lambda, the factor 2 cancelling against the
    // half angle. A fixed tolerance in degrees therefore shrinks towards high angles: 0.5 degrees
    // is 0.0035 per angstrom at the first peak and 0.0017 at the last.
    pr.sobs_error[i] = 0.017453292f * tolerance *
                       static_cast<float>(std::cos(static_cast<double>(theta))) / pr.wavelength;
  }
  return pr;
}

// The scan alone: every point of the automatic grid through SatelliteScan::evaluate.
void BM_KScanGrid(benchmark::State& state) {
  const ProblemRecord pr = mno_problem(0.5f);
  const KMetric m = k_metric(pr.cell);
  const ParentTable parents = build_parent_table(pr.lattice, k_parent_limits(pr));
  float tol_min = 1000.0f;
  // The tightest error sets the grid step, here that of the last peak, at 125.454 degrees.
  for (int i = 0; i < pr.NOBS; ++i) tol_min = std::min(tol_min, pr.sobs_error[i]);
  // Rounding and then adding one keeps the step below tol_min: 0.22497 / 0.001659 is about 135.6,
  // so ndiv is 137. The cell is cubic, so one count serves all three axes.
  const int ndiv = static_cast<int>(std::round(static_cast<double>(m.rec_len[0] / tol_min))) + 1;
  SatelliteScan scan(m, parents, pr.harmonic_index, pr.NOBS, pr.sobs, pr.sobs_error);
  std::int64_t points = 0, accepted = 0;
  for (auto _ : state) {
    // Both ends are included, so ndiv = 137 gives 138 values per axis and 138^3 = 2 628 072 points
    // a pass.
    for (int ix = 0; ix <= ndiv; ++ix) {
      const float kx = 1.0f * static_cast<float>(ix) / static_cast<float>(ndiv);
      for (int iy = 0; iy <= ndiv; ++iy) {
        const float ky = 1.0f * static_cast<float>(iy) / static_cast<float>(ndiv);
        for (int iz = 0; iz <= ndiv; ++iz) {
          const float kz = 1.0f * static_cast<float>(iz) / static_cast<float>(ndiv);
          accepted += scan.evaluate(kx, ky, kz) ? 1 : 0;
          ++points;
        }
      }
    }
  }
  benchmark::DoNotOptimize(accepted);
  // points and accepted add up over all iterations, so the division gives the figures of one pass.
  // The rates below need the undivided totals, since kIsRate divides by the time of the whole run.
  state.counters["grid_points"] = static_cast<double>(points / state.iterations());
  state.counters["parents"] = parents.n_parent;
  state.counters["accepted"] = static_cast<double>(accepted / state.iterations());
  state.counters["points_per_s"] =
      benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
  state.counters["satellites_per_s"] =
      benchmark::Counter(static_cast<double>(points) * scan.n_sat(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KScanGrid)->Unit(benchmark::kMillisecond)->Iterations(2);

// The whole search: grid question answered no, progress lines, solutions and report.
void BM_KSearchWhole(benchmark::State& state) {
  std::int64_t points = 0;
  std::int64_t lines = 0;
  double satellites = 0;
  for (auto _ : state) {
    // A new kit for each search starts its count at zero, which is why lines is assigned below
    // while points is summed.
    NullKit kit;
    Console console(kit, true);
    TextOut out;
    const KSearchOutcome k = k_search(mno_problem(0.5f), SearchContext(out, console));
    // The grid divisions come from the record the search returns, as mno_problem sets none.
    const ProblemRecord& pr = k.searched;
    const std::int64_t n =
        static_cast<std::int64_t>(pr.ndiv_x + 1) * (pr.ndiv_y + 1) * (pr.ndiv_z + 1);
    points += n;
    satellites += static_cast<double>(n) * 91;  // 91 F-centred parents in the -3..3 box
    lines = kit.lines;
    benchmark::DoNotOptimize(out.contents().data());
  }
  state.counters["console_lines"] = static_cast<double>(lines);
  state.counters["points_per_s"] =
      benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
  state.counters["satellites_per_s"] = benchmark::Counter(satellites, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KSearchWhole)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// RelWithDebInfo (-O2, SSE2 only), 2 x 2.1 GHz, 2.63 M grid points, 91 parents:
// BM_KScanGrid     415 ms  points_per_s=6.3M/s  satellites_per_s=576M/s
// BM_KSearchWhole  407 ms  points_per_s=6.5M/s  satellites_per_s=588M/s  (1965 console lines)
