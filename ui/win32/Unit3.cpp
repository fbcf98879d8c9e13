#include "ui/win32/Unit3.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <utility>

#include "ui/forms/saves_form_description.h"
#include "ui/forms/tree_picture.h"
#include "ui/win32/exception_box.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/saves_dialogs.h"
#include "ui/win32/file_dialogs.h"
#include "ui/win32/wide_text.h"

namespace kallowen::win32 {
namespace {

// Posted by the worker: lParam owns a std::function<void()> to run here.
constexpr UINT kWorkReport = kFirstViewMessage;
// Posted by the worker as its last message: the work has returned.
constexpr UINT kWorkEnded = kFirstViewMessage + 1;

constexpr UINT_PTR kListSubclass = 1;
// The pictures' side at 96 DPI. A row is as high as its picture, and a save
// is indented under its game by one picture's width.
constexpr int kPictureSideAt96 = 32;

// The states `mask` names of a row, the selected and focused ones by default; -1: of every row.
void SetRowState(HWND list, int row, UINT state, UINT mask = LVIS_SELECTED | LVIS_FOCUSED) {
  LVITEMW item{};
  item.stateMask = mask;
  item.state = state;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::wstring DroppedPath(HDROP drop, UINT index) {
  const UINT length = DragQueryFileW(drop, index, nullptr, 0);
  std::wstring path(length + 1, L'\0');
  DragQueryFileW(drop, index, path.data(), length + 1);
  path.resize(length);
  return path;
}

}  // namespace

TSavesForm::TSavesForm(ui::SavesSource& source, SavesDialogs& dialogs, std::optional<ui::SavesTarget> target,
                       const FormOptions& options)
    : dialogs_(dialogs),
      controller_(*this, source, std::move(target)),
      window_(ui::kSavesForm, Events(), options) {
  Build();
}

TSavesForm::TSavesForm(ui::SavesSource& source, SavesDialogs& dialogs, ui::DriveSource& drives,
                       std::optional<ui::SavesTarget> chosen, const FormOptions& options)
    : dialogs_(dialogs),
      controller_(*this, source, drives, std::move(chosen)),
      window_(ui::kSavesForm, Events(), options) {
  Build();
}

void TSavesForm::Build() {
  HWND list = List();
  if (list == nullptr) return;
  // Sizes stand right-aligned, as figures do.
  LVCOLUMNW size{};
  size.mask = LVCF_FMT;
  size.fmt = LVCFMT_RIGHT;
  SendMessageW(list, LVM_SETCOLUMNW, ui::kSizeColumn, reinterpret_cast<LPARAM>(&size));
  const int side = window_.Scale()(kPictureSideAt96);
  pictures_ = ImageList_Create(side, side, ILC_COLOR32, 8, 8);
  const auto previous = SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(pictures_));
  if (previous != 0) ImageList_Destroy(reinterpret_cast<HIMAGELIST>(previous));
  FitColumns();
  SetWindowSubclass(list, &TSavesForm::ListProc, kListSubclass, reinterpret_cast<DWORD_PTR>(this));
  DragAcceptFiles(list, TRUE);
}

TSavesForm::~TSavesForm() {
  // The window cannot close while work runs; a program ending anyway waits for it.
  if (worker_.joinable()) worker_.join();
  if (HWND list = List()) RemoveWindowSubclass(list, &TSavesForm::ListProc, kListSubclass);
}

FormEvents TSavesForm::Events() {
  FormEvents events;
  events.control = [this](const ui::ControlDef& control) { OnControl(control); };
  events.closeRequested = [this] { OnCloseRequested(); };
  events.escapePressed = [this] { OnCloseRequested(); };  // a dialog: Esc closes it, as the close box does
  events.viewMessage = [this](UINT message, WPARAM, LPARAM lParam) { OnViewMessage(message, lParam); };
  events.notified = [this](const NMHDR& notice) { OnNotify(notice); };
  events.resized = [this] { FitColumns(); };
  events.drivesChanged = [this] { controller_.DrivesChanged(); };  // the name's column takes the list's new width
  return events;
}

HWND TSavesForm::List() const { return window_.Control(ui::kSavesTree); }

void TSavesForm::OnNotify(const NMHDR& notice) {
  if (notice.code != static_cast<UINT>(LVN_COLUMNCLICK) || notice.hwndFrom != List()) return;
  controller_.TreeView1ColumnClick(reinterpret_cast<const NMLISTVIEW&>(notice).iSubItem);
}

void TSavesForm::FitColumns() {
  // The name takes what the other columns leave, so the headers span the list
  // whether or not a scroll bar takes some of it.
  HWND list = List();
  RECT client{};
  if (list == nullptr || !GetClientRect(list, &client)) return;
  int others = 0;
  const auto& columns = ui::saves_form_rows::kColumns;
  for (std::size_t i = 1; i < std::size(columns); ++i) {
    others += static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0));
  }
  const int minimum = window_.Scale()(columns[ui::kNameColumn].width) / 2;
  SendMessageW(list, LVM_SETCOLUMNWIDTH, ui::kNameColumn, std::max<LONG>(minimum, client.right - others));
}

