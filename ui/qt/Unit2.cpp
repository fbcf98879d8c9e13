#include "ui/qt/Unit2.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "ui/forms/about_box_description.h"
#include "ui/qt/exception_box.h"

namespace kallowen::ui {
namespace {

// The height a plain text box gives each line of `font`: ascent, descent and
// leading, rounded up to whole pixels.
int LineHeight(const QFont& font) {
  const QFontMetricsF metrics(font);
  return static_cast<int>(std::ceil(metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading())));
}

// Fifteen lines of the form's font are a few pixels taller than the box (193
// pixels, its frame included), which would cut the last line at its bottom,
// where Windows' edit control shows it whole. The box keeps its place and
// size and the text its lines: the font steps down, a quarter point at a
// time, until every line is in sight.
void FitLinesInBox(QPlainTextEdit* memo) {
  const int room = memo->height() - 2 * memo->frameWidth();
  const int lines = memo->document()->blockCount();
  QFont font = memo->font();
  constexpr double kSmallestPoints = 6.0;
  while (lines * LineHeight(font) > room && font.pointSizeF() - 0.25 >= kSmallestPoints) {
    font.setPointSizeF(font.pointSizeF() - 0.25);
  }
  memo->setFont(font);
}

}  // namespace

TAboutBox::TAboutBox(QWidget* mainWindow, int agreeDelayMs) : QDialog(nullptr), controller_(*this), mainWindow_(mainWindow) {
  setObjectName(ToQString(kAboutBox.name));
  setWindowTitle(ToQString(kAboutBox.caption));
  // A dialog border: a title and no title-bar buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  ApplyFormLook(this, kAboutBox);
  setFixedSize(kAboutBox.clientWidth, kAboutBox.clientHeight);
  controls_ = std::make_unique<BuiltControls>(kAboutBox, this);
  if (auto* memo = Get<QPlainTextEdit>("Memo1")) FitLinesInBox(memo);

  for (const ControlDef& row : kAboutBox.controls) {
    QObject* control = controls_->Find(row.name);
    auto* button = qobject_cast<QPushButton*>(control);
    if (button != nullptr && row.modalResultOk) connect(button, &QPushButton::clicked, this, &QDialog::accept);
    if (row.handler.empty()) continue;
    const auto run = Guarded([this, handler = row.handler] { controller_.Invoke(handler); });
    if (button != nullptr) connect(button, &QPushButton::clicked, this, run);
    if (auto* timer = qobject_cast<QTimer*>(control)) {
      connect(timer, &QTimer::timeout, this, run);
      if (agreeDelayMs > 0) timer->setInterval(agreeDelayMs);
      timer->start();  // counting starts with the dialog, not with its showing
    }
  }
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::setVisible(bool visible) {
  if (visible && !isVisible()) CentreOnScreen(this);
  QDialog::setVisible(visible);
}

void TAboutBox::SetVisible(std::string_view control, bool visible) {
  if (QWidget* widget = controls_->Widget(control)) widget->setVisible(visible);
}

void TAboutBox::CloseMainWindow() {
  if (mainWindow_ != nullptr) mainWindow_->close();
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;  // there is nothing to cancel
  QDialog::keyPressEvent(event);
}

void TAboutBox::closeEvent(QCloseEvent* event) {
  // Only a window manager that offers a close box anyway sends this; the
  // dialog's own ending (done) does not.
  event->accept();
  Guarded([this] { controller_.CloseRequested(); })();
}

}  // namespace kallowen::ui
