#pragma once

#include <QComboBox>

#include "volume/drive_list.h"

namespace kallowen::ui {

// The drive list: a drop-down over a snapshot of the engine's drive list. Each
// entry's text begins with the drive letter in lower case and a colon. Change
// is raised when a drive with another letter than the current one is chosen;
// choosing the current drive again raises nothing.
class TDriveComboBox final : public QComboBox {
  Q_OBJECT

 public:
  explicit TDriveComboBox(QWidget* parent = nullptr);

  // Replaces the entries with `list` and selects its initial drive. That
  // selection raises Change once, even when the list is empty, so whoever
  // listens learns the state of the first drive (or that there is none).
  void Fill(const DriveList& list);

  // The letter of the selected drive; 0 when none is selected.
  char Drive() const { return drive_; }

  // The listed drive with `letter`, as it was when the list was filled.
  const kallowen::Drive* Find(char letter) const { return list_.Find(letter); }

 signals:
  void Change();

 private:
  void Choose(int index);

  DriveList list_;
  char drive_ = 0;
};

}  // namespace kallowen::ui
