// GSAS raw patterns: a title line, then banks, each a BANK line and its points.
#include "pattern/gsas_raw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pattern/read_kit.h"

namespace magnolite {

namespace {

// Reads one bank of a GSAS raw file into a Pattern. The BANK lines are located first, and each
// header is parsed in turn until the wanted bank is met. Its header then steers the rest: the
// point type decides how BankReader cuts the data lines, and the point count decides when it is
// full. Only a complete bank goes on to set_x, which computes or converts x and checks that it
// increases. The 180 degree limit is tested last, because it needs x in degrees and in order.
constexpr double kTofScaleAlt = 32;  // ALT: TOF is written as microseconds x 32
constexpr double kLargestTwoTheta = 180;

// The BANK line, as read.
struct BankHeader {
  // Points into the caller's vector of lines, which must outlive the header and not be resized.
  const TextLine* line = nullptr;
  int number = 0, nchan = 0, nrec = 0;
  // The type stays STD when the BANK line ends in a number.
  std::string bintyp, type = "STD";
  std::vector<double> bcoef;
};

// The word must start in the first column and end there or at a blank, so a line starting with
// "BANKS" is not a bank.
bool is_bank_line(std::string_view text) {
  return text.substr(0, 4) == "BANK" && (text.size() == 4 || text[4] == ' ' || text[4] == '\t');
}

BankHeader read_bank_header(const TextLine& line, const std::string& file) {
  BankHeader bank;
  bank.line = &line;
  const std::vector<std::string_view> f = split_fields(line.text);
  // Field 0 is the word BANK itself. A count of 0 passes here; an empty bank is refused later by
  // the reader's caller.
  const auto integer = [&](std::size_t i, const char* what) {
    int n = 0;
    if (i >= f.size()) reading_failed(file, line.number, std::string("BANK line without ") + what);
    if (!parse_int(f[i], n) || n < 0) {
      reading_failed(file, line.number,
                     std::string(what) + " \"" + shown_value(f[i]) + "\" is not a count", f[i]);
    }
    return n;
  };
  bank.number = integer(1, "bank number");
  bank.nchan = integer(2, "number of points");
  bank.nrec = integer(3, "number of records");
  if (f.size() < 5) reading_failed(file, line.number, "BANK line without its binning (CONST...)");
  bank.bintyp = std::string(f[4]);
  std::size_t i = 5;
  // Takes numbers up to the first field that is not one. "BANK 1 2000 200 CONST 1000 2 0 0 ESD"
  // gives four coefficients and leaves ESD.
  for (double v = 0; i < f.size() && parse_real(f[i], v); ++i) bank.bcoef.push_back(v);
  // Just one field left over is the point type; with more, the first of them is reported as a bad
  // number.
  if (i + 1 == f.size()) {
    bank.type = std::string(f[i]);
  } else if (i < f.size()) {
    reading_failed(file, line.number, "\"" + shown_value(f[i]) + "\" is not a number", f[i]);
  }
  return bank;
}

// Points as read, before x is known for the CONST and SLOG binnings.
struct Points {
  std::vector<double> x, y, su;
  std::vector<int> line;  // of each point
};

// The field [at, at + width) of `text`, blank past its end.
std::string_view field(std::string_view text, std::size_t at, std::size_t width) {
  // substr throws when it starts past the end, so a short line is answered here with an empty
  // field.
  if (at >= text.size()) return {};
  return trim(text.substr(at, width));
}

// Collects the points of one bank, line by line, in vectors that stay parallel. It holds
// references to the file name and the header, so both must outlive it.
class BankReader {
 public:
  BankReader(const std::string& file, const BankHeader& bank) : file_(file), bank_(bank) {}

  double number(const TextLine& line, std::string_view text, const char* what) const {
    double v = 0;
    if (text.empty()) reading_failed(file_, line.number, std::string(what) + " missing");
    if (!parse_real(text, v)) {
      reading_failed(file_, line.number,
                     std::string(what) + " \"" + shown_value(text) + "\" is not a number", text);
    }
    return v;
  }

  // Already true before the first line when the header gives 0 points.
  bool full() const { return static_cast<int>(points.y.size()) >= bank_.nchan; }

  // A su of 0 is replaced by counting statistics with a floor of 1: y = 400 gives 20, and y = 0
  // gives 1 instead of a zero su. The line number is kept so that set_x can report a bad x where
  // it stands.
  void add(const TextLine& line, double x, double y, double su, std::string_view su_text) {
    if (su < 0) reading_failed(file_, line.number, "negative su", su_text);
    points.line.push_back(line.number);
    points.x.push_back(x);
    points.y.push_back(y);
    points.su.push_back(su > 0 ? su : std::sqrt(std::max(y, 1.0)));
  }

