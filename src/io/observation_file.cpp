// Line reading of the observation file.
#include "io/observation_file.h"

namespace magnolite {

bool ObservationFile::read_line(std::string& line) {
  if (!std::getline(in_, line)) {
    line.clear();
    return false;
  }
  ++line_number_;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace magnolite
