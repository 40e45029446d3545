// The cost of peaks allowed to stay unexplained: each problem searched with --max-unexplained 0 and
// 1, the shortest of a few runs taken in turn, on one and two threads. The fast paths prune less
// when a peak may be left out; this shows by how much. Also the pass that names the peaks
// stopping every solution, which runs after a search that accepted nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "console/console.h"
#include "driver/run_search.h"
#include "io/observation_file.h"
#include "io/reader.h"
#include "io/search_context.h"
#include "support/memory_kit.h"
#include "support/program_run.h"

namespace {

using namespace magnolite;

// Seconds of one search; `found` the solutions (cells) or the vectors accepted.
double run_once(ProblemRecord p, int max_unexplained, bool hints, int threads, long& found,
                bool plain_loops = false) {
  p.max_unexplained = max_unexplained;
  TextOut out;
  testing::MemoryKit kit;
  Console console(kit, true);
  SearchContext ctx(out, console);
  ctx.threads = threads;
  ctx.unexplained_hints = hints;
  ctx.literal_scan = plain_loops;
  const auto t0 = std::chrono::steady_clock::now();
  const SearchResult result = run_search(p, ctx);
  found = p.Kvt == 1 ? static_cast<long>(result.outcome.k.n_accepted)
                     : static_cast<long>(result.outcome.cells.solutions.size());
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main() {
  const std::string root = MAGNOLITE_SOURCE_DIR;
  const char* const files[] = {"examples/mno_antiferro.sat", "examples/cuo_monoclinic.sat",
                               "examples/impurity_line.sat", "bench/k_cubic_f.sat",
                               "examples/holmium_cone.sat",  "tests/data/impurity_cell.sat"};
  std::printf("%-30s %7s %10s %10s %7s %9s %9s %12s\n", "problem", "threads", "N=0 (s)", "N=1 (s)",
              "ratio", "found 0", "found 1", "plain N=1");
  for (const char* f : files) {
    const ProblemRecord p = testing::read_problem_file(root + "/" + f);
    for (int threads : {1, 2}) {
      double t0 = 1e30, t1 = 1e30, plain = 1e30;
      long n0 = 0, n1 = 0, unused = 0;
      for (int rep = 0; rep < 3; ++rep) {
        t0 = std::min(t0, run_once(p, 0, false, threads, n0));
        t1 = std::min(t1, run_once(p, 1, false, threads, n1));
        // The plain loops of the k search at N = 1, on the small grids: what the fast paths must
        // beat (the large grid's 2.4e10 points would take hours).
        if (threads == 1 && p.Kvt == 1 && p.k_ranges_given == 1)
          plain = std::min(plain, run_once(p, 1, false, 1, unused, true));
      }
      std::printf("%-30s %7d %10.4f %10.4f %7.2f %9ld %9ld", f, threads, t0, t1, t1 / t0, n0, n1);
      if (plain < 1e30) {
        std::printf(" %12.4f\n", plain);
      } else {
        std::printf(" %12s\n", "-");
      }
    }
  }
  // A search that accepts nothing, without and with the pass that names the peak to leave out.
  std::printf("\n%-30s %7s %10s %10s %7s\n", "no solution", "threads", "plain (s)", "hints (s)",
              "ratio");
  for (const char* f : {"examples/impurity_line.sat", "tests/data/impurity_no_cell.sat"}) {
    const ProblemRecord p = testing::read_problem_file(root + "/" + f);
    for (int threads : {1, 2}) {
      double plain = 1e30, hinted = 1e30;
      long unused = 0;
      for (int rep = 0; rep < 3; ++rep) {
        plain = std::min(plain, run_once(p, 0, false, threads, unused));
        hinted = std::min(hinted, run_once(p, 0, true, threads, unused));
      }
      std::printf("%-30s %7d %10.4f %10.4f %7.2f\n", f, threads, plain, hinted, hinted / plain);
    }
  }
  return 0;
}
