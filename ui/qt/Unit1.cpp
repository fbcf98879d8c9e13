#include "ui/qt/Unit1.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "ui/forms/form1_description.h"
#include "ui/qt/Unit2.h"
#include "ui/qt/drive_combo_box.h"
#include "ui/qt/exception_box.h"
#include "ui/qt/file_dialogs.h"

namespace kallowen::ui {

TForm1::TForm1(DriveSource& drives, FileDialogs& dialogs, const AccessContext& context, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), controller_(*this, drives, context) {
  setObjectName(ToQString(kForm1.name));
  setWindowTitle(ToQString(kForm1.caption));
  // A single fixed border: the user cannot resize it; the title-bar buttons the form asks for.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (kForm1.systemMenu) flags |= Qt::WindowSystemMenuHint;
  if (kForm1.minimizeButton) flags |= Qt::WindowMinimizeButtonHint;
  if (kForm1.maximizeButton) flags |= Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
  ApplyFormLook(this, kForm1);

  menu_ = BuildMenu(kForm1, this);
  setMenuBar(menu_);
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("Client"));
  client_->setFixedSize(kForm1.clientWidth, kForm1.clientHeight);
  setCentralWidget(client_);
  controls_ = std::make_unique<BuiltControls>(kForm1, client_);
  ConnectEvents();
  SetSavesWindow({});

  setFixedSize(kForm1.clientWidth, menu_->sizeHint().height() + kForm1.clientHeight);
}

TForm1::~TForm1() = default;

void TForm1::ConnectEvents() {
  // Qt's event loop cannot carry an exception through its frames: every
  // handler is entered guarded, and what escapes it shows in a message box.
  const auto run = [this](std::string_view handler) {
    return Guarded([this, handler] { controller_.Invoke(handler); });
  };
  for (const ControlDef& row : kForm1.controls) {
    if (row.handler.empty()) continue;
    QObject* control = controls_->Find(row.name);
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      connect(button, &QPushButton::clicked, this, run(row.handler));
    } else if (auto* list = qobject_cast<TDriveComboBox*>(control)) {
      // The drive list raises its change only for another letter.
      connect(list, &TDriveComboBox::Chosen, this, Guarded([this] { controller_.DriveChosen(); }));
    }
  }
  for (const MenuItemDef& item : kForm1.menu) {
    connect(Get<QAction>(item.name), &QAction::triggered, this, run(item.handler));
  }
}

void TForm1::setVisible(bool visible) {
  if (visible && !isVisible()) {
    // The first probe and the disclaimer run before the window is mapped,
    // so the disclaimer is the first window on the screen.
    Guarded([this] { controller_.Showing(); })();
    if (controller_.Closed()) return;  // "NO" in the disclaimer: never displayed
    if (!everShown_) {
      everShown_ = true;
      CentreOnScreen(this);
    }
  }
  QMainWindow::setVisible(visible);
}

void TForm1::closeEvent(QCloseEvent* event) {
  Guarded([this] { controller_.Invoke(kForm1.closeHandler); })();
  event->accept();
  emit Closed();
}

// --- TForm1View ------------------------------------------------------------------

void TForm1::SetCaption(std::string_view control, std::string_view text) {
  if (auto* label = Get<QLabel>(control)) SetLabelText(label, ToQString(text));
}

void TForm1::SetEnabled(std::string_view control, bool enabled) {
  if (QWidget* widget = controls_->Widget(control)) widget->setEnabled(enabled);
}

void TForm1::FillDriveList(const DriveList& list) { Get<TDriveComboBox>(kDriveList)->Fill(list); }

char TForm1::SelectedDriveLetter() const {
  const QString text = Get<TDriveComboBox>(kDriveList)->currentText();
  return text.isEmpty() ? char{0} : text.at(0).toLatin1();
}

std::optional<std::string> TForm1::AskOpenFileName() { return dialogs_.OpenFileName(this); }
std::optional<std::string> TForm1::AskSaveFileName() { return dialogs_.SaveFileName(this); }

void TForm1::ShowAboutBoxModal() {
  if (AboutBox != nullptr) AboutBox->exec();
}

void TForm1::SetSavesWindow(SavesWindow savesWindow) {
  savesWindow_ = std::move(savesWindow);
  Get<QAction>("Saves1")->setVisible(static_cast<bool>(savesWindow_));
}

void TForm1::ShowSavesFormModal(const Drive* drive) {
  if (savesWindow_) savesWindow_(this, drive);
}

void TForm1::Close() { close(); }

}  // namespace kallowen::ui
