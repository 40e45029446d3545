// The in-memory run every caller uses: its status and stop reasons, its answers to the tolerance
// question, the automatic grid, and texts equal to the files the program writes.
#include "driver/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "console/lines_kit.h"
#include "driver/arguments.h"
#include "driver/driver.h"
#include "support/golden.h"
#include "support/memory_kit.h"

namespace magnolite {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::source_path;

// MnO on the automatic grid: the search asks the tolerance question.
constexpr const char* kMnoAutomatic =
    "MnO on the automatic grid\n"
    "6 0.05 5 1 1 1\n"
    "4.445 4.445 4.445 90 90 90 2.41\n"
    "27.156\n53.430\n72.432\n89.549\n106.624\n125.454\n"
    "3 0\n"
    "0 0 0 0 0 0 0 0\n"
    "1.0\n";

std::string fixture(const std::string& path) { return read_file(source_path(path)); }

// The program on `content` saved as NAME.sat in a scratch folder, with `args` before the name;
// the files it wrote by extension ("sup", "json", "html"), and its exit status as "status".
std::map<std::string, std::string> program_files(const std::string& content,
                                                 const std::string& name,
                                                 std::vector<std::string> args,
                                                 std::vector<std::string> stdin_lines = {}) {
  // Created first because the names below are relative: the input, the run and the files read back
  // all depend on this folder, so it has to live until the last read_file.
  testing::ScratchDir dir;
  // The unnamed stream closes at the end of this statement, so the text is on disk before
  // run_program opens it. Binary mode keeps the line endings as they are in `content`.
  std::ofstream(name + ".sat", std::ios::binary) << content;
  testing::MemoryKit kit;
  for (const std::string& line : stdin_lines) kit.stdin_lines.push_back(line);
  testing::FixedClock clock;
  // The first callback answers an empty string for every name and the second drops its argument,
  // so no setting of the host machine gets in through them.
  Environment env{[](const std::string&) { return std::string(); }, [](const std::string&) {}};
  args.push_back(name);
  std::map<std::string, std::string> files;
  files["status"] = std::to_string(run_program(args, kit, clock, env));
  for (const char* ext : {"sup", "json", "html"}) {
    // A file that was not written gets no key, so a caller's at() throws and fails the test
    // instead of comparing against an empty text.
    if (fs::exists(name + "." + ext)) files[ext] = read_file(name + "." + ext);
  }
  return files;
}

// The in-memory counterpart of `--json --report NAME`. The file names follow the pattern
// program_files uses for the same NAME, which keeps the two runs comparable byte for byte.
RunOptions documents_of(const std::string& name) {
  RunOptions options;
  options.json = options.report = true;
  options.input_file = name + ".sat";
  options.results_file = name + ".sup";
  return options;
}

TEST(Session, OutcomeTextsAreTheFilesTheProgramWrites) {
  for (const char* name : {"mno_antiferro", "cuo_monoclinic", "holmium_cone", "impurity_line",
                           "mno_three_peaks", "holmium_few_peaks"}) {
    const std::string content = fixture(std::string("examples/") + name + ".sat");
    for (const bool fom : {false, true}) {
      // `options` and `args` must describe the same run: a setting added to one needs its flag in
      // the other, or the comparisons below set two different searches against each other.
      RunOptions options = documents_of(name);
      options.fom = fom;
      std::vector<std::string> args = {"--no-wait", "--json", "--report"};
      if (fom) args.emplace_back("--fom");
      const auto files = program_files(content, name, args);
      const RunOutcome run = run_in_memory(content, options.input_file, options);
      SCOPED_TRACE(std::string(name) + (fom ? " --fom" : ""));
      EXPECT_EQ(std::to_string(run.status), files.at("status"));
      EXPECT_EQ(run.results, files.at("sup"));
      EXPECT_EQ(run.json, files.at("json"));
      EXPECT_EQ(run.page(), files.at("html"));
      // A problem read first runs the same.
      const RunOutcome again = run_in_memory(read_problem(content, options.input_file), options);
      EXPECT_EQ(again.results, run.results);
      EXPECT_EQ(again.console, run.console);
    }
  }
}

// The two kinds of stop leave their message in different places: input_error puts stop_text in
// error_lines as the single entry, while stopped puts it last in the console and leaves
// error_lines empty.
TEST(Session, AStopGivesItsStatusAndReason) {
  const RunOutcome strict =
      run_in_memory(fixture("tests/data/strict_k2.sat"), "strict_k2.sat", RunOptions{});
  EXPECT_EQ(strict.status, RunOutcome::input_error);
  EXPECT_EQ(strict.stop.file, "strict_k2.sat");
  EXPECT_EQ(strict.stop.line, 7);
  EXPECT_EQ(strict.stop.record, "K2");
  EXPECT_EQ(strict.stop.value, "1 0 x");
  EXPECT_EQ(strict.stop.option, "");
  EXPECT_EQ(strict.error_lines, std::vector<std::string>{strict.stop_text});
  EXPECT_FALSE(strict.searched());

  // A missing record stops with the console's line; the reason names the file and the record.
  const RunOutcome missing = run_in_memory(fixture("tests/data/missing_cell_record.sat"),
                                           "missing_cell_record.sat", RunOptions{});
  EXPECT_EQ(missing.status, RunOutcome::stopped);
  EXPECT_EQ(missing.stop.file, "missing_cell_record.sat");
  EXPECT_EQ(missing.stop.record, "3");
  // Has to be an ASSERT, since back() on an empty vector is undefined.
  ASSERT_FALSE(missing.console.empty());
  EXPECT_EQ(missing.console.back(), missing.stop_text);
  EXPECT_TRUE(missing.error_lines.empty());
}

TEST(Session, AnOptionThatDoesNotFitIsNamed) {
  struct Case {
    const char* fixture;
    // A plain function pointer, so the lambdas in the table cannot capture; each one writes its
    // values out.
    void (*set)(RunOptions&);
    const char* option;
    const char* value;
  };
  // `value` is the part of the option at fault. Omitting 9 names that observation, but omitting 1
  // to 6 leaves nothing to index and no single number is to blame, so it is empty. Three
  // unexplained peaks need more than 2*3 = 6 observations. The zero offset fails because it
  // applies to 2theta only and this file gives d*.
  const Case cases[] = {
      {"examples/mno_antiferro.sat", [](RunOptions& o) { o.omit = {9}; }, "--omit", "9"},
      {"examples/mno_antiferro.sat", [](RunOptions& o) { o.omit = {1, 2, 3, 4, 5, 6}; }, "--omit",
       ""},
      {"examples/mno_antiferro.sat", [](RunOptions& o) { o.max_unexplained = 3; },
       "--max-unexplained", "3"},
      {"tests/data/echo_dstar.sat", [](RunOptions& o) { o.zero_offset = 0.1f; }, "--zero", ""},
  };
  for (const Case& c : cases) {
    RunOptions options;
    c.set(options);
    // Every case passes the same made-up name instead of the fixture's path, so the check of
    // stop.file shows that the reason takes its name from this argument.
    const RunOutcome run = run_in_memory(fixture(c.fixture), "problem.sat", options);
    SCOPED_TRACE(c.option);
    EXPECT_EQ(run.status, RunOutcome::input_error);
    EXPECT_EQ(run.stop.option, c.option);
    EXPECT_EQ(run.stop.value, c.value);
    EXPECT_EQ(run.stop.file, "problem.sat");
    EXPECT_NE(run.stop_text.find(c.option), std::string::npos) << run.stop_text;
    EXPECT_FALSE(run.searched());
  }
  // Typed as on the command line.
  RunOptions options;
  // set_option returns the reason on failure and an empty optional on success, hence the ASSERT
  // before `bad` is dereferenced and the EXPECT_FALSE for the list that is accepted.
  const std::optional<StopReason> bad = set_option(options, "--threads", "0");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->option, "--threads");
  EXPECT_EQ(bad->value, "0");
  EXPECT_EQ(option_error_line(*bad),
            "magnolite: --threads takes a whole number from 1 to 1024, got \"0\"");
  EXPECT_FALSE(set_option(options, "--omit", "2,5"));
  // The outer parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(options.omit, (std::vector<int>{2, 5}));
}

