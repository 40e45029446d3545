// Names of the pattern's units.
#include "pattern/pattern.h"

namespace magnolite {

std::string_view x_unit_name(XUnit unit) {
  switch (unit) {
    case XUnit::two_theta:
      return "2theta (deg)";
    case XUnit::tof:
      return "TOF (us)";
    case XUnit::d_spacing:
      return "d (A)";
  }
  return "?";
}

}  // namespace magnolite
