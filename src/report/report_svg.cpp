// The plots of the HTML page as inline SVG.
#include "report/report_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

#include "io/numbers.h"
#include "report/svg_parts.h"
#include "report/utf8_text.h"

namespace magnolite {

using namespace svg;

namespace {

// ---- the k grid ----

struct GridAxis {
  int axis = 0;
  // Counts steps, not points: the grid indices on this axis run from 0 to nstep inclusive.
  std::int64_t nstep = 0;
  int ndiv = 0;
  float kmin = 0, kmax = 1;
  std::int64_t width = 1;  // grid indices per map cell
  // Takes fractional indices so that cell edges can be placed. With kmin 0, kmax 1 and ndiv 10, i
  // = 5 gives 0.5 and i = -0.5 gives -0.05. It divides by ndiv, so an axis with ndiv 0 must be
  // dropped before this is called.
  double k_at(double i) const {
    return static_cast<double>(kmin) + static_cast<double>(kmax - kmin) * i / ndiv;
  }
  // The nstep + 1 indices are grouped by width and the last cell may be short: nstep 10 and width
  // 4 give 3 cells, holding indices 0-3, 4-7 and 8-10.
  int cells() const { return static_cast<int>(nstep / width + 1); }
  // First and one-past-last grid index of cell c, as fractional positions of its edges.
  double lo(int c) const { return static_cast<double>(c) * static_cast<double>(width) - 0.5; }
  // Clipped to the end of the grid so that a short last cell is not drawn too wide. With nstep 10
  // and width 4, cell 2 runs from 7.5 to 10.5, not 11.5.
  double hi(int c) const {
    return std::min(static_cast<double>(c + 1) * static_cast<double>(width),
                    static_cast<double>(nstep + 1)) -
           0.5;
  }
};

// Gathers what the run stores per axis under separate names, so the drawing code can treat kx, ky
// and kz alike. Here a is 0, 1 or 2. Nothing is checked here; r_map_svg filters out axes that
// cannot be drawn.
GridAxis grid_axis(const ProblemRecord& p, const KSearchOutcome& k, const RMap& map, int a) {
  GridAxis g;
  g.axis = a;
  g.nstep = a == 0 ? k.nstep_x : a == 1 ? k.nstep_y : k.nstep_z;
  g.ndiv = a == 0 ? p.ndiv_x : a == 1 ? p.ndiv_y : p.ndiv_z;
  g.kmin = a == 0 ? p.Kxmin : a == 1 ? p.Kymin : p.Kzmin;
  g.kmax = a == 0 ? p.Kxmax : a == 1 ? p.Kymax : p.Kzmax;
  g.width = map.width(a);
  return g;
}

const char* const kAxisName[3] = {"kx", "ky", "kz"};

// R of cell (cu, cv) of the plane of axes u < v, or the R of cell cu on a line (v held at 0).
float cell_r(const RMap& map, const GridAxis& u, const GridAxis* v, int cu, int cv) {
  // The map is addressed by a pair of axes with the lower one first, so the cell arguments must be
  // swapped together with the axes. For u = kz, other is kx and the lookup is at(0, 2, 0, cu).
  if (v == nullptr) {
    const int other = u.axis == 0 ? 1 : 0;  // a plane holding u; the other axis has one cell
    return u.axis < other ? map.at(u.axis, other, cu, 0) : map.at(other, u.axis, 0, cu);
  }
  return u.axis < v->axis ? map.at(u.axis, v->axis, cu, cv) : map.at(v->axis, u.axis, cv, cu);
}

// Draws the scale from the same map_colour as the cells, with y1 as the bottom edge (lowest R).
// The key for rejected cells goes below y1, so the caller must leave about 26 units free there.
void colour_bar(std::string& s, double x, double y0, double y1, float rmin, float rmax) {
  constexpr int kSteps = 64;
  const double h = (y1 - y0) / kSteps;
  for (int i = 0; i < kSteps; ++i) {
    const double t = (i + 0.5) / kSteps;  // i = 0 at the bottom: lowest R
    // Strips are 0.6 taller than their pitch, so neighbours overlap and no background shows
    // between them.
    rect(s, x, y1 - (i + 1) * h, 18, h + 0.6, map_colour(t), false);
  }
  s += "<rect x=\"" + num(x) + "\" y=\"" + num(y0) + "\" width=\"18\" height=\"" + num(y1 - y0) +
       "\" class=\"frame\"/>\n";
  // When all accepted cells share one R the range is widened by 0.001, because a zero span would
  // leave the scale and its ticks undefined.
  const double lo = rmin, hi = rmax > rmin ? rmax : rmin + 1e-3;
  const Scale sr{lo, hi, y1, y0};
  const auto ticks = nice_ticks(lo, hi, 6);
  const int d = ticks.size() > 1 ? decimals_for(ticks[1] - ticks[0]) : 2;
  for (double t : ticks) {
    if (t < lo - 1e-9 || t > hi + 1e-9) continue;
    line(s, x + 18, sr(t), x + 23, sr(t), "axis");
    text(s, x + 26, sr(t) + 4, "start", fixed(t, d), "tick");
  }
  s += "<text transform=\"translate(" + num(x + 96) + "," + num((y0 + y1) / 2) +
       ") rotate(-90)\" text-anchor=\"middle\" class=\"axis-title\">R-factor (%)</text>\n";
  rect(s, x, y1 + 14, 18, 12, "rejected", true);
  text(s, x + 24, y1 + 24, "start", "no vector accepted", "tick");
}

// Serves both plots. With sy set, a vector is placed by its u and v components; with sy null, v is
// ignored and the height is the vector's R on sr, which must then be non-null.
void best_marks(std::string& s, const KSearchOutcome& k, const Scale& sx, const Scale* sy, int u,
                int v, const Scale* sr) {
  const int shown = std::min(k.n_filled, 5);
  for (int j = shown - 1; j >= 0; --j) {  // the best one drawn last, on top
    const auto& kv = k.top_k[static_cast<std::size_t>(j)];
    const double x = sx(kv[static_cast<std::size_t>(u)]);
    const double y = sy != nullptr ? (*sy)(kv[static_cast<std::size_t>(v)])
                                   : (*sr)(k.top_r[static_cast<std::size_t>(j)]);
    const double radius = j == 0 ? 7 : 5;
    s += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(radius) + "\" class=\"" +
         (j == 0 ? "best-mark" : "mark") + "\"/>\n";
    // The label is the rank counted from 1, while top_k is indexed from 0.
    text(s, x + radius + 3, y - radius, "start", std::to_string(j + 1), "mark-label");
  }
}

std::string map_2d(const KSearchOutcome& k, const RMap& map, const GridAxis& u, const GridAxis& v,
                   bool min_over_third, int third) {
  const int nu = u.cells(), nv = v.cells();
  // Both limits start at the far end, which relies on none being larger than any real R. If no
  // cell was accepted, rmin stays none, and that is tested before the colour bar is drawn.
  float rmin = RMap::none, rmax = -RMap::none;
  for (int cu = 0; cu < nu; ++cu) {
    for (int cv = 0; cv < nv; ++cv) {
      const float r = cell_r(map, u, &v, cu, cv);
      if (r == RMap::none) continue;
      rmin = std::min(rmin, r);
      rmax = std::max(rmax, r);
    }
  }
  const int w = 820, h = 640;
  const double px0 = 80, px1 = 600, py0 = 30, py1 = 550;
  // Both scales reach half a grid step past the first and last index, so the outer cells are drawn
  // whole: k from 0 to 1 in 10 steps gives an axis from -0.05 to 1.05.
  const Scale sx{u.k_at(-0.5), u.k_at(static_cast<double>(u.nstep) + 0.5), px0, px1};
  // The pixel ends are given bottom first because SVG y grows downwards while k should grow
  // upwards.
  const Scale sy{v.k_at(-0.5), v.k_at(static_cast<double>(v.nstep) + 0.5), py1, py0};
  std::string title =
      "R-factor over (" + std::string(kAxisName[u.axis]) + ", " + kAxisName[v.axis] + ")";
  if (min_over_third) title += ", smallest over " + std::string(kAxisName[third]);
  std::string s = svg_open(w, h, title);
  // A flat map has no span; 1.0 avoids dividing by zero and gives every accepted cell t = 0.
  const double span = rmax > rmin ? rmax - rmin : 1.0;
  for (int cv = 0; cv < nv; ++cv) {
    // One rectangle per run of cells of the same colour along the row.
    int start = 0;
    std::string run_colour;
    // Draws cells start to end - 1 of this row as one rectangle. It reads start and run_colour by
    // reference, so it must be called before either is moved on to the next run.
    auto flush = [&](int end) {
      if (end <= start) return;
      const double x0 = sx(u.k_at(u.lo(start))), x1 = sx(u.k_at(u.hi(end - 1)));
      const double y0 = sy(v.k_at(v.hi(cv))), y1 = sy(v.k_at(v.lo(cv)));
      // Taking the smaller edge and the absolute size keeps width and height positive even when
      // kmax lies below kmin; SVG does not accept negative sizes.
      const double left = std::min(x0, x1), top = std::min(y0, y1);
      // A rejected run is styled through a CSS class, the others through a literal fill colour.
      // The extra 0.3 hides seams between adjacent rectangles.
      if (run_colour == "rejected") {
        rect(s, left, top, std::fabs(x1 - x0) + 0.3, std::fabs(y1 - y0) + 0.3, "rejected", true);
      } else {
        rect(s, left, top, std::fabs(x1 - x0) + 0.3, std::fabs(y1 - y0) + 0.3, run_colour, false);
      }
    };
    for (int cu = 0; cu < nu; ++cu) {
      const float r = cell_r(map, u, &v, cu, cv);
      std::string c = "rejected";
      if (r != RMap::none) {
        // Rounding to 64 levels lets neighbours with nearly equal R share a colour string and
        // merge into one run, which keeps the page small. Halfway between rmin and rmax, 31.5
        // rounds to 32 and t becomes 32/63.
        const double t = std::round(63.0 * (r - rmin) / span) / 63.0;
        c = map_colour(t);
      }
      if (cu == 0) {
        run_colour = c;
      } else if (c != run_colour) {
        flush(cu);
        start = cu;
        run_colour = c;
      }
    }
    // The loop only draws a run when the colour changes, so the last run of the row is still
    // pending here.
    flush(nu);
  }
  s += "<rect x=\"" + num(px0) + "\" y=\"" + num(py0) + "\" width=\"" + num(px1 - px0) +
       "\" height=\"" + num(py1 - py0) + "\" class=\"frame\"/>\n";
  x_axis(s, sx, py1, std::string(kAxisName[u.axis]) + " (reciprocal-lattice units)");
  y_axis(s, sy, px0, std::string(kAxisName[v.axis]) + " (reciprocal-lattice units)");
  // Drawn after the cells so that the marks lie on top of them.
  best_marks(s, k, sx, &sy, u.axis, v.axis, nullptr);
  if (rmin != RMap::none) colour_bar(s, 640, py0, py1 - 40, rmin, rmax);
  s += "</svg>\n";
  return s;
}

std::string curve_1d(const KSearchOutcome& k, const RMap& map, const GridAxis& u) {
  const int nu = u.cells();
  std::vector<float> r(static_cast<std::size_t>(nu));
  float rmin = RMap::none, rmax = -RMap::none;
  for (int c = 0; c < nu; ++c) {
    r[static_cast<std::size_t>(c)] = cell_r(map, u, nullptr, c, 0);
    if (r[static_cast<std::size_t>(c)] == RMap::none) continue;
    rmin = std::min(rmin, r[static_cast<std::size_t>(c)]);
    rmax = std::max(rmax, r[static_cast<std::size_t>(c)]);
  }
  const int w = 1000, h = 380;
  const double px0 = 80, px1 = 980, py0 = 20, py1 = 320;
  const Scale sx{u.k_at(-0.5), u.k_at(static_cast<double>(u.nstep) + 0.5), px0, px1};
  // Starting from 0 guarantees at least one tick, so rt.back() below is valid even when rmax is 0.
  const auto rt = nice_ticks(0, rmax * 1.05, 6);
  // The 5% headroom keeps the highest point off the frame, and 0.01 keeps the axis from collapsing
  // when every R is 0. For rmax 20 the ticks end at 20 and the axis at 21.
  const Scale sy{0, std::max({rt.back(), static_cast<double>(rmax) * 1.05, 0.01}), py1, py0};
  std::string s = svg_open(w, h, "R-factor along " + std::string(kAxisName[u.axis]));
  for (int c = 0; c < nu; ++c) {  // cells where no vector was accepted
    if (r[static_cast<std::size_t>(c)] != RMap::none) continue;
    const double x0 = sx(u.k_at(u.lo(c))), x1 = sx(u.k_at(u.hi(c)));
    rect(s, std::min(x0, x1), py0, std::fabs(x1 - x0) + 0.3, py1 - py0, "rejected", true);
  }
  std::string path;
  // True while the previous cell had an R. After a gap the next point starts a new subpath with M,
  // so the curve is never drawn across rejected cells.
  bool open = false;
  for (int c = 0; c < nu; ++c) {
    const float rc = r[static_cast<std::size_t>(c)];
    if (rc == RMap::none) {
      open = false;
      continue;
    }
    const double x = sx(u.k_at((u.lo(c) + u.hi(c)) / 2)), y = sy(rc);
    path += (open ? " L" : " M") + num(x) + " " + num(y);
    open = true;
  }
  // Drops the leading space that every path command is written with.
  if (!path.empty()) s += "<path d=\"" + path.substr(1) + "\" class=\"curve\"/>\n";
  for (int c = 0; c < nu && nu <= 120; ++c) {  // the points themselves, while they stay apart
    const float rc = r[static_cast<std::size_t>(c)];
    if (rc == RMap::none) continue;
    s += "<circle cx=\"" + num(sx(u.k_at((u.lo(c) + u.hi(c)) / 2))) + "\" cy=\"" + num(sy(rc)) +
         "\" r=\"2.5\" class=\"point\"/>\n";
  }
  s += "<rect x=\"" + num(px0) + "\" y=\"" + num(py0) + "\" width=\"" + num(px1 - px0) +
       "\" height=\"" + num(py1 - py0) + "\" class=\"frame\"/>\n";
  x_axis(s, sx, py1, std::string(kAxisName[u.axis]) + " (reciprocal-lattice units)");
  y_axis(s, sy, px0, "R-factor (%)");
  // The curve's own y scale goes in as sr, which puts each mark at its vector's R.
  best_marks(s, k, sx, nullptr, u.axis, 0, &sy);
  s += "</svg>\n";
  return s;
}

}  // namespace

std::string html_escape(std::string_view text) {
  const std::string in = to_utf8(text);  // the page is UTF-8
  std::string s;
  s.reserve(in.size());
  for (const char c : in) {
    // Plain char may be signed; without the cast the bytes of multi-byte UTF-8 characters could be
    // negative and be taken for control characters below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f) {
      s += "\uFFFD";  // control characters are not allowed in HTML text, not even as references
      continue;
    }
    switch (c) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      case '"':
        s += "&quot;";
        break;
      case '\'':
        s += "&#39;";
        break;
      default:
        s.push_back(c);
    }
  }
  return s;
}

