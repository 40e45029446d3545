// One progress line of the propagation-vector search, formatted through a parsed layout.
#include <benchmark/benchmark.h>

#include <string>

#include "io/layout.h"

namespace {

using magnolite::Layout;

void BM_ProgressLine(benchmark::State& state) {
  static const Layout kLine("(F7.2,A,I5,A,3F7.4,2(A,F8.4))");
  std::string out;
  out.reserve(1 << 16);
  float percent = 0.0f;
  int n = 0;
  for (auto _ : state) {
    const float kx = percent * 0.01f;
    kLine.append(out, {percent, "%  S:", n, " k =(", kx, 0.5f - kx, 0.3333f, ")  R-F: ", 0.0412f,
                       "   R-best:", 0.0123f});
    if (out.size() > (1 << 15)) out.clear();  // keeps the capacity: no allocation in the loop
    percent += 0.001f;
    if (percent > 100.0f) percent = 0.0f;
    ++n;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());  // items = lines
}
BENCHMARK(BM_ProgressLine);

// The same line into message_line through Layout::line.
void BM_ProgressMessageLine(benchmark::State& state) {
  static const Layout kLine("(F7.2,A,I5,A,3F7.4,2(A,F8.4))");
  std::string message_line;
  float percent = 0.0f;
  for (auto _ : state) {
    message_line = kLine.line({percent, "%  S:", 17, " k =(", 0.25f, 0.125f, 0.3333f,
                               ")  R-F: ", 0.0412f, "   R-best:", 0.0123f});
    percent += 0.001f;
    if (percent > 100.0f) percent = 0.0f;
    benchmark::DoNotOptimize(message_line.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProgressMessageLine);

}  // namespace

BENCHMARK_MAIN();

// Results (RelWithDebInfo, g++ 12, 2-core machine shared with other builds):
//   BM_ProgressLine          250-380 ns per line, 2.7-4.0 M lines/s
//   BM_ProgressMessageLine   about 285 ns per line, 3.5 M lines/s
