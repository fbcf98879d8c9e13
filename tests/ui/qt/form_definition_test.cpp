// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt windows as built from the forms' descriptions, checked row by row
// against the tables, and what only Qt decides: the font, the look of the
// disclaimer's text, the opened drive list.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QHeaderView>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>

#include "tests/ui/qt/ui_fixtures.h"
#include "ui/forms/about_box_description.h"
#include "ui/forms/form1_description.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/Unit2.h"
#include "ui/qt/Unit3.h"
#include "ui/forms/saves_form_description.h"
#include "tests/ui/forms/fake_saves.h"
#include "ui/qt/drive_combo_box.h"

namespace kallowen::ui::testing {
namespace {

const char* QtClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return "QLabel";
    case ControlKind::Button: return "QPushButton";
    case ControlKind::StatusBar: return "QStatusBar";
    case ControlKind::PageControl: return "QTabWidget";
    case ControlKind::TabSheet: return "QWidget";
    case ControlKind::DriveComboBox: return "kallowen::ui::TDriveComboBox";
    case ControlKind::Panel: return "QFrame";
    case ControlKind::Memo: return "QPlainTextEdit";
    case ControlKind::TreeView: return "QTreeWidget";
    case ControlKind::Timer: return "QTimer";
    case ControlKind::OpenDialog:
    case ControlKind::SaveDialog: return nullptr;
  }
  return nullptr;
}

QString TextOf(const QObject* control) {
  if (auto* button = qobject_cast<const QPushButton*>(control)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* memo = qobject_cast<const QPlainTextEdit*>(control)) return memo->toPlainText();
  return {};
}

// The next control that Tab reaches from `from`.
QString NextTabStop(QWidget* from) {
  for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) != 0) return w->objectName();
  }
  return {};
}

// Each row of `def` against the widget of its name in `form`, whose client
// area is `client`; unshown, as built.
void ExpectBuiltAsDescribed(const FormDef& def, QWidget& form, const QWidget& client) {
  std::map<std::string_view, std::vector<const ControlDef*>> tabStops;
  for (const ControlDef& row : def.controls) {
    SCOPED_TRACE(row.name);
    const char* qtClass = QtClassOf(row.kind);
    auto* control = form.findChild<QObject*>(ToQString(row.name));
    if (qtClass == nullptr) {  // the file dialogs are the view's questions, not objects
      EXPECT_EQ(control, nullptr);
      continue;
    }
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->inherits(qtClass)) << control->metaObject()->className();
    if (auto* timer = qobject_cast<QTimer*>(control)) {
      EXPECT_EQ(timer->interval(), row.intervalMs);
      EXPECT_TRUE(timer->isActive());  // counting from the form's creation
      EXPECT_FALSE(timer->isSingleShot());
      EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
      continue;
    }
    auto* widget = qobject_cast<QWidget*>(control);
    const QWidget* parent = widget->parentWidget();
    if (row.kind == ControlKind::TabSheet) {
      auto* pages = form.findChild<QTabWidget*>(ToQString(row.parent));
      ASSERT_NE(pages, nullptr);
      const int index = pages->indexOf(widget);
      ASSERT_GE(index, 0);
      EXPECT_EQ(pages->tabText(index), ToQString(row.caption));
    } else {
      EXPECT_EQ(parent->objectName(), row.parent.empty() ? client.objectName() : ToQString(row.parent));
      const Bounds& b = row.bounds;
      if (row.autoSize) {
        EXPECT_EQ(widget->pos(), QPoint(b.x, b.y));  // sized to its text
      } else {
        EXPECT_EQ(widget->geometry(), QRect(b.x, b.y, b.width, b.height));
      }
      if (!row.caption.empty()) {
        EXPECT_EQ(TextOf(widget), ToQString(row.caption));
      }
    }
    if (!row.lines.empty()) {
      QStringList lines;
      for (std::string_view line : row.lines) lines.push_back(ToQString(line));
      EXPECT_EQ(TextOf(widget).split(QLatin1Char('\n')), lines);
    }
    if (row.kind != ControlKind::TabSheet) {  // a page shows when its tab is chosen
      EXPECT_EQ(widget->isHidden(), !row.visible);
    }
    EXPECT_EQ(widget->isEnabled(), row.enabled);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->isDefault(), row.isDefault);
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
      ASSERT_EQ(tree->columnCount(), static_cast<int>(row.columns.size()));
      for (std::size_t i = 0; i < row.columns.size(); ++i) {
        const int column = static_cast<int>(i);
        EXPECT_EQ(tree->headerItem()->text(column), ToQString(row.columns[i].caption));
        EXPECT_EQ(tree->columnWidth(column), row.columns[i].width);
      }
    }
    if (auto* pages = qobject_cast<QTabWidget*>(widget)) {
      EXPECT_EQ(pages->currentWidget()->objectName(), ToQString(row.activePage));
    }
    if (row.tabOrder >= 0 && widget->focusPolicy() != Qt::NoFocus) tabStops[row.parent].push_back(&row);
  }
  // Within each parent, Tab goes from one stop to the next in the described order.
  for (auto& [parent, stops] : tabStops) {
    std::sort(stops.begin(), stops.end(), [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
      // From a control that holds others, Tab goes into it first.
      if (std::any_of(def.controls.begin(), def.controls.end(),
                      [&](const ControlDef& c) { return c.parent == stops[i]->name; })) {
        continue;
      }
      auto* from = form.findChild<QWidget*>(ToQString(stops[i]->name));
      EXPECT_EQ(NextTabStop(from), ToQString(stops[i + 1]->name)) << "after " << stops[i]->name;
    }
  }
}

