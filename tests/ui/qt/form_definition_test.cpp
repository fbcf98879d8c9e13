// The two forms as they are defined: names, kinds, places, sizes, captions,
// tab order and window settings.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "tests/ui/qt/ui_fixtures.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/Unit2.h"
#include "ui/qt/drive_combo_box.h"

namespace kallowen::ui::testing {
namespace {

struct Control {
  const char* name;
  const char* kind;    // Qt class
  const char* parent;  // object name of the widget it sits in
  QRect geometry;      // an empty size: a label, which sizes itself to its text
  const char* text;
};

QString TextOf(const QWidget* widget) {
  if (auto* button = qobject_cast<const QPushButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  return {};
}

void ExpectControls(const QWidget& form, const std::vector<Control>& controls) {
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto* widget = form.findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->inherits(c.kind)) << widget->metaObject()->className();
    ASSERT_NE(widget->parentWidget(), nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), c.parent);
    if (c.geometry.isEmpty()) {
      EXPECT_EQ(widget->pos(), c.geometry.topLeft());
    } else {
      EXPECT_EQ(widget->geometry(), c.geometry);
    }
    if (c.text != nullptr) {
      EXPECT_EQ(TextOf(widget).toStdString(), c.text);
    }
  }
}

// The next control that Tab reaches from `from`.
QString NextTabStop(QWidget* from) {
  for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) != 0) return w->objectName();
  }
  return {};
}

void ExpectTabOrder(QWidget& form, const std::vector<const char*>& names) {
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    auto* widget = form.findChild<QWidget*>(QString::fromLatin1(names[i]));
    ASSERT_NE(widget, nullptr) << names[i];
    EXPECT_EQ(NextTabStop(widget).toStdString(), names[i + 1]) << "after " << names[i];
  }
}

QString ExpectedFontFamily() {
  return QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif")) ? QStringLiteral("MS Sans Serif")
                                                                    : QStringLiteral("DejaVu Sans");
}

TEST(Form1Definition, ControlsSitWhereTheFormPutsThem) {
  FixedDrives drives;
  ScriptedDialogs dialogs;
  TForm1 form(drives, dialogs);
  ExpectControls(form, {
      {"Label1", "QLabel", "Client", {8, 40, 0, 0}, "Label1"},
      {"StatusBar1", "QStatusBar", "Client", {0, 261, 419, 19}, nullptr},
      {"PageControl1", "QTabWidget", "Client", {232, 0, 187, 261}, nullptr},
      {"Button1", "QPushButton", "TabSheet1", {16, 16, 137, 25}, "Open 32 MB image"},
      {"Button2", "QPushButton", "TabSheet1", {16, 48, 137, 25}, "Save 64 MB image"},
      {"Button3", "QPushButton", "TabSheet1", {16, 80, 137, 25}, "Save 128 MB image"},
      {"Button4", "QPushButton", "TabSheet1", {16, 112, 137, 25}, "Save 256 MB image"},
      {"Button5", "QPushButton", "TabSheet1", {16, 176, 75, 25}, "Close"},
      {"Button6", "QPushButton", "TabSheet2", {16, 48, 137, 25}, "Write to 32 MB Stick"},
      {"Button8", "QPushButton", "TabSheet2", {16, 80, 137, 25}, "Write to 64 MB Stick"},
      {"Button9", "QPushButton", "TabSheet2", {16, 112, 137, 25}, "Write to 128 MB Stick"},
      {"Button10", "QPushButton", "TabSheet2", {16, 144, 137, 25}, "Write to 256 MB Stick"},
      {"Button12", "QPushButton", "TabSheet2", {16, 16, 137, 25}, "Open 32 MB image"},
      {"DriveComboBox1", "kallowen::ui::TDriveComboBox", "Client", {8, 16, 185, 19}, nullptr},
      {"Panel1", "QFrame", "Client", {8, 64, 185, 185}, nullptr},
      {"Label2", "QLabel", "Panel1", {8, 16, 0, 0}, "Label2"},
      {"Label3", "QLabel", "Panel1", {8, 32, 0, 0}, "Label3"},
      {"Label4", "QLabel", "Panel1", {8, 48, 0, 0}, "Label4"},
      {"Label5", "QLabel", "Panel1", {8, 64, 0, 0}, "Label5"},
      {"Label6", "QLabel", "Panel1", {8, 80, 0, 0}, "Label6"},
      {"Button7", "QPushButton", "Panel1", {8, 120, 161, 25}, "Read the first bytes"},
      {"Button11", "QPushButton", "Panel1", {48, 144, 75, 25}, "Close"},
  });

  EXPECT_EQ(form.PageControl1->count(), 2);
  EXPECT_EQ(form.PageControl1->tabText(0), "Rawconvert");
  EXPECT_EQ(form.PageControl1->tabText(1), "Flash Write");
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet2);

  // Two top-level commands that act at once, no drop-down menus.
  const QList<QAction*> commands = form.MainMenu1->actions();
  ASSERT_EQ(commands.size(), 2);
  EXPECT_EQ(commands[0], form.Exit1);
  EXPECT_EQ(commands[0]->text(), "Exit");
  EXPECT_EQ(commands[1], form.Info1);
  EXPECT_EQ(commands[1]->text(), "Info");
  for (QAction* command : commands) EXPECT_EQ(command->menu(), nullptr);

  // One empty panel, 50 wide.
  const QList<QLabel*> panels = form.StatusBar1->findChildren<QLabel*>();
  ASSERT_EQ(panels.size(), 1);
  EXPECT_EQ(panels[0]->width(), 50);
  EXPECT_TRUE(panels[0]->text().isEmpty());

  ExpectTabOrder(form, {"Button1", "Button2", "Button3", "Button4", "Button5"});
  ExpectTabOrder(form, {"Button6", "Button8", "Button9", "Button10", "Button12"});
  ExpectTabOrder(form, {"DriveComboBox1", "Button7", "Button11"});
}

