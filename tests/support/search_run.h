// A search run in memory: in-memory console and results file, the tolerance question answered
// from the kit's standard input as the program answers it.
#pragma once

#include "console/console.h"
#include "driver/tolerance_question.h"
#include "io/search_context.h"
#include "io/text_out.h"
#include "ksearch/search.h"
#include "multicell/multicell_search.h"
#include "problem/problem_record.h"
#include "support/memory_kit.h"

namespace magnolite::testing {

struct SearchRun {
  MemoryKit kit;
  Console console{kit};
  TextOut out;
  ProblemRecord problem;
  int threads = 0;
  bool literal_scan = false;
  bool k_line_scan = false;
  WorkProgress* progress = nullptr;
  bool candidates = false;  // the k search ranks distinct candidates by figure of merit
  bool fom_section = false;
  bool full_zone = false;
  bool unexplained_hints = false;  // the pass for the peaks that stop every solution
  bool report_parts = false;       // what the page and the JSON document show beyond the results

  SearchContext context() {
    SearchContext ctx(out, console);
    ctx.threads = threads;
    ctx.literal_scan = literal_scan;
    ctx.progress = progress;
    ctx.change_tolerance = tolerance_question_on_stdin(console);
    ctx.unexplained_hints = unexplained_hints;
    return ctx;
  }
  KSearchOptions k_options() const {
    KSearchOptions o;
    o.candidates = candidates || fom_section;
    o.fom_section = fom_section;
    o.full_zone = full_zone;
    o.full_zone_where_needed = fom_section;  // as the program's --fom
    o.line_scan = k_line_scan;
    o.commensurate = o.r_map = o.satellite_positions = report_parts;
    return o;
  }
  KSearchOutcome k(KScanListener* listener = nullptr) {
    return k_search(problem, context(), k_options(), listener);
  }
  // As the program runs it: no solution ends the run (FatalStop).
  CellSearchOutcome cells() {
    CellSearchOptions options;
    options.reflection_positions = report_parts;
    CellSearchOutcome o = superlattice(problem, context(), options);
    if (o.nsol == 0) stop_without_cell(console);
    return o;
  }
};

}  // namespace magnolite::testing
