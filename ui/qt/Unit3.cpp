/*
 * Turns widget events into calls on the controller, which answers through the view methods that
 * fill the lists, set captions and ask the user. Build makes the controls first and connects them
 * second, since connecting looks them up by name. Handlers run inside Guarded, so an exception
 * does not pass into Qt's event loop. Long work goes to a worker thread through RunInBackground,
 * and its progress and completion come back queued to the window's thread. Closing, by whatever
 * route, first asks the controller's CanClose.
 */
#include "ui/qt/Unit3.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

#include "ui/forms/saves_form_description.h"
#include "ui/forms/tree_picture.h"
#include "ui/qt/drive_combo_box.h"
#include "ui/qt/exception_box.h"
#include "ui/qt/saves_dialogs.h"

namespace kallowen::ui {
namespace {

// The local files and folders a drag carries; none when it carries anything else.
std::vector<std::string> DroppedPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // One address that is not a local file rejects the whole drag: two files and a web link
    // together give an empty list, not two paths.
    if (!url.isLocalFile()) return {};
    paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

// The pictures' side in the tree at 96 DPI; Qt scales it with the screen.
constexpr int kPictureSide = 32;

}  // namespace

// The controller receives *this before Build has made any control, so its constructor must not
// call back into the view.
TSavesForm::TSavesForm(QWidget* parent, SavesSource& source, SavesDialogs& dialogs, std::optional<SavesTarget> target)
    : QDialog(parent), dialogs_(dialogs), controller_(*this, source, std::move(target)) {
  Build();
}

TSavesForm::TSavesForm(QWidget* parent, SavesSource& source, SavesDialogs& dialogs, DriveSource& drives,
                       std::optional<SavesTarget> chosen)
    : QDialog(parent), dialogs_(dialogs), controller_(*this, source, drives, std::move(chosen)) {
  Build();
}

void TSavesForm::Build() {
  setObjectName(ToQString(kSavesForm.name));
  setWindowTitle(ToQString(kSavesForm.caption));
  // CustomizeWindowHint drops the default title-bar hints, so each wanted button has to be named.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (kSavesForm.systemMenu) flags |= Qt::WindowSystemMenuHint;
  if (kSavesForm.maximizeButton) flags |= Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
  ApplyFormLook(this, kSavesForm);
  // Its first size is its least; larger, the list takes the room (the rows' anchors).
  setMinimumSize(kSavesForm.clientWidth, kSavesForm.clientHeight);
  resize(kSavesForm.clientWidth, kSavesForm.clientHeight);
  setSizeGripEnabled(true);
  controls_ = std::make_unique<BuiltControls>(kSavesForm, this);
  ConnectEvents();
}

// The worker's report function uses `this`, so the object must outlive the thread. Reports are
// queued and never block the worker, so waiting on the window's thread cannot deadlock with them.
TSavesForm::~TSavesForm() {
  // The window cannot close while work runs; a program ending anyway waits for it.
  if (worker_ != nullptr) worker_->wait();
}

QTreeWidget* TSavesForm::Tree() const { return Get<QTreeWidget>(kSavesTree); }

void TSavesForm::ConnectEvents() {
  for (const ControlDef& row : kSavesForm.controls) {
    if (row.handler.empty()) continue;
    // The handler's name is captured by value because the connection outlives this pass of the
    // loop.
    const auto run = Guarded([this, handler = row.handler] { controller_.Invoke(handler); });
    QObject* control = controls_->Find(row.name);
    // The control's class decides the signal: clicked, itemSelectionChanged or Chosen. A handler
    // on a control of another class would be connected to nothing.
    if (auto* button = qobject_cast<QPushButton*>(control)) connect(button, &QPushButton::clicked, this, run);
    if (auto* tree = qobject_cast<QTreeWidget*>(control)) connect(tree, &QTreeWidget::itemSelectionChanged, this, run);
    if (auto* list = qobject_cast<TDriveComboBox*>(control)) connect(list, &TDriveComboBox::Chosen, this, run);
  }
  QTreeWidget* tree = Tree();
  // Two filters are needed: key presses arrive at the tree itself, while drag and drop events
  // arrive at its viewport.
  tree->installEventFilter(this);
  tree->setAcceptDrops(true);
  tree->viewport()->setAcceptDrops(true);
  tree->viewport()->installEventFilter(this);
  tree->setIconSize(QSize(kPictureSide, kPictureSide));
  // The name takes what the other columns leave: the headers span the list.
  tree->header()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
  // Only clickable sections raise sectionClicked. Qt's own sorting is not turned on here; the
  // controller gets the column number, and ShowSortColumn sets the arrow.
  tree->header()->setSectionsClickable(true);
  connect(tree->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { Guarded([this, column] { controller_.TreeView1ColumnClick(column); })(); });
}

// Returning true ends the event here, so the tree's own key and drop handling never sees what this
// filter has dealt with.
bool TSavesForm::eventFilter(QObject* watched, QEvent* event) {
  QTreeWidget* tree = Tree();
  if (watched == tree && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    Guarded([this] { controller_.DeleteKey(); })();
    return true;
  }
  if (watched != tree->viewport()) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDropEvent is the base of both the enter and the move event, so one cast serves the two.
      // Both need an answer, as the drop is refused if the last move was ignored.
      auto* drag = static_cast<QDropEvent*>(event);
      if (controller_.AcceptsDrop() && !DroppedPaths(drag->mimeData()).empty()) {
        // Copy is forced so that the program the drag came from does not treat it as a move and
        // remove its files.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::vector<std::string> paths = DroppedPaths(drop->mimeData());
      if (paths.empty()) return true;
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // The paths are copied into the call, which happens after the drop has been accepted.
      Guarded([this, paths] { controller_.Dropped(paths); })();
      return true;
    }
    default:
      return QDialog::eventFilter(watched, event);
  }
}