std::string fixed(double x, int decimals) {
  if (!std::isfinite(x)) return "—";
  char buf[64];
  // A value too long for the buffer is reported through ec and shown as a dash, like a non-finite
  // one.
  const auto [end, ec] = numbers::fixed(buf, buf + sizeof buf, x, decimals);
  if (ec != std::errc()) return "—";
  std::string s(buf, end);
  // Only a text made up of nothing but zeros, point and sign loses its minus: -0.00 becomes 0.00,
  // while -0.01 keeps it.
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no -0.00
  return s;
}

std::vector<double> nice_ticks(double lo, double hi, int target) {
  std::vector<double> ticks;
  // Written as !(hi > lo) so that NaN is caught too. The single value returned means callers must
  // check for two ticks before taking a spacing.
  if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) return {lo};
  const double raw = (hi - lo) / std::max(target, 1);
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  // Takes the first round step not below the raw one. For 0 to 1 with target 6, raw is 0.167 and
  // mag 0.1, so the step is 0.2 and the ticks are 0, 0.2 ... 1.
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * mag;
    if (step >= raw) break;
  }
  // The small slack at both ends keeps a tick that falls on lo or hi from being lost to rounding.
  for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step) {
    // Repeated addition can leave a tiny remainder where 0 is meant, so such values are snapped to
    // 0.
    ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
  }
  return ticks;
}

