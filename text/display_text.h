// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kallowen {

// Text that comes from the system (models, file-system labels) may hold any
// bytes. For showing it, control characters (C0, DEL and C1) and bytes that
// are not UTF-8 become a visible "\xHH" per byte; valid UTF-8 stays as it is.
// A terminal or a list box then shows what is there instead of obeying it.
std::string EscapeForDisplay(std::string_view text);

// The length of the valid UTF-8 sequence at `text[at]` (1 to 4), or 0 where
// the bytes there are not one (a stray, overlong or truncated sequence, a
// surrogate, or a code point beyond U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

}  // namespace kallowen
