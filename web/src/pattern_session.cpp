// The page's calls for a measured pattern.
#include "pattern_session.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "driver/peaks_arguments.h"
#include "driver/peaks_program.h"
#include "driver/peaks_run.h"
#include "io/numbers.h"
#include "report/pattern_svg.h"

namespace magnolite::web {

namespace {

struct HeldFile {
  std::string name, content;
};

// One page, one worker: the files given and the last extraction live as long as it does.
struct PatternState {
  std::map<std::string, HeldFile> files;  // by role
  PeaksOptions options;
  PeaksOutcome outcome;
  bool extracted = false;
};

PatternState& state() {
  static PatternState s;
  return s;
}

std::string trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const std::size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// x shortest, round trip exact: the page reads the numbers back.
std::string num_text(double x) {
  char buf[32];
  const auto r = numbers::shortest(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

std::string value_of(const Fields& f, const std::string& key) {
  const auto it = f.find(key);
  return it == f.end() ? std::string() : trimmed(it->second);
}

// The file options and the page's options as magnolite-peaks takes them, the pattern last.
const std::pair<const char*, const char*> kFileFlags[] = {
    {"reference", "--reference"}, {"structure", "--structure"}, {"instrument", "--instrument"}};
const std::pair<const char*, const char*> kValueFlags[] = {
    {"bank", "--bank"},
    {"wavelength", "--wavelength"},
    {"range", "--range"},
    {"exclude", "--exclude"},
    {"zero", "--zero"},
    {"min_significance", "--min-significance"},
    {"cell", "--cell"},
    {"centring", "--centring"},
    {"space_group", "--space-group"},
    {"geometry", "--geometry"}};

std::vector<std::string> arguments(const Fields& options) {
  const PatternState& s = state();
  std::vector<std::string> args;
  for (const auto& [role, flag] : kFileFlags) {
    const auto it = s.files.find(role);
    if (it != s.files.end()) args.insert(args.end(), {flag, it->second.name});
  }
  for (const auto& [key, flag] : kValueFlags) {
    const std::string v = value_of(options, key);
    if (!v.empty()) args.push_back(std::string(flag) + "=" + v);
  }
  if (const auto it = s.files.find("pattern"); it != s.files.end()) args.push_back(it->second.name);
  return args;
}

// "x class" lines: the peaks moved by hand. A line that does not read is an error of the page
// (it writes them), named as such.
bool read_overrides(const std::string& text, std::vector<std::pair<double, PeakOverride>>& out) {
  static const std::pair<const char*, PeakOverride> kClasses[] = {
      {"extra", PeakOverride::force_extra},
      {"basic", PeakOverride::force_basic},
      {"excluded", PeakOverride::exclude}};
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (trimmed(line).empty()) continue;
    std::istringstream words(line);
    std::string x_text, cls;
    words >> x_text >> cls;
    double x = 0;
    const char* const end = x_text.data() + x_text.size();
    auto [last, ec] = numbers::parse(x_text.data(), end, x);
    if (ec != std::errc() || last != end || !std::isfinite(x)) return false;
    bool known = false;
    for (const auto& [name, o] : kClasses) {
      if (cls == name) {
        out.emplace_back(x, o);
        known = true;
      }
    }
    if (!known) return false;
  }
  return true;
}

std::string frame_text(const PlotFrame& f) {
  return "x_lo=" + num_text(f.x_lo) + "\nx_hi=" + num_text(f.x_hi) +
         "\npx_left=" + num_text(f.px_left) + "\npx_right=" + num_text(f.px_right) +
         "\nwidth=" + num_text(f.width) + "\nheight=" + num_text(f.height) + "\n";
}

// The position of a satellite of S (1/angstrom, of the cell the observation file holds: the
// given cell scaled by the calibration) on the measured pattern: the zero and displacement put
// back on. NaN when the pattern has no such position.
double satellite_x(const PeaksOutcome& out, double s) {
  if (!(s > 0) || !std::isfinite(s)) return std::nan("");
  Calibration c = out.calibration;
  c.cell_scale = 1;  // S is already of the scaled cell
  return calibrated_x(c, out.instrument, 1 / s);
}

// The largest S (1/angstrom) the pattern reaches, at either end: how far a candidate's satellites
// are worth listing. 0 when neither end has a spacing.
double pattern_s_max(const PeaksOutcome& out) {
  double s_max = 0;
  const std::vector<double>& x = out.pattern.x;
  if (x.empty()) return 0;
  for (const double end : {x.front(), x.back()}) {
    const double d = d_of_corrected_x(out.pattern.unit, out.instrument,
                                      corrected_x(out.calibration, out.instrument, end));
    if (std::isfinite(d) && d > 0) s_max = std::max(s_max, 1 / d);
  }
  return s_max;
}

// The candidate's rows of ticks: first-order satellites, then the harmonics when there are any.
void add_satellites(PatternPlot& plot, const PeaksOutcome& out, const Fields& view,
                    const std::string& text) {
  if (trimmed(text).empty()) return;
  const std::string label = value_of(view, "label");
  TickRow first{label.empty() ? "Satellites" : label, "satellite", {}, {}};
  TickRow harmonic{"Harmonics", "harmonic", {}, {}};
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string s_text;
    int is_harmonic = 0;
    if (!(words >> s_text >> is_harmonic)) continue;
    std::string title;
    std::getline(words, title);
    double s = 0;
    const char* const end = s_text.data() + s_text.size();
    auto [last, ec] = numbers::parse(s_text.data(), end, s);
    if (ec != std::errc() || last != end) continue;
    const double x = satellite_x(out, s);
    if (!std::isfinite(x)) continue;
    TickRow& row = is_harmonic != 0 ? harmonic : first;
    // Satellites of one S (a reflection and its equivalents) are one tick with every title.
    if (!row.x.empty() && row.x.back() == x) {
      row.titles.back() += "; " + trimmed(title);
      continue;
    }
    row.x.push_back(x);
    row.titles.push_back(trimmed(title));
  }
  // Under the basic phase's row, above the peaks found.
  const auto at = static_cast<std::ptrdiff_t>(std::min<std::size_t>(1, plot.ticks.size()));
  plot.ticks.insert(plot.ticks.begin() + at, std::move(first));
  if (!harmonic.x.empty()) plot.ticks.insert(plot.ticks.begin() + at + 1, std::move(harmonic));
}

PatternPlot page_plot(const PeaksOutcome& out, const PeaksOptions& options, const Fields& view,
                      const std::string& satellites) {
  PatternPlot plot = peaks_plot(out, options);
  // The peaks that are not extra get a row too, so that every peak found can be clicked.
  TickRow others{"Other peaks", "other", {}, {}};
  for (const ClassifiedPeak& c : out.peaks) {
    if (c.cls == PeakClass::extra) continue;
    others.x.push_back(c.peak.x);
    others.titles.push_back(std::string(peak_class_name(c.cls)) + " peak at " + num_text(c.peak.x));
  }
  plot.ticks.push_back(std::move(others));
  add_satellites(plot, out, view, satellites);
  double lo = 0, hi = 0;
  const std::string lo_text = value_of(view, "lo"), hi_text = value_of(view, "hi");
  if (!lo_text.empty() && !hi_text.empty()) {
    auto [l1, e1] = numbers::parse(lo_text.data(), lo_text.data() + lo_text.size(), lo);
    auto [l2, e2] = numbers::parse(hi_text.data(), hi_text.data() + hi_text.size(), hi);
    if (e1 == std::errc() && e2 == std::errc() && lo < hi) plot.x_view = {lo, hi};
  }
  return plot;
}

void put_plot(const PatternPlot& plot, Reply& reply) {
  reply.out["svg"] =
      std::string("<style>") + pattern_svg_style() +
      "svg .pp-tick.other{stroke:#868e96}svg .pp-tick.satellite{stroke:#0b7285}</style>" +
      pattern_svg(plot);
  reply.out["frame"] = frame_text(pattern_frame(plot));
}

std::string peaks_lines(const PeaksOutcome& out) {
  std::string s;
  for (const ClassifiedPeak& c : out.peaks) {
    s += num_text(c.peak.x) + " " + num_text(c.peak.fwhm) + " " + peak_class_name(c.cls) + " " +
         (c.in_sat ? "1" : "0") + (c.forced ? " forced" : "") + "\n";
  }
  return s;
}

Reply stopped(int status, const std::string& message, const std::string& option = "") {
  Reply reply;
  reply.status = status;
  reply.out["message"] = message;
  reply.out["errors"] = message + "\n";
  if (!option.empty()) reply.out["option"] = option;
  return reply;
}

}  // namespace

Reply hold_pattern_file(const std::string& role, const std::string& name,
                        const std::string& content) {
  static const char* const kRoles[] = {"pattern", "reference", "structure", "instrument"};
  bool known = false;
  for (const char* r : kRoles) known = known || role == r;
  if (!known) return stopped(1, "no file role named \"" + role + "\"");
  PatternState& s = state();
  if (name.empty()) {
    s.files.erase(role);
  } else {
    s.files[role] = HeldFile{name, content};
  }
  s.extracted = false;
  return Reply{};
}

Reply extract_pattern(const Fields& options) {
  PatternState& s = state();
  s.extracted = false;
  if (s.files.find("pattern") == s.files.end())
    return stopped(1, "No pattern: open a pattern file or choose a measured example");
  const std::vector<std::string> args = arguments(options);
  const PeaksArguments a = parse_peaks_arguments(args);
  if (!a.error.empty()) {
    // "magnolite-peaks: --bank takes ...": the option is the word after the program's name.
    const std::size_t from = a.error.find("--");
    const std::string option =
        from == std::string::npos ? "" : a.error.substr(from, a.error.find(' ', from) - from);
    return stopped(2, a.error, option);
  }
  PeaksInputs inputs;
  for (const auto& [role, file] : s.files) inputs.files[file.name] = file.content;
  if (!read_overrides(value_of(options, "overrides"), inputs.overrides_at))
    return stopped(
        2, "The peaks moved by hand cannot be read: \"" + value_of(options, "overrides") + "\"");
  s.options = a.options;
  s.outcome = extract_peaks(s.options, args, inputs);
  const PeaksOutcome& out = s.outcome;
  Reply reply;
  reply.status = out.status;
  std::string notes;
  for (const std::string& line : out.lines) notes += line + "\n";
  reply.out["notes"] = notes;
  if (out.status != PeaksOutcome::done) {
    reply.out["message"] = out.stop_text;
    reply.out["errors"] = out.stop_text + "\n";
    return reply;
  }
  s.extracted = true;
  const std::string name = problem_name(s.files["pattern"].name);
  reply.out["name"] = name;
  reply.out["sat"] = out.sat_text;
  if (!out.sat_text.empty()) {
    const Reply fields = read_fields(out.sat_text, name + ".sat");
    if (fields.status == 0) reply.out["fields"] = fields.out.at("fields");
  }
  reply.out["peaks"] = peaks_lines(out);
  reply.out["peaks_json"] = out.json;
  reply.out["s_max"] = num_text(pattern_s_max(out));
  // The search as magnolite-peaks --search runs it first.
  reply.out["max_unexplained"] =
      std::to_string(unexplained_first(out.sat ? out.sat->record.NOBS : 0));
  reply.out["k_max_listed"] = std::to_string(peaks_max_listed);
  put_plot(page_plot(out, s.options, {}, {}), reply);
  return reply;
}

Reply plot_pattern(const Fields& view, const std::string& satellites) {
  const PatternState& s = state();
  if (!s.extracted) return stopped(1, "No pattern has been read yet");
  Reply reply;
  put_plot(page_plot(s.outcome, s.options, view, satellites), reply);
  return reply;
}

}  // namespace magnolite::web
