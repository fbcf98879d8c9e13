/*
 * Only the first four bytes are read; IsZipHead judges them.
 */
#include "ui/forms/zip_signature.h"

#include <array>
#include <fstream>

#include "core/host_path.h"
#include "core/image_kind.h"

namespace kallowen::ui {

bool StartsAsZip(const std::string& path) {
  std::ifstream file(HostPath(path), std::ios::binary);
  std::array<std::uint8_t, 4> head{};
  // A file shorter than four bytes fails here too.
  if (!file.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
  return IsZipHead(head);
}

}  // namespace kallowen::ui
