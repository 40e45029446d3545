// The program driver.
#include "driver/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <span>

#include "console/console.h"
#include "driver/file_names.h"
#include "driver/measured_data.h"
#include "driver/run.h"
#include "driver/run_search.h"
#include "driver/settings.h"
#include "driver/tolerance_question.h"
#include "io/layout.h"
#include "io/numbers.h"
#include "io/reader.h"
#include "ksearch/k_search.h"
#include "multicell/multicell_search.h"
#include "report/report_files.h"
#include "version.h"

namespace magnolite {

namespace {

// Carries one run from the arguments to the exit status. The arguments become options plus one
// joined file name, from which the input and results names follow, with a dialog when no name is
// given. The input is then read, checked and searched, and the outcome goes to the results file,
// the optional report files and the console. Stops travel as exceptions: an input error ends with
// status 2, a fatal stop with status 1, and others are passed on after the console is flushed.
// Hooks on the console and the results file refer to local variables, so the order of declaration
// and clearing matters.
constexpr std::size_t kCommandLineLength = 80;

const char* const kUsage[] = {
    "Usage: magnolite [options] [NAME[.sat]]",
    "",
    "Finds the multiple cell or the propagation vector k that indexes the extra peaks of a",
    "powder pattern. Reads NAME.sat, writes the results to NAME.sup beside it. Without NAME,",
    "asks for the observation file.",
    "",
    "Options:",
    "  --no-wait      do not wait for Enter (for scripts)",
    "  --threads N    worker threads for the searches (default: all cores)",
    "  --report       also write NAME.html, a page with tables and plots",
    "  --json         also write NAME.json, the problem and the results for programs",
    "  --fom          k search: also list the distinct vectors ranked by figure of merit,",
    "                 refined and named, in NAME.sup and on the console (the whole zone",
    "                 where the metric needs it, as with --full-zone)",
    "  --full-zone    k search on a primitive cell: scan the whole zone (half of one axis),",
    "                 not half of every axis (needed for monoclinic and triclinic metrics)",
    "  --max-unexplained N",
    "                 accept a solution that leaves at most N peaks without a calculated",
    "                 position (each counts as fitted at its tolerance); needs 2*N < NOBS",
    "  --omit I[,J...]",
    "                 leave the observations numbered I, J, ... out of the search",
    "  --zero DEG     2theta data: take the zero offset DEG off every observed 2theta",
    "  -h, --help     show this help and exit",
    "  --version      show the version and exit",
    "",
    "Exit status: 0 normal end, 1 the run was stopped by an error message,",
    "2 an input record or an option that cannot be read.",
};

// When `error` is not empty, the parse broke off there and the other fields are incomplete.
struct Arguments {
  RunOptions options;
  std::string joined;  // the remaining arguments joined by single blanks
  bool help = false, version = false;
  std::string error;
};

// The value of an option given as "--name value" or "--name=value"; "" when missing.
bool option_value(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                  std::string& value) {
  const std::string& s = args[i];
  // The separate form consumes the next argument by moving the caller's index: "--threads 4"
  // leaves `i` on "4". As the last argument the option yields an empty value, which the callers
  // reject.
  if (s == name) {
    value = i + 1 < args.size() ? args[++i] : std::string();
    return true;
  }
  // The character after the name must be '=', so "--omit=2" matches and "--omitted=2" does not.
  if (s.size() > name.size() && s.compare(0, name.size(), name) == 0 && s[name.size()] == '=') {
    value = s.substr(name.size() + 1);
    return true;
  }
  return false;
}

// The whole text must be used up: "4x", " 4", "+4" and an empty value fail, as does a number too
// large for int. A minus sign is accepted, so callers check the range themselves.
bool whole_number(const std::string& value, int& n) {
  const char* const end = value.data() + value.size();
  auto [last, ec] = std::from_chars(value.data(), end, n);
  return ec == std::errc() && last == end && !value.empty();
}

// "I[,J...]": observation numbers from 1, separated by commas.
bool number_list(const std::string& value, std::vector<int>& numbers) {
  numbers.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    int n = 0;
    // Without a further comma the count passed to substr is huge and is cut at the end of the
    // text. An empty piece, as in "2,,5", fails the whole list.
    if (!whole_number(value.substr(start, comma - start), n)) return false;
    numbers.push_back(n);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Reads from left to right and returns at the first bad value. When an option is repeated, the
// last one counts.
Arguments parse_arguments(const std::vector<std::string>& args) {
  Arguments a;
  // Recognised only as the sole argument. The loop below also adds the word to `joined`, which
  // does no harm because run_program returns before it uses that text.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) a.help = true;
  if (args.size() == 1 && args[0] == "--version") a.version = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--no-wait") {
      a.options.no_wait = true;
    } else if (s == "--report") {
      a.options.report = true;
    } else if (s == "--json") {
      a.options.json = true;
    } else if (s == "--fom") {
      a.options.fom = true;
    } else if (s == "--full-zone") {
      // `value` stays in scope for the later branches of this chain, which reuse it.
      a.options.full_zone = true;
    } else if (std::string value; option_value(args, i, "--max-unexplained", value)) {
      int n = 0;
      if (!whole_number(value, n) || n < 0 || n > max_obs) {
        a.error = "magnolite: --max-unexplained takes a whole number from 0 to " +
                  std::to_string(max_obs) + ", got \"" + value + "\"";
        return a;
      }
      a.options.max_unexplained = n;
    } else if (option_value(args, i, "--omit", value)) {
      if (!number_list(value, a.options.omit)) {
        a.error =
            "magnolite: --omit takes observation numbers separated by commas (as 2,5), got \"" +
            value + "\"";
        return a;
      }
    } else if (option_value(args, i, "--zero", value)) {
      float zero = 0;
      const char* const end = value.data() + value.size();
      auto [last, ec] = numbers::parse(value.data(), end, zero);
      // Infinity and NaN are refused too, since the offset enters every 2theta.
      if (value.empty() || ec != std::errc() || last != end || !std::isfinite(zero)) {
        a.error = "magnolite: --zero takes an offset in degrees 2theta, got \"" + value + "\"";
        return a;
      }
      a.options.zero_offset = zero;
    } else if (option_value(args, i, "--threads", value)) {
      int n = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > 1024) {
        a.error = "magnolite: --threads takes a whole number from 1 to 1024, got \"" + value + "\"";
        return a;
      }
      a.options.threads = n;
    } else {
      // A name that the shell split at blanks is put together again: "my" and "data.sat" become
      // "my data.sat". Words that match no option land here as well.
      if (!a.joined.empty()) a.joined += ' ';
      a.joined += s;
    }
  }
  return a;
}

