// PLACEHOLDER: replaced by the real free-format reader.
#include "input/free_format.h"
namespace magnolite {
ReadResult read_free(std::string_view, std::span<const FreeField>) { return {ReadStatus::too_few, 0, {}}; }
ReadResult read_free_lines(const std::function<bool(std::string&)>&, std::span<const FreeField>) { return {ReadStatus::too_few, 0, {}}; }
}  // namespace magnolite
