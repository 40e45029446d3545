// magnolite: finds the multiple cell or propagation vector that indexes extra powder peaks.
#include <cstdlib>
#include <string>
#include <vector>

#include "console/terminal_kit.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  magnolite::TerminalKit kit;
  magnolite::ProcessClock clock;
  magnolite::Environment env{[](const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return std::string(v ? v : "");
  }};
  return magnolite::run_program(args, kit, clock, env);
}