std::string map_colour(double t) {
  // A perceptually even scale from dark violet through teal to yellow.
  static const std::array<std::array<int, 3>, 9> kStops{{{68, 1, 84},
                                                         {71, 44, 122},
                                                         {59, 81, 139},
                                                         {44, 113, 142},
                                                         {33, 144, 141},
                                                         {39, 173, 129},
                                                         {92, 200, 99},
                                                         {170, 220, 50},
                                                         {253, 231, 37}}};
  // A non-finite t is drawn as the lowest colour. The factor 8 is the number of intervals between
  // the nine stops.
  t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0) * 8.0;
  // Capped at 7 so that t = 1 uses the last interval with f = 1 and stop i + 1 stays inside the
  // table. For t = 0.5, i is 4 and f is 0, giving #21908d.
  const int i = std::min(static_cast<int>(t), 7);
  const double f = t - i;
  static const char* const kHex = "0123456789abcdef";
  std::string s = "#";
  for (int c = 0; c < 3; ++c) {
    const int v = static_cast<int>(std::lround(kStops[static_cast<std::size_t>(i)][c] * (1 - f) +
                                               kStops[static_cast<std::size_t>(i) + 1][c] * f));
    s.push_back(kHex[v >> 4]);
    s.push_back(kHex[v & 15]);
  }
  return s;
}

