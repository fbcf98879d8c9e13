#include "volume/geometry.h"

namespace kallowen {

std::optional<DiskGeometry> QueryGeometry(const std::string&) { return std::nullopt; }

}  // namespace kallowen
