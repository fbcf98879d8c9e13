#pragma once

#include <string>

namespace kallowen {

// The Windows raw volume path of a drive letter: backslash, backslash, full stop,
// backslash, the letter, colon ("\\.\f:"). The letter is used as it comes.
std::string MakeVolumePath(char letter);

}  // namespace kallowen
