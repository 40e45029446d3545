// The state of one run, owned by the driver and passed to every step.
#pragma once

#include <string>

#include "console/progress_meter.h"
#include "input/observation_file.h"
#include "input/problem_record.h"
#include "input/text_out.h"
#include "search/search_outcome.h"

namespace magnolite {

struct RunOptions {
  bool no_wait = false;       // skip every Enter wait
  int threads = 0;            // 0: all cores
  bool report = false;        // also write NAME.html
  bool json = false;          // also write NAME.json
  bool literal_scan = false;  // the plain loops of the searches, point by point (tests compare)
};

struct RunFiles {
  std::string input_file;
  std::string results_file;
  ObservationFile* unit_in = nullptr;
  TextOut* unit_out = nullptr;
};

struct Run {
  ProblemRecord problem_record;
  RunFiles files;
  RunOptions options;
  SearchOutcome* outcome = nullptr;  // filled by the searches when a report is asked for
  WorkProgress* progress = nullptr;  // live indicator of long scans, when there is a terminal
};

}  // namespace magnolite