int TSavesForm::AddPicture(const RgbaImage& picture) {
  const int side = window_.Scale()(kPictureSideAt96);
  const RgbaImage fitted = ui::FittedPicture(picture, static_cast<std::uint32_t>(side));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = -side;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return -1;
  // Laid over the list's own colour and opaque: how an image list draws alpha varies.
  const COLORREF ground = GetSysColor(COLOR_WINDOW);
  const int groundRgb[3] = {GetRValue(ground), GetGValue(ground), GetBValue(ground)};
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t texel = 0; texel < static_cast<std::size_t>(side) * static_cast<std::size_t>(side); ++texel) {
    const std::uint8_t* in = &fitted.rgba[texel * 4];
    const int alpha = in[3];
    for (int c = 0; c < 3; ++c) {
      out[texel * 4 + static_cast<std::size_t>(2 - c)] =  // stored B, G, R
          static_cast<std::uint8_t>((in[c] * alpha + groundRgb[c] * (255 - alpha)) / 255);
    }
    out[texel * 4 + 3] = 0xFF;
  }
  const int index = ImageList_Add(pictures_, bitmap, nullptr);
  DeleteObject(bitmap);
  return index;
}

void TSavesForm::OnControl(const ui::ControlDef& control) {
  if (control.kind == ui::ControlKind::TreeView && filling_) return;
  if (!control.handler.empty()) controller_.Invoke(control.handler);
}

void TSavesForm::OnCloseRequested() {
  // The close box, Alt+F4, Esc and "Close": only while nothing runs.
  if (!controller_.CanClose()) return;
  controller_.Invoke(ui::kSavesForm.closeHandler);
  closed_ = true;
}

void TSavesForm::ShowModal(HWND owner) {
  HWND form = window_.Handle();
  if (form == nullptr) return;
  closed_ = false;
  controller_.Invoke(ui::kSavesForm.showHandler);
  if (owner != nullptr) EnableWindow(owner, FALSE);
  window_.CentreOnScreen();
  ShowWindow(form, SW_SHOW);
  SetForegroundWindow(form);
  SetFocus(GetNextDlgTabItem(form, nullptr, FALSE));  // the first control Tab reaches

  RunMessageLoop([this] { return (closed_ && !controller_.Busy()) || window_.Handle() == nullptr; });

  // The owner first, or Windows activates some other program's window.
  if (owner != nullptr && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (window_.Handle() != nullptr) ShowWindow(window_.Handle(), SW_HIDE);
}

LRESULT CALLBACK TSavesForm::ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR self) {
  auto* form = reinterpret_cast<TSavesForm*>(self);
  // Nothing may be thrown through the system's frames: what escapes shows in the error message box.
  try {
    if (message == WM_KEYDOWN && wParam == VK_DELETE) {
      form->controller_.DeleteKey();
      return 0;
    }
    if (message == WM_KEYDOWN && wParam == 'A' && GetKeyState(VK_CONTROL) < 0) {
      // The list has no Ctrl+A of its own. One change event, not one per row.
      form->filling_ = true;
      SetRowState(list, -1, LVIS_SELECTED, LVIS_SELECTED);
      form->filling_ = false;
      form->controller_.TreeView1Change();
      return 0;
    }
    if (message == WM_DROPFILES) {
      form->OnDrop(wParam);
      return 0;
    }
  } catch (...) {
    ShowExceptionBox(form->window_.Handle());
    return 0;
  }
  return DefSubclassProc(list, message, wParam, lParam);
}

