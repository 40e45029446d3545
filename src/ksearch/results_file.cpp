// The results-file lines of the propagation-vector search.
#include "ksearch/results_file.h"

#include <string>

#include "io/layout.h"
#include "ksearch/candidates_section.h"

namespace magnolite {

namespace {

// The formatted text also stays in console.message_line after it is shown, replacing what was
// there.
void show(Console& console, const Layout& layout, std::initializer_list<LayoutValue> values) {
  console.message_line = layout.line(values);
  console.mess(console.message_line);
}

}  // namespace

void write_limits_and_parents(TextOut& out, std::int64_t h_max, std::int64_t k_max,
                              std::int64_t l_max, int n_parent) {
  // The layouts are Fortran-style formats, held static so that each is built once, on the first
  // call. A leading slash puts an empty line before the text.
  static const Layout kLimits("(/,A,3I3)");
  static const Layout kParents("(A,I5)");
  out.write(kLimits, {" => Calculated H,K,L(MAX) =", h_max, k_max, l_max});
  out.write(kParents, {" => Total number of generated parent reflections: ", n_parent});
}

void show_automatic_points(Console& console, std::int64_t n_grid, float tol_min) {
  static const Layout kPoints("(A,I10,A,F6.4)");
  show(console, kPoints, {" => The number of points is ", n_grid, " for tolerance ", tol_min});
}

void write_zone_divisions(TextOut& out, const ProblemRecord& pr) {
  // The blank line before the block belongs to the first layout and the one after it to the last,
  // so the three have to be written in this order.
  static const Layout kDivX("(/,A,I8,A)");
  static const Layout kDivY("(A,I8,A)");
  static const Layout kDivZ("(A,I8,A,/)");
  const char* text = " => Brillouin Zone divided in ";
  out.write(kDivX, {text, pr.ndiv_x, " steps along a*"});
  out.write(kDivY, {text, pr.ndiv_y, " steps along b*"});
  out.write(kDivZ, {text, pr.ndiv_z, " steps along c*"});
}

void write_grid(Console& console, TextOut& out, const ProblemRecord& pr, std::int64_t n_grid,
                std::int64_t nstep_x, std::int64_t nstep_y, std::int64_t nstep_z) {
  // Differs from the file's layout only in lacking the leading slash, so the console gets the line
  // without a blank one before it.
  static const Layout kTotalConsole("(A,I8)");
  static const Layout kTotal("(/,A,I8)");
  static const Layout kAxisX("(/,5X,A,I5,A,I5,A,2F8.4,A)");
  static const Layout kAxisY("(5X,A,I5,A,I5,A,2F8.4,A)");
  static const Layout kAxisZ("(5X,A,I5,A,I5,A,2F8.4,A,/)");
  const char* total = " =>  Total number of points in the grid :";
  show(console, kTotalConsole, {total, n_grid});
  out.write(kTotal, {total, n_grid});
  // I, J and K label the steps along the three grid axes here, not reflection indices. Each range
  // starts at 0, and its upper end is the number of steps of that axis.
  out.write(kAxisX,
            {"I from", 0, " to", nstep_x, "  for (Kxmin, Kxmax) = (", pr.Kxmin, pr.Kxmax, ")"});
  out.write(kAxisY,
            {"J from", 0, " to", nstep_y, "  for (Kymin, Kymax) = (", pr.Kymin, pr.Kymax, ")"});
  out.write(kAxisZ,
            {"K from", 0, " to", nstep_z, "  for (Kzmin, Kzmax) = (", pr.Kzmin, pr.Kzmax, ")"});
}

void write_solution_line(TextOut& out, std::int64_t n_accepted, float kx, float ky, float kz,
                         float r) {
  static const Layout kSolution("(A,I5,A,3F7.4,A,F8.4)");
  out.write(kSolution, {"  Solution: ", n_accepted, "   k =(", kx, ky, kz, ")    R-Factor: ", r});
}

void write_no_solution(Console& console, TextOut& out, float tolerance) {
  static const Layout kNone("(A,F8.5)");
  const char* none = " => No solution found within the given tolerance: Error <";
  // One layout serves console and file, so both show the tolerance with the same five decimals.
  show(console, kNone, {none, tolerance});
  out.write(kNone, {none, tolerance});
}

// The table of vectors goes to both console and file, and everything after it to the file alone.
// That second part needs a recorded best vector, which is taken from row 0 of the list.
void write_best_vectors(Console& console, TextOut& out, const KSearchOutcome& k) {
  static const Layout kListConsole("(2(A,I2),A)");
  static const Layout kList("(/,2(A,I2),A)");
  static const Layout kHeadFile("(/,A)");
  static const Layout kRow("(3F10.4,F12.4)");
  static const Layout kNoRecord("(/,A)");
  static const Layout kSatHead("(/,A,/)");
  static const Layout kBestK("(3(5X,A,F6.4),/)");
  static const Layout kColumns("(A,/,A)");
  static const Layout kBestR("(/,A,F8.4,A)");
  static const Layout kVector("(A,3F8.4,A)");
  static const Layout kHarmonic("(A,I2,A,3F8.4,A)");
  const ProblemRecord& pr = k.searched;
  // The size of the whole list, not n_filled. The heading counts the empty rows as well, and the
  // loop below prints them.
  const int nsol = static_cast<int>(k.top_k.size());

  console.mess("");
  const char* best = " => List of the best ";
  show(console, kListConsole, {best, nsol, " solutions for ", pr.NOBS, " satellites"});
  out.write(kList, {best, nsol, " solutions for ", pr.NOBS, " satellites"});
  const char* head = "     Kx        Ky        Kz       R-factor ";
  console.mess(head);
  out.write(kHeadFile, {head});
  for (std::size_t j = 0; j < k.top_k.size(); ++j) {
    const auto& v = k.top_k[j];
    // top_r is read with the same index as top_k, so it must have at least as many rows.
    show(console, kRow, {v[0], v[1], v[2], k.top_r[j]});
    out.write(kRow, {v[0], v[1], v[2], k.top_r[j]});
  }
  // Returning here keeps an empty first row from being presented as the best vector. The table
  // above has been written by then, so it appears in either case.
  if (!k.has_best_record) {
    out.write(kNoRecord,
              {" => No solution with R-factor below 30 entered the list of best solutions"});
    return;
  }
  const auto& k1 = k.top_k[0];
  out.write(kSatHead, {" => List of satellites (hkl)+(Kx,Ky,Kz) for the best solution:"});
  out.write(kBestK, {"       Kx=", k1[0], "Ky=", k1[1], "Kz=", k1[2]});
  // Five spaces, 73 dashes and a space make 79 characters, the width of the column heading it is
  // written under. A change to the heading needs the same change here.
  const std::string rule = "     " + std::string(73, '-') + " ";
  out.write(
      kColumns,
      {"     H  K  L   n     D*(cal)     D*(obs)    2Th(cal)    2Th(obs)  2Th(obs-cal) ", rule});
  // make_outcome leaves these lines empty when a record exists but no vector was found. The
  // heading then stands without rows, and the R-factor still follows.
  for (const KSatelliteLine& line : k.best_lines) out.line(satellite_line_text(line));
  out.write(kBestR, {" =>  Best R-factor:", k.best_r, " %  for propagation vector: "});
  out.write(kVector, {"                                   k  = (", k1[0], k1[1], k1[2], ") "});
  // Order 0 means that no harmonic was searched. The product is printed as it comes and is not
  // brought back into the zone: order 3 of (0.4, 0, 0) shows as 1.2, 0, 0.
  if (pr.harmonic_index != 0) {
    const float n = static_cast<float>(pr.harmonic_index);
    out.write(kHarmonic, {"     and its harmonic of order ", pr.harmonic_index, ", kn = (",
                          n * k1[0], n * k1[1], n * k1[2], ") "});
  }
}

}  // namespace magnolite
