// Whole runs of the program compared with expected files (GoogleTest reports the differences).
#pragma once

#include <string>

#include "support/program_run.h"

namespace magnolite::testing {

// Compares `actual` with tests/golden/<name>; on a difference, fails with the first differing
// line and a caret. UPDATE_GOLDEN=1 in the environment rewrites the file instead.
void expect_golden(const std::string& name, const std::string& actual);

}  // namespace magnolite::testing
