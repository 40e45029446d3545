// The scan of the grid in a k search: each accepted point, in scan order, to the listener, the
// records of the page, the progress and solution lines, the list of best vectors and the
// candidate collector.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/console.h"
#include "io/search_context.h"
#include "io/text_out.h"
#include "ksearch/candidates/collector.h"
#include "ksearch/grid/grid.h"
#include "ksearch/scan/best_list.h"
#include "ksearch/scan/commensurate.h"
#include "ksearch/scan/r_map.h"
#include "ksearch/scan/satellites.h"
#include "ksearch/search.h"
#include "problem/problem_record.h"

namespace magnolite {

struct ScanCounts {
  std::int64_t n_visited = 0, n_accepted = 0, n_found = 0;
};

// What the page and the JSON document ask of every accepted point; null: not asked for.
struct PointRecords {
  RMap* map = nullptr;
  std::vector<CommensurateK>* commensurate = nullptr;  // scored before the scan
};

// Where the accepted points go besides the counts; null pointers: not asked for.
struct ScanSinks {
  BestList& list;
  BestRecord& record;  // the tables of the point in first place
  KScanListener* listener = nullptr;
  PointRecords records;
  KCandidateCollector* collector = nullptr;  // its scorer then runs on the workers too
};

// The list of the best vectors of `pr` (Nsol rows, within 1..max_k_solutions), every row empty.
BestList empty_best_list(const ProblemRecord& pr);

// What the page and the JSON document ask the scan to keep (KSearchOptions::commensurate and
// r_map): the commensurate vectors, scored with the tolerances of the scan before it so that
// every accepted point counts, and the smallest R over the grid.
struct ScanRecords {
  bool commensurate_asked = false;
  std::vector<CommensurateK> commensurate;
  std::optional<RMap> map;

  PointRecords points() {
    return {.map = map ? &*map : nullptr,
            .commensurate = commensurate_asked ? &commensurate : nullptr};
  }
};
ScanRecords scan_records(const ProblemRecord& pr, const KSearchOptions& options);

// Scans `grid`, by the plain loops (ctx.literal_scan) or by blocks on the worker threads with
// the exact shortcuts; both write the same. `scan` is left holding the tables of the last point
// evaluated on the calling thread.
ScanCounts scan_grid(const ProblemRecord& pr, const KGrid& grid, const KScanInput& input,
                     SatelliteScan& scan, const ScanSinks& sinks, const SearchContext& ctx,
                     const KSearchOptions& options);

// When more vectors were accepted than options.max_listed: how many more, on the console and in
// the results file.
void write_unlisted(Console& console, TextOut& out, const ScanCounts& counts,
                    const KSearchOptions& options);

}  // namespace magnolite
