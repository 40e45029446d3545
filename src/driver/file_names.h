// How the observation and results file names follow from the command line or the dialog.
#pragma once

#include <string>

namespace magnolite {

struct FileNames {
  std::string input_file;
  std::string results_file;
};

// From the command line: the last ".sat" (letter case matters) marks the extension; without one,
// ".sat" is added. The results file takes ".sup".
// The text without its trailing blanks.
std::string rtrim(const std::string& s);

FileNames names_from_command_line(const std::string& command_line);

// From a bare file name chosen in the dialog: the results file is the name up to its first '.'
// followed by ".sup".
FileNames names_from_dialog(const std::string& bare_name);

}  // namespace magnolite
