// The extraction from files held in memory (the page's way) and the peaks moved by hand by their
// position, on the bundled Ba6Co6ClO15.5 pattern.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/peaks_arguments.h"
#include "driver/peaks_run.h"

namespace magnolite {
namespace {

std::string measured(const std::string& file) {
  return std::string(MAGNOLITE_SOURCE_DIR) + "/examples/measured/ba6co6clo15_d1b/" + file;
}

// Binary mode keeps the line ends as they are on every platform. A file that cannot be opened
// gives an empty string, not a failure here.
std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// EXPECT is used because ASSERT returns without a value and cannot stand in a function that
// returns one. After a parse error the test is marked failed but goes on with these options.
PeaksOptions options_of(const std::vector<std::string>& args) {
  const PeaksArguments a = parse_peaks_arguments(args);
  EXPECT_EQ(a.error, "");
  return a.options;
}

const std::vector<std::string> kOnDisk = {"--structure", measured("Ba6Co6.cif"), "--instrument",
                                          measured("D1B.PRM"), measured("Ba6Co6.xye")};

TEST(PeaksInputs, FilesHeldInMemoryGiveWhatTheFilesOnDiskGive) {
  const PeaksOutcome disk = extract_peaks(options_of(kOnDisk));
  ASSERT_EQ(disk.status, 0) << disk.stop_text;
  // Names that are no file: the bytes can only come from memory.
  const std::vector<std::string> held = {"--structure", "held/Ba6Co6.cif", "--instrument",
                                         "held/D1B.PRM", "held/Ba6Co6.xye"};
  PeaksInputs in;
  // The keys must be spelled exactly as the names in the options, since that is how a held file is
  // found.
  in.files = {{"held/Ba6Co6.cif", bytes_of(measured("Ba6Co6.cif"))},
              {"held/D1B.PRM", bytes_of(measured("D1B.PRM"))},
              {"held/Ba6Co6.xye", bytes_of(measured("Ba6Co6.xye"))}};
  const PeaksOutcome memory = extract_peaks(options_of(held), held, in);
  ASSERT_EQ(memory.status, 0) << memory.stop_text;
  EXPECT_EQ(memory.csv, disk.csv);
  // Compared exactly, without a tolerance: the same bytes must lead to the same calibration.
  EXPECT_EQ(memory.calibration.zero, disk.calibration.zero);
  // Both observation records must be present before they are dereferenced below.
  ASSERT_TRUE(memory.sat && disk.sat);
  EXPECT_EQ(memory.sat->record.NOBS, disk.sat->record.NOBS);
  EXPECT_EQ(memory.sat->record.obs_value, disk.sat->record.obs_value);

  // A held file that cannot be read is named as the options name it, with its line.
  in.files["held/D1B.PRM"] = "INS  1 ICONS  2.39x 0.0 0.0\n";
  const PeaksOutcome bad = extract_peaks(options_of(held), held, in);
  EXPECT_EQ(bad.status, PeaksOutcome::input_error);
  EXPECT_NE(bad.stop_text.find("held/D1B.PRM, line 1"), std::string::npos) << bad.stop_text;
}

TEST(PeaksInputs, AnOverrideAtAPositionTakesTheNearestPeakWithinHalfItsWidth) {
  const PeaksOptions o = options_of(kOnDisk);
  const PeaksOutcome plain = extract_peaks(o);
  ASSERT_EQ(plain.status, 0) << plain.stop_text;
  // The list size stands for "not found yet", so each index stays at the first peak of its class
  // and the assertions after the loop catch a class that is absent.
  std::size_t extra = plain.peaks.size(), basic = plain.peaks.size();
  for (std::size_t i = 0; i < plain.peaks.size(); ++i) {
    if (plain.peaks[i].cls == PeakClass::extra && extra == plain.peaks.size()) extra = i;
    if (plain.peaks[i].cls == PeakClass::basic && basic == plain.peaks.size()) basic = i;
  }
  ASSERT_LT(extra, plain.peaks.size());
  ASSERT_LT(basic, plain.peaks.size());
  const Peak& e = plain.peaks[extra].peak;
  const Peak& b = plain.peaks[basic].peak;
  const int n_obs = plain.sat->record.NOBS;

  struct Case {
    double x;
    PeakOverride o;
    std::size_t peak;  // the peak whose class is checked
    PeakClass cls;
    int n_obs;  // in the observation file
  };
  // The reach is half the width: 0.45 of it from the extra peak still takes that peak, while 0.55
  // takes none and leaves class and count as they were. An extra peak made basic or excluded
  // removes one observation; a basic peak made extra adds one.
  const Case cases[] = {
      {e.x, PeakOverride::force_basic, extra, PeakClass::basic, n_obs - 1},
      {e.x + 0.45 * e.fwhm, PeakOverride::force_basic, extra, PeakClass::basic, n_obs - 1},
      {e.x - 0.55 * e.fwhm, PeakOverride::force_basic, extra, PeakClass::extra, n_obs},
      {b.x, PeakOverride::force_extra, basic, PeakClass::extra, n_obs + 1},
      {e.x, PeakOverride::exclude, extra, PeakClass::excluded, n_obs - 1},
  };
  for (const Case& c : cases) {
    // Fresh inputs for each case, so that the overrides do not add up.
    PeaksInputs in;
    in.overrides_at = {{c.x, c.o}};
    const PeaksOutcome out = extract_peaks(o, {}, in);
    ASSERT_EQ(out.status, 0) << out.stop_text;
    // An override changes a class, not the list, so the indices found in the plain run still point
    // at the same peaks.
    ASSERT_EQ(out.peaks.size(), plain.peaks.size());
    EXPECT_EQ(out.peaks[c.peak].cls, c.cls) << c.x;
    // A run without an observation record counts as zero observations.
    const int written = out.sat ? out.sat->record.NOBS : 0;
    EXPECT_EQ(written, c.n_obs) << c.x;
  }
}

}  // namespace
}  // namespace magnolite
