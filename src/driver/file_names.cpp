// File names of a run.
#include "driver/file_names.h"

namespace magnolite {

// Derives the input and results names of a run after dropping trailing blanks.
std::string rtrim(const std::string& s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

FileNames names_from_command_line(const std::string& command_line) {
  const std::string line = rtrim(command_line);
  // Text after the extension stays in the input name only: "a.satx" reads "a.satx" and writes
  // "a.sup".
  const std::size_t i = line.rfind(".sat");
  if (i != std::string::npos) return {line, line.substr(0, i) + ".sup"};
  return {line + ".sat", line + ".sup"};
}

FileNames names_from_dialog(const std::string& bare_name) {
  const std::string name = rtrim(bare_name);
  // "run.1.sat" gives "run.sup".
  const std::size_t dot = name.find('.');
  return {name, (dot == std::string::npos ? name : name.substr(0, dot)) + ".sup"};
}

}  // namespace magnolite
