// peaks_eval: how often the whole path from a powder pattern to k puts the true propagation vector
// first, on seeded simulated patterns over the 14 Bravais lattices. Each problem is written to a
// temporary folder as a user would give it and run through magnolite-peaks --search in this
// process (the program's own entry, NAME.json read back); the extraction is run once more to
// tell why a miss happened, and to score the extra peaks against the simulator's truth.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/peaks_program.h"
#include "parallel/stop_token.h"
#include "support/pattern_problem.h"

namespace fs = std::filesystem;
using namespace magnolite;
using namespace magnolite::testing;

namespace {

struct Options {
  int count = 100;
  std::uint32_t seed = 1;
  bool reference = false;  // give the reference pattern (difference mode)
  int tof_every = 0;       // every n-th problem time of flight; 0: none
  bool keep = false;
  bool list = false;  // every problem, not only the misses
  // Seconds of processor time a search may take before it is stopped and counted as a miss: a
  // search on two or three peaks can run for minutes and write hundreds of megabytes.
  double time_limit = 30;
  // Heights of the extra peaks in counts above the background (the simulator's own when unset).
  std::optional<std::pair<double, double>> extra_heights;
};

[[noreturn]] void usage() {
  std::cerr << "usage: peaks_eval [--count N] [--seed S] [--reference] [--tof-every N] [--keep]\n"
               "                  [--list] [--time-limit SECONDS]\n"
               "                  [--extra-heights LO:HI]\n";
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "--count") {
      o.count = std::atoi(next().c_str());
    } else if (a == "--seed") {
      o.seed = static_cast<std::uint32_t>(std::strtoul(next().c_str(), nullptr, 10));
    } else if (a == "--reference") {
      o.reference = true;
    } else if (a == "--tof-every") {
      o.tof_every = std::atoi(next().c_str());
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a == "--list") {
      o.list = true;
    } else if (a == "--extra-heights") {
      const std::string v = next();
      const std::size_t colon = v.find(':');
      if (colon == std::string::npos) usage();
      o.extra_heights = {std::atof(v.substr(0, colon).c_str()),
                         std::atof(v.substr(colon + 1).c_str())};
    } else if (a == "--time-limit") {
      o.time_limit = std::atof(next().c_str());
    } else {
      usage();
    }
  }
  if (o.count < 1) usage();
  return o;
}

std::string number_list(const std::array<double, 6>& v) {
  std::string s;
  for (double x : v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.6g", x);
    s += (s.empty() ? "" : ",") + std::string(t);
  }
  return s;
}

std::vector<std::string> program_args(const PeaksOptions& o) {
  std::vector<std::string> a = {"--instrument",
                                o.instrument,
                                "--cell",
                                number_list(*o.cell),
                                "--centring",
                                std::string(1, o.centring),
                                "--space-group",
                                o.space_group,
                                "-o",
                                o.output,
                                "--threads",
                                "1",
                                "--search"};
  if (!o.reference.empty()) a.insert(a.end(), {"--reference", o.reference});
  a.push_back(o.pattern);
  return a;
}

std::optional<std::array<double, 3>> vec3(const nlohmann::json& j) {
  if (!j.is_array() || j.size() != 3) return std::nullopt;
  std::array<double, 3> v{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!j[i].is_number()) return std::nullopt;
    v[i] = j[i].get<double>();
  }
  return v;
}

struct Outcome {
  int status = -1;
  bool sat = false;
  int n_candidates = 0;
  int first_right = -1;  // 0-based rank of the first candidate equivalent to the truth
  std::array<double, 3> first{};
  bool timed_out = false;
  std::string cause;  // of a miss
  ExtraScore score;
  double zero = 0, zero_true = 0;
};

// The processor time of this process, in seconds.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Runs the program, stopped after `seconds` of processor time as an interrupt would stop it (on
// a shared machine the wall clock measures the neighbours' load). True when it ran out.
bool run_program(const std::vector<std::string>& args, double seconds, int& status) {
  StopToken stop;
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  const double start = cpu_seconds();
  std::thread watch([&] {
    std::unique_lock lock(m);
    while (!cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; }))
      if (cpu_seconds() - start > seconds) {
        stop.request(SIGALRM);
        break;
      }
  });
  PeaksEnvironment env;
  env.out_line = [](const std::string&) {};
  env.error_line = [](const std::string&) {};
  env.stop = &stop;
  try {
    status = run_peaks_program(args, env);
  } catch (const Interrupted&) {
    status = 1;
  }
  {
    std::lock_guard lock(m);
    finished = true;
  }
  cv.notify_one();
  watch.join();
  return stop.stop_requested();
}

