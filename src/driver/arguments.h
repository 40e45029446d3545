// The command line of the program: its options, typed, and the name of the observation file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "driver/run.h"

namespace magnolite {

struct Arguments {
  RunOptions options;
  std::string joined;  // the remaining arguments joined by single blanks
  bool help = false, version = false;
  // An option that cannot be read: `message` says why ("--threads takes ..."), `option` names it.
  std::optional<StopReason> error;
};

Arguments parse_arguments(const std::vector<std::string>& args);

// The value of the option args[i] when it is `name`, given as "--name value" (i moves on to the
// value) or "--name=value"; "" when the value is missing. False for another argument.
bool option_value(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                  std::string& value);

// A whole number and nothing else, in range of int.
bool whole_number(std::string_view text, int& n);

// Sets the option that takes a value, named as on the command line ("--max-unexplained",
// "--omit", "--zero", "--threads", "--pattern"), from its text as typed. Returns why the text does
// not fit; nothing when it was set.
std::optional<StopReason> set_option(RunOptions& options, std::string_view name,
                                     const std::string& value);

// The line for standard error of an option that cannot be read.
std::string option_error_line(const StopReason& error);

}  // namespace magnolite
