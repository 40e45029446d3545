// Fuzz target: the observation reader on arbitrary file contents, then the search it asks for.
#include "fuzz_main.h"
#include "support/harness/reader_search_harness.h"

MAGNOLITE_FUZZ_TARGET(magnolite::fuzz::check_reader_search)
