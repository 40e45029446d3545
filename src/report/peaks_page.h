// NAME.peaks.html: one self-contained page (inline SVG and CSS, no scripts, nothing fetched) that
// shows the peaks found in a measured pattern: the pattern with its peaks and ticks, the facts of
// the extraction and the table of peaks. It renders what the caller gives it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "report/pattern_svg.h"

namespace magnolite {

struct PeaksPageData {
  std::string title;
  std::string program_version;
  std::vector<std::pair<std::string, std::string>> facts;  // label, value
  std::vector<std::string> notes;                          // what the run wants the user to know
  PatternPlot plot;
  std::vector<std::string> table_head;
  std::vector<std::vector<std::string>> table_rows;
  std::vector<std::string> row_classes;  // per row ("extra", "basic"...), or empty
};

std::string peaks_page_html(const PeaksPageData& data);

}  // namespace magnolite