std::string stick_svg(const std::vector<ObservedPeak>& peaks, const StickDiagram& d) {
  double lo = 1e30, hi = -1e30;
  for (const ObservedPeak& p : peaks) {
    // Only observed peaks and their tolerance limits set the range; calculated positions and
    // labels outside it are skipped below.
    for (float v : {p.tth, p.tth_low, p.tth_high}) {
      if (!std::isfinite(v)) continue;
      lo = std::min(lo, static_cast<double>(v));
      hi = std::max(hi, static_cast<double>(v));
    }
  }
  if (!(hi >= lo)) return "";
  // At least one degree of margin, so a single peak without a band still gets a range: 30 gives 29
  // to 31, and 10 to 60 gives 8 to 62.
  const double pad = std::max(1.0, 0.04 * (hi - lo));
  lo = std::max(0.0, lo - pad);
  hi = std::min(180.0, hi + pad);
  const int w = 1100, h = 330;
  const double px0 = 40, px1 = 1080, top = 120, obs_bottom = 215, py1 = 285;
  const Scale sx{lo, hi, px0, px1};
  std::string s = svg_open(w, h, d.caption);

  for (const ObservedPeak& p : peaks) {  // tolerance bands behind everything
    if (!std::isfinite(p.tth_low) || !std::isfinite(p.tth_high)) continue;
    const double x0 = sx(p.tth_low), x1 = sx(p.tth_high);
    // The minimum width of 1.5 keeps very narrow bands visible.
    rect(s, x0, top, std::max(x1 - x0, 1.5), py1 - top, "band", true);
  }
  for (float t : d.tth) {
    if (t < lo || t > hi) continue;
    line(s, sx(t), obs_bottom + 25, sx(t), py1, "calc");
  }
  for (const ObservedPeak& p : peaks) {
    if (std::isfinite(p.tth)) line(s, sx(p.tth), top, sx(p.tth), obs_bottom, "obs");
  }
  // Matched positions: taller ticks; labels spread apart along the top with leader lines.
  std::vector<StickDiagram::Label> labels;
  for (const auto& l : d.labels) {
    if (!std::isfinite(l.tth) || l.tth < lo || l.tth > hi) continue;
    // The same text at practically the same angle is labelled once; the same text at another angle
    // is kept.
    const bool seen = std::any_of(labels.begin(), labels.end(), [&](const auto& o) {
      return o.text == l.text && std::fabs(o.tth - l.tth) < 1e-4f;
    });
    if (!seen) labels.push_back(l);
  }
  // The spreading below compares each label only with its neighbour, so the labels must run from
  // left to right.
  std::sort(labels.begin(), labels.end(),
            [](const auto& a, const auto& b) { return a.tth < b.tth; });
  constexpr double kLabelGap = 15;
  std::vector<double> at(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    at[i] = sx(labels[i].tth);
    // Pushes a label right until it clears the previous one: 100, 104, 140 become 100, 115, 140.
    if (i > 0) at[i] = std::max(at[i], at[i - 1] + kLabelGap);
  }
  if (!at.empty() && at.back() > px1 + 10) {  // pushed past the right edge: shift back left
    at.back() = px1 + 10;
    // Walks back from the second-last label, moving only those that are now too close: 1070, 1085,
    // 1100 become 1060, 1075, 1090. The test-then-decrement form is needed because i is unsigned,
    // and it does nothing for a single label.
    for (std::size_t i = at.size() - 1; i-- > 0;) at[i] = std::min(at[i], at[i + 1] - kLabelGap);
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const double x = sx(labels[i].tth);
    // The tick stays at the true angle; only the label uses the shifted position at[i], and the
    // leader line joins the two.
    line(s, x, obs_bottom + 5, x, py1, "matched");
    s += "<polyline points=\"" + num(x) + "," + num(top - 2) + " " + num(x) + "," + num(top - 8) +
         " " + num(at[i]) + "," + num(top - 16) + "\" class=\"leader\"/>\n";
    s += "<text transform=\"translate(" + num(at[i] + 4) + "," + num(top - 20) +
         ") rotate(-60)\" class=\"hkl\">" + html_escape(labels[i].text) + "</text>\n";
  }
  line(s, px0, py1, px1, py1, "axis");
  x_axis(s, sx, py1, "2θ (degrees)");
  text(s, px0 - 4, (top + obs_bottom) / 2 + 4, "end", "obs", "track");
  text(s, px0 - 4, (obs_bottom + 25 + py1) / 2 + 4, "end", "calc", "track");
  s += "</svg>\n";
  return s;
}

std::string r_map_svg(const ProblemRecord& p, const KSearchOutcome& k, const RMap& map) {
  if (map.n_added() == 0) return "";
  std::vector<GridAxis> active;
  for (int a = 0; a < 3; ++a) {
    GridAxis g = grid_axis(p, k, map, a);
    // An axis with no steps has nothing to plot, and ndiv 0 would make k_at divide by zero.
    if (g.nstep > 0 && g.ndiv != 0) active.push_back(g);
  }
  if (active.empty()) return "";
  if (active.size() == 1) return curve_1d(k, map, active[0]);
  // The active axes are in kx, ky, kz order, so with three of them the plane is (kx, ky) and the
  // remaining axis is 2. With two, the last argument is not used. The flag only changes the title:
  // the minimum over kz is already in the map's cells.
  return map_2d(k, map, active[0], active[1], active.size() == 3, 2);
}

}  // namespace magnolite
