// rank_eval: how often a build of the program puts the true propagation vector first, on seeded
// generated problems and on the literature cases. Runs the given executable as a separate process
// per problem (NAME.sat in a temporary folder, --no-wait --fom --json) and reads NAME.json.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/k_problem_gen.h"

namespace fs = std::filesystem;
using magnolite::testing::KProblem;
using magnolite::testing::KProblemDraw;
using magnolite::testing::KTruthKind;

namespace {

// The two sets use these differently. The generated set runs `count` problems on seeds seed,
// seed+1 and so on. The literature set ignores `count` and uses four seeds from `seed` for its
// noisy variants. The impurity and zero switches act on the generated set alone.
struct Options {
  std::string exe;
  std::string set = "generated";
  int count = 200;
  std::uint32_t seed = 1;
  bool misses = false;
  // The literature cases kept beside the project.
  std::string data_dir = std::string(MAGNOLITE_SOURCE_DIR) + "/../shared/data";
  std::vector<std::string> extra;  // more arguments for the program, e.g. --full-zone
  // Leaves the temporary folder in place, so the .sat and .json of a case can be looked at
  // afterwards.
  bool keep = false;
  // Measured data: an impurity line added to each problem, at least 3 tolerances from every
  // satellite of the truth; a zero offset of 0.05 to 0.15 degrees added to every 2theta, and
  // --zero with the true offset given to the program unless zero_unknown.
  bool impurity = false;
  // zero_unknown has an effect only together with zero: it withholds the offset from the program,
  // it does not add one.
  bool zero = false, zero_unknown = false;
};

// The program sees problem.sat_text, while the judging uses problem.problem and problem.draw.
// Whoever changes the record must write the text again, or the two describe different problems.
struct Case {
  std::string name;  // seed or literature file, for the list of misses
  KProblem problem;
  int impurity = 0;               // the impurity line's observation number (from 1); 0: none
  std::vector<std::string> args;  // for the program, besides the common ones
};

// The defaults describe a run that failed: run_case returns early with whatever it has filled in
// so far. Hence a failed run also has n_candidates 0 and is tallied under "none" too.
struct Outcome {
  bool ran = false;      // the program wrote a readable NAME.json
  int n_candidates = 0;  // in the candidate list
  int first_right = -1;  // rank (0-based) of the first candidate equivalent to the truth
  std::array<double, 3> first{};
  std::string first_label;
  bool hinted = false;          // no candidate, and the JSON has hints
  int hint_left_out = 0;        // the first hint's peak
  bool names_impurity = false;  // the first candidate leaves out just the impurity line
};

[[noreturn]] void usage() {
  std::cerr << "usage: rank_eval --exe PATH [--set generated|literature] [--count N] [--seed S]\n"
               "                 [--misses] [--data DIR] [--arg ARG]... [--keep]\n"
               "                 [--impurity] [--zero [--zero-unknown]]\n";
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves the loop's own index on, so the value of an option is not itself read as an option. An
    // option at the end of the line without its value ends in usage().
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "--exe") {
      // Made absolute here because run_case changes to the temporary folder before it starts the
      // program; a relative path would no longer lead to it.
      o.exe = fs::absolute(next()).string();
    } else if (a == "--set") {
      o.set = next();
    } else if (a == "--count") {
      o.count = std::stoi(next());
    } else if (a == "--seed") {
      o.seed = static_cast<std::uint32_t>(std::stoul(next()));
    } else if (a == "--misses") {
      o.misses = true;
    } else if (a == "--data") {
      o.data_dir = next();
    } else if (a == "--arg") {
      o.extra.push_back(next());
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a == "--impurity") {
      o.impurity = true;
    } else if (a == "--zero") {
      o.zero = true;
    } else if (a == "--zero-unknown") {
      o.zero_unknown = true;
    } else {
      usage();
    }
  }
  // Checked after the loop, so the options may come in any order.
  if (o.exe.empty() || (o.set != "generated" && o.set != "literature")) usage();
  return o;
}

