// The remembered input directory.
#include "driver/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "driver/file_names.h"
#include "io/whole_file.h"

namespace magnolite {

namespace {

constexpr int kMaxLines = 40;         // lines of the settings file that are read
constexpr std::size_t kColumns = 80;  // columns of a line that are read
constexpr std::string_view kKey = "LastDirectory";

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One line of the file as read: its first 80 columns, without the line terminator.
struct FileLine {
  std::size_t begin = 0;   // offset of the line in the file
  std::size_t length = 0;  // without '\n' (a '\r' before it is kept out too)
};

std::vector<FileLine> split_lines(const std::string& bytes, int max_lines) {
  std::vector<FileLine> lines;
  std::size_t pos = 0;
  while (pos < bytes.size() && static_cast<int>(lines.size()) < max_lines) {
    std::size_t nl = bytes.find('\n', pos);
    std::size_t end = nl == std::string::npos ? bytes.size() : nl;
    std::size_t len = end - pos;
    if (len > 0 && bytes[pos + len - 1] == '\r') --len;
    lines.push_back({pos, len});
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return lines;
}

std::string_view columns(const std::string& bytes, const FileLine& line) {
  return std::string_view(bytes).substr(line.begin, std::min(line.length, kColumns));
}

// Index of the key line among the first lines, or -1.
int find_key_line(const std::string& bytes, const std::vector<FileLine>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (columns(bytes, lines[i]).find(kKey) != std::string_view::npos) return static_cast<int>(i);
  return -1;
}

}  // namespace

RememberedDirectory read_last_directory(const std::string& veridane) {
  RememberedDirectory st;
  st.settings_file = "vdn.set";
  std::string dir = rtrim(veridane);
  if (dir.empty()) return st;
  if (dir.back() != '/') dir += '/';
  st.suite_dir = dir;
  st.settings_file = dir + "vdn.set";
  if (!file_exists(st.settings_file)) return st;

  std::string bytes;
  if (!read_whole_file(st.settings_file, bytes)) return st;
  const auto lines = split_lines(bytes, kMaxLines);
  const int key = find_key_line(bytes, lines);
  st.n_settings_lines = key >= 0 ? key + 1 : static_cast<int>(lines.size());
  if (key >= 0) {
    st.key_line_read = true;
    const std::string_view text = columns(bytes, lines[key]);
    const std::size_t eq = text.find('=');
    if (eq != std::string_view::npos) {
      std::string_view value = text.substr(eq + 1);
      const std::size_t first = value.find_first_not_of(' ');
      st.input_dir = first == std::string_view::npos ? "" : std::string(value.substr(first));
    }
  }
  st.input_dir = rtrim(st.input_dir);
  if (st.input_dir.size() > 3 && st.input_dir.back() != '/') st.input_dir += '/';
  return st;
}

void write_last_directory(const RememberedDirectory& st) {
  if (st.n_settings_lines == 0 || !st.key_line_read) return;  // nothing changes in the file
  if (!file_exists(st.settings_file)) return;
  // Read the file again: another program of the suite may have changed it meanwhile.
  std::string bytes;
  if (!read_whole_file(st.settings_file, bytes)) return;
  const auto lines = split_lines(bytes, kMaxLines);
  const int key = find_key_line(bytes, lines);
  if (key < 0) return;

  const FileLine& kl = lines[key];
  std::string updated = bytes.substr(0, kl.begin);
  updated += "LastDirectory=" + rtrim(st.input_dir);
  updated.append(bytes, kl.begin + kl.length, std::string::npos);
  if (updated == bytes) return;

  struct stat old {};
  if (::stat(st.settings_file.c_str(), &old) != 0) return;
  std::string tmp = st.settings_file + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return;
  bool ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  std::size_t done = 0;
  while (ok && done < updated.size()) {
    const ssize_t n = ::write(fd, updated.data() + done, updated.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(name.data(), st.settings_file.c_str()) != 0) ::unlink(name.data());
}

}  // namespace magnolite
