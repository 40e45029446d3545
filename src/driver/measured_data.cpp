// Measured-data options: checks, the lines after the echo, the problem the search gets.
#include "driver/measured_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "io/layout.h"
#include "io/reader.h"

namespace magnolite {

namespace {

// The second bound keeps the index inside arrays of max_obs entries, whatever NOBS says. The
// result is the NOBS that the search will see.
int count_kept(const ProblemRecord& p) {
  int kept = 0;
  for (int i = 0; i < p.NOBS && i < max_obs; ++i) kept += p.omitted[i] ? 0 : 1;
  return kept;
}

std::string number_list(const std::vector<int>& numbers) {
  std::string text;
  for (const int n : numbers) {
    if (!text.empty()) text += ',';
    text += std::to_string(n);
  }
  return text;
}

// Fixed notation with n digits after the point, so 41.23 with n = 3 gives "41.230". snprintf cuts
// what does not fit in the buffer.
std::string decimals(double x, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", n, x);
  return text;
}

// "peak 4 (2θ 41.230°)" or "peaks 4, 7 (2θ 41.230°, 50.680°)": the values as the file gives them.
std::string peaks_text(const ProblemRecord& read, const std::vector<int>& numbers) {
  std::string list, values;
  for (const int n : numbers) {
    list += (list.empty() ? "" : ", ") + std::to_string(n);
    // The numbers count from 1, so peak 4 is obs_value[3]. A number outside the record is shown
    // with the value 0 instead of being read past the array.
    const float v = n >= 1 && n <= std::min(read.NOBS, max_obs) ? read.obs_value[n - 1] : 0.0f;
    values +=
        (values.empty() ? "" : ", ") + (read.Idat == 1 ? decimals(v, 3) + "°" : decimals(v, 4));
  }
  return (numbers.size() == 1 ? "peak " : "peaks ") + list + " (" +
         (read.Idat == 1 ? "2θ " : "d* ") + values + ")";
}

// One hint: " => [No cell explains all 9 peaks. ]Without peak 4 (2θ 41.230°) <what> explains the
// other 8 (<merit>). Run with --max-unexplained 1, or --omit 4."
std::string hint_line(const ProblemRecord& read, const RunOptions& options, int nobs,
                      const std::vector<int>& left_out, const std::string& lead,
                      const std::string& what, const std::string& merit) {
  // The suggested --omit replaces the one of this run, so it has to repeat the peaks already left
  // out: --omit 9,2 with a hint for peak 4 suggests "2,4,9". The number for --max-unexplained
  // counts only the hint's own peaks, because that option is used together with the present
  // --omit.
  std::vector<int> omit = options.omit;
  omit.insert(omit.end(), left_out.begin(), left_out.end());
  std::sort(omit.begin(), omit.end());
  omit.erase(std::unique(omit.begin(), omit.end()), omit.end());
  const int n = static_cast<int>(left_out.size());
  return " => " + lead + "Without " + peaks_text(read, left_out) + " " + what +
         " explains the other " + std::to_string(nobs - n) + " (" + merit +
         "). Run with --max-unexplained " + std::to_string(n) + ", or --omit " + number_list(omit) +
         ".";
}

// After --omit the count covers only the remaining peaks, which the word "kept" makes clear: "all
// 8 peaks kept. ".
std::string all_peaks(const RunOptions& options, int nobs) {
  return "all " + std::to_string(nobs) + " peaks" + (options.omit.empty() ? "" : " kept") + ". ";
}

}  // namespace

void check_measured_data(const RunOptions& o, const ProblemRecord& p, const std::string& input_file,
                         OptionNames names) {
  const bool keywords = names == OptionNames::keywords;
  // The option is quoted the way the caller writes it, "--omit 2,5" or "omit=[2, 5]", and is built
  // once for both messages that use it. The `option` field of the errors holds the command-line
  // name in either style.
  std::string omit = keywords ? "omit=[" : "--omit ";
  for (std::size_t i = 0; i < o.omit.size(); ++i) {
    omit += (i == 0 ? "" : keywords ? ", " : ",") + std::to_string(o.omit[i]);
  }
  if (keywords) omit += "]";
  if (o.zero_offset && p.Idat != 1) {
    throw InputError({.message = std::string(keywords ? "zero" : "--zero") +
                                 " applies to 2theta data only, and " + input_file +
                                 " gives d* (Idat = " + std::to_string(p.Idat) + ")",
                      .option = "--zero"});
  }
  // Stands before the count below, so that a wrong number is named itself rather than showing up
  // as a wrong number of peaks.
  for (const int n : o.omit) {
    if (n < 1 || n > p.NOBS) {
      throw InputError({.message = omit + ": observation " + std::to_string(n) + " is not in " +
                                   input_file + ", which has NOBS = " + std::to_string(p.NOBS),
                        .value = std::to_string(n),
                        .option = "--omit"});
    }
  }
  // Counts by the marks in p.omitted, not by the length of o.omit, so a number typed twice is not
  // subtracted twice.
  const int nobs = count_kept(p);
  if (!o.omit.empty() && nobs == 0) {
    throw InputError({.message = omit + " leaves no observation of " + input_file + " to index",
                      .option = "--omit"});
  }
  const int n = o.max_unexplained;
  // More than half of the peaks must stay explained: 9 observations allow N up to 4 (8 < 9), but 8
  // allow only 3 (6 < 8). N = 0 skips the test.
  if (n >= 1 && !(2 * n < nobs)) {
    throw InputError(
        {.message = std::string(keywords ? "max_unexplained=" : "--max-unexplained ") +
                    std::to_string(n) + " needs more than 2*N = " + std::to_string(2 * n) +
                    " observations, and " + input_file + " gives NOBS = " + std::to_string(nobs) +
                    (o.omit.empty() ? ""
                     : keywords     ? " after omit"
                                    : " after --omit"),
         .value = std::to_string(n),
         .option = "--max-unexplained"});
  }
}

void write_measured_data_lines(const RunOptions& o, const ProblemRecord& p, TextOut& out) {
  static const Layout kMaxUnexplained("(A,I3)");
  static const Layout kZero("(A,F8.4)");
  if (o.max_unexplained >= 1) {
    out.write(kMaxUnexplained,
              {" => Peaks that may stay unexplained (--max-unexplained):", o.max_unexplained});
  }
  if (o.zero_offset) {
    out.write(kZero, {" => Zero offset taken off every 2theta (--zero, degrees):", *o.zero_offset});
  }
  if (!o.omit.empty()) {
    std::string kept_out;
    // Listed from the marks of the record, so the numbers come out ascending and once each, in
    // whatever order they were typed.
    for (int i = 0; i < p.NOBS && i < max_obs; ++i) {
      if (p.omitted[i]) kept_out += (kept_out.empty() ? " " : ", ") + std::to_string(i + 1);
    }
    out.line(" => Observations left out of the search (--omit):" + kept_out);
  }
}

ProblemRecord searched_problem(const ProblemRecord& read, std::vector<int>& numbers,
                               Console& console) {
  numbers.clear();
  // Here `numbers` stays empty, which stands for positions that are still those of the file.
  if (count_kept(read) == read.NOBS) return read;
  ProblemRecord p = read;
  int n = 0;
  for (int i = 0; i < read.NOBS && i < max_obs; ++i) {
    if (read.omitted[i]) continue;
    // Closes the gaps. With NOBS = 5 and observation 2 omitted, slots 0 to 3 get the file's
    // observations 1, 3, 4 and 5, and `numbers` becomes {1, 3, 4, 5}, the way back from a searched
    // position to the file.
    p.obs_value[n] = read.obs_value[i];
    numbers.push_back(i + 1);
    ++n;
  }
  p.NOBS = n;
  // The marks belong to the old positions; kept, they would now strike out other peaks.
  p.omitted = {};
  // Clears the slots behind the new end, which still hold values copied from `read`.
  for (int i = n; i < max_obs; ++i) p.obs_value[i] = p.sobs[i] = p.tth_obs[i] = p.sobs_error[i] = 0;
  // Only obs_value was packed, so the derived arrays still follow the old positions until this
  // call. It needs the new NOBS and the cleared marks.
  derive_observations(p, console);
  return p;
}

std::vector<std::string> hint_lines(const ProblemRecord& read, const RunOptions& options, int nobs,
                                    const std::vector<CellHint>& hints) {
  std::vector<std::string> lines;
  for (const CellHint& h : hints) {
    // Only the first line carries the sentence that nothing explains all peaks; the later hints
    // start directly with "Without".
    const std::string lead = lines.empty() ? "No cell explains " + all_peaks(options, nobs) : "";
    const std::string cell = "the cell " + std::to_string(h.multipliers[0]) + " x " +
                             std::to_string(h.multipliers[1]) + " x " +
                             std::to_string(h.multipliers[2]);
    // The hint stores the inverse, so 0.25 is printed as 4.0. Zero would divide by zero, and a
    // very small inverse can overflow float to infinity; both are printed as "unbounded".
    const float fom = h.inv_fom > 0.0f ? 1.0f / h.inv_fom : 0.0f;
    const std::string merit =
        h.inv_fom > 0.0f && std::isfinite(fom) ? "F.O.M. " + decimals(fom, 1) : "F.O.M. unbounded";
    lines.push_back(hint_line(read, options, nobs, h.left_out, lead, cell, merit));
  }
  return lines;
}

std::vector<std::string> hint_lines(const ProblemRecord& read, const RunOptions& options, int nobs,
                                    const std::vector<KHint>& hints) {
  std::vector<std::string> lines;
  for (const KHint& h : hints) {
    const std::string lead = lines.empty() ? "No vector explains " + all_peaks(options, nobs) : "";
    const std::string k = "k = (" + decimals(h.k[0], 4) + ", " + decimals(h.k[1], 4) + ", " +
                          decimals(h.k[2], 4) + ")";
    // F is printed only when it is both marked as defined and finite, so no "inf" or "nan" reaches
    // the line.
    const std::string merit =
        h.F_defined && std::isfinite(h.F) ? "F " + decimals(h.F, 1) : "F undefined";
    lines.push_back(hint_line(read, options, nobs, h.left_out, lead, k, merit));
  }
  return lines;
}

}  // namespace magnolite
