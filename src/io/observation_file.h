// The observation file read line by line, with line numbers for diagnostics.
#pragma once

#include <istream>
#include <string>

namespace magnolite {

class ObservationFile {
 public:
  ObservationFile(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {}
  // Next raw line (a trailing carriage return removed); false at end of file or on a read error.
  bool read_line(std::string& line);
  int line_number() const { return line_number_; }  // of the last line read, 1-based
  const std::string& name() const { return name_; }

 private:
  std::istream& in_;
  std::string name_;
  int line_number_ = 0;
};

}  // namespace magnolite
