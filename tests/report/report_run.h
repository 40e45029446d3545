// Runs the whole program in a scratch folder and keeps the files it wrote.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/golden.h"
#include "support/memory_kit.h"

namespace magnolite::testing {

struct ReportRun {
  int status = 0;
  std::string results, html, json, transcript;
  bool html_exists = false, json_exists = false;
};

// Copies `fixture` (under tests/data/, or a path from the repository root) into a scratch folder
// and runs the program on it with `options` followed by the name. `prepare`, given the name
// without .sat, may lay out the scratch folder before the run. The page and the JSON file are read
// back only when they are regular files.
inline ReportRun run_with_reports(const std::string& fixture,
                                  const std::vector<std::string>& options,
                                  const std::function<void(const std::string&)>& prepare = {}) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  const std::string from =
      fixture.find('/') == std::string::npos ? "tests/data/" + fixture : fixture;
  fs::copy_file(source_path(from), dir.path() / fs::path(fixture).filename());
  const std::string stem = fs::path(fixture).stem().string();
  if (prepare) prepare(stem);
  MemoryKit kit;
  FixedClock clock;
  Environment env;
  env.getenv = [](const std::string&) { return std::string(); };
  env.error_line = [](const std::string&) {};
  std::vector<std::string> args = options;
  args.push_back(stem);
  ReportRun r;
  r.status = run_program(args, kit, clock, env);
  r.transcript = kit.transcript();
  if (fs::exists(stem + ".sup")) r.results = read_file(stem + ".sup");
  r.html_exists = fs::is_regular_file(stem + ".html");
  r.json_exists = fs::is_regular_file(stem + ".json");
  if (r.html_exists) r.html = read_file(stem + ".html");
  if (r.json_exists) r.json = read_file(stem + ".json");
  return r;
}

}  // namespace magnolite::testing