TEST(Session, TheToleranceAnswerIsAValue) {
  const RunOptions options = documents_of("mno_auto");
  RunHooks hooks;
  hooks.new_tolerance = 0.02f;
  std::vector<std::string> sunk;
  // Holds a reference to `sunk`, which therefore has to outlive the run.
  hooks.console_line = [&sunk](const std::string& line) { sunk.push_back(line); };
  const RunOutcome run = run_in_memory(kMnoAutomatic, options.input_file, options, hooks);
  ASSERT_EQ(run.status, RunOutcome::done) << run.stop_text;
  ASSERT_EQ(run.search.kind, SearchResult::Kind::k);
  // Compared as an optional, so a missing answer is reported as a mismatch and never dereferenced.
  EXPECT_EQ(run.search.outcome.k.new_tolerance, std::optional<float>(0.02f));
  // The hook receives the same lines, in the same order, as the outcome collects.
  EXPECT_EQ(sunk, run.console);
  // The program given the same answer on standard input writes the same files.
  const auto files =
      program_files(kMnoAutomatic, "mno_auto", {"--no-wait", "--json", "--report"}, {"y", "0.02"});
  EXPECT_EQ(run.results, files.at("sup"));
  EXPECT_EQ(run.json, files.at("json"));
  // Without an answer the grid stays, as with an empty standard input.
  const RunOutcome kept = run_in_memory(kMnoAutomatic, options.input_file, options);
  EXPECT_EQ(kept.search.outcome.k.new_tolerance, std::nullopt);
  EXPECT_EQ(
      kept.results,
      program_files(kMnoAutomatic, "mno_auto", {"--no-wait", "--json", "--report"}).at("sup"));
}

