// The command line of magnolite-peaks: values as read, and the message of each bad one.
#include "driver/peaks_arguments.h"

#include <gtest/gtest.h>

namespace magnolite {
namespace {

// Mixes the two spellings, --name=value (reference, bank) and --name followed by its value, in one
// command line. The flags --force and --search take no value: the argument after each is read as
// the next option. The bare argument at the end is the pattern.
TEST(PeaksArguments, ReadsEveryOption) {
  const PeaksArguments a = parse_peaks_arguments({"--reference=ref.gss",
                                                  "--cell",
                                                  "5,6,7,90,100,90",
                                                  "--centring",
                                                  "C",
                                                  "--space-group",
                                                  "C 1 2/c 1",
                                                  "--instrument",
                                                  "d1b.prm",
                                                  "--wavelength",
                                                  "2.4",
                                                  "--bank=2",
                                                  "--range",
                                                  "5:120",
                                                  "--exclude",
                                                  "60.8:62.35,72:74",
                                                  "--zero",
                                                  "-0.05",
                                                  "--min-significance",
                                                  "8",
                                                  "--d-min",
                                                  "1.5",
                                                  "--geometry",
                                                  "bragg-brentano",
                                                  "-o",
                                                  "out/x",
                                                  "--kind",
                                                  "cell",
                                                  "--max-multipliers",
                                                  "2,2,4",
                                                  "--force",
                                                  "--search",
                                                  "--threads",
                                                  "2",
                                                  "low.gss"});
  // A refused argument ends the test here with its message, before fields that may not have been
  // filled are compared.
  ASSERT_EQ(a.error, "");
  const PeaksOptions& o = a.options;
  EXPECT_EQ(o.pattern, "low.gss");
  EXPECT_EQ(o.reference, "ref.gss");
  // The cell is optional, so its presence is asserted before it is dereferenced on the next line.
  ASSERT_TRUE(o.cell);
  // Index 4 is BE in the order A,B,C,AL,BE,GA. It is the only angle here that is not 90, so a
  // mix-up of the angles would show.
  EXPECT_EQ((*o.cell)[4], 100.0);
  EXPECT_EQ(o.centring, 'C');
  // The symbol contains blanks and must come through whole: a value is one argument and is not
  // split at spaces.
  EXPECT_EQ(o.space_group, "C 1 2/c 1");
  EXPECT_EQ(o.instrument, "d1b.prm");
  EXPECT_EQ(o.wavelength, 2.4);
  EXPECT_EQ(o.bank, 2);
  // LO:HI becomes a pair with the lower bound first, so 5:120 gives (5, 120).
  EXPECT_EQ(o.range, std::make_pair(5.0, 120.0));
  // Commas separate the ranges and a colon separates the bounds, so "60.8:62.35,72:74" gives two
  // pairs. The size is asserted because the next check reads the second one.
  ASSERT_EQ(o.exclude.size(), 2u);
  EXPECT_EQ(o.exclude[1], std::make_pair(72.0, 74.0));
  // The value begins with a dash and still belongs to --zero; it must not be taken for an option.
  EXPECT_EQ(o.zero, -0.05);
  EXPECT_EQ(o.min_significance, 8.0);
  EXPECT_EQ(o.d_min, 1.5);
  EXPECT_EQ(o.geometry, Geometry::bragg_brentano);
  EXPECT_EQ(o.output, "out/x");
  EXPECT_EQ(o.kind, SearchKind::cell);
  // The last multiplier differs from the other two, which shows that the third number lands in the
  // third place.
  EXPECT_EQ(o.max_multipliers, (std::array<int, 3>{2, 2, 4}));
  EXPECT_TRUE(o.force);
  EXPECT_TRUE(o.search);
  EXPECT_EQ(o.threads, 2);
}

// Gives only a structure and a pattern, so what is read back are the defaults. Geometry and zero
// stay unset instead of taking a value, which lets later code tell "not given" from a given 0.
TEST(PeaksArguments, DefaultsWithAStructure) {
  const PeaksArguments a = parse_peaks_arguments({"--structure", "x.cif", "p.xye"});
  ASSERT_EQ(a.error, "");
  EXPECT_EQ(a.options.bank, 1);
  EXPECT_EQ(a.options.kind, SearchKind::k);
  EXPECT_FALSE(a.options.geometry);
  EXPECT_FALSE(a.options.zero);
  EXPECT_EQ(a.options.output, "");
  EXPECT_EQ(a.options.max_multipliers, (std::array<int, 3>{3, 3, 3}));
  // Help and version are asked for without a pattern or a basic phase; only the flag is checked
  // here, not the error text.
  EXPECT_TRUE(parse_peaks_arguments({"--help"}).help);
  EXPECT_TRUE(parse_peaks_arguments({"--version"}).version);
}

// Each case expects the complete message, including the program name and the quoted value, so a
// change of wording or of an allowed range in the parser has to be repeated here.
TEST(PeaksArguments, NamesTheBadValue) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // Several cases sit at an edge. Bank 0 is just below the range 1 to 99, and "9:5" has its bounds
  // reversed. In "1:2,3" the first range is good and the second has no colon, yet the whole value
  // is quoted. An angle of 180 is refused although six values are given, and "nan" is refused as
  // an offset. --reference as the last argument has no value, quoted as "", and is reported ahead
  // of the missing pattern. The last two cases concern the basic phase: given by neither way, then
  // by a structure together with a centring.
  const Case cases[] = {
      {{"--structure=s.cif", "--bank", "0", "p"},
       "magnolite-peaks: --bank takes a whole number from 1 to 99, got \"0\""},
      {{"--structure=s.cif", "--range", "9:5", "p"},
       "magnolite-peaks: --range takes LO:HI with LO < HI, got \"9:5\""},
      {{"--structure=s.cif", "--exclude", "1:2,3", "p"},
       "magnolite-peaks: --exclude takes LO:HI[,LO:HI...] with LO < HI, got \"1:2,3\""},
      {{"--cell", "5,5,5,90,90", "p"},
       "magnolite-peaks: --cell takes six values A,B,C,AL,BE,GA (angstrom, degrees), got "
       "\"5,5,5,90,90\""},
      {{"--cell", "5,5,5,90,90,180", "p"},
       "magnolite-peaks: --cell takes six values A,B,C,AL,BE,GA (angstrom, degrees), got "
       "\"5,5,5,90,90,180\""},
      {{"--structure=s.cif", "--centring", "X", "p"},
       "magnolite-peaks: --centring takes one of P, I, F, C, R, A, B, got \"X\""},
      {{"--structure=s.cif", "--zero", "nan", "p"},
       "magnolite-peaks: --zero takes an offset in degrees 2theta, got \"nan\""},
      {{"--structure=s.cif", "--wavelength", "-1", "p"},
       "magnolite-peaks: --wavelength takes a wavelength in angstrom, got \"-1\""},
      {{"--structure=s.cif", "--kind", "vector", "p"},
       "magnolite-peaks: --kind takes k or cell, got \"vector\""},
      {{"--structure=s.cif", "--geometry", "flat", "p"},
       "magnolite-peaks: --geometry takes debye-scherrer or bragg-brentano, got \"flat\""},
      {{"--structure=s.cif", "--max-multipliers", "2,2", "p"},
       "magnolite-peaks: --max-multipliers takes three whole numbers I,J,K from 1 to 12, got "
       "\"2,2\""},
      {{"--structure=s.cif", "--threads", "many", "p"},
       "magnolite-peaks: --threads takes a whole number from 1 to 1024, got \"many\""},
      {{"--structure=s.cif", "--reference"},
       "magnolite-peaks: --reference takes a file name, got \"\""},
      {{"--structure=s.cif", "--frobnicate", "p"},
       "magnolite-peaks: unknown option \"--frobnicate\" (see --help)"},
      {{"--structure=s.cif", "a.xye", "b.xye"},
       "magnolite-peaks: one pattern at a time, got \"a.xye\" and \"b.xye\" (a reference goes "
       "with --reference)"},
      {{"--structure=s.cif"}, "magnolite-peaks: no pattern given (see --help)"},
      {{"p.xye"},
       "magnolite-peaks: the basic phase is missing: give --structure FILE.cif or --cell"},
      {{"--structure=s.cif", "--centring=I", "p.xye"},
       "magnolite-peaks: --structure gives the cell and space group; leave out --cell, "
       "--centring and --space-group"},
  };
  // A mismatch does not end the loop, so one run shows every message that differs.
  for (const Case& c : cases) EXPECT_EQ(parse_peaks_arguments(c.args).error, c.error);
}

}  // namespace
}  // namespace magnolite
