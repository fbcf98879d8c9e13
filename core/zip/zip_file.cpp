/*
 * Opens the file, then records its length; a failed open leaves sizeBytes_ as it was.
 */
#include "core/zip/zip_file.h"

namespace kallowen::zip {

Outcome FileSource::Open(const std::string& path, bool followLink) {
  if (Outcome open = file_.OpenRegular(path, followLink); !open.ok()) return open;
  file_.StreamKind(sizeBytes_);
  return Outcome::Success();
}

}  // namespace kallowen::zip
