#include "core/zip/zip_file.h"

namespace kallowen::zip {

Outcome FileSource::Open(const std::string& path) {
  if (Outcome open = file_.Open(path, "rb"); !open.ok()) return open;
  if (file_.StreamKind(sizeBytes_) != StdioFile::Kind::Regular) {
    return Outcome::Failure(Status::NotAByteStream, path);
  }
  return Outcome::Success();
}

}  // namespace kallowen::zip