// A name that is not in the table gives 0, the same as the first entry, so a new name used in
// literature_draw has to exist in k_lattice_kinds.
int lattice_kind_index(const char* name) {
  for (std::size_t i = 0; i < magnolite::testing::k_lattice_kinds.size(); ++i)
    if (std::string(magnolite::testing::k_lattice_kinds[i].name) == name)
      return static_cast<int>(i);
  return 0;
}

// A literature file as a draw: its cell, wavelength, truth and the parents of its satellites
// (position hkl + n k with n = +-1 is the satellite -hkl - k or hkl - k).
KProblemDraw literature_draw(const nlohmann::json& j) {
  KProblemDraw d;
  const std::string centring = j.at("centring");
  std::array<float, 6> cell{};
  for (std::size_t i = 0; i < 6; ++i) cell[i] = j.at("cell")[i].get<float>();
  const char* kind = centring == "F"   ? "cF"
                     : centring == "C" ? "mC"
                     : centring == "I" ? "cI"
                     : centring == "R" ? "hR"
                     : cell[5] == 120  ? "hP"
                                       : "aP";
  d.lattice_kind = lattice_kind_index(kind);
  d.cell = cell;
  d.wavelength = j.at("wavelength").get<float>();
  d.harmonic_index = j.value("harmonic_index", 0);
  for (std::size_t i = 0; i < 3; ++i) d.k[i] = j.at("expected").at("value")[i].get<double>();
  // Comes after k, the cell and the lattice kind are filled in, as it works from all three.
  d.kind = magnolite::testing::truth_kind_of(d.k, d.cell, d.lattice().centring);
  for (const auto& entry : j.at("observation_index")) {
    std::array<int, 3> h{};
    for (std::size_t i = 0; i < 3; ++i) h[i] = entry[0][i].get<int>();
    // Turns both signs into the single form parent - k. For hkl = (1, 0, 2) and n = +1 the parent
    // is (-1, 0, -2): (-1, 0, -2) - k is (1, 0, 2) + k reversed, so it has the same length and the
    // same 2theta. With n = -1 the indices stay as they are.
    if (entry[1].get<int>() > 0)
      for (int& x : h) x = -x;
    d.parents.push_back(h);
  }
  d.n_peaks = static_cast<int>(d.parents.size());
  return d;
}

// The case exactly as the file gives it: its observations and suggested tolerance.
KProblem literature_as_given(const nlohmann::json& j) {
  KProblemDraw d = literature_draw(j);
  d.tolerance = j.at("tolerance_suggested").get<float>();
  d.noise = 0;
  // Builds a complete record from the draw first; the loop below then replaces its observations
  // with the file's own, which is why the noise is set to 0.
  KProblem p = magnolite::testing::build_k_problem(d);
  auto& pr = p.problem;
  const auto& obs = j.at("observations");
  pr.NOBS = static_cast<int>(obs.size());
  for (int i = 0; i < pr.NOBS; ++i) {
    const float t = obs[static_cast<std::size_t>(i)].get<float>();
    pr.obs_value[i] = pr.tth_obs[i] = t;
    // S and its tolerance are derived from 2theta, so they have to be set again with it; the
    // values left by build_k_problem belong to other observations.
    pr.sobs[i] = magnolite::s_of_two_theta(pr.wavelength, t);
    pr.sobs_error[i] = magnolite::s_tolerance_of_two_theta(pr.wavelength, t, pr.tolerance);
  }
  // Written last, from the replaced observations, because this text is what the program reads.
  p.sat_text = magnolite::testing::k_sat_text(pr, pr.title);
  return p;
}

