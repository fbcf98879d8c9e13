#pragma once

#include "ui/forms/saves_source.h"
#include "volume/access_context.h"

namespace kallowen::ui {

// The saves window's memory unit on the FATX volume engine: the medium opened
// through the program's raw volumes and `context` (the window's: through the
// system's disk service where a user may not open a drive, perhaps asking for
// a password), read shared for a listing or an export, exclusively for a
// change, and closed again before each call returns. Without a context: the
// system's own opener, nobody asked.
class VolumeSavesSource final : public SavesSource {
 public:
  explicit VolumeSavesSource(const AccessContext& context) : context_(context) {}

  SavesListing List(const SavesTarget& target) override;
  SavesResult Import(const SavesTarget& target, const std::string& archive, const SavesChoices& choices,
                     const SavesProgress& progress) override;
  SavesResult Export(const SavesTarget& target, const std::vector<SavesSelection>& what, const std::string& zipPath,
                     const SavesProgress& progress) override;
  SavesResult Delete(const SavesTarget& target, const std::vector<SavesSelection>& what,
                     const SavesProgress& progress) override;
  SavesResult Copy(const SavesTarget& from, const std::vector<SavesSelection>& what, const SavesTarget& to,
                   const SavesChoices& choices, const SavesProgress& progress) override;
  SavesResult Format(const SavesTarget& target, const SavesProgress& progress) override;
  SavesResult Repair(const SavesTarget& target) override;
  SavesResult MakeImage(const std::string& path, std::uint64_t bytes) override;

 private:
  AccessContext context_;
};

}  // namespace kallowen::ui
