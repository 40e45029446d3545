// Reading a measured pattern from its file: a 3,000- and a 30,000-point scan, as column text and
// as GSAS raw (ESD). The baseline against which the peak finder's time is set.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "pattern/read_pattern.h"
#include "support/program_run.h"

namespace {

using namespace magnolite;

// Counts of a scan from 5 to 155 degrees: a flat background of 100 and a Gaussian peak of
// FWHM 0.3 degrees every 2.5 degrees, rounded as a counter gives them.
double counts(double two_theta) {
  const double nearest = 5 + 2.5 * std::round((two_theta - 5) / 2.5);
  const double d = (two_theta - nearest) / (0.3 / 2.3548);
  return std::round(100 + 5000 * std::exp(-0.5 * d * d));
}

// Writes the scan of `points` points as `path`, column text (x y su) or GSAS raw ESD.
void write_scan(const std::string& path, int points, bool gsas) {
  const double start = 5, step = 150.0 / points;
  std::ofstream out(path, std::ios::binary);
  char line[96];
  if (gsas) {
    out << "Generated scan\n";
    std::snprintf(line, sizeof line, "BANK 1 %d %d CONST %.4f %.6f 0 0 ESD", points,
                  (points + 4) / 5, start * 100, step * 100);
    out << line << '\n';
  }
  for (int j = 0; j < points; ++j) {
    const double x = start + j * step, y = counts(x);
    if (gsas) {
      std::snprintf(line, sizeof line, "%8.1f%8.2f", y, std::sqrt(y));
      out << line << (j % 5 == 4 || j + 1 == points ? "\n" : "");
    } else {
      std::snprintf(line, sizeof line, "%.5f %.1f %.3f\n", x, y, std::sqrt(y));
      out << line;
    }
  }
}

void read_file(benchmark::State& state, bool gsas) {
  const int points = static_cast<int>(state.range(0));
  const testing::ScratchDir dir;
  const std::string path = (dir.path() / (gsas ? "scan.gss" : "scan.xye")).string();
  write_scan(path, points, gsas);
  for (auto _ : state) {
    const Pattern p = read_pattern(path);
    if (static_cast<int>(p.x.size()) != points) state.SkipWithError("wrong point count");
    benchmark::DoNotOptimize(p.y.data());
  }
  state.SetItemsProcessed(state.iterations() * points);
}

void BM_ReadColumnText(benchmark::State& state) { read_file(state, false); }
void BM_ReadGsasRaw(benchmark::State& state) { read_file(state, true); }

BENCHMARK(BM_ReadColumnText)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadGsasRaw)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// RelWithDebInfo, g++ 12, on a shared 2-core machine at load 9 (so CPU time, not wall time):
// BM_ReadColumnText/3000     0.81 ms CPU    BM_ReadColumnText/30000   11.3 ms CPU
// BM_ReadGsasRaw/3000        0.29 ms CPU    BM_ReadGsasRaw/30000       2.5 ms CPU
