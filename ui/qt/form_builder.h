#pragma once

#include <QHash>
#include <QString>
#include <string_view>

#include "ui/forms/form_description.h"

class QFont;
class QLabel;
class QMenuBar;
class QObject;
class QWidget;

namespace kallowen::ui {

QString ToQString(std::string_view text);

// Qt's stand-in for a form's font: the font itself where installed, else
// Liberation Sans, which has the widths of Arial and so nearly those of
// "MS Sans Serif", else Arial, else the system's sans serif. Same size in points.
QFont FormFont(const FormDef& form);

// The look every form shares: its font and a button-face background.
void ApplyFormLook(QWidget* form, const FormDef& def);

// The controls of a form, made from its description: each row becomes a
// widget (a QTimer for a timer) whose object name is the control's name, in
// the parent its row names; `client` stands for the form's client area. Tab
// order follows the rows' tab orders, parents before what they hold. Events
// are not connected: the view wires them to its controller.
class BuiltControls {
 public:
  BuiltControls(const FormDef& form, QWidget* client);

  QObject* Find(std::string_view name) const { return controls_.value(ToQString(name)); }
  QWidget* Widget(std::string_view name) const;

 private:
  QObject* Make(const ControlDef& row, QWidget* parent);
  void ChainTabOrder(const FormDef& form, std::string_view parent, QWidget*& last);

  QHash<QString, QObject*> controls_;
};

// The menu bar with the form's top-level commands, each a QAction named as
// its item; nothing when the form has no menu.
QMenuBar* BuildMenu(const FormDef& form, QWidget* parent);

// Sets a label's text and sizes the label to it, as an auto-sizing label does.
void SetLabelText(QLabel* label, const QString& text);

// Places a window, frame included, in the middle of the screen's work area.
void CentreOnScreen(QWidget* window);

}  // namespace kallowen::ui
