// The field table of the problem record and the names of its codes.
#include "problem/record_fields.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace magnolite {

namespace {

// The one list behind the lookups by code, by value and by letter, so a new centring needs its row
// here to be found. The first row is what name_of falls back on.
constexpr CentringName kCentrings[] = {
    {Centring::P, 'P', "P", "Primitive lattice"},
    {Centring::R, 'R', "R (hexagonal indices)", "Rhombohedral lattice on hexagonal indices"},
    {Centring::F, 'F', "F", "F-Centered lattice"},
    {Centring::I, 'I', "I", "I-Centered lattice"},
    {Centring::C, 'C', "C", "C-Centered lattice"},
};

// The names are matched exactly by crystal_system_named, and the first row is the fallback of
// name_of.
constexpr CrystalSystemName kSystems[] = {
    {CrystalSystem::triclinic, "triclinic"},
    {CrystalSystem::monoclinic, "monoclinic"},
    {CrystalSystem::orthorhombic, "orthorhombic"},
    {CrystalSystem::tetragonal, "tetragonal"},
    {CrystalSystem::rhombohedral, "rhombohedral"},
    {CrystalSystem::hexagonal, "hexagonal"},
    {CrystalSystem::cubic, "cubic"},
};

using R = ProblemRecord;
using U = FieldUnit;

// Rows of one record must stay next to each other: fields_of_record returns a single contiguous
// run and would lose rows placed after another record. Field names must be unique, since
// field_named stops at the first match, and the record text must be one of kRecords. The type of
// the member entry decides how a value is read and written: a pointer to a plain member, an index
// into the cell, a half-width derived from two limits, or the list of observations.
constexpr RecordField kFields[] = {
    {"title", "1", "Title", &R::title, U::none},

    {"NOBS", "2", "Number of observations", &R::NOBS, U::none},
    {"tolerance", "2", "Tolerance", &R::tolerance, U::two_theta_or_inverse_angstrom},
    {"Nsol", "2", "Solutions retained", &R::Nsol, U::none},
    {"Idat", "2", "Units of the observations (1 2theta, 2 d*)", &R::Idat, U::none},
    {"Ind", "2", "Index domain", &R::Ind, U::none},
    {"Kvt", "2", "Search (0 multiple cell, 1 propagation vector)", &R::Kvt, U::none},

    {"a", "3", "Cell a", CellEntry{0}, U::angstrom},
    {"b", "3", "Cell b", CellEntry{1}, U::angstrom},
    {"c", "3", "Cell c", CellEntry{2}, U::angstrom},
    {"alpha", "3", "Cell alpha", CellEntry{3}, U::degrees},
    {"beta", "3", "Cell beta", CellEntry{4}, U::degrees},
    {"gamma", "3", "Cell gamma", CellEntry{5}, U::degrees},
    {"wavelength", "3", "Wavelength", &R::wavelength, U::angstrom},

    {"obs_value", "4", "Observed peaks", ObservedValues{}, U::two_theta_or_inverse_angstrom},

    {"IaMax", "M1", "Largest multiplier of a", &R::IaMax, U::none},
    {"IbMax", "M1", "Largest multiplier of b", &R::IbMax, U::none},
    {"IcMax", "M1", "Largest multiplier of c", &R::IcMax, U::none},

    {"n_cell_trials", "M2", "Random trial cells", &R::n_cell_trials, U::none},
    {"crystal_system", "M2", "Crystal system of the trial cells", &R::crystal_system, U::none},

    {"da", "M3", "Half-width of the range of a", RangeHalfWidth{0}, U::angstrom},
    {"db", "M3", "Half-width of the range of b", RangeHalfWidth{1}, U::angstrom},
    {"dc", "M3", "Half-width of the range of c", RangeHalfWidth{2}, U::angstrom},
    {"dalpha", "M3", "Half-width of the range of alpha", RangeHalfWidth{3}, U::degrees},
    {"dbeta", "M3", "Half-width of the range of beta", RangeHalfWidth{4}, U::degrees},
    {"dgamma", "M3", "Half-width of the range of gamma", RangeHalfWidth{5}, U::degrees},

    {"lattice", "K1", "Centring", &R::lattice, U::none},
    {"harmonic_index", "K1", "Harmonic index", &R::harmonic_index, U::none},

    {"k_axis", "K2", "k parallel to (1 a*, 2 b*, 3 c*)", &R::k_axis, U::none},
    {"kx_eq_ky", "K2", "kx = ky", &R::kx_eq_ky, U::none},
    {"kz_zero", "K2", "kz = 0", &R::kz_zero, U::none},
    {"ky_eq_kz", "K2", "ky = kz", &R::ky_eq_kz, U::none},
    {"kx_zero", "K2", "kx = 0", &R::kx_zero, U::none},
    {"kx_eq_kz", "K2", "kx = kz", &R::kx_eq_kz, U::none},
    {"ky_zero", "K2", "ky = 0", &R::ky_zero, U::none},
    {"k_ranges_given", "K2", "Ranges and divisions given", &R::k_ranges_given, U::none},

    {"Kxmin", "K3", "kx from", &R::Kxmin, U::reciprocal_lattice},
    {"Kxmax", "K3", "kx to", &R::Kxmax, U::reciprocal_lattice},
    {"Kymin", "K3", "ky from", &R::Kymin, U::reciprocal_lattice},
    {"Kymax", "K3", "ky to", &R::Kymax, U::reciprocal_lattice},
    {"Kzmin", "K3", "kz from", &R::Kzmin, U::reciprocal_lattice},
    {"Kzmax", "K3", "kz to", &R::Kzmax, U::reciprocal_lattice},

    {"ndiv_x", "K4", "Divisions of kx", &R::ndiv_x, U::none},
    {"ndiv_y", "K4", "Divisions of ky", &R::ndiv_y, U::none},
    {"ndiv_z", "K4", "Divisions of kz", &R::ndiv_z, U::none},

    {"r_max", "K5", "Largest R-factor listed", &R::r_max, U::percent},
};

// table_record returns entry 3 for every observation record, so "4" must keep that position.
constexpr std::string_view kRecords[] = {"1",  "2",  "3",  "4",  "M1", "M2",
                                         "M3", "K1", "K2", "K3", "K4", "K5"};

// The number of an observation record, 4 to 3 + max_obs; none for other text.
std::optional<int> observation_record(std::string_view record) {
  // Two characters are enough for the largest number, 3 + 40 = 43, and keep n far from overflow.
  if (record.empty() || record.size() > 2) return std::nullopt;
  int n = 0;
  for (const char c : record) {
    if (c < '0' || c > '9') return std::nullopt;
    n = 10 * n + (c - '0');
  }
  // A leading zero is refused, so "04" is not another spelling of "4".
  if (record[0] == '0' || n < 4 || n > 3 + max_obs) return std::nullopt;
  return n;
}

// Merges several lambdas into one visitor for std::visit. Each visit in this file handles the
// alternatives by type with no catch-all, so a new kind of member does not compile until every
// visit treats it.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets Overloaded{...} deduce its base types from the lambdas given to it.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// No conversion is made: an int offered to a float field throws, even if it would fit. The
// returned reference points into `value` and lives no longer than it does.
template <class T>
const T& value_as(const RecordField& field, const FieldValue& value) {
  const T* v = std::get_if<T>(&value);
  if (v == nullptr)
    throw std::invalid_argument("the field " + std::string(field.name) +
                                " takes a value of another kind");
  return *v;
}

}  // namespace

