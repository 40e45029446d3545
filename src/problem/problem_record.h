// The one shared record of an indexing problem, filled by the observation reader.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace magnolite {

constexpr int max_obs = 40;               // observations
constexpr std::size_t title_length = 80;  // columns of the title, blank-padded

// Integers are 32-bit, reals 32-bit floats; angles in degrees, lengths in angstroms, S and its
// tolerance in reciprocal angstroms. Every field is zero at start except the k ranges (0 to 1).
struct ProblemRecord {
  std::string title;  // title_length columns, blank-padded
  int NOBS = 0;
  float tolerance = 0;  // degrees 2theta when Idat = 1, 1/angstrom of S otherwise
  int Nsol = 0;
  int Idat = 0;                 // 1: 2theta in degrees, 2: d* in 1/angstrom
  int Ind = 0;                  // index domain of the reflection generation
  int Kvt = 0;                  // 0: multiple-cell search, 1: propagation-vector search
  std::array<float, 6> cell{};  // a, b, c, alpha, beta, gamma
  float wavelength = 0;

  std::array<float, max_obs> obs_value{};   // as read, file order
  std::array<float, max_obs> sobs{};        // S = 2 sin(theta)/lambda = 1/d
  std::array<float, max_obs> tth_obs{};     // 2theta, degrees (less the zero offset)
  std::array<float, max_obs> sobs_error{};  // tolerance of sobs
  float expected_max_r = 0;                 // percent
  float smax = 0;                           // largest S of generated reflections

  // Measured data (options of the run, not records of the file)
  std::optional<float> zero_offset;     // degrees 2theta, subtracted from each 2theta (Idat 1)
  std::array<bool, max_obs> omitted{};  // left out of the search (--omit), echoed as read
  // A solution may leave this many observations without a calculated position within their
  // tolerance (--max-unexplained); each counts as fitted at exactly its tolerance.
  int max_unexplained = 0;

  // Multiple-cell search
  int IaMax = 0, IbMax = 0, IcMax = 0;
  int n_cell_trials = 0;
  int crystal_system = 0;  // the M2 code as read: crystal_system_of() (problem/record_fields.h)
  std::array<float, 6> cell_min{};
  std::array<float, 6> cell_max{};

  // Propagation-vector search
  int lattice = 0;  // the K1 code as read: centring_of() (problem/record_fields.h)
  int harmonic_index = 0;
  int k_axis = 0;  // 1, 2, 3: k parallel to a*, b*, c*
  int kx_eq_ky = 0, kz_zero = 0, ky_eq_kz = 0, kx_zero = 0, kx_eq_kz = 0, ky_zero = 0;
  int k_ranges_given = 0;
  float Kxmin = 0, Kxmax = 1, Kymin = 0, Kymax = 1, Kzmin = 0, Kzmax = 1;
  int ndiv_x = 0, ndiv_y = 0, ndiv_z = 0;
  float r_max = 0;  // percent

  bool operator==(const ProblemRecord&) const = default;
};

}  // namespace magnolite