// The text may have at most 41 characters, since the subtraction is unsigned. A text of 27 gets 7
// blanks on the left; the resize then fills the line to column 45 before the closing star.
std::string framed(std::string_view text) {  // "   *" + centred text + "*", 46 columns
  const std::size_t inner = 41;
  const std::size_t left = (inner - text.size()) / 2;
  std::string line = "   *" + std::string(left, ' ') + std::string(text);
  line.resize(45, ' ');
  return line + "*";
}

void show_banner(Console& console) {
  const std::string stars = "   " + std::string(43, '*');
  console.mess(stars);
  console.mess("   *            PROGRAM MAGNOLITE            *");
  console.mess(stars);
  console.mess(framed("by the Magnolite developers"));
  console.mess(framed(std::string("Version ") + kVersion + ", " + kVersionDate));
}

// Each unit is a sixtieth of the one before: 7200 seconds print as 120.00 minutes and 2.00 hours.
void show_cpu_time(Console& console, float t_start, float t_end) {
  static const Layout kTime("(A,F14.2)");
  const float cpu_seconds = t_end - t_start;
  const float cpu_minutes = cpu_seconds * 0.016666668f;
  const float cpu_hours = cpu_minutes * 0.016666668f;
  // Shared because the block is printed twice, with different blank lines around it.
  auto time_lines = [&] {
    console.mess(kTime.line({"             CPU-seconds: ", cpu_seconds}));
    console.mess(kTime.line({"             CPU-minutes: ", cpu_minutes}));
    console.mess(kTime.line({"             CPU-hours  : ", cpu_hours}));
  };
  console.mess("                  Total CPU-Time");
  time_lines();
  console.mess("");
  console.mess("                  Total CPU-Time");
  console.mess("");
  time_lines();
  console.mess("");
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Compares device and inode, so two names for one file are recognised through links too. False
// when either file does not exist, the usual case for a new results file.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Closes a file descriptor when the run ends, however it ends.
struct FdCloser {
  // Negative means there is nothing to close.
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

int run_program(const std::vector<std::string>& args, ConsoleKit& kit, Clock& clock,
                const Environment& env) {
  const Arguments arguments = parse_arguments(args);
  if (!arguments.error.empty()) {
    env.error_line(arguments.error);
    return 2;
  }
  // Answered before the window, the banner and any file are touched.
  if (arguments.help || arguments.version) {
    if (arguments.help) {
      for (const char* line : kUsage) kit.write_scroll_line(0, line);
    } else {
      kit.write_scroll_line(0, std::string("magnolite ") + kVersion + " (" + kVersionDate + ")");
    }
    kit.flush();
    return 0;
  }

  Run run;
  run.options = arguments.options;
  Console console(kit, run.options.no_wait);
  // Only the first 80 characters of the joined arguments are used as the name.
  const std::string command_line = arguments.joined.substr(0, kCommandLineLength);

  const int font = kit.select_font("courier", 8);
  console.main_window = kit.create_main_window({"Magnolite", 0.2f, 0.04f, 0.6f, 0.45f, font});
  show_banner(console);

  // Supplies the dialog's starting directory. It is written back only when a run gets past its
  // final wait, so a fatal stop, an input error or a signal leaves the stored settings alone.
  RememberedDirectory remembered = read_last_directory(env.getenv("VERIDANE"));

  try {
    FileNames names;
    if (command_line.find_first_not_of(' ') != std::string::npos) {
      names = names_from_command_line(command_line);
    } else {
      std::string chosen;
      // After a cancel `names` stays empty, and the check for a regular file below ends the run.
      if (kit.get_open_file_name(chosen, "Select input Magnolite file:", remembered.input_dir,
                                 {"Input Magnolite files", "*.sat; *.pic"})) {
        get_name_directory(chosen, chosen, remembered.input_dir);
        names = names_from_dialog(chosen);
      }
    }
    run.files.input_file = names.input_file;
    run.files.results_file = names.results_file;

    std::ifstream in;
    // The check for a regular file comes first because some platforms let a stream open a
    // directory.
    if (is_regular_file(names.input_file)) in.open(names.input_file);
    if (!in.is_open()) {
      console.fatal_stop(
          " => Warning! ... File: " + names.input_file + " not found! ... press <enter> to close",
          {.message = names.input_file + " not found", .file = names.input_file});
    }
    // Has to precede the open below, whose O_TRUNC would empty the observations. The dialog can
    // lead here: choosing "a.sup" gives "a.sup" as the results name too.
    if (same_file(names.input_file, names.results_file)) {
      console.fatal_stop(" => Error! ... File: " + names.results_file +
                             " is the observation file itself! ... press <enter> to close",
                         {.message = names.results_file + " is the observation file itself",
                          .file = names.results_file});
    }
    // Declared before `unit_out`, so the descriptor is closed only after that writer has been
    // destroyed.
    FdCloser results_fd{
        ::open(names.results_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (results_fd.fd < 0) {
      console.fatal_stop(
          " => Error! ... File: " + names.results_file +
              " cannot be created! ... press <enter> to close",
          {.message = names.results_file + " cannot be created", .file = names.results_file});
    }
    TextOut unit_out(results_fd.fd);
    ObservationFile unit_in(in, names.input_file);
    // The first failed write of the results file ends the run; the success line never follows.
    const std::string cannot_write = " => Error! ... File: " + names.results_file +
                                     " cannot be written! ... press <enter> to close";
    unit_out.set_on_failure([&console, &cannot_write, &names] {
      console.fatal_stop(cannot_write, {.message = names.results_file + " cannot be written",
                                        .file = names.results_file});
    });
    // A stop inside a search still leaves its page (e.g. "no solution") before the Enter wait.
    ReportFiles reports(run.options.report, run.options.json);
    bool report_failed = false;
    // Called after a finished search and also from the hook below. A failure in any call stays
    // recorded in `report_failed`, which later turns the exit status into 1.
    auto write_reports = [&] {
      for (const ReportFileLine& line :
           reports.write(run.files.input_file, run.files.results_file)) {
        console.mess(line.text);
        report_failed = report_failed || line.failed;
      }
    };
    // Results are flushed before the report files are written. The hook holds references to locals
    // of this block, so every way out replaces it with an empty one.
    console.set_before_wait([&unit_out, &write_reports] {
      unit_out.flush();
      write_reports();
    });

    SearchContext ctx(unit_out, console);
    ctx.threads = run.options.threads;
    ctx.stop = env.stop;
    ctx.progress = env.progress;
    ctx.literal_scan = run.options.literal_scan;
    // An answer supplied by the environment takes precedence over the question on standard input.
    ctx.change_tolerance =
        env.change_tolerance ? env.change_tolerance : tolerance_question_on_stdin(console);
    ctx.unexplained_hints = true;
    KSearchOptions k_options;
    // The candidate list is needed by the extra section, the JSON document and the page alike; the
    // section itself is written for --fom only.
    k_options.candidates = run.options.fom || run.options.json || run.options.report;
    k_options.fom_section = run.options.fom;
    k_options.full_zone = run.options.full_zone;
    k_options.full_zone_where_needed = run.options.fom;
    // What the page and the JSON document show beyond the results file.
    k_options.commensurate = run.options.report || run.options.json;
    k_options.r_map = run.options.report;
    k_options.satellite_positions = run.options.report;
    CellSearchOptions cell_options;
    cell_options.reflection_positions = run.options.report;

    try {
      const float t_start = clock.cpu_seconds();
      ObservationOptions observation_options;
      observation_options.zero_offset = run.options.zero_offset;
      observation_options.omit = run.options.omit;
      // Reading comes first because the checks need NOBS, Idat and the omitted flags. The limit on
      // unexplained peaks enters the record only after it has passed them.
      input_data(unit_in, unit_out, console, run.problem_record, observation_options);
      check_measured_data(run.options, run.problem_record, names.input_file);
      run.problem_record.max_unexplained = run.options.max_unexplained;
      write_measured_data_lines(run.options, run.problem_record, unit_out);
      // Comes before the search so that a stop inside it already has the problem for its page.
      reports.begin(run.problem_record);
      const SearchResult found = run_search(run.problem_record, ctx, k_options, cell_options);
      if (found.kind == SearchResult::Kind::cells) {
        const CellSearchOutcome& cells = found.outcome.cells;
        // Stored before stop_without_cell, so that the report written ahead of its Enter wait can
        // show this outcome.
        reports.set_outcome(cells);
        for (const std::string& line :
             hint_lines(run.problem_record, run.options, cells.searched.NOBS, cells.hints)) {
          env.error_line(line);
        }
        if (found.no_cell_solution()) stop_without_cell(console);
      } else if (found.kind == SearchResult::Kind::k) {
        const KSearchOutcome& k = found.outcome.k;
        for (const std::string& w : k.warnings) env.error_line("magnolite: warning: " + w);
        for (const std::string& line :
             hint_lines(run.problem_record, run.options, k.searched.NOBS, k.hints)) {
          env.error_line(line);
        }
        reports.set_outcome(k);
      }
      // Taken before the reports are written, so their cost is not part of the printed time.
      const float t_end = clock.cpu_seconds();
      write_reports();
      show_cpu_time(console, t_start, t_end);
      unit_out.flush();  // a failure ends the run here, before the line that says it is stored
    } catch (const InputError& e) {
      // Removes the failure callback first: a failed flush would otherwise start a fatal stop
      // inside this handler and replace the input error. Both outputs are then flushed ahead of
      // the diagnostic line.
      unit_out.set_on_failure({});
      unit_out.flush();
      kit.flush();
      console.set_before_wait({});
      env.error_line(e.what());
      return 2;
    }

    console.mess(" ==> Results stored in the " + names.results_file + " file" +
                 " ... press <enter> to close");
    console.wait_enter();
    console.set_before_wait({});
    check_stop(env.stop);  // a signal after the last check point still leaves the settings alone
    // The search itself went through, so the directory is remembered even though the status
    // reports the failed file.
    if (report_failed) {
      write_last_directory(remembered);
      kit.flush();
      return 1;
    }
  } catch (const FatalStop&) {
    // Unwinding has already destroyed the locals that the hook refers to, so it is cleared before
    // anything else uses the console.
    console.set_before_wait({});
    kit.flush();
    return 1;
  } catch (...) {
    // Takes in Interrupted among others: the hook is dropped, buffered lines go out, and the
    // caller receives the same exception.
    console.set_before_wait({});
    kit.flush();
    throw;
  }
  write_last_directory(remembered);
  kit.flush();
  return 0;
}

}  // namespace magnolite
