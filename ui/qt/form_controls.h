#pragma once

#include <QRect>
#include <QString>

class QFont;
class QLabel;
class QPushButton;
class QWidget;

namespace kallowen::ui {

// The forms' font: "MS Sans Serif" at 8 points, or DejaVu Sans at 8 points
// where that font is not installed.
QFont FormFont();

// The look every form shares: its font and a button-face background.
void ApplyFormLook(QWidget* form);

// Controls placed at fixed pixel positions, as the forms define them. The
// object name is the control's name, so it can be found by name.
QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& geometry,
                        const QString& caption);
QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, const QString& text);

// Sets a label's text and sizes the label to it, as an auto-sizing label does.
void SetCaption(QLabel* label, const QString& text);

// Places a window, frame included, in the middle of the screen's work area.
void CentreOnScreen(QWidget* window);

}  // namespace kallowen::ui
