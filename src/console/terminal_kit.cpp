// The terminal console kit.
#include "console/terminal_kit.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace magnolite {

namespace {

// Puts the console on the process's standard descriptors. Output lines gather in a buffer that
// goes to descriptor 1 once it is large enough or before a wait for input, while the file dialog
// writes its prompts to descriptor 2 at once. Typed lines and dialog answers pass through one line
// reader, so text read ahead for one call is still there for the next. A separate clock reports
// the processor time of the process.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Blanks around a piece and empty pieces are dropped: "*.sat; *.pic" gives "*.sat" and "*.pic".
std::vector<std::string> split_patterns(std::string_view pattern) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= pattern.size()) {
    std::size_t semi = pattern.find(';', start);
    if (semi == std::string_view::npos) semi = pattern.size();
    std::string p = trim(pattern.substr(start, semi - start));
    if (!p.empty()) out.push_back(p);
    start = semi + 1;
  }
  return out;
}

std::vector<std::string> matching_files(const std::string& dir,
                                        const std::vector<std::string>& pats) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    for (const auto& p : pats) {
      if (::fnmatch(p.c_str(), name.c_str(), 0) == 0) {
        names.push_back(name);
        // A name that fits several patterns is listed once.
        break;
      }
    }
  }
  ::closedir(d);
  // readdir promises no order; sorting gives the numbers in the dialog a predictable sequence.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool StdinLines::next(std::string& line) {
  line.clear();
  for (;;) {
    std::size_t nl = buf_.find('\n');
    if (nl != std::string::npos) {
      line.assign(buf_, 0, nl);
      buf_.erase(0, nl + 1);
      // Lines that end in CR LF lose the CR as well.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    // A last line without a newline is still delivered once; the call after it returns false.
    if (eof_) {
      if (buf_.empty()) return false;
      line.swap(buf_);
      buf_.clear();
      return true;
    }
    // Stands before every read, and so runs again after a signal has interrupted one.
    check_stop(stop_);
    char chunk[4096];
    ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;  // the stop check above decides
      eof_ = true;
    } else if (n == 0) {
      eof_ = true;
    } else {
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }
}

// Twice the size at which write_scroll_line flushes, so ordinary lines are appended without a
// reallocation.
TerminalKit::TerminalKit(const StopToken* stop) : stdin_(stop) { out_.reserve(1 << 17); }

TerminalKit::~TerminalKit() { flush(); }

int TerminalKit::select_font(std::string_view, int) { return 1; }

int TerminalKit::create_main_window(const WindowSpec& window) {
  // The title escape sequence goes only to a terminal, which keeps it out of redirected output.
  if (::isatty(1)) write_all(1, "\033]0;" + window.title + "\007");
  return 1;
}

void TerminalKit::write_scroll_line(int, std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  out_.append(text.data(), n);
  out_.push_back('\n');
  if (out_.size() >= (1 << 16)) flush();
}

void TerminalKit::read_scroll_line(int, std::string& line) {
  flush();
  if (!stdin_.next(line)) line.clear();  // end of input counts as Enter alone
}

bool TerminalKit::read_stdin_line(std::string& line) {
  flush();
  return stdin_.next(line);
}

void TerminalKit::flush() {
  // With nothing buffered the hook is not run, so an empty flush leaves a progress indicator on
  // the screen.
  if (before_flush_ && !out_.empty()) before_flush_();
  write_all(1, out_);
  out_.clear();
}

// Returns false on a cancel, a bad number or a refused file, with `result` untouched. Success also
// moves the process into the directory of the chosen file.
bool TerminalKit::get_open_file_name(std::string& result, std::string_view title,
                                     std::string_view start_dir, const FileFilter& filter) {
  flush();
  std::string dir = trim(start_dir);
  if (dir.empty()) {
    char cwd[4096];
    dir = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
  }
  if (dir.back() != '/') dir += '/';
  const auto names = matching_files(dir, split_patterns(filter.pattern));
  std::string prompt = std::string(title) + "\n  in " + dir + "\n";
  prompt += "  " + filter.description + " (" + filter.pattern + "):\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    char num[32];
    std::snprintf(num, sizeof num, "  %3zu  ", i + 1);
    prompt += num + names[i] + "\n";
  }
  if (names.empty()) prompt += "  (no matching files)\n";
  prompt += "Number or file name (Enter to cancel): ";
  write_all(2, prompt);

  std::string answer;
  if (!stdin_.next(answer)) return false;
  answer = trim(answer);
  if (answer.empty()) return false;

  std::string path;
  // Fewer than nine digits keep stoul in range; a longer run of digits is taken as a file name.
  if (std::all_of(answer.begin(), answer.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      answer.size() < 9) {
    const std::size_t k = std::stoul(answer);
    if (k < 1 || k > names.size()) {
      write_all(2, "No file numbered " + answer + ".\n");
      return false;
    }
    path = dir + names[k - 1];
  } else {
    path = answer.front() == '/' ? answer : dir + answer;
  }
  if (!file_exists(path)) {
    write_all(2, path + " does not exist. Create it? (y/n): ");
    std::string yes;
    if (!stdin_.next(yes) || (trim(yes).substr(0, 1) != "y" && trim(yes).substr(0, 1) != "Y"))
      return false;
  }
  // `path` contains a slash here, because `dir` ends in one and other answers start with one.
  // "/tmp/a.sat" gives "/tmp/".
  const std::size_t slash = path.rfind('/');
  const std::string file_dir = path.substr(0, slash + 1);
  if (!file_dir.empty() && ::chdir(file_dir.c_str()) != 0) {
    write_all(2, "Cannot enter the directory " + file_dir + ".\n");
    return false;
  }
  result = path;
  return true;
}

// Adds user and system time over all threads of the process, so four busy threads count about four
// seconds per second of real time. The sum is formed in double and narrowed last.
float ProcessClock::cpu_seconds() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  const double s = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
  return static_cast<float>(s);
}

}  // namespace magnolite