std::vector<Case> literature_cases(const Options& o) {
  std::vector<Case> cases;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(o.data_dir))
    if (e.path().extension() == ".json") files.push_back(e.path());
  // A directory iterator promises no order; sorting keeps the case numbers and the list of misses
  // the same from run to run.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::ifstream in(f);
    const nlohmann::json j = nlohmann::json::parse(in);
    const std::string stem = f.stem().string();
    Case c{stem, literature_as_given(j), 0, {}};
    c.problem.problem.title = stem;
    // The text was already written under the former title, so a new title needs new text.
    c.problem.sat_text = magnolite::testing::k_sat_text(c.problem.problem, stem);
    cases.push_back(c);
    // The same satellites with the generator's tolerance and noise on a few seeds.
    for (std::uint32_t s = 0; s < 4; ++s) {
      const std::uint32_t seed = o.seed + s;
      // Drawn just for its tolerance and noise; the cell, k and parents come from the literature
      // file.
      const KProblemDraw g = magnolite::testing::draw_k_problem(seed);
      KProblemDraw d = literature_draw(j);
      d.seed = seed;
      d.tolerance = g.tolerance;
      d.noise = g.noise;
      cases.push_back(
          {stem + "+noise" += std::to_string(seed), magnolite::testing::build_k_problem(d), 0, {}});
    }
  }
  return cases;
}

// 2theta (degrees) of every satellite of the truth (first order, and the harmonic's), up to
// `top` degrees.
std::vector<double> truth_two_thetas(const KProblemDraw& d, double top) {
  const magnolite::KMetric m = magnolite::k_metric(d.cell);
  const double lambda = d.wavelength;
  // From s = 2 sin(theta) / lambda, with theta half of `top`. For top = 60 and lambda = 1.5 the
  // limit is 2 * 0.5 / 1.5 = 0.667.
  const double s_limit = 2.0 * std::sin(0.5 * top * 0.017453292519943295) / lambda;
  std::vector<double> out;
  const double extent = 1.0 + std::fabs(static_cast<double>(d.harmonic_index));
  std::array<int, 3> hmax{};
  // An index h of a reciprocal vector of length s is at most s * a, whatever the cell angles. The
  // shift by k or by n k adds up to `extent` when the components of k do not exceed 1. With
  // s_limit = 0.667, a = 10 and harmonic 3 this gives int(6.67 + 4) = 10.
  for (std::size_t i = 0; i < 3; ++i) hmax[i] = static_cast<int>(s_limit * d.cell[i] + extent);
  const auto add = [&](double x, double y, double z) {
    const double q = magnolite::k_q(m, x, y, z);
    // Rounding can leave a tiny negative q for a position near the origin, and its square root
    // would be NaN.
    const double s = std::sqrt(std::max(0.0, q));
    // The limit also keeps the argument of asin within 1, since lambda * s / 2 is then at most
    // sin(top / 2). The results are unsorted and may repeat, which does not matter to a caller
    // that tests distances.
    if (s <= s_limit) out.push_back(2.0 * std::asin(lambda * s / 2) * 57.29577951308232);
  };
  for (int h = -hmax[0]; h <= hmax[0]; ++h)
    for (int k = -hmax[1]; k <= hmax[1]; ++k)
      for (int l = -hmax[2]; l <= hmax[2]; ++l) {
        if (!magnolite::centring_allows(d.lattice().centring, h, k, l)) continue;
        add(h - d.k[0], k - d.k[1], l - d.k[2]);
        const double n = d.harmonic_index;
        // A harmonic index of 0 means there is none; without the test, n = 0 would add the
        // lattice's own reflections as if they were satellites.
        if (d.harmonic_index != 0) add(h - n * d.k[0], k - n * d.k[1], l - n * d.k[2]);
      }
  return out;
}

// The observations of `p` set from 2theta values (the reader's S and tolerance), sorted.
void set_two_thetas(magnolite::ProblemRecord& p, std::vector<float> tth) {
  std::sort(tth.begin(), tth.end());
  p.NOBS = static_cast<int>(tth.size());
  for (int i = 0; i < p.NOBS; ++i) {
    const float t = tth[static_cast<std::size_t>(i)];
    p.obs_value[i] = p.tth_obs[i] = t;
    p.sobs[i] = magnolite::s_of_two_theta(p.wavelength, t);
    p.sobs_error[i] = magnolite::s_tolerance_of_two_theta(p.wavelength, t, p.tolerance);
  }
}

