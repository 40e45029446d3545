// Screening multiple-cell candidates: exact q windows of the observations, and a search of the
// index box for a triple inside one window.
#include "multicell/multicell_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "problem/bit_cast.h"
#include "problem/float_math.h"

namespace magnolite {

namespace {

// First bit pattern b in [lo, hi] with pred(b) true, for a pred that is false then true along
// [lo, hi]; hi + 1 when it is false throughout.
template <class Pred>
std::uint64_t first_true(std::uint64_t lo, std::uint64_t hi, const Pred& pred) {
  std::uint64_t a = lo, b = hi + 1;  // pred false below a, true from b
  while (a < b) {
    const std::uint64_t mid = a + (b - a) / 2;
    if (pred(static_cast<std::uint32_t>(mid)))
      b = mid;
    else
      a = mid + 1;
  }
  return a;
}

// Integer range [first, last] cut to the reals [lo, hi]; a NaN bound cuts nothing. A bound that
// cuts lies within the range, so its conversion to int is exact after truncation toward zero.
inline void clip(double lo, double hi, int& first, int& last) {
  if (lo > first) {
    if (lo > last) {
      first = last + 1;
    } else {
      const int c = static_cast<int>(lo);  // ceil(lo)
      first = c < lo ? c + 1 : c;
    }
  }
  if (hi < last) {
    if (hi < first) {
      last = first - 1;
    } else {
      const int f = static_cast<int>(hi);  // floor(hi)
      last = f > hi ? f - 1 : f;
    }
  }
}

// Widening of a real half-width for the rounding of the double arithmetic that found it.
inline double widen(double half) { return half * (1.0 + 1e-9) + 1e-6; }

// Beyond this the double arithmetic of the cuts is not trusted: no cut.
constexpr double kMaxCutIndex = 1 << 30;

// Work of the walk of a box, in units of one l tried: an h or a row (its cut, two square roots)
// costs kRowWork.
constexpr std::int64_t kRowWork = 4;

// Whether the box reaches a window; kUnknown when the walk ran out of work first.
enum class Reach { kNo, kYes, kUnknown };

// The candidate's metric as a real quadratic form
//   q = A h^2 + B k^2 + C l^2 + D k l + E l h + F h k,
// its float evaluation, and the index box. The float sum of qval differs from the real form of
// the same float coefficients by at most about 10 * 2^-24 of the sum of the terms' magnitudes;
// `margin` is far above that for every triple of the box.
struct BoxForm {
  IndexRanges r{};
  float a_st = 0, b_st = 0, c_st = 0, g23 = 0, g31 = 0, g12 = 0;
  double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;
  double terms = 0;  // bound of the sum of the terms' magnitudes over the box
  // Projections of the ellipsoid q <= Q: min over l is B1 k^2 + F1 h k + A1 h^2, and min over k, l
  // is A2 h^2. Used only when well conditioned.
  bool projected = false;
  double B1 = 0, F1 = 0, A2 = 0;

  bool set(const CellMetrics& m, const IndexRanges& ranges) {
    r = ranges;
    a_st = m.rec_len[0];
    b_st = m.rec_len[1];
    c_st = m.rec_len[2];
    g23 = m.rec_cross[0];
    g31 = m.rec_cross[1];
    g12 = m.rec_cross[2];
    A = static_cast<double>(a_st) * a_st;
    B = static_cast<double>(b_st) * b_st;
    C = static_cast<double>(c_st) * c_st;
    D = g23;
    E = g31;
    F = g12;
    const double hm = std::max(std::abs(r.h_min), std::abs(r.h_max));
    const double km = std::max(std::abs(r.k_min), std::abs(r.k_max));
    const double lm = std::max(std::abs(r.l_min), std::abs(r.l_max));
    terms = A * hm * hm + B * km * km + C * lm * lm + std::fabs(D) * km * lm +
            std::fabs(E) * lm * hm + std::fabs(F) * hm * km;
    if (!std::isfinite(terms) || !(C > 0.0) || !std::isfinite(A + B + C + D + E + F)) return false;
    B1 = B - D * D / (4.0 * C);
    F1 = F - D * E / (2.0 * C);
    const double A1 = A - E * E / (4.0 * C);
    A2 = A1 - F1 * F1 / (4.0 * B1);
    // Each is a difference of terms no larger than its first one: far from cancellation, the
    // double rounding stays near 2^-53 of them.
    projected = A1 >= 1e-3 * A && B1 >= 1e-3 * B && A2 >= 1e-3 * A1 && std::isfinite(A2);
    return true;
  }

