// Measured-data options: checks, the lines after the echo, the problem the search gets.
#include "driver/measured_data.h"

#include "io/layout.h"
#include "io/reader.h"

namespace magnolite {

namespace {

int count_kept(const ProblemRecord& p) {
  int kept = 0;
  for (int i = 0; i < p.NOBS && i < max_obs; ++i) kept += p.omitted[i] ? 0 : 1;
  return kept;
}

std::string number_list(const std::vector<int>& numbers) {
  std::string text;
  for (const int n : numbers) text += (text.empty() ? "" : ",") + std::to_string(n);
  return text;
}

}  // namespace

void check_measured_data(const RunOptions& o, const ProblemRecord& p,
                         const std::string& input_file) {
  if (o.zero_offset && p.Idat != 1) {
    throw InputError("magnolite: --zero applies to 2theta data only, and " + input_file +
                     " gives d* (Idat = " + std::to_string(p.Idat) + ")");
  }
  for (const int n : o.omit) {
    if (n < 1 || n > p.NOBS) {
      throw InputError("magnolite: --omit " + number_list(o.omit) + ": observation " +
                       std::to_string(n) + " is not in " + input_file +
                       ", which has NOBS = " + std::to_string(p.NOBS));
    }
  }
  const int nobs = count_kept(p);
  if (!o.omit.empty() && nobs == 0) {
    throw InputError("magnolite: --omit " + number_list(o.omit) + " leaves no observation of " +
                     input_file + " to index");
  }
  const int n = o.max_unexplained;
  if (n >= 1 && !(2 * n < nobs)) {
    throw InputError("magnolite: --max-unexplained " + std::to_string(n) +
                     " needs more than 2*N = " + std::to_string(2 * n) + " observations, and " +
                     input_file + " gives NOBS = " + std::to_string(nobs) +
                     (o.omit.empty() ? "" : " after --omit"));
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
    for (int i = 0; i < p.NOBS && i < max_obs; ++i) {
      if (p.omitted[i]) kept_out += (kept_out.empty() ? " " : ", ") + std::to_string(i + 1);
    }
    out.line(" => Observations left out of the search (--omit):" + kept_out);
  }
}

ProblemRecord searched_problem(const ProblemRecord& read, std::vector<int>& numbers,
                               Console& console) {
  numbers.clear();
  if (count_kept(read) == read.NOBS) return read;
  ProblemRecord p = read;
  int n = 0;
  for (int i = 0; i < read.NOBS && i < max_obs; ++i) {
    if (read.omitted[i]) continue;
    p.obs_value[n] = read.obs_value[i];
    numbers.push_back(i + 1);
    ++n;
  }
  p.NOBS = n;
  p.omitted = {};
  for (int i = n; i < max_obs; ++i) p.obs_value[i] = p.sobs[i] = p.tth_obs[i] = p.sobs_error[i] = 0;
  derive_observations(p, console);
  return p;
}

}  // namespace magnolite
