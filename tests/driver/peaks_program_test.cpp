// magnolite-peaks as a whole: the files it writes and leaves alone, its exit statuses and
// messages, on simulated patterns in a scratch folder.
#include "driver/peaks_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/numbers.h"
#include "support/pattern_sim.h"
#include "support/program_run.h"

namespace magnolite {
namespace {

namespace fs = std::filesystem;

struct Captured {
  int status = 0;
  std::string out, err;
};

Captured run(const std::vector<std::string>& args) {
  Captured c;
  PeaksEnvironment env;
  env.out_line = [&c](const std::string& line) { c.out += line + "\n"; };
  env.error_line = [&c](const std::string& line) { c.err += line + "\n"; };
  c.status = run_peaks_program(args, env);
  return c;
}

std::string text_of(double x) {
  char buf[32];
  const auto r = numbers::shortest(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// The simulated pattern as a three-column text file.
void write_xye(const Pattern& p, const std::string& path) {
  std::ofstream f(path);
  for (std::size_t i = 0; i < p.x.size(); ++i)
    f << text_of(p.x[i]) << ' ' << text_of(p.y[i]) << ' ' << text_of(p.su[i]) << '\n';
}

std::string contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A tetragonal P cell with satellites of k = (0, 0, 1/2), or without extra peaks.
std::vector<std::string> write_problem(bool extra) {
  testing::SimOptions o;
  o.seed = 7;
  o.extra = extra;
  write_xye(testing::simulate_pattern(o).pattern, "low.xye");
  return {"--cell",    "5.2,5.2,7.1,90,90,90", "--centring", "P", "--space-group",
          "P 4/m m m", "--wavelength",         "1.6"};
}

TEST(PeaksProgram, WritesTheObservationFileAndSearchesIt) {
  testing::ScratchDir dir;
  std::vector<std::string> args = write_problem(true);
  args.insert(args.end(), {"--search", "--threads", "2", "low.xye"});
  const Captured c = run(args);
  ASSERT_EQ(c.status, 0) << c.err;
  for (const char* file : {"low.sat", "low.peaks.csv", "low.peaks.json", "low.peaks.html",
                           "low.sup", "low.json", "low.html"})
    EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(contents("low.sat").find("Extra peaks of low.xye\n! Written by magnolite-peaks"), 0u);
  EXPECT_NE(c.out.find("1  k = (0.0000, 0.0000, 0.5000)"), std::string::npos) << c.out;
}

TEST(PeaksProgram, NeverOverwritesAnObservationFileOfAnotherProgram) {
  testing::ScratchDir dir;
  std::vector<std::string> args = write_problem(true);
  args.push_back("low.xye");
  const std::string mine = "My own problem\n 1 0.1 10 1 1 1\n";
  std::ofstream("low.sat") << mine;
  const Captured c = run(args);
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(
      c.err,
      "magnolite-peaks: low.sat is there and was not written by magnolite-peaks: give -o NAME "
      "for another name, or --force to overwrite it\n");
  EXPECT_EQ(contents("low.sat"), mine);
  EXPECT_FALSE(fs::exists("low.peaks.csv"));

  // One of its own it rewrites; another program's only with --force.
  args.insert(args.begin(), "--force");
  ASSERT_EQ(run(args).status, 0);
  EXPECT_NE(contents("low.sat"), mine);
  args.erase(args.begin());
  EXPECT_EQ(run(args).status, 0);
}

TEST(PeaksProgram, NoExtraPeakWritesNoObservationFile) {
  testing::ScratchDir dir;
  std::vector<std::string> args = write_problem(false);
  args.insert(args.end(), {"--search", "low.xye"});
  const Captured c = run(args);
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_FALSE(fs::exists("low.sat"));
  EXPECT_FALSE(fs::exists("low.sup"));
  EXPECT_TRUE(fs::exists("low.peaks.html"));
  EXPECT_NE(c.out.find("No extra peak"), std::string::npos) << c.out;
}

TEST(PeaksProgram, NamesWhatItCannotRead) {
  testing::ScratchDir dir;
  std::vector<std::string> args = write_problem(true);
  std::vector<std::string> missing = args;
  missing.push_back("absent.xye");
  const Captured c = run(missing);
  EXPECT_EQ(c.status, 2);
  EXPECT_NE(c.err.find("absent.xye"), std::string::npos) << c.err;

  // A 2theta pattern without a wavelength cannot be calibrated.
  const Captured no_wavelength =
      run({"--cell", "5.2,5.2,7.1,90,90,90", "--centring", "P", "low.xye"});
  EXPECT_EQ(no_wavelength.status, 1);
  EXPECT_NE(no_wavelength.err.find("no wavelength"), std::string::npos) << no_wavelength.err;
  EXPECT_EQ(run({"--bank", "x", "low.xye"}).status, 2);
}

// Two satellites of an F cell at 2.4 A with a tolerance of a quarter FWHM: the automatic grid
// holds about a billion points, nearly all accepted, and the search took minutes. The tolerance
// answered in its place brings the grid under the bound, by no more than it needs.
TEST(PeaksProgram, BoundsTheGridOfAFewPeaks) {
  const std::string sat =
      "Extra peaks of pattern.xye\n"
      "  2  0.054  10  1  1  1\n"
      "  5.202652  6.1849957  4.33418  90  90  90  2.4\n"
      "  91.655334\n"
      "  120.71405\n"
      "  3  0\n"
      "  0  0  0  0  0  0  0  0\n"
      "  30\n";
  const RunProblem problem = read_problem(sat, "pattern.sat");
  RunOptions options;
  options.fom = true;
  const std::optional<AutomaticGrid> grid = automatic_grid(problem, options);
  ASSERT_TRUE(grid);
  ASSERT_GT(grid->n_points, kMaxGridPoints);
  const std::optional<float> tolerance = bounded_grid_tolerance(problem, options);
  ASSERT_TRUE(tolerance);
  EXPECT_GT(*tolerance, grid->tolerance);
  const std::optional<AutomaticGrid> bounded = automatic_grid(problem, options, *tolerance);
  ASSERT_TRUE(bounded);
  EXPECT_LE(bounded->n_points, kMaxGridPoints);
  EXPECT_GT(bounded->n_points, kMaxGridPoints / 2);
  // Within the bound the question keeps its answer no.
  EXPECT_FALSE(bounded_grid_tolerance(problem, options, grid->n_points));
}

TEST(PeaksProgram, LeavesFewPeaksUnexplained) {
  struct Case {
    int n_obs, first, again;
  };
  // One from 7 peaks on; again NOBS / 6, at least 2, at most 3, and 2 N < NOBS.
  for (const Case c : {Case{2, 0, 0}, Case{3, 0, 1}, Case{5, 0, 2}, Case{6, 0, 2}, Case{7, 1, 2},
                       Case{17, 1, 2}, Case{18, 1, 3}, Case{40, 1, 3}}) {
    EXPECT_EQ(unexplained_first(c.n_obs), c.first) << c.n_obs;
    EXPECT_EQ(unexplained_again(c.n_obs), c.again) << c.n_obs;
  }
}

}  // namespace
}  // namespace magnolite
