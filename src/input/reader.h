// The observation reader: fills the problem record and echoes the problem to the results file.
#pragma once

#include <stdexcept>
#include <string>

#include "console/console.h"
#include "driver/run.h"

namespace magnolite {

// A record that must be read strictly (K1 to K5) holds a value it cannot read: the run ends at
// once, without the Enter wait. The text names the file, the line, the record and the value.
struct InputError : std::runtime_error {
  explicit InputError(const std::string& text) : std::runtime_error(text) {}
};

// Reads the whole observation file from run.files.unit_in into run.problem_record, writing the
// echo to run.files.unit_out. Ends the run through console.fatal_stop on a missing record.
void input_data(Run& run, Console& console);

}  // namespace magnolite
