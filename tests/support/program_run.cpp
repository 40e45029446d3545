// Whole runs of the program in a scratch folder with an in-memory console.
#include "support/program_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "console/console.h"
#include "driver/driver.h"
#include "io/observation_file.h"
#include "io/reader.h"
#include "io/text_out.h"
#include "support/memory_kit.h"

namespace magnolite::testing {

namespace fs = std::filesystem;

// The working directory belongs to the whole process, so two of these must nest and not overlap,
// as each restores the directory it found. create_directory returns false for a name that already
// exists, and the loop then draws another number.
ScratchDir::ScratchDir() {
  previous_ = fs::current_path();
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() /
            ("magnolite-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (fs::create_directory(path_)) break;
  }
  fs::current_path(path_);
}

// The process leaves the folder before it is deleted. The error_code overloads keep a failed
// cleanup from throwing out of the destructor.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

// A file that cannot be opened gives "", the same as an empty one, so a caller that must tell them
// apart checks for existence first.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path source_path(const std::string& relative) {
  return fs::path(MAGNOLITE_SOURCE_DIR) / relative;
}

// The folder lives until the return, so the results file has to be read into the outcome before
// then.
RunOutcome run_case(const RunCase& c) {
  ScratchDir dir;
  std::string stem;
  if (!c.fixture.empty()) {
    // A bare name is a test fixture; a path is relative to the repository (examples/...).
    const std::string from =
        c.fixture.find('/') == std::string::npos ? "tests/data/" + c.fixture : c.fixture;
    fs::copy_file(source_path(from), dir.path() / fs::path(c.fixture).filename());
    stem = fs::path(c.fixture).stem().string();
  }
  MemoryKit kit;
  for (const auto& t : c.typed) kit.typed.push_back(t);
  for (const auto& t : c.stdin_lines) kit.stdin_lines.push_back(t);
  FixedClock clock;
  std::vector<std::string> errors;
  Environment env{[](const std::string&) { return std::string(); },
                  [&errors](const std::string& line) { errors.push_back(line); }};
  const std::vector<std::string> args = c.args.empty() ? std::vector<std::string>{stem} : c.args;

  RunOutcome out;
  out.status = run_program(args, kit, clock, env);
  out.transcript = kit.transcript();
  // Error lines are gathered apart and appended after the console text, so their order relative to
  // console lines is not kept.
  for (const auto& e : errors) out.transcript += "[stderr] " + e + "\n";
  out.transcript += "[exit " + std::to_string(out.status) + "]\n";
  // The results file of a run named on the command line.
  std::string joined;
  // Words of a name split by blanks are joined again: {"--fom", "ho", "cone.sat"} gives "ho
  // cone.sat", and the results are then looked for in "ho cone.sup".
  for (const auto& a : args) {
    if (a.rfind("--", 0) != 0) joined += (joined.empty() ? "" : " ") + a;  // options aside
  }
  std::string results = joined;
  if (auto i = results.rfind(".sat"); i != std::string::npos) results = results.substr(0, i);
  results += ".sup";
  out.results_exist = fs::exists(dir.path() / results);
  if (out.results_exist) out.results = read_file(dir.path() / results);
  return out;
}

ProblemRecord read_problem_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  ObservationFile in(file, path);
  MemoryKit kit;
  Console console(kit, true);
  TextOut echo;
  ProblemRecord p;
  input_data(in, echo, console, p);
  return p;
}

}  // namespace magnolite::testing
