// NAME.html: one self-contained page (inline SVG and CSS, no scripts) showing the problem and the
// results of a run with tables and plots.
#pragma once

#include <string>

#include "report/report_data.h"

namespace magnolite {

std::string report_html(const ReportData& data);

// The style sheet of the report's pages.
const char* report_style();

}  // namespace magnolite
