// Instrument parameter files: GSAS-II .instprm (key:value lines) and the GSAS .prm/.inst/.ins
// fixed-column INS records.
#pragma once

#include <string>
#include <string_view>

#include "pattern/pattern.h"

namespace magnolite {

// Both formats give the Gaussian Caglioti terms U, V, W as the Gaussian's variance sigma^2 in
// centidegrees^2, and the Lorentzian X, Y as its FWHM in centidegrees. Checked against the
// bundled measured patterns (examples/measured): with sigma^2 the widths implied at 40-120 degrees
// match the half-height widths seen to about 10 % (HB-2A 0.33-0.50 degrees predicted for
// 0.36-0.50 seen; D1B 0.23-0.31 for 0.26-0.32), while taken as FWHM^2 they come out 2.5 to 3
// times too narrow.
// Instrument holds FWHM^2 in degrees^2: FWHM = sqrt(8 ln 2) sigma.
double fwhm_sq_of_variance_centideg(double variance_centideg_sq);

// Reads bank `bank` (0: the first) of a GSAS-II .instprm text:
// - `key:value` lines; '#' lines are comments, and `#Bank N` lines start the sections of
//   several banks (lines before the first apply to all); a file without them serves any bank;
// - Type PXC / PNC (X-ray / neutron, constant wavelength), PNT (neutron time of flight), ...;
// - Lam, or Lam1 and Lam2 (angstrom); Zero: degrees 2theta, microseconds for time of flight. The
//   bundled HB-2A pattern cannot tell degrees from centidegrees (its -0.0096 is far below the
//   0.05 degree step either way); degrees, because -0.0096 centidegrees (1e-4 degrees) is not a
//   value a refinement reports, while -0.0096 degrees is;
// - U V W (centidegrees^2, variance) and X Y (centidegrees); difC difA difB.
Instrument read_instprm(std::string_view bytes, const std::string& file, int bank = 0);

// Reads bank `bank` (0: the first with an ICONS record) of a GSAS instrument text: records
// `INS  n NAME values`, the bank in columns 4-6 (blank for the whole file) and the name from
// column 7, touching the bank number or not (`INS  1PRCF11`):
// - `INS   HTYPE  PNCR`: radiation (second letter X or N) and time of flight (third letter T);
// - `INS  n ICONS`: lambda 1, lambda 2 (0: one wavelength), zero in centidegrees; for time of
//   flight DIFC, DIFA, ZERO (microseconds);
// - `INS  n PRCF1  type nterms cutoff`, then `INS  n PRCF11` ... four terms each: for the constant
//   wavelength functions 1 to 4 the first three are GU GV GW (centidegrees^2, variance), and the
//   Lorentzian LX LY are terms 4 and 5 (function 2) or 5 and 6 (function 3), LX term 5 (function
//   4).
Instrument read_gsas_prm(std::string_view bytes, const std::string& file, int bank = 0);

// Reads the instrument file at `path`, by its extension (.instprm; .prm .inst .ins .iprm, any
// case) or else by its contents. Throws InputError naming the file and the line it cannot read.
Instrument read_instrument(const std::string& path, int bank = 0);
// The same for contents already in memory; `path` names them in messages and gives the extension.
Instrument read_instrument_text(std::string_view bytes, const std::string& path, int bank = 0);

}  // namespace magnolite