void TSavesForm::OnDrop(WPARAM dropped) {
  auto drop = reinterpret_cast<HDROP>(dropped);
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  bool usable = true;
  for (UINT i = 0; i < count && usable; ++i) {
    const std::optional<std::string> path = ChosenPath(window_.Handle(), DroppedPath(drop, i));
    if (path) paths.push_back(*path);
    usable = path.has_value();
  }
  DragFinish(drop);
  if (!usable) return;  // refused, and said so
  controller_.Dropped(paths);  // ignored while work runs or where no unit is open
}

// --- TSavesFormView ----------------------------------------------------------------

void TSavesForm::SetCaption(std::string_view control, std::string_view text) { window_.SetText(control, text); }

void TSavesForm::SetTitle(std::string_view text) {
  if (window_.Handle() != nullptr) SetWindowTextW(window_.Handle(), Widen(text).c_str());
}

void TSavesForm::SetEnabled(std::string_view control, bool enabled) {
  // A button disabled while it has the focus leaves the window without one:
  // it goes on to the next control Tab reaches (while work runs, the list).
  HWND hwnd = window_.Control(control);
  const bool hadFocus = hwnd != nullptr && GetFocus() == hwnd;
  window_.SetEnabled(control, enabled);
  if (hadFocus && !enabled) SetFocus(GetNextDlgTabItem(window_.Handle(), hwnd, FALSE));
}

void TSavesForm::FillDrives(const std::vector<std::string>& entries, int selected) {
  HWND combo = window_.Control(ui::kSavesDriveList);
  if (combo == nullptr) return;
  // Messages from the program raise no CBN_SELCHANGE: no event.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::string& entry : entries) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(entry).c_str()));
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

int TSavesForm::SelectedDrive() const {
  HWND combo = window_.Control(ui::kSavesDriveList);
  const LRESULT index = combo != nullptr ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

void TSavesForm::FillTree(const std::vector<ui::TreeItem>& items) {
  HWND list = List();
  if (list == nullptr) return;
  filling_ = true;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  places_.clear();
  ImageList_RemoveAll(pictures_);
  const auto add = [&](const ui::TreeItem& item, ui::TreePlace place) {
    std::wstring text = item.cells.empty() ? std::wstring() : Widen(item.cells[0]);
    LVITEMW row{};
    row.mask = LVIF_TEXT | LVIF_INDENT | LVIF_IMAGE;
    row.iItem = static_cast<int>(places_.size());
    row.pszText = text.data();
    row.iImage = AddPicture(item.picture);
    row.iIndent = place.child >= 0 ? 1 : 0;  // in pictures' widths
    const auto at = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
    for (std::size_t cell = 1; cell < item.cells.size(); ++cell) {
      std::wstring sub = Widen(item.cells[cell]);
      LVITEMW subItem{};
      subItem.iSubItem = static_cast<int>(cell);
      subItem.pszText = sub.data();
      SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&subItem));
    }
    places_.push_back(place);
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    add(items[i], {static_cast<int>(i), -1});
    for (std::size_t j = 0; j < items[i].children.size(); ++j) {
      add(items[i].children[j], {static_cast<int>(i), static_cast<int>(j)});
    }
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  FitColumns();
  InvalidateRect(list, nullptr, TRUE);
  filling_ = false;
}

void TSavesForm::SelectItems(const std::vector<ui::TreePlace>& places) {
  HWND list = List();
  if (list == nullptr) return;
  filling_ = true;  // raises no event
  SetRowState(list, -1, 0);
  bool first = true;
  for (const ui::TreePlace& place : places) {
    const auto row = std::find(places_.begin(), places_.end(), place);
    if (row == places_.end()) continue;
    const int index = static_cast<int>(row - places_.begin());
    SetRowState(list, index, first ? LVIS_SELECTED | LVIS_FOCUSED : LVIS_SELECTED);
    if (first) {
      // Shift-clicks extend from it.
      SendMessageW(list, LVM_SETSELECTIONMARK, 0, index);
      SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    }
    first = false;
  }
  filling_ = false;
}

void TSavesForm::ShowSortColumn(int column, bool descending) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(List(), LVM_GETHEADER, 0, 0));
  if (header == nullptr) return;
  const int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    if (!SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item))) continue;
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (i == column) item.fmt |= descending ? HDF_SORTDOWN : HDF_SORTUP;
    SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
}

