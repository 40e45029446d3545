// The reflection table of a cell: every (h, k, l) of one half of reciprocal space with S <= smax.
#pragma once

#include <array>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "geometry/cell_metrics.h"

namespace magnolite {

constexpr int max_ref = 50000;  // reflections per table

// Leaves new elements of trivial types uninitialised. A table is written before it is read, so
// its memory need not be cleared: its pages are then touched only as far as it is filled, which
// keeps setting up a table cheap when it holds a few hundred reflections.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Entries 0 .. NRef-1 are valid, in generation order (not sorted by S); entries beyond are
// undefined. The arrays are allocated once, at full capacity, and rebuilt in place by every genh.
struct ReflectionTable {
  int NRef = 0;
  std::vector<float, UninitializedAllocator<float>> ref_s;  // S in 1/angstrom
  std::vector<std::array<int, 3>, UninitializedAllocator<std::array<int, 3>>> ref_hkl;  // h, k, l
  std::array<int, 3> hkl_max{};  // H(max), K(max), L(max) of the last generation

  ReflectionTable() : ref_s(max_ref), ref_hkl(max_ref) {}
};

// Index limits of a box that holds every reflection with S <= smax: the larger of
// 1 + trunc(smax sin / a*) and floor(smax a) along each axis. Capped at max_index_limit.
constexpr int max_index_limit = 1 << 20;
std::array<int, 3> index_limits(const CellMetrics& m, float smax);

// The loops of one generation: h from h_min to h_max, k, then l.
struct IndexRanges {
  int h_min, h_max, k_min, k_max, l_min, l_max;
};

// 2 gives k >= 0, 3 gives k >= 0 and l >= 0, any other value only h >= 0.
inline IndexRanges index_ranges(const std::array<int, 3>& lim, int ind) {
  switch (ind) {
    case 2:
      return {0, lim[0], 0, lim[1], -lim[2], lim[2]};
    case 3:
      return {0, lim[0], 0, lim[1], 0, lim[2]};
    default:
      return {0, lim[0], -lim[1], lim[1], -lim[2], lim[2]};
  }
}

// For h = 0 only one triple of each pair +-(0, k, l) is kept, and (0, 0, 0) is dropped.
inline bool kept(int h, int k, int l) { return h != 0 || l > 0 || (l == 0 && k > 0); }

// Fills `table` with the reflections of the cell whose metric is `m`, up to S = smax. `ind` picks
// the index domain: 2 gives k >= 0, 3 gives k >= 0 and l >= 0, any other value only h >= 0. For
// h = 0 one triple of each pair +-(0, k, l) is kept. Generation stops silently at max_ref entries.
void genh(const CellMetrics& m, float smax, int ind, ReflectionTable& table);

// The same table built by the plain loops: qval and a comparison with smax for every triple.
// genh skips the square root of triples beyond smax; both give identical tables.
void genh_literal(const CellMetrics& m, float smax, int ind, ReflectionTable& table);

}  // namespace magnolite
