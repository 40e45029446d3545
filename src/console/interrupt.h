// SIGINT and SIGHUP (the user closing the console) end the run at the next wait or check point.
#pragma once

#include <csignal>

namespace magnolite {

// Installs the handlers (without SA_RESTART, so a blocked read returns at once).
void install_interrupt_handlers();
// The signal that arrived, or 0.
int pending_interrupt();
// Throws Interrupted when a signal arrived. Cheap: long loops call it often.
void check_interrupt();

}  // namespace magnolite