// The family that stands in for "MS Sans Serif" here.
QString ExpectedFontFamily() {
  for (const char* family : {"MS Sans Serif", "Liberation Sans", "Arial"}) {
    if (QFontDatabase::hasFamily(QString::fromLatin1(family))) return QString::fromLatin1(family);
  }
  return {};
}

TEST(Form1Built, EveryRowAsDescribed) {
  FixedDrives drives;
  ScriptedDialogs dialogs;
  TForm1 form(drives, dialogs, SystemAccess());
  ExpectBuiltAsDescribed(kForm1, form, *form.Client());

  // The frame's tab order: the pages, then the drive list, then the drive panel.
  EXPECT_EQ(NextTabStop(form.Get<QWidget>("Button12")), "DriveComboBox1");
  EXPECT_EQ(NextTabStop(form.Get<QWidget>("DriveComboBox1")), "Button7");

  // Top-level commands that act at once, no drop-down menus.
  auto* menu = form.Get<QMenuBar>(kForm1.menuName);
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> commands = menu->actions();
  ASSERT_EQ(commands.size(), static_cast<qsizetype>(kForm1.menu.size()));
  for (std::size_t i = 0; i < kForm1.menu.size(); ++i) {
    EXPECT_EQ(commands[static_cast<qsizetype>(i)]->objectName(), ToQString(kForm1.menu[i].name));
    EXPECT_EQ(commands[static_cast<qsizetype>(i)]->text(), ToQString(kForm1.menu[i].caption));
    EXPECT_EQ(commands[static_cast<qsizetype>(i)]->menu(), nullptr);
  }

  // The status bar's one empty panel.
  const QList<QLabel*> panels = form.Get<QStatusBar>("StatusBar1")->findChildren<QLabel*>();
  ASSERT_EQ(panels.size(), 1);
  EXPECT_EQ(panels[0]->width(), FindControl(kForm1, "StatusBar1")->panelWidth);
  EXPECT_TRUE(panels[0]->text().isEmpty());
}

