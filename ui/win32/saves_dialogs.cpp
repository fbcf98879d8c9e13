#include "ui/win32/saves_dialogs.h"

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <iterator>
#include <vector>

#include "ui/forms/saves_form_description.h"
#include "ui/win32/file_dialogs.h"
#include "ui/win32/wide_text.h"

namespace kallowen::win32 {
namespace {

// Long enough for any path Windows accepts with the \\?\ prefix.
constexpr DWORD kPathChars = 32768;

// Pairs of shown text and pattern, the list ending in an empty pair.
constexpr wchar_t kAnyFile[] = L"All files (*.*)\0*.*\0";
constexpr wchar_t kImageFiles[] = L"Memory-unit images (*.img;*.bin)\0*.img;*.bin\0All files (*.*)\0*.*\0";
constexpr wchar_t kZipFiles[] = L"ZIP archives (*.zip)\0*.zip\0All files (*.*)\0*.*\0";

// Opens the folder browser at the folder `data` names.
int CALLBACK BrowserOpened(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

// The shell's folder browser, for systems without the file dialog's COM
// object: it hands over MAX_PATH characters at most.
std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& start) {
  BROWSEINFOW request{};
  request.hwndOwner = owner;
  request.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  request.lpfn = &BrowserOpened;
  request.lParam = reinterpret_cast<LPARAM>(start.c_str());
  std::optional<std::wstring> chosen;
  if (PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&request)) {
    wchar_t path[MAX_PATH] = {};  // the shell's limit for this call
    if (SHGetPathFromIDListW(item, path)) chosen = path;
    CoTaskMemFree(item);
  }
  return chosen;
}

// The file dialog picking a folder, which hands over a path of any length.
std::optional<std::wstring> PickFolder(IFileOpenDialog& dialog, HWND owner, const std::wstring& start) {
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog.GetOptions(&options)) ||
      FAILED(dialog.SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM))) {
    return std::nullopt;
  }
  IShellItem* folder = nullptr;
  if (!start.empty() && SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
    dialog.SetFolder(folder);
    folder->Release();
  }
  if (FAILED(dialog.Show(owner))) return std::nullopt;  // cancelled among others
  IShellItem* item = nullptr;
  if (FAILED(dialog.GetResult(&item))) return std::nullopt;
  std::optional<std::wstring> chosen;
  PWSTR path = nullptr;
  if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
    chosen = path;
    CoTaskMemFree(path);
  }
  item->Release();
  return chosen;
}

// The task dialog's buttons' ids, beside the common ones (IDCANCEL).
constexpr int kZipButton = 100;
constexpr int kFolderButton = 101;

