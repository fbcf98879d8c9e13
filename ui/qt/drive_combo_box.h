#pragma once

#include <QComboBox>

#include "volume/drive_list.h"

namespace kallowen::ui {

// The drive list: a drop-down over the entries of a drive list. The box keeps
// the form's width and cuts long entries; Qt opens the list as wide as its
// widest entry. Chosen is raised for every choice the user makes,
// also of the entry already selected; the controller tells the two apart.
class TDriveComboBox final : public QComboBox {
  Q_OBJECT

 public:
  explicit TDriveComboBox(QWidget* parent = nullptr);

  // Replaces the entries with the list's and selects its initial drive,
  // raising nothing.
  void Fill(const DriveList& list);

 signals:
  void Chosen();
};

}  // namespace kallowen::ui
