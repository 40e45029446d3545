// The magnolite executable run as a real child process: its standard streams on pipes, its
// folder and environment chosen, signals sent to it, its exit waited for with a deadline.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace magnolite::testing {

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `exe args...` in `dir` with VERIDANE=veridane added to the environment.
  ChildProcess(const std::string& exe, const std::vector<std::string>& args,
               const std::filesystem::path& dir, const std::string& veridane) {
    int in[2], out_pipe[2], err_pipe[2];
    if (::pipe(in) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out_pipe[1], 1);
      ::dup2(err_pipe[1], 2);
      for (int fd : {in[0], in[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::setenv("VERIDANE", veridane.c_str(), 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(exe.c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    stdin_ = in[1];
    stdout_ = out_pipe[0];
    stderr_ = err_pipe[0];
    ::fcntl(stdout_, F_SETFL, O_NONBLOCK);
    ::fcntl(stderr_, F_SETFL, O_NONBLOCK);
  }

  ~ChildProcess() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
    for (int fd : {stdin_, stdout_, stderr_})
      if (fd >= 0) ::close(fd);
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads what the child wrote, for at most `wait`; true when something arrived.
  bool pump(std::chrono::milliseconds wait) {
    pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0) return false;
    bool got = false;
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
        got = true;
      }
    }
    return got;
  }

  // Reads standard output until it holds `text` (true) or the deadline passes (false).
  bool wait_for_output(const std::string& text,
                       std::chrono::seconds limit = std::chrono::seconds(8)) {
    const auto deadline = Clock::now() + limit;
    while (out.find(text) == std::string::npos) {
      if (Clock::now() > deadline || exited()) return out.find(text) != std::string::npos;
      pump(std::chrono::milliseconds(50));
    }
    return true;
  }

  // Counts occurrences of `text` in standard output until there are `n` of them.
  bool wait_for_count(const std::string& text, std::size_t n,
                      std::chrono::seconds limit = std::chrono::seconds(8)) {
    const auto deadline = Clock::now() + limit;
    while (count(text) < n) {
      if (Clock::now() > deadline || exited()) return false;
      pump(std::chrono::milliseconds(50));
    }
    return true;
  }

  std::size_t count(const std::string& text) const {
    std::size_t n = 0;
    for (std::size_t p = out.find(text); p != std::string::npos; p = out.find(text, p + 1)) ++n;
    return n;
  }

  void type(const std::string& text) {
    [[maybe_unused]] auto n = ::write(stdin_, text.data(), text.size());
  }
  void close_stdin() {
    ::close(stdin_);
    stdin_ = -1;
  }
  void signal(int sig) { ::kill(pid_, sig); }

  // Processor time the child has used so far, in clock ticks (user + system).
  long cpu_ticks() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return utime + stime;
  }

  // Waits until the child has used `ticks` of processor time (false at the deadline or exit).
  bool wait_for_cpu(long ticks, std::chrono::seconds limit = std::chrono::seconds(8)) {
    const auto deadline = Clock::now() + limit;
    while (cpu_ticks() < ticks) {
      if (Clock::now() > deadline || exited()) return false;
      pump(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Still running (not yet exited)?
  bool exited() {
    if (reaped_) return true;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = st;
    }
    return reaped_;
  }

  // Waits for the exit, draining the pipes meanwhile; SIGKILL after the deadline. The wait status.
  int wait(std::chrono::seconds limit = std::chrono::seconds(8)) {
    const auto deadline = Clock::now() + limit;
    while (!exited()) {
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        deadline_passed = true;
      }
      pump(std::chrono::milliseconds(20));
    }
    while (pump(std::chrono::milliseconds(0))) {
    }
    return status_;
  }

  std::string out, err;
  bool deadline_passed = false;

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace magnolite::testing
