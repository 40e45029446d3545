// magnolite-peaks: from a measured powder pattern to the observation file of magnolite.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "console/interrupt.h"
#include "console/progress_meter.h"
#include "driver/peaks_program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  magnolite::install_interrupt_handlers();
  magnolite::TerminalProgress meter;
  magnolite::PeaksEnvironment env;
  env.out_line = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  env.error_line = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  env.stop = &magnolite::process_stop_token();
  // Descriptor 2 is standard error, the stream error_line also writes to.
  if (::isatty(2)) env.progress = &meter;
  try {
    return magnolite::run_peaks_program(args, env);
  } catch (const magnolite::Interrupted& e) {
    // Death by a signal skips the stdio cleanup of a normal exit, so buffered lines would be lost
    // without this flush.
    std::fflush(stdout);
    // With the default action restored, the raise ends the process as killed by that signal, which
    // a calling shell can tell from an ordinary exit.
    std::signal(e.signal, SIG_DFL);
    std::raise(e.signal);
    return 128 + e.signal;
  }
}
