// Whole runs of the program in a scratch folder with an in-memory console, for tests and
// benchmarks alike (no GoogleTest here).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "problem/problem_record.h"

namespace magnolite::testing {

// A scratch folder that is removed when the object dies; the process works inside it meanwhile.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

struct RunCase {
  std::string fixture;  // under tests/data/ (or a repo path), copied to the scratch folder
  std::vector<std::string> args;         // command line; default: the fixture's name without .sat
  std::vector<std::string> typed;        // lines typed at Enter waits
  std::vector<std::string> stdin_lines;  // standard input (tolerance question)
};

struct RunOutcome {
  int status = 0;
  std::string results;  // the results file, "" when it was not created
  bool results_exist = false;
  std::string transcript;  // console lines, then "[stderr] ..." lines, then "[exit N]"
};

// Runs the library's driver with an in-memory console and a clock that reads 0.
RunOutcome run_case(const RunCase& c);

std::string read_file(const std::filesystem::path& p);

// The problem of an observation file as the program's reader fills it (its echo and messages
// dropped); exits with a message when the file cannot be read (benchmarks and tools).
ProblemRecord read_problem_file(const std::string& path);
std::filesystem::path source_path(const std::string& relative);

}  // namespace magnolite::testing
