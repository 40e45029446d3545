// magnolite-peaks without the search: from a pattern file to the texts of NAME.sat and the peak
// tables and page, beside reading the file alone. A 3,000-point neutron pattern and a 30,000-point
// X-ray scan, one thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/peaks_run.h"
#include "io/numbers.h"
#include "pattern/read_pattern.h"
#include "support/pattern_sim.h"

namespace {

namespace fs = std::filesystem;
using magnolite::testing::SimOptions;

std::string text_of(double x) {
  char buf[32];
  const auto r = magnolite::numbers::shortest(buf, buf + sizeof buf, x);
  // The text ends at r.ptr, so the string is built from that range and needs no terminator in buf.
  return std::string(buf, r.ptr);
}

// The simulated pattern as a file, and the options that extract it as a user would.
struct Problem {
  // The same path as options.pattern: read_only opens this one, extract goes through the options.
  std::string file;
  magnolite::PeaksOptions options;
};

Problem write_problem(const SimOptions& o, const std::string& name) {
  const magnolite::testing::SimResult sim = magnolite::testing::simulate_pattern(o);
  Problem p;
  p.file = (fs::temp_directory_path() / name).string();
  // The stream closes when the function returns, so the file is complete before a benchmark opens
  // it.
  std::ofstream f(p.file);
  for (std::size_t i = 0; i < sim.pattern.x.size(); ++i)
    f << text_of(sim.pattern.x[i]) << ' ' << text_of(sim.pattern.y[i]) << ' '
      << text_of(sim.pattern.su[i]) << '\n';
  p.options.pattern = p.file;
  // Cell, space group and wavelength are those the pattern was simulated with, so the extraction
  // works from matching values.
  p.options.cell = o.cell;
  p.options.space_group = o.space_group;
  p.options.wavelength = o.wavelength;
  return p;
}

const Problem& neutron() {
  // Simulated and written on the first call only, then shared by read_only and extract. The call
  // returns before their timed loops start, so this work is not measured.
  static const Problem p = [] {
    SimOptions o;
    o.seed = 21;
    // 149.95 / 0.05 = 2999 steps, which with both ends makes 3,000 points.
    o.x_min = 10, o.x_max = 159.95, o.step = 0.05;
    return write_problem(o, "magnolite_bench_neutron.xye");
  }();
  return p;
}

const Problem& xray() {
  static const Problem p = [] {
    SimOptions o;
    o.seed = 22;
    o.wavelength = 1.5406;
    // 119.996 / 0.004 = 29 999 steps, so 30,000 points.
    o.x_min = 5, o.x_max = 124.996, o.step = 0.004;
    o.U = 0.004, o.V = -0.002, o.W = 0.002, o.X = 0.0, o.Y = 0.02;
    o.background = 60;
    o.basic_height_min = 200, o.basic_height_max = 8000;
    o.extra_height_min = 40, o.extra_height_max = 400;
    // The name must differ from the neutron one, as both files go to the same temporary directory.
    return write_problem(o, "magnolite_bench_xray.xye");
  }();
  return p;
}

void read_only(benchmark::State& state, const Problem& p) {
  for (auto _ : state) {
    magnolite::Pattern read = magnolite::read_pattern(p.file);
    benchmark::DoNotOptimize(read.y.data());
  }
}

void extract(benchmark::State& state, const Problem& p) {
  std::size_t peaks = 0;
  for (auto _ : state) {
    const magnolite::PeaksOutcome out = magnolite::extract_peaks(p.options);
    // A nonzero status marks the run as failed, with stop_text as the message, so a stopped
    // extraction is not reported as a time.
    if (out.status != 0) state.SkipWithError(out.stop_text.c_str());
    peaks = out.peaks.size();
    benchmark::DoNotOptimize(out.sat_text.data());
  }
  state.counters["peaks"] = static_cast<double>(peaks);
}

// Each pair works on one file, so the difference between its two times is the cost beyond reading.
BENCHMARK_CAPTURE(read_only, neutron_3000, neutron())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(extract, neutron_3000, neutron())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_only, xray_30000, xray())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(extract, xray_30000, xray())->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
