#include "volume/volume_path.h"

namespace kallowen {

std::string MakeVolumePath(char letter) {
  std::string path = "\\\\.\\H:";
  path[4] = letter;  // the template's own letter never reaches a path
  return path;
}

}  // namespace kallowen