TEST(Form1Built, WindowIsFixedCentredAndWithoutMaximise) {
  FixedDrives drives;
  ScriptedDialogs dialogs;
  TForm1 form(drives, dialogs, SystemAccess());
  form.show();

  EXPECT_EQ(form.windowTitle(), ToQString(kForm1.caption));
  EXPECT_EQ(form.Client()->size(), QSize(kForm1.clientWidth, kForm1.clientHeight));
  EXPECT_EQ(form.Client()->mapTo(&form, QPoint(0, 0)).y(), form.Get<QMenuBar>(kForm1.menuName)->height());
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  // The program's icon, drawn from packaging/kallowen.svg, in the title bar.
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_EQ(form.windowIcon().pixmap(QSize(32, 32)).size(), QSize(32, 32));
  EXPECT_EQ(form.frameGeometry().center(), form.screen()->availableGeometry().center());
  EXPECT_EQ(QFontInfo(form.Get<QPushButton>("Button1")->font()).family(), ExpectedFontFamily());
  EXPECT_EQ(form.font().pointSize(), kForm1.fontPoints);
  EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));

  // Shown: the hidden button stays hidden, the rest of the panel is there.
  EXPECT_FALSE(form.Get<QWidget>("Button7")->isVisible());
  EXPECT_TRUE(form.Get<QWidget>("Button11")->isVisible());
}

TEST(AboutBoxBuilt, EveryRowAsDescribedAndNoTitleBarButtons) {
  TAboutBox box(nullptr);
  ExpectBuiltAsDescribed(kAboutBox, box, box);

  EXPECT_EQ(box.windowTitle(), ToQString(kAboutBox.caption));
  EXPECT_EQ(box.minimumSize(), QSize(kAboutBox.clientWidth, kAboutBox.clientHeight));
  EXPECT_EQ(box.maximumSize(), QSize(kAboutBox.clientWidth, kAboutBox.clientHeight));
  const Qt::WindowFlags flags = box.windowFlags();
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));

  auto* memo = box.Get<QPlainTextEdit>("Memo1");
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(AboutBoxBuilt, TheFifteenLinesFitWithoutWrappingOrScrolling) {
  if (ExpectedFontFamily().isEmpty()) GTEST_SKIP() << "neither MS Sans Serif, Liberation Sans nor Arial is installed";
  TAboutBox box(nullptr);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  auto* memo = box.Get<QPlainTextEdit>("Memo1");
  EXPECT_EQ(QFontInfo(memo->font()).family(), ExpectedFontFamily());

  int visualLines = 0;
  for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
    SCOPED_TRACE(block.text().toStdString());
    EXPECT_EQ(block.layout()->lineCount(), 1);  // no line wraps
    visualLines += block.layout()->lineCount();
  }
  EXPECT_EQ(visualLines, static_cast<int>(std::size(kDisclaimerLines)));

  // The last line shows whole, with the first line at the top: fifteen lines
  // of the form's font are a few pixels taller than the box, so the box sets
  // them a little smaller.
  QTextCursor end(memo->document());
  end.movePosition(QTextCursor::End);
  const QRect last = memo->cursorRect(end);
  EXPECT_LE(last.bottom() + 1, memo->viewport()->height()) << "the last line is cut at the bottom";
  EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
  EXPECT_FALSE(memo->verticalScrollBar()->isVisible());
}

TEST(SavesFormBuilt, EveryRowAsDescribedAtItsLeastSizeWithACloseAndAMaximizeBox) {
  FakeSavesSource source;
  ScriptedSavesDialogs dialogs;
  TSavesForm form(nullptr, source, dialogs, std::nullopt);
  ExpectBuiltAsDescribed(kSavesForm, form, form);

  EXPECT_EQ(form.windowTitle(), ToQString(kSavesForm.caption));
  EXPECT_EQ(form.size(), QSize(kSavesForm.clientWidth, kSavesForm.clientHeight));
  EXPECT_EQ(form.minimumSize(), form.size());
  EXPECT_GT(form.maximumSize().width(), form.width());
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(QFontInfo(form.Get<QPushButton>("Button1")->font()).family(), ExpectedFontFamily());
  EXPECT_EQ(NextTabStop(form.Get<QWidget>("Button6")), "ComboBox1");
  EXPECT_EQ(NextTabStop(form.Get<QWidget>("ComboBox1")), "TreeView1");  // round again
}

