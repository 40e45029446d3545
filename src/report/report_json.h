// NAME.json: the problem and the ranked results of a run, for programs (schema in README.md).
#pragma once

#include <string>

#include "report/report_data.h"

namespace magnolite {

std::string report_json(const ReportData& data);

}  // namespace magnolite
