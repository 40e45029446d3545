// The list of the best vectors by R-factor.
#include "ksearch/scan/best_list.h"

#include <algorithm>

namespace magnolite {

// Keeps the list ranked as accepted vectors arrive. An R at or below best_r goes to row 0 and
// copies the tables of `scan`, so `scan` must hold this vector's evaluation by then; any other R
// goes before the first row that is strictly larger, or nowhere. Rows shift down by copy_backward
// because the ranges overlap, and the last row drops out.
void insert_best(BestList& list, const std::array<float, 3>& k, float r, const SatelliteScan& scan,
                 BestRecord& record) {
  if (r <= list.best_r) {
    list.n_filled = std::min(list.n_filled + 1, list.nsol);
    list.best_r = r;
    std::copy_backward(list.top_k.begin(), list.top_k.end() - 1, list.top_k.end());
    std::copy_backward(list.top_r.begin(), list.top_r.end() - 1, list.top_r.end());
    list.top_k[0] = k;
    list.top_r[0] = r;
    record.set = true;
    record.sat_s.assign(scan.sat_s(), scan.sat_s() + scan.n_sat());
    record.n_match = scan.n_match;
    record.match_list = scan.match_list;
    return;
  }
  for (int j = 1; j < list.nsol; ++j) {
    if (r < list.top_r[j]) {
      list.n_filled = std::min(list.n_filled + 1, list.nsol);
      std::copy_backward(list.top_k.begin() + j, list.top_k.end() - 1, list.top_k.end());
      std::copy_backward(list.top_r.begin() + j, list.top_r.end() - 1, list.top_r.end());
      list.top_k[j] = k;
      list.top_r[j] = r;
      return;
    }
  }
}

}  // namespace magnolite
