// SIGINT and SIGHUP (the user closing the console) end the run at the next wait or check point.
#pragma once

#include "parallel/stop_token.h"

namespace magnolite {

// The token the handlers set: the one of the process, handed by main to the run.
StopToken& process_stop_token();

// Installs the handlers (without SA_RESTART, so a blocked read returns at once).
void install_interrupt_handlers();

}  // namespace magnolite
