#include "ui/qt/form_controls.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace kallowen::ui {

QFont FormFont() {
  // Asked once: every form has this font, and each question goes through
  // fontconfig's substitution rules.
  static const QString family = [] {
    const QString wanted = QStringLiteral("MS Sans Serif");
    return QFontDatabase::hasFamily(wanted) ? wanted : QStringLiteral("DejaVu Sans");
  }();
  QFont font(family);
  font.setPointSize(8);
  return font;
}

void ApplyFormLook(QWidget* form) {
  form->setFont(FormFont());
  QPalette palette = form->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  form->setPalette(palette);
  form->setAutoFillBackground(true);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& geometry,
                        const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, const QString& text) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(x, y);
  SetCaption(label, text);
  return label;
}

void SetCaption(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

void CentreOnScreen(QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The frame counts: create the native window first, so that its margins
  // are known where the platform knows them before mapping.
  window->winId();
  const QMargins frame = window->windowHandle()->frameMargins();
  const QRect outer = window->rect().marginsAdded(frame);
  const QRect work = screen->availableGeometry();
  window->move(work.center() - outer.center() + outer.topLeft());
}

}  // namespace kallowen::ui