Outcome run(const PatternProblem& p, const fs::path& dir, bool reference, double time_limit) {
  Outcome out;
  const SimResult sim = simulate_pattern(p.sim);
  const PeaksOptions o = write_pattern_problem(p, sim, dir, reference);
  out.timed_out = run_program(program_args(o), time_limit, out.status);
  const PeaksOutcome x = extract_peaks(o);
  out.sat = !x.sat_text.empty();
  out.zero = x.calibration.zero;
  out.zero_true = p.sim.zero;
  out.score = score_extra_peaks(sim, x, p.sim.zero);
  if (std::ifstream in{o.output + ".json"}) {
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    const auto* pv = j.is_discarded() ? nullptr : &j["results"]["propagation_vector"];
    if (pv && pv->is_object() && pv->contains("candidates")) {
      const auto& list = (*pv)["candidates"];
      out.n_candidates = static_cast<int>(list.size());
      for (int r = 0; r < out.n_candidates; ++r) {
        const auto& c = list[static_cast<std::size_t>(r)];
        std::optional<std::array<double, 3>> k = vec3(c["k_refined"]);
        if (!k) k = vec3(c["k"]);
        if (!k) continue;
        if (r == 0) out.first = *k;
        if (same_k(x, *k, p.sim.k)) {
          out.first_right = r;
          break;
        }
      }
    }
  }
  if (out.timed_out) out.first_right = -1;  // what a stopped run wrote is not an answer
  if (out.first_right == 0) return out;
  // The first cause that explains the miss, from the extraction's end to the search's.
  if (out.score.visible == 0)
    out.cause = "invisible by construction";
  else if (!out.sat)
    out.cause = "no .sat";
  else if (out.timed_out)
    out.cause = "search over the time limit";
  else if (out.score.in_sat_false > 0)
    out.cause = "false extra peak";
  else if (std::fabs(out.score.mean_position_error) > 0.5)
    out.cause = "zero wrong";
  else if (out.score.worst_position_error > 1)
    out.cause = "an extra peak's position off (blend)";
  else if (out.score.clear_missed_in_sat > 0)
    out.cause = "extra peak missed";
  else if (out.n_candidates == 0)
    out.cause = "no candidate";
  else
    out.cause = "search ranked another vector first";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  char pattern[] = "/tmp/peaks_eval_XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root(pattern);
  int first = 0, top5 = 0, tof = 0, fair = 0, fair_first = 0;
  long true_extra = 0, clear = 0, found = 0, found_clear = 0, called = 0, called_right = 0;
  std::map<std::string, int> causes;
  std::map<std::string, std::pair<int, int>> by_lattice;  // right, n
  std::vector<std::string> lines;
  for (int i = 0; i < o.count; ++i) {
    const std::uint32_t seed = o.seed + static_cast<std::uint32_t>(i);
    const bool is_tof = o.tof_every > 0 && i % o.tof_every == o.tof_every - 1;
    tof += is_tof;
    PatternProblem p = draw_pattern_problem(seed, is_tof);
    if (o.extra_heights) {
      p.sim.extra_height_min = o.extra_heights->first;
      p.sim.extra_height_max = o.extra_heights->second;
    }
    const fs::path dir = root / std::to_string(seed);
    const Outcome r = run(p, dir, o.reference, o.time_limit);
    first += r.first_right == 0;
    fair += r.score.visible > 0;
    fair_first += r.score.visible > 0 && r.first_right == 0;
    top5 += r.first_right >= 0 && r.first_right < 5;
    auto& l = by_lattice[p.lattice];
    l.first += r.first_right == 0;
    ++l.second;
    true_extra += r.score.true_extra;
    clear += r.score.clear;
    found += r.score.found;
    found_clear += r.score.found_clear;
    called += r.score.called_extra;
    called_right += r.score.called_right;
    if (r.first_right != 0) ++causes[r.cause];
    if (r.first_right != 0 || o.list) {
      char line[400];
      std::snprintf(line, sizeof line,
                    "%5u %-3s %-10s %-4s k %-22s %-8s zero %+.4f got %+.4f  extra %2d/%2d "
                    "false %d  pos.err %.2f  first %-24s rank %-3s %s",
                    seed, p.lattice, p.sim.space_group.c_str(), is_tof ? "TOF" : "CW",
                    k_name(p.sim.k).c_str(), p.k_kind.c_str(), r.zero_true, r.zero,
                    r.score.in_sat - r.score.in_sat_false, r.score.clear, r.score.in_sat_false,
                    r.score.worst_position_error, r.n_candidates ? k_name(r.first).c_str() : "-",
                    r.first_right < 0 ? "-" : std::to_string(r.first_right + 1).c_str(),
                    r.first_right == 0 ? "" : r.cause.c_str());
      lines.push_back(line);
      std::fprintf(stderr, "%s\n", line);
    }
    if (!o.keep) fs::remove_all(dir);
  }
  std::printf(
      "%d problems (%d time of flight), %s reference, searches stopped after %g s of processor "
      "time\n",
      o.count, tof, o.reference ? "with a" : "without", o.time_limit);
  if (o.extra_heights)
    std::printf("extra peaks %g to %g counts high\n", o.extra_heights->first,
                o.extra_heights->second);
  std::printf("first candidate right: %d (%.1f %%); in the first five: %d (%.1f %%)\n", first,
              100.0 * first / o.count, top5, 100.0 * top5 / o.count);
  std::printf(
      "of the %d with an extra peak of clarity >= %g (the others are invisible by "
      "construction): first right %d (%.1f %%)\n",
      fair, kVisibleClarity, fair_first, fair ? 100.0 * fair_first / fair : 0.0);
  std::printf(
      "extra peaks: recall %.3f (%ld of %ld), of those with clarity >= 10: %.3f (%ld of %ld)"
      "; precision %.3f (%ld of %ld called extra)\n",
      true_extra ? double(found) / double(true_extra) : 0.0, found, true_extra,
      clear ? double(found_clear) / double(clear) : 0.0, found_clear, clear,
      called ? double(called_right) / double(called) : 0.0, called_right, called);
  std::printf("by lattice (first right / n):");
  for (const auto& [name, v] : by_lattice)
    std::printf(" %s %d/%d", name.c_str(), v.first, v.second);
  std::printf("\nmisses by cause:\n");
  for (const auto& [cause, n] : causes) std::printf("  %-36s %d\n", cause.c_str(), n);
  std::printf("%s\n", o.list ? "problems:" : "misses:");
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  if (o.keep)
    std::printf("kept in %s\n", root.c_str());
  else
    fs::remove_all(root);
  return 0;
}