TEST(Form1Definition, WindowIsFixedCentredAndWithoutMaximise) {
  FixedDrives drives;
  ScriptedDialogs dialogs;
  TForm1 form(drives, dialogs);
  form.show();

  EXPECT_EQ(form.windowTitle(), "Kallowen Sarnvik limited Edition");
  EXPECT_EQ(form.Client->size(), QSize(419, 280));
  EXPECT_EQ(form.Client->mapTo(&form, QPoint(0, 0)).y(), form.MainMenu1->height());
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form.frameGeometry().center(), form.screen()->availableGeometry().center());
  EXPECT_EQ(QFontInfo(form.Button1->font()).family(), ExpectedFontFamily());
  EXPECT_EQ(form.font().pointSize(), 8);
  EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));

  // Shown: the hidden button stays hidden, the rest of the panel is there.
  EXPECT_FALSE(form.Button7->isVisible());
  EXPECT_TRUE(form.Button11->isVisible());
}

TEST(AboutBoxDefinition, DisclaimerButtonsAndTimer) {
  TAboutBox box(nullptr);
  ExpectControls(box, {
      {"OKButton", "QPushButton", "AboutBox", {72, 216, 75, 25}, "AGREE"},
      {"Memo1", "QPlainTextEdit", "AboutBox", {8, 8, 297, 193}, nullptr},
      {"Button1", "QPushButton", "AboutBox", {160, 216, 75, 25}, "NO"},
  });
  ExpectTabOrder(box, {"OKButton", "Memo1", "Button1"});

  const QStringList expected{
      "Welcome to Kallowen ",
      "(Limited Edition)",
      "",
      "By using the Kallowen Limited Edition",
      "software you agree that team Tovrel, Dunmarrow their ",
      "affiliates, agents and/or representative are not responsible ",
      "for any damages,data loss or use/misuse of this software",
      "",
      "Proudly Presentet by Dunmarrow ",
      "www.example.com",
      "",
      "Keep an eye out for future Hardware and Software ",
      "releases!",
      "",
      "Click OK to Agree With These Terms X to Cancel",
  };
  EXPECT_EQ(box.Memo1->toPlainText().split('\n'), expected);
  EXPECT_FALSE(box.Memo1->isReadOnly());
  EXPECT_EQ(box.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(box.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);  // the text is taller
  EXPECT_EQ(box.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  EXPECT_EQ(box.windowTitle(), "Kallowen Sarnvik Edition");
  EXPECT_EQ(box.minimumSize(), QSize(320, 255));
  EXPECT_EQ(box.maximumSize(), QSize(320, 255));
  const Qt::WindowFlags flags = box.windowFlags();
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
  EXPECT_EQ(QFontInfo(box.Memo1->font()).family(), ExpectedFontFamily());

  // "AGREE" is the default button and hidden until the first tick, which comes
  // from a precise 5000 ms timer that counts from the dialog's creation.
  EXPECT_TRUE(box.OKButton->isDefault());
  EXPECT_TRUE(box.OKButton->isHidden());
  EXPECT_TRUE(box.Timer1->isActive());
  EXPECT_EQ(box.Timer1->interval(), 5000);
  EXPECT_EQ(box.Timer1->timerType(), Qt::PreciseTimer);
  EXPECT_FALSE(box.Timer1->isSingleShot());
}

}  // namespace
}  // namespace kallowen::ui::testing
