// Interruption by SIGINT / SIGHUP.
#include "console/interrupt.h"

#include <csignal>

namespace magnolite {

namespace {
// A signal handler can reach no other state than a global one.
StopToken g_process_stop;

extern "C" void on_signal(int sig) { g_process_stop.request(sig); }
}  // namespace

StopToken& process_stop_token() { return g_process_stop; }

void install_interrupt_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace magnolite
