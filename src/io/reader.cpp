// The observation reader.
#include "io/reader.h"

#include <cmath>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "console/lines_kit.h"
#include "io/free_format.h"
#include "io/layout.h"
#include "io/numbers.h"
#include "problem/record_fields.h"
#include "problem/units.h"
#include "problem/validation.h"
#include "version.h"

namespace magnolite {

namespace {

// The cut comes before the left adjustment, so leading blanks use up columns: a record indented by
// 10 keeps at most 110 characters.
constexpr std::size_t kRecordLength = 120;  // columns of a data record that count

// Holds only a reference, so the file must outlive it. Lines read directly from the file and
// through get_texte advance the same position and the same line count.
class Records {
 public:
  explicit Records(ObservationFile& file) : file_(file) {}

  // Fetches the next data record: comment records (first non-blank character '!') are skipped,
  // the record is cut at column 120 and left-adjusted. False at end of file.
  bool get_texte(std::string& text) {
    std::string raw;
    // Only comments are skipped. A blank record comes back as an empty text and still takes the
    // place of a data record. Only blanks are stripped, so a '!' behind a tab does not start a
    // comment.
    for (;;) {
      if (!file_.read_line(raw)) return false;
      if (raw.size() > kRecordLength) raw.resize(kRecordLength);
      const std::size_t first = raw.find_first_not_of(' ');
      text = first == std::string::npos ? std::string() : raw.substr(first);
      if (text.empty() || text[0] != '!') return true;
    }
  }

  ObservationFile& file() { return file_; }

