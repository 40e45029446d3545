// The page's calls for a measured pattern: the files it was given held in memory, the peaks
// extracted from them as magnolite-peaks extracts them, and the plot drawn again for a zoom, a
// peak moved by hand or a candidate's satellites.
#pragma once

#include <string>

#include "session.h"

namespace magnolite::web {

// The roles of the files: "pattern", "reference", "structure" (a CIF), "instrument".
// Holds `content`, named `name`, in that role; an empty name forgets the role's file.
Reply hold_pattern_file(const std::string& role, const std::string& name,
                        const std::string& content);

// Extracts the peaks of the held files with the options of magnolite-peaks given by name
// (bank, wavelength, exclude, range, zero, min_significance, cell, centring, space_group,
// geometry; a value as typed, empty when not given) and the peaks moved by hand ("overrides":
// lines "x class", class extra, basic or excluded).
//
// Status 0: "sat" holds the observation file (empty when no peak is extra), "fields" its fields
// for the form, "peaks" one line per peak ("x fwhm class in_sat"), "notes" what the run tells,
// "peaks_json" NAME.peaks.json, "name" the pattern's NAME, "s_max" the largest S (1/angstrom) the
// pattern reaches, and the plot as for plot_pattern.
// Status 1 or 2: "message" names the file, line or option at fault; "option" the option.
Reply extract_pattern(const Fields& options);

// The plot of the last extraction: "svg" and "frame" (x_lo, x_hi, px_left, px_right, width,
// height as "key=value" lines). `view` may hold "lo" and "hi", the x range shown, and "label", the
// candidate's; `satellites` has lines "S harmonic title" of its satellites (S in 1/angstrom as
// the search gives it, harmonic 0 or 1), drawn where the pattern puts them.
Reply plot_pattern(const Fields& view, const std::string& satellites);

}  // namespace magnolite::web
