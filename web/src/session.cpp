// The browser page's calls into the program.
#include "session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "driver/arguments.h"
#include "driver/session.h"
#include "io/free_format.h"
#include "io/numbers.h"
#include "io/reader.h"
#include "io/sat_writer.h"
#include "problem/problem_record.h"
#include "report/utf8_text.h"

namespace magnolite::web {

namespace {

// The program takes the first 80 columns of its command line: NAME.sat fits.
constexpr std::size_t kMaxNameLength = 64;

// Ends the last line with a line end too, so the texts of two lists can be put one after the
// other; an empty list gives an empty string.
std::string joined_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\n";
  return s;
}

std::string trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// A key that is missing and one whose value is blank both come back as an empty string, so callers
// need one test for "not given".
std::string option(const Fields& options, const std::string& key) {
  const auto it = options.find(key);
  return it == options.end() ? std::string() : trimmed(it->second);
}

// The parts of a reply about a stop: what to show, and what it is about: the record of the
// observation file or the option (the page finds the field through the record field table).
void put_stop(const StopReason& stop, Reply& reply) {
  // The message is set for any stop, while "record" and "option" appear just when the stop names
  // them, so the page can test whether the key is there.
  reply.out["message"] = located_message(stop);
  if (!stop.record.empty()) reply.out["record"] = stop.record;
  if (!stop.option.empty()) reply.out["option"] = stop.option;
}

// The options of a run as the page gives them; a value that cannot be read is an input error of
// the run (status 2), as the program's command line gives it.
std::optional<Reply> run_options(const Fields& fields, const std::string& name,
                                 RunOptions& options) {
  // The fixed part comes first: no waiting, and both JSON and report produced, because reply_of
  // hands both to the page.
  options.no_wait = true;
  options.json = true;
  options.report = true;
  options.fom = option(fields, "fom") == "1";
  options.full_zone = option(fields, "full_zone") == "1";
  // The callers pass this same input_file on as the name of the text held in memory, so messages
  // and results refer to one NAME.
  options.input_file = name + ".sat";
  options.results_file = name + ".sup";
  // A problem from a measured pattern lists at most this many accepted vectors, as
  // magnolite-peaks --search does.
  if (const std::string listed = option(fields, "k_max_listed"); !listed.empty()) {
    int n = 0;
    // A value that is not a whole number above zero leaves the option as it was, without an error.
    // This differs from the options in kValued below, where a bad value ends the call.
    if (whole_number(listed, n) && n > 0) options.k_max_listed = n;
  }
  // ... and lists the candidates' satellites up to the top of the pattern.
  if (const std::string top = option(fields, "satellite_s_max"); !top.empty()) {
    float s = 0;
    const char* const end = top.data() + top.size();
    // The whole text has to be used up: for "2.5x" the parse stops at the x, last differs from
    // end, and the value is passed over like zero, a negative number or an infinity.
    auto [last, ec] = numbers::parse(top.data(), end, s);
    if (ec == std::errc() && last == end && s > 0 && std::isfinite(s)) options.satellite_s_max = s;
  }
  static const std::pair<const char*, const char*> kValued[] = {
      {"max_unexplained", "--max-unexplained"}, {"omit", "--omit"}, {"zero", "--zero"}};
  // These go through set_option under their command line flags, so the values are checked by the
  // same function whichever way the message is worded. The first refused value ends the loop;
  // options is then part filled, and both callers return the error without using it.
  for (const auto& [key, flag] : kValued) {
    const std::string value = option(fields, key);
    if (value.empty()) continue;
    if (const std::optional<StopReason> error = set_option(options, flag, value)) {
      Reply reply;
      reply.status = 2;
      reply.out["errors"] = option_error_line(*error) + "\n";
      put_stop(*error, reply);
      return reply;
    }
  }
  // No reply means that options is complete and the caller may go on to the run.
  return std::nullopt;
}

// The reply of a run: status, the results file, the JSON document and the page once a search
// ran, the console lines, the lines for standard error, and what a stop is about.
Reply reply_of(const RunOutcome& outcome) {
  // The results text, console lines and error lines are copied whatever the status, so a run that
  // stops halfway still shows what it had produced. "json" and "html" depend on searched(), and
  // the parts about a stop on a status other than done.
  Reply reply;
  reply.status = outcome.status;
  reply.out["sup"] = outcome.results;
  if (outcome.searched()) {
    reply.out["json"] = outcome.json;
    reply.out["html"] = outcome.page();
  }
  reply.out["console"] = joined_lines(outcome.console);
  reply.out["errors"] = joined_lines(outcome.error_lines);
  if (outcome.status != RunOutcome::done) put_stop(outcome.stop, reply);
  return reply;
}

// The tolerance as the program reads the answer to its question; none when it is not a positive
// number.
std::optional<float> tolerance_answer(const std::string& text) {
  // Starting below zero means that a read which succeeds without setting the value is still
  // refused by the test for a positive number.
  float value = -1.0f;
  const FreeField field = &value;
  if (!read_free(text, std::span<const FreeField>(&field, 1))) return std::nullopt;
  // Written as !(value > 0) and not value <= 0 because a NaN fails every comparison: this form
  // refuses it, the other would let it through.
  if (!(value > 0) || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The fields of the form, in the order the file gives them.
struct IntField {
  // A row ties the name used in the form to the label used in messages and the record member. The
  // same tables drive reading (FieldReader::ints) and writing (put_ints), so a field added to a
  // table is handled in both directions.
  const char* key;
  const char* label;
  int ProblemRecord::*member;
};
// The float counterpart of IntField; its rows are looped over directly in record_of_fields and
// fields_of_record.
struct RealField {
  const char* key;
  const char* label;
  float ProblemRecord::*member;
};

using R = ProblemRecord;
// Read for both kinds of search. Kvt has to stay in this table, since record_of_fields chooses its
// branch by it straight after the common fields.
constexpr IntField kCommonInts[] = {{"Nsol", "Nsol", &R::Nsol},
                                    {"Idat", "Units", &R::Idat},
                                    {"Ind", "Ind", &R::Ind},
                                    {"Kvt", "Search", &R::Kvt}};
constexpr IntField kMultiplierInts[] = {{"IaMax", "Multiplier of a", &R::IaMax},
                                        {"IbMax", "Multiplier of b", &R::IbMax},
                                        {"IcMax", "Multiplier of c", &R::IcMax}};
constexpr IntField kTrialInts[] = {{"n_cell_trials", "Random trial cells", &R::n_cell_trials},
                                   {"crystal_system", "Crystal system", &R::crystal_system}};
constexpr IntField kKInts[] = {{"lattice", "Centring", &R::lattice},
                               {"harmonic_index", "Harmonic index", &R::harmonic_index},
                               {"k_axis", "k parallel to", &R::k_axis},
                               {"kx_eq_ky", "kx = ky", &R::kx_eq_ky},
                               {"kz_zero", "kz = 0", &R::kz_zero},
                               {"ky_eq_kz", "ky = kz", &R::ky_eq_kz},
                               {"kx_zero", "kx = 0", &R::kx_zero},
                               {"kx_eq_kz", "kx = kz", &R::kx_eq_kz},
                               {"ky_zero", "ky = 0", &R::ky_zero},
                               {"k_ranges_given", "Ranges given", &R::k_ranges_given}};
constexpr IntField kDivisionInts[] = {{"ndiv_x", "Divisions of kx", &R::ndiv_x},
                                      {"ndiv_y", "Divisions of ky", &R::ndiv_y},
                                      {"ndiv_z", "Divisions of kz", &R::ndiv_z}};
constexpr RealField kRangeReals[] = {
    {"Kxmin", "kx from", &R::Kxmin}, {"Kxmax", "kx to", &R::Kxmax},
    {"Kymin", "ky from", &R::Kymin}, {"Kymax", "ky to", &R::Kymax},
    {"Kzmin", "kz from", &R::Kzmin}, {"Kzmax", "kz to", &R::Kzmax}};
// This list and kWidthKeys run in parallel: index j names the same cell parameter in both, and is
// also the index into cell, cell_min and cell_max. Reordering one list alone would attach a range
// to the wrong parameter.
constexpr const char* kCellKeys[] = {"a", "b", "c", "alpha", "beta", "gamma"};
constexpr const char* kWidthKeys[] = {"da", "db", "dc", "dalpha", "dbeta", "dgamma"};

// A field that cannot be read: which, and why.
struct FieldError {
  // Thrown by the field readers and caught by type in write_observation_file. It does not derive
  // from std::exception, so a handler for that type would not stop it.
  std::string field, text;
};

// Turns the typed texts into record members, throwing FieldError at the first one that cannot be
// read. It keeps a reference to the map, which must therefore outlive the reader.
class FieldReader {
 public:
  explicit FieldReader(const Fields& fields) : fields_(fields) {}

  std::string text(const std::string& key) const {
    const auto it = fields_.find(key);
    return it == fields_.end() ? std::string() : trimmed(it->second);
  }
  bool given(const std::string& key) const { return !text(key).empty(); }

  // A blank field is an error here; test given() first for an optional one. from_chars takes no
  // leading plus sign and stops at a point, so "+3" and "3.0" are both refused, as is a number too
  // large for int.
  void whole(const std::string& key, const std::string& label, int& out) const {
    const std::string t = value(key, label);
    const char* const end = t.data() + t.size();
    auto [last, ec] = std::from_chars(t.data(), end, out);
    if (ec != std::errc() || last != end) fail(key, label, t, "is not a whole number");
  }
  void real(const std::string& key, const std::string& label, float& out) const {
    const std::string t = value(key, label);
    const char* const end = t.data() + t.size();
    auto [last, ec] = numbers::parse(t.data(), end, out);
    // An infinity or a NaN that the parse accepts is refused here as well, so no such value
    // reaches the record.
    if (ec != std::errc() || last != end || !std::isfinite(out))
      fail(key, label, t, "is not a number");
  }
  void ints(std::span<const IntField> list, ProblemRecord& p) const {
    for (const IntField& f : list) whole(f.key, f.label, p.*f.member);
  }

  // Static and public so that read_peaks can report one word of a longer field with the same
  // wording, for example: Peak 3: "1.2x" is not a number.
  [[noreturn]] static void fail(const std::string& key, const std::string& label,
                                const std::string& value, const std::string& why) {
    throw FieldError{key, label + ": \"" + value + "\" " + why};
  }

 private:
  std::string value(const std::string& key, const std::string& label) const {
    std::string t = text(key);
    if (t.empty()) throw FieldError{key, label + ": a value is needed"};
    return t;
  }
  const Fields& fields_;
};

// The peaks: values separated by blanks, commas or line ends.
int read_peaks(const FieldReader& in, ProblemRecord& p) {
  // A missing or blank field gives zero peaks and no error. Runs of separators count as one, so
  // "1.5,,2.5" gives two values, not three.
  std::string all = in.text("peaks");
  std::replace_if(
      all.begin(), all.end(),
      [](char c) { return c == ',' || c == '\n' || c == '\r' || c == '\t'; }, ' ');
  std::istringstream words(all);
  std::string word;
  int n = 0;
  while (words >> word) {
    // Tested before the value is stored, so the index stays below max_obs: exactly max_obs values
    // pass, and the next word throws.
    if (n == max_obs) {
      throw FieldError{"peaks", "Peaks: more than " + std::to_string(max_obs) +
                                    " values; the program takes at most " +
                                    std::to_string(max_obs)};
    }
    float v = 0;
    const char* const end = word.data() + word.size();
    auto [last, ec] = numbers::parse(word.data(), end, v);
    if (ec != std::errc() || last != end || !std::isfinite(v)) {
      // Peaks are numbered from 1 in the message, while n is the index from 0.
      FieldReader::fail("peaks", "Peak " + std::to_string(n + 1), word, "is not a number");
    }
    p.obs_value[static_cast<std::size_t>(n++)] = v;
  }
  return n;
}

// Fills a fresh record in the order that errors should be met, since the first bad field throws
// and ends the work. Fields that do not belong to the chosen search are not read, so leftover text
// in them causes no error; their members keep the record's defaults.
ProblemRecord record_of_fields(const Fields& fields) {
  const FieldReader in(fields);
  ProblemRecord p;
  std::string title = in.text("title");
  // Keeps the title on one line. The two characters are replaced one by one, so a title with
  // "\r\n" inside gets two blanks there.
  std::replace_if(
      title.begin(), title.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  p.title = title;
  in.real("tolerance", "Tolerance", p.tolerance);
  in.ints(kCommonInts, p);
  for (int j = 0; j < 6; ++j) in.real(kCellKeys[j], std::string("Cell ") + kCellKeys[j], p.cell[j]);
  in.real("wavelength", "Wavelength", p.wavelength);
  p.NOBS = read_peaks(in, p);
  if (p.Kvt == 0) {
    in.ints(kMultiplierInts, p);
    p.n_cell_trials = 1;
    // Empty: one trial, the given cell, as the reader takes a file without M2.
    for (const IntField& f : kTrialInts) {
      if (in.given(f.key)) in.whole(f.key, f.label, p.*f.member);
    }
    // One width given makes all six necessary: with "da" alone, the loop below throws at "db" with
    // "Range of b: a value is needed". With none given, cell_min and cell_max are left untouched.
    const bool ranges = std::any_of(std::begin(kWidthKeys), std::end(kWidthKeys),
                                    [&in](const char* key) { return in.given(key); });
    if (ranges) {
      for (int j = 0; j < 6; ++j) {
        float d = 0;
        in.real(kWidthKeys[j], std::string("Range of ") + kCellKeys[j], d);
        // The width is a half width around the cell value: a = 5 with da = 0.2 gives the range 4.8
        // to 5.2. The cell has to be read before this point.
        p.cell_min[j] = p.cell[j] - d;
        p.cell_max[j] = p.cell[j] + d;
      }
    }
  } else if (p.Kvt == 1) {
    in.ints(kKInts, p);
    // This flag was read with kKInts just above. When it is 0, the six limits and three divisions
    // are skipped, and may be blank or unreadable in the form.
    if (p.k_ranges_given != 0) {
      for (const RealField& f : kRangeReals) in.real(f.key, f.label, p.*f.member);
      in.ints(kDivisionInts, p);
    }
    // Needed for the k search with or without given ranges, so a blank field is an error in both
    // cases.
    in.real("r_max", "Largest R", p.r_max);
  }
  return p;
}

void put_ints(std::span<const IntField> list, const ProblemRecord& p, Fields& f) {
  for (const IntField& x : list) f[x.key] = std::to_string(p.*x.member);
}

// The way back from record_of_fields. Fields of both searches are written whatever Kvt is, so the
// form has values for either; the texts are the shortest ones for the floats, as
// numbers::shortest_text gives them.
Fields fields_of_record(const ProblemRecord& p) {
  Fields f;
  f["title"] = field_to_utf8(p.title);
  f["tolerance"] = numbers::shortest_text(p.tolerance);
  put_ints(kCommonInts, p, f);
  for (int j = 0; j < 6; ++j) f[kCellKeys[j]] = numbers::shortest_text(p.cell[j]);
  f["wavelength"] = numbers::shortest_text(p.wavelength);
  // NOBS comes from the record and is held to 0..max_obs before use: first() with a count beyond
  // the array would be undefined behaviour, and a negative count would turn into a huge size.
  const auto n_obs = static_cast<std::size_t>(std::clamp(p.NOBS, 0, max_obs));
  f["peaks"] = numbers::shortest_text(std::span<const float>(p.obs_value).first(n_obs));
  put_ints(kMultiplierInts, p, f);
  put_ints(kTrialInts, p, f);
  // Without ranges the width keys are left out altogether, which record_of_fields reads back as no
  // ranges given. Writing zeros instead would make it set limits equal to the cell.
  if (has_trial_ranges(p)) {
    for (int j = 0; j < 6; ++j) {
      f[kWidthKeys[j]] =
          numbers::shortest_text(range_half_width(p.cell[j], p.cell_min[j], p.cell_max[j]));
    }
  }
  put_ints(kKInts, p, f);
  for (const RealField& x : kRangeReals) f[x.key] = numbers::shortest_text(p.*x.member);
  put_ints(kDivisionInts, p, f);
  f["r_max"] = numbers::shortest_text(p.r_max);
  return f;
}

}  // namespace

// Splits at the first '=', so "title=a=b" gives the value "a=b". A line without '=' is skipped,
// and a name that comes twice keeps its last value. A trailing "\r" stays in the value until
// option() or FieldReader trims it.
Fields parse_fields(const std::string& text) {
  Fields f;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    f[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return f;
}

// Lines come out in the map's order of names, not the form's. A value must hold no line end, or
// parse_fields would cut it there.
std::string fields_text(const Fields& fields) {
  std::string s;
  for (const auto& [key, value] : fields) s += key + "=" + value + "\n";
  return s;
}

std::string problem_name(const std::string& file_name) {
  // Without a folder find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  // Both kinds of slash count: "data\Fe O-1.sat" ends as "Fe_O-1".
  std::string name = file_name.substr(file_name.find_last_of("/\\") + 1);
  const std::size_t dot = name.rfind('.');
  // Just the last extension goes, so "a.b.sat" becomes "a.b"; a dot in first place is kept, so
  // ".sat" does not become empty.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  // Works byte by byte, so a letter stored as two bytes in UTF-8 becomes "__". After this the name
  // is plain ASCII, and the cut to the greatest length cannot split a character.
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) c = '_';
  }
  if (!name.empty() && name[0] == '-') name[0] = '_';
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  return name.empty() ? "problem" : name;
}

// "fields" is set on success alone. The two kinds of stop from the reader become status 1 and 2;
// any other exception passes through to the caller.
Reply read_fields(const std::string& content, const std::string& name) {
  ProblemRecord p;
  Reply reply;
  try {
    p = read_problem(content, name).record;
  } catch (const FatalStop& stop) {
    reply.status = 1;
    reply.out["errors"] = name + ": " + stop.reason.message;
    reply.out["message"] = reply.out["errors"];
    return reply;
  } catch (const InputError& error) {
    reply.status = 2;
    reply.out["errors"] = error.what();
    reply.out["message"] = located_message(error.reason);
    reply.out["field"] = error.reason.record;  // the record, as the file names it
    return reply;
  }
  reply.out["fields"] = fields_text(fields_of_record(p));
  return reply;
}

Reply write_observation_file(const Fields& fields) {
  Reply reply;
  try {
    // The right side is evaluated before out["sat"] is created, so a FieldError leaves no empty
    // "sat" behind in the reply.
    reply.out["sat"] = observation_file_text(record_of_fields(fields));
  } catch (const FieldError& error) {
    reply.status = 1;
    reply.out["field"] = error.field;
    reply.out["errors"] = error.text;
  }
  return reply;
}

Reply run_problem(const std::string& content, const std::string& name, const Fields& fields,
                  WorkProgress* progress) {
  RunOptions options;
  // An option that cannot be read ends the call here with status 2, before the problem text is
  // looked at.
  if (std::optional<Reply> error = run_options(fields, name, options)) return *error;
  RunHooks hooks;
  hooks.progress = progress;
  const std::string answer = option(fields, "new_tolerance");
  // An answer that is not a positive number is passed on as none, without a message;
  // automatic_grid_points is the call that refuses such a text and names the field.
  if (!answer.empty()) hooks.new_tolerance = tolerance_answer(answer);
  return reply_of(run_in_memory(content, options.input_file, options, hooks));
}

Reply automatic_grid_points(const std::string& content, const std::string& name,
                            const Fields& fields, const std::string& tolerance) {
  // The tolerance to try is checked before anything else, so a mistyped one is reported even when
  // the problem text has errors too. A blank one leaves tried empty, and just the plain grid is
  // given.
  std::optional<float> tried;
  if (!trimmed(tolerance).empty()) {
    tried = tolerance_answer(tolerance);
    if (!tried) {
      Reply reply;
      reply.status = 1;
      reply.out["field"] = "new_tolerance";
      reply.out["errors"] =
          "New tolerance: \"" + trimmed(tolerance) + "\" is not a positive number";
      reply.out["message"] = reply.out["errors"];
      return reply;
    }
  }
  RunOptions options;
  if (std::optional<Reply> error = run_options(fields, name, options)) return *error;
  RunProblem problem;
  try {
    // Read here and not left to the run, because the record decides whether there is a grid to ask
    // about.
    problem = read_problem(content, options.input_file);
  } catch (const std::exception&) {
    // the run stops as the program does, with its messages
    return reply_of(run_in_memory(content, options.input_file, options));
  }
  // Only the k search on the automatic grid asks.
  if (problem.record.Kvt != 1 || problem.record.k_ranges_given != 0) return Reply{3, {}};
  const std::optional<AutomaticGrid> grid = automatic_grid(problem, options);
  // The run stops before the question: it tells why, searching nothing.
  if (!grid) return reply_of(run_in_memory(problem, options));
  std::string text;
  // The prefix keeps the two grids apart in one text: "points=" and "tolerance=" for the grid as
  // it stands, "tried_points=" and "tried_tolerance=" for the one with the user's tolerance.
  auto lines = [&text](const char* key, const AutomaticGrid& g) {
    text += std::string(key) + "points=" + std::to_string(g.n_points) + "\n" + key +
            "tolerance=" + numbers::shortest_text(g.tolerance) + "\n";
  };
  lines("", *grid);
  // When no grid results for the tried tolerance, its two lines are simply missing and the status
  // stays 0, so the page has to allow for their absence.
  if (tried) {
    if (const std::optional<AutomaticGrid> with = automatic_grid(problem, options, tried))
      lines("tried_", *with);
  }
  Reply reply;
  reply.out["grid"] = text;
  return reply;
}

}  // namespace magnolite::web
