// Whole searches side by side in one run: the plain loops, then the fast paths on one and two
// threads, each the shortest of a few runs taken in turn, with the ratios; the outputs of the three
// are compared byte for byte. The largest k searches (observation files under bench/) compare the
// line scan with the box search the same way.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "console/console.h"
#include "driver/run_search.h"
#include "io/observation_file.h"
#include "io/reader.h"
#include "io/search_context.h"
#include "ksearch/search.h"
#include "multicell/multicell_search.h"
#include "support/program_run.h"

namespace {

using namespace magnolite;

// Keeps every console line (to compare) and answers no to the tolerance question.
class KeepKit : public ConsoleKit {
 public:
  std::string lines;
  int select_font(std::string_view, int) override { return 1; }
  int create_main_window(const WindowSpec&) override { return 1; }
  void write_scroll_line(int, std::string_view text) override {
    lines.append(text);
    lines.push_back('\n');
  }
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

struct Timed {
  double seconds = 0;
  std::string written;  // results file and console
  KSearchOutcome k;
};

enum class Path { plain, fast, lines };  // fast: the box search for a k search

Timed run_once(const ProblemRecord& problem, Path path, int threads) {
  KeepKit kit;
  Console console(kit, true);
  TextOut out;
  SearchContext ctx(out, console);
  ctx.literal_scan = path == Path::plain;
  ctx.threads = threads;
  KSearchOptions options;
  options.line_scan = path == Path::lines;
  const auto t0 = std::chrono::steady_clock::now();
  SearchResult result = run_search(problem, ctx, options);
  const auto t1 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(t1 - t0).count(), out.contents() + "\n--\n" + kit.lines,
          std::move(result.outcome.k)};
}

Timed run_once(const ProblemRecord& problem, bool literal, int threads) {
  return run_once(problem, literal ? Path::plain : Path::fast, threads);
}

// An observation file of bench/, read as the program reads it.
ProblemRecord read_bench_file(const char* name) {
  return testing::read_problem_file(std::string(MAGNOLITE_SOURCE_DIR) + "/bench/" + name);
}

void observe_2theta(ProblemRecord& pr, std::initializer_list<float> tth, float tol) {
  pr.Idat = 1;
  pr.tolerance = tol;
  for (float v : tth) {
    const int i = pr.NOBS++;
    const float theta = 0.5f * v * 0.017453292f;
    pr.obs_value[i] = pr.tth_obs[i] = v;
    pr.sobs[i] = 2.0f * static_cast<float>(std::sin(static_cast<double>(theta))) / pr.wavelength;
    pr.sobs_error[i] = 0.017453292f * tol *
                       static_cast<float>(std::cos(static_cast<double>(theta))) / pr.wavelength;
  }
}

// MnO: F-centred cubic a = 4.445 A, lambda = 2.41 A, six antiferromagnetic peaks.
ProblemRecord mno(float tolerance, int lattice) {
  ProblemRecord pr;
  pr.Kvt = 1;
  pr.cell = {4.445f, 4.445f, 4.445f, 90.0f, 90.0f, 90.0f};
  pr.lattice = lattice;
  pr.Nsol = 10;
  pr.r_max = 1.0f;
  pr.wavelength = 2.41f;
  observe_2theta(pr, {27.156f, 53.43f, 72.432f, 89.549f, 106.624f, 125.454f}, tolerance);
  return pr;
}

// The same peaks searched without the centring (343 parents) on a given 101^3 grid.
ProblemRecord mno_dense() {
  ProblemRecord pr = mno(0.05f, 1);
  pr.k_ranges_given = 1;
  pr.ndiv_x = pr.ndiv_y = pr.ndiv_z = 150;
  return pr;
}

// CuO (monoclinic C, a = 4.6837, b = 3.4226, c = 5.1288 A, beta = 99.54, lambda = 2.41 A, ten
// magnetic peaks) as a multiple cell, from random monoclinic basic cells around the published one.
ProblemRecord cuo_cells(int trials) {
  ProblemRecord pr;
  pr.Kvt = 0;
  pr.cell = {4.6837f, 3.4226f, 5.1288f, 90.0f, 99.54f, 90.0f};
  pr.wavelength = 2.41f;
  pr.Nsol = 20;
  pr.Ind = 1;
  pr.IaMax = 4;
  pr.IbMax = 4;
  pr.IcMax = 4;
  pr.n_cell_trials = trials;
  pr.crystal_system = 2;
  pr.cell_min = {4.60f, 3.38f, 5.08f, 90.0f, 99.0f, 90.0f};
  pr.cell_max = {4.76f, 3.46f, 5.18f, 90.0f, 100.0f, 90.0f};
  observe_2theta(
      pr,
      {18.578f, 21.984f, 42.144f, 45.574f, 45.873f, 47.184f, 47.205f, 50.621f, 57.925f, 60.426f},
      0.05f);
  float smax = 0;
  for (int i = 0; i < pr.NOBS; ++i) smax = std::max(smax, pr.sobs[i] + pr.sobs_error[i]);
  pr.smax = smax * 1.05f;
  return pr;
}

// A basic cell of 5 A with a wavelength of 1e-6 A: S up to 5e5, so every candidate's index box is
// capped at 2^20 a side (about 2^62 triples) while its table holds the first max_ref of them; ten
// random trial cells times 125 multiples. The fast path must not walk those boxes row by row.
ProblemRecord tiny_wavelength() {
  return testing::read_problem_file(MAGNOLITE_SOURCE_DIR
                                    "/tests/data/fuzz/reader_search/tiny_wavelength_huge_box.sat");
}

// The same cell and wavelength with one peak at 19.3 deg, on a shell that only the far corners of
// each index box reach: the screen cannot settle a candidate within its work, and leaves every one
// to the table. 300 monoclinic trial cells around the basic one, the basic cell only; `ind` 3 (k
// and l >= 0) fills the table with the first row of the box, the cheapest work the plain loops do.
ProblemRecord tiny_wavelength_corners(int ind) {
  ProblemRecord pr = tiny_wavelength();
  pr.NOBS = 0;
  observe_2theta(pr, {19.3f}, 0.05f);
  pr.Ind = ind;
  pr.IaMax = pr.IbMax = pr.IcMax = 1;
  pr.n_cell_trials = 300;
  pr.crystal_system = 2;
  pr.cell_min = {4.95f, 4.95f, 4.95f, 90.0f, 79.5f, 90.0f};
  pr.cell_max = {5.05f, 5.05f, 5.05f, 90.0f, 80.5f, 90.0f};
  return pr;
}

// The shortest of several runs, so that a moment of load from elsewhere on the shared machine
// weighs little; every run must write the same as the first.
struct Fastest {
  Timed best{1e300, {}, {}};
  bool same = true;
  void add(const Timed& t) {
    if (best.written.empty()) {
      best.written = t.written;
      best.k = t.k;
    }
    same = same && t.written == best.written;
    best.seconds = std::min(best.seconds, t.seconds);
  }
};

void compare(const char* name, const ProblemRecord& pr, bool with_literal) {
  std::printf("%s\n", name);
  // The three in turn, repeated while the comparison has taken less than two seconds (7 at most).
  Fastest literal, one, two;
  const auto start = std::chrono::steady_clock::now();
  int runs = 0;
  while (runs < 7) {
    if (with_literal) literal.add(run_once(pr, true, 1));
    one.add(run_once(pr, false, 1));
    two.add(run_once(pr, false, 2));
    ++runs;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > 2.0)
      break;
  }
  const double t_literal = literal.best.seconds, t_one = one.best.seconds, t_two = two.best.seconds;
  std::printf("  (shortest of %d run%s each)\n", runs, runs == 1 ? "" : "s");
  if (with_literal) {
    std::printf("  plain loops          %9.3f s\n", t_literal);
    std::printf("  fast, 1 thread       %9.3f s   %7.1f x the plain loops\n", t_one,
                t_literal / t_one);
  } else {
    std::printf("  fast, 1 thread       %9.3f s\n", t_one);
  }
  std::printf("  fast, 2 threads      %9.3f s   %7.2f x one thread (wall %.2f of one)\n", t_two,
              t_one / t_two, t_two / t_one);
  const bool same = literal.same && one.same && two.same && one.best.written == two.best.written &&
                    (!with_literal || literal.best.written == one.best.written);
  std::printf("  identical output     %s\n", same ? "yes" : "NO");
}

