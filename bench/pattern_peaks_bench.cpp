// From a measured pattern to its fitted peaks: a 3,000-point neutron pattern, a 30,000-point
// X-ray scan, and difference mode, beside the time to only copy the data or parse it as text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "pattern/difference.h"
#include "pattern/peak_finder.h"
#include "support/pattern_sim.h"

namespace {

using magnolite::testing::SimOptions;
using magnolite::testing::SimResult;
using magnolite::testing::simulate_pattern;

// 2theta 10 to 160 degrees by 0.05: 3,000 points of a neutron diffractometer.
const SimResult& neutron() {
  static const SimResult sim = [] {
    SimOptions o;
    o.seed = 21;
    o.x_min = 10, o.x_max = 159.95, o.step = 0.05;
    return simulate_pattern(o);
  }();
  return sim;
}

// 2theta 5 to 125 degrees by 0.004 with Cu K-alpha 1: 30,000 points, peaks 12 to 40 steps wide.
const SimResult& xray() {
  static const SimResult sim = [] {
    SimOptions o;
    o.seed = 22;
    o.wavelength = 1.5406;
    o.x_min = 5, o.x_max = 124.996, o.step = 0.004;
    o.U = 0.004, o.V = -0.002, o.W = 0.002, o.X = 0.0, o.Y = 0.02;
    o.background = 60;
    o.basic_height_min = 200, o.basic_height_max = 8000;
    o.extra_height_min = 40, o.extra_height_max = 400;
    return simulate_pattern(o);
  }();
  return sim;
}

// The pattern as a column text file would hold it.
std::string as_text(const magnolite::Pattern& p) {
  std::string s;
  for (std::size_t i = 0; i < p.x.size(); ++i)
    s += std::to_string(p.x[i]) + " " + std::to_string(p.y[i]) + " " + std::to_string(p.su[i]) +
         "\n";
  return s;
}

void parse_text(benchmark::State& state, const magnolite::Pattern& p) {
  const std::string text = as_text(p);
  for (auto _ : state) {
    magnolite::Pattern out;
    const char* c = text.c_str();
    char* end = nullptr;
    while (*c) {
      out.x.push_back(std::strtod(c, &end));
      out.y.push_back(std::strtod(end, &end));
      out.su.push_back(std::strtod(end, &end));
      c = end;
      while (*c == '\n') ++c;
    }
    benchmark::DoNotOptimize(out.x.data());
  }
  state.counters["points"] = static_cast<double>(p.x.size());
}

void copy_only(benchmark::State& state, const magnolite::Pattern& p) {
  for (auto _ : state) {
    magnolite::Pattern copy = p;
    benchmark::DoNotOptimize(copy.y.data());
  }
}

void peaks(benchmark::State& state, const SimResult& sim) {
  std::size_t n = 0;
  for (auto _ : state) {
    const magnolite::PeakSearch found =
        magnolite::find_peaks(sim.pattern, magnolite::PeakOptions{}, &sim.instrument);
    n = found.peaks.size();
    benchmark::DoNotOptimize(found.peaks.data());
  }
  state.counters["points"] = static_cast<double>(sim.pattern.x.size());
  state.counters["peaks"] = static_cast<double>(n);
}

void BM_Neutron3000_Copy(benchmark::State& state) { copy_only(state, neutron().pattern); }
void BM_Neutron3000_ParseText(benchmark::State& state) { parse_text(state, neutron().pattern); }
void BM_Neutron3000_Peaks(benchmark::State& state) { peaks(state, neutron()); }
void BM_Neutron3000_PeaksNoInstrument(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        magnolite::find_peaks(neutron().pattern, magnolite::PeakOptions{}).peaks.data());
}
void BM_Neutron3000_Difference(benchmark::State& state) {
  const SimResult& sim = neutron();
  for (auto _ : state)
    benchmark::DoNotOptimize(magnolite::difference_peaks(sim.pattern, sim.reference,
                                                         magnolite::DifferenceOptions{},
                                                         &sim.instrument)
                                 .peaks.data());
}
void BM_Xray30000_Copy(benchmark::State& state) { copy_only(state, xray().pattern); }
void BM_Xray30000_ParseText(benchmark::State& state) { parse_text(state, xray().pattern); }
void BM_Xray30000_Peaks(benchmark::State& state) { peaks(state, xray()); }

BENCHMARK(BM_Neutron3000_Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Neutron3000_ParseText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Neutron3000_Peaks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Neutron3000_PeaksNoInstrument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Neutron3000_Difference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xray30000_Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xray30000_ParseText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xray30000_Peaks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Results (RelWithDebInfo, g++ 12, 2-core machine shared with other builds; CPU time, wall time
// was 2.5 times longer on the loaded machine):
//   BM_Neutron3000_Copy               0.001 ms      BM_Xray30000_Copy        0.012 ms
//   BM_Neutron3000_ParseText          0.66 ms       BM_Xray30000_ParseText   4.2 ms
//   BM_Neutron3000_Peaks              44 ms (105 peaks)
//   BM_Neutron3000_PeaksNoInstrument  54 ms
//   BM_Neutron3000_Difference         67 ms (the pattern's own peaks, then the difference's)
//   BM_Xray30000_Peaks                342 ms (132 peaks); the group fits take 3/4 of it
