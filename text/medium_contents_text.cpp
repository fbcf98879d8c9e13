// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/medium_contents_text.h"

#include "text/format_size.h"

namespace kallowen {
namespace {

std::string Counted(std::uint32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "2 games and 3 saves (and 1 other entry)" from a root listing, else (or
// with no game) what the check's walk reached: "3 files and 2 folders".
std::string UnitCounts(const MediumContents& contents) {
  if (!contents.listed || contents.games == 0) {  // no game to name: what the walk reached
    return Counted(contents.files, "file", "files") + " and " + Counted(contents.folders, "folder", "folders");
  }
  std::string held = Counted(contents.games, "game", "games") + " and " + Counted(contents.saves, "save", "saves");
  if (contents.otherEntries > 0) {
    held += " (and " + Counted(contents.otherEntries, "other entry", "other entries") + ")";
  }
  return held;
}

std::string Foreign(const ForeignFormat& foreign) {
  if (foreign.ambiguous) return "the signatures of more than one file system";
  const char* what = foreign.kind == ForeignFormat::Kind::PartitionTable ? " partition table" : " file system";
  const bool vowel = !foreign.type.empty() && std::string("AEIOUaeiou").find(foreign.type[0]) != std::string::npos;
  // "an MBR", "an NTFS", "an ext4": the letters as read aloud.
  const bool readAsLetters = foreign.type == "MBR" || foreign.type == "NTFS";
  return std::string(vowel || readAsLetters ? "an " : "a ") + foreign.type + what;
}

}  // namespace

std::string ContentsText(const MediumContents& contents) {
  switch (contents.kind) {
    case MediumKind::Empty:
      return "nothing yet";
    case MediumKind::Zeros:
      return contents.wholeRead ? "only zeros" : "only zeros where read (its start and samples of the rest)";
    case MediumKind::BlankUnit:
      return "a blank memory unit";
    case MediumKind::Unit:
      return "a memory unit with " + UnitCounts(contents);
    case MediumKind::DamagedUnit:
      if (!contents.listed && contents.files == 0 && contents.folders == 0) return "a damaged memory unit";
      return "a damaged memory unit with " + UnitCounts(contents);
    case MediumKind::ConsoleDisk:
      return "a console hard disk";
    case MediumKind::Foreign:
      return contents.foreign ? Foreign(*contents.foreign) : "another file system";
    case MediumKind::Zip:
      return "a ZIP archive";
    case MediumKind::Qcow2:
      return "a qcow2 disk image";
    case MediumKind::OtherData:
      // A drive's size says nothing of what it holds: where its data starts does.
      if (!contents.wholeRead) return "other data (bytes that are not 0 from byte " + std::to_string(contents.firstNonZero) + ")";
      return FormatSize(contents.storedBytes) + " of other data";
  }
  return "other data";
}

bool FormatLosesNothing(const MediumContents& contents) {
  return contents.kind == MediumKind::Empty || contents.kind == MediumKind::BlankUnit ||
         (contents.kind == MediumKind::Zeros && contents.wholeRead);
}

}  // namespace kallowen
