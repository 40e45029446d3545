// The parent reflections of the propagation-vector search.
#include "geometry/parent_table.h"

#include <algorithm>
#include <cmath>

namespace magnolite {

namespace {

// Cuts toward zero; values beyond any usable index box are held at 2^62.
std::int64_t trunc_index(float v) {
  constexpr float kCap = 4.611686e18f;  // 2^62
  if (std::isnan(v)) return 0;
  if (v >= kCap) return std::int64_t{1} << 62;
  if (v <= -kCap) return -(std::int64_t{1} << 62);
  return static_cast<std::int64_t>(v);
}

bool allowed_by_centring(int lattice, std::int64_t h, std::int64_t k, std::int64_t l) {
  switch (lattice) {
    case 2:
      return (-h + k + l) % 3 == 0;
    case 3:
      return (h + k) % 2 == 0 && (k + l) % 2 == 0;
    case 4:
      return (h + k + l) % 2 == 0;
    case 5:
      return (h + k) % 2 == 0;
    default:
      return true;
  }
}

}  // namespace

bool centring_allows(int lattice, std::int64_t h, std::int64_t k, std::int64_t l) {
  return allowed_by_centring(lattice, h, k, l);
}

KIndexLimits k_index_limits(const KMetric& m, float s_last) {
  const auto& len = m.rec_len;
  const auto& sn = m.rec_sin;
  KIndexLimits lim;
  lim.h = std::max(trunc_index(s_last * sn[2] / len[0]), trunc_index(s_last * sn[1] / len[0]));
  lim.k = std::max(trunc_index(s_last * sn[0] / len[1]), trunc_index(s_last * sn[2] / len[1]));
  lim.l = std::max(trunc_index(s_last * sn[0] / len[2]), trunc_index(s_last * sn[1] / len[2]));
  return lim;
}

ParentTable build_parent_table(int lattice, const KIndexLimits& lim) {
  ParentTable t;
  for (std::int64_t h = -lim.h; h <= lim.h; ++h) {
    for (std::int64_t k = -lim.k; k <= lim.k; ++k) {
      for (std::int64_t l = -lim.l; l <= lim.l; ++l) {
        if (!centring_allows(lattice, h, k, l)) continue;
        if (t.n_parent == max_parents) return t;
        t.h.push_back(h);
        t.k.push_back(k);
        t.l.push_back(l);
        ++t.n_parent;
      }
    }
  }
  return t;
}

}  // namespace magnolite