// A larger window: the list takes the room, the drive list and the line grow
// with it, the buttons keep to their column on the right, Close to the corner.
TEST(SavesFormBuilt, ALargerWindowGivesTheRoomToTheList) {
  FakeSavesSource source;
  ScriptedSavesDialogs dialogs;
  TSavesForm form(nullptr, source, dialogs, std::nullopt);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  constexpr int kWider = 300, kTaller = 200;
  form.resize(kSavesForm.clientWidth + kWider, kSavesForm.clientHeight + kTaller);
  QCoreApplication::processEvents();
  const auto placed = [&](std::string_view name) { return form.Get<QWidget>(name)->geometry(); };
  const auto first = [](std::string_view name) {
    const Bounds& b = FindControl(kSavesForm, name)->bounds;
    return QRect(b.x, b.y, b.width, b.height);
  };
  EXPECT_EQ(placed(kSavesTree), first(kSavesTree).adjusted(0, 0, kWider, kTaller));
  EXPECT_EQ(placed(kSavesDriveList), first(kSavesDriveList).adjusted(0, 0, kWider, 0));
  EXPECT_EQ(placed(kSavesLine), first(kSavesLine).adjusted(0, kTaller, kWider, kTaller));
  for (std::string_view button : kSavesButtons) {
    const int down = button == kCloseButton ? kTaller : 0;
    EXPECT_EQ(placed(button), first(button).translated(kWider, down)) << button;
  }
  form.resize(kSavesForm.clientWidth, kSavesForm.clientHeight);
  QCoreApplication::processEvents();
  EXPECT_EQ(placed(kSavesTree), first(kSavesTree));
}

// Each button's caption, and the longest texts the list shows, fit in the
// form's font: at 96 DPI and at 144, where everything is half as large again.
TEST(SavesFormBuilt, CaptionsAndColumnsFitAt96And144Dpi) {
  if (ExpectedFontFamily().isEmpty()) GTEST_SKIP() << "neither MS Sans Serif, Liberation Sans nor Arial is installed";
  for (const double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    QFont font = FormFont(kSavesForm);
    font.setPointSizeF(font.pointSizeF() * scale);
    const QFontMetrics metrics(font);
    for (const ControlDef& row : kSavesForm.controls) {
      if (row.kind != ControlKind::Button) continue;
      constexpr int kMargins = 2 * 6;  // a push button's frame and padding
      EXPECT_LE(metrics.horizontalAdvance(ToQString(row.caption)) + kMargins, row.bounds.width * scale) << row.name;
    }
    const ControlDef* tree = FindControl(kSavesForm, kSavesTree);
    const char* widest[] = {"Racing Game Of The Year", "999.9 MiB", "2026-12-31 23:59"};
    for (std::size_t i = 1; i < tree->columns.size(); ++i) {
      constexpr int kCellMargins = 2 * 4;
      EXPECT_LE(metrics.horizontalAdvance(QString::fromLatin1(widest[i])) + kCellMargins,
                tree->columns[i].width * scale)
          << tree->columns[i].caption;
    }
  }
}

TEST(DriveListBuilt, OpenedListIsAsWideAsItsWidestEntry) {
  FixedDrives drives;
  Drive longest = MakeDrive('f', "/nonexistent", "sdb");
  longest.text = "f: sdb  7.5 GiB  SanDisk Cruzer Blade With A Rather Long Model Name";
  drives.list = {{MakeDrive('c', "/nonexistent", "sda"), longest}, 0};
  ScriptedDialogs dialogs;
  TForm1 form(drives, dialogs, SystemAccess());
  form.show();
  auto* list = form.Get<TDriveComboBox>(kDriveList);
  EXPECT_EQ(list->width(), FindControl(kForm1, kDriveList)->bounds.width);  // the box keeps its width

  list->showPopup();
  QAbstractItemView* opened = list->view();
  const int text = opened->fontMetrics().horizontalAdvance(QString::fromStdString(longest.text));
  EXPECT_GT(text, list->width());
  EXPECT_GE(opened->viewport()->width(), text);
  list->hidePopup();
}

}  // namespace
}  // namespace kallowen::ui::testing
