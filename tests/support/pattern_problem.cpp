/*
 * Draws seeded diffraction problems with a known propagation vector, writes them to disk as a
 * user's input files, and scores the peak analysis against the simulated truth. A drawn problem
 * carries its simulation options; the caller's simulation result goes with it into the writer,
 * which returns the options for a peaks run on those files. The outcome of that run is then
 * compared with the same simulation result, peak by peak, and its k with the true one. The random
 * draws come from one generator in a fixed order, so adding, removing or reordering a draw changes
 * what a seed produces from that point on.
 */
#include "support/pattern_problem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "driver/session.h"
#include "geometry/lattice.h"
#include "support/gen.h"
#include "support/k_problem_gen.h"

namespace magnolite::testing {

namespace {

namespace fs = std::filesystem;

enum class Family {
  cubic,
  tetragonal,
  orthorhombic,
  hexagonal,
  rhombohedral,
  monoclinic,
  triclinic
};

using K = std::array<double, 3>;

// One row of the table that problems are drawn from. `special` must not be empty, because the draw
// indexes it by its size, and `line` is multiplied by a single factor, so its zeros stay exact.
struct LatticeKind {
  const char* name;
  const char* space_group;  // one group of the lattice, with absences beyond the centring's few
  char centring;
  Family family;
  std::vector<K> special;  // points of the Brillouin zone met in practice, conventional axes
  K line;                  // a symmetry line: the direction of (0, 0, u) and the like
  // A primitive group of the lattice with glide or screw absences, where a k = 0 order shows
  // peaks at forbidden positions; none for a centred lattice, whose centring's absent positions
  // are the satellites of a vector in `special` (the anticentring vector), not of k = 0.
  const char* zero_group = nullptr;
};

constexpr double h = 0.5, t = 1.0 / 3;

// The position of a row is part of a seed's meaning: the draw picks by index below the table's
// size, so inserting or moving a row changes existing problems. Whole-number entries such as (1,
// 0, 0) for F are not k = 0 in disguise: its indices have mixed parity, which F centring forbids.
const std::vector<LatticeKind>& lattice_kinds() {
  static const std::vector<LatticeKind> kinds = {
      {"cP",
       "P m -3 m",
       'P',
       Family::cubic,
       {{0, 0, h}, {h, h, 0}, {h, h, h}},
       {0, 0, 1},
       "P a -3"},
      {"cF", "F m -3 m", 'F', Family::cubic, {{1, 0, 0}, {h, h, h}, {1, h, 0}}, {0, 0, 1}},
      {"cI", "I m -3 m", 'I', Family::cubic, {{0, 0, 1}, {h, h, h}, {h, h, 0}}, {0, 0, 1}},
      {"tP",
       "P 4/m m m",
       'P',
       Family::tetragonal,
       {{0, 0, h}, {h, h, 0}, {h, 0, 0}, {h, h, h}, {h, 0, h}},
       {0, 0, 1},
       "P 42/m n m"},
      {"tI", "I 4/m m m", 'I', Family::tetragonal, {{0, 0, 1}, {h, h, 0}, {h, h, h}}, {0, 0, 1}},
      {"oP",
       "P m m m",
       'P',
       Family::orthorhombic,
       {{h, 0, 0}, {0, h, 0}, {0, 0, h}, {h, h, 0}, {h, h, h}, {0, h, h}},
       {1, 0, 0},
       "P n m a"},
      {"oC",
       "C m m m",
       'C',
       Family::orthorhombic,
       {{1, 0, 0}, {0, 0, h}, {h, h, 0}, {1, 0, h}},
       {0, 0, 1}},
      {"oF", "F m m m", 'F', Family::orthorhombic, {{1, 0, 0}, {0, 0, 1}, {h, h, h}}, {0, 1, 0}},
      {"oI", "I m m m", 'I', Family::orthorhombic, {{1, 0, 0}, {0, 0, 1}, {h, 0, h}}, {0, 0, 1}},
      {"hP",
       "P 6/m m m",
       'P',
       Family::hexagonal,
       {{0, 0, h}, {t, t, 0}, {h, 0, 0}, {t, t, h}},
       {0, 0, 1},
       "P 63/m m c"},
      {"hR",
       "R -3 m:H",
       'R',
       Family::rhombohedral,
       {{0, 0, 1}, {0, 0, 1.5}, {h, 0, 1}, {0, h, 1}},
       {0, 0, 1}},
      {"mP",
       "P 1 2/m 1",
       'P',
       Family::monoclinic,
       {{h, 0, 0}, {0, h, 0}, {0, 0, h}, {h, 0, h}},
       {0, 1, 0},
       "P 1 21/c 1"},
      {"mC", "C 1 2/m 1", 'C', Family::monoclinic, {{1, 0, 0}, {0, 0, h}, {h, h, 0}}, {0, 1, 0}},
      {"aP",
       "P -1",
       'P',
       Family::triclinic,
       {{h, 0, 0}, {h, h, h}, {0, h, h}, {h, 0, h}},
       {0, 0, 1}},
  };
  return kinds;
}

// Angles that a family leaves free are drawn, the others are fixed exactly. The repeated len()
// calls sit in braced lists, which C++ evaluates left to right; as ordinary function arguments
// their order would be unspecified and a seed could give different cells.
std::array<double, 6> draw_cell(Gen& g, Family family) {
  auto len = [&g] { return static_cast<double>(g.uniform(3.5f, 9.5f)); };
  const double a = len();
  switch (family) {
    case Family::cubic:
      return {a, a, a, 90, 90, 90};
    case Family::tetragonal:
      return {a, a, len(), 90, 90, 90};
    case Family::hexagonal:
    case Family::rhombohedral:
      return {a, a, len() * (family == Family::rhombohedral ? 2 : 1), 90, 90, 120};
    case Family::orthorhombic: {
      std::array<double, 3> l{a, len(), len()};
      // Redraws until the lengths differ pairwise by at least 0.3, so an orthorhombic cell cannot
      // pass for a tetragonal one. l[1] is settled against l[0] first; a redrawn l[2] is tested
      // against both again.
      for (int i = 1; i < 3; ++i)
        while (std::fabs(l[i] - l[0]) < 0.3 || (i == 2 && std::fabs(l[2] - l[1]) < 0.3))
          l[i] = len();
      return {l[0], l[1], l[2], 90, 90, 90};
    }
    case Family::monoclinic:
      return {a, len(), len(), 90, g.uniform(95.0f, 118.0f), 90};
    case Family::triclinic:
      return {a,
              len(),
              len(),
              g.uniform(80.0f, 100.0f),
              g.uniform(80.0f, 100.0f),
              g.uniform(95.0f, 115.0f)};
  }
  return {a, a, a, 90, 90, 90};
}

// Gaussian width terms of the instrument file: the variance in centidegrees squared from the
// FWHM squared in degrees squared (FWHM^2 = 8 ln 2 variance).
double variance_centideg(double fwhm_sq_deg) { return fwhm_sq_deg * 1e4 / (8 * std::numbers::ln2); }

// Needs y and su to be at least as long as x, since x alone sets the number of rows.
void write_xye(const Pattern& p, const fs::path& path) {
  std::ofstream f(path);
  f << "# simulated pattern\n";
  char line[96];
  for (std::size_t i = 0; i < p.x.size(); ++i) {
    std::snprintf(line, sizeof line, "%.4f %.1f %.3f\n", p.x[i], p.y[i], p.su[i]);
    f << line;
  }
}

// The nearest true peak within half its FWHM, or none.
const SimPeak* true_peak_at(const std::vector<SimPeak>& peaks, double x) {
  // The window belongs to the true peak: with a FWHM of 0.2 it reaches less than 0.1 to either
  // side. On equal distances the earlier peak stays. The result points into `peaks`, and the
  // scoring compares such pointers by address, so the vector must not change meanwhile.
  const SimPeak* best = nullptr;
  for (const SimPeak& p : peaks)
    if (std::fabs(p.x - x) < 0.5 * p.fwhm && (!best || std::fabs(p.x - x) < std::fabs(best->x - x)))
      best = &p;
  return best;
}

}  // namespace

PatternProblem draw_pattern_problem(std::uint32_t seed, bool time_of_flight) {
  // Unsigned arithmetic wraps, and the multiplier is odd, so different 32-bit seeds still give
  // different generator seeds.
  Gen g(seed * 2654435761u + 17);
  const auto& kinds = lattice_kinds();
  const LatticeKind& kind =
      kinds[static_cast<std::size_t>(g.below(static_cast<int>(kinds.size())))];
  PatternProblem p;
  p.seed = seed;
  p.lattice = kind.name;
  p.centring = kind.centring;
  SimOptions& s = p.sim;
  s.seed = seed;
  s.space_group = kind.space_group;
  s.cell = draw_cell(g, kind.family);
  // k = 0 has extra peaks only where the lattice's centring makes positions absent.
  const double u = g.uniform();
  // One number u decides the kind. With a zero_group the shares are 15 % zero, 60 % special, 15 %
  // line and 10 % general; without one (the centred lattices and aP) a u of 0.1 falls through to
  // the next branch, making special 75 %.
  if (u < 0.15 && kind.zero_group) {
    s.space_group = kind.zero_group;
    s.k = {0, 0, 0};
    p.k_kind = "zero";
  } else if (u < 0.75) {
    s.k = kind.special[static_cast<std::size_t>(g.below(static_cast<int>(kind.special.size())))];
    p.k_kind = "special";
  } else if (u < 0.9) {
    // The factor runs from 0.1 to 0.4, which keeps the vector off the ends of the line at 0 and
    // 1/2; a uniform draw of 0.5 on (0, 0, 1) gives (0, 0, 0.25).
    const double v = 0.1 + 0.3 * g.uniform();
    s.k = {kind.line[0] * v, kind.line[1] * v, kind.line[2] * v};
    p.k_kind = "line";
  } else {
    s.k = {0.05 + 0.4 * g.uniform(), 0.05 + 0.4 * g.uniform(), 0.05 + 0.4 * g.uniform()};
    p.k_kind = "general";
  }
  s.time_of_flight = time_of_flight;
  if (time_of_flight) {
    s.difc = 6000;
    s.x_min = 4000;
    s.x_max = 60000;
    s.zero = 10 * (g.uniform() - 0.5);  // +-5 microseconds
  } else {
    constexpr std::array<double, 4> wavelengths = {1.54, 1.6, 1.9, 2.4};
    // The literal 4 has to follow the size of the array above.
    s.wavelength = wavelengths[static_cast<std::size_t>(g.below(4))];
    s.zero = 0.2 * (g.uniform() - 0.5);  // +-0.1 degree
  }
  // The reference a little above the transition: expanded, c a little more than a and b.
  s.expansion = 0.0003 + 0.0007 * g.uniform();
  s.c_expansion = 0.0003 * g.uniform();
  return p;
}

// Existing files of the same names in the folder are overwritten. Without a reference, the
// returned options keep their default for it.
PeaksOptions write_pattern_problem(const PatternProblem& p, const SimResult& sim,
                                   const fs::path& folder, bool reference) {
  fs::create_directories(folder);
  write_xye(sim.pattern, folder / "pattern.xye");
  if (reference) write_xye(sim.reference, folder / "reference.xye");
  {
    // The zero is the user's unknown: the file says 0.
    std::ofstream f(folder / "instrument.instprm");
    const SimOptions& s = p.sim;
    f << "#GSAS-II instrument parameter file\n";
    if (s.time_of_flight) {
      f << "Type:PNT\nZero:0.0\ndifC:" << s.difc << "\ndifA:" << s.difa << "\ndifB:0.0\n";
    } else {
      // U, V and W are squared widths and go through variance_centideg: 0.01 becomes about 18.03.
      // X and Y take a plain factor of 100.
      f << "Type:PNC\nLam:" << s.wavelength << "\nZero:0.0\nU:" << variance_centideg(s.U)
        << "\nV:" << variance_centideg(s.V) << "\nW:" << variance_centideg(s.W)
        << "\nX:" << s.X * 100 << "\nY:" << s.Y * 100 << "\n";
    }
  }
  PeaksOptions o;
  o.pattern = (folder / "pattern.xye").string();
  if (reference) o.reference = (folder / "reference.xye").string();
  o.instrument = (folder / "instrument.instprm").string();
  o.cell = p.sim.cell;
  o.centring = p.centring;
  o.space_group = p.sim.space_group;
  o.output = (folder / "pattern").string();
  o.threads = 1;
  return o;
}

// Works in two directions: first each reported peak is looked up among the true ones, which counts
// false calls, then each true extra peak is looked up among the reported ones, which counts
// misses.
ExtraScore score_extra_peaks(const SimResult& sim, const PeaksOutcome& out, double true_zero,
                             double clear_at) {
  ExtraScore s;
  // Zero when there is no sat; the position errors are then left out instead of being divided by
  // zero.
  const double tolerance = out.sat ? out.sat->tolerance_x : 0;
  std::vector<const SimPeak*> in_sat;
  for (const ClassifiedPeak& c : out.peaks) {
    const SimPeak* truth = true_peak_at(sim.peaks, c.peak.x);
    // A reported peak is wrong both when no true peak lies near it and when the nearest one is not
    // extra.
    const bool right = truth && truth->extra;
    if (c.cls == PeakClass::extra) {
      ++s.called_extra;
      s.called_right += right;
    }
    if (!c.in_sat) continue;
    ++s.in_sat;
    if (!right) {
      ++s.in_sat_false;
      continue;
    }
    in_sat.push_back(truth);
    if (tolerance > 0) {
      // Both positions are taken free of the zero offset, in units of the tolerance. Truth at
      // 30.00 with a zero of 0.05 and a corrected 29.97 at tolerance 0.1 give +0.2. The worst
      // error is absolute while the mean keeps its sign, so errors of +0.2 and -0.4 yield 0.4 and
      // -0.1.
      const double error = (c.x_corrected - (truth->x - true_zero)) / tolerance;
      s.worst_position_error = std::max(s.worst_position_error, std::fabs(error));
      s.mean_position_error += error;
    }
  }
  if (!in_sat.empty()) s.mean_position_error /= static_cast<double>(in_sat.size());
  for (const SimPeak& true_peak : sim.peaks) {
    if (!true_peak.extra) continue;
    ++s.true_extra;
    const bool clear = true_peak.clarity >= clear_at;
    s.clear += clear;
    s.visible += true_peak.clarity >= kVisibleClarity;
    // Comparing addresses lets a reported peak count only for its nearest true peak. With true
    // peaks at 20.00 and 20.05, both of FWHM 0.2, a report at 20.01 finds the first alone.
    bool found = false;
    for (const ClassifiedPeak& c : out.peaks)
      found =
          found || (c.cls == PeakClass::extra && true_peak_at(sim.peaks, c.peak.x) == &true_peak);
    s.found += found;
    s.found_clear += found && clear;
    if (clear && std::find(in_sat.begin(), in_sat.end(), &true_peak) == in_sat.end())
      ++s.clear_missed_in_sat;
  }
  return s;
}

bool same_k(const PeaksOutcome& out, const std::array<double, 3>& k,
            const std::array<double, 3>& truth) {
  if (out.sat_text.empty()) return false;
  // The record as the search reads it (S of each observation and its tolerance filled in).
  const ProblemRecord pr = read_problem(out.sat_text, "pattern.sat").record;
  const Lattice lattice(pr.cell, pr.lattice);
  // A k that fails the lattice test still passes if its satellites match the truth's to 1e-6 up to
  // the largest observed S plus tolerance, since the observed positions cannot tell the two apart.
  return lattice.equivalent(k, truth, 0.01) || same_satellites(pr, k, truth, 1e-6);
}

std::string k_name(const std::array<double, 3>& k) {
  std::string s = "(";
  for (int i = 0; i < 3; ++i) {
    const double v = k[static_cast<std::size_t>(i)];
    char text[32];
    bool done = false;
    // Denominators are tried in rising order, so fractions come out in lowest terms: 0.5 gives
    // 1/2, never 2/4. A value that fits none, such as 0.2 or a rounded 0.6667, is printed with
    // three decimals.
    for (int den : {1, 2, 3, 4, 6}) {
      const double num = v * den;
      if (std::fabs(num - std::round(num)) < 1e-6) {
        const long n = std::lround(num);
        if (den == 1 || n == 0)
          std::snprintf(text, sizeof text, "%ld", n);
        else
          std::snprintf(text, sizeof text, "%ld/%d", n, den);
        done = true;
        break;
      }
    }
    if (!done) std::snprintf(text, sizeof text, "%.3f", v);
    s += (i ? ", " : "") + std::string(text);
  }
  return s + ")";
}

}  // namespace magnolite::testing
