// The settings-file reader and rewriter on arbitrary file contents. The rewrite must keep every
// byte of the file except the key line's text, and leave no temporary file behind.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "driver/settings.h"
#include "support/harness/check.h"

namespace magnolite::fuzz {

// A private folder for the settings file, in memory when the machine has /dev/shm.
inline const std::filesystem::path& settings_scratch_dir() {
  static const std::filesystem::path dir = [] {
    namespace fs = std::filesystem;
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path d = base / ("magnolite-fuzz-settings-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(settings_scratch_dir(), ec);
    });
    return d;
  }();
  return dir;
}

inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Where the key line is, found by a walk of its own: the first of the first 40 lines whose first
// 80 columns hold "LastDirectory"; `length` excludes the line end and a carriage return before it.
struct KeyLine {
  bool found = false;
  std::size_t begin = 0, length = 0;
};

inline KeyLine find_key(std::string_view bytes) {
  KeyLine k;
  std::size_t pos = 0;
  for (int n = 0; n < 40 && pos < bytes.size(); ++n) {
    std::size_t nl = bytes.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    std::size_t len = end - pos;
    if (len > 0 && bytes[pos + len - 1] == '\r') --len;
    if (bytes.substr(pos, std::min<std::size_t>(len, 80)).find("LastDirectory") !=
        std::string_view::npos) {
      k = {true, pos, len};
      return k;
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return k;
}

inline std::string check_settings(std::string_view data) {
  namespace fs = std::filesystem;
  const fs::path dir = settings_scratch_dir();
  const fs::path file = dir / "vdn.set";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  RememberedDirectory st = read_last_directory(dir.string());
  const KeyLine key = find_key(data);
  if (st.key_line_read != key.found) return "the key line was not found where it stands";
  if (st.input_dir.size() > 3 && st.input_dir.back() != '/')
    return "a remembered directory without its trailing slash";

  // Alternate between two new directories so that some rewrites change nothing.
  const std::string new_dir = data.size() % 2 == 0 ? "/fuzz/new dir/" : st.input_dir;
  st.input_dir = new_dir;
  write_last_directory(st);

  const std::string after = read_bytes(file);
  std::string expected(data);
  if (key.found) {
    std::string trimmed = new_dir;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    expected = std::string(data.substr(0, key.begin)) + "LastDirectory=" + trimmed +
               std::string(data.substr(key.begin + key.length));
  }
  if (after != expected) return "the rewritten settings file differs outside the key line";
  std::size_t n_files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n_files;
  if (n_files != 1) return "a temporary file was left beside the settings file";
  if (key.found && new_dir == "/fuzz/new dir/" &&
      read_last_directory(dir.string()).input_dir != new_dir)
    return "the directory written is not the one read back";
  return {};
}

}  // namespace magnolite::fuzz
