// A small deterministic generator for generated test problems (the standard distributions
// differ between libraries; std::mt19937 itself does not).
#pragma once

#include <cstdint>
#include <random>

namespace magnolite::testing {

class Gen {
 public:
  explicit Gen(std::uint32_t seed) : rng_(seed) {}
  double uniform() { return static_cast<double>(rng_()) / 4294967296.0; }
  float uniform(float lo, float hi) { return lo + static_cast<float>(uniform()) * (hi - lo); }
  int below(int n) { return static_cast<int>(uniform() * n); }
  bool chance(double p) { return uniform() < p; }

 private:
  std::mt19937 rng_;
};

}  // namespace magnolite::testing