std::span<const CentringName> centring_names() { return kCentrings; }

// An unknown code gives nothing, so the caller has to decide what to do; crystal_system_of chooses
// a default instead.
std::optional<Centring> centring_of(int code) {
  for (const CentringName& c : kCentrings)
    if (code_of(c.centring) == code) return c.centring;
  return std::nullopt;
}

// The code is the enumerator's own number, so renumbering the enum would change the meaning of the
// K1 codes in a record.
int code_of(Centring centring) { return static_cast<int>(centring); }

// The reference is to a row of the static table, so it stays valid for the whole run.
const CentringName& name_of(Centring centring) {
  for (const CentringName& c : kCentrings)
    if (c.centring == centring) return c;
  return kCentrings[0];  // unreachable for a named value
}

std::optional<Centring> centring_of_letter(char letter) {
  // Converts ASCII letters alone, independent of the locale: 'f' finds F, while 'b' becomes 'B',
  // which has no row and gives nothing.
  const char upper =
      letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  for (const CentringName& c : kCentrings)
    if (c.letter == upper) return c.centring;
  return std::nullopt;
}

std::span<const CrystalSystemName> crystal_system_names() { return kSystems; }

// Any code without a row counts as triclinic, so a caller cannot tell an unknown code from a real
// triclinic one by the result.
CrystalSystem crystal_system_of(int code) {
  for (const CrystalSystemName& s : kSystems)
    if (code_of(s.system) == code) return s.system;
  return CrystalSystem::triclinic;
}

