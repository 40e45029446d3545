// Report of the multiple-cell search: progress lines, best solutions and the two rankings.
#include "multicell/multicell_report.h"

#include <cmath>
#include <limits>
#include <string>

#include "geometry/cell_metrics.h"
#include "io/layout.h"

namespace magnolite {

namespace {

// Formats the search's results for the results file and the console. The two progress functions
// report a single solution each, write_best_solutions prints the best one by each criterion with
// its table of observations, and write_rankings prints the lists whose order comes from
// ranking_order. Solutions carry the inverse of F.O.M., which figure_of_merit turns round just
// before printing. Text for the console passes through console.message_line, while the observation
// tables, basic cells and rankings go to the file alone.
const Layout& progress_r_layout() {
  // A local static is built on the first call and then reused by every later progress line.
  static const Layout l("(A,I5,A,3I3,A,F12.4)");
  return l;
}
const Layout& progress_fom_layout() {
  static const Layout l("(A,I5,A,3I3,A,F14.4)");
  return l;
}

// best.hkl and best.scal are indexed by observation, not by reflection number, so row i needs no
// lookup in a reflection table.
void write_obs_table(TextOut& out, const ProblemRecord& p, const BestSolution& best,
                     const ObservationNumbers& numbers) {
  static const Layout kHeading("(A,/)");
  static const Layout kColumns("(A)");
  static const Layout kRow("(3I4,2X,F10.4,2X,F10.4,2X,F10.5,2X,F10.5,2X,F10.5)");
  // In the columns of h k l, 2theta(cal) and Scal.
  static const Layout kUnexplainedRow("(A,I3,2X,F10.4,A,2X,F10.5,A)");  // 12 columns each
  out.write(kHeading, {" => The observed and calculated values are:"});
  out.write(kColumns, {"   h   k   l   2theta(obs) 2theta(cal)    Sobs        Scal        Diff"});
  for (int i = 0; i < p.NOBS; ++i) {
    if ((best.unexplained >> i) & 1u) {
      // The 9 characters of the label plus I3 fill the 12 columns of h k l, and each "
      // unexplained" fills the 12 of 2X and a number, so Sobs stays under its heading. Diff is
      // left blank.
      out.write(kUnexplainedRow,
                {" obs. No.", numbers(i), p.tth_obs[i], " unexplained", p.sobs[i], " unexplained"});
      continue;
    }
    const auto& hkl = best.hkl[i];
    const float scal = best.scal[i];
    // 2theta(cal) is derived here from Scal and the wavelength. Diff keeps its sign: it is
    // positive when the calculated S is the smaller one.
    out.write(kRow, {hkl[0], hkl[1], hkl[2], p.tth_obs[i], two_theta_of_s(p.wavelength, scal),
                     p.sobs[i], scal, p.sobs[i] - scal});
  }
}

void write_basic_cell(TextOut& out, const std::array<float, 6>& c) {
  static const Layout kCell("(A,6F10.4)");
  out.write(kCell, {" => The basic cell is:", c[0], c[1], c[2], c[3], c[4], c[5]});
}

// `order` must hold at least nsol entries, as it is indexed without a check.
void write_ranking(TextOut& out, const MulticellSolutions& sols, const std::vector<int>& order,
                   int nsol, bool with_cells) {
  static const Layout kBest("(/,A,I3,A,/)");
  static const Layout kColumns("(A)");
  static const Layout kRow("(I4,A,3I5,A,F8.4,5X,I10,F14.3)");
  static const Layout kRowCells("(I4,A,3I5,A,F8.4,5X,I10,F14.3,6F10.4)");
  out.write(kBest, {" => The best ", nsol, " solutions are:"});
  out.write(kColumns,
            {with_cells ? "   N    Cell indices       R_factor   No.of Reflections   F.O.M.      "
                          "Basic Cell"
                        : "   N    Cell indices       R_factor   No.of Reflections   F.O.M."});
  for (int rank = 0; rank < nsol; ++rank) {
    // N is the rank, not the solution number: with order = {4, 0}, the row N = 1 shows the
    // solution at index 4.
    const int n = order[rank];
    const auto& c = sols.sol_cell[n];
    const float fom = figure_of_merit(sols.sol_inv_fom[n]);
    if (with_cells) {
      out.write(kRowCells,
                {rank + 1, " (", sols.sol_ia[n], sols.sol_ib[n], sols.sol_ic[n], " )    ",
                 sols.sol_r[n], sols.sol_nref[n], fom, c[0], c[1], c[2], c[3], c[4], c[5]});
    } else {
      out.write(kRow, {rank + 1, " (", sols.sol_ia[n], sols.sol_ib[n], sols.sol_ic[n], " )    ",
                       sols.sol_r[n], sols.sol_nref[n], fom});
    }
  }
}

}  // namespace

// An inverse of 0.02 gives 50. Zero is handled apart so that negative zero, which compares equal
// to it, also gives plus infinity.
float figure_of_merit(float inv_fom) {
  if (inv_fom == 0.0f) return std::numeric_limits<float>::infinity();
  return 1.0f / inv_fom;
}

void write_progress_r(Console& console, TextOut& out, int solution_no, int ia, int ib, int ic,
                      float best_r) {
  // The array behind a named initializer_list lives as long as the list, so the same values can
  // serve both the console line and the file.
  const std::initializer_list<LayoutValue> v = {" => SOLUTION No:", solution_no, " (", ia, ib, ic,
                                                " )  R_factor:",    best_r};
  console.message_line = progress_r_layout().line(v);
  console.mess(console.message_line);
  out.write(progress_r_layout(), v);
}

// Takes the inverse of F.O.M. but prints F.O.M. itself, unlike write_progress_r, which prints its
// value as given.
void write_progress_fom(Console& console, TextOut& out, int solution_no, int ia, int ib, int ic,
                        float best_inv_fom) {
  const std::initializer_list<LayoutValue> v = {
      " => SOLUTION No:",           solution_no, " (", ia, ib, ic, " )  F.O.M.:",
      figure_of_merit(best_inv_fom)};
  console.message_line = progress_fom_layout().line(v);
  console.mess(console.message_line);
  out.write(progress_fom_layout(), v);
}

// Both best solutions must exist: their `sol` numbers index the solution arrays directly, with no
// test for a negative one.
void write_best_solutions(Console& console, TextOut& out, const ProblemRecord& problem,
                          const MulticellSolutions& sols, const BestSolution& best_r,
                          const BestSolution& best_fom, const ObservationNumbers& numbers) {
  // The leading slash of the file layouts puts an empty line before the heading; on the console,
  // mess("") does that instead, so the console layouts have no slash.
  static const Layout kBestRFile("(/,A,F8.4)");
  static const Layout kBestR("(A,F8.4)");
  static const Layout kCellR("(A,I2,A,I2,A,I2,A,A,F8.1,A)");
  static const Layout kBestFomFile("(/,A,F8.1)");
  static const Layout kBestFom("(A,F8.1)");
  static const Layout kCellFom("(A,I2,A,I2,A,I2,A,A,F8.4,A)");
  constexpr const char* kTextR =
      " => Best solution for  R_factor (This may be unreliable for big cells) = ";
  constexpr const char* kTextFom = " => Best solution for  F.O.M (Preferred criterion) = ";

  out.write(kBestRFile, {kTextR, best_r.value});
  console.mess("");
  console.message_line = kBestR.line({kTextR, best_r.value});
  console.mess(console.message_line);
  const int r = best_r.sol;
  write_basic_cell(out, sols.sol_cell[r]);
  // The value in brackets is the same cell's score by the other criterion, which is why this
  // layout ends in F8.1 and the one for F.O.M. in F8.4.
  const std::initializer_list<LayoutValue> cell_r = {" => The best cell is:",
                                                     sols.sol_ia[r],
                                                     "a x",
                                                     sols.sol_ib[r],
                                                     "b x",
                                                     sols.sol_ic[r],
                                                     "c",
                                                     "   (F.O.M. = ",
                                                     figure_of_merit(sols.sol_inv_fom[r]),
                                                     " )"};
  out.write(kCellR, cell_r);
  console.message_line = kCellR.line(cell_r);
  console.mess(console.message_line);
  write_obs_table(out, problem, best_r, numbers);

  // best_fom.value holds the inverse, whereas best_r.value is printed as it stands.
  const float fom = figure_of_merit(best_fom.value);
  out.write(kBestFomFile, {kTextFom, fom});
  console.mess("");
  console.message_line = kBestFom.line({kTextFom, fom});
  console.mess(console.message_line);
  // This may be the same solution as r; its cell and table are then written a second time.
  const int f = best_fom.sol;
  write_basic_cell(out, sols.sol_cell[f]);
  const std::initializer_list<LayoutValue> cell_fom = {
      " => The best cell is:", sols.sol_ia[f], "a x", sols.sol_ib[f], "b x", sols.sol_ic[f], "c",
      "  (R_factor = ",        sols.sol_r[f],  " )"};
  out.write(kCellFom, cell_fom);
  console.message_line = kCellFom.line(cell_fom);
  console.mess(console.message_line);
  write_obs_table(out, problem, best_fom, numbers);
}

// Returns 0-based indices into `keys`, one per key, and leaves the keys themselves in place, so
// one set of solutions can have several rankings.
std::vector<int> ranking_order(std::span<const float> keys, Console& console, int stack_size) {
  std::vector<int> order(keys.size());
  const SortStatus status = sort_r(keys, order, stack_size);
  if (status.math_error) {
    // Trailing blanks are dropped so that the text after the reason follows without a gap.
    std::string why = status.math_error_message;
    while (!why.empty() && why.back() == ' ') why.pop_back();
    const std::string message = "The solutions cannot be ranked:" + why;
    console.fatal_stop(" => Error! ... " + message + " ... press <enter> to close", {message});
  }
  return order;
}

// Both lists are cut at the same nsol, so neither may be shorter than that.
void write_rankings(TextOut& out, const MulticellSolutions& sols, const std::vector<int>& order_r,
                    const std::vector<int>& order_fom, int nsol, bool with_cells) {
  static const Layout kByR("(/,A)");
  out.write(kByR, {" => ORDERING by R_factor"});
  write_ranking(out, sols, order_r, nsol, with_cells);
  out.write(kByR, {" => ORDERING by F.O.M."});
  write_ranking(out, sols, order_fom, nsol, with_cells);
}

}  // namespace magnolite