using TaskDialogIndirectCall = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The import question with buttons that say what they choose. Only common
// controls 6 (the manifest's) have the task dialog: nothing where it is
// missing, and `shown` false.
std::optional<ImportKind> AskWithTaskDialog(HWND owner, bool& shown) {
  shown = false;
  const HMODULE controls = LoadLibraryW(L"comctl32.dll");
  if (controls == nullptr) return std::nullopt;
  const auto call = reinterpret_cast<TaskDialogIndirectCall>(
      reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
  std::optional<ImportKind> kind;
  if (call != nullptr) {
    const std::wstring title = Widen(ui::kSavesForm.caption);
    const TASKDIALOG_BUTTON buttons[] = {{kZipButton, L"ZIP archive\u2026"}, {kFolderButton, L"Folder\u2026"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainInstruction = L"Import saves from a ZIP archive or from a folder?";
    config.cButtons = static_cast<UINT>(std::size(buttons));
    config.pButtons = buttons;
    config.nDefaultButton = kZipButton;
    int pressed = IDCANCEL;
    if (SUCCEEDED(call(&config, &pressed, nullptr, nullptr))) {
      shown = true;
      if (pressed == kZipButton) kind = ImportKind::Zip;
      if (pressed == kFolderButton) kind = ImportKind::Folder;
    }
  }
  FreeLibrary(controls);
  return kind;
}

// The import picker's button that takes the folder shown.
constexpr DWORD kThisFolderButton = 1;

// What the import picker hears: a press of "Import this folder" takes the
// folder shown and closes the dialog. The dialog's other events change nothing.
class ImportPickerEvents final : public IFileDialogEvents, public IFileDialogControlEvents {
 public:
  explicit ImportPickerEvents(IFileDialog& dialog) : dialog_(dialog) {}
  const std::optional<std::wstring>& Folder() const { return folder_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IFileDialogEvents)) {
      *object = static_cast<IFileDialogEvents*>(this);
    } else if (IsEqualIID(id, IID_IFileDialogControlEvents)) {
      *object = static_cast<IFileDialogControlEvents*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // Lives on the caller's stack, longer than the dialog holds it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE OnItemSelected(IFileDialogCustomize*, DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnButtonClicked(IFileDialogCustomize*, DWORD control) override {
    if (control != kThisFolderButton) return S_OK;
    IShellItem* shown = nullptr;
    if (FAILED(dialog_.GetFolder(&shown))) return S_OK;
    folder_ = PathOf(*shown);
    shown->Release();
    if (folder_) dialog_.Close(S_OK);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnCheckButtonToggled(IFileDialogCustomize*, DWORD, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnControlActivating(IFileDialogCustomize*, DWORD) override { return S_OK; }

  static std::optional<std::wstring> PathOf(IShellItem& item) {
    std::optional<std::wstring> path;
    PWSTR name = nullptr;
    if (SUCCEEDED(item.GetDisplayName(SIGDN_FILESYSPATH, &name))) {
      path = name;
      CoTaskMemFree(name);
    }
    return path;
  }

 private:
  IFileDialog& dialog_;
  std::optional<std::wstring> folder_;
};

// Import…'s one picker: the file dialog for a ZIP or a game's or save's
// TitleMeta.xbx or SaveMeta.xbx (the window takes their folders), with a
// button of its own taking the folder shown. `shown` false where the dialog
// or its button cannot be had.
std::optional<std::wstring> PickImportSource(HWND owner, const std::wstring& start, bool& shown) {
  shown = false;
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
    return std::nullopt;
  }
  std::optional<std::wstring> chosen;
  IFileDialogCustomize* customize = nullptr;
  ImportPickerEvents events(*dialog);
  DWORD cookie = 0;
  const COMDLG_FILTERSPEC types[] = {
      {L"Save archives and game folders (*.zip; TitleMeta.xbx; SaveMeta.xbx)", L"*.zip;TitleMeta.xbx;SaveMeta.xbx"},
      {L"All files (*.*)", L"*.*"}};
  FILEOPENDIALOGOPTIONS options = 0;
  if (SUCCEEDED(dialog->QueryInterface(IID_PPV_ARGS(&customize))) &&
      SUCCEEDED(customize->AddPushButton(kThisFolderButton, L"Import this folder")) &&
      SUCCEEDED(dialog->SetFileTypes(static_cast<UINT>(std::size(types)), types)) &&
      SUCCEEDED(dialog->GetOptions(&options)) &&
      SUCCEEDED(dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST)) &&
      SUCCEEDED(dialog->Advise(&events, &cookie))) {
    shown = true;
    dialog->SetTitle(L"Import saves: a ZIP, a game's or save's folder, or a folder");
    dialog->SetOkButtonLabel(L"Import");
    IShellItem* folder = nullptr;
    if (!start.empty() && SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
      dialog->SetFolder(folder);
      folder->Release();
    }
    if (SUCCEEDED(dialog->Show(owner))) {
      chosen = events.Folder();
      IShellItem* item = nullptr;
      if (!chosen && SUCCEEDED(dialog->GetResult(&item))) {
        chosen = ImportPickerEvents::PathOf(*item);
        item->Release();
      }
    }
    dialog->Unadvise(cookie);
  }
  if (customize != nullptr) customize->Release();
  dialog->Release();
  return chosen;
}

}  // namespace

std::wstring SystemSavesDialogs::StartFolder() const {
  const DWORD attributes = folder_.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return folder_;
  wchar_t profile[MAX_PATH] = {};  // the shell's limit for this call
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile))) return {};
  return profile;
}