// Adds the measured-data faults the options ask for; false when the problem cannot take them.
bool add_measured_faults(const Options& o, Case& c) {
  magnolite::ProblemRecord& p = c.problem.problem;
  // Seeded from the problem's own seed, so a problem gets the same faults in each run with the
  // same options. The impurity draws its numbers first, so the zero offset of a given seed differs
  // with and without --impurity.
  magnolite::testing::Gen g(c.problem.draw.seed * 40503u + 977u);
  std::vector<float> tth(p.tth_obs.begin(), p.tth_obs.begin() + p.NOBS);
  if (o.impurity) {
    if (p.NOBS + 1 > magnolite::max_obs) return false;
    // The line may lie up to 5 degrees outside the observed range, but within 3 to 150. Peaks from
    // 12 to 60 give 7 to 65. front() and back() need a non-empty list, which generated_cases
    // ensures by dropping problems with fewer than 3 peaks.
    const double lo = std::max(3.0, static_cast<double>(tth.front()) - 5.0);
    const double hi = std::min(150.0, static_cast<double>(tth.back()) + 5.0);
    // One degree beyond hi, so that a satellite just past the range still keeps the line away from
    // it.
    const std::vector<double> sats = truth_two_thetas(c.problem.draw, hi + 1.0);
    float line = 0;
    // 0 stands for "not found yet": lo is at least 3, so a real line cannot be 0. In a crowded
    // pattern 200 tries may all fail, and the problem is then dropped.
    for (int attempt = 0; attempt < 200 && line == 0; ++attempt) {
      const double t = lo + (hi - lo) * g.uniform();
      bool clear = true;
      for (double s : sats) clear = clear && std::fabs(s - t) >= 3.0 * p.tolerance;
      if (clear) line = static_cast<float>(std::round(t * 1e4) / 1e4);
    }
    if (line == 0) return false;
    tth.push_back(line);
    set_two_thetas(p, tth);
    for (int i = 0; i < p.NOBS; ++i) {
      // The number is the place after sorting, counted from 1: a line at 14.2 between peaks at 10
      // and 20 is number 2. It stays right when a zero offset follows, as a common shift keeps the
      // order.
      if (p.tth_obs[i] == line) c.impurity = i + 1;
    }
  }
  if (o.zero) {
    // Rounded to 4 decimals so that the --zero argument, printed with %.4f, states the offset that
    // was really added.
    const double zero = std::round((0.05 + 0.10 * g.uniform()) * 1e4) / 1e4;
    for (float& t : tth) t = static_cast<float>(std::round((t + zero) * 1e4) / 1e4);
    set_two_thetas(p, tth);
    if (!o.zero_unknown) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "--zero=%.4f", zero);
      c.args.push_back(buf);
    }
  }
  // Waits until both faults are in the record, so the file holds them together.
  c.problem.sat_text = magnolite::testing::k_sat_text(p, p.title);
  return true;
}

std::vector<Case> generated_cases(const Options& o) {
  std::vector<Case> cases;
  for (int i = 0; i < o.count; ++i) {
    const std::uint32_t seed = o.seed + static_cast<std::uint32_t>(i);
    KProblem p = magnolite::testing::generate_k_problem(seed);
    if (p.problem.NOBS < 3) continue;  // too few positions below the 2theta limit
    Case c{std::to_string(seed), std::move(p), 0, {}};
    // A problem that cannot take the faults is left out, not counted as a failure, so the n in the
    // table can be below --count.
    if (!add_measured_faults(o, c)) continue;
    cases.push_back(std::move(c));
  }
  return cases;
}

// Gives nothing for a null or an array of another length, so run_case can try another entry
// instead.
std::optional<std::array<double, 3>> vec3(const nlohmann::json& v) {
  if (!v.is_array() || v.size() != 3) return std::nullopt;
  return std::array<double, 3>{v[0].get<double>(), v[1].get<double>(), v[2].get<double>()};
}