int code_of(CrystalSystem system) { return static_cast<int>(system); }

const CrystalSystemName& name_of(CrystalSystem system) {
  for (const CrystalSystemName& s : kSystems)
    if (s.system == system) return s;
  return kSystems[0];  // unreachable for a named value
}

// The match is case-sensitive: "cubic" is found, "Cubic" is not.
std::optional<CrystalSystem> crystal_system_named(std::string_view name) {
  for (const CrystalSystemName& s : kSystems)
    if (s.name == name) return s.system;
  return std::nullopt;
}

std::string_view unit_name(FieldUnit unit) {
  switch (unit) {
    case FieldUnit::angstrom:
      return "angstrom";
    case FieldUnit::degrees:
      return "degrees";
    case FieldUnit::two_theta_or_inverse_angstrom:
      return "degrees 2theta (Idat 1) or 1/angstrom (Idat 2)";
    case FieldUnit::reciprocal_lattice:
      return "reciprocal-lattice units";
    case FieldUnit::percent:
      return "percent";
    // A field without a unit leaves the switch and gets the empty text below.
    case FieldUnit::none:
      break;
  }
  return "";
}

std::span<const RecordField> record_fields() { return kFields; }

// Maps a record's name to the one its fields carry in the table: "4", "17" and "43" all give "4",
// "K2" gives itself, and "44" gives nothing. The view returned points into kRecords, not into the
// argument, so it outlives the caller's string.
std::optional<std::string_view> table_record(std::string_view record) {
  if (observation_record(record)) return kRecords[3];
  for (const std::string_view r : kRecords)
    if (r == record) return r;
  return std::nullopt;
}

// Goes through table_record first, so "17" yields the row of the observations. An unknown record
// gives an empty span.
std::span<const RecordField> fields_of_record(std::string_view record) {
  const std::optional<std::string_view> r = table_record(record);
  if (!r) return {};
  const std::span<const RecordField> all = kFields;
  const auto first =
      std::find_if(all.begin(), all.end(), [&](const RecordField& f) { return f.record == *r; });
  // The search begins at the first match and stops at the first row of another record, which is
  // why the table has to be grouped.
  const auto last =
      std::find_if(first, all.end(), [&](const RecordField& f) { return f.record != *r; });
  return all.subspan(static_cast<std::size_t>(first - all.begin()),
                     static_cast<std::size_t>(last - first));
}

// The pointer is into the static table and needs no release; it is null when no field has exactly
// this name.
const RecordField* field_named(std::string_view name) {
  for (const RecordField& f : kFields)
    if (f.name == name) return &f;
  return nullptr;
}

std::span<const std::string_view> record_names() { return kRecords; }

// Looks at the type of the member alone and needs no record. The kind tells which alternative
// field_value returns and set_field_value accepts.
FieldKind kind_of(const RecordField& field) {
  return std::visit(Overloaded{[](std::string R::*) { return FieldKind::text; },
                               [](int R::*) { return FieldKind::integer; },
                               [](float R::*) { return FieldKind::real; },
                               [](CellEntry) { return FieldKind::real; },
                               [](RangeHalfWidth) { return FieldKind::real; },
                               [](ObservedValues) { return FieldKind::observations; }},
                    field.member);
}

