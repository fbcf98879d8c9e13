/*
 * Defers starting the terminal agent until the opener runs its callback.
 */
#include "cli/device_access.h"

#include "cli/terminal.h"

namespace kallowen::cli {

DeviceAccess::DeviceAccess(bool mayAsk)
    : opener_([this] { agent_.Start(); }), mayAsk_(mayAsk && StdinIsTerminal()) {}

}  // namespace kallowen::cli