Outcome run_case(const Options& o, const fs::path& dir, const Case& c, int index) {
  Outcome out;
  std::string name = "p";  // appended: GCC 12 at -O3 takes "p" + s for an overlapping copy
  name += std::to_string(index);
  {
    // The block closes the file, and so writes it out, before the program opens it.
    std::ofstream sat(dir / (name + ".sat"));
    sat << c.problem.sat_text;
  }
  // Run from inside the folder, so that the short name finds the .sat and the .json lands beside
  // it.
  std::string cmd = "cd '" + dir.string() + "' && '" + o.exe + "' --no-wait --fom --json";
  for (const std::string& a : o.extra) cmd += " " + a;
  for (const std::string& a : c.args) cmd += " " + a;
  // Input from /dev/null answers a question with end of file instead of hanging the evaluation.
  // The exit status is not used; the JSON alone tells how the run went.
  cmd += " " + name + " </dev/null >/dev/null 2>&1";
  (void)std::system(cmd.c_str());
  std::ifstream in(dir / (name + ".json"));
  if (!in) return out;
  // Parsing without exceptions: a half-written file from a crashed run gives a discarded value and
  // counts as failed.
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded()) return out;
  out.ran = true;
  const auto& pv = j["results"]["propagation_vector"];
  // The program did run here, so this counts as "none" but not as failed.
  if (!pv.is_object() || !pv.contains("candidates")) return out;
  const auto& list = pv["candidates"];
  out.n_candidates = static_cast<int>(list.size());
  if (out.n_candidates == 0 && pv.contains("hints") && pv["hints"].is_array() &&
      !pv["hints"].empty()) {
    out.hinted = true;
    const auto& left = pv["hints"][0]["left_out"];
    // A hint that leaves out several peaks keeps 0, which matches no impurity number.
    if (left.is_array() && left.size() == 1) out.hint_left_out = left[0].get<int>();
  }
  if (out.n_candidates > 0 && c.impurity > 0) {
    const auto& left = list[0].value("unexplained", nlohmann::json::array());
    // Exactly the one peak: with impurity 4, the list [4] counts and [4, 7] does not. A missing
    // list is read as empty.
    out.names_impurity = left.size() == 1 && left[0].get<int>() == c.impurity;
  }
  const auto& pr = c.problem.problem;
  const magnolite::Lattice lattice(pr.cell, pr.lattice);
  for (int r = 0; r < out.n_candidates; ++r) {
    const auto& cand = list[static_cast<std::size_t>(r)];
    // The refined vector is preferred, with the unrefined one as the fallback. A candidate with
    // neither is passed over but still takes up its rank.
    std::optional<std::array<double, 3>> k = vec3(cand["k_refined"]);
    if (!k) k = vec3(cand["k"]);
    if (!k) continue;
    if (r == 0) {
      out.first = *k;
      out.first_label = cand.value("label", "");
    }
    const auto& truth = c.problem.draw.k;
    // Either test is enough: a vector that is not equivalent to the truth within 0.01 still counts
    // as right when same_satellites accepts it.
    if (lattice.equivalent(*k, truth, 0.01) ||
        magnolite::testing::same_satellites(pr, *k, truth, 1e-6)) {
      out.first_right = r;
      break;
    }
  }
  return out;
}

// The counts overlap. A right first candidate adds to both first and top5, and a failed run adds
// to failed and none.
struct Tally {
  int n = 0, first = 0, top5 = 0, none = 0, failed = 0;
  int hinted = 0, hint_right = 0, names_impurity = 0;  // with an impurity line
  void add(const Outcome& o, int impurity) {
    ++n;
    if (o.hinted) ++hinted;
    // The impurity > 0 test matters: without an impurity line both numbers can be 0, and a hint
    // would seem to name it.
    if (o.hinted && impurity > 0 && o.hint_left_out == impurity) ++hint_right;
    if (o.names_impurity) ++names_impurity;
    if (!o.ran) ++failed;
    if (o.n_candidates == 0) ++none;
    if (o.first_right == 0) ++first;
    if (o.first_right >= 0 && o.first_right < 5) ++top5;
  }
};

