#include "ui/qt/form_builder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStringList>
#include <QTabWidget>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "ui/qt/drive_combo_box.h"

namespace kallowen::ui {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont FormFont(const FormDef& form) {
  // The family is looked up once per name: each question goes through
  // fontconfig's substitution rules.
  static QHash<QString, QString> chosen;
  const QString wanted = ToQString(form.fontName);
  if (!chosen.contains(wanted)) {
    QString family;
    for (const QString& candidate : {wanted, QStringLiteral("Liberation Sans"), QStringLiteral("Arial")}) {
      if (QFontDatabase::hasFamily(candidate)) {
        family = candidate;
        break;
      }
    }
    chosen.insert(wanted, family);
  }
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  if (!chosen.value(wanted).isEmpty()) font.setFamily(chosen.value(wanted));
  font.setPointSize(form.fontPoints);
  return font;
}

void ApplyFormLook(QWidget* form, const FormDef& def) {
  form->setFont(FormFont(def));
  QPalette palette = form->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  form->setPalette(palette);
  form->setAutoFillBackground(true);
}

void SetLabelText(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

BuiltControls::BuiltControls(const FormDef& form, QWidget* client) {
  for (const ControlDef& row : form.controls) {
    QWidget* parent = row.parent.empty() ? client : Widget(row.parent);
    QObject* made = Make(row, parent);
    if (made == nullptr) continue;  // the file dialogs: the view asks for them
    made->setObjectName(ToQString(row.name));
    controls_.insert(made->objectName(), made);
    auto* widget = qobject_cast<QWidget*>(made);
    if (widget == nullptr) continue;
    if (row.kind != ControlKind::TabSheet) {
      const Bounds& b = row.bounds;
      widget->setGeometry(b.x, b.y, b.width, b.height);
    }
    if (row.autoSize) widget->adjustSize();
    if (!row.visible) widget->hide();
    widget->setEnabled(row.enabled);
  }
  for (const ControlDef& row : form.controls) {
    if (row.kind == ControlKind::PageControl && !row.activePage.empty()) {
      qobject_cast<QTabWidget*>(Widget(row.name))->setCurrentWidget(Widget(row.activePage));
    }
  }
  QWidget* last = nullptr;
  ChainTabOrder(form, {}, last);
}

QWidget* BuiltControls::Widget(std::string_view name) const { return qobject_cast<QWidget*>(Find(name)); }

QObject* BuiltControls::Make(const ControlDef& row, QWidget* parent) {
  const QString caption = ToQString(row.caption);
  switch (row.kind) {
    case ControlKind::Label:
      return new QLabel(caption, parent);
    case ControlKind::Button: {
      auto* button = new QPushButton(caption, parent);
      // Enter presses the focused button, as on Windows; a form's default
      // button is pressed by Enter anywhere, while it is visible.
      button->setAutoDefault(true);
      button->setDefault(row.isDefault);
      return button;
    }
    case ControlKind::StatusBar: {
      auto* bar = new QStatusBar(parent);
      bar->setSizeGripEnabled(false);
      auto* panel = new QLabel(bar);  // the one panel, never written
      panel->setObjectName(ToQString(row.name) + QStringLiteral("Panel0"));
      panel->setFixedWidth(row.panelWidth);
      panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      bar->addWidget(panel);
      return bar;
    }
    case ControlKind::PageControl:
      return new QTabWidget(parent);
    case ControlKind::TabSheet: {
      auto* page = new QWidget;
      qobject_cast<QTabWidget*>(parent)->addTab(page, caption);
      return page;
    }
    case ControlKind::DriveComboBox:
      return new TDriveComboBox(parent);
    case ControlKind::Panel: {
      auto* panel = new QFrame(parent);
      panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
      return panel;
    }
    case ControlKind::Memo: {
      auto* memo = new QPlainTextEdit(parent);
      memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      memo->setTabChangesFocus(true);  // Tab moves on; Enter starts a new line
      // A thin frame and no margin, so the text area is nearly the box: the
      // widest line needs 286 of its 295 pixels, and fifteen 13-pixel lines
      // are 195 pixels, a little more than the box is high (on Windows too,
      // where half the last line shows; here the most of it that can).
      memo->setFrameStyle(QFrame::Box | QFrame::Plain);
      memo->document()->setDocumentMargin(0);
      QStringList lines;
      for (std::string_view line : row.lines) lines.push_back(ToQString(line));
      memo->setPlainText(lines.join(QLatin1Char('\n')));
      return memo;
    }
    case ControlKind::Timer: {
      auto* timer = new QTimer(parent);
      // Precise: a coarse timer may fire up to 5 % early, and the delay is the point.
      timer->setTimerType(Qt::PreciseTimer);
      timer->setInterval(row.intervalMs);
      return timer;
    }
    case ControlKind::TreeView: {
      auto* tree = new QTreeWidget(parent);
      QStringList headings;
      for (const ColumnDef& column : row.columns) headings.push_back(ToQString(column.caption));
      tree->setHeaderLabels(headings);
      for (std::size_t i = 0; i < row.columns.size(); ++i) {
        tree->setColumnWidth(static_cast<int>(i), row.columns[i].width);
      }
      tree->header()->setStretchLastSection(false);
      tree->header()->setSectionsMovable(false);
      tree->setSelectionMode(QAbstractItemView::ExtendedSelection);  // Ctrl- and Shift-clicks, Ctrl+A
      tree->setAllColumnsShowFocus(true);
      tree->setUniformRowHeights(true);
      tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      return tree;
    }
    case ControlKind::OpenDialog:
    case ControlKind::SaveDialog:
      return nullptr;
  }
  return nullptr;
}

void BuiltControls::ChainTabOrder(const FormDef& form, std::string_view parent, QWidget*& last) {
  std::vector<const ControlDef*> stops;
  for (const ControlDef& row : form.controls) {
    if (row.parent == parent && row.tabOrder >= 0) stops.push_back(&row);
  }
  std::sort(stops.begin(), stops.end(), [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
  for (const ControlDef* row : stops) {
    QWidget* widget = Widget(row->name);
    if (widget != nullptr && widget->focusPolicy() != Qt::NoFocus) {
      if (last != nullptr) QWidget::setTabOrder(last, widget);
      last = widget;
    }
    ChainTabOrder(form, row->name, last);  // then what it holds
  }
}

QMenuBar* BuildMenu(const FormDef& form, QWidget* parent) {
  if (form.menu.empty()) return nullptr;
  auto* bar = new QMenuBar(parent);
  bar->setObjectName(ToQString(form.menuName));
  for (const MenuItemDef& item : form.menu) {
    QAction* action = bar->addAction(ToQString(item.caption));
    action->setObjectName(ToQString(item.name));
  }
  return bar;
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