  // True when the window lies above every float q of the box: |q| <= terms for every triple.
  bool beyond(const SqWindow& w) const {
    const double margin = 1e-5 * (terms + static_cast<double>(w.hi)) + 1e-30;
    return static_cast<double>(w.lo) - margin > terms;
  }

  // Whether a kept triple of the box has its float q in the window: the sum qval forms for
  // (h, k, l), term by term in its order. Each h and each row visited costs kRowWork from `work`,
  // each l tried one; when it runs out the walk stops with kUnknown.
  Reach reaches(const SqWindow& w, std::int64_t& work) const {
    const double margin = 1e-5 * (terms + static_cast<double>(w.hi)) + 1e-30;
    const double hi = static_cast<double>(w.hi) + margin;
    const double lo = static_cast<double>(w.lo) - margin;
    int h_first = r.h_min, h_last = r.h_max;
    if (projected) {
      const double half = widen(std::sqrt(hi / A2));
      if (half < kMaxCutIndex) clip(-half, half, h_first, h_last);
    }
    const double inv_2c = 1.0 / (2.0 * C), inv_c = 1.0 / C;
    for (int h = h_first; h <= h_last; ++h) {
      if ((work -= kRowWork) < 0) return Reach::kUnknown;
      const double hd = h;
      int k_first = r.k_min, k_last = r.k_max;
      if (projected) {
        const double room = (hi - A2 * hd * hd) / B1;
        if (room < 0.0) continue;
        const double k0 = -F1 * hd / (2.0 * B1);
        const double half = widen(std::sqrt(room));
        if (std::fabs(k0) + half < kMaxCutIndex) clip(k0 - half, k0 + half, k_first, k_last);
      }
      const float ha = static_cast<float>(h) * a_st;
      const float t1 = ha * ha;
      for (int k = k_first; k <= k_last; ++k) {
        if ((work -= kRowWork) < 0) return Reach::kUnknown;
        const double kd = k;
        const float kb = static_cast<float>(k) * b_st;
        const float t3 = kb * kb;
        const float t6 = static_cast<float>(static_cast<long long>(h) * k) * g12;
        // Along the row q = C (l - l0)^2 + q_min.
        const double b = kd * D + hd * E;
        const double l0 = -b * inv_2c;
        const double q_min = A * hd * hd + B * kd * kd + F * hd * kd - b * b * (0.25 * inv_c);
        if (q_min > hi) continue;
        int l_first = r.l_min, l_last = r.l_max;
        // For h = 0 only l > 0, and l = 0 with k > 0, are kept.
        if (h == 0) l_first = std::max(l_first, k > 0 ? 0 : 1);
        double inner = -1.0;  // l with |l - l0| < inner have q below the window
        const double outer = widen(std::sqrt((hi - q_min) * inv_c));
        if (std::fabs(l0) + outer < kMaxCutIndex) {
          clip(l0 - outer, l0 + outer, l_first, l_last);
          const double room = (lo - q_min) * inv_c;
          if (room > 0.0) inner = std::sqrt(room) * (1.0 - 1e-9) - 1e-6;
        }
        bool cut_short = false;
        const auto any_in = [&](int first, int last) {
          if (first > last) return false;
          const std::int64_t n = static_cast<std::int64_t>(last) - first + 1;
          if (n > work) {
            last = first + static_cast<int>(work) - 1;
            cut_short = true;
          }
          work -= n;
          for (int l = first; l <= last; ++l) {
            const float lc = static_cast<float>(l) * c_st;
            const float t2 = static_cast<float>(static_cast<long long>(k) * l) * g23;
            const float t4 = static_cast<float>(static_cast<long long>(l) * h) * g31;
            if (w.contains(t1 + t2 + t3 + t4 + lc * lc + t6)) return true;
          }
          return false;
        };
        if (inner > 0.0) {
          int left_last = l_last, right_first = l_first;
          clip(-std::numeric_limits<double>::infinity(), l0 - inner, l_first, left_last);
          clip(l0 + inner, std::numeric_limits<double>::infinity(), right_first, l_last);
          if (any_in(l_first, left_last) ||
              (!cut_short && any_in(std::max(right_first, left_last + 1), l_last)))
            return Reach::kYes;
        } else if (any_in(l_first, l_last)) {
          return Reach::kYes;
        }
        if (cut_short) return Reach::kUnknown;
      }
    }
    return Reach::kNo;
  }
};

}  // namespace

std::int64_t screen_work(const IndexRanges& r) {
  // Triples of the box, in double: a box of 2^20 indices a side holds about 2^62.
  const double box = (static_cast<double>(r.h_max) - r.h_min + 1) *
                     (static_cast<double>(r.k_max) - r.k_min + 1) *
                     (static_cast<double>(r.l_max) - r.l_min + 1);
  const double triples = std::min(std::max(box, 0.0), static_cast<double>(max_ref));
  return kScreenWorkBase + kScreenWorkPerTriple * static_cast<std::int64_t>(triples);
}

SqWindow s_sq_window(float sobs, float sobs_error, float smax, bool& ok) {
  SqWindow w;
  ok = std::isfinite(sobs);
  if (!ok) return w;
  // |d| <= e is d <= e and d >= -e for every non-NaN d, and d = S - sobs is never NaN here. Both
  // halves are monotone in q: S - sobs never decreases with S, nor S with q.
  const auto pass = [&](float q) {
    const float s = sqrt_f(q);
    return std::fabs(s - sobs) <= sobs_error && s <= smax;
  };
  const auto above_lo = [&](std::uint32_t bits) {
    return sqrt_f(bit_cast<float>(bits)) - sobs >= -sobs_error;
  };
  const auto beyond_hi = [&](std::uint32_t bits) {
    const float s = sqrt_f(bit_cast<float>(bits));
    return !(s - sobs <= sobs_error && s <= smax);
  };
  const std::uint64_t inf_bits = bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
  const std::uint64_t lo_bits = first_true(0, inf_bits, above_lo);
  const std::uint64_t end_bits = first_true(0, inf_bits, beyond_hi);         // hi is the one below
  if (lo_bits > inf_bits || end_bits == 0 || lo_bits >= end_bits) return w;  // nothing passes
  const std::uint64_t hi_bits = end_bits - 1;
  w.lo = bit_cast<float>(static_cast<std::uint32_t>(lo_bits));
  w.hi = bit_cast<float>(static_cast<std::uint32_t>(hi_bits));
  const auto at = [](std::uint64_t bits) {
    return bit_cast<float>(static_cast<std::uint32_t>(bits));
  };
  ok = pass(w.lo) && pass(w.hi) && (lo_bits == 0 || !pass(at(lo_bits - 1))) &&
       (hi_bits == inf_bits || !pass(at(hi_bits + 1)));
  return w;
}

CandidateScreen::CandidateScreen(std::span<const float> sobs, std::span<const float> sobs_error,
                                 float smax, int max_unexplained)
    : max_unexplained_(max_unexplained), smax_(smax) {
  usable_ = sobs.size() == sobs_error.size() && sobs.size() <= static_cast<std::size_t>(max_obs);
  for (std::size_t i = 0; usable_ && i < sobs.size(); ++i) {
    bool ok = false;
    windows_.push_back(s_sq_window(sobs[i], sobs_error[i], smax, ok));
    usable_ = ok;
    if (windows_.back().empty()) ++n_empty_;
  }
}

ScreenOrder CandidateScreen::start_order() const {
  ScreenOrder order;
  order.n = static_cast<int>(windows_.size());
  for (int i = 0; i < order.n; ++i) order.obs[i] = i;
  std::stable_sort(order.obs.begin(), order.obs.begin() + order.n,
                   [&](int x, int y) { return windows_[x].hi < windows_[y].hi; });
  return order;
}

bool CandidateScreen::rejects(const CellMetrics& m, int ind, ScreenOrder& order) const {
  if (!usable_ || order.n != static_cast<int>(windows_.size())) return false;
  if (n_empty_ > max_unexplained_) return true;
  // The box of genh. A table cut short at max_ref entries holds fewer of its triples, so an
  // observation that no triple of the box matches has no match all the same.
  BoxForm form;
  const IndexRanges r = index_ranges(index_limits(m, smax_), ind);
  if (!form.set(m, r)) return false;
  const auto reject_by = [&](int p) {
    const int i = order.obs[p];
    std::copy_backward(order.obs.begin(), order.obs.begin() + p, order.obs.begin() + p + 1);
    order.obs[0] = i;
    return true;
  };
  // Observations already known to meet nothing: the empty windows, then those beyond the whole
  // box, which cost nothing to find.
  int failed = n_empty_;
  std::array<bool, max_obs> settled{};
  for (int p = 0; p < order.n; ++p) {
    const SqWindow& w = windows_[order.obs[p]];
    if (w.empty()) {
      settled[p] = true;
    } else if (form.beyond(w)) {
      settled[p] = true;
      if (++failed > max_unexplained_) return reject_by(p);
    }
  }
  std::int64_t work = screen_work(r);
  for (int p = 0; p < order.n; ++p) {
    if (settled[p]) continue;
    const Reach reach = form.reaches(windows_[order.obs[p]], work);
    if (reach == Reach::kUnknown) {
      ++order.given_up;
      return false;
    }
    if (reach == Reach::kNo && ++failed > max_unexplained_) return reject_by(p);
  }
  return false;
}

}  // namespace magnolite
