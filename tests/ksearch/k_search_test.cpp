// Whole-report tests of the propagation-vector search on problems filled as the reader does.
#include "ksearch/k_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/search_run.h"

namespace magnolite {
namespace {

using testing::MemoryKit;

std::string lines(std::initializer_list<const char*> ls) {
  std::string all;
  for (const char* l : ls) {
    all += l;
    all += '\n';
  }
  return all;
}

// Observations as 2theta in degrees (Idat = 1): S and its tolerance as the reader derives them.
void observe_2theta(ProblemRecord& pr, std::initializer_list<float> tth, float tol, float lambda) {
  pr.Idat = 1;
  pr.tolerance = tol;
  pr.wavelength = lambda;
  for (float v : tth) {
    const int i = pr.NOBS++;
    const float theta = 0.5f * v * 0.017453292f;
    pr.obs_value[i] = v;
    pr.tth_obs[i] = v;
    pr.sobs[i] = 2.0f * static_cast<float>(std::sin(static_cast<double>(theta))) / lambda;
    pr.sobs_error[i] =
        0.017453292f * tol * static_cast<float>(std::cos(static_cast<double>(theta))) / lambda;
  }
}

// Observations as d* in 1/angstrom (Idat = 2).
void observe_dstar(ProblemRecord& pr, std::initializer_list<float> dstar, float tol, float lambda) {
  pr.Idat = 2;
  pr.tolerance = tol;
  pr.wavelength = lambda;
  for (float v : dstar) {
    const int i = pr.NOBS++;
    pr.obs_value[i] = v;
    pr.sobs[i] = v;
    pr.sobs_error[i] = tol;
    pr.tth_obs[i] =
        2.0f * static_cast<float>(std::asin(static_cast<double>(lambda * 0.5f * v))) * 57.29578f;
  }
}

void given_ranges(ProblemRecord& pr, float kx0, float kx1, int nx, float ky0, float ky1, int ny,
                  float kz0, float kz1, int nz) {
  pr.k_ranges_given = 1;
  pr.Kxmin = kx0, pr.Kxmax = kx1, pr.ndiv_x = nx;
  pr.Kymin = ky0, pr.Kymax = ky1, pr.ndiv_y = ny;
  pr.Kzmin = kz0, pr.Kzmax = kz1, pr.ndiv_z = nz;
}

struct KRun : testing::SearchRun {
  ProblemRecord& pr = problem;
  KRun() { pr.Kvt = 1; }
  void search() { k(); }
  const std::string& results() const { return out.contents(); }
  std::string transcript() const { return kit.transcript(); }
  // The k part of every progress line, in order.
  std::vector<std::string> progress_k() const {
    std::vector<std::string> ks;
    for (const auto& l : kit.shown) {
      if (l.find("%  S:") != std::string::npos) ks.push_back(l.substr(l.find("k =(") + 4, 21));
    }
    return ks;
  }
};

void set_cubic(ProblemRecord& pr, float a) { pr.cell = {a, a, a, 90.0f, 90.0f, 90.0f}; }

// MnO, F-centred cubic: the antiferromagnetic peaks are first-order satellites of k =
// (1/2,1/2,1/2).
TEST(KSearch, CommensurateVectorOnFCentredCell) {
  KRun r;
  r.pr.cell = {4.445f, 4.445f, 4.445f, 90.0f, 90.0f, 90.0f};
  r.pr.lattice = 3;
  r.pr.Nsol = 3;
  r.pr.r_max = 5.0f;
  observe_2theta(r.pr, {27.156f, 53.43f, 72.432f, 89.549f, 106.624f, 125.454f}, 0.05f, 2.41f);
  given_ranges(r.pr, 0, 1, 2, 0, 1, 2, 0, 1, 2);
  r.search();
  EXPECT_EQ(r.results(),
            lines({
                "",
                " => Calculated H,K,L(MAX) =  3  3  3",
                " => Total number of generated parent reflections:    91",
                "",
                " =>  Total number of points in the grid :      27",
                "",
                "     I from    0 to    2  for (Kxmin, Kxmax) = (  0.0000  1.0000)",
                "     J from    0 to    2  for (Kymin, Kymax) = (  0.0000  1.0000)",
                "     K from    0 to    2  for (Kzmin, Kzmax) = (  0.0000  1.0000)",
                "",
                "  Solution:     1   k =( 0.5000 0.5000 0.5000)    R-Factor:   0.0026",
                "",
                " => List of the best  3 solutions for  6 satellites",
                "",
                "     Kx        Ky        Kz       R-factor ",
                "    0.5000    0.5000    0.5000      0.0026",
                "    0.0000    0.0000    0.0000     30.0000",
                "    0.0000    0.0000    0.0000     30.0000",
                "",
                " => List of satellites (hkl)+(Kx,Ky,Kz) for the best solution:",
                "",
                "            Kx=0.5000     Ky=0.5000     Kz=0.5000",
                "",
                "     H  K  L   n     D*(cal)     D*(obs)    2Th(cal)    2Th(obs)  2Th(obs-cal) ",
                "     ------------------------------------------------------------------------- ",
                "     1  1  1   1      0.1948      0.1948     27.1563     27.1560     -0.0003",
                "     2  0  0   1      0.3731      0.3731     53.4301     53.4300     -0.0001",
                "     2  2  0   1      0.4903      0.4903     72.4318     72.4320      0.0002",
                "     3  1  1   1      0.5845      0.5845     89.5485     89.5490      0.0005",
                "     3  1 -1   1      0.6655      0.6655    106.6235    106.6240      0.0005",
                "     3 -1 -1   1      0.7376      0.7376    125.4536    125.4540      0.0004",
                "",
                " =>  Best R-factor:  0.0026 %  for propagation vector: ",
                "                                   k  = (  0.5000  0.5000  0.5000) ",
            }));
  EXPECT_EQ(r.transcript(),
            lines({
                " =>  Total number of points in the grid :      27",
                "  51.85%  S:    1 k =( 0.5000 0.5000 0.5000)  R-F:   0.0026   R-best: 30.0000",
                "",
                " => List of the best  3 solutions for  6 satellites",
                "     Kx        Ky        Kz       R-factor",
                "    0.5000    0.5000    0.5000      0.0026",
                "    0.0000    0.0000    0.0000     30.0000",
                "    0.0000    0.0000    0.0000     30.0000",
            }));
}

// The index box follows the last observation as given: with the smallest peak last, the box holds
// only (0,0,0) and nothing indexes the larger peaks.
TEST(KSearch, IndexLimitsFollowTheLastObservationUnsorted) {
  KRun r;
  r.pr.cell = {4.445f, 4.445f, 4.445f, 90.0f, 90.0f, 90.0f};
  r.pr.lattice = 3;
  r.pr.Nsol = 3;
  r.pr.r_max = 5.0f;
  observe_2theta(r.pr, {53.43f, 72.432f, 89.549f, 106.624f, 125.454f, 27.156f}, 0.05f, 2.41f);
  given_ranges(r.pr, 0, 1, 2, 0, 1, 2, 0, 1, 2);
  r.search();
  EXPECT_EQ(r.results(), lines({
                             "",
                             " => Calculated H,K,L(MAX) =  0  0  0",
                             " => Total number of generated parent reflections:     1",
                             "",
                             " =>  Total number of points in the grid :      27",
                             "",
                             "     I from    0 to    2  for (Kxmin, Kxmax) = (  0.0000  1.0000)",
                             "     J from    0 to    2  for (Kymin, Kymax) = (  0.0000  1.0000)",
                             "     K from    0 to    2  for (Kzmin, Kzmax) = (  0.0000  1.0000)",
                             "",
                             " => No solution found within the given tolerance: Error < 0.05000",
                         }));
  EXPECT_EQ(r.transcript(), lines({
                                " =>  Total number of points in the grid :      27",
                                " => No solution found within the given tolerance: Error < 0.05000",
                            }));
}

// Holmium-like hexagonal cell with satellites of the incommensurate k = (0, 0, 0.21): a zero-width
// range along a* (ndiv 4) and a range along b* with no divisions both hold their component at Kmin.
TEST(KSearch, IncommensurateVectorFromGivenRanges) {
  KRun r;
  r.pr.cell = {3.578f, 3.578f, 5.618f, 90.0f, 90.0f, 120.0f};
  r.pr.lattice = 1;
  r.pr.Nsol = 3;
  r.pr.r_max = 5.0f;
  observe_2theta(r.pr, {5.163f, 19.511f, 30.085f, 45.155f, 46.093f, 50.199f, 55.748f}, 0.05f,
                 2.41f);
  given_ranges(r.pr, 0, 0, 4, 0, 1, 0, 0, 0.5f, 50);
  r.search();
  EXPECT_EQ(r.results(),
            lines({
                "",
                " => Calculated H,K,L(MAX) =  1  1  2",
                " => Total number of generated parent reflections:    45",
                "",
                " =>  Total number of points in the grid :      51",
                "",
                "     I from    0 to    0  for (Kxmin, Kxmax) = (  0.0000  0.0000)",
                "     J from    0 to    0  for (Kymin, Kymax) = (  0.0000  1.0000)",
                "     K from    0 to   50  for (Kzmin, Kzmax) = (  0.0000  0.5000)",
                "",
                "  Solution:     1   k =( 0.0000 0.0000 0.2100)    R-Factor:   0.0100",
                "",
                " => List of the best  3 solutions for  7 satellites",
                "",
                "     Kx        Ky        Kz       R-factor ",
                "    0.0000    0.0000    0.2100      0.0100",
                "    0.0000    0.0000    0.0000     30.0000",
                "    0.0000    0.0000    0.0000     30.0000",
                "",
                " => List of satellites (hkl)+(Kx,Ky,Kz) for the best solution:",
                "",
                "            Kx=0.0000     Ky=0.0000     Kz=0.2100",
                "",
                "     H  K  L   n     D*(cal)     D*(obs)    2Th(cal)    2Th(obs)  2Th(obs-cal) ",
                "     ------------------------------------------------------------------------- ",
                "     0  0  0   1      0.0374      0.0374      5.1633      5.1630     -0.0003",
                "     0  0  1   1      0.1406      0.1406     19.5113     19.5110     -0.0003",
                "     0  0 -1   1      0.2154      0.2154     30.0846     30.0850      0.0004",
                "     0  0  2   1      0.3186      0.3186     45.1553     45.1550     -0.0004",
                "     1  0  0   1      0.3249      0.3249     46.0933     46.0930     -0.0003",
                "     1  0  1   1      0.3520      0.3520     50.1992     50.1990     -0.0002",
                "     1  0 -1   1      0.3880      0.3880     55.7482     55.7480     -0.0002",
                "",
                " =>  Best R-factor:  0.0100 %  for propagation vector: ",
                "                                   k  = (  0.0000  0.0000  0.2100) ",
            }));
  EXPECT_EQ(r.transcript(),
            lines({
                " =>  Total number of points in the grid :      51",
                "  43.14%  S:    1 k =( 0.0000 0.0000 0.2100)  R-F:   0.0100   R-best: 30.0000",
                "",
                " => List of the best  3 solutions for  7 satellites",
                "     Kx        Ky        Kz       R-factor",
                "    0.0000    0.0000    0.2100      0.0100",
                "    0.0000    0.0000    0.0000     30.0000",
                "    0.0000    0.0000    0.0000     30.0000",
            }));
}

// Peaks of order 2 are indexed only by the harmonic satellites; the report names their order.
TEST(KSearch, SecondHarmonicSatellites) {
  KRun r;
  r.pr.cell = {3.578f, 3.578f, 5.618f, 90.0f, 90.0f, 120.0f};
  r.pr.lattice = 1;
  r.pr.harmonic_index = 2;
  r.pr.Nsol = 2;
  r.pr.r_max = 5.0f;
  observe_2theta(r.pr, {5.163f, 10.337f, 14.293f, 19.511f, 47.054f}, 0.05f, 2.41f);
  given_ranges(r.pr, 0, 0, 0, 0, 0, 0, 0, 0.42f, 2);
  r.search();
  EXPECT_EQ(r.results(),
            lines({
                "",
                " => Calculated H,K,L(MAX) =  1  1  1",
                " => Total number of generated parent reflections:    27",
                "",
                " =>  Total number of points in the grid :       3",
                "",
                "     I from    0 to    0  for (Kxmin, Kxmax) = (  0.0000  0.0000)",
                "     J from    0 to    0  for (Kymin, Kymax) = (  0.0000  0.0000)",
                "     K from    0 to    2  for (Kzmin, Kzmax) = (  0.0000  0.4200)",
                "",
                "  Solution:     1   k =( 0.0000 0.0000 0.2100)    R-Factor:   0.0101",
                "",
                " => List of the best  2 solutions for  5 satellites",
                "",
                "     Kx        Ky        Kz       R-factor ",
                "    0.0000    0.0000    0.2100      0.0101",
                "    0.0000    0.0000    0.0000     30.0000",
                "",
                " => List of satellites (hkl)+(Kx,Ky,Kz) for the best solution:",
                "",
                "            Kx=0.0000     Ky=0.0000     Kz=0.2100",
                "",
                "     H  K  L   n     D*(cal)     D*(obs)    2Th(cal)    2Th(obs)  2Th(obs-cal) ",
                "     ------------------------------------------------------------------------- ",
                "     0  0  0   1      0.0374      0.0374      5.1633      5.1630     -0.0003",
                "     0  0  0   2      0.0748      0.0748     10.3370     10.3370      0.0000",
                "     0  0  1   2      0.1032      0.1032     14.2926     14.2930      0.0004",
                "     0  0  1   1      0.1406      0.1406     19.5113     19.5110     -0.0003",
                "     1  0  0   2      0.3313      0.3313     47.0536     47.0540      0.0004",
                "",
                " =>  Best R-factor:  0.0101 %  for propagation vector: ",
                "                                   k  = (  0.0000  0.0000  0.2100) ",
                "     and its harmonic of order  2, kn = (  0.0000  0.0000  0.4200) ",
            }));
  EXPECT_EQ(r.transcript(),
            lines({
                " =>  Total number of points in the grid :       3",
                "  66.67%  S:    1 k =( 0.0000 0.0000 0.2100)  R-F:   0.0101   R-best: 30.0000",
                "",
                " => List of the best  2 solutions for  5 satellites",
                "     Kx        Ky        Kz       R-factor",
                "    0.0000    0.0000    0.2100      0.0101",
                "    0.0000    0.0000    0.0000     30.0000",
            }));

  // Without the harmonic the order-2 peaks stay unexplained.
  KRun first;
  first.pr = r.pr;
  first.pr.harmonic_index = 0;
  first.pr.NOBS = 0;
  observe_2theta(first.pr, {5.163f, 10.337f, 14.293f, 19.511f, 47.054f}, 0.05f, 2.41f);
  first.search();
  EXPECT_TRUE(first.progress_k().empty());
}

// Harmonic order 1 repeats the first-order set: same R-factor, order 1 printed for either set.
TEST(KSearch, HarmonicOneRepeatsTheFirstOrder) {
  std::string reports[2];
  for (int n : {0, 1}) {
    KRun r;
    r.pr.cell = {3.578f, 3.578f, 5.618f, 90.0f, 90.0f, 120.0f};
    r.pr.lattice = 1;
    r.pr.harmonic_index = n;
    r.pr.Nsol = 1;
    r.pr.r_max = 5.0f;
    observe_2theta(r.pr, {5.163f, 19.511f, 30.085f, 45.155f, 46.093f, 50.199f, 55.748f}, 0.05f,
                   2.41f);
    given_ranges(r.pr, 0, 0, 0, 0, 0, 0, 0.21f, 0.21f, 0);
    r.search();
    reports[n] = r.results();
  }
  EXPECT_NE(reports[0].find("R-Factor:   0.0100"), std::string::npos) << reports[0];
  // With order 1 the second set's copies are the last matches recorded, printed with order 1.
  const std::string harmonic_line =
      "     and its harmonic of order  1, kn = (  0.0000  0.0000  0.2100) \n";
  EXPECT_EQ(reports[1], reports[0] + harmonic_line);
}

// Three equivalent vectors with the same R: each takes first place in turn. Nsol = 5 leaves two
// rows never filled.
TEST(KSearch, EqualToTheBestTakesFirstPlace) {
  KRun r;
  set_cubic(r.pr, 5.0f);
  r.pr.lattice = 1;
  r.pr.Nsol = 5;
  r.pr.r_max = 5.0f;
  observe_dstar(r.pr, {0.1003f}, 0.001f, 1.54f);
  given_ranges(r.pr, 0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1);
  r.search();
  EXPECT_EQ(r.results(),
            lines({
                "",
                " => Calculated H,K,L(MAX) =  0  0  0",
                " => Total number of generated parent reflections:     1",
                "",
                " =>  Total number of points in the grid :       8",
                "",
                "     I from    0 to    1  for (Kxmin, Kxmax) = (  0.0000  0.5000)",
                "     J from    0 to    1  for (Kymin, Kymax) = (  0.0000  0.5000)",
                "     K from    0 to    1  for (Kzmin, Kzmax) = (  0.0000  0.5000)",
                "",
                "  Solution:     1   k =( 0.0000 0.0000 0.5000)    R-Factor:   0.2991",
                "  Solution:     2   k =( 0.0000 0.5000 0.0000)    R-Factor:   0.2991",
                "  Solution:     3   k =( 0.5000 0.0000 0.0000)    R-Factor:   0.2991",
                "",
                " => List of the best  5 solutions for  1 satellites",
                "",
                "     Kx        Ky        Kz       R-factor ",
                "    0.5000    0.0000    0.0000      0.2991",
                "    0.0000    0.5000    0.0000      0.2991",
                "    0.0000    0.0000    0.5000      0.2991",
                "    0.0000    0.0000    0.0000     30.0000",
                "    0.0000    0.0000    0.0000     30.0000",
                "",
                " => List of satellites (hkl)+(Kx,Ky,Kz) for the best solution:",
                "",
                "            Kx=0.5000     Ky=0.0000     Kz=0.0000",
                "",
                "     H  K  L   n     D*(cal)     D*(obs)    2Th(cal)    2Th(obs)  2Th(obs-cal) ",
                "     ------------------------------------------------------------------------- ",
                "     0  0  0   1      0.1000      0.1003      8.8323      8.8588      0.0265",
                "",
                " =>  Best R-factor:  0.2991 %  for propagation vector: ",
                "                                   k  = (  0.5000  0.0000  0.0000) ",
            }));
  EXPECT_EQ(r.transcript(),
            lines({
                " =>  Total number of points in the grid :       8",
                "  25.00%  S:    1 k =( 0.0000 0.0000 0.5000)  R-F:   0.2991   R-best: 30.0000",
                "  37.50%  S:    2 k =( 0.0000 0.5000 0.0000)  R-F:   0.2991   R-best:  0.2991",
                "  62.50%  S:    3 k =( 0.5000 0.0000 0.0000)  R-F:   0.2991   R-best:  0.2991",
                "",
                " => List of the best  5 solutions for  1 satellites",
                "     Kx        Ky        Kz       R-factor",
                "    0.5000    0.0000    0.0000      0.2991",
                "    0.0000    0.5000    0.0000      0.2991",
                "    0.0000    0.0000    0.5000      0.2991",
                "    0.0000    0.0000    0.0000     30.0000",
                "    0.0000    0.0000    0.0000     30.0000",
            }));
}

// kz = 0.25 and 0.75 give the same R, worse than kz = 0.5 found between them: the later one goes
// behind the earlier one.
TEST(KSearch, EqualToALaterEntryGoesBehindIt) {
  KRun r;
  set_cubic(r.pr, 5.0f);
  r.pr.lattice = 1;
  r.pr.Nsol = 4;
  r.pr.r_max = 50.0f;
  observe_dstar(r.pr, {0.125f, 0.2236f}, 0.03f, 1.54f);
  given_ranges(r.pr, 0, 0, 0, 0, 0, 0, 0.25f, 0.75f, 2);
  r.search();
  EXPECT_EQ(r.results(),
            lines({
                "",
                " => Calculated H,K,L(MAX) =  1  1  1",
                " => Total number of generated parent reflections:    27",
                "",
                " =>  Total number of points in the grid :       3",
                "",
                "     I from    0 to    0  for (Kxmin, Kxmax) = (  0.0000  0.0000)",
                "     J from    0 to    0  for (Kymin, Kymax) = (  0.0000  0.0000)",
                "     K from    0 to    2  for (Kzmin, Kzmax) = (  0.2500  0.7500)",
                "",
                "  Solution:     1   k =( 0.0000 0.0000 0.2500)    R-Factor:  27.8018",
                "  Solution:     2   k =( 0.0000 0.0000 0.5000)    R-Factor:  20.0030",
                "  Solution:     3   k =( 0.0000 0.0000 0.7500)    R-Factor:  27.8018",
                "",
                " => List of the best  4 solutions for  2 satellites",
                "",
                "     Kx        Ky        Kz       R-factor ",
                "    0.0000    0.0000    0.5000     20.0030",
                "    0.0000    0.0000    0.2500     27.8018",
                "    0.0000    0.0000    0.7500     27.8018",
                "    0.0000    0.0000    0.0000     30.0000",
                "",
                " => List of satellites (hkl)+(Kx,Ky,Kz) for the best solution:",
                "",
                "            Kx=0.0000     Ky=0.0000     Kz=0.5000",
                "",
                "     H  K  L   n     D*(cal)     D*(obs)    2Th(cal)    2Th(obs)  2Th(obs-cal) ",
                "     ------------------------------------------------------------------------- ",
                "     0  0  1   1      0.1000      0.1250      8.8323     11.0465      2.2142",
                "     1  0  1   1      0.2236      0.2236     19.8289     19.8283     -0.0006",
                "",
                " =>  Best R-factor: 20.0030 %  for propagation vector: ",
                "                                   k  = (  0.0000  0.0000  0.5000) ",
            }));
  EXPECT_EQ(r.transcript(),
            lines({
                " =>  Total number of points in the grid :       3",
                "  33.33%  S:    1 k =( 0.0000 0.0000 0.2500)  R-F:  27.8018   R-best: 30.0000",
                "  66.67%  S:    2 k =( 0.0000 0.0000 0.5000)  R-F:  20.0030   R-best: 27.8018",
                " 100.00%  S:    3 k =( 0.0000 0.0000 0.7500)  R-F:  27.8018   R-best: 20.0030",
                "",
                " => List of the best  4 solutions for  2 satellites",
                "     Kx        Ky        Kz       R-factor",
                "    0.0000    0.0000    0.5000     20.0030",
                "    0.0000    0.0000    0.2500     27.8018",
                "    0.0000    0.0000    0.7500     27.8018",
                "    0.0000    0.0000    0.0000     30.0000",
            }));
}

// A solution above R = 30 is written but never enters the list; Nsol = 0 gives a list of one.
TEST(KSearch, SolutionsAboveThirtyLeaveNoBestRecord) {
  KRun r;
  set_cubic(r.pr, 5.0f);
  r.pr.lattice = 1;
  r.pr.Nsol = 0;
  r.pr.r_max = 50.0f;
  observe_dstar(r.pr, {0.09f}, 0.05f, 1.54f);
  given_ranges(r.pr, 0, 0, 0, 0, 0, 0, 0.25f, 0.25f, 3);
  r.search();
  EXPECT_EQ(r.results(),
            lines({
                "",
                " => Calculated H,K,L(MAX) =  0  0  0",
                " => Total number of generated parent reflections:     1",
                "",
                " =>  Total number of points in the grid :       1",
                "",
                "     I from    0 to    0  for (Kxmin, Kxmax) = (  0.0000  0.0000)",
                "     J from    0 to    0  for (Kymin, Kymax) = (  0.0000  0.0000)",
                "     K from    0 to    0  for (Kzmin, Kzmax) = (  0.2500  0.2500)",
                "",
                "  Solution:     1   k =( 0.0000 0.0000 0.2500)    R-Factor:  44.4444",
                "",
                " => List of the best  1 solutions for  1 satellites",
                "",
                "     Kx        Ky        Kz       R-factor ",
                "    0.0000    0.0000    0.0000     30.0000",
                "",
                " => No solution with R-factor below 30 entered the list of best solutions",
            }));
  EXPECT_EQ(r.transcript(),
            lines({
                " =>  Total number of points in the grid :       1",
                " 100.00%  S:    1 k =( 0.0000 0.0000 0.2500)  R-F:  44.4444   R-best: 30.0000",
                "",
                " => List of the best  1 solutions for  1 satellites",
                "     Kx        Ky        Kz       R-factor",
                "    0.0000    0.0000    0.0000     30.0000",
            }));
}

// A satellite beyond the reach of the wavelength has no 2theta: asterisks, never NaN.
TEST(KSearch, SatelliteWithoutAngleShowsAsterisks) {
  KRun r;
  set_cubic(r.pr, 5.0f);
  r.pr.lattice = 1;
  r.pr.Nsol = 1;
  r.pr.r_max = 5.0f;
  observe_dstar(r.pr, {0.9f}, 0.01f, 2.5f);
  given_ranges(r.pr, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0);
  r.search();
  EXPECT_EQ(r.results(),
            lines({
                "",
                " => Calculated H,K,L(MAX) =  4  4  4",
                " => Total number of generated parent reflections:   729",
                "",
                " =>  Total number of points in the grid :       1",
                "",
                "     I from    0 to    0  for (Kxmin, Kxmax) = (  0.5000  0.5000)",
                "     J from    0 to    0  for (Kymin, Kymax) = (  0.0000  0.0000)",
                "     K from    0 to    0  for (Kzmin, Kzmax) = (  0.0000  0.0000)",
                "",
                "  Solution:     1   k =( 0.5000 0.0000 0.0000)    R-Factor:   0.0000",
                "",
                " => List of the best  1 solutions for  1 satellites",
                "",
                "     Kx        Ky        Kz       R-factor ",
                "    0.5000    0.0000    0.0000      0.0000",
                "",
                " => List of satellites (hkl)+(Kx,Ky,Kz) for the best solution:",
                "",
                "            Kx=0.5000     Ky=0.0000     Kz=0.0000",
                "",
                "     H  K  L   n     D*(cal)     D*(obs)    2Th(cal)    2Th(obs)  2Th(obs-cal) ",
                "     ------------------------------------------------------------------------- ",
                "     1  4 -2   1      0.9000      0.9000    ********    ********    ********",
                "",
                " =>  Best R-factor:  0.0000 %  for propagation vector: ",
                "                                   k  = (  0.5000  0.0000  0.0000) ",
            }));
}

}  // namespace
}  // namespace magnolite
