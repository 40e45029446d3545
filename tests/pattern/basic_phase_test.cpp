// The basic phase: systematic absences against hand tables, CIF reading, cells given by hand,
// and the lattice the k search gets.
#include "pattern/basic_phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>

#include "pattern/basic_reflections.h"

namespace magnolite {
namespace {

using Hkl = std::array<int, 3>;

// C++ % takes the sign of its left operand, and the indices here go down to -6. For mod(-3, 4), -3
// % 4 is -3, adding 4 gives 1, and the last % 4 keeps 1. n must be positive.
int mod(int a, int n) { return ((a % n) + n) % n; }

// Reflection conditions as International Tables list them, written out by hand.
struct AbsenceCase {
  // Passed on as the space group and also printed when a reflection disagrees.
  const char* symbol;
  std::array<double, 6> cell;
  // True when the reflection may appear, so it is the opposite of what systematically_absent
  // returns.
  std::function<bool(int, int, int)> allowed;
};

// Checks both directions: a reflection wrongly kept fails just as one wrongly removed. The box of
// -6 to 6 holds 13 * 13 * 13 - 1 = 2196 reflections per group, with negative indices included
// because conditions such as -h + k + l depend on the signs.
TEST(Absences, AgreeWithHandTablesOverABoxOfIndices) {
  const AbsenceCase cases[] = {
      // 00l: l = 4n; h00: h = 2n; 0k0: k = 2n
      {"P 41 21 2",
       {6.78, 6.78, 12.32, 90, 90, 90},
       [](int h, int k, int l) {
         // The three axes exclude one another once 0 0 0 is skipped, so the order of these tests
         // does not matter. 0 0 2 fails here although 2 0 0 passes the next line.
         if (h == 0 && k == 0) return mod(l, 4) == 0;
         if (k == 0 && l == 0) return mod(h, 2) == 0;
         if (h == 0 && l == 0) return mod(k, 2) == 0;
         return true;
       }},
      // I: h + k + l = 2n, nothing else
      {"I 4/m m m",
       {4, 4, 9, 90, 90, 90},
       [](int h, int k, int l) { return mod(h + k + l, 2) == 0; }},
      // F: h, k, l unmixed
      {"F m -3 m",
       {5, 5, 5, 90, 90, 90},
       [](int h, int k, int l) { return mod(h, 2) == mod(k, 2) && mod(k, 2) == mod(l, 2); }},
      // F d -3 m: unmixed, and 0kl: k + l = 4n (so h00: h = 4n)
      {"F d -3 m",
       {8, 8, 8, 90, 90, 90},
       [](int h, int k, int l) {
         // The unmixed test has to come first, as the zero-index tests below look at one sum only.
         // 2 0 0 passes it, then fails h + l = 4n with 2; 4 0 0 passes both.
         if (!(mod(h, 2) == mod(k, 2) && mod(k, 2) == mod(l, 2))) return false;
         // With two zero indices the first matching line decides, and the other would agree: for 0
         // k 0 both this sum and h + k are just k.
         if (h == 0) return mod(k + l, 4) == 0;
         if (k == 0) return mod(h + l, 4) == 0;
         if (l == 0) return mod(h + k, 4) == 0;
         return true;
       }},
      // R obverse on hexagonal axes: -h + k + l = 3n
      {"R -3 m",
       {4, 4, 20, 90, 90, 120},
       [](int h, int k, int l) { return mod(-h + k + l, 3) == 0; }},
      // C 2/c, b unique: h + k = 2n; h0l: l = 2n (and h = 2n); 0k0: k = 2n
      {"C 2/c",
       {9, 6, 7, 90, 105, 90},
       [](int h, int k, int l) { return mod(h + k, 2) == 0 && (k != 0 || mod(l, 2) == 0); }},
  };
  for (const AbsenceCase& c : cases) {
    // No centring is passed, so the conditions must follow from the symbol alone.
    const BasicPhase phase = basic_phase_from_cell(c.cell, std::nullopt, c.symbol);
    int absent = 0;
    for (int h = -6; h <= 6; ++h)
      for (int k = -6; k <= 6; ++k)
        for (int l = -6; l <= 6; ++l) {
          // 0 0 0 meets each condition trivially and is no reflection, so the test leaves the
          // answer for it open.
          if (h == 0 && k == 0 && l == 0) continue;
          const bool is_absent = systematically_absent(phase, {h, k, l});
          EXPECT_EQ(is_absent, !c.allowed(h, k, l)) << c.symbol << " " << h << " " << k << " " << l;
          absent += is_absent;
        }
    // Each group in the table has absences inside the box, so a count of zero means the case
    // tested nothing.
    EXPECT_GT(absent, 0) << c.symbol;
  }
}

// Two conditions act together here, so the checks pick reflections that pass the centring and are
// then decided by the glide.
TEST(Absences, RhombohedralGroupWithAGlide) {
  // R -3 c on hexagonal axes: -h + k + l = 3n; h -h 0 l: l = 2n; 000l: l = 6n.
  const BasicPhase phase = basic_phase_from_cell({5, 5, 14, 90, 90, 120}, 'R', "R -3 c");
  EXPECT_EQ(phase.centring, 'R');
  // 0 0 6 and 0 0 3 both satisfy -h + k + l = 3n; the odd l removes 0 0 3, which turns 3n into 6n
  // along this axis.
  EXPECT_FALSE(systematically_absent(phase, {0, 0, 6}));
  EXPECT_TRUE(systematically_absent(phase, {0, 0, 3}));
  // The centring sum is -1 - 1 + 2 = 0 and l is even, so both conditions hold. With l = -1 below,
  // the sum is -3, still a multiple of 3, and only the odd l removes it.
  EXPECT_FALSE(systematically_absent(phase, {1, -1, 2}));
  EXPECT_TRUE(systematically_absent(phase, {1, -1, -1}));  // obverse, but l odd on h -h 0 l
  EXPECT_TRUE(systematically_absent(phase, {0, 1, -1}));   // the same class, as 0 k -k l
  EXPECT_FALSE(systematically_absent(phase, {0, 1, 2}));
  EXPECT_TRUE(systematically_absent(phase, {1, 0, 0}));  // reverse, not obverse
}

// Without a group there are no glides or screws to add conditions, and the group name stays empty
// instead of being filled with a guess.
TEST(Absences, ACentringGivenAloneIsItsOnlyCondition) {
  const BasicPhase phase = basic_phase_from_cell({4, 5, 6, 90, 90, 90}, 'I', std::nullopt);
  EXPECT_EQ(phase.space_group, "");
  EXPECT_EQ(phase.operations.size(), 2u);  // x,y,z and the I translation
  // Just the parity of h + k + l counts: 1 0 0 and 0 0 1 sum to 1 and go, 1 1 0 and 0 0 2 sum to 2
  // and stay.
  EXPECT_TRUE(systematically_absent(phase, {1, 0, 0}));
  EXPECT_FALSE(systematically_absent(phase, {1, 1, 0}));
  EXPECT_TRUE(systematically_absent(phase, {0, 0, 1}));
  EXPECT_FALSE(systematically_absent(phase, {0, 0, 2}));
}

TEST(BasicReflections, AreTheAllowedOnesOnePerSpacing) {
  // F m -3 m, a = 4 A, d >= 1.2 A: 111 (2.309), 200 (2), 220 (1.414), 311 (1.206); 222 is at
  // 1.1547, below.
  const BasicPhase phase = basic_phase_from_cell({4, 4, 4, 90, 90, 90}, 'F', "F m -3 m");
  // The comparison below goes by position, so the list must come ordered from the largest spacing
  // to the smallest.
  const std::vector<BasicReflection> r = basic_reflections(phase, 1.2);
  ASSERT_EQ(r.size(), 4u);
  const Hkl expected[] = {{1, 1, 1}, {2, 0, 0}, {2, 2, 0}, {3, 1, 1}};
  // Permutations times signs, with h k l and -h -k -l counted separately: 2 0 0 has 3 places * 2
  // signs = 6, 2 2 0 has 3 * 4 = 12, 3 1 1 has 3 * 8 = 24.
  const int counts[] = {8, 6, 12, 24};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r[i].hkl, expected[i]) << i;
    EXPECT_EQ(r[i].count, counts[i]) << i;
    const Hkl& m = expected[i];
    EXPECT_NEAR(r[i].d, 4 / std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), 1e-12) << i;
  }
  // Cubic P: 300 and 221 share d = a / 3 and are one entry of 6 + 24 reflections.
  const BasicPhase cubic = basic_phase_from_cell({3, 3, 3, 90, 90, 90}, 'P', std::nullopt);
  // The limit lies just under a / 3 = 1, so rounding cannot drop the shared entry. The next
  // spacing, 3 1 0 at 3 / sqrt(10) = 0.949, is outside, which makes the shared entry the last one.
  const std::vector<BasicReflection> p = basic_reflections(cubic, 0.999);
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.back().hkl, (Hkl{3, 0, 0}));  // more non-negative indices tie; the larger h
  EXPECT_EQ(p.back().count, 30);
}

