// The pieces every plot of the report is drawn with: a linear scale, text, lines, rectangles and
// axes with ticks, written as SVG elements.
#pragma once

#include <string>
#include <string_view>

namespace magnolite::svg {

// Position along an axis: value -> pixel, linear.
struct Scale {
  double v0, v1, p0, p1;
  double operator()(double v) const { return p0 + (v - v0) / (v1 - v0) * (p1 - p0); }
};

std::string num(double x);  // a pixel coordinate, one decimal

// Decimals that write the ticks `step` apart without loss (at most 6).
int decimals_for(double step);

void text(std::string& s, double x, double y, std::string_view anchor, std::string_view body,
          std::string_view cls = "");
void line(std::string& s, double x1, double y1, double x2, double y2, std::string_view cls);
void rect(std::string& s, double x, double y, double w, double h, std::string_view fill_or_class,
          bool is_class);

// Bottom axis with ticks and a title.
void x_axis(std::string& s, const Scale& sx, double y, std::string_view title);
// Left axis with ticks and a rotated title.
void y_axis(std::string& s, const Scale& sy, double x, std::string_view title);

std::string svg_open(int width, int height, std::string_view label);

}  // namespace magnolite::svg
