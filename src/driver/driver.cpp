// The program driver.
#include "driver/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "console/console.h"
#include "driver/arguments.h"
#include "driver/file_names.h"
#include "driver/measured_pattern.h"
#include "driver/pattern_figures.h"
#include "driver/session.h"
#include "driver/settings.h"
#include "driver/tolerance_question.h"
#include "io/layout.h"
#include "io/reader.h"
#include "pattern/basic_phase.h"
#include "report/report_files.h"
#include "version.h"

namespace magnolite {

namespace {

// Only the name from the command line is cut to this length; a name chosen in the dialog is not.
constexpr std::size_t kCommandLineLength = 80;

const char* const kProgramUsage[] = {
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
    "  --pattern NAME.peaks.json",
    "                 draw the first candidates on the measured pattern that magnolite-peaks",
    "                 wrote NAME.peaks.json for, in NAME.html (sets --report)",
    "  -h, --help     show this help and exit",
    "  --version      show the version and exit",
    "",
    "Exit status: 0 normal end, 1 the run was stopped by an error message,",
    "2 an input record or an option that cannot be read.",
};

// The text may have at most 41 characters, since the subtraction below is unsigned. For 27
// characters, left is (41 - 27) / 2 = 7; 4 + 7 + 27 = 38 characters are then padded to 45, and the
// closing star is column 46. With an odd remainder the extra blank goes to the right.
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

// --pattern: reads the measured pattern, lists the satellites to its end and has the page draw
// the candidates on it. A file that cannot be read is said on the console and the run goes on
// without the drawing (false: the run ends with status 1).
bool draw_on_pattern(RunOptions& options, ReportFiles& reports, Console& console) {
  std::shared_ptr<const MeasuredPattern> measured;
  try {
    measured = std::make_shared<const MeasuredPattern>(read_measured_pattern(options.pattern_file));
  } catch (const InputError& e) {
    // Only the two exceptions that tell of unusable content are turned into a console line;
    // anything else goes up to the handlers of run_program.
    console.mess(" => Error! ... " + located_message(e.reason) +
                 " ... the page is written without the pattern");
    return false;
  } catch (const PhaseError& e) {
    console.mess(" => Error! ... " + std::string(e.what()) +
                 " ... the page is written without the pattern");
    return false;
  }
  // Has to be set before run_in_memory, which receives these options. The value is 0 when neither
  // end of the pattern gives a usable d.
  options.satellite_s_max = pattern_top_s(*measured);
  // The function holds its own share of the pattern, so the data stay alive after this function
  // returns and until `reports` drops it.
  reports.set_figures(
      [measured](const SearchOutcome& found) { return pattern_figures(*measured, found); });
  return true;
}

// The factor is 1/60 in single precision, applied twice: 180 seconds print as 3.00 minutes and
// 0.05 hours. Both blocks below print the same three figures.
void show_cpu_time(Console& console, float t_start, float t_end) {
  static const Layout kTime("(A,F14.2)");
  const float cpu_seconds = t_end - t_start;
  const float cpu_minutes = cpu_seconds * 0.016666668f;
  const float cpu_hours = cpu_minutes * 0.016666668f;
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

// stat follows links, so a link to a regular file passes. A missing path, a directory or a pipe
// gives false; opening a pipe to read could otherwise wait for a writer.
bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Device and inode are compared instead of names, so another spelling of the path, a symbolic link
// or a hard link is recognised too. When either file does not exist the answer is false, the usual
// case for results that are not written yet.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Closes a file descriptor when the run ends, however it ends.
struct FdCloser {
  // A negative value means that nothing is open, as after a failed open, and the destructor then
  // does nothing.
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

int run_program(const std::vector<std::string>& args, ConsoleKit& kit, Clock& clock,
                const Environment& env) {
  const Arguments arguments = parse_arguments(args);
  if (arguments.error) {
    // A bad option ends the run before the window, the banner or any file exists.
    env.error_line(option_error_line(*arguments.error));
    return 2;
  }
  if (arguments.help || arguments.version) {
    if (arguments.help) {
      for (const char* line : kProgramUsage) kit.write_scroll_line(0, line);
    } else {
      kit.write_scroll_line(0, std::string("magnolite ") + kVersion + " (" + kVersionDate + ")");
    }
    kit.flush();
    return 0;
  }

  RunOptions options = arguments.options;
  Console console(kit, options.no_wait);
  const std::string command_line = arguments.joined.substr(0, kCommandLineLength);

  const int font = kit.select_font("courier", 8);
  console.main_window = kit.create_main_window({"Magnolite", 0.2f, 0.04f, 0.6f, 0.45f, font});
  show_banner(console);

  // Read now for the dialog, but written back only near the end, so a run that stops early leaves
  // the stored directory as it was.
  RememberedDirectory remembered = read_last_directory(env.getenv("VERIDANE"));

  try {
    FileNames names;
    // A command line of blanks alone counts as none and leads to the dialog.
    if (command_line.find_first_not_of(' ') != std::string::npos) {
      names = names_from_command_line(command_line);
    } else {
      std::string chosen;
      // When no file is chosen, `names` stays empty. The empty input name then fails
      // is_regular_file, and the run ends with the "not found" message.
      if (kit.get_open_file_name(chosen, "Select input Magnolite file:", remembered.input_dir,
                                 {"Input Magnolite files", "*.sat; *.pic"})) {
        get_name_directory(chosen, chosen, remembered.input_dir);
        names = names_from_dialog(chosen);
      }
    }
    options.input_file = names.input_file;
    options.results_file = names.results_file;

    std::ifstream in;
    if (is_regular_file(names.input_file)) in.open(names.input_file);
    if (!in.is_open()) {
      console.fatal_stop(
          " => Warning! ... File: " + names.input_file + " not found! ... press <enter> to close",
          {.message = names.input_file + " not found", .file = names.input_file});
    }
    // Must come before the open below: O_TRUNC would empty the observation file before a single
    // record was read.
    if (same_file(names.input_file, names.results_file)) {
      console.fatal_stop(" => Error! ... File: " + names.results_file +
                             " is the observation file itself! ... press <enter> to close",
                         {.message = names.results_file + " is the observation file itself",
                          .file = names.results_file});
    }
    // Declared before unit_out and therefore destroyed after it, so the descriptor is still open
    // while unit_out is torn down. O_TRUNC drops the results of an earlier run, and the umask
    // narrows the mode 0666.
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
    ReportFiles reports(options.report, options.json);
    bool report_failed = false;
    // May run several times in one run. The flag is only ever raised here, so a later write that
    // succeeds does not hide an earlier failure, nor one from draw_on_pattern.
    auto write_reports = [&] {
      for (const ReportFileLine& line : reports.write(options.input_file, options.results_file)) {
        console.mess(line.text);
        report_failed = report_failed || line.failed;
      }
    };

    // This assigns the flag instead of adding to it, so it has to stand before the first call of
    // write_reports.
    if (!options.pattern_file.empty()) report_failed = !draw_on_pattern(options, reports, console);

    RunHooks hooks;
    hooks.progress = env.progress;
    hooks.stop = env.stop;
    hooks.error_line = env.error_line;
    hooks.console = &console;
    hooks.results = &unit_out;
    hooks.reports = &reports;
    hooks.ask_tolerance = tolerance_question_on_stdin(console);
    // The hook gets a copy of the lambda, but its captures are references, so a failure during a
    // wait inside the run sets the same report_failed that is tested below.
    hooks.before_wait = write_reports;
    // Taken after the files are opened and the measured pattern is read, so the CPU time covers
    // the run itself.
    const float t_start = clock.cpu_seconds();
    const RunOutcome outcome = run_in_memory(unit_in, options, hooks);
    if (outcome.status == RunOutcome::stopped) {
      kit.flush();
      return 1;
    }
    if (outcome.status == RunOutcome::input_error) {
      // The failure handler is taken off first. Otherwise a failed write in this flush would go
      // through fatal_stop, and the run would end with status 1 instead of 2.
      unit_out.set_on_failure({});
      unit_out.flush();
      kit.flush();
      return 2;
    }
    // The hook refers to locals of this try block, so it must not outlive them in use: the normal
    // path clears it after the last wait, and both catch blocks clear it before anything else.
    console.set_before_wait([&unit_out, &write_reports] {
      unit_out.flush();
      write_reports();
    });
    // Taken before the reports are written, so their cost is not in the printed time.
    const float t_end = clock.cpu_seconds();
    write_reports();
    show_cpu_time(console, t_start, t_end);
    unit_out.flush();  // a failure ends the run here, before the line that says it is stored

    console.mess(" ==> Results stored in the " + names.results_file + " file" +
                 " ... press <enter> to close");
    console.wait_enter();
    console.set_before_wait({});
    check_stop(env.stop);  // a signal after the last check point still leaves the settings alone
    // The results file is complete at this point, so the directory is still remembered; only the
    // exit status tells that a report or the drawing failed.
    if (report_failed) {
      write_last_directory(remembered);
      kit.flush();
      return 1;
    }
  } catch (const FatalStop&) {
    console.set_before_wait({});
    kit.flush();
    return 1;
  } catch (...) {
    // Interrupted takes this way out, as does any other exception that is not FatalStop. Buffered
    // console lines are written, the remembered directory is not, and the caller gets the
    // exception unchanged.
    console.set_before_wait({});
    kit.flush();
    throw;
  }
  write_last_directory(remembered);
  kit.flush();
  return 0;
}

}  // namespace magnolite
