// The command line of magnolite-peaks.
#include "driver/peaks_arguments.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "driver/arguments.h"
#include "driver/run.h"
#include "io/numbers.h"

namespace magnolite {

namespace {

// Turns the argument list of magnolite-peaks into a PeaksArguments and holds the help text. One
// pass over the arguments reads each value with the small readers below, which accept a text only
// when the whole of it fits, and stores it in the options. The first argument that cannot be read
// ends the pass with a message in error. Checks on how options go together wait until the pass is
// over, so the options may come in any order. No file is opened here.
constexpr int kMaxBank = 99;
// Bounds each of the three multipliers; the error text is built from the same constant, so the two
// stay in step.
constexpr int kMaxMultiplier = 12;

std::string in_quotes(const std::string& value) { return "\"" + value + "\""; }

bool real_number(std::string_view text, double& x) {
  const char* const end = text.data() + text.size();
  auto [last, ec] = numbers::parse(text.data(), end, x);
  // last == end refuses a number with text after it, such as "1.5x", and isfinite refuses infinity
  // and NaN, which would slip through later range tests.
  return !text.empty() && ec == std::errc() && last == end && std::isfinite(x);
}

// Values separated by `sep`: every one must read.
template <class T, class Read>
bool list_of(std::string_view text, char sep, std::vector<T>& out, Read read) {
  // On failure, out keeps the values read before the bad one, so callers use it only after a true
  // result.
  out.clear();
  for (;;) {
    const std::size_t at = text.find(sep);
    T value{};
    // When no separator is left, at is npos and substr takes the rest of the text. A trailing
    // separator, as in "1,2,", leaves an empty last piece, which real_number refuses.
    if (!read(text.substr(0, at), value)) return false;
    out.push_back(value);
    if (at == std::string_view::npos) return true;
    text.remove_prefix(at + 1);
  }
}

// "LO:HI" with LO < HI.
bool interval(std::string_view text, std::pair<double, double>& range) {
  std::vector<double> ends;
  // The count is tested along with the parsing, so the two ends are known to exist below; "1:2:3"
  // reads as three values and is refused.
  if (!list_of(text, ':', ends, real_number) || ends.size() != 2) return false;
  range = {ends[0], ends[1]};
  // range is already written at this point, even when the order is wrong, so it counts only if the
  // result is true. Equal ends such as "5:5" are refused.
  return ends[0] < ends[1];
}

// The defaults quoted here are set elsewhere, for example bank 1 and multipliers 3,3,3 in
// PeaksOptions, so a change there needs a change in this text.
const std::vector<std::string> kUsage = {
    "Usage: magnolite-peaks [options] PATTERN",
    "",
    "Finds the peaks of a measured powder pattern, tells the basic phase's peaks from the",
    "extra ones and writes NAME.sat, the observation file of magnolite, with NAME.peaks.csv,",
    "NAME.peaks.json and NAME.peaks.html beside it.",
    "",
    "The pattern: column text (.xy .xye .dat .txt .csv), GSAS raw (.gss .gsa .gda .fxye .raw)",
    "or powder CIF (.cif).",
    "",
    "Options:",
    "  --reference FILE   the same sample above its transition: the extra peaks are",
    "                     found in PATTERN - scale * REFERENCE",
    "  --structure FILE   the basic phase: cell and space group from a CIF",
    "  --cell A,B,C,AL,BE,GA",
    "                     the basic cell (angstrom, degrees), in place of --structure",
    "  --centring X       with --cell: P, I, F, C, R (A and B through the primitive cell)",
    "  --space-group SYMBOL",
    "                     with --cell: its systematic absences make peaks extra",
    "  --instrument FILE  instrument parameters (.instprm, .prm, .inst, .ins):",
    "                     wavelength or time-of-flight constants, zero, peak widths",
    "  --wavelength A     the wavelength, when no instrument file gives it",
    "  --bank N           the bank of a file with several (default 1)",
    "  --range LO:HI      only this part of the pattern (its own x unit)",
    "  --exclude LO:HI[,LO:HI...]",
    "                     leave these parts out (sample can, cryostat lines)",
    "  --zero DEG         the zero offset, in place of refining it (microseconds for TOF)",
    "  --min-significance S",
    "                     the least I/sigma(I) of a peak (default 10, on a difference 5)",
    "  --d-min D          leave out extra peaks below this d-spacing (angstrom)",
    "  --geometry debye-scherrer|bragg-brentano",
    "                     the sample displacement term (default debye-scherrer)",
    "  -o NAME            the files' name, a folder allowed (default: the pattern's stem)",
    "  --kind k|cell      search a propagation vector (default) or a multiple cell",
    "  --max-multipliers I,J,K",
    "                     with --kind cell: the largest multipliers (default 3,3,3)",
    "  --force            overwrite a NAME.sat that magnolite-peaks did not write",
    "  --search           then run magnolite on NAME.sat (with --fom --json --report)",
    "  --threads N        worker threads for the search (default: all cores)",
    "  -h, --help         show this help and exit",
    "  --version          show the version and exit",
    "",
    "Exit status: 0 done, 1 stopped with a message, 2 a value that cannot be read.",
};

}  // namespace

// The lines are built during static initialisation, so another source file's static initialiser
// must not rely on them being ready.
const std::vector<std::string>& peaks_usage() { return kUsage; }

// Options that hold one value keep the last one given, while --exclude adds to its list each time.
// The caller should look at error before using the options, as they may be partly filled.
PeaksArguments parse_peaks_arguments(const std::vector<std::string>& args) {
  PeaksArguments a;
  PeaksOptions& o = a.options;
  // Records the message in a and returns a copy, so "return fail(...)" both reports and leaves the
  // parser. "--bank 0" gives: magnolite-peaks: --bank takes a whole number from 1 to 99, got "0".
  auto fail = [&a](const std::string& option, const std::string& takes, const std::string& value) {
    a.error = "magnolite-peaks: " + option + " takes " + takes + ", got " + in_quotes(value);
    return a;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    std::string v;
    if (s == "-h" || s == "--help") {
      a.help = true;
    } else if (s == "--version") {
      a.version = true;
    } else if (s == "--force") {
      o.force = true;
    } else if (s == "--search") {
      o.search = true;
    } else if (option_value(args, i, "--reference", v)) {
      if (v.empty()) return fail("--reference", "a file name", v);
      o.reference = v;
    } else if (option_value(args, i, "--structure", v)) {
      // An empty name must be refused here because the checks after the loop take an empty
      // structure to mean that the option was not given.
      if (v.empty()) return fail("--structure", "a CIF file name", v);
      o.structure = v;
    } else if (option_value(args, i, "--instrument", v)) {
      if (v.empty()) return fail("--instrument", "a file name", v);
      o.instrument = v;
    } else if (option_value(args, i, "--cell", v)) {
      std::vector<double> c;
      // The size test comes before the indexing and guards it. Lengths must be above 0 and angles
      // strictly between 0 and 180.
      const bool ok = list_of(v, ',', c, real_number) && c.size() == 6 && c[0] > 0 && c[1] > 0 &&
                      c[2] > 0 && c[3] > 0 && c[3] < 180 && c[4] > 0 && c[4] < 180 && c[5] > 0 &&
                      c[5] < 180;
      if (!ok) return fail("--cell", "six values A,B,C,AL,BE,GA (angstrom, degrees)", v);
      o.cell = std::array<double, 6>{c[0], c[1], c[2], c[3], c[4], c[5]};
    } else if (option_value(args, i, "--centring", v)) {
      // The length is tested first, so v[0] exists when it is looked up; lower-case letters are
      // refused.
      if (v.size() != 1 || std::string_view("PIFCRAB").find(v[0]) == std::string_view::npos)
        return fail("--centring", "one of P, I, F, C, R, A, B", v);
      o.centring = v[0];
    } else if (option_value(args, i, "--space-group", v)) {
      if (v.empty()) return fail("--space-group", "a space-group symbol", v);
      o.space_group = v;
    } else if (option_value(args, i, "--wavelength", v)) {
      double x = 0;
      if (!real_number(v, x) || x <= 0) return fail("--wavelength", "a wavelength in angstrom", v);
      o.wavelength = x;
    } else if (option_value(args, i, "--bank", v)) {
      int n = 0;
      if (!whole_number(v, n) || n < 1 || n > kMaxBank)
        return fail("--bank", "a whole number from 1 to " + std::to_string(kMaxBank), v);
      o.bank = n;
    } else if (option_value(args, i, "--range", v)) {
      std::pair<double, double> r;
      if (!interval(v, r)) return fail("--range", "LO:HI with LO < HI", v);
      o.range = r;
    } else if (option_value(args, i, "--exclude", v)) {
      std::vector<std::string> parts;
      auto text = [](std::string_view t, std::string& out) {
        out = std::string(t);
        return true;
      };
      // The result can be ignored because the text reader accepts every piece; the real test is
      // interval on each part. "10:12,15:16" becomes two ranges.
      list_of(v, ',', parts, text);
      for (const std::string& part : parts) {
        std::pair<double, double> r;
        // The message quotes the whole value, not just the part that failed.
        if (!interval(part, r)) return fail("--exclude", "LO:HI[,LO:HI...] with LO < HI", v);
        o.exclude.push_back(r);
      }
    } else if (option_value(args, i, "--zero", v)) {
      double x = 0;
      // Unlike the wavelength or d-min, an offset may be zero or negative, so only the number
      // itself is tested.
      if (!real_number(v, x)) return fail("--zero", "an offset in degrees 2theta", v);
      o.zero = x;
    } else if (option_value(args, i, "--min-significance", v)) {
      double x = 0;
      if (!real_number(v, x) || x <= 0) return fail("--min-significance", "a positive number", v);
      o.min_significance = x;
    } else if (option_value(args, i, "--d-min", v)) {
      double x = 0;
      if (!real_number(v, x) || x <= 0) return fail("--d-min", "a d-spacing in angstrom", v);
      o.d_min = x;
    } else if (option_value(args, i, "--geometry", v)) {
      if (v == "debye-scherrer") {
        o.geometry = Geometry::debye_scherrer;
      } else if (v == "bragg-brentano") {
        o.geometry = Geometry::bragg_brentano;
      } else {
        return fail("--geometry", "debye-scherrer or bragg-brentano", v);
      }
    } else if (option_value(args, i, "-o", v)) {
      if (v.empty()) return fail("-o", "a name", v);
      o.output = v;
    } else if (option_value(args, i, "--kind", v)) {
      if (v == "k") {
        o.kind = SearchKind::k;
      } else if (v == "cell") {
        o.kind = SearchKind::cell;
      } else {
        return fail("--kind", "k or cell", v);
      }
    } else if (option_value(args, i, "--max-multipliers", v)) {
      std::vector<int> m;
      // As with --cell, the count is checked before the elements are indexed.
      const bool ok = list_of(v, ',', m, whole_number) && m.size() == 3 && m[0] >= 1 && m[1] >= 1 &&
                      m[2] >= 1 && m[0] <= kMaxMultiplier && m[1] <= kMaxMultiplier &&
                      m[2] <= kMaxMultiplier;
      if (!ok)
        return fail("--max-multipliers",
                    "three whole numbers I,J,K from 1 to " + std::to_string(kMaxMultiplier), v);
      o.max_multipliers = {m[0], m[1], m[2]};
    } else if (option_value(args, i, "--threads", v)) {
      int n = 0;
      // 0 is refused although PeaksOptions uses it for all cores: that meaning is reached by
      // leaving the option out.
      if (!whole_number(v, n) || n < 1 || n > max_run_threads)
        return fail("--threads", "a whole number from 1 to " + std::to_string(max_run_threads), v);
      o.threads = n;
    } else if (s.size() > 1 && s[0] == '-') {
      // Reached once no known option has matched. A lone "-" is too short for this branch and is
      // taken as the pattern's name.
      a.error = "magnolite-peaks: unknown option " + in_quotes(s) + " (see --help)";
      return a;
    } else if (o.pattern.empty()) {
      o.pattern = s;
    } else {
      a.error = "magnolite-peaks: one pattern at a time, got " + in_quotes(o.pattern) + " and " +
                in_quotes(s) + " (a reference goes with --reference)";
      return a;
    }
  }
  // Help and version need no pattern, so the checks below are skipped. An unreadable argument
  // after --help still ends in an error, as the loop has run over all of them by now.
  if (a.help || a.version) return a;
  if (o.pattern.empty()) {
    a.error = "magnolite-peaks: no pattern given (see --help)";
  } else if (o.structure.empty() && !o.cell) {
    // The chain reports one problem at a time, a missing pattern first. --centring or
    // --space-group alone also ends here, since neither gives a cell.
    a.error = "magnolite-peaks: the basic phase is missing: give --structure FILE.cif or --cell";
  } else if (!o.structure.empty() && (o.cell || o.centring || !o.space_group.empty())) {
    // Both sources would describe the same basic phase, so any of the three beside --structure is
    // refused rather than ranked.
    a.error =
        "magnolite-peaks: --structure gives the cell and space group; leave out --cell, "
        "--centring and --space-group";
  }
  return a;
}

}  // namespace magnolite
