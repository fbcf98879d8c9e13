#include "ui/qt/drive_combo_box.h"

namespace kallowen::ui {

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  // `activated` is the user's choice, also of the entry already selected.
  connect(this, &QComboBox::activated, this, &TDriveComboBox::Choose);
}

void TDriveComboBox::Fill(const DriveList& list) {
  list_ = list;
  {
    const QSignalBlocker quiet(this);
    clear();
    for (const kallowen::Drive& drive : list_.drives) addItem(QString::fromStdString(drive.text));
    setCurrentIndex(list_.initial);
  }
  const int index = currentIndex();
  drive_ = index >= 0 ? list_.drives[static_cast<std::size_t>(index)].letter : 0;
  emit Change();
}

void TDriveComboBox::Choose(int index) {
  if (index < 0 || index >= static_cast<int>(list_.drives.size())) return;
  const char letter = list_.drives[static_cast<std::size_t>(index)].letter;
  if (letter == drive_) return;
  drive_ = letter;
  emit Change();
}

}  // namespace kallowen::ui
