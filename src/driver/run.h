// The state of one run, owned by the driver: the options, the files and the problem as read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "problem/problem_record.h"

namespace magnolite {

struct RunOptions {
  bool no_wait = false;       // skip every Enter wait
  int threads = 0;            // 0: all cores
  bool report = false;        // also write NAME.html
  bool json = false;          // also write NAME.json
  bool literal_scan = false;  // the plain loops of the searches, point by point (tests compare)
  bool fom = false;           // k search: the section of distinct candidates by figure of merit
  bool full_zone = false;     // k search: the whole zone on a primitive lattice
  // Measured data
  int max_unexplained = 0;           // peaks a solution may leave without a calculated position
  std::vector<int> omit;             // observations left out of the search, numbers from 1
  std::optional<float> zero_offset;  // degrees 2theta, taken off every observed 2theta
};

struct RunFiles {
  std::string input_file;
  std::string results_file;
};

struct Run {
  ProblemRecord problem_record;  // as read; the searches work on copies
  RunFiles files;
  RunOptions options;
};

}  // namespace magnolite
