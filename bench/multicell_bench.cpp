// Reflection generation, matching and the whole multiple-cell search on a monoclinic cell.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "console/console.h"
#include "geometry/cell_metrics.h"
#include "geometry/reflections.h"
#include "io/search_context.h"
#include "multicell/multicell_match.h"
#include "multicell/multicell_search.h"

namespace {

using namespace magnolite;

// Shows nothing, never waits.
class NullKit : public ConsoleKit {
 public:
  int select_font(std::string_view, int) override { return 1; }
  int create_main_window(const WindowSpec&) override { return 1; }
  void write_scroll_line(int, std::string_view) override {}
  void read_scroll_line(int, std::string& line) override { line.clear(); }
  bool get_open_file_name(std::string&, std::string_view, std::string_view,
                          const FileFilter&) override {
    return false;
  }
  bool read_stdin_line(std::string&) override { return false; }
  void flush() override {}
};

const std::array<float, 6> kCell{5.43f, 7.21f, 9.87f, 90.0f, 103.5f, 90.0f};
constexpr float kLambda = 1.5406f;
constexpr float kTolerance = 0.03f;  // degrees 2theta

// Twelve superstructure peaks of 2a x 2b x 2c, 2theta up to about 60 degrees, derived as the
// observation reader does.
ProblemRecord monoclinic_problem() {
  ProblemRecord p;
  p.Nsol = 10;
  p.Idat = 1;
  p.Ind = 1;
  p.tolerance = kTolerance;
  p.cell = kCell;
  p.wavelength = kLambda;
  const std::array<float, 6> super{2 * kCell[0], 2 * kCell[1], 2 * kCell[2], 90, 103.5f, 90};
  const CellMetrics m = recip(super);
  const int hkl[12][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1},  {0, 1, 1},
                          {1, 1, 1}, {3, 0, 0}, {0, 3, 1}, {1, 1, 3}, {3, 1, -1}, {5, 1, 1}};
  for (const auto& h : hkl) {
    const float s = qval(m, h[0], h[1], h[2]);
    const float v = std::round(2.0f * static_cast<float>(std::asin(kLambda * 0.5f * s)) *
                               rad_to_deg * 1000.0f) /
                    1000.0f;
    const int i = p.NOBS++;
    const float theta = 0.5f * v * deg_to_rad;
    p.tth_obs[i] = v;
    p.sobs[i] = 2.0f * static_cast<float>(std::sin(static_cast<double>(theta))) / kLambda;
    p.sobs_error[i] = deg_to_rad * kTolerance *
                      static_cast<float>(std::cos(static_cast<double>(theta))) / kLambda;
    p.smax = std::max(p.smax, p.sobs[i] + 10.0f * p.sobs_error[i]);
  }
  return p;
}

std::array<float, 6> multiple(int m) {
  return {kCell[0] * static_cast<float>(m),
          kCell[1] * static_cast<float>(m),
          kCell[2] * static_cast<float>(m),
          kCell[3],
          kCell[4],
          kCell[5]};
}

// Items: candidate index triples of the box.
template <void (*Gen)(const CellMetrics&, float, int, ReflectionTable&)>
void BM_Genh(benchmark::State& state) {
  const ProblemRecord p = monoclinic_problem();
  const CellMetrics m = recip(multiple(static_cast<int>(state.range(0))));
  ReflectionTable t;
  for (auto _ : state) {
    Gen(m, p.smax, 1, t);
    benchmark::DoNotOptimize(t.ref_s.data());
  }
  const auto& l = t.hkl_max;
  state.counters["NRef"] = t.NRef;
  state.SetItemsProcessed(state.iterations() * (l[0] + 1) * (2 * l[1] + 1) * (2 * l[2] + 1));
}
BENCHMARK_TEMPLATE(BM_Genh, genh)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK_TEMPLATE(BM_Genh, genh_literal)->Arg(1)->Arg(2)->Arg(3);

// Matching the twelve peaks against the table of 2a x 2b x 2c (accepted). Items: candidates.
void BM_MatchBinned(benchmark::State& state) {
  const ProblemRecord p = monoclinic_problem();
  const std::span<const float> sobs(p.sobs.data(), p.NOBS), err(p.sobs_error.data(), p.NOBS);
  ReflectionTable t;
  genh(recip(multiple(static_cast<int>(state.range(0)))), p.smax, 1, t);
  const ObservationBins bins(sobs, err, p.smax);
  MatchTable match;
  bool ok = false;
  for (auto _ : state) {
    ok = bins.match(t, match);
    benchmark::DoNotOptimize(match.n_match.data());
  }
  state.counters["accepted"] = ok;
  state.counters["NRef"] = t.NRef;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchBinned)->Arg(1)->Arg(2)->Arg(3);

void BM_MatchLiteral(benchmark::State& state) {
  const ProblemRecord p = monoclinic_problem();
  const std::span<const float> sobs(p.sobs.data(), p.NOBS), err(p.sobs_error.data(), p.NOBS);
  ReflectionTable t;
  genh(recip(multiple(static_cast<int>(state.range(0)))), p.smax, 1, t);
  MatchTable match;
  bool ok = false;
  for (auto _ : state) {
    ok = match_literal(t, sobs, err, match);
    benchmark::DoNotOptimize(match.n_match.data());
  }
  state.counters["accepted"] = ok;
  state.counters["NRef"] = t.NRef;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchLiteral)->Arg(1)->Arg(2)->Arg(3);

// The whole search: 200 random monoclinic trial cells, multipliers up to range(0) on each axis.
// Items: candidates.
void BM_WholeSearch(benchmark::State& state) {
  const int max_mult = static_cast<int>(state.range(0));
  ProblemRecord p = monoclinic_problem();
  p.IaMax = p.IbMax = p.IcMax = max_mult;
  p.n_cell_trials = 200;
  p.crystal_system = 2;
  const std::array<float, 6> half{0.01f, 0.01f, 0.01f, 0, 0.1f, 0};
  for (int i = 0; i < 6; ++i) {
    p.cell_min[i] = kCell[i] - half[i];
    p.cell_max[i] = kCell[i] + half[i];
  }
  NullKit kit;
  Console console(kit, true);
  for (auto _ : state) {
    TextOut out;
    superlattice(p, SearchContext(out, console));
    benchmark::DoNotOptimize(out.contents().data());
  }
  state.SetItemsProcessed(state.iterations() * 200 * max_mult * max_mult * max_mult);
}
BENCHMARK(BM_WholeSearch)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Seen on the 2-core build machine (RelWithDebInfo, other builds running, load about 4):
//   BM_Genh<genh>/1..3            96 / 769 / 2594 reflections: 0.7 / 4.5 / 11.8 us
//   BM_Genh<genh_literal>/1..3    1.0 / 6.6 / 18.0 us (same tables)
//   BM_MatchBinned/2 (accepted)   1.2 us;  BM_MatchLiteral/2  6.2 us
//   BM_MatchBinned/3 (rejected)   4.0 us;  BM_MatchLiteral/3  1.6 us (stops at the first peak)
//   BM_WholeSearch/2   200 trials x 8 candidates:  4.5 ms, about 355 000 candidates/s
//   BM_WholeSearch/3   200 trials x 27 candidates: 32 ms, about 167 000 candidates/s