// The line scan against the box search, on one and two threads, for a large automatic grid.
void compare_k_paths(const char* file, const char* name) {
  const ProblemRecord pr = read_bench_file(file);
  std::printf("%s (%s)\n", name, file);
  Fastest lines1, boxes1, lines2, boxes2;
  const auto start = std::chrono::steady_clock::now();
  int runs = 0;
  while (runs < 5) {
    lines1.add(run_once(pr, Path::lines, 1));
    boxes1.add(run_once(pr, Path::fast, 1));
    lines2.add(run_once(pr, Path::lines, 2));
    boxes2.add(run_once(pr, Path::fast, 2));
    ++runs;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > 2.0)
      break;
  }
  const KSearchOutcome& k = boxes1.best.k;
  std::printf(
      "  grid %lld x %lld x %lld = %.3g points, %d parents, %lld accepted; best k = (%.6f, %.6f,"
      " %.6f) R = %.5f %%\n",
      static_cast<long long>(k.nstep_x + 1), static_cast<long long>(k.nstep_y + 1),
      static_cast<long long>(k.nstep_z + 1), static_cast<double>(k.n_grid), k.n_parent,
      static_cast<long long>(k.n_accepted), k.top_k[0][0], k.top_k[0][1], k.top_k[0][2],
      k.top_r[0]);
  std::printf("  (shortest of %d run%s each)\n", runs, runs == 1 ? "" : "s");
  const double l1 = lines1.best.seconds, b1 = boxes1.best.seconds;
  const double l2 = lines2.best.seconds, b2 = boxes2.best.seconds;
  std::printf("  line scan, 1 thread  %9.3f s\n", l1);
  std::printf("  box search, 1 thread %9.3f s   %7.1f x the line scan\n", b1, l1 / b1);
  std::printf("  line scan, 2 threads %9.3f s   %7.2f x one thread\n", l2, l1 / l2);
  std::printf("  box search, 2 threads%9.3f s   %7.1f x the line scan, %5.2f x one thread\n", b2,
              l2 / b2, b1 / b2);
  // Wall time of two threads over that of one: at most 0.6 when the second core takes its half.
  std::printf("  2 threads / 1 thread  line scan %.2f, box search %.2f\n", l2 / l1, b2 / b1);
  const std::string& w = lines1.best.written;
  const bool same = lines1.same && boxes1.same && lines2.same && boxes2.same &&
                    boxes1.best.written == w && lines2.best.written == w &&
                    boxes2.best.written == w;
  std::printf("  identical output     %s\n", same ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
  // An argument picks one case: k (propagation vector), kbox (the largest k grids: line scan
  // against box search) or one of their files, cells (multiple cell) or huge-box.
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "k") {
    compare("k search, MnO peaks, primitive parents (343), given grid 151^3 = 3.4 M points",
            mno_dense(), true);
    compare("k search, MnO, F centring, 0.5 deg: automatic grid 137^3 = 2.6 M points", mno(0.5f, 3),
            true);
    compare(
        "k search, MnO, F centring, 0.05 deg: automatic grid 1358^3 = 2.5 G points (plain loops "
        "skipped: about a quarter of an hour)",
        mno(0.05f, 3), false);
    compare("k search, CuO peaks on a cell edge of 4.7e7 A: 50 000 parents, given grid 21^3",
            testing::read_problem_file(MAGNOLITE_SOURCE_DIR
                                       "/tests/data/fuzz/reader_search/huge_a_few_grid_points.sat"),
            false);
  }
  // The largest k grids; an argument naming one of their files runs that one alone.
  const struct {
    const char* file;
    const char* name;
  } kbox[] = {
      {"k_cubic_f.sat", "k search, cubic F a = 5.66 A, ten peaks 24-130 deg, 0.02 deg"},
      {"k_cubic_i.sat", "k search, cubic I a = 2.88 A, ten peaks 46-132 deg, 0.05 deg"},
      {"k_cubic_f_fine.sat", "k search, cubic F a = 5.66 A, ten peaks 24-130 deg, 0.01 deg"},
      {"k_orthorhombic_i.sat",
       "k search, orthorhombic I, seven peaks 37-88 deg, 0.109 deg: many vectors accepted"},
  };
  for (const auto& p : kbox) {
    if (only.empty() || only == "kbox" || only == p.file) compare_k_paths(p.file, p.name);
  }
  if (only.empty() || only == "cells") {
    compare("multiple cell, CuO peaks, 1000 random monoclinic trials x 64 multiples",
            cuo_cells(1000), true);
    compare("multiple cell, CuO peaks, 10000 random monoclinic trials x 64 multiples",
            cuo_cells(10000), true);
  }
  if (only.empty() || only == "huge-box") {
    compare("multiple cell, 5 A cell at a wavelength of 1e-6 A: index boxes of 2^62 triples",
            tiny_wavelength(), true);
    compare("the same boxes, a peak reached only near their corners, 300 trial cells",
            tiny_wavelength_corners(1), true);
    compare("the same, k and l >= 0: each table is the first row of its box",
            tiny_wavelength_corners(3), true);
  }
  return 0;
}
