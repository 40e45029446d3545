// Fuzz target: the settings-file reader and the rewrite of its key line.
#include "fuzz_main.h"
#include "support/harness/settings_harness.h"

MAGNOLITE_FUZZ_TARGET(magnolite::fuzz::check_settings)
