// A whole file read as bytes.
#include "io/whole_file.h"

#include <fstream>
#include <sstream>

namespace magnolite {

bool read_whole_file(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  bytes = ss.str();
  return true;
}

}  // namespace magnolite