void print_row(const std::string& label, const Tally& t) {
  // A row without cases prints 0% instead of dividing by zero.
  auto pct = [&t](int x) { return t.n ? 100.0 * x / t.n : 0.0; };
  std::printf("%-14s %4d   %4d %5.1f%%   %4d %5.1f%%   %4d   %4d\n", label.c_str(), t.n, t.first,
              pct(t.first), t.top5, pct(t.top5), t.none, t.failed);
}

// Takes the count with the impurity line included, so 4 peaks and an impurity fall in 5-7. More
// than 14 peaks also go in the last bin. The labels sort as text in the right order for the map in
// main.
std::string peaks_bin(int n) { return n <= 4 ? "3-4" : n <= 7 ? "5-7" : "8-14"; }

std::string fmt3(const std::array<double, 3>& k) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.4f, %.4f, %.4f)", k[0], k[1], k[2]);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  const std::vector<Case> cases = o.set == "literature" ? literature_cases(o) : generated_cases(o);
  std::string scratch = "rank_eval.";
  // The process number keeps evaluations running at the same time out of each other's folder.
  scratch += std::to_string(::getpid());
  const fs::path dir = fs::temp_directory_path() / scratch;
  fs::create_directories(dir);

  Tally all;
  std::map<std::string, Tally> by_peaks, by_kind, by_lattice;
  std::vector<std::string> misses;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // The index makes the file name, so with --keep case 0 is p0.sat and p0.json.
    const Outcome out = run_case(o, dir, c, static_cast<int>(i));
    const auto& d = c.problem.draw;
    all.add(out, c.impurity);
    by_peaks[peaks_bin(c.problem.problem.NOBS)].add(out, c.impurity);
    by_kind[magnolite::testing::truth_kind_name(d.kind)].add(out, c.impurity);
    by_lattice[d.lattice().name].add(out, c.impurity);
    // Covers wrong first candidates, empty lists and failed runs alike. The rank is printed from
    // 1, so first_right = 2 shows as "truth at 3", and "-" means the truth was not found.
    if (out.first_right != 0) {
      misses.push_back(
          c.name + "  " + d.lattice().name + "  n=" + std::to_string(c.problem.problem.NOBS) +
          "  truth " + fmt3(d.k) + "  first " +
          (out.n_candidates ? fmt3(out.first) + " " + out.first_label : std::string("none")) +
          "  truth at " +
          (out.first_right < 0 ? std::string("-") : std::to_string(out.first_right + 1)));
    }
    // Progress goes to stderr, which leaves stdout to the tables.
    std::fprintf(stderr, "\r%zu/%zu", i + 1, cases.size());
  }
  std::fprintf(stderr, "\n");
  if (!o.keep) fs::remove_all(dir);

  std::printf("%s set, %s\n", o.set.c_str(), o.exe.c_str());
  std::printf("%-14s %4s   %11s   %11s   %4s   %4s\n", "", "n", "first right", "in first 5", "none",
              "fail");
  print_row("all", all);
  if (o.impurity) {
    std::printf(
        "impurity line: no candidate %d, of them with a hint %d, the first hint naming the "
        "impurity %d; first candidate leaving out just the impurity %d\n",
        all.none, all.hinted, all.hint_right, all.names_impurity);
  }
  std::printf("by peaks\n");
  for (const auto& [k, t] : by_peaks) print_row("  " + k, t);
  std::printf("by kind of truth\n");
  for (const auto& [k, t] : by_kind) print_row("  " + k, t);
  std::printf("by lattice\n");
  for (const auto& [k, t] : by_lattice) print_row("  " + k, t);
  if (o.misses) {
    std::printf("misses (first candidate not equivalent to the truth)\n");
    for (const std::string& m : misses) std::printf("  %s\n", m.c_str());
  }
  // Low rates do not change the exit code; a caller has to read the table.
  return 0;
}