TEST(BasicReflections, RefuseAnEndlessList) {
  const BasicPhase phase = basic_phase_from_cell({40, 40, 40, 90, 90, 90}, 'P', std::nullopt);
  // A sphere of radius 40 / 0.05 = 800 index steps holds about 2.1 billion reflections. A limit of
  // 0 would have no end at all, so both must be refused with an exception.
  EXPECT_THROW(basic_reflections(phase, 0.05), PhaseError);
  EXPECT_THROW(basic_reflections(phase, 0), PhaseError);
}

// Returns the first place that has the file, with the examples folder tried before the shared one,
// or an empty path when neither has it. Callers must test for the empty path.
std::filesystem::path measured(const std::string& folder, const std::string& file) {
  const std::filesystem::path root(MAGNOLITE_SOURCE_DIR);
  for (const auto& base :
       {root / "examples" / "measured", root / ".." / "shared" / "data" / "patterns"})
    if (std::filesystem::exists(base / folder / file)) return base / folder / file;
  return {};
}

TEST(CifRead, MeasuredStructuresGiveTheirCellAndGroup) {
  struct Case {
    const char* folder;
    const char* file;
    std::array<double, 6> cell;
    const char* group;
    int number;
    // The number of distinct operators, so repeats in the file must be merged: 24 listed ones give
    // 12 in the second case.
    std::size_t operations;
  };
  const Case cases[] = {
      {"er2ge2o7_hb2a",
       "ErGeO_distbase.cif",
       {6.77837, 6.77837, 12.32318, 90, 90, 90},
       "P 41 21 2",
       92,
       8},
      // The file lists its 12 operators twice.
      {"ba6co6clo15_d1b",
       "Ba6Co6.cif",
       {5.6487, 5.6487, 14.4658, 90, 90, 120},
       "P -6 m 2",
       187,
       12},
  };
  for (const Case& c : cases) {
    const std::filesystem::path path = measured(c.folder, c.file);
    // GTEST_SKIP returns from the test body, so one missing file also skips the cases after it.
    if (path.empty()) GTEST_SKIP() << "measured data not found: " << c.folder << "/" << c.file;
    const BasicPhase phase = read_basic_phase_cif(path.string());
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(phase.cell[i], c.cell[i], 1e-9) << c.file << " " << i;
    EXPECT_EQ(phase.space_group, c.group);
    EXPECT_EQ(phase.space_group_number, c.number);
    EXPECT_EQ(phase.centring, 'P');
    EXPECT_EQ(phase.operations.size(), c.operations) << c.file;
    // The streamed text is evaluated only when the check fails, and then notes is not empty, so
    // front() has an element to return.
    EXPECT_TRUE(phase.notes.empty()) << c.file << ": " << phase.notes.front();
  }
}