std::vector<ui::TreePlace> TSavesForm::SelectedItems() const {
  HWND list = List();
  std::vector<ui::TreePlace> places;
  for (auto row = SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
       list != nullptr && row >= 0 && static_cast<std::size_t>(row) < places_.size();
       row = SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED)) {
    places.push_back(places_[static_cast<std::size_t>(row)]);
  }
  return places;
}

std::optional<std::string> TSavesForm::AskImageFileName() { return dialogs_.ImageFileName(window_.Handle()); }
std::optional<std::string> TSavesForm::AskImportSource() { return dialogs_.ImportSource(window_.Handle()); }
std::optional<std::string> TSavesForm::AskExportFileName(std::string_view suggested) {
  return dialogs_.ExportFileName(window_.Handle(), suggested);
}
std::optional<int> TSavesForm::AskCopyTarget(const std::vector<std::string>& entries) {
  return dialogs_.CopyTarget(window_.Handle(), window_.Control(ui::kCopyButton), entries);
}
std::optional<int> TSavesForm::AskImageSize(const std::vector<std::string>& entries) {
  return dialogs_.CopyTarget(window_.Handle(), window_.Control(ui::kNewImageButton), entries);
}
std::optional<std::string> TSavesForm::AskNewImageFileName(std::string_view suggested) {
  return dialogs_.NewImageFileName(window_.Handle(), suggested);
}
bool TSavesForm::Confirm(std::string_view question) { return dialogs_.Confirm(window_.Handle(), question); }
void TSavesForm::ShowFailure(std::string_view sentence) { dialogs_.Failure(window_.Handle(), sentence); }

void TSavesForm::RunInBackground(std::function<void(const Report& report)> work, Report progress,
                                 std::function<void()> finished) {
  if (worker_.joinable()) worker_.join();  // the last work has ended: its thread is only returning
  HWND form = window_.Handle();
  finished_ = std::move(finished);
  thrown_ = nullptr;
  // Reports reach the window's thread posted, and only when the whole percent changes.
  auto shown = std::make_shared<std::atomic<int>>(-1);
  const Report report = [form, progress = std::move(progress), shown](std::uint64_t done, std::uint64_t total) {
    // Whole percents, without overflowing 64 bits; an unknown total counts as done.
    const int percent = total == 0 || done >= total ? 100 : static_cast<int>(done / (total / 100 + 1));
    if (shown->exchange(percent) == percent) return;
    auto* call = new std::function<void()>([progress, done, total] { progress(done, total); });
    if (!PostMessageW(form, kWorkReport, 0, reinterpret_cast<LPARAM>(call))) delete call;
  };
  worker_ = std::thread([this, form, work = std::move(work), report] {
    // The engine returns outcomes; anything thrown all the same is shown once the work has ended.
    try {
      work(report);
    } catch (...) {
      thrown_ = std::current_exception();
    }
    PostMessageW(form, kWorkEnded, 0, 0);  // after every report: the queue keeps their order
  });
}

void TSavesForm::OnViewMessage(UINT message, LPARAM lParam) {
  if (message == kWorkReport) {
    const std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(lParam));
    (*call)();
  } else if (message == kWorkEnded) {
    OnWorkEnded();
  }
}

void TSavesForm::OnWorkEnded() {
  if (worker_.joinable()) worker_.join();
  const std::function<void()> finished = std::move(finished_);
  finished_ = nullptr;
  const std::exception_ptr thrown = std::exchange(thrown_, nullptr);
  if (finished) finished();  // the controller leaves its busy state before anything thrown is shown
  if (thrown) std::rethrow_exception(thrown);
}

void TSavesForm::Close() { SendMessageW(window_.Handle(), WM_CLOSE, 0, 0); }

}  // namespace kallowen::win32
