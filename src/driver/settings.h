// The remembered input directory, kept in the suite's settings file vdn.set.
#pragma once

#include <string>

namespace magnolite {

struct RememberedDirectory {
  std::string suite_dir;       // $VERIDANE with a trailing '/'
  std::string settings_file;   // suite_dir + "vdn.set"
  std::string input_dir;       // blank, or the directory the file dialog starts in
  int n_settings_lines = 0;    // lines read at start-up (at most 40); 0: nothing to write back
  bool key_line_read = false;  // the last line read holds the key "LastDirectory"
};

// Reads the directory of the last input. `veridane` is the value of the environment variable.
RememberedDirectory read_last_directory(const std::string& veridane);

// Writes `input_dir` back into the key line. Only the key line changes: every other byte of the
// file stays as it is. The new file replaces the old one by a rename, so a crash leaves either
// the old or the new file whole. Failures are silent: the run goes on without remembering.
void write_last_directory(const RememberedDirectory& state);

}  // namespace magnolite