std::optional<std::string> SystemSavesDialogs::Chosen(HWND owner, const std::wstring& path) {
  std::optional<std::string> chosen = ChosenPath(owner, path);
  if (!chosen) return chosen;
  // The folder holding it: a chosen folder then shows among its neighbours.
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos || separator == 0) return chosen;
  folder_ = path.substr(0, separator);
  if (folder_.back() == L':') folder_ += L'\\';  // "C:" alone is the current folder on C:
  return chosen;
}

std::optional<std::string> SystemSavesDialogs::AskFile(HWND owner, const wchar_t* filters, bool save,
                                                       std::string_view suggested, const wchar_t* extension) {
  const std::wstring start = StartFolder();
  std::vector<wchar_t> path(kPathChars, L'\0');
  const std::wstring first = Widen(suggested);
  first.copy(path.data(), path.size() - 1);
  OPENFILENAMEW request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFilter = filters;
  request.lpstrFile = path.data();
  request.nMaxFile = static_cast<DWORD>(path.size());
  request.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
  request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (save) {
    request.Flags |= OFN_OVERWRITEPROMPT;
    request.lpstrDefExt = extension;
  } else {
    request.Flags |= OFN_FILEMUSTEXIST;
  }
  if (!(save ? GetSaveFileNameW(&request) : GetOpenFileNameW(&request))) return std::nullopt;
  return Chosen(owner, path.data());
}

std::optional<std::string> SystemSavesDialogs::AskFolder(HWND owner) {
  const std::wstring start = StartFolder();
  // Both dialogs are COM objects of this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::optional<std::wstring> path;
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
    path = PickFolder(*dialog, owner, start);
    dialog->Release();
  } else {
    path = BrowseForFolder(owner, start);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (!path) return std::nullopt;
  return Chosen(owner, *path);
}

std::optional<std::string> SystemSavesDialogs::ImageFileName(HWND owner) { return AskFile(owner, kAnyFile, false); }

std::optional<ImportKind> AskImportKind(HWND owner) {
  bool shown = false;
  const std::optional<ImportKind> kind = AskWithTaskDialog(owner, shown);
  if (shown) return kind;
  // A message box has no buttons of our own: Yes takes a ZIP, No a folder.
  const int pressed =
      MessageBoxW(owner, L"Import saves from a ZIP archive?\n\nYes: choose a ZIP archive.\nNo: choose a folder.",
                  Widen(ui::kSavesForm.caption).c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
  if (pressed == IDYES) return ImportKind::Zip;
  if (pressed == IDNO) return ImportKind::Folder;
  return std::nullopt;
}

std::optional<std::string> SystemSavesDialogs::ImportSource(HWND owner) {
  const std::wstring start = StartFolder();
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool shown = false;
  const std::optional<std::wstring> picked = PickImportSource(owner, start, shown);
  if (SUCCEEDED(com)) CoUninitialize();
  if (shown) return picked ? Chosen(owner, *picked) : std::nullopt;
  return ImportSourceAskingFirst(owner);  // no such dialog here
}

std::optional<std::string> SystemSavesDialogs::ImportSourceAskingFirst(HWND owner) {
  const std::optional<ImportKind> kind = AskImportKind(owner);
  if (kind == ImportKind::Zip) return AskFile(owner, kZipFiles, false);
  if (kind == ImportKind::Folder) return AskFolder(owner);
  return std::nullopt;
}

std::optional<std::string> SystemSavesDialogs::ExportFileName(HWND owner, std::string_view suggested) {
  return AskFile(owner, kZipFiles, true, suggested);
}

std::optional<std::string> SystemSavesDialogs::NewImageFileName(HWND owner, std::string_view suggested) {
  return AskFile(owner, kImageFiles, true, suggested, L"img");
}

bool SystemSavesDialogs::Confirm(HWND owner, std::string_view question) {
  return MessageBoxW(owner, Widen(question).c_str(), Widen(ui::kSavesForm.caption).c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void SystemSavesDialogs::Failure(HWND owner, std::string_view sentence) {
  MessageBoxW(owner, Widen(sentence).c_str(), Widen(ui::kSavesForm.caption).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace kallowen::win32
