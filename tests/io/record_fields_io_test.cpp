// The field table against the file itself: each field's record, place and unit as the reader reads
// it and the writer writes it, and the records the reader's stops name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "io/reader.h"
#include "io/sat_writer.h"
#include "problem/record_fields.h"

namespace magnolite {
namespace {

// One data line of an observation file, with the record it is and the comment the writer puts
// before it (empty for the second and later observations).
struct FileLine {
  const char* record;
  const char* comment;
  const char* values;
};

// Where a field sits: its record, its place among the record's values, its unit.
struct Place {
  const char* name;
  const char* record;
  int position;
  FieldUnit unit;
};

using U = FieldUnit;

// A k search on d* data with given ranges; every value of K2 distinct so that a swap shows.
const FileLine kKFile[] = {
    {"2", "! NOBS  tolerance  Nsol  Idat  Ind  Kvt", "  3  0.0012  5  2  3  1"},
    {"3", "! a  b  c  alpha  beta  gamma  wavelength", "  3.9  4.1  11.7  89  91  120  1.9"},
    {"4", "! observed d* = 1/d of the extra peaks (1/angstrom)", "  0.1282"},
    {"5", "", "  0.2564"},
    {"6", "", "  0.31"},
    {"K1", "! K1: lattice (1 P, 2 R, 3 F, 4 I, 5 C), harmonic index", "  4  8"},
    {"K2", "! K2: k//axis  kx=ky  kz=0  ky=kz  kx=0  kx=kz  ky=0  ranges-given",
     "  3  11  12  13  14  15  16  17"},
    {"K3", "! K3: kx from, to   ky from, to   kz from, to", "  0.05  0.55  0.1  0.6  0.15  0.65"},
    {"K4", "! K4: divisions of each range", "  21  22  23"},
    {"K5", "! K5: largest R-factor (percent) of a vector to be listed", "  2.5"},
};
const Place kKPlaces[] = {
    {"NOBS", "2", 0, U::none},
    {"tolerance", "2", 1, U::two_theta_or_inverse_angstrom},
    {"Nsol", "2", 2, U::none},
    {"Idat", "2", 3, U::none},
    {"Ind", "2", 4, U::none},
    {"Kvt", "2", 5, U::none},
    {"a", "3", 0, U::angstrom},
    {"b", "3", 1, U::angstrom},
    {"c", "3", 2, U::angstrom},
    {"alpha", "3", 3, U::degrees},
    {"beta", "3", 4, U::degrees},
    {"gamma", "3", 5, U::degrees},
    {"wavelength", "3", 6, U::angstrom},
    {"lattice", "K1", 0, U::none},
    {"harmonic_index", "K1", 1, U::none},
    {"k_axis", "K2", 0, U::none},
    {"kx_eq_ky", "K2", 1, U::none},
    {"kz_zero", "K2", 2, U::none},
    {"ky_eq_kz", "K2", 3, U::none},
    {"kx_zero", "K2", 4, U::none},
    {"kx_eq_kz", "K2", 5, U::none},
    {"ky_zero", "K2", 6, U::none},
    {"k_ranges_given", "K2", 7, U::none},
    {"Kxmin", "K3", 0, U::reciprocal_lattice},
    {"Kxmax", "K3", 1, U::reciprocal_lattice},
    {"Kymin", "K3", 2, U::reciprocal_lattice},
    {"Kymax", "K3", 3, U::reciprocal_lattice},
    {"Kzmin", "K3", 4, U::reciprocal_lattice},
    {"Kzmax", "K3", 5, U::reciprocal_lattice},
    {"ndiv_x", "K4", 0, U::none},
    {"ndiv_y", "K4", 1, U::none},
    {"ndiv_z", "K4", 2, U::none},
    {"r_max", "K5", 0, U::percent},
};

// A multiple-cell search on 2theta data with trial ranges whose ends are exact in binary, so that
// the half-widths read back as written.
const FileLine kMFile[] = {
    {"2", "! NOBS  tolerance  Nsol  Idat  Ind  Kvt", "  2  0.07  6  1  3  0"},
    {"3", "! a  b  c  alpha  beta  gamma  wavelength",
     "  4.5  5.25  6.5  90.5  101.75  92  1.5406"},
    {"4", "! observed 2theta of the extra peaks (degrees)", "  21.3"},
    {"5", "", "  33.1"},
    {"M1", "! M1: maximum multipliers of a, b, c", "  2  3  4"},
    {"M2", "! M2: random trial cells, crystal system", "  25  6"},
    {"M3", "! M3: half-widths of the ranges of a, b, c, alpha, beta, gamma",
     "  0.25  0.125  0.0625  0.5  1.25  0.75"},
};
const Place kMPlaces[] = {
    {"IaMax", "M1", 0, U::none},          {"IbMax", "M1", 1, U::none},
    {"IcMax", "M1", 2, U::none},          {"n_cell_trials", "M2", 0, U::none},
    {"crystal_system", "M2", 1, U::none}, {"da", "M3", 0, U::angstrom},
    {"db", "M3", 1, U::angstrom},         {"dc", "M3", 2, U::angstrom},
    {"dalpha", "M3", 3, U::degrees},      {"dbeta", "M3", 4, U::degrees},
    {"dgamma", "M3", 5, U::degrees},
};

struct Fixture {
  const char* title;
  std::span<const FileLine> lines;
  std::span<const Place> places;
};
const Fixture kFixtures[] = {{"Every field of a k search", kKFile, kKPlaces},
                             {"Every field of a multiple-cell search", kMFile, kMPlaces}};

// The file up to (not including) the line of `stop_at`, or whole.
std::string file_text(const Fixture& f, std::string_view stop_at = "") {
  std::string s = std::string(f.title) + "\n";
  for (const FileLine& l : f.lines) {
    if (l.record == stop_at) break;
    if (*l.comment != '\0') s += std::string(l.comment) + "\n";
    s += std::string(l.values) + "\n";
  }
  return s;
}

std::vector<std::string> tokens(const char* values) {
  std::istringstream in(values);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

std::string token_at(const Fixture& f, const Place& p) {
  for (const FileLine& l : f.lines) {
    if (std::string_view(l.record) != p.record) continue;
    const std::vector<std::string> t = tokens(l.values);
    if (p.position < static_cast<int>(t.size())) return t[static_cast<std::size_t>(p.position)];
  }
  return "";
}

// The reader's value of each field is the token at the field's place in the file; the table gives
// each field the record and unit of its place; the writer gives back the file.
TEST(RecordFieldsFile, EveryFieldAtItsPlaceReadAndWrittenThroughTheTable) {
  std::set<std::string_view> seen = {"title", "obs_value"};
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.title);
    const std::string text = file_text(f);
    const ProblemRecord p = read_problem_text(text, "t.sat").record;
    for (const Place& place : f.places) {
      SCOPED_TRACE(place.name);
      const RecordField* field = field_named(place.name);
      ASSERT_NE(field, nullptr);
      seen.insert(field->name);
      EXPECT_EQ(field->record, place.record);
      EXPECT_EQ(field->unit, place.unit);
      const std::string token = token_at(f, place);
      ASSERT_FALSE(token.empty());
      const FieldValue v = field_value(*field, p);
      if (kind_of(*field) == FieldKind::integer) {
        EXPECT_EQ(std::get<int>(v), std::stoi(token));
      } else {
        EXPECT_EQ(std::get<float>(v), std::strtof(token.c_str(), nullptr));
      }
    }
    // Title and observations: the first line and one record each from record 4.
    EXPECT_EQ(std::get<std::string>(field_value(*field_named("title"), p)).substr(0, 20),
              std::string(f.title).substr(0, 20));
    std::vector<float> observed;
    for (const FileLine& l : f.lines) {
      if (table_record(l.record) == "4") observed.push_back(std::strtof(l.values, nullptr));
    }
    EXPECT_EQ(std::get<std::vector<float>>(field_value(*field_named("obs_value"), p)), observed);
    EXPECT_EQ(observation_file_text(p), text);
  }
  // Every field of the table has its place in one of the files.
  for (const RecordField& field : record_fields())
    EXPECT_TRUE(seen.count(field.name)) << field.name;
  EXPECT_EQ(seen.size(), record_fields().size());
}

// A value set by the table is written in its field's record and read back by the reader.
TEST(RecordFieldsFile, ValueSetThroughTheTableRoundTrips) {
  for (const Fixture& f : kFixtures) {
    const ProblemRecord base = read_problem_text(file_text(f), "t.sat").record;
    for (const Place& place : f.places) {
      SCOPED_TRACE(place.name);
      const RecordField& field = *field_named(place.name);
      ProblemRecord p = base;
      const bool integer = kind_of(field) == FieldKind::integer;
      // Values that keep the file readable: k_ranges_given and n_cell_trials stay non-zero and
      // above one, NOBS stays within the observations given.
      if (place.name == std::string_view("NOBS") || place.name == std::string_view("Kvt") ||
          place.name == std::string_view("Idat"))
        continue;
      const FieldValue v = integer ? FieldValue(31) : FieldValue(0.375f);
      set_field_value(field, p, v);
      const std::string written = observation_file_text(p);
      const ProblemRecord back = read_problem_text(written, "t.sat").record;
      EXPECT_EQ(field_value(field, back), v);
      // Nothing else moved (derived values aside, which follow the tolerance and wavelength).
      EXPECT_EQ(observation_file_text(back), written);
      EXPECT_NE(written, observation_file_text(base));
    }
  }
}

// The record a stop of the reader names leads, through the table, to the field of that record.
TEST(RecordFieldsFile, ReaderStopsNameRecordsOfTheTable) {
  struct Case {
    int fixture;
    const char* record;      // the record missing, or not readable when `bad` is set
    const char* bad;         // replaces the record's values
    const char* first_name;  // the first field of the record the stop names
  };
  const Case cases[] = {
      {0, "2", nullptr, "NOBS"},         {0, "3", nullptr, "a"},
      {0, "4", nullptr, "obs_value"},    {0, "6", nullptr, "obs_value"},
      {0, "K1", nullptr, "lattice"},     {0, "K2", nullptr, "k_axis"},
      {0, "K3", nullptr, "Kxmin"},       {0, "K4", nullptr, "ndiv_x"},
      {0, "K5", nullptr, "r_max"},       {1, "M1", nullptr, "IaMax"},
      {0, "K1", "  P  0", "lattice"},    {0, "K2", "  0  0  x", "k_axis"},
      {0, "K3", "  0  0.5  y", "Kxmin"}, {0, "K4", "  10  10  1.5", "ndiv_x"},
      {0, "K5", "  many", "r_max"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + (c.bad ? " unreadable" : " missing"));
    const Fixture& f = kFixtures[c.fixture];
    std::string text;
    if (c.bad == nullptr) {
      text = file_text(f, c.record);
    } else {
      std::vector<FileLine> lines(f.lines.begin(), f.lines.end());
      for (FileLine& l : lines)
        if (std::string_view(l.record) == c.record) l.values = c.bad;
      text = file_text({f.title, lines, f.places});
    }
    StopReason reason;
    try {
      read_problem_text(text, "t.sat");
      ADD_FAILURE() << "no stop";
      continue;
    } catch (const FatalStop& stop) {
      EXPECT_EQ(c.bad, nullptr) << stop.what();
      reason = stop.reason;
    } catch (const InputError& error) {
      EXPECT_NE(c.bad, nullptr) << error.what();
      reason = error.reason;
    }
    EXPECT_EQ(reason.record, c.record);
    const std::span<const RecordField> fields = fields_of_record(reason.record);
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields.front().name, c.first_name);
  }
}

}  // namespace
}  // namespace magnolite
