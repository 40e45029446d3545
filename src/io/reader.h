// The observation reader: fills the problem record and echoes the problem to the results file.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "io/observation_file.h"
#include "io/text_out.h"
#include "problem/problem_record.h"

namespace magnolite {

// A record that must be read strictly (the records of the k search: lattice, conditions, ranges,
// divisions, largest R) holds a value it cannot read, or an option of the run does not fit the
// problem: the run ends at once, without the Enter wait. what() is the line for standard error,
// "magnolite: " and the located message of the reason (a strict record: the file, the line, the
// record and, as the reason's value, the record as read).
struct InputError : std::runtime_error {
  explicit InputError(StopReason why)
      : std::runtime_error("magnolite: " + located_message(why)), reason(std::move(why)) {}
  StopReason reason;
};

// Options of the run that change how the observations are taken, applied as they are read so that
// the echo shows them.
struct ObservationOptions {
  std::optional<float> zero_offset;  // --zero: degrees 2theta, taken off each 2theta (Idat 1)
  std::vector<int> omit;             // --omit: numbers from 1; those in 1..NOBS are marked
};

// Reads the whole observation file into `problem` (cleared first), writing the echo to `out`. Ends
// the run through console.fatal_stop on a missing record; what was read by then stays.
void input_data(ObservationFile& in, TextOut& out, Console& console, ProblemRecord& problem,
                const ObservationOptions& options = {});

// An observation file held in memory, read as input_data reads it, on a console without a terminal
// that keeps the lines it shows.
struct ProblemText {
  ProblemRecord record;
  std::string echo;                  // what the reading wrote to the results file
  std::vector<std::string> console;  // the console lines it showed
};

// Reads `text`; `name` is the file the messages name. Throws as input_data does: FatalStop (a
// missing record, an invalid observation...) or InputError (a strict record that cannot be read, an
// option that does not fit).
ProblemText read_problem_text(const std::string& text, const std::string& name,
                              const ObservationOptions& options = {});

// What the reader derives from NOBS, the tolerance, Idat, the wavelength, the zero offset and the
// observations: each observation's S, its tolerance on the S scale and its 2theta (less the zero
// offset), the expected maximum R-factor and smax. Ends the run (fatal_stop) at the first
// observation without a positive S or an angle.
void derive_observations(ProblemRecord& problem, Console& console);

// The echo of a problem whose records are all present: the results file lines and console lines
// input_data writes for it (for Kvt 1, the K records' echo that it writes as it reads them).
void echo_problem_record(const ProblemRecord& problem, TextOut& out, Console& console);

}  // namespace magnolite