// The show handler runs once, on the first showing and before the window appears. The flag is set
// ahead of the call, so a nested show from the handler would not run it again.
void TSavesForm::setVisible(bool visible) {
  if (visible && !everShown_) {
    everShown_ = true;
    Guarded([this] { controller_.Invoke(kSavesForm.showHandler); })();
  }
  QDialog::setVisible(visible);
}

void TSavesForm::reject() {
  // Esc and the close box: only while nothing runs.
  if (!controller_.CanClose()) return;
  // This is the one place that runs the close handler: Esc comes here directly, the close box
  // through closeEvent.
  Guarded([this] { controller_.Invoke(kSavesForm.closeHandler); })();
  QDialog::reject();
}

void TSavesForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceControls();
}

void TSavesForm::PlaceControls() {
  // A resize can arrive before Build has created the controls.
  if (!controls_) return;
  // Growth is measured from the form's designed size, not from the previous size: a window 100
  // pixels wider than designed gives 100 however it got there, so repeated resizing adds up no
  // error.
  const int grownWidth = width() - kSavesForm.clientWidth;
  const int grownHeight = height() - kSavesForm.clientHeight;
  for (const ControlDef& row : kSavesForm.controls) {
    QWidget* widget = controls_->Widget(row.name);
    // Rows with a parent are skipped along with non-visual ones; only controls placed directly on
    // the form are moved.
    if (widget == nullptr || !IsVisual(row.kind) || !row.parent.empty()) continue;
    const Bounds b = AnchoredBounds(row.bounds, row.anchors, grownWidth, grownHeight);
    widget->setGeometry(b.x, b.y, b.width, b.height);
  }
}

