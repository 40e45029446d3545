// magnolite: finds the multiple cell or propagation vector that indexes extra powder peaks.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/interrupt.h"
#include "console/progress_meter.h"
#include "console/terminal_kit.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  magnolite::install_interrupt_handlers();
  magnolite::Environment env{
      [](const std::string& name) {
        const char* v = std::getenv(name.c_str());
        return std::string(v ? v : "");
      },
      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }};
  int sig = 0;
  int status = 0;
  {
    // The live indicator only where someone watches; standard output stays as it is. Made
    // before the kit, whose last flush may still erase it.
    magnolite::TerminalProgress meter;
    magnolite::TerminalKit kit(&magnolite::process_stop_token());
    magnolite::ProcessClock clock;
    env.stop = &magnolite::process_stop_token();
    if (::isatty(2)) {
      env.progress = &meter;
      if (::isatty(1)) kit.set_before_flush([&meter] { meter.erase(); });
    }
    try {
      status = magnolite::run_program(args, kit, clock, env);
    } catch (const magnolite::Interrupted& e) {
      sig = e.signal;  // files are flushed and closed by now
    }
  }
  if (sig != 0) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  return status;
}
