// The command line of the program.
#include "driver/arguments.h"

#include <charconv>
#include <cmath>

#include "io/numbers.h"

namespace magnolite {

namespace {

// "I[,J...]": observation numbers from 1, separated by commas.
bool arg_number_list(const std::string& value, std::vector<int>& numbers) {
  // The list restarts here, so a second --omit replaces the first instead of adding to it. When a
  // later piece is bad, the numbers before it are already in the list, but parse_arguments then
  // returns with the error.
  numbers.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    int n = 0;
    // After the last comma `comma` is npos, and npos - start still reaches past the end, so substr
    // takes the rest. An empty piece fails in whole_number: "2,,5", "2," and "" are all refused.
    if (!whole_number(value.substr(start, comma - start), n)) return false;
    numbers.push_back(n);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

StopReason bad_option(std::string_view name, std::string what, const std::string& value) {
  return {.message = std::string(name) + " takes " + std::move(what) + ", got \"" + value + "\"",
          .value = value,
          .option = std::string(name)};
}

// Each name here needs its branch in set_option, or it is answered as not taking a value. A name
// with a branch but no entry here would end up in `joined` as part of the file name.
constexpr std::string_view kValued[] = {"--max-unexplained", "--omit", "--zero", "--threads",
                                        "--pattern"};

}  // namespace

bool option_value(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                  std::string& value) {
  const std::string& s = args[i];
  if (s == name) {
    // Moves the caller's loop index, so the value is not read again as an argument. It is taken
    // whatever it looks like, even when it starts with "--". An option in last place gives "",
    // which each branch of set_option refuses.
    value = i + 1 < args.size() ? args[++i] : std::string();
    return true;
  }
  // The size test comes first, so that s[name.size()] exists. The '=' keeps a longer word that
  // merely begins with `name` from matching; "--zero=1.5" gives "1.5".
  if (s.size() > name.size() && s.compare(0, name.size(), name) == 0 && s[name.size()] == '=') {
    value = s.substr(name.size() + 1);
    return true;
  }
  return false;
}

bool whole_number(std::string_view text, int& n) {
  const char* const end = text.data() + text.size();
  auto [last, ec] = std::from_chars(text.data(), end, n);
  // from_chars stops at the first character that does not fit, so last == end refuses "3x". A
  // minus sign is read, a plus sign or a leading blank is not, and a value too large for int comes
  // back as an error in ec.
  return ec == std::errc() && last == end && !text.empty();
}

std::optional<StopReason> set_option(RunOptions& options, std::string_view name,
                                     const std::string& value) {
  if (name == "--max-unexplained") {
    int n = 0;
    if (!whole_number(value, n) || n < 0 || n > max_obs)
      return bad_option(name, "a whole number from 0 to " + std::to_string(max_obs), value);
    options.max_unexplained = n;
  } else if (name == "--omit") {
    if (!arg_number_list(value, options.omit))
      return bad_option(name, "observation numbers separated by commas (as 2,5)", value);
  } else if (name == "--zero") {
    float zero = 0;
    const char* const end = value.data() + value.size();
    auto [last, ec] = numbers::parse(value.data(), end, zero);
    if (value.empty() || ec != std::errc() || last != end || !std::isfinite(zero))
      return bad_option(name, "an offset in degrees 2theta", value);
    options.zero_offset = zero;
  } else if (name == "--threads") {
    int n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > max_run_threads)
      return bad_option(name, "a whole number from 1 to " + std::to_string(max_run_threads), value);
    options.threads = n;
  } else if (name == "--pattern") {
    if (value.empty())
      return bad_option(name, "the file NAME.peaks.json of magnolite-peaks", value);
    options.pattern_file = value;
    // The pattern is drawn on the page, so the page has to be written even without --report.
    options.report = true;
  } else {
    return StopReason{.message = std::string(name) + " is not an option that takes a value",
                      .option = std::string(name)};
  }
  return std::nullopt;
}

std::string option_error_line(const StopReason& error) { return "magnolite: " + error.message; }

Arguments parse_arguments(const std::vector<std::string>& args) {
  Arguments a;
  // Help and version count only as the sole argument. The loop below still adds the word to
  // `joined`, but run_program returns before it uses that.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) a.help = true;
  if (args.size() == 1 && args[0] == "--version") a.version = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--no-wait") {
      a.options.no_wait = true;
      continue;
    } else if (s == "--report") {
      a.options.report = true;
      continue;
    } else if (s == "--json") {
      a.options.json = true;
      continue;
    } else if (s == "--fom") {
      a.options.fom = true;
      continue;
    } else if (s == "--full-zone") {
      a.options.full_zone = true;
      continue;
    }
    bool valued = false;
    for (const std::string_view name : kValued) {
      if (std::string value; option_value(args, i, name, value)) {
        a.error = set_option(a.options, name, value);
        if (a.error) return a;
        valued = true;
        break;
      }
    }
    if (valued) continue;
    // A file name typed with blanks and no quotes comes back together here: "my" and "data.sat"
    // give "my data.sat".
    if (!a.joined.empty()) a.joined += ' ';
    a.joined += s;
  }
  return a;
}

}  // namespace magnolite