TEST(Session, TheAutomaticGridIsTheOneTheQuestionShows) {
  const RunProblem problem = read_problem(kMnoAutomatic, "mno_auto.sat");
  for (const float answer : {0.02f, 0.004f}) {
    for (const bool fom : {false, true}) {
      RunOptions options;
      options.fom = fom;
      // The second round also leaves out observation 2, so the grid is checked for a reduced set
      // of peaks as well.
      options.omit = fom ? std::vector<int>{2} : std::vector<int>{};
      std::vector<AutomaticGrid> asked;
      RunHooks hooks;
      LinesKit kit;
      Console console(kit, true);
      // Only the address is stored, so `kit` and `console` must stay in scope until run_in_memory
      // returns.
      hooks.console = &console;
      hooks.ask_tolerance = [&](std::int64_t points, float tol) -> std::optional<float> {
        asked.push_back({points, tol});
        // The question is recorded before this test, so size 1 means the first call. It gets the
        // new tolerance, which brings the question back with the new grid; the second call gets no
        // answer and that grid is kept.
        if (asked.size() == 1) return answer;
        return std::nullopt;
      };
      const RunOutcome run = run_in_memory(problem, options, hooks);
      ASSERT_EQ(run.status, RunOutcome::done) << run.stop_text;
      // Guards the indexing of asked[0] and asked[1] below.
      ASSERT_EQ(asked.size(), 2u);
      const std::optional<AutomaticGrid> first = automatic_grid(problem, options);
      const std::optional<AutomaticGrid> tried = automatic_grid(problem, options, answer);
      ASSERT_TRUE(first && tried);
      EXPECT_EQ(first->n_points, asked[0].n_points);
      EXPECT_EQ(first->tolerance, asked[0].tolerance);
      EXPECT_EQ(tried->n_points, asked[1].n_points);
      EXPECT_EQ(tried->tolerance, answer);
      // Ties the preview to the search itself: the grid computed for the answer is the one the run
      // finally used.
      EXPECT_EQ(tried->n_points, run.search.outcome.k.n_grid);
    }
  }
  // No question: a given grid, the multiple-cell search, a problem the run stops before asking.
  EXPECT_FALSE(automatic_grid(read_problem(fixture("examples/mno_antiferro.sat"), "m.sat"), {}));
  RunOptions cells;
  // Selects the multiple-cell search, which has no automatic grid to ask about.
  cells.kvt = 0;
  EXPECT_FALSE(automatic_grid(problem, cells));
  RunOptions bad_omit;
  // The problem lists six peaks, so observation 7 does not exist and the run would stop on the
  // option before reaching the question.
  bad_omit.omit = {7};
  EXPECT_FALSE(automatic_grid(problem, bad_omit));
}

}  // namespace
}  // namespace magnolite