// Builds a small CIF from six cell values and a symmetry part that may be empty. The values are
// separated by single spaces and copied as text without checks, which lets the error cases pass in
// "?" or a negative length.
std::string cif(const std::string& symmetry, const std::string& cell = "5 6 7 90 90 90") {
  const char* tags[] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                        "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  std::string text = "data_test\n";
  std::size_t start = 0;
  for (const char* tag : tags) {
    // For the last value find returns npos, and the huge count makes substr run to the end of the
    // string. With fewer than six values the next substr would throw std::out_of_range.
    const std::size_t end = cell.find(' ', start);
    text += std::string(tag) + " " + cell.substr(start, end - start) + "\n";
    start = end == std::string::npos ? end : end + 1;
  }
  return text + symmetry;
}

// The reported name is the reader's own form, not the text of the file: 'I 41/a m d' comes back
// with the origin choice ":1", and an operator list or a number gets a symbol.
TEST(CifRead, GroupFromOperatorsSymbolOrNumber) {
  struct Case {
    const char* what;
    std::string text;
    const char* group;
    char centring;
  };
  // The centring describes the axes in use, not the letter of the symbol: R 3 on a cell with three
  // equal lengths and angles of 80 is primitive, hence 'P'.
  const Case cases[] = {
      {"operators alone, C 2/c",
       cif("loop_\n_space_group_symop_operation_xyz\n'x,y,z' '-x,y,-z+1/2' '-x,-y,-z' "
           "'x,-y,z+1/2' 'x+1/2,y+1/2,z' '-x+1/2,y+1/2,-z+1/2' '-x+1/2,-y+1/2,-z' "
           "'x+1/2,-y+1/2,z+1/2'\n",
           "9 6 7 90 105 90"),
       "C 1 2/c 1", 'C'},
      {"operators listed out of order, a centring translation first",
       cif("loop_\n_symmetry_equiv_pos_as_xyz\n'x+1/2,y+1/2,z' '-x,y,-z+1/2' '-x,-y,-z' "
           "'x,-y,z+1/2' 'x,y,z' '-x+1/2,y+1/2,-z+1/2' '-x+1/2,-y+1/2,-z' "
           "'x+1/2,-y+1/2,z+1/2'\n",
           "9 6 7 90 105 90"),
       "C 1 2/c 1", 'C'},
      {"symbol alone", cif("_symmetry_space_group_name_H-M 'I 41/a m d'\n", "7 7 9 90 90 90"),
       "I 41/a m d:1", 'I'},
      {"R symbol on rhombohedral axes", cif("_space_group_name_H-M_alt 'R 3'\n", "5 5 5 80 80 80"),
       "R 3:R", 'P'},
      {"A centring", cif("_space_group_name_H-M_alt 'A m m 2'\n"), "A m m 2", 'A'},
      {"number alone", cif("_space_group_IT_number 62\n"), "P n m a", 'P'},
  };
  for (const Case& c : cases) {
    const BasicPhase phase = read_basic_phase_cif_text(c.text, "t.cif");
    EXPECT_EQ(phase.space_group, c.group) << c.what;
    EXPECT_EQ(phase.centring, c.centring) << c.what;
    EXPECT_EQ(phase.source, "t.cif");
  }
  // A symbol that disagrees with the operators: the operators win, with a note.
  const BasicPhase phase = read_basic_phase_cif_text(
      cif("_symmetry_space_group_name_H-M 'P 2 2 2'\nloop_\n_symmetry_equiv_pos_as_xyz\n"
          "'x,y,z' '-x,-y,-z'\n"),
      "t.cif");
  // The two listed operators are the identity and the inversion, which make P -1 whatever the
  // symbol says.
  EXPECT_EQ(phase.space_group, "P -1");
  // ASSERT stops the test here if there is no note, so notes[0] below is not read from an empty
  // vector.
  ASSERT_EQ(phase.notes.size(), 1u);
  EXPECT_EQ(phase.notes[0],
            "the symbol P 2 2 2 names P 2 2 2; the symmetry operators give P -1, used");
}

