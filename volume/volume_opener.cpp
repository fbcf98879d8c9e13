/*
 * Builds the context that uses the system's opener and never asks.
 */
#include "volume/volume_opener.h"

namespace kallowen {

AccessContext SystemAccess() { return AccessContext{SystemVolumeOpener(), false}; }

}  // namespace kallowen
