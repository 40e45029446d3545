// The field table's look-ups, its values by name, the names of the codes and the page's script.
#include "problem/record_fields.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>

#include "problem/record_fields_script.h"

namespace magnolite {
namespace {

// Each row goes code to centring, then back from the centring to its code and letter, and from the
// letter to the centring again, so one row pins every direction of the mapping.
TEST(Centring, NamesRoundTrip) {
  // The codes of record K1 and the letters the program has always given them.
  const std::pair<int, char> codes[] = {{1, 'P'}, {2, 'R'}, {3, 'F'}, {4, 'I'}, {5, 'C'}};
  // The loop checks only the rows listed here; the size check makes a centring added to the names
  // without a row fail.
  ASSERT_EQ(centring_names().size(), std::size(codes));
  for (const auto& [code, letter] : codes) {
    SCOPED_TRACE(letter);
    const std::optional<Centring> c = centring_of(code);
    // Fatal, because the next lines dereference the optional.
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(code_of(*c), code);
    EXPECT_EQ(name_of(*c).letter, letter);
    EXPECT_EQ(centring_of_letter(letter), c);
    // Lower case is accepted too: 'P' - 'A' + 'a' gives 'p'.
    EXPECT_EQ(centring_of_letter(static_cast<char>(letter - 'A' + 'a')), c);
  }
  EXPECT_EQ(name_of(Centring::R).label, "R (hexagonal indices)");
  EXPECT_EQ(name_of(Centring::F).echo, "F-Centered lattice");
  for (const int code : {0, 6, -1, 100}) EXPECT_FALSE(centring_of(code)) << code;
  for (const char letter : {'A', 'B', 'X', ' ', '1'}) EXPECT_FALSE(centring_of_letter(letter));
}

TEST(CrystalSystem, NamesRoundTrip) {
  const std::pair<int, const char*> codes[] = {
      {0, "triclinic"},    {2, "monoclinic"}, {3, "orthorhombic"}, {4, "tetragonal"},
      {5, "rhombohedral"}, {6, "hexagonal"},  {7, "cubic"}};
  ASSERT_EQ(crystal_system_names().size(), std::size(codes));
  for (const auto& [code, name] : codes) {
    // Returns a plain value, not an optional as centring_of does: an unknown code falls back to
    // triclinic, while an unknown name below gives an empty result.
    const CrystalSystem s = crystal_system_of(code);
    EXPECT_EQ(code_of(s), code) << name;
    EXPECT_EQ(name_of(s).name, name);
    EXPECT_EQ(crystal_system_named(name), s);
  }
  // Codes without a system of their own draw triclinic cells.
  for (const int code : {1, 8, -3}) EXPECT_EQ(crystal_system_of(code), CrystalSystem::triclinic);
  EXPECT_FALSE(crystal_system_named("trigonal"));
}

TEST(RecordFields, RecordsAndNamesLookUp) {
  // The records in file order, each field in one of them, each name once.
  std::set<std::string_view> names;
  std::size_t record_index = 0;
  for (const RecordField& f : record_fields()) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    // Compares addresses: the look-up must return the table's own entry, not an equal copy.
    EXPECT_EQ(field_named(f.name), &f);
    // The index only moves forward, passing over records without fields. A field of record 2
    // placed after one of record 3 would run it to the end and fail the check below, as would
    // every field after it.
    while (record_index < record_names().size() && record_names()[record_index] != f.record)
      ++record_index;
    EXPECT_LT(record_index, record_names().size()) << f.name << " out of file order";
  }
  const std::pair<const char*, const char*> firsts[] = {
      {"1", "title"},      {"2", "NOBS"},       {"3", "a"},       {"4", "obs_value"},
      {"17", "obs_value"}, {"43", "obs_value"}, {"M1", "IaMax"},  {"M2", "n_cell_trials"},
      {"M3", "da"},        {"K1", "lattice"},   {"K2", "k_axis"}, {"K3", "Kxmin"},
      {"K4", "ndiv_x"},    {"K5", "r_max"}};
  // Records 4 to 43 are one per observation, 40 in all, so 4, 17 and 43 share the field obs_value
  // and 44 is refused below.
  for (const auto& [record, name] : firsts) {
    ASSERT_FALSE(fields_of_record(record).empty()) << record;
    EXPECT_EQ(fields_of_record(record).front().name, name) << record;
  }
  EXPECT_EQ(fields_of_record("K2").size(), 8u);
  EXPECT_EQ(fields_of_record("3").size(), 7u);
  // Records the file does not have, an observation record beyond the last, a padded number.
  for (const char* wrong : {"", "0", "1 ", "04", "44", "K0", "K6", "K9", "M4", "k1", "X"}) {
    EXPECT_TRUE(fields_of_record(wrong).empty()) << '"' << wrong << '"';
    EXPECT_FALSE(table_record(wrong)) << '"' << wrong << '"';
  }
  EXPECT_EQ(field_named("lattice_code"), nullptr);
}

TEST(RecordFields, ValuesByName) {
  ProblemRecord p;
  // Must be set before dc below, whose limits are taken around the third value, 7.
  p.cell = {5, 6, 7, 90, 95, 90};
  set_field_value(*field_named("beta"), p, 96.5f);
  EXPECT_EQ(p.cell[4], 96.5f);
  // The record holds the integer code, not the enum, so the check converts it back.
  set_field_value(*field_named("lattice"), p, code_of(Centring::I));
  EXPECT_EQ(centring_of(p.lattice), Centring::I);
  set_field_value(*field_named("dc"), p, 0.25f);
  // Setting dc writes a pair of limits around the cell value: 7 - 0.25 = 6.75 and 7 + 0.25 = 7.25.
  // These are exact in binary, so plain equality holds.
  EXPECT_EQ(p.cell_min[2], 6.75f);
  EXPECT_EQ(p.cell_max[2], 7.25f);
  EXPECT_EQ(field_value(*field_named("dc"), p), FieldValue(0.25f));
  set_field_value(*field_named("obs_value"), p, std::vector<float>{20.5f, 31});
  // Setting the list also sets the count, which must keep in step with it.
  EXPECT_EQ(p.NOBS, 2);
  EXPECT_EQ(p.obs_value[1], 31.0f);
  EXPECT_EQ(field_value(*field_named("obs_value"), p), FieldValue(std::vector<float>{20.5f, 31}));

  // A value of another kind, too many observations: refused with the field's name, the record
  // unchanged.
  const ProblemRecord before = p;
  // The literal's type chooses the kind and nothing is converted: an integer field refuses 2.5f,
  // and a float field refuses even the integer 2.
  EXPECT_THROW(set_field_value(*field_named("Nsol"), p, 2.5f), std::invalid_argument);
  EXPECT_THROW(set_field_value(*field_named("wavelength"), p, 2), std::invalid_argument);
  try {
    // Parentheses make 41 copies of 20; braces would make a list of two numbers.
    set_field_value(*field_named("obs_value"), p, std::vector<float>(max_obs + 1, 20.0f));
    ADD_FAILURE() << "41 observations taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "the field obs_value holds at most 40 values, got 41");
  }
  // Checked after all three refusals; p still holds its two observations, so a partly stored list
  // would show.
  EXPECT_TRUE(p == before);
}

// The page's script holds the table as JSON, the same fields in the same order.
TEST(RecordFieldsScript, HoldsTheTable) {
  const std::string script = record_fields_script();
  const std::size_t open = script.find("= {");
  const std::size_t close = script.find("\n};\n");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  // Cuts from the opening brace to the closing one, without the semicolon. In "x = {\n};\n" open
  // is 2 and close is 5, so 3 characters from position 4 are parsed: "{\n}".
  const nlohmann::json t = nlohmann::json::parse(script.substr(open + 2, close + 2 - (open + 2)));
  ASSERT_EQ(t["fields"].size(), record_fields().size());
  for (std::size_t i = 0; i < record_fields().size(); ++i) {
    const RecordField& f = record_fields()[i];
    const nlohmann::json& j = t["fields"][i];
    EXPECT_EQ(j["name"], f.name);
    EXPECT_EQ(j["record"], f.record);
    EXPECT_EQ(j["label"], f.label);
    EXPECT_EQ(j["unit"], unit_name(f.unit));
  }
  EXPECT_EQ(t["fields"][0]["kind"], "text");
  EXPECT_EQ(t["fieldsOfRecord"]["43"], nlohmann::json::array({"obs_value"}));
  // Asked with contains because t is const, and operator[] on a const object needs the key to
  // exist.
  EXPECT_FALSE(t["fieldsOfRecord"].contains("44"));
  EXPECT_EQ(t["fieldsOfRecord"]["K1"], nlohmann::json::array({"lattice", "harmonic_index"}));
  EXPECT_EQ(t["centrings"][1]["letter"], "R");
  // The position in the array is not the code: R stands at index 1 with code 2.
  EXPECT_EQ(t["centrings"][1]["code"], 2);
  EXPECT_EQ(t["crystalSystems"][0]["name"], "triclinic");
  EXPECT_EQ(t["maxObservations"], max_obs);
}

}  // namespace
}  // namespace magnolite