TEST(CifRead, ErrorsNameTheFileAndTheValue) {
  struct Case {
    std::string text;
    const char* message;
  };
  // The messages are matched as prefixes, so the last one can end where the parser's own wording
  // begins.
  const Case cases[] = {
      {"data_x\n_symmetry_space_group_name_H-M 'P 1'\n",
       "t.cif: no data block has a cell (_cell_length_a)"},
      {cif("", "5 6 ? 90 90 90") + "_space_group_IT_number 1\n",
       "t.cif: _cell_length_c is missing or not a number"},
      {cif("", "5 -6 7 90 90 90") + "_space_group_IT_number 1\n",
       "t.cif: the cell length b must be positive"},
      {cif("loop_\n_symmetry_equiv_pos_as_xyz\n'x,y'\n"),
       "t.cif: cannot read the symmetry operator of _symmetry_equiv_pos_as_xyz: expected exactly "
       "two commas in triplet"},
      {cif("loop_\n_symmetry_equiv_pos_as_xyz\n'-x,-y,-z'\n"),
       "t.cif: the symmetry operators do not include the identity x,y,z"},
      {cif("_symmetry_space_group_name_H-M 'Q 7'\n"), "t.cif: unknown space-group symbol"},
      {cif(""), "t.cif: no space group: neither symmetry operators, a symbol nor a number"},
      {"data_x\n_cell_length_a 'open\n", "t.cif: not a readable CIF: "},
  };
  for (const Case& c : cases) {
    try {
      read_basic_phase_cif_text(c.text, "t.cif");
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const PhaseError& e) {
      // rfind with position 0 can match only at the start, so this asks whether the message begins
      // with the expected text.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      EXPECT_EQ(e.reason.file, "t.cif");
    }
  }
  // Needs no failure for a missing exception, since the loop above already demands one for this
  // same text. Here the point is that the reason carries the symbol without its CIF quotes.
  try {
    read_basic_phase_cif_text(cif("_symmetry_space_group_name_H-M 'Q 7'\n"), "t.cif");
  } catch (const PhaseError& e) {
    EXPECT_EQ(e.reason.value, "Q 7");
  }
  // A file that cannot be opened must give the same exception type as a bad one, so callers need a
  // single handler.
  EXPECT_THROW(read_basic_phase_cif("/nonexistent/x.cif"), PhaseError);
}

