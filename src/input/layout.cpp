// PLACEHOLDER: replaced by the real layout writer.
#include "input/layout.h"
#include <stdexcept>
namespace magnolite {
// Defined ahead of the defaulted members below, since a std::unique_ptr can delete only a complete
// type.
struct Layout::Impl {};
// Throws for any notation, so no object built here reaches the empty append and line.
Layout::Layout(std::string_view) { throw std::logic_error("layout writer not built yet"); }
Layout::~Layout() = default;
Layout::Layout(Layout&&) noexcept = default;
Layout& Layout::operator=(Layout&&) noexcept = default;
void Layout::append(std::string&, std::span<const LayoutValue>) const {}
std::string Layout::line(std::span<const LayoutValue>) const { return {}; }
}  // namespace magnolite
