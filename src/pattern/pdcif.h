// Powder patterns in CIF (pdCIF), read through gemmi's CIF parser.
#pragma once

#include <string>
#include <string_view>

#include "pattern/pattern.h"

namespace magnolite {

// Reads the `bank`-th data block holding a pattern (from 1; 0 for the first) of `bytes`, the
// contents of `file`:
// - x from _pd_meas_2theta_scan or _pd_proc_2theta_corrected (degrees), _pd_meas_time_of_flight
//   (microseconds), _pd_proc_d_spacing (angstrom), or, with none of these, the steps
//   _pd_meas_2theta_range_min, _max and _inc;
// - y from _pd_meas_counts_total, _pd_meas_intensity_total or _pd_proc_intensity_total, each value
//   with its su in parentheses ("1234(35)"); without one su is sqrt(max(y, 1));
// - every name also in its older spelling with a dot (_pd_meas.counts_total).
// x falling throughout (d-spacings of a 2theta scan) is turned round. Throws InputError naming
// the file and the line: the line of the fault for a CIF that cannot be parsed, the line of the
// loop (and the point's number) for a value that cannot be read.
Pattern read_pdcif(std::string_view bytes, const std::string& file, int bank = 0);

}  // namespace magnolite
