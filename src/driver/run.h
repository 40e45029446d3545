// The options of one run, owned by the driver: nothing below it sees them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "problem/problem_record.h"

namespace magnolite {

// How the messages name the options: as on the command line, or as the Python module's keywords.
enum class OptionNames { command_line, keywords };

// The most worker threads a run takes (--threads).
inline constexpr int max_run_threads = 1024;

// Every option of a run: what the command line sets, and what callers that run in memory choose
// besides (the search to run, how to scan, the names the documents give).
struct RunOptions {
  bool no_wait = false;       // --no-wait: skip every Enter wait
  int threads = 0;            // --threads N (1 to max_run_threads): 0 for all cores
  bool report = false;        // --report: the page (NAME.html), and what it needs computed
  bool json = false;          // --json: the JSON document (NAME.json), and what it needs computed
  bool literal_scan = false;  // the plain loops of the searches, point by point (tests compare)
  bool fom = false;           // --fom: k search, the section of distinct candidates by merit
  bool full_zone = false;     // --full-zone: k search, the whole zone on a primitive lattice
  // Measured data
  int max_unexplained = 0;           // --max-unexplained: peaks a solution may leave unexplained
  std::vector<int> omit;             // --omit: observations left out of the search, from 1
  std::optional<float> zero_offset;  // --zero: degrees 2theta, taken off every observed 2theta
  // --pattern NAME.peaks.json: the page draws the first candidates (or the best cell) on the
  // measured pattern magnolite-peaks wrote that file for; sets report.
  std::string pattern_file;

  // Beyond the command line:
  // The search to run whatever the record's Kvt says (0 multiple cell, 1 propagation vector);
  // the echo keeps the Kvt read.
  std::optional<int> kvt;
  // k search: the whole zone only where half of each axis can miss every image of k (--fom sets
  // it as well).
  bool full_zone_where_needed = false;
  // k search: list at most this many accepted vectors in the results file (0: every one).
  std::int64_t k_max_listed = 0;
  bool k_line_scan = false;  // k search by grid lines only, no box search (benchmarks)
  // With json or report, the satellites of the best k and of the first candidates are listed up
  // to this S (1/angstrom), the top of the measured pattern drawn; none: the problem's smax. With
  // report, the page's best cell gets its reflections up to it too.
  std::optional<float> satellite_s_max;
  // The observation file and the results file as the JSON document and the page name them;
  // empty names are written as null.
  std::string input_file, results_file;
  OptionNames option_names = OptionNames::command_line;  // how messages name the options
};

}  // namespace magnolite
