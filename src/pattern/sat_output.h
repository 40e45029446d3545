// The observation file made from the extra peaks: its problem record and its text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pattern/basic_phase.h"
#include "pattern/peak_classes.h"
#include "problem/problem_record.h"

namespace magnolite {

enum class SearchKind { k, cell };  // Kvt 1 (propagation vector) or 0 (multiple cell)

struct SatOptions {
  SearchKind kind = SearchKind::k;
  std::array<int, 3> max_multipliers{3, 3, 3};  // M1 of a multiple-cell search
  std::optional<double> d_min;                  // angstrom: extra peaks below it are left out
  std::string pattern_file;                     // named in the title and the comment
  int Nsol = 10;                                // solutions retained
};

constexpr float sat_r_max = 30;  // K5: percent
// Angstrom, for d* data (Idat 2); smaller when an observation's d* exceeds 2 1/angstrom.
constexpr float tof_nominal_wavelength = 0.5f;

struct SatOutput {
  ProblemRecord record;
  ExtraSelection selection;
  double tolerance_x = 0;  // the tolerance in the pattern's x unit, before conversion
  SearchLattice lattice;
  std::vector<std::string> comments;  // written after the title, each after "! "
};

// The first comment line of every observation file this program writes; what it checks before
// overwriting one.
constexpr const char* sat_writer_mark = "! Written by magnolite-peaks";

// The problem for the chosen extra peaks (marks them in_sat), or nothing when there is no extra
// peak to write. The cell is the search lattice's scaled by the refined cell scale; 2theta
// observations are corrected for the zero and displacement (Idat 1); time of flight gives d*
// (Idat 2) at a nominal wavelength. The tolerance is rounded up to a multiple of 0.0001 degree
// or 0.000001 1/angstrom, and is at least that step.
std::optional<SatOutput> observation_problem(std::vector<ClassifiedPeak>& peaks,
                                             const BasicPhase& phase,
                                             const Calibration& calibration, const Instrument& inst,
                                             const SatOptions& options);

// The text of NAME.sat: the project's writer, with the comment lines after the title.
std::string observation_text(const SatOutput& sat);

// True when `text` is an observation file this program wrote (its second line is the mark).
bool written_by_this_program(const std::string& text);

}  // namespace magnolite
