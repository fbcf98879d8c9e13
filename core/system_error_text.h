#pragma once

#include <string>

#include "core/outcome.h"

namespace kallowen {

// The system's own words, as UTF-8, for the error number an outcome carries
// (strerror for an errno, FormatMessageW for a Windows error code), without a
// closing full stop or line end; "" when the outcome carries none. Front-ends
// print it as it is, on every platform.
std::string SystemErrorText(const Outcome& outcome);

}  // namespace kallowen
