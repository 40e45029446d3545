// The JSON writer: escaping, float round trips and null for values that have none, read back
// with an independent JSON library.
#include "report/json_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

namespace magnolite {
namespace {

// All cases go through one writer into one array, so element i of the parsed text must equal case
// i.
TEST(JsonWriter, StringsReadBackUnchanged) {
  // The last case passes its length, 3 + 1 + 4 = 8, because a string built from the bare literal
  // would stop at the NUL.
  const std::string cases[] = {
      "",
      "plain",
      "quote \" inside",
      "back\\slash",
      "new\nline\ttab\rcr",
      "\x01\x1f\x7f",
      "Å and γ = 120°",
      "</script>&<",
      std::string("nul\0byte", 8),
  };
  JsonWriter w;
  w.begin_array();
  for (const auto& s : cases) w.value(s);
  w.end_array();
  const auto back = nlohmann::json::parse(w.str());
  // Fatal, because the loop indexes back by the size of cases, and indexing a const nlohmann array
  // past its end is undefined behaviour.
  ASSERT_EQ(back.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(back[i], cases[i]) << i;
}

TEST(JsonWriter, FloatsRoundTripBitForBit) {
  std::vector<float> values = {0.0f,        -0.0f,           0.1f,
                               1.0f / 3.0f, 0.0026220484f,   123456.79f,
                               1e-45f,      1.17549435e-38f, std::numeric_limits<float>::max(),
                               -2.5f};
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    // Random bit patterns, unlike numbers drawn evenly from a range, reach both signs, subnormals
    // and magnitudes of all sizes. The fixed seed repeats the same sequence in each run.
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    // An exponent field of all ones, 1 pattern in 256, means infinity or NaN; those have no number
    // to read back.
    if (std::isfinite(x)) values.push_back(x);
  }
  JsonWriter w;
  w.begin_array();
  for (float x : values) w.value(x);
  w.end_array();
  const auto back = nlohmann::json::parse(w.str());
  ASSERT_EQ(back.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float y = static_cast<float>(back[i].get<double>());
    // Compares bits because -0.0f == 0.0f would hide a lost sign. The parser takes a bare -0 as
    // the integer 0, so negative zero has to be written in a floating-point form.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(values[i]))
        << json_number(values[i]);
  }
}

TEST(JsonWriter, NonFiniteValuesAreNull) {
  JsonWriter w;
  w.begin_object();
  w.field("a", std::numeric_limits<float>::quiet_NaN());
  w.field("b", std::numeric_limits<float>::infinity());
  w.field("c", -std::numeric_limits<double>::infinity());
  w.end_object();
  const std::string text = w.str();
  // The text is searched before parsing, since the parser throws on a bare nan or inf and the
  // offending text would not be shown.
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  const auto back = nlohmann::json::parse(text);
  EXPECT_TRUE(back["a"].is_null());
  EXPECT_TRUE(back["b"].is_null());
  EXPECT_TRUE(back["c"].is_null());
}

TEST(JsonWriter, NestedContainersAndEmptyOnes) {
  JsonWriter w;
  w.begin_object();
  w.key("empty_object").begin_object().end_object();
  w.key("empty_array").begin_array().end_array();
  w.key("rows").begin_array();
  for (int i = 0; i < 3; ++i) {
    w.begin_object().field("i", i).key("v").begin_array().value(i).value(true).null().end_array();
    w.end_object();
  }
  w.end_array();
  // The shift starts from a 64-bit one; 2^62 does not fit in a 32-bit int.
  w.field("big", std::int64_t{1} << 62);
  w.end_object();
  const auto back = nlohmann::json::parse(w.str());
  EXPECT_TRUE(back["empty_object"].is_object() && back["empty_object"].empty());
  EXPECT_TRUE(back["empty_array"].is_array() && back["empty_array"].empty());
  ASSERT_EQ(back["rows"].size(), 3u);
  EXPECT_EQ(back["rows"][2]["i"], 2);
  // The library holds 1 and true to be unequal, so this also catches a boolean written as a
  // number.
  EXPECT_EQ(back["rows"][1]["v"], nlohmann::json::parse("[1, true, null]"));
  EXPECT_EQ(back["big"].get<std::int64_t>(), std::int64_t{1} << 62);
}

// Compares exact text, because a parser ignores the layout that is under test here.
TEST(JsonWriter, LineObjectKeepsWhatItHoldsOnItsLine) {
  JsonWriter w;
  w.begin_object().key("list").begin_array();
  for (int i = 0; i < 2; ++i) {
    // The one-line layout must outlast the containers closed inside it: "S" follows the hkl array
    // on the same line, and the outer brace follows the empty object directly. The next row then
    // starts a new line.
    w.begin_line_object().key("hkl").begin_array().value(i).value(0).value(-1).end_array();
    w.field("S", 0.25f).key("none").null().key("empty").begin_object().end_object();
    w.end_object();
  }
  w.end_array().end_object();
  EXPECT_EQ(
      w.str(),
      "{\n  \"list\": [\n    {\"hkl\": [0, 0, -1], \"S\": 0.25, \"none\": null, \"empty\": {}},\n"
      "    {\"hkl\": [1, 0, -1], \"S\": 0.25, \"none\": null, \"empty\": {}}\n  ]\n}\n");
}

}  // namespace
}  // namespace magnolite
