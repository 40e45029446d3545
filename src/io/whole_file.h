// A whole file read as bytes.
#pragma once

#include <string>

namespace magnolite {

// Reads every byte of the file at `path` (no line-end translation) into `bytes`. False when the
// file cannot be opened or a read fails; `bytes` is then left as it was.
bool read_whole_file(const std::string& path, std::string& bytes);

}  // namespace magnolite
