// The entry point of a fuzz target: a broken expectation aborts with its text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// The check takes a string_view of exactly size bytes, so zero bytes inside the input are data and
// no terminator may be assumed. It returns an empty text when its expectations hold. The macro
// defines a fixed C symbol, so a fuzz binary can use it once.
#define MAGNOLITE_FUZZ_TARGET(check)                                                  \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    const std::string problem =                                                       \
        check(std::string_view(reinterpret_cast<const char*>(data), size));           \
    if (!problem.empty()) {                                                           \
      std::fprintf(stderr, "\nmagnolite fuzz check failed: %s\n", problem.c_str());   \
      std::abort();                                                                   \
    }                                                                                 \
    return 0;                                                                         \
  }
