#include "ui/forms/zip_signature.h"

#include <array>
#include <fstream>

#include "core/host_path.h"

namespace kallowen::ui {

bool StartsAsZip(const std::string& path) {
  std::ifstream file(HostPath(path), std::ios::binary);
  std::array<char, 4> head{};
  if (!file.read(head.data(), head.size())) return false;
  const bool pk = head[0] == 'P' && head[1] == 'K';
  return pk && ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

}  // namespace kallowen::ui