// Returns a copy, so later changes to the record do not show in it.
FieldValue field_value(const RecordField& field, const ProblemRecord& p) {
  return std::visit(Overloaded{[&](std::string R::*m) { return FieldValue(p.*m); },
                               [&](int R::*m) { return FieldValue(p.*m); },
                               [&](float R::*m) { return FieldValue(p.*m); },
                               [&](CellEntry e) { return FieldValue(p.cell[e.index]); },
                               [&](RangeHalfWidth h) {
                                 // The record stores limits, not the half-width, so it is worked
                                 // back from them and the cell.
                                 return FieldValue(range_half_width(
                                     p.cell[h.index], p.cell_min[h.index], p.cell_max[h.index]));
                               },
                               [&](ObservedValues) {
                                 // NOBS is a plain number that may have been set to anything;
                                 // clamping keeps the copy inside the array.
                                 const int n = std::clamp(p.NOBS, 0, max_obs);
                                 return FieldValue(std::vector<float>(p.obs_value.begin(),
                                                                      p.obs_value.begin() + n));
                               }},
                    field.member);
}

// The kind and the number of values are checked before anything is assigned, so a throw leaves the
// record as it was. The values themselves are not checked for range.
void set_field_value(const RecordField& field, ProblemRecord& p, const FieldValue& value) {
  std::visit(Overloaded{[&](std::string R::*m) { p.*m = value_as<std::string>(field, value); },
                        [&](int R::*m) { p.*m = value_as<int>(field, value); },
                        [&](float R::*m) { p.*m = value_as<float>(field, value); },
                        [&](CellEntry e) { p.cell[e.index] = value_as<float>(field, value); },
                        [&](RangeHalfWidth h) {
                          const float d = value_as<float>(field, value);
                          // The limits are taken around the cell as it is now, so the cell entry
                          // has to be set before its half-width; changing the cell later does not
                          // move them. With a = 5 and da = 0.5 they are 4.5 and 5.5.
                          p.cell_min[h.index] = p.cell[h.index] - d;
                          p.cell_max[h.index] = p.cell[h.index] + d;
                        },
                        [&](ObservedValues) {
                          const auto& v = value_as<std::vector<float>>(field, value);
                          if (v.size() > static_cast<std::size_t>(max_obs))
                            throw std::invalid_argument("the field " + std::string(field.name) +
                                                        " holds at most " +
                                                        std::to_string(max_obs) + " values, got " +
                                                        std::to_string(v.size()));
                          // Clears the tail left by a longer earlier list: going from 20 values to
                          // 12 would otherwise keep 8 old ones, which the record's equality
                          // compares.
                          p.obs_value = {};
                          std::copy(v.begin(), v.end(), p.obs_value.begin());
                          // The count follows the list, so this overrides an NOBS set before.
                          p.NOBS = static_cast<int>(v.size());
                        }},
             field.member);
}

// Gives direct access to an integer field, or null for any other kind. The pointer is into `p` and
// is valid as long as that record is.
int* integer_member(const RecordField& field, ProblemRecord& p) {
  const auto* m = std::get_if<int R::*>(&field.member);
  return m == nullptr ? nullptr : &(p.**m);
}

// Covers plain floats and cell entries. A half-width gives null because no single float of the
// record holds it, and so do the observations; both go through field_value and set_field_value.
float* real_member(const RecordField& field, ProblemRecord& p) {
  if (const auto* m = std::get_if<float R::*>(&field.member)) return &(p.**m);
  if (const auto* e = std::get_if<CellEntry>(&field.member)) return &p.cell[e->index];
  return nullptr;
}

// Finds a float d for which cell - d and cell + d round to exactly the stored limits, so that
// writing it back with set_field_value restores them bit for bit. The plain difference high - cell
// can miss this by a few units in the last place, because the limits were themselves rounded.
float range_half_width(float cell, float low, float high) {
  const float guess = high - cell;
  float below = guess, above = guess;
  // The subtraction is exact near the cell; a few steps either way cover the rest.
  for (int step = 0; step < 8; ++step) {
    // In the first step both candidates are the guess itself; each later step moves one float
    // further out on either side, so the nearest match wins and at most 7 neighbours per side are
    // tried.
    for (const float d : {above, below}) {
      if (cell - d == low && cell + d == high) return d;
    }
    above = std::nextafter(above, HUGE_VALF);
    below = std::nextafter(below, -HUGE_VALF);
  }
  // Reached when no nearby d gives both limits, as when they are not symmetric: cell 5 with limits
  // 4 and 5.5 returns 0.5, the distance to the upper limit.
  return guess;
}

}  // namespace magnolite
