// The observation file of a problem record.
#include "io/sat_writer.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "io/numbers.h"

namespace magnolite {

namespace {

// Values separated by two blanks, after two leading ones, as the bundled examples are laid out.
class Line {
 public:
  // Each call adds one value and returns the line, so calls can be chained: 2 and then 0.5f give "
  // 2  0.5". Floats are written in their shortest form that reads back, so the reader gets the
  // same value.
  Line& operator<<(int i) { return add(std::to_string(i)); }
  Line& operator<<(float x) { return add(numbers::shortest_text(x)); }
  std::string str() const { return text_ + "\n"; }

 private:
  Line& add(const std::string& s) {
    text_ += "  ";
    text_ += s;
    return *this;
  }
  std::string text_;
};

// "1 P, 2 R, 3 F, 4 I, 5 C"
std::string centring_codes() {
  std::string s;
  for (const CentringName& c : centring_names()) {
    if (!s.empty()) s += ", ";
    s += std::to_string(code_of(c.centring)) + " " + c.letter;
  }
  return s;
}

// The comment line before each record.
std::string comment(std::string_view record, const ProblemRecord& p) {
  if (record == "2") return "! NOBS  tolerance  Nsol  Idat  Ind  Kvt\n";
  if (record == "3") return "! a  b  c  alpha  beta  gamma  wavelength\n";
  if (record == "4")
    return p.Idat == 2 ? "! observed d* = 1/d of the extra peaks (1/angstrom)\n"
                       : "! observed 2theta of the extra peaks (degrees)\n";
  if (record == "M1") return "! M1: maximum multipliers of a, b, c\n";
  if (record == "M2") return "! M2: random trial cells, crystal system\n";
  if (record == "M3") return "! M3: half-widths of the ranges of a, b, c, alpha, beta, gamma\n";
  if (record == "K1") return "! K1: lattice (" + centring_codes() + "), harmonic index\n";
  if (record == "K2") return "! K2: k//axis  kx=ky  kz=0  ky=kz  kx=0  kx=kz  ky=0  ranges-given\n";
  if (record == "K3") return "! K3: kx from, to   ky from, to   kz from, to\n";
  if (record == "K4") return "! K4: divisions of each range\n";
  if (record == "K5") return "! K5: largest R-factor (percent) of a vector to be listed\n";
  return "";
}

// One record of numbers: its comment and its values in the table's order.
void record(std::string_view name, const ProblemRecord& p, std::string& s) {
  s += comment(name, p);
  Line line;
  for (const RecordField& f : fields_of_record(name)) {
    const FieldValue v = field_value(f, p);
    if (const int* i = std::get_if<int>(&v)) line << *i;
    if (const float* x = std::get_if<float>(&v)) line << *x;
  }
  s += line.str();
}

// Which records of numbers the file holds for this record, in the order of the table.
bool written(std::string_view name, const ProblemRecord& p) {
  if (name == "2" || name == "3") return true;
  if (name == "M1") return p.Kvt == 0;
  if (name == "M2") return p.Kvt == 0 && has_trial_records(p);
  // Without ranges the reader takes the given cell alone.
  if (name == "M3") return p.Kvt == 0 && has_trial_ranges(p);
  if (name == "K3" || name == "K4") return p.Kvt == 1 && p.k_ranges_given != 0;
  return p.Kvt == 1 && name.starts_with("K");
}

}  // namespace

// Limits that are all zero mean that no ranges were given.
bool has_trial_ranges(const ProblemRecord& p) {
  return p.cell_min != std::array<float, 6>{} || p.cell_max != std::array<float, 6>{};
}

// Ranges alone are enough to require M2, because the reader comes to M3 through it.
bool has_trial_records(const ProblemRecord& p) {
  return has_trial_ranges(p) || p.n_cell_trials > 1 || p.crystal_system != 0;
}

std::string observation_file_text(const ProblemRecord& p) {
  std::string title = p.title.substr(0, title_length);
  while (!title.empty() && title.back() == ' ') title.pop_back();
  std::string s = title + "\n";
  for (const std::string_view name : record_names()) {
    if (name == "1") continue;  // the title, above
    if (name == "4") {
      s += comment(name, p);
      const std::vector<float> values =
          std::get<std::vector<float>>(field_value(fields_of_record(name).front(), p));
      for (const float v : values) s += (Line() << v).str();
    } else if (written(name, p)) {
      record(name, p, s);
    }
  }
  return s;
}

}  // namespace magnolite
