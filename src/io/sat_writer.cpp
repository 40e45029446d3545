// The observation file of a problem record.
#include "io/sat_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "io/numbers.h"

namespace magnolite {

namespace {

// Values separated by two blanks, after two leading ones, as the bundled examples are laid out.
class Line {
 public:
  // Each call adds one value and returns the line, so calls can be chained: 2 and then 0.5f give "
  // 2  0.5". Floats are written in their shortest form that reads back, so the reader gets the
  // same value.
  Line& operator<<(int i) { return add(std::to_string(i)); }
  Line& operator<<(float x) { return add(numbers::shortest_text(x)); }
  std::string str() const { return text_ + "\n"; }

 private:
  Line& add(const std::string& s) {
    text_ += "  ";
    text_ += s;
    return *this;
  }
  std::string text_;
};

// The '!' lines are comment records, which get_texte skips. M2 and M3 are found by position alone,
// so M3 can never be written without M2.
void multiple_cell_records(const ProblemRecord& p, std::string& s) {
  s += "! M1: maximum multipliers of a, b, c\n";
  s += (Line() << p.IaMax << p.IbMax << p.IcMax).str();
  if (!has_trial_records(p)) return;
  s += "! M2: random trial cells, crystal system\n";
  s += (Line() << p.n_cell_trials << p.crystal_system).str();
  if (!has_trial_ranges(p)) return;  // the reader then takes the given cell alone
  s += "! M3: half-widths of the ranges of a, b, c, alpha, beta, gamma\n";
  Line widths;
  for (int j = 0; j < 6; ++j) widths << range_half_width(p.cell[j], p.cell_min[j], p.cell_max[j]);
  s += widths.str();
}

// The fields stand in the order in which read_k_records takes them, and K3 and K4 hang on the same
// flag test as there.
void k_records(const ProblemRecord& p, std::string& s) {
  s += "! K1: lattice (1 P, 2 R, 3 F, 4 I, 5 C), harmonic index\n";
  s += (Line() << p.lattice << p.harmonic_index).str();
  s += "! K2: k//axis  kx=ky  kz=0  ky=kz  kx=0  kx=kz  ky=0  ranges-given\n";
  s += (Line() << p.k_axis << p.kx_eq_ky << p.kz_zero << p.ky_eq_kz << p.kx_zero << p.kx_eq_kz
               << p.ky_zero << p.k_ranges_given)
           .str();
  if (p.k_ranges_given != 0) {
    s += "! K3: kx from, to   ky from, to   kz from, to\n";
    s += (Line() << p.Kxmin << p.Kxmax << p.Kymin << p.Kymax << p.Kzmin << p.Kzmax).str();
    s += "! K4: divisions of each range\n";
    s += (Line() << p.ndiv_x << p.ndiv_y << p.ndiv_z).str();
  }
  s += "! K5: largest R-factor (percent) of a vector to be listed\n";
  s += (Line() << p.r_max).str();
}

}  // namespace

// Limits that are all zero mean that no ranges were given.
bool has_trial_ranges(const ProblemRecord& p) {
  return p.cell_min != std::array<float, 6>{} || p.cell_max != std::array<float, 6>{};
}

// Ranges alone are enough to require M2, because the reader comes to M3 through it.
bool has_trial_records(const ProblemRecord& p) {
  return has_trial_ranges(p) || p.n_cell_trials > 1 || p.crystal_system != 0;
}

// Finds the d for which the reader's cell - d and cell + d give back both limits to the last bit,
// hence the exact comparisons. For 5 with 4.75 and 5.25 the first guess, 0.25, fits at once.
// Limits that are not symmetric about the cell have no such d, and the guess from the upper limit
// is returned.
float range_half_width(float cell, float low, float high) {
  const float guess = high - cell;
  float below = guess, above = guess;
  // The subtraction is exact near the cell; a few steps either way cover the rest.
  for (int step = 0; step < 8; ++step) {
    for (const float d : {above, below}) {
      if (cell - d == low && cell + d == high) return d;
    }
    // HUGE_VALF keeps the call in float; a double bound would step by double spacing, which is
    // lost on conversion back to float.
    above = std::nextafter(above, HUGE_VALF);
    below = std::nextafter(below, -HUGE_VALF);
  }
  return guess;
}

// Writes the records in the order read_input expects. The title line is written even when empty,
// because the reader takes the first line as the title whatever it holds; it also pads back the
// blanks trimmed here.
std::string observation_file_text(const ProblemRecord& p) {
  std::string title = p.title.substr(0, title_length);
  while (!title.empty() && title.back() == ' ') title.pop_back();
  std::string s = title + "\n";
  s += "! NOBS  tolerance  Nsol  Idat  Ind  Kvt\n";
  s += (Line() << p.NOBS << p.tolerance << p.Nsol << p.Idat << p.Ind << p.Kvt).str();
  s += "! a  b  c  alpha  beta  gamma  wavelength\n";
  Line cell;
  for (const float c : p.cell) cell << c;
  s += (cell << p.wavelength).str();
  s += p.Idat == 2 ? "! observed d* = 1/d of the extra peaks (1/angstrom)\n"
                   : "! observed 2theta of the extra peaks (degrees)\n";
  // The bound keeps the index inside obs_value whatever NOBS says. The values go out as read,
  // without the zero offset.
  for (int i = 0; i < std::min(p.NOBS, max_obs); ++i) s += (Line() << p.obs_value[i]).str();
  if (p.Kvt == 0) multiple_cell_records(p, s);
  if (p.Kvt == 1) k_records(p, s);
  return s;
}

}  // namespace magnolite
