// Interruption by SIGINT / SIGHUP.
#include "console/interrupt.h"

#include "console/console.h"

namespace magnolite {

namespace {
volatile std::sig_atomic_t g_signal = 0;

extern "C" void on_signal(int sig) { g_signal = sig; }
}  // namespace

void install_interrupt_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

int pending_interrupt() { return g_signal; }

void check_interrupt() {
  if (g_signal != 0) throw Interrupted(g_signal);
}

}  // namespace magnolite
