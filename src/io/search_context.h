// What a search needs besides its problem: where it writes, how many threads it may use, when it
// must stop, and who answers its questions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "console/console.h"
#include "console/progress_meter.h"
#include "io/text_out.h"
#include "parallel/stop_token.h"

namespace magnolite {

// The question of the automatic k grid: the number of points for the smallest tolerance (1/Å).
// The answer is a new tolerance on the S scale, or none to keep the grid.
using ToleranceQuestion = std::function<std::optional<float>(std::int64_t n_points, float tol_min)>;

// The number in the observation file (from 1) of each observation of the search.
class ObservationNumbers {
 public:
  // `numbers`: one per observation of the search; empty when the search has them all (1 to NOBS).
  explicit ObservationNumbers(std::span<const int> numbers) : numbers_(numbers) {}
  int operator()(int i) const {
    return i < static_cast<int>(numbers_.size()) ? numbers_[static_cast<std::size_t>(i)] : i + 1;
  }

 private:
  std::span<const int> numbers_;
};

struct SearchContext {
  SearchContext(TextOut& o, Console& c) : out(o), console(c) {}

  TextOut& out;                        // the results file
  Console& console;                    // progress lines and messages
  int threads = 0;                     // 0: all cores
  const StopToken* stop = nullptr;     // checked often; may be null
  WorkProgress* progress = nullptr;    // live indicator of long scans; may be null
  bool literal_scan = false;           // the plain loops, point by point (tests compare)
  ToleranceQuestion change_tolerance;  // unset: the tolerance stays

  // The number in the observation file (from 1) of each observation the search gets, when some
  // were left out (--omit); empty: 1 to NOBS.
  std::vector<int> observation_numbers;
  // With max_unexplained 0 and nothing accepted: search once more, writing nothing, with one
  // observation allowed to stay unexplained, and tell which observation stops every solution (the
  // outcome's hints). Same candidates, same trial cells, no question asked.
  bool unexplained_hints = false;
};

}  // namespace magnolite