TEST(CellByHand, ChecksItsValues) {
  struct Case {
    std::array<double, 6> cell;
    std::optional<char> centring;
    std::optional<std::string> group;
    const char* message;
  };
  // The last case has angles that are each within 0 to 180 but add up to 360, so the axes lie in
  // one plane: 1 - 3 * 0.25 + 2 * (-0.125) = 0. Checking the angles one at a time would let it
  // through.
  const Case cases[] = {
      {{5, 5, 5, 90, 90, 90},
       'Q',
       std::nullopt,
       "--centring: the centring must be one of P, A, B, C, I, F, R"},
      {{5, 5, 5, 90, 90, 90},
       'I',
       std::string("P 41 21 2"),
       "--centring: the centring does not agree with the space group P 41 21 2 (P)"},
      {{5, 5, 5, 90, 90, 90},
       std::nullopt,
       std::string("X 9"),
       "--space-group: unknown space-group symbol"},
      {{5, 5, 5, 80, 80, 80},
       'R',
       std::nullopt,
       "--cell: R centring needs hexagonal axes (alpha = beta = 90, gamma = 120); on "
       "rhombohedral axes the cell is primitive: use P"},
      {{5, 5, 5, 90, 190, 90},
       'P',
       std::nullopt,
       "--cell: the cell angle beta must lie between 0 and 180"},
      {{5, 5, 5, 120, 120, 120}, 'P', std::nullopt, "--cell: the cell angles leave no volume"},
  };
  for (const Case& c : cases) {
    try {
      basic_phase_from_cell(c.cell, c.centring, c.group);
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const PhaseError& e) {
      // Compared in full, unlike the CIF errors, and the text starts with the option that holds
      // the bad value.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(SearchLattice, CodesAndThePrimitiveCellOfAOrB) {
  const std::pair<char, int> codes[] = {{'P', 1}, {'R', 2}, {'F', 3}, {'I', 4}, {'C', 5}};
  for (const auto& [centring, code] : codes) {
    // R is refused on other than hexagonal axes, so it needs a cell of its own.
    const std::array<double, 6> cell = centring == 'R'
                                           ? std::array<double, 6>{5, 5, 14, 90, 90, 120}
                                           : std::array<double, 6>{5, 6, 7, 90, 90, 90};
    const SearchLattice s = search_lattice(basic_phase_from_cell(cell, centring, std::nullopt));
    EXPECT_EQ(code_of(s.centring), code) << centring;
    EXPECT_FALSE(s.primitive_of_centred);
    // These five centrings are searched on the given axes, so the cell must come back exactly
    // equal, with no rounding from a conversion.
    EXPECT_EQ(s.cell, cell);
  }
  // A: a' = -a, b' = (c - b)/2, c' = (b + c)/2; the volume halves.
  const SearchLattice a =
      search_lattice(basic_phase_from_cell({5, 6, 8, 90, 90, 90}, 'A', std::nullopt));
  // The reduced cell has no centring left, so it is searched as P and the flag records that its
  // axes are not those of the input.
  EXPECT_EQ(a.centring, Centring::P);
  EXPECT_TRUE(a.primitive_of_centred);
  // b' and c' are (-3, 4) and (3, 4) in the b, c plane, both of length sqrt(9 + 16) = 5, the same
  // as a. The minus sign on a keeps the new axes right-handed.
  EXPECT_NEAR(a.cell[0], 5, 1e-12);
  EXPECT_NEAR(a.cell[1], 5, 1e-12);
  EXPECT_NEAR(a.cell[2], 5, 1e-12);
  // Each of the two vectors leans atan(3 / 4) = 36.87 degrees from c, to opposite sides, so alpha
  // is twice that, 73.74.
  EXPECT_NEAR(a.cell[3], 2 * std::atan(6.0 / 8) * 180 / std::numbers::pi, 1e-9);
  EXPECT_EQ(a.note,
            "the A-centred cell is searched through its primitive cell a' = -a, b' = -b/2+c/2, "
            "c' = b/2+c/2: k is on the axes of its reciprocal");
  const SearchLattice b =
      search_lattice(basic_phase_from_cell({6, 5, 8, 90, 100, 90}, 'B', std::nullopt));
  EXPECT_EQ(b.centring, Centring::P);
  // B centring mixes a and c only, so b keeps its length of 5 even in this oblique cell.
  EXPECT_NEAR(b.cell[1], 5, 1e-12);
}

}  // namespace
}  // namespace magnolite