 private:
  ObservationFile& file_;
};

// The values of a record as the table lists them, each the record's own int or float. The
// half-widths of M3, which the record keeps as ranges, are read apart.
std::vector<FreeField> free_fields(std::string_view record, ProblemRecord& p) {
  // The fields hold pointers into p, so reading through them writes straight into the record; p
  // must stay in place while they are in use. A table entry that has neither an int nor a float
  // member is left out without an error.
  std::vector<FreeField> fields;
  for (const RecordField& f : fields_of_record(record)) {
    if (int* i = integer_member(f, p)) {
      fields.emplace_back(i);
    } else if (float* x = real_member(f, p)) {
      fields.emplace_back(x);
    }
  }
  return fields;
}

// Makes the count for a message, with a plural for anything but one: "1 real", "3 integers".
std::string describe_fields(std::size_t n, bool integers) {
  return std::to_string(n) + (integers ? " integer" : " real") + (n == 1 ? "" : "s");
}

// Strict reading: any value that cannot be read ends the run at once.
// The record's values are all integers or all reals.
void read_strict(Records& records, const std::string& text, const char* record, ProblemRecord& p) {
  const std::vector<FreeField> fields = free_fields(record, p);
  // The first field decides the wording for the whole record, so the record must have at least one
  // field in the table.
  const bool integers = kind_of(fields_of_record(record).front()) == FieldKind::integer;
  const ReadResult r = read_free(text, fields);
  if (r) return;
  // get_texte strips leading blanks only, so trailing blanks and tabs are removed here before the
  // text is quoted.
  std::string trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
  std::string detail =
      "expected " + describe_fields(fields.size(), integers) + ", got \"" + trimmed + "\"";
  // A single token can be blamed only when a value was malformed; for other failures the expected
  // and received texts have to suffice.
  if (r.status == ReadStatus::bad_value)
    detail +=
        " (\"" + std::string(r.token) + "\" is not " + (integers ? "an integer" : "a number") + ")";
  // The line number is that of the last line read, which is this record as long as nothing is
  // fetched between get_texte and this call. The trimmed text can be moved because the message
  // already has its own copy.
  throw InputError({.message = std::move(detail),
                    .file = records.file().name(),
                    .line = records.file().line_number(),
                    .record = record,
                    .value = std::move(trimmed)});
}

// The file ends before a record it needs.
[[noreturn]] void stop_missing(Records& records, Console& console, std::string record,
                               std::string message, std::string_view gap = "... ") {
  // No line number is given, since there is no record to point at. fatal_stop must leave by an
  // exception, as this function is declared never to return.
  console.fatal_stop(
      {.message = std::move(message), .file = records.file().name(), .record = std::move(record)},
      gap);
}

// Fills the angle, S and the tolerance in S from the value as read, which itself is kept for the
// echo and for messages. With Idat 1 the value is an angle, with Idat 2 it is S; any other Idat
// derives nothing and is turned down by valid_observation.
void derive_observation(ProblemRecord& p, int i) {
  const float v = p.obs_value[i];
  if (p.Idat == 1) {
    // The offset is subtracted from measured angles only: 10.50 with an offset of 0.05 becomes
    // 10.45.
    const float tth = p.zero_offset ? v - *p.zero_offset : v;
    p.tth_obs[i] = tth;
    p.sobs[i] = s_of_two_theta(p.wavelength, tth);
    p.sobs_error[i] = s_tolerance_of_two_theta(p.wavelength, tth, p.tolerance);
  } else if (p.Idat == 2) {
    // Here the tolerance is already in units of S, so it is taken unchanged and is the same for
    // every observation.
    p.sobs[i] = v;
    p.sobs_error[i] = p.tolerance;
    p.tth_obs[i] = two_theta_of_s(p.wavelength, v);
  }
}

bool valid_observation(const ProblemRecord& p, int i) {
  if (p.Idat != 1 && p.Idat != 2) return false;
  // Written as a negated comparison so that a NaN wavelength is refused along with zero and
  // negative ones.
  if (!(p.wavelength > 0.0f)) return false;
  // S must be above zero because derive_observations later divides by it.
  return std::isfinite(p.sobs[i]) && p.sobs[i] > 0.0f && std::isfinite(p.tth_obs[i]) &&
         std::isfinite(p.sobs_error[i]);
}

// Needs a record that has been through derive_observations, since it prints the derived S,
// tolerances and expected R-factor. The layouts are static, so each is parsed once, on the first
// call; the values of each write must follow the order of the layout's data items.
void echo_problem(const ProblemRecord& p, TextOut& out, Console& console) {
  static const Layout kBannerAndTitle("(/,/,A,/,A,/,A,/,A,/,A,/,/,A)");
  static const Layout kCountAndAngularTolerance("(A,I5,/,A,F8.4)");
  static const Layout kCountAndDstarTolerance("(A,I5,/,A,F8.6)");
  static const Layout kCellAndWavelength("(A,/,3(A,F10.4),/,3(A,F10.4),/,A,F8.5,/)");
  static const Layout kSolutionsRetained("(/,A,I2)");
  static const Layout kA("(A)");
  static const Layout kSlashA("(/,A)");
  static const Layout kObservationRow("(5X,F6.2,5X,F6.4,5X,F6.4,I5)");
  static const Layout kOmittedRow("(5X,F6.2,5X,F6.4,5X,F6.4,I5,A)");
  static const Layout kRFactorDefinition("(A,A)");
  static const Layout kSumTerms("(A,I3,A)");
  static const Layout kExpectedMaxR("(A,F6.4)");

  const std::string stars = "   " + std::string(45, '*');
  static const std::string version_line =
      std::string("   Version ") + kVersion + ", " + kVersionDate;
  std::string title = p.title;
  title.resize(title_length, ' ');
  out.write(kBannerAndTitle,
            {stars, "   *            PROGRAM MAGNOLITE              *", stars,
             "   by the Magnolite developers", version_line, " => Title: ", title});
  if (p.Idat == 1) {
    out.write(kCountAndAngularTolerance, {" => NO. of observations:", p.NOBS,
                                          " => Angular tolerance (degrees 2theta):", p.tolerance});
  } else {
    // With Idat 2 all tolerances in S are equal, so the first stands for all of them.
    out.write(kCountAndDstarTolerance,
              {" => NO. of observations:", p.NOBS,
               " => Tolerance in 1/d=2sin(theta)/Lambda (1/angstroms):", p.sobs_error[0]});
  }
  const auto& c = p.cell;
  // The layout takes 15 values: the heading, three label and number pairs for the lengths, three
  // for the angles, and one for the wavelength. Adding a value means changing the layout too.
  out.write(kCellAndWavelength,
            {" => Cell parameters & Lambda:", "              a=", c[0], "    b=", c[1],
             "      c=", c[2], "          alpha=", c[3], " beta=", c[4], "  gamma=", c[5],
             "     Wavelength=", p.wavelength});
  out.write(kSolutionsRetained, {" => Number of solutions to be retained: ", p.Nsol});
  out.write(kA, {" => Input superstructure reflections:"});
  out.write(kSlashA, {"    2*Theta      Dstar      Error"});
  for (int i = 0; i < p.NOBS; ++i) {
    // 2theta as read; S and its tolerance as the search takes them.
    const float tth = p.Idat == 1 ? p.obs_value[i] : p.tth_obs[i];
    // An omitted observation keeps its row and its number, so the numbers printed here are the
    // ones the omit option takes.
    if (p.omitted[i]) {
      out.write(kOmittedRow, {tth, p.sobs[i], p.sobs_error[i], i + 1, "  omitted"});
    } else {
      out.write(kObservationRow, {tth, p.sobs[i], p.sobs_error[i], i + 1});
    }
  }
  out.write(kSlashA, {" => The R_factor used below is defined as:"});
  out.write(kRFactorDefinition,
            {"    R_factor= Sum[abs{Sobs-Scal(closest)}/Sobs]", "    S=2sin(Theta)/Lambda=1/d"});
  out.write(kSumTerms, {"    (where the sum is extended to", p.NOBS, " terms)"});
  out.write(kExpectedMaxR,
            {" => The expected maximum R-factor for a solution is: ", p.expected_max_r});

  console.mess("");
  // line() gives the text without the final newline that write() would put in the output; the same
  // text stays in message_line after it is shown.
  console.message_line = kExpectedMaxR.line(
      {" => The expected maximum R-factor for a solution is: ", p.expected_max_r});
  console.mess(console.message_line);
}

void echo_multiple_cell(const ProblemRecord& p, TextOut& out) {
  static const Layout kMaximumCell("(/,A,3(I2,A),/)");
  static const Layout kA("(A)");
  static const Layout kAslash("(A,/)");
  // Each number comes before its label, so maxima of 2, 3 and 1 give " => Maximum cell: 2a x 3b x
  // 1c".
  out.write(kMaximumCell, {" => Maximum cell:", p.IaMax, "a x", p.IbMax, "b x", p.IcMax, "c"});
  out.write(kA, {" => The Figure of Merit is defined as:  "});
  out.write(kA, {"    F.O.M.  = 100/(R_factor x NRef)"});
  out.write(kAslash, {"    (where NRef is the total number of generated reflections)"});
}

// Only M1 has to be there. If M2 or M3 is absent or cannot be read, the run goes on with a single
// cell trial instead of stopping.
void read_multiple_cell_records(Records& records, ProblemRecord& p, Console& console) {
  std::string text;
  if (!records.get_texte(text)) stop_missing(records, console, "M1", "IaMax, IbMax & IcMax");
  read_free(text, free_fields("M1", p));

  // Remembered so that M3 is not requested once the file has ended. An M2 that is present but
  // unreadable still lets M3 be fetched, which keeps the records in step.
  const bool m2_fetched = records.get_texte(text);
  if (!m2_fetched || !read_free(text, free_fields("M2", p))) p.n_cell_trials = 1;

  // The half-widths, set around the cell once all are read.
  const std::span<const RecordField> m3 = fields_of_record("M3");
  // Sized in full before pointers to its elements are taken; growing it afterwards would leave
  // them dangling.
  std::vector<float> d(m3.size(), 0.0f);
  std::vector<FreeField> widths;
  for (float& x : d) widths.emplace_back(&x);
  // The order of the tests matters: M3 is fetched only if M2 was, and read only if it was fetched.
  // On failure none of the half-widths is applied.
  if (!m2_fetched || !records.get_texte(text) || !read_free(text, widths)) {
    p.n_cell_trials = 1;
    return;
  }
  // d[j] belongs to m3[j]. The cell must already have been read from record 3, as the ranges are
  // placed around it.
  for (std::size_t j = 0; j < m3.size(); ++j) set_field_value(m3[j], p, d[j]);
}

void echo_k_lattice(const ProblemRecord& p, TextOut& out) {
  static const Layout kLatticeAndHarmonic("(/,2(A,I2))");
  static const Layout kA("(A)");
  out.write(kLatticeAndHarmonic,
            {" => Lattice = ", p.lattice, " => Harmonic index = ", p.harmonic_index});
  // A lattice number without a known centring gets no name line; its number has been printed above
  // all the same.
  if (const std::optional<Centring> c = centring_of(p.lattice))
    out.write(kA, {" => " + std::string(name_of(*c).echo)});
}

void echo_k_conditions(const ProblemRecord& p, TextOut& out) {
  static const Layout kSlashA("(/,A)");
  static const Layout kKRange("(A,2F8.4,A)");
  static const Layout kLastKRange("(A,2F8.4,A,/)");
  // The same flag decides whether K3 and K4 are read, so ranges are printed only when the input
  // supplied them. Limits of 0 and 0.5 appear as "  0.0000  0.5000".
  if (p.k_ranges_given != 0) {
    out.write(kSlashA, {" => Propagation vector to be searched between:"});
    out.write(kKRange, {"     (Kxmin, Kxmax) =  (", p.Kxmin, p.Kxmax, ")"});
    out.write(kKRange, {"     (Kymin, Kymax) =  (", p.Kymin, p.Kymax, ")"});
    out.write(kLastKRange, {"     (Kzmin, Kzmax) =  (", p.Kzmin, p.Kzmax, ")"});
  }
  if (p.k_axis == 1) out.write(kSlashA, {" => Propagation vector : // A*"});
  if (p.k_axis == 2) out.write(kSlashA, {" => Propagation vector : // B*"});
  if (p.k_axis == 3) out.write(kSlashA, {" => Propagation vector : // C*"});
  // These conditions are independent of each other and of the axis, so several lines may appear
  // for one problem.
  if (p.kx_eq_ky == 1) out.write(kSlashA, {" => Propagation vector : Components X & Y equal"});
  if (p.ky_eq_kz == 1) out.write(kSlashA, {" => Propagation vector : Components Y & Z equal"});
  if (p.kx_eq_kz == 1) out.write(kSlashA, {" => Propagation vector : Components X & Z equal"});
  if (p.kx_zero == 1) out.write(kSlashA, {" => Propagation vector : Component X zero "});
  if (p.ky_zero == 1) out.write(kSlashA, {" => Propagation vector : Component Y zero "});
  if (p.kz_zero == 1) out.write(kSlashA, {" => Propagation vector : Component Z zero "});
}

// The K records, each echo written as soon as its records are read.
void read_k_records(Records& records, ProblemRecord& p, TextOut& out, Console& console) {
  std::string text;

  if (!records.get_texte(text))
    stop_missing(records, console, "K1", "Error reading lattice and harmonic index");
  read_strict(records, text, "K1", p);
  // Written before K2 is fetched, so the output already shows the lattice if a later record stops
  // the run.
  echo_k_lattice(p, out);

  if (!records.get_texte(text))
    stop_missing(records, console, "K2", "Error reading conditions on k-vector search");
  read_strict(records, text, "K2", p);

  // K3 and K4 are present only when ranges are announced; otherwise the next record is K5. The
  // test therefore has to follow the reading of K2.
  if (p.k_ranges_given != 0) {
    if (!records.get_texte(text))
      stop_missing(records, console, "K3", "Error reading k-vector ranges");
    read_strict(records, text, "K3", p);
    if (!records.get_texte(text))
      stop_missing(records, console, "K4", "Error reading number of divisions of k-vector ranges");
    read_strict(records, text, "K4", p);
  }
  echo_k_conditions(p, out);

  if (!records.get_texte(text))
    stop_missing(records, console, "K5", "Error reading R-max to output solutions");
  read_strict(records, text, "K5", p);
}

// The blank lines around the text come from the slashes of the layout in the output, but need
// calls of their own on the console.
void echo_partial_results(TextOut& out, Console& console) {
  static const Layout kPartialResults("(/,A,/)");
  out.write(kPartialResults, {" => Writing partial results ..."});
  console.mess("");
  console.mess(" => Writing partial results ...");
  console.mess("");
}

void read_input(ObservationFile& in, TextOut& out, Console& console, ProblemRecord& p,
                const ObservationOptions& options) {
  // Starts from a fresh record, so nothing from an earlier problem survives in fields this input
  // does not set.
  p = ProblemRecord{};
  Records records(in);
  std::string text;

  // Title: the first line as it stands, 80 columns.
  if (!in.read_line(text)) text.clear();
  if (text.size() > title_length) text.resize(title_length);
  text.resize(title_length, ' ');
  p.title = text;

  if (!records.get_texte(text))
    stop_missing(records, console, "2", "Error reading NOBS, Nsol, Idat, Ind & Kvt", " ... ");
  read_free(text, free_fields("2", p));
  // Must come before the observation loop, where NOBS bounds the indexing of obs_value.
  check_observation_limit(p, console);

  if (!records.get_texte(text))
    stop_missing(records, console, "3", "Error reading cell parameters & Wavelength");
  read_free(text, free_fields("3", p));

  for (int i = 0; i < p.NOBS; ++i) {
    if (!records.get_texte(text))
      stop_missing(records, console, std::to_string(4 + i),
                   "Error reading list of input data (2theta/ d*)");
    read_free(text, std::array<FreeField, 1>{&p.obs_value[i]});
  }
  p.zero_offset = options.zero_offset;
  // The numbers are 1-based, and those outside the list are ignored: with 5 observations, omitting
  // 2 and 9 marks index 1 only. Repeats do no harm.
  for (const int n : options.omit)
    if (n >= 1 && n <= p.NOBS) p.omitted[n - 1] = true;
  // Has to follow the setting of zero_offset, which enters the derived angles.
  derive_observations(p, console);

  // The M records are read before any echo, whereas read_k_records reads and echoes in turn. A Kvt
  // other than 0 or 1 reads neither set.
  if (p.Kvt == 0) read_multiple_cell_records(records, p, console);

  echo_problem(p, out, console);
  if (p.Kvt == 0) echo_multiple_cell(p, out);
  if (p.Kvt == 1) read_k_records(records, p, out, console);
  echo_partial_results(out, console);
}

}  // namespace

void input_data(ObservationFile& in, TextOut& out, Console& console, ProblemRecord& p,
                const ObservationOptions& options) {
  // The stop is caught by reference and rethrown with a bare throw, so the caller receives the
  // same exception with the file name filled in.
  try {
    read_input(in, out, console, p, options);
  } catch (FatalStop& stop) {
    // Every stop while reading (too many observations, an invalid one) names the file read,
    // unless it names another: the results file that cannot be written.
    if (stop.reason.file.empty()) stop.reason.file = in.name();
    throw;
  }
}

// Runs the ordinary reading on a text in memory and collects what it would write and show. If the
// reading stops, the exception passes through and no partial result is returned.
ProblemText read_problem_text(const std::string& text, const std::string& name,
                              const ObservationOptions& options) {
  std::istringstream in(text);
  ObservationFile file(in, name);
  LinesKit kit;
  Console console(kit, true);
  TextOut out;
  ProblemText read;
  input_data(file, out, console, read.record, options);
  read.echo = out.contents();
  // Moved out last, since the kit is local and the console writes into it until the reading is
  // over.
  read.console = std::move(kit.shown);
  return read;
}

void derive_observations(ProblemRecord& p, Console& console) {
  for (int i = 0; i < p.NOBS; ++i) derive_observation(p, i);
  // A second pass, so all values are derived before the first invalid one stops the run. The
  // message quotes the value as read, before any zero offset.
  for (int i = 0; i < p.NOBS; ++i) {
    if (!valid_observation(p, i)) {
      static const Layout kInvalid("(A,I2,A)");
      console.fatal_stop({.message = kInvalid.line({"Invalid observation No.", i + 1,
                                                    ": S must be positive and have an angle"}),
                          .value = numbers::shortest_text(p.obs_value[i])});
    }
  }

  // Sums the relative tolerances, which relies on the check above for a positive S. Tolerances of
  // 0.001 at S 0.1 and 0.002 at S 0.4 give 0.01 + 0.005, hence 1.5 percent.
  float sum = 0.0f;
  for (int i = 0; i < p.NOBS; ++i) sum += p.sobs_error[i] / p.sobs[i];
  p.expected_max_r = 100.0f * sum;

  // The upper limit lies ten tolerances above an observation, not necessarily the one with the
  // largest S: 0.50 with 0.001 gives 0.51, but 0.49 with 0.005 gives 0.54. Without observations it
  // stays 0.
  p.smax = 0.0f;
  for (int i = 0; i < p.NOBS; ++i) {
    const float s = p.sobs[i] + 10.0f * p.sobs_error[i];
    if (s > p.smax) p.smax = s;
  }
}

// Repeats, from a record already read and derived, the echoes that read_input writes, in the same
// order. A change to the sequence there has to be made here as well.
void echo_problem_record(const ProblemRecord& p, TextOut& out, Console& console) {
  echo_problem(p, out, console);
  if (p.Kvt == 0) echo_multiple_cell(p, out);
  if (p.Kvt == 1) {
    echo_k_lattice(p, out);
    echo_k_conditions(p, out);
  }
  echo_partial_results(out, console);
}

}  // namespace magnolite
