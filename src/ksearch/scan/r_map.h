// The smallest R-factor over the k grid, gathered during the scan at a bounded resolution.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace magnolite {

// Grid indices are grouped into cells of `width` indices along each axis; the width of an axis
// doubles (neighbouring cells merged, keeping the smaller R) whenever an index would need more
// than max_cells cells. Three planes are kept, (x,y), (x,z) and (y,z), each holding the smallest
// R over the third axis, so that whichever axes the grid spans can be drawn. The memory is fixed:
// 3 x max_cells^2 floats, whatever the size of the grid.
class RMap {
 public:
  static constexpr int max_cells = 200;                                  // per side
  static constexpr float none = std::numeric_limits<float>::infinity();  // no accepted point

  RMap();

  // One accepted grid point.
  void add(std::int64_t ix, std::int64_t iy, std::int64_t iz, float r);

  // After the scan: widens the cells so that indices 0 .. nstep fit along each axis.
  void fit(std::int64_t nstep_x, std::int64_t nstep_y, std::int64_t nstep_z);

  std::int64_t width(int axis) const { return width_[axis]; }
  // Smallest R of the points whose cells along axes u < v are cu and cv (over every cell of the
  // third axis); `none` when no point there was accepted.
  float at(int u, int v, int cu, int cv) const;
  std::int64_t n_added() const { return n_added_; }

 private:
  static int plane_of(int u, int v) { return u + v - 1; }  // (0,1)->0, (0,2)->1, (1,2)->2
  void widen(int axis);

  std::array<std::int64_t, 3> width_{1, 1, 1};
  std::array<std::vector<float>, 3> planes_;
  std::int64_t n_added_ = 0;
};

}  // namespace magnolite
