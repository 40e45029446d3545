// PLACEHOLDER
#include "driver/driver.h"
namespace magnolite {
int run_program(const std::vector<std::string>&, ConsoleKit&, Clock&, const Environment&) { return 0; }
}  // namespace magnolite
