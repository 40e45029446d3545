// The R map: the smallest R per cell, at a bounded resolution, whatever the grid's size.
#include "ksearch/scan/r_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

namespace magnolite {
namespace {

// Points on a grid far larger than the map in x and z: the cells widen, and every cell must
// still hold the smallest R of the points that fall in it.
TEST(RMap, HoldsTheSmallestRPerCellAfterWidening) {
  const std::int64_t nx = 1499, ny = 37, nz = 100000;
  RMap map;
  std::mt19937_64 rng(11);
  struct Point {
    std::int64_t ix, iy, iz;
    float r;
  };
  std::vector<Point> points;
  for (std::int64_t ix = 0; ix <= nx; ix += 3) {  // x ascending, as the scan goes
    for (int n = 0; n < 20; ++n) {
      const Point p{ix, static_cast<std::int64_t>(rng() % (ny + 1)),
                    static_cast<std::int64_t>(rng() % (nz + 1)),
                    static_cast<float>(rng() % 100000) / 1000.0f};
      points.push_back(p);
      map.add(p.ix, p.iy, p.iz, p.r);
    }
  }
  map.fit(nx, ny, nz);
  EXPECT_EQ(map.width(1), 1);
  EXPECT_LT(nx / map.width(0), RMap::max_cells);
  EXPECT_GE(nx / (map.width(0) / 2), RMap::max_cells);  // not wider than needed
  EXPECT_LT(nz / map.width(2), RMap::max_cells);
  EXPECT_EQ(map.n_added(), static_cast<std::int64_t>(points.size()));

  std::map<std::tuple<int, int, int>, float> expect;  // (plane, cu, cv) -> smallest R
  auto keep = [&](int plane, std::int64_t cu, std::int64_t cv, float r) {
    auto key = std::make_tuple(plane, static_cast<int>(cu), static_cast<int>(cv));
    auto it = expect.find(key);
    if (it == expect.end() || r < it->second) expect[key] = r;
  };
  for (const Point& p : points) {
    const std::int64_t cx = p.ix / map.width(0), cy = p.iy / map.width(1), cz = p.iz / map.width(2);
    keep(0, cx, cy, p.r);
    keep(1, cx, cz, p.r);
    keep(2, cy, cz, p.r);
  }
  const int axes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  int filled = 0;
  for (int plane = 0; plane < 3; ++plane) {
    for (int cu = 0; cu < RMap::max_cells; ++cu) {
      for (int cv = 0; cv < RMap::max_cells; ++cv) {
        const float got = map.at(axes[plane][0], axes[plane][1], cu, cv);
        auto it = expect.find(std::make_tuple(plane, cu, cv));
        if (it == expect.end()) {
          ASSERT_EQ(got, RMap::none) << plane << " " << cu << " " << cv;
        } else {
          ASSERT_EQ(got, it->second) << plane << " " << cu << " " << cv;
          ++filled;
        }
      }
    }
  }
  EXPECT_EQ(filled, static_cast<int>(expect.size()));
}

TEST(RMap, SmallGridKeepsOneCellPerPoint) {
  RMap map;
  map.add(0, 0, 0, 5.0f);
  map.add(0, 0, 1, 3.0f);  // same (x, y) cell: the smaller R stays
  map.add(20, 20, 20, 0.5f);
  map.fit(20, 20, 20);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(map.width(a), 1);
  EXPECT_EQ(map.at(0, 1, 0, 0), 3.0f);
  EXPECT_EQ(map.at(0, 2, 0, 0), 5.0f);
  EXPECT_EQ(map.at(0, 2, 0, 1), 3.0f);
  EXPECT_EQ(map.at(1, 2, 20, 20), 0.5f);
  EXPECT_EQ(map.at(0, 1, 10, 10), RMap::none);
  EXPECT_EQ(map.at(0, 1, -1, 0), RMap::none);
  EXPECT_EQ(map.at(0, 1, RMap::max_cells, 0), RMap::none);
}

}  // namespace
}  // namespace magnolite
