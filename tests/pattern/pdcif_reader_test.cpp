// Powder patterns in CIF: each way of giving x and y, both spellings, blocks, and each way a file
// can be bad.
#include <gtest/gtest.h>

#include <string>

#include "pattern/pdcif.h"
#include "reader_test_kit.h"

namespace magnolite {
namespace {

using testing::error_of;
using testing::points_of;

// Runs small CIF texts through read_pdcif and compares the points, or the message of the refusal,
// as text. The good rows vary where x comes from, a column or a min, max and increment range, and
// how the su is found, from the digits in brackets or from the count. The bad rows go from files
// with no pattern, through syntax errors, to columns that parse but do not fit together. In both
// tables each row stands alone and is named on failure by its label or its text.
struct Good {
  const char* what;
  std::string text;
  // Counts the data blocks that hold a pattern, from 1, and 0 takes the first. A block with just a
  // cell is skipped, so data_two, the third block of its file, is pattern 2.
  int bank;
  std::string points;
};

TEST(PdcifReader, ReadsEachWayOfGivingXAndY) {
  // A bracketed su counts in the last digit written: 12.34(5) has 0.05, and 1.5e2(3) has 3 x 10 =
  // 30. With no su, or with (0), it is sqrt(y), so 7(0) gets 2.6458, and a count of 0 gets 1 and
  // not 0. The range 5 to 5.2 in steps of 0.1 gives 3 x values for 3 counts. Falling d-spacings
  // are reversed together with their y and su, so x rises in the result.
  const Good cases[] = {
      {"2theta scan, counts with su",
       "data_p\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n10.0 100(10)\n10.05 400(20)\n",
       0, "2theta (deg): 10,100,10 10.05,400,20"},
      {"dot spelling, no su",
       "data_p\nloop_\n_pd_meas.2theta_scan\n_pd_meas.intensity_total\n10.0 4\n10.05 0\n", 0,
       "2theta (deg): 10,4,2 10.05,0,1"},
      {"corrected 2theta, processed intensity, su in the last digit written",
       "data_p\nloop_\n_pd_proc_2theta_corrected\n_pd_proc_intensity_total\n"
       "1 12.34(5)\n2 1.5e2(3)\n3 7(0)\n",
       0, "2theta (deg): 1,12.34,0.05 2,150,30 3,7,2.645751311"},
      {"2theta range min, max, inc",
       "data_p\n_pd_meas_2theta_range_min 5\n_pd_meas_2theta_range_max 5.2\n"
       "_pd_meas_2theta_range_inc 0.1\nloop_\n_pd_meas_counts_total\n4\n9\n16\n",
       0, "2theta (deg): 5,4,2 5.1,9,3 5.2,16,4"},
      {"time of flight",
       "data_p\nloop_\n_pd_meas_time_of_flight\n_pd_meas_counts_total\n1000 4\n1002 9\n", 0,
       "TOF (us): 1000,4,2 1002,9,3"},
      {"d-spacings falling: turned round",
       "data_p\nloop_\n_pd_proc_d_spacing\n_pd_proc_intensity_total\n3.0 4\n2.0 9\n1.0 16\n", 0,
       "d (A): 1,16,4 2,9,3 3,4,2"},
      {"the second block with a pattern",
       "data_cell\n_cell_length_a "
       "5\ndata_one\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n1 4\n"
       "data_two\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n2 9\n",
       2, "2theta (deg): 2,9,3"},
  };
  for (const Good& c : cases) {
    EXPECT_EQ(points_of(read_pdcif(c.text, "p.cif", c.bank)), c.points) << c.what;
  }
}

struct Bad {
  std::string text;
  int bank;
  std::string message;
};

TEST(PdcifReader, NamesTheFileAndTheLineOfWhatItCannotRead) {
  const std::string loop = "data_p\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n";
  // Some rows are valid CIF and fail on agreement between items: 5 to 6 in steps of 0.1 is 11
  // positions for 2 counts, and two separate loops hold 2 x values and 1 count. The order 1, 2,
  // 1.5 neither rises nor falls throughout, so it cannot be put right by reversing.
  const Bad cases[] = {
      {"", 0,
       "p.cif: no data block with a pattern (_pd_meas_counts_total, _pd_meas_intensity_total or "
       "_pd_proc_intensity_total)"},
      {"data_p\n_cell_length_a 5\n", 0,
       "p.cif: no data block with a pattern (_pd_meas_counts_total, _pd_meas_intensity_total or "
       "_pd_proc_intensity_total)"},
      {loop + "1 4\n", 2, "p.cif: no pattern 2 (the file has 1)"},
      {"data_p\nloop_\n_pd_meas_counts_total\n'unterminated\n", 0,
       "p.cif, line 4: not a CIF: unterminated 'string'"},
      {"data_p\n_pd_meas_counts_total\n", 0,
       "p.cif, line 2: not a CIF: in data_p: _pd_meas_counts_total has no value"},
      {"data_p\n_a 1\n_a 2\n_pd_meas_counts_total 1\n", 0,
       "p.cif, line 3: not a CIF: in data_p: duplicate tag _a"},
      {loop + "1 4\n2 ?\n", 0,
       "p.cif, line 2: point 2 of _pd_meas_counts_total: \"?\" is not a number"},
      {loop + "1 4(x)\n", 0,
       "p.cif, line 2: point 1 of _pd_meas_counts_total: \"4(x)\" is not a number"},
      {loop + "1 4(2\n", 0,
       "p.cif, line 2: point 1 of _pd_meas_counts_total: \"4(2\" is not a number"},
      {loop + "a 4\n", 0, "p.cif, line 2: point 1 of _pd_meas_2theta_scan: \"a\" is not a number"},
      {loop + "1 4\n2 4\n1.5 4\n", 0,
       "p.cif, line 2: x does not increase or fall throughout (points 2 and 3 of the pattern as "
       "ordered)"},
      {"data_p\nloop_\n_pd_meas_counts_total\n4\n9\n", 0,
       "p.cif: data block p has no x: none of _pd_meas_2theta_scan, _pd_proc_2theta_corrected, "
       "_pd_meas_time_of_flight, _pd_proc_d_spacing, _pd_meas_2theta_range_min/max/inc"},
      {"data_p\n_pd_meas_2theta_range_min 5\n_pd_meas_2theta_range_max 6\n"
       "_pd_meas_2theta_range_inc 0.1\nloop_\n_pd_meas_counts_total\n4\n9\n",
       0,
       "p.cif, line 5: _pd_meas_2theta_range_min, _max and _inc do not give the 2 points of "
       "_pd_meas_counts_total"},
      {"data_p\nloop_\n_pd_meas_2theta_scan\n1\n2\nloop_\n_pd_meas_counts_total\n4\n", 0,
       "p.cif, line 2: _pd_meas_2theta_scan has 2 values and _pd_meas_counts_total 1"},
  };
  for (const Bad& c : cases) {
    // Whole messages are compared, including the parser's own wording after "not a CIF:", so a
    // change in either text shows here.
    EXPECT_EQ(error_of([&] { read_pdcif(c.text, "p.cif", c.bank); }), c.message) << c.text;
  }
}

}  // namespace
}  // namespace magnolite
