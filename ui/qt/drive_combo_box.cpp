#include "ui/qt/drive_combo_box.h"

#include <QSignalBlocker>

namespace kallowen::ui {

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  // `activated` is the user's choice, also of the entry already selected.
  connect(this, &QComboBox::activated, this, [this] { emit Chosen(); });
}

void TDriveComboBox::Fill(const DriveList& list) {
  const QSignalBlocker quiet(this);
  clear();
  for (const kallowen::Drive& drive : list.drives) addItem(QString::fromStdString(drive.text));
  setCurrentIndex(list.initial);
}

}  // namespace kallowen::ui