  void read_line(const TextLine& line) {
    const std::string_view t = line.text;
    const std::string& type = bank_.type;
    if (type == "STD") {
      // Stopping at a full bank ignores whatever pads the last line: with 12 points, the second
      // line is read for two fields only.
      for (std::size_t at = 0; at < 80 && !full(); at += 8) {
        if (field(t, at, 8).empty()) break;
        const std::string_view n_text = field(t, at, 2);
        // A blank counter count means one counter. With 4 counters and y = 400 the su is sqrt(400
        // / 4) = 10; the floor on `n` avoids a division by 0.
        const double n = n_text.empty() ? 1 : number(line, n_text, "counter count");
        const double y = number(line, field(t, at + 2, 6), "count");
        add(line, 0, y, std::sqrt(std::max(y, 1.0) / std::max(n, 1.0)), {});
      }
    } else if (type == "ESD") {
      for (std::size_t at = 0; at < 80 && !full(); at += 16) {
        if (field(t, at, 8).empty()) break;
        const double y = number(line, field(t, at, 8), "intensity");
        const std::string_view su_text = field(t, at + 8, 8);
        add(line, 0, y, number(line, su_text, "su"), su_text);
      }
    } else if (type == "ALT") {
      for (std::size_t at = 0; at < 80 && !full(); at += 20) {
        if (field(t, at, 8).empty()) break;
        // A written 32000 becomes 1000 microseconds, so set_x must not scale it again.
        const double x = number(line, field(t, at, 8), "TOF") / kTofScaleAlt;
        const double y = number(line, field(t, at + 8, 7), "intensity");
        const std::string_view su_text = field(t, at + 15, 5);
        add(line, x, y, number(line, su_text, "su"), su_text);
      }
    } else {  // FXYE, FXY
      const std::vector<std::string_view> f = split_fields(t);
      // One point to a line, with the exact number of fields. FXY passes a su of 0, which makes
      // add() derive it from y.
      const std::size_t want = type == "FXYE" ? 3 : 2;
      if (f.size() != want) {
        reading_failed(
            file_, line.number,
            std::to_string(f.size()) + " numbers where " + type + " has " + std::to_string(want),
            t);
      }
      add(line, number(line, f[0], "x"), number(line, f[1], "intensity"),
          want == 3 ? number(line, f[2], "su") : 0, want == 3 ? f[2] : std::string_view());
    }
  }

  Points points;

