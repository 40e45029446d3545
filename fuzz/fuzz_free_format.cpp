// Fuzz target: free-format reading of records and of standard input.
#include "fuzz_main.h"
#include "support/harness/free_format_harness.h"

MAGNOLITE_FUZZ_TARGET(magnolite::fuzz::check_free_format)
