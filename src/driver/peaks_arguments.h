// The command line of magnolite-peaks: from a measured pattern to the observation file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pattern/calibration.h"
#include "pattern/sat_output.h"

namespace magnolite {

struct PeaksOptions {
  std::string pattern;                        // the measured pattern
  std::string reference;                      // --reference: the same sample above its transition
  std::string structure;                      // --structure: the basic phase's CIF
  std::optional<std::array<double, 6>> cell;  // --cell a,b,c,alpha,beta,gamma (A, degrees)
  char centring = 0;                          // --centring P|I|F|C|R (A and B too); 0: not given
  std::string space_group;                    // --space-group SYMBOL
  std::string instrument;                     // --instrument FILE
  std::optional<double> wavelength;           // --wavelength, angstrom
  int bank = 1;                               // --bank N, from 1
  std::optional<std::pair<double, double>> range;  // --range LO:HI, the pattern's x unit
  std::vector<std::pair<double, double>> exclude;  // --exclude LO:HI[,LO:HI...]
  std::optional<double> zero;                      // --zero: degrees 2theta (or microseconds, TOF)
  std::optional<double> min_significance;          // --min-significance S (sigma)
  std::optional<double> d_min;                     // --d-min: extra peaks below this d are left out
  std::optional<Geometry> geometry;                // --geometry; unset: by the radiation
  std::string output;                              // -o NAME; "": the pattern's stem, here
  SearchKind kind = SearchKind::k;                 // --kind k|cell
  std::array<int, 3> max_multipliers = {3, 3, 3};  // --max-multipliers I,J,K (kind cell)
  bool force = false;   // --force: overwrite a NAME.sat of another program
  bool search = false;  // --search: run the search on NAME.sat at once
  int threads = 0;      // --threads N; 0: all cores
};

struct PeaksArguments {
  PeaksOptions options;
  bool help = false, version = false;
  std::string error;  // "magnolite-peaks: --bank takes ...": exit status 2
};

PeaksArguments parse_peaks_arguments(const std::vector<std::string>& args);

// The lines of --help.
const std::vector<std::string>& peaks_usage();

}  // namespace magnolite