 private:
  const std::string& file_;
  const BankHeader& bank_;
};

bool known_type(const std::string& type) {
  return type == "STD" || type == "ESD" || type == "ALT" || type == "FXYE" || type == "FXY";
}

// x of the CONST and SLOG binnings, or the points' own converted; checks that x increases.
void set_x(const BankHeader& bank, const std::string& file, XUnit unit, Points& p) {
  const int at = bank.line->number;
  // For the other types, STD and ESD, p.x holds only zeros until it is filled here.
  const bool own_x = bank.type == "ALT" || bank.type == "FXYE" || bank.type == "FXY";
  // Must run before bcoef is indexed, since the BANK line may carry fewer numbers than the binning
  // uses.
  const auto need = [&](std::size_t n) {
    if (bank.bcoef.size() < n) {
      reading_failed(
          file, at,
          bank.bintyp + " needs " + std::to_string(n) + " numbers after it on the " + "BANK line");
    }
  };
  const double scale = unit == XUnit::two_theta ? 1 / kCentidegreesPerDegree : 1;
  if (bank.bintyp == "CONST") {
    need(2);
    // Checked even when the points bring their own x and the step goes unused.
    if (!(bank.bcoef[1] > 0)) reading_failed(file, at, "CONST step not above 0");
    if (!own_x) {
      for (std::size_t j = 0; j < p.y.size(); ++j) {
        // With coefficients 1000 and 2 in centidegrees, point j = 5 lies at (1000 + 10) / 100 =
        // 10.1 degrees.
        p.x[j] = (bank.bcoef[0] + static_cast<double>(j) * bank.bcoef[1]) * scale;
      }
    }
  } else if (bank.bintyp == "SLOG") {
    need(3);
    if (!(bank.bcoef[0] > 0) || !(bank.bcoef[2] > 0)) {
      reading_failed(file, at, "SLOG needs a start and a step dt/t above 0");
    }
    if (!own_x) {
      for (std::size_t j = 0; j < p.y.size(); ++j) {
        // A start of 1000 and a step of 0.001 put j = 2 at 1000 x 1.001^2 = 1002.001. No scale
        // applies, because the caller has already switched the unit to time of flight.
        p.x[j] = bank.bcoef[0] * std::pow(1 + bank.bcoef[2], static_cast<double>(j));
      }
    }
  } else if (bank.bintyp == "RALF") {
    if (bank.type != "ALT") {
      reading_failed(file, at, "RALF binning with " + bank.type + " points: only ALT is read");
    }
  } else if (bank.bintyp == "TIME_MAP") {
    reading_failed(file, at,
                   "TIME_MAP binning is not read: write the bank as CONST, SLOG or RALF, or as "
                   "FXYE points");
  } else {
    reading_failed(file, at, "unknown binning \"" + shown_value(bank.bintyp) + "\"", bank.bintyp);
  }
  // ALT is left out because its x was converted to microseconds as it was read.
  if (own_x && bank.type != "ALT") {
    for (double& x : p.x) x *= scale;
  }
  for (std::size_t j = 0; j < p.x.size(); ++j) {
    const std::string point = "x of point " + std::to_string(j + 1);
    if (!std::isfinite(p.x[j])) reading_failed(file, p.line[j], point + " out of range");
    // Strict: two equal x values fail too. The negated form also refuses a comparison with NaN.
    if (j > 0 && !(p.x[j] > p.x[j - 1])) {
      reading_failed(file, p.line[j], point + " does not increase");
    }
  }
}

}  // namespace

Pattern read_gsas_raw(std::string_view bytes, const std::string& file, int bank, XUnit unit) {
  const std::vector<TextLine> lines = split_lines(bytes);
  std::vector<std::size_t> starts;  // indices of the BANK lines
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (is_bank_line(lines[i].text)) starts.push_back(i);
  }
  if (starts.empty()) reading_failed(file, 0, file + ": no BANK line");
  std::string seen;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // Headers ahead of the wanted bank are parsed as well, so a malformed one stops the read;
    // those after it are not looked at.
    const BankHeader header = read_bank_header(lines[starts[k]], file);
    seen += (k ? ", " : "") + std::to_string(header.number);
    if (bank != 0 && header.number != bank) continue;
    if (!known_type(header.type)) {
      reading_failed(file, header.line->number,
                     "unknown point type \"" + shown_value(header.type) + "\"", header.type);
    }
    // Has to precede set_x and the 180 degree test, as both go by `unit`.
    if (header.bintyp == "SLOG" || header.bintyp == "RALF") unit = XUnit::tof;
    BankReader reader(file, header);
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : lines.size();
    for (std::size_t i = starts[k] + 1; i < end; ++i) {
      const TextLine& line = lines[i];
      // The blank test comes first, so front() has a character to look at.
      if (trim(line.text).empty() || line.text.front() == '#') continue;
      if (reader.full()) {
        reading_failed(file, line.number,
                       "more data than the " + std::to_string(header.nchan) + " points of BANK " +
                           std::to_string(header.number),
                       line.text);
      }
      reader.read_line(line);
    }
    Points& p = reader.points;
    if (!reader.full()) {
      reading_failed(file, header.line->number,
                     "BANK " + std::to_string(header.number) + " holds " +
                         std::to_string(p.y.size()) + " points where its BANK line gives " +
                         std::to_string(header.nchan));
    }
    if (p.y.empty()) reading_failed(file, header.line->number, "BANK with no points");
    set_x(header, file, unit, p);
    // The last x is the largest, since set_x has checked the order.
    if (unit == XUnit::two_theta && p.x.back() > kLargestTwoTheta) {
      reading_failed(file, header.line->number,
                     "2theta reaches beyond 180 degrees: if this is time of flight, give an "
                     "instrument file that says so");
    }
    Pattern pattern;
    pattern.file = file;
    pattern.title = std::string(trim(lines[0].text));
    pattern.bank = header.number;
    pattern.unit = unit;
    pattern.x = std::move(p.x);
    pattern.y = std::move(p.y);
    pattern.su = std::move(p.su);
    return pattern;
  }
  // Reached only when a bank number was asked for and no header carried it; with 0 the first bank
  // returns or fails.
  reading_failed(file, 0, file + ": no BANK " + std::to_string(bank) + " (banks: " + seen + ")");
}

}  // namespace magnolite
