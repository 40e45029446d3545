// Whole searches side by side in one run: the plain loops, then the fast paths on one and two
// threads, each the shortest of a few runs taken in turn, with the ratios; the outputs of the three
// are compared byte for byte.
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
#include "io/observation_file.h"
#include "io/reader.h"
#include "io/search_context.h"
#include "ksearch/k_search.h"
#include "multicell/multicell_search.h"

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
};

Timed run_once(const ProblemRecord& problem, bool literal, int threads) {
  KeepKit kit;
  Console console(kit, true);
  TextOut out;
  SearchContext ctx(out, console);
  ctx.literal_scan = literal;
  ctx.threads = threads;
  const auto t0 = std::chrono::steady_clock::now();
  if (problem.Kvt == 1)
    k_search(problem, ctx);
  else
    superlattice(problem, ctx);
  const auto t1 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(t1 - t0).count(), out.contents() + "\n--\n" + kit.lines};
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

// The problem of an observation file as the reader fills it.
ProblemRecord read_problem(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  ObservationFile unit_in(file, path);
  KeepKit kit;
  Console console(kit, true);
  TextOut out;
  ProblemRecord problem;
  input_data(unit_in, out, console, problem);
  return problem;
}

// A basic cell of 5 A with a wavelength of 1e-6 A: S up to 5e5, so every candidate's index box is
// capped at 2^20 a side (about 2^62 triples) while its table holds the first max_ref of them; ten
// random trial cells times 125 multiples. The fast path must not walk those boxes row by row.
ProblemRecord tiny_wavelength() {
  return read_problem(MAGNOLITE_SOURCE_DIR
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
  Timed best{1e300, {}};
  bool same = true;
  void add(const Timed& t) {
    if (best.written.empty()) best.written = t.written;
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
  std::printf("  fast, 2 threads      %9.3f s   %7.2f x one thread\n", t_two, t_one / t_two);
  const bool same = literal.same && one.same && two.same && one.best.written == two.best.written &&
                    (!with_literal || literal.best.written == one.best.written);
  std::printf("  identical output     %s\n", same ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
  // An argument picks one case: k (propagation vector), cells (multiple cell) or huge-box.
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
