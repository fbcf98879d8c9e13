#include "ui/qt/drive_combo_box.h"

#include <QAbstractItemView>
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

void TDriveComboBox::showPopup() {
  // Wide enough for the widest entry, its frame and a scroll bar should one appear.
  QAbstractItemView* list = view();
  const int widest = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                     list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  list->setMinimumWidth(std::max(width(), widest));
  QComboBox::showPopup();
}

}  // namespace kallowen::ui
