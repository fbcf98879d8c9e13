#include "cli/device_access.h"

#include "cli/terminal.h"
#include "volume/disk_service_opener.h"

namespace kallowen::cli {

DeviceAccess::DeviceAccess(bool mayAsk)
    : replaced_(SetVolumeOpener(&DiskServiceOpener())), wasAsking_(MayAskForPassword()) {
  const bool ask = mayAsk && StdinIsTerminal();
  SetMayAskForPassword(ask);
  if (ask) SetBeforeAsking([this] { agent_.Start(); });
}

DeviceAccess::~DeviceAccess() {
  SetBeforeAsking({});
  SetMayAskForPassword(wasAsking_);
  SetVolumeOpener(replaced_);
}

}  // namespace kallowen::cli
