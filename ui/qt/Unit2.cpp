#include "ui/qt/Unit2.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "ui/qt/exception_box.h"
#include "ui/qt/form_controls.h"

namespace kallowen::ui {
namespace {

// The disclaimer, line by line; trailing blanks are part of the text.
QString DisclaimerText() {
  return QStringList{
      QStringLiteral("Welcome to Kallowen "),
      QStringLiteral("(Limited Edition)"),
      QString(),
      QStringLiteral("By using the Kallowen Limited Edition"),
      QStringLiteral("software you agree that team Tovrel, Dunmarrow their "),
      QStringLiteral("affiliates, agents and/or representative are not responsible "),
      QStringLiteral("for any damages,data loss or use/misuse of this software"),
      QString(),
      QStringLiteral("Proudly Presentet by Dunmarrow "),
      QStringLiteral("www.example.com"),
      QString(),
      QStringLiteral("Keep an eye out for future Hardware and Software "),
      QStringLiteral("releases!"),
      QString(),
      QStringLiteral("Click OK to Agree With These Terms X to Cancel"),
  }.join(QLatin1Char('\n'));
}

}  // namespace

TAboutBox::TAboutBox(QWidget* mainWindow) : QDialog(nullptr), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("Kallowen Sarnvik Edition"));
  // A dialog border with a title and no title-bar buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  ApplyFormLook(this);
  setFixedSize(kClientWidth, kClientHeight);

  OKButton = MakeButton(this, "OKButton", {72, 216, 75, 25}, QStringLiteral("AGREE"));
  OKButton->setDefault(true);
  OKButton->hide();

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(8, 8, 297, 193);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The fifteen lines, three of them wrapped, are taller than the box in an
  // 8-point font; a scroll bar shows that there is more below.
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setTabChangesFocus(true);  // Tab moves on; Enter starts a new line
  Memo1->setPlainText(DisclaimerText());

  Button1 = MakeButton(this, "Button1", {160, 216, 75, 25}, QStringLiteral("NO"));

  setTabOrder(OKButton, Memo1);
  setTabOrder(Memo1, Button1);

  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));

  // Counting starts with the dialog, not with its showing. A precise timer:
  // a coarse one may fire up to 5 % early, and the delay is the point.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(kAgreeDelayMs);
  connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
  Timer1->start();
}

void TAboutBox::setVisible(bool visible) {
  if (visible && !isVisible()) CentreOnScreen(this);
  QDialog::setVisible(visible);
}

// Keeps running: later ticks change nothing.
void TAboutBox::Timer1Timer() { OKButton->setVisible(true); }

void TAboutBox::Button1Click() {
  if (mainWindow_ != nullptr) mainWindow_->close();
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;  // there is nothing to cancel
  QDialog::keyPressEvent(event);
}

void TAboutBox::closeEvent(QCloseEvent* event) {
  // Only a window manager that offers a close box anyway sends this; the
  // dialog's own ending (done) does not. Closing it means "NO".
  event->accept();
  try {
    Button1Click();
  } catch (...) {
    HandleException();
  }
}

}  // namespace kallowen::ui