// For a visible dialog QDialog::closeEvent calls reject, which runs the close handler, so it must
// not be invoked here as well.
void TSavesForm::closeEvent(QCloseEvent* event) {
  if (!controller_.CanClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// --- TSavesFormView ----------------------------------------------------------------

void TSavesForm::SetCaption(std::string_view control, std::string_view text) {
  if (auto* label = Get<QLabel>(control)) label->setText(ToQString(text));
}

void TSavesForm::SetTitle(std::string_view text) { setWindowTitle(ToQString(text)); }

void TSavesForm::SetEnabled(std::string_view control, bool enabled) {
  if (QWidget* widget = controls_->Widget(control)) widget->setEnabled(enabled);
}

void TSavesForm::FillDrives(const std::vector<std::string>& entries, int selected) {
  auto* list = Get<TDriveComboBox>(kSavesDriveList);
  // Without this, refilling the list could reach the controller as if the user had chosen a drive.
  const QSignalBlocker quiet(list);  // raises no event
  list->clear();
  for (const std::string& entry : entries) list->addItem(ToQString(entry));
  list->setCurrentIndex(selected);
}

// The index matches the order of the entries given to FillDrives; it is -1 when nothing is
// selected.
int TSavesForm::SelectedDrive() const { return Get<TDriveComboBox>(kSavesDriveList)->currentIndex(); }

void TSavesForm::FillTree(const std::vector<TreeItem>& items) {
  QTreeWidget* tree = Tree();
  // Keeps clear and the selection changes below from calling the selection handler midway. The
  // view still repaints, as it listens to the model and not to the tree's signals.
  const QSignalBlocker quiet(tree);  // raises no event
  tree->clear();
  const auto make = [this](const TreeItem& item) {
    QStringList cells;
    for (const std::string& cell : item.cells) cells.push_back(ToQString(cell));
    auto* made = new QTreeWidgetItem(cells);
    made->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    made->setIcon(kNameColumn, PictureIcon(item.picture));
    return made;
  };
  for (const TreeItem& item : items) {
    QTreeWidgetItem* top = make(item);
    // Only one level of children is added. Each item passes to its parent and the top one to the
    // tree, whose clear deletes them at the next filling.
    for (const TreeItem& child : item.children) top->addChild(make(child));
    tree->addTopLevelItem(top);
  }
  tree->expandAll();
  // The old selection is gone after a refill; SelectItems puts one back.
  tree->clearSelection();
  tree->setCurrentItem(nullptr);
}

// A place is the top-level index and the child index, -1 standing for the top line itself: the
// second top line is {1, -1} and its third child {1, 2}. Sorting therefore puts a line before its
// own children. Where both are selected, both are returned.
std::vector<TreePlace> TSavesForm::SelectedItems() const {
  QTreeWidget* tree = Tree();
  std::vector<TreePlace> places;
  for (QTreeWidgetItem* item : tree->selectedItems()) {
    if (QTreeWidgetItem* parent = item->parent()) {
      places.push_back({tree->indexOfTopLevelItem(parent), parent->indexOfChild(item)});
    } else {
      places.push_back({tree->indexOfTopLevelItem(item), -1});
    }
  }
  // Qt gives them in the order they were selected.
  std::sort(places.begin(), places.end(),
            [](const TreePlace& a, const TreePlace& b) { return std::pair(a.item, a.child) < std::pair(b.item, b.child); });
  return places;
}

void TSavesForm::SelectItems(const std::vector<TreePlace>& places) {
  QTreeWidget* tree = Tree();
  const QSignalBlocker quiet(tree);  // raises no event
  tree->clearSelection();
  QTreeWidgetItem* first = nullptr;
  for (const TreePlace& place : places) {
    // An index out of range gives null here and in child below, so places that no longer exist are
    // passed over.
    QTreeWidgetItem* item = tree->topLevelItem(place.item);
    if (item != nullptr && place.child >= 0) item = item->child(place.child);
    if (item == nullptr) continue;
    if (first == nullptr) {
      first = item;
      // Current without touching the selection: Shift-clicks extend from it.
      tree->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
      tree->scrollToItem(item);
    }
    item->setSelected(true);
  }
}

void TSavesForm::ShowSortColumn(int column, bool descending) {
  QHeaderView* header = Tree()->header();
  header->setSortIndicatorShown(column >= 0);
  // Setting the indicator does not raise sectionClicked, so this cannot loop back into the
  // controller.
  if (column >= 0) header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QIcon TSavesForm::PictureIcon(const RgbaImage& picture) const {
  // Drawn at the screen's pixels, not stretched from 96 DPI.
  const qreal ratio = devicePixelRatioF();
  // Adding 0.5 rounds to the nearest pixel: at a ratio of 1.5 the side is 48, at 1.1 it is 35
  // (35.2). The ratio set on the pixmap below brings 48 pixels back to 32 units.
  const auto side = static_cast<std::uint32_t>(kPictureSide * ratio + 0.5);
  const RgbaImage fitted = FittedPicture(picture, side);
  QImage image(fitted.rgba.data(), static_cast<int>(fitted.width), static_cast<int>(fitted.height),
               static_cast<qsizetype>(fitted.width) * 4, QImage::Format_RGBA8888);
  QPixmap pixmap = QPixmap::fromImage(image.copy());  // the image borrows `fitted`'s bytes
  pixmap.setDevicePixelRatio(ratio);
  return QIcon(pixmap);
}

std::optional<std::string> TSavesForm::AskImageFileName() { return dialogs_.ImageFileName(this); }
std::optional<std::string> TSavesForm::AskImportSource() { return dialogs_.ImportSource(this); }
std::optional<std::string> TSavesForm::AskExportFileName(std::string_view suggested) {
  return dialogs_.ExportFileName(this, suggested);
}
std::optional<int> TSavesForm::AskCopyTarget(const std::vector<std::string>& entries) {
  return AskMenu(kCopyButton, QStringLiteral("CopyTargetMenu"), entries, false);
}
std::optional<int> TSavesForm::AskImageSize(const std::vector<std::string>& entries) {
  return AskMenu(kNewImageButton, QStringLiteral("ImageSizeMenu"), entries, true);
}
std::optional<std::string> TSavesForm::AskNewImageFileName(std::string_view suggested) {
  return dialogs_.NewImageFileName(this, suggested);
}

std::optional<int> TSavesForm::AskMenu(std::string_view buttonName, const QString& name,
                                       const std::vector<std::string>& entries, bool firstActive) {
  // The chosen action belongs to this local menu, so its number is read before the function
  // returns.
  QMenu menu(this);
  menu.setObjectName(name);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Each action carries its index in `entries`, so the answer does not depend on its text.
    menu.addAction(ToQString(entries[i]))->setData(static_cast<int>(i));
  }
  // Enter takes the default, the first entry.
  if (firstActive && !menu.actions().isEmpty()) menu.setActiveAction(menu.actions().front());
  const QPushButton* button = Get<QPushButton>(buttonName);
  // Opens at the button's lower left corner and blocks until an entry is picked or the menu is
  // dismissed, which gives null.
  const QAction* chosen = menu.exec(button->mapToGlobal(QPoint(0, button->height())));
  if (chosen == nullptr) return std::nullopt;
  return chosen->data().toInt();
}
bool TSavesForm::Confirm(std::string_view question) { return dialogs_.Confirm(this, question); }
void TSavesForm::ShowFailure(std::string_view sentence) { dialogs_.Failure(this, sentence); }

void TSavesForm::RunInBackground(std::function<void(const Report& report)> work, Report progress,
                                 std::function<void()> finished) {
  // Reports reach the window's thread queued, and only when the whole percent changes.
  auto shown = std::make_shared<std::atomic<int>>(-1);
  const Report report = [this, progress, shown](std::uint64_t done, std::uint64_t total) {
    // Whole percents, without overflowing 64 bits; an unknown total counts as done.
    const int percent = total == 0 || done >= total ? 100 : static_cast<int>(done / (total / 100 + 1));
    // The percent only decides whether to report; `progress` gets the raw figures. With a total of
    // 1000 the divisor is 11, so 500 done counts as 45, and 100 is reached only when done equals
    // the total. Starting from -1 lets the first report through even at 0.
    if (shown->exchange(percent) == percent) return;
    QMetaObject::invokeMethod(this, Guarded([progress, done, total] { progress(done, total); }),
                              Qt::QueuedConnection);
  };
  // The engine returns outcomes; anything thrown all the same is shown once the work has ended.
  auto thrown = std::make_shared<std::exception_ptr>();
  // An exception leaving the thread's function would end the program, so it is kept in `thrown`.
  // The worker writes it before ending and the window reads it after wait, so no lock is needed.
  QThread* worker = QThread::create([work = std::move(work), report, thrown] {
    try {
      work(report);
    } catch (...) {
      *thrown = std::current_exception();
    }
  });
  // Set before the start, so that the destructor can find the thread and wait for it.
  worker_ = worker;
  // Emitted by the worker as it ends: queued here after every report it sent.
  connect(worker, &QThread::finished, this, [this, worker, thrown, finished = std::move(finished)] {
    // The signal comes while the thread is still winding down; it must have stopped fully before
    // it is deleted.
    worker->wait();
    worker->deleteLater();
    // Cleared before `finished` runs, so that `finished` may start new work and its worker stays
    // recorded.
    if (worker_ == worker) worker_ = nullptr;
    if (*thrown) Guarded([thrown] { std::rethrow_exception(*thrown); })();
    // Runs after a failure too, once the exception has been shown.
    Guarded(finished)();
  });
  // Started last, so that even a worker that ends at once finds the finished signal connected.
  worker->start();
}

// Goes through closeEvent, so it is refused while work runs, like the close box.
void TSavesForm::Close() { close(); }

}  // namespace kallowen::ui
