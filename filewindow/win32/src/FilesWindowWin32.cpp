/*
 * Runs the native file window: it builds the controls, sends the user's commands to a Session and
 * shows what the session reports. Start() turns the paths into UTF-8 and gives them to the
 * session, then a timer pumps it. The session answers through the View methods, where
 * EndInsertRows() marks that rows came and StatusChanged() reads the session again and refreshes
 * the controls. The list stores no text: it asks for cells while it draws, and CellText() fetches
 * them from the session. Everything depends on order: the session exists before the window,
 * ApplyDpi() before Layout(), and Destroy() takes them down with the session first.
 */
#include "filewindow/win32/FilesWindowWin32.hpp"

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
// The GUIDs of the accessibility interfaces are defined here, once (see app/src/win32/Form1Win32.cpp).
#include <initguid.h>
#include <oleacc.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/resource_ids.h"
#include "platform/system_error.hpp"
#include "platform/text.hpp"

namespace md5twin::filewindow::win32 {

namespace {

constexpr wchar_t kClassName[] = L"md5twin.Files";
constexpr UINT_PTR kTimer = 1;
// Milliseconds between two pumps of the session while a run is on, so about 16 updates a second
// (1000 / 60).
constexpr UINT kTimerMs = 60;
// Posted to begin the run again with the paths added to it.
constexpr UINT kStartAgainMessage = WM_APP + 1;
// Control and menu identifiers; none is IDOK or IDCANCEL but Close, which Esc presses.
constexpr int kIdStop = 201, kIdFailuresOnly = 202, kIdList = 203, kIdCompare = 204, kIdSave = 205, kIdCopy = 206,
              kIdCheck = 207, kIdMake = 208, kIdMakeOfFiles = 209, kIdMakeOfFolder = 210, kIdClose = IDCANCEL;

// Must be called right after the call that failed: the error code is read first, before the work
// on strings could change it. With a code of 0 the message holds just `what` and the number.
std::runtime_error SystemError(const char* what) {
  const DWORD code = GetLastError();
  std::string message = what;
  if (code != 0) message += ": " + platform::SystemErrorText(static_cast<int>(code));
  return std::runtime_error(message + " (error " + std::to_string(code) + ")");
}

std::wstring TextOf(HWND control) {
  const int length = GetWindowTextLengthW(control);
  // One place more than the length, for the NUL that GetWindowTextW writes. The resize to the
  // count really copied then drops it: for "Stop" the buffer is 5 long, 4 are copied and 4 are
  // kept.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(std::max(GetWindowTextW(control, text.data(), length + 1), 0)));
  return text;
}

// Sets a control's text only when it differs: a label set 16 times a second would flicker.
void SetText(HWND control, const std::wstring& text) {
  if (TextOf(control) != text) SetWindowTextW(control, text.c_str());
}

// Line ends as Windows' controls and clipboard want them.
std::wstring WithCrLf(const std::wstring& text) {
  // A line feed gets a carriage return unless it has one already, so text that is mixed, or was
  // converted before, does not get two: "a\nb\r\nc" becomes "a\r\nb\r\nc". The room reserved is a
  // guess of one line end in 40 characters; a wrong guess costs another allocation, nothing more.
  std::wstring out;
  out.reserve(text.size() + text.size() / 40);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out.push_back(L'\r');
    out.push_back(text[i]);
  }
  return out;
}

// The session speaks UTF-8 and the controls UTF-16. The units are copied one by one, which loses
// nothing since wchar_t has 16 bits on Windows.
std::wstring Wide(const std::string& utf8) {
  const platform::Text text = platform::GeneralizedUtf8ToText(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string Utf8(const std::wstring& wide) {
  // The cast reads the same memory as char16_t; it holds because wchar_t is a 16-bit UTF-16 unit
  // on this platform.
  return platform::ToUtf8(platform::TextView(reinterpret_cast<const char16_t*>(wide.data()), wide.size()), true);
}

HICON LoadProgramIcon(int width, int height) {
  // Loaded without LR_SHARED, so the caller owns the icon and has to destroy it (ApplyDpi and
  // Destroy do). Null when it cannot be loaded.
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MD5TWIN), IMAGE_ICON, width, height, 0));
}

// What a screen reader is told of a control. A null name leaves the control the name it has from
// its own text.
struct Accessible {
  const wchar_t* name;
  const wchar_t* description;
};

// The width of a control's text in its font, the & of its access key left out.
int TextWidth(HWND control, HFONT font) {
  // A width of 0 is an answer the layout can use: it takes the larger of this and a least width.
  if (control == nullptr) return 0;
  std::wstring text = TextOf(control);
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  HDC dc = GetDC(control);
  if (dc == nullptr) return 0;
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The DC gets its old font back before it is released, so that `font` is not left selected in
  // it: a font in use by a DC cannot be deleted, and ApplyDpi deletes fonts.
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

// Holds one reference to a COM interface and releases it at the end of the scope, on early returns
// too. It cannot be copied, or the same reference would be released twice. The address of `p` is
// given to the call that fills it, which must happen while it is null: an interface already held
// would be overwritten and not released.
template <typename Interface>
struct ComPointer {
  Interface* p = nullptr;
  ComPointer() = default;
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  ~ComPointer() {
    if (p != nullptr) p->Release();
  }
  Interface* operator->() const { return p; }
};

const wchar_t* OpenTitle(Ask what) {
  switch (what) {
    case Ask::Lists: return L"Check an MD5 list";
    case Ask::Files: return L"Make an MD5 list of files";
    case Ask::Folder: break;
  }
  return L"Make an MD5 list of a folder";
}

// The name the filters of lists show, and what they match (names match in any case on Windows, so
// MD5SUMS is md5sums too).
constexpr wchar_t kListsFilterName[] = L"MD5 lists (*.md5;*.md5sum;MD5SUMS;md5sum.txt)";
constexpr wchar_t kListsFilterPattern[] = L"*.md5;*.md5sum;MD5SUMS;md5sum.txt";

// The common item dialog's answer; nothing when the dialog cannot be made.
std::optional<std::vector<std::wstring>> AskWithItemDialog(HWND owner, Ask what) {
  ComPointer<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(&dialog.p))) ||
      dialog.p == nullptr)
    return std::nullopt;
  // From here on an empty list is an answer, meaning that the user chose nothing. It differs from
  // the nullopt above, which makes AskWhatToOpen try the older dialog.
  std::vector<std::wstring> paths;
  FILEOPENDIALOGOPTIONS options = 0;
  // The dialog's own default options are read first and added to, not replaced.
  dialog->GetOptions(&options);
  // Paths of the file system only: the file work reads files by their names.
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
  // A folder is picked alone; for files and lists several may be chosen, and they must exist.
  options |= what == Ask::Folder ? FOS_PICKFOLDERS : FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
  dialog->SetOptions(options);
  if (what == Ask::Lists) {
    const COMDLG_FILTERSPEC filters[] = {{kListsFilterName, kListsFilterPattern}, {L"All files (*.*)", L"*.*"}};
    dialog->SetFileTypes(2, filters);
    // The index of file types counts from one, so this is the filter of MD5 lists.
    dialog->SetFileTypeIndex(1);
  }
  dialog->SetTitle(OpenTitle(what));
  if (FAILED(dialog->Show(owner))) return paths;  // cancelled
  ComPointer<IShellItemArray> items;
  if (FAILED(dialog->GetResults(&items.p)) || items.p == nullptr) return paths;
  DWORD count = 0;
  items->GetCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    ComPointer<IShellItem> item;
    // An item that cannot be had, or that has no path in the file system, is left out; the others
    // are still returned.
    if (FAILED(items->GetItemAt(i, &item.p)) || item.p == nullptr) continue;
    PWSTR name = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) && name != nullptr) paths.emplace_back(name);
    // The name was allocated by the shell and belongs to the caller. Freeing null does nothing, so
    // a failed call needs no case of its own.
    CoTaskMemFree(name);
  }
  return paths;
}

// The older Open dialog, and the folder browser for a folder.
std::vector<std::wstring> AskWithOlderDialog(HWND owner, Ask what) {
  std::vector<std::wstring> paths;
  if (what == Ask::Folder) {
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = OpenTitle(what);
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE folder = SHBrowseForFolderW(&browse);
    if (folder == nullptr) return paths;
    // Room for the longest path Windows allows, instead of MAX_PATH. The result is read back
    // through c_str(), which ends at the first NUL; the string itself would be 32768 characters
    // long.
    std::wstring path(32768, L'\0');
    if (SHGetPathFromIDListEx(folder, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT))
      paths.emplace_back(path.c_str());
    // The item list belongs to the caller, whether or not a path could be made from it.
    CoTaskMemFree(folder);
    return paths;
  }
  // Several files come as their folder, then each name, each ended by a NUL; one file as its path.
  std::wstring files(65536, L'\0');
  // The filter is pairs of a name and a pattern, each ended by a NUL, with one more NUL at the
  // very end, which c_str() supplies. The NULs are added as single characters because appending a
  // literal stops at the first NUL inside it.
  const std::wstring filter = what == Ask::Lists ? std::wstring(kListsFilterName) + L'\0' + kListsFilterPattern + L'\0' +
                                                       L"All files (*.*)" + L'\0' + L"*.*" + L'\0'
                                                 : std::wstring(L"All files (*.*)") + L'\0' + L"*.*" + L'\0';
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = files.data();
  dialog.nMaxFile = static_cast<DWORD>(files.size());
  dialog.lpstrTitle = OpenTitle(what);
  dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                 OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&dialog)) return paths;
  // With one file the buffer holds "C:\a\x.md5" and then a second NUL, so `at` finds a NUL and the
  // whole path is returned. With two it holds "C:\a", "x.md5", "y.md5": the folder is 4 long, so
  // the names start at 5 and 11, and the NUL at 17 ends the loop.
  const std::wstring first = files.c_str();
  size_t at = first.size() + 1;
  if (at >= files.size() || files[at] == L'\0') return {first};
  std::wstring folder = first;
  // A root such as "C:\" ends in a backslash already; other folders get one here.
  if (folder.back() != L'\\') folder += L'\\';
  while (at < files.size() && files[at] != L'\0') {
    const std::wstring name = files.c_str() + at;
    paths.push_back(folder + name);
    at += name.size() + 1;
  }
  return paths;
}

}  // namespace

// The older dialog is for a system where the item dialog cannot be made. A cancelled item dialog
// gives an empty list, not nullopt, so the user is not asked a second time.
std::vector<std::wstring> AskWhatToOpen(HWND owner, Ask what) {
  if (std::optional<std::vector<std::wstring>> paths = AskWithItemDialog(owner, what)) return std::move(*paths);
  return AskWithOlderDialog(owner, what);
}

std::optional<std::wstring> AskWhereToSave(HWND owner, const std::wstring& proposed) {
  // The proposed path is split after its last separator: "C:\a\x.md5" gives the folder "C:\a\" to
  // open in and the name "x.md5" to start from. A name with no separator leaves the folder to the
  // dialog.
  const size_t cut = proposed.find_last_of(L"\\/");
  std::wstring folder = cut == std::wstring::npos ? std::wstring() : proposed.substr(0, cut + 1);
  std::wstring file(32768, L'\0');
  const std::wstring name = cut == std::wstring::npos ? proposed : proposed.substr(cut + 1);
  // At most one character less than the buffer is copied, so that a NUL remains after the name
  // however long it is.
  std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(std::min(name.size(), file.size() - 1)),
            file.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  // The literal's last \0 and the NUL the compiler adds make the double NUL that ends the filter.
  dialog.lpstrFilter = L"MD5 lists (*.md5)\0*.md5\0All files (*.*)\0*.*\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  // The dialog structure holds bare pointers into `folder` and `file`, so both strings must stay
  // unchanged in scope until the dialog returns.
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = L"Save the list of MD5 digests";
  // Added by the dialog to a name typed without an extension.
  dialog.lpstrDefExt = L"md5";
  // The dialog itself asks before an existing file is chosen, so the caller gets a path the user
  // has agreed to replace.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_HIDEREADONLY;
  if (!GetSaveFileNameW(&dialog)) return std::nullopt;
  return std::wstring(file.c_str());
}

// The session is made in the initialiser list, before the window, because the window's title comes
// from it and messages handled during creation may use it. It keeps this object as its View, so
// the object must stay where it is while the session lives.
FilesWindowWin32::FilesWindowWin32(Runners runners, SaveQuestion askWhereToSave, Clock clock,
                                   OpenQuestion askWhatToOpen)
    : askWhereToSave_(std::move(askWhereToSave)),
      askWhatToOpen_(std::move(askWhatToOpen)),
      session_(std::make_unique<Session>(static_cast<View&>(*this), std::move(runners), std::move(clock))) {
  // The class is registered once per process, by the first window made; later windows reuse the
  // result. A result of 0 is kept too, so later windows would then throw as well.
  static const ATOM windowClass = [] {
    // The list view and progress bar classes must be registered before MakeControls creates
    // controls of them.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &FilesWindowWin32::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(IDI_MD5TWIN));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour is passed as its index plus one, which tells Windows it is not a real brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  if (windowClass == 0) throw SystemError("Cannot register the class of the file window");
  // Opened on the monitor of the mouse, where the user just chose the command.
  POINT mouse{};
  GetCursorPos(&mouse);
  // The size of 200 x 200 is provisional: the window has to exist on its monitor before its DPI
  // can be asked, and the real size follows from that. `this` travels as the creation parameter,
  // which WindowProc picks up in WM_NCCREATE.
  window_ = CreateWindowExW(0, kClassName, Wide(session_->WindowTitle()).c_str(), WS_OVERLAPPEDWINDOW, mouse.x, mouse.y, 200,
                            200, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) throw SystemError("Cannot create the file window");
  // The destructor does not run for an object whose constructor throws, so whatever was made up to
  // the failure is taken down by hand.
  try {
    MakeControls();
    taskbarCreatedMessage_ = RegisterWindowMessageW(L"TaskbarButtonCreated");
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Success includes "already initialised on this thread", which must be balanced by
    // CoUninitialize too. If the thread has another COM model the call fails: then nothing is to
    // be balanced, and the accessible names and the taskbar progress are left out.
    comStarted_ = SUCCEEDED(started);
    NameControls();
    // Sets dpi_ and the font, which the sizes below and Layout() are worked out from.
    ApplyDpi(GetDpiForWindow(window_));
    // 760 x 520 at 96 DPI, centred on the work area of the mouse's monitor.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(mouse, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // At 144 DPI this is 760 * 144 / 96 = 1140 wide and 780 high, cut to the work area where that
    // is smaller. On a work area 1920 wide the left edge is then (1920 - 1140) / 2 = 390 from its
    // left.
    const int width = std::min(MulDiv(760, static_cast<int>(dpi_), 96), static_cast<int>(work.right - work.left));
    const int height = std::min(MulDiv(520, static_cast<int>(dpi_), 96), static_cast<int>(work.bottom - work.top));
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Until a run starts, the window asks what to run: the first button has the focus.
    lastFocus_ = check_;
    ShowColumns();
    ShowMode();
    StatusChanged();
  } catch (...) {
    Destroy();
    throw;
  }
}

FilesWindowWin32::~FilesWindowWin32() { Destroy(); }

// May run more than once, and after the user has closed the window: what is let go is set to null
// and skipped the next time. The constructor calls it on failure, the destructor at the end.
void FilesWindowWin32::Destroy() {
  // A run still on is stopped and waited for before the window goes: nothing is left running.
  if (session_) {
    session_->Stop();
    // The session calls back into this object as its View, so it goes while the controls still
    // exist.
    session_.reset();
  }
  // Before the windows are destroyed, since the names are tied to their handles.
  ForgetControlNames();
  if (window_ != nullptr) {
    KillTimer(window_, kTimer);
    // With the pointer cleared, WindowProc gives the messages of the destruction to the default
    // handling. Otherwise WM_DESTROY would reach OnMessage and post a quit message, as if the user
    // had closed the window.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    window_ = nullptr;
  }
  // After the window, because its controls draw with these fonts and it shows these icons.
  for (HFONT* font : {&font_, &boldFont_}) {
    if (*font != nullptr) DeleteObject(*font);
    *font = nullptr;
  }
  for (HICON* icon : {&bigIcon_, &smallIcon_}) {
    if (*icon != nullptr) DestroyIcon(*icon);
    *icon = nullptr;
  }
  // Interfaces are released before CoUninitialize, after which they must not be called.
  if (taskbar_ != nullptr) taskbar_->Release();
  taskbar_ = nullptr;
  if (comStarted_) CoUninitialize();
  comStarted_ = false;
}

void FilesWindowWin32::MakeControls() {
  // Controls are made with no size or place; Layout() gives them both. For a child window the menu
  // parameter carries the identifier that WM_COMMAND reports, and -1 marks controls whose messages
  // are not told apart by one. The first failure throws, which ends in Destroy().
  const auto make = [this](const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, int id) {
    HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    if (control == nullptr) throw SystemError("Cannot create a control of the file window");
    return control;
  };
  // Made in tab order; each label right before the control it names, which is how a screen
  // reader finds a control's name.
  check_ = make(WC_BUTTONW, L"&Check a list...", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdCheck);
  // A split button: its arrow says that it opens a menu (of files, of a folder).
  make_ = make(WC_BUTTONW, L"&Make a list...", WS_TABSTOP | BS_SPLITBUTTON, 0, kIdMake);
  progress_ = make(PROGRESS_CLASSW, L"", PBS_SMOOTH, 0, -1);
  // Progress is shown in thousandths: StatusChanged multiplies the fraction by 1000, so a half is
  // 500.
  SendMessageW(progress_, PBM_SETRANGE32, 0, 1000);
  stop_ = make(WC_BUTTONW, L"S&top", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdStop);
  // SS_NOPREFIX shows an & in the text as itself instead of underlining the next letter; the text
  // changes during a run.
  progressText_ = make(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, -1);
  summary_ = make(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, 0, -1);
  failuresOnly_ = make(WC_BUTTONW, L"&Failures only", WS_TABSTOP | BS_AUTOCHECKBOX, 0, kIdFailuresOnly);
  // LVS_OWNERDATA makes the list virtual: it knows a row count and asks for text through
  // LVN_GETDISPINFO, so a large result is not held twice.
  list_ = make(WC_LISTVIEWW, L"Results",
               WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE, kIdList);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
  // Without SS_NOPREFIX, so that the & works as an access key: a label cannot take the focus, so
  // Alt+O goes to the next control in order, the box made right after it.
  compareLabel_ = make(WC_STATICW, L"C&ompare with a digest:", SS_LEFT, 0, -1);
  compare_ = make(WC_EDITW, L"", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kIdCompare);
  compareResult_ = make(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, -1);
  save_ = make(WC_BUTTONW, L"&Save list...", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdSave);
  copy_ = make(WC_BUTTONW, L"Co&py", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdCopy);
  close_ = make(WC_BUTTONW, L"Close", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdClose);
}

// Optional: when COM or the service is not there, the window works the same with the names that
// its controls have by themselves.
void FilesWindowWin32::NameControls() {
  if (!comStarted_ || FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IAccPropServices, reinterpret_cast<void**>(&accessibleProperties_)))) {
    // Null tells ForgetControlNames that there is nothing to clear or release.
    accessibleProperties_ = nullptr;
    return;
  }
  const struct {
    HWND control;
    Accessible label;
  } names[] = {
      {progress_, {L"Progress", L"How much of the run is done"}},
      {progressText_, {L"Progress in words", L"Files and bytes done, rate and time left"}},
      {summary_, {L"Summary", L"How many files are OK, failed, missing or unreadable"}},
      {list_, {L"Results", L"One row per file: its result, name and MD5 digest; failures first"}},
      {compare_, {L"Compare with a digest", L"Paste an MD5 digest: the file that has it is selected"}},
      {compareResult_, {L"Compare result", L"Which file matches the pasted digest"}},
      // Buttons are named by their words; they only get a description.
      {check_, {nullptr, L"Check the files named in an MD5 list"}},
      {make_, {nullptr, L"Digest files or a folder and save their MD5 list"}},
  };
  for (const auto& n : names) {
    if (n.label.name != nullptr)
      accessibleProperties_->SetHwndPropStr(n.control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                            PROPID_ACC_NAME, n.label.name);
    accessibleProperties_->SetHwndPropStr(n.control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                          PROPID_ACC_DESCRIPTION, n.label.description);
  }
}

void FilesWindowWin32::ForgetControlNames() {
  if (accessibleProperties_ == nullptr) return;
  // The two kinds of property that NameControls sets.
  MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
  // The same controls as in NameControls; one that is named there must be listed here too.
  for (HWND control : {progress_, progressText_, summary_, list_, compare_, compareResult_, check_, make_}) {
    if (control != nullptr && IsWindow(control))
      accessibleProperties_->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, properties, 2);
  }
  accessibleProperties_->Release();
  accessibleProperties_ = nullptr;
}

// Makes everything that depends on the DPI again: fonts, column widths and icons. The places of
// the controls are not touched, so Layout() has to follow.
void FilesWindowWin32::ApplyDpi(UINT dpi) {
  dpi_ = dpi;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  // If the system does not tell its message font, 9 point Segoe UI stands in. At 96 DPI its height
  // is -(9 * 96 / 72) = -12; the minus sign asks for the height of the characters, not of the
  // line.
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    metrics.lfMessageFont = LOGFONTW{};
    metrics.lfMessageFont.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
    lstrcpyW(metrics.lfMessageFont.lfFaceName, L"Segoe UI");
  }
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  LOGFONTW bold = metrics.lfMessageFont;
  bold.lfWeight = FW_BOLD;
  HFONT boldFont = CreateFontIndirectW(&bold);
  // The new font goes to the controls before the old one is deleted below, or they would be left
  // holding a font that no longer exists.
  for (HWND control : {check_, make_, progress_, stop_, progressText_, summary_, failuresOnly_, list_, compareLabel_, compare_,
                       compareResult_, save_, copy_, close_})
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (HFONT* held : {&font_, &boldFont_})
    if (*held != nullptr) DeleteObject(*held);
  font_ = font;
  boldFont_ = boldFont;
  ShowColumns();
  const auto replace = [this](HICON& held, HICON icon, WPARAM which) {
    // An icon that could not be loaded leaves the former one in place. Otherwise the window gets
    // the new icon first, and the old one is destroyed when it is no longer shown.
    if (icon == nullptr) return;
    SendMessageW(window_, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    if (held != nullptr) DestroyIcon(held);
    held = icon;
  };
  replace(bigIcon_, LoadProgramIcon(GetSystemMetricsForDpi(SM_CXICON, dpi), GetSystemMetricsForDpi(SM_CYICON, dpi)),
          ICON_BIG);
  replace(smallIcon_,
          LoadProgramIcon(GetSystemMetricsForDpi(SM_CXSMICON, dpi), GetSystemMetricsForDpi(SM_CYSMICON, dpi)),
          ICON_SMALL);
}

// Works from the top down to the summary and from the bottom up to the compare row; the list takes
// the height between. Sizes are written for 96 DPI and scaled by px(), so 10 becomes 15 at 144
// DPI. It needs font_ and dpi_, so ApplyDpi() must have run.
void FilesWindowWin32::Layout() {
  RECT client{};
  GetClientRect(window_, &client);
  const auto px = [this](int dips) { return MulDiv(dips, static_cast<int>(dpi_), 96); };
  const int margin = px(10), gap = px(8), line = px(20), button = px(26), buttonWidth = px(100);
  const int width = client.right - 2 * margin;
  // The 14 controls are moved in one step, so the window is not seen half arranged. If a move
  // cannot be added the handle becomes null, and the remaining moves and the final one are
  // skipped.
  HDWP places = BeginDeferWindowPos(14);
  const auto place = [&places](HWND control, int x, int y, int w, int h) {
    if (places != nullptr)
      places = DeferWindowPos(places, control, nullptr, x, y, std::max(w, 0), std::max(h, 0),
                              SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // The buttons that ask what to run, as wide as their words need, then the progress and Stop.
  // Before a run there is no progress: its line is left out.
  const int checkButtonWidth = std::max(buttonWidth, TextWidth(check_, font_) + px(24));
  // The split button needs room for its arrow too, taken to be as wide as a scroll bar.
  const int makeButtonWidth = std::max(buttonWidth, TextWidth(make_, font_) + px(24) + GetSystemMetricsForDpi(SM_CXVSCROLL, dpi_));
  int y = margin;
  place(check_, margin, y, checkButtonWidth, button);
  place(make_, margin + checkButtonWidth + gap, y, makeButtonWidth, button);
  const int progressLeft = margin + checkButtonWidth + makeButtonWidth + 2 * gap;
  // The bar takes what the buttons leave. At 96 DPI with both left buttons at 100, it starts at 10
  // + 200 + 16 = 226; in a client area 744 wide it is 744 - 10 - 100 - 8 - 226 = 400 wide.
  place(progress_, progressLeft, y + px(3), client.right - margin - buttonWidth - gap - progressLeft, button - px(6));
  place(stop_, client.right - margin - buttonWidth, y, buttonWidth, button);
  y += button + gap / 2;
  place(progressText_, margin, y, width, line);
  // With no run the summary takes the same place as the progress text, which ShowMode() hides
  // then.
  if (session_->CurrentMode() != Mode::None) y += line + gap / 2;
  // The summary: the verdict, the counts, and a line for a list that could not be used.
  const int checkWidth = px(140), summaryHeight = px(48);
  place(summary_, margin, y, width - checkWidth - gap, summaryHeight);
  place(failuresOnly_, client.right - margin - checkWidth, y + summaryHeight - line, checkWidth, line);
  y += summaryHeight + gap / 2;
  // With a client height of 500 at 96 DPI, the buttons are at 464 and the compare row at 430.
  // During a run the list starts at 116, so it is 430 - 8 - 116 = 306 high.
  const int bottomButtons = client.bottom - margin - button;
  const int compareRow = bottomButtons - gap - button;
  place(list_, margin, y, width, compareRow - gap - y);
  const int labelWidth = px(150), boxWidth = px(270);
  place(compareLabel_, margin, compareRow + px(4), labelWidth, line);
  place(compare_, margin + labelWidth, compareRow + px(1), boxWidth, button - px(2));
  place(compareResult_, margin + labelWidth + boxWidth + gap, compareRow + px(4),
        width - labelWidth - boxWidth - gap, line);
  place(close_, client.right - margin - buttonWidth, bottomButtons, buttonWidth, button);
  place(copy_, client.right - margin - 2 * buttonWidth - gap, bottomButtons, buttonWidth, button);
  place(save_, client.right - margin - 3 * buttonWidth - 2 * gap, bottomButtons, buttonWidth, button);
  if (places != nullptr) EndDeferWindowPos(places);
}

void FilesWindowWin32::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  // lastFocus_ is the check button at first, and the list once StatusChanged has seen a run.
  SetFocus(lastFocus_);
}

// False for no mode and when the session does not start; mode_ and paths_ then still describe the
// run before. They are stored on success because AddPaths and the start-again message build the
// next run from them.
bool FilesWindowWin32::Start(Mode mode, const std::vector<std::wstring>& paths) {
  if (mode == Mode::None) return false;
  std::vector<std::string> utf8;
  for (const std::wstring& path : paths) utf8.push_back(Utf8(path));
  const bool started = mode == Mode::Check ? session_->StartCheck(std::move(utf8)) : session_->StartMake(std::move(utf8));
  if (!started) return false;
  mode_ = mode;
  paths_ = paths;
  ShowColumns();
  // Setting a timer that is already on restarts it under the same number, so a second one does not
  // arise. StatusChanged ends it with the run.
  SetTimer(window_, kTimer, kTimerMs, nullptr);
  return true;
}

// A run cannot take more files once it is on, so new paths mean the whole run again over old and
// new: with "a" running, adding "a" and "b" starts a run of "a" and "b". Until a run has started
// nothing happens, since mode_ would not say which kind to begin.
void FilesWindowWin32::AddPaths(const std::vector<std::wstring>& paths) {
  if (mode_ == Mode::None) return;
  bool added = false;
  for (const std::wstring& path : paths) {
    // Paths are compared letter by letter; one already in the run does not make it start over.
    if (std::find(paths_.begin(), paths_.end(), path) != paths_.end()) continue;
    paths_.push_back(path);
    added = true;
  }
  if (!added) return;
  if (session_->Progress().running) {
    // Begun again from the message loop once the run has stopped (StatusChanged).
    startAgain_ = true;
    // The flag is set before the stop, so that StatusChanged finds it whenever the end of the run
    // is told.
    session_->Stop();
  } else {
    Start(mode_, std::vector<std::wstring>(paths_));
  }
}

void FilesWindowWin32::Pump() { session_->Pump(); }

// Does two jobs. If the session's columns have changed, they are removed and built anew; if not,
// just their widths are set, which is what a change of DPI needs.
void FilesWindowWin32::ShowColumns() {
  std::vector<Column> columns = session_->Columns();
  const bool same = columns == columns_;
  if (!same) {
    // The first column is deleted until the call fails because none is left.
    while (ListView_DeleteColumn(list_, 0)) {
    }
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    int width = 120;
    switch (columns[i]) {
      case Column::Result: width = 110; break;
      case Column::Name: width = 260; break;
      case Column::Expected:
      case Column::Actual: width = 275; break;
      case Column::Size: width = 80; break;
      case Column::Details: width = 240; break;
    }
    width = MulDiv(width, static_cast<int>(dpi_), 96);
    if (same) {
      ListView_SetColumnWidth(list_, static_cast<int>(i), width);
      continue;
    }
    std::wstring title = Wide(Session::ColumnTitle(columns[i]));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    column.fmt = columns[i] == Column::Size ? LVCFMT_RIGHT : LVCFMT_LEFT;
    column.pszText = title.data();
    column.cx = width;
    column.iSubItem = static_cast<int>(i);
    ListView_InsertColumn(list_, static_cast<int>(i), &column);
  }
  // CellText() finds a column of the list by its index here, so the order must be that in which
  // they were inserted.
  columns_ = std::move(columns);
}

// The list is told just a count. With `everyRowChanged` false the control leaves the redrawing to
// the caller; in both cases it keeps its scroll position.
void FilesWindowWin32::ShowRowCount(bool everyRowChanged) {
  // The control counts in int, so a larger number of rows is cut to INT_MAX.
  const int count = static_cast<int>(std::min<size_t>(session_->RowCount(), INT_MAX));
  ListView_SetItemCountEx(list_, count, everyRowChanged ? LVSICF_NOSCROLL : LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
  if (everyRowChanged) InvalidateRect(list_, nullptr, FALSE);
  EnableWindow(copy_, count > 0);
}

// Row by row: a clear of every row at once (item -1) walks all of them under Wine, a third of a
// second for 200,000 rows; a selection is a few rows. Many selected rows are cleared at once.
void FilesWindowWin32::ClearSelection() {
  constexpr int kOneByOne = 64;
  if (ListView_GetSelectedCount(list_) > kOneByOne) {
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    return;
  }
  // The search goes on after the row just cleared, so it passes down the list once.
  for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(list_, row, LVNI_SELECTED))
    ListView_SetItemState(list_, row, 0, LVIS_SELECTED);
  // The row with the focus mark need not be a selected one, so it is looked for by itself.
  const int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
  if (focused >= 0) ListView_SetItemState(list_, focused, 0, LVIS_FOCUSED);
}

// Nothing to prepare: the list holds no rows of its own, and its count is set after the rows have
// come.
void FilesWindowWin32::BeginInsertRows(size_t, size_t) {}
void FilesWindowWin32::EndInsertRows() {
  // Shown once for the whole batch, when the session says its status changed (at the end of
  // each Pump): rows come in two places (problems above the rest).
  rowsArrived_ = true;
}
void FilesWindowWin32::BeginResetRows() {}
void FilesWindowWin32::EndResetRows() {
  // The full count is shown right here, so the mark of rows waiting to be shown is dropped.
  rowsArrived_ = false;
  // The list remembers a selection by row number, and after a reset the same number may be another
  // file.
  ClearSelection();
  ShowRowCount(true);
}
void FilesWindowWin32::RowsChanged(size_t first, size_t last) {
  const int top = ListView_GetTopIndex(list_);
  // With row 100 at the top and 20 rows to a page, this is 121. A change of rows 0 to 199999 then
  // redraws 100 to 121, and a change of rows 0 to 50 redraws nothing, as 100 is past 50.
  const int shown = top + ListView_GetCountPerPage(list_) + 1;
  // Only the rows on screen are drawn again, however many changed.
  const int from = std::max(static_cast<int>(std::min<size_t>(first, INT_MAX)), top);
  const int to = std::min(static_cast<int>(std::min<size_t>(last, INT_MAX)), shown);
  if (from <= to) ListView_RedrawItems(list_, from, to);
}

// The session calls this when its state has changed. Nothing is passed along: the texts, the
// progress, the tone and what can be pressed are read from the session anew.
void FilesWindowWin32::StatusChanged() {
  if (rowsArrived_) {
    rowsArrived_ = false;
    ShowRowCount(false);
    // What is on screen below the first new row is drawn again.
    InvalidateRect(list_, nullptr, FALSE);
  }
  SetText(window_, Wide(session_->WindowTitle()));
  const filewindow::ProgressInfo progress = session_->Progress();
  SetText(progressText_, Wide(progress.text));
  SetText(summary_, WithCrLf(Wide(session_->SummaryText())));
  // The fraction is held between 0 and 1, and the half added rounds it: 0.4567 gives 457 of 1000.
  SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(std::clamp(progress.fraction, 0.0, 1.0) * 1000 + 0.5), 0);
  const filewindow::Tone tone = session_->SummaryTone();
  SendMessageW(progress_, PBM_SETSTATE,
               tone == filewindow::Tone::Bad ? PBST_ERROR : tone == filewindow::Tone::Warning ? PBST_PAUSED : PBST_NORMAL,
               0);
  // SetText leaves the label alone when its words are the same, but its colour may have changed;
  // drawing it again makes it ask OnControlColor.
  InvalidateRect(summary_, nullptr, TRUE);
  // Just when the mode differs, because ShowMode() lays out the whole window.
  if (session_->CurrentMode() != shownMode_) ShowMode();
  if (progress.running) {
    // The focus leaves the buttons that cannot be pressed during a run (a disabled control that
    // had it would leave the window with no focus at all).
    const HWND focus = GetFocus();
    if (focus == check_ || focus == make_) SetFocus(list_);
    // The remembered focus is moved as well, or Show() and WM_ACTIVATE would give it back to a
    // disabled button.
    if (lastFocus_ == check_ || lastFocus_ == make_) lastFocus_ = list_;
  }
  EnableWindow(check_, !progress.running);
  EnableWindow(make_, !progress.running);
  EnableWindow(stop_, progress.running);
  EnableWindow(save_, session_->CanSave());
  EnableWindow(copy_, session_->RowCount() > 0);
  // True at the moment a run ends: it was on at the last call and is not now. The flag is cleared
  // so that one stop leads to one new run.
  if (wasRunning_ && !progress.running && startAgain_) {
    startAgain_ = false;
    // Not from inside the session's Pump, which is telling this.
    PostMessageW(window_, kStartAgainMessage, 0, 0);
  }
  if (wasRunning_ && !progress.running) {
    // Stopped before the posted message is handled, so the timer that a new run sets is not the
    // one ended here.
    KillTimer(window_, kTimer);
    // The focus leaves the button that can no longer be pressed.
    if (GetFocus() == stop_) SetFocus(list_);
  }
  // After the tests above, which compare the last state with this one.
  wasRunning_ = progress.running;
  // A pasted digest is answered again as rows come in. With an empty box the label stays as
  // OnCompareChanged left it.
  if (GetWindowTextLengthW(compare_) > 0) {
    const filewindow::CompareResult& compare = session_->LastCompare();
    SetText(compareResult_, Wide(compare.text));
  }
  ShowTaskbarState();
}

void FilesWindowWin32::ShowMode() {
  // Before the first run the window only asks: what shows a run's progress, or acts on its rows,
  // is hidden or greyed until there is one.
  shownMode_ = session_->CurrentMode();
  const bool run = shownMode_ != Mode::None;
  for (HWND control : {progress_, progressText_, stop_, save_, copy_}) ShowWindow(control, run ? SW_SHOWNA : SW_HIDE);
  for (HWND control : {failuresOnly_, compareLabel_, compare_}) EnableWindow(control, run);
  // After shownMode_ is set and the controls are shown or hidden, since the line of the progress
  // text takes room just when there is a mode.
  Layout();
}

void FilesWindowWin32::OnMakeButton() {
  // A menu or dialog runs a message loop of its own, in which further commands can arrive; asking_
  // keeps a second one from opening over the first.
  if (session_->Running() || asking_) return;
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_STRING, kIdMakeOfFiles, L"Of &files...");
  AppendMenuW(menu, MF_STRING, kIdMakeOfFolder, L"Of a f&older...");
  RECT button{};
  GetWindowRect(make_, &button);
  // The button's rectangle is the area the menu must keep clear of.
  TPMPARAMS beside{sizeof beside, button};
  asking_ = true;
  // Below the button, or above it where the screen has no room below; never over it.
  const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL |
                                                                   TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON,
                                                         button.left, button.bottom, window_, &beside));
  // Must be cleared before OnAsk, which returns at once while it is set. A menu closed without a
  // choice gives 0, which is neither of the two commands.
  asking_ = false;
  DestroyMenu(menu);
  if (chosen == kIdMakeOfFiles) OnAsk(Ask::Files);
  if (chosen == kIdMakeOfFolder) OnAsk(Ask::Folder);
}

void FilesWindowWin32::OnAsk(Ask what) {
  if (session_->Running() || asking_) return;
  asking_ = true;
  const std::vector<std::wstring> paths = askWhatToOpen_(window_, what);
  asking_ = false;
  // The window may have been closed while the dialog was up.
  if (window_ == nullptr || paths.empty()) return;
  // Lists are checked; files and a folder both lead to a made list.
  Start(what == Ask::Lists ? Mode::Check : Mode::Make, paths);
}

// Does nothing until the taskbar has announced the button and its interface was made. The handler
// of that message calls this, so a run already on shows at once.
void FilesWindowWin32::ShowTaskbarState() {
  if (taskbar_ == nullptr) return;
  const filewindow::ProgressInfo progress = session_->Progress();
  const bool bad = session_->SummaryTone() == filewindow::Tone::Bad;
  if (!progress.running) {
    // Ended with failures: the button stays red until the window closes.
    taskbar_->SetProgressState(window_, bad ? TBPF_ERROR : TBPF_NOPROGRESS);
    // The error colour fills as much of the button as the value says, so the value is set to the
    // whole.
    if (bad) taskbar_->SetProgressValue(window_, 1000, 1000);
    return;
  }
  taskbar_->SetProgressState(window_, bad ? TBPF_ERROR : TBPF_NORMAL);
  taskbar_->SetProgressValue(window_, static_cast<ULONGLONG>(std::clamp(progress.fraction, 0.0, 1.0) * 1000 + 0.5),
                             1000);
}

// Out of range gives an empty text. The list works with the row count it was last told, which may
// differ from the session's until ShowRowCount() runs.
std::wstring FilesWindowWin32::CellText(int row, int column) {
  if (row < 0 || static_cast<size_t>(row) >= session_->RowCount() || column < 0 ||
      static_cast<size_t>(column) >= columns_.size())
    return {};
  return Wide(session_->CellText(static_cast<size_t>(row), columns_[static_cast<size_t>(column)]));
}

void FilesWindowWin32::OnCompareChanged() {
  const filewindow::CompareResult answer = session_->Compare(Utf8(TextOf(compare_)));
  SetText(compareResult_, Wide(answer.text));
  // The session may know rows that the list has not been told of yet; such a row cannot be
  // selected, so it is passed over.
  if (answer.state == filewindow::CompareState::Found &&
      answer.firstRow < static_cast<size_t>(ListView_GetItemCount(list_))) {
    const int row = static_cast<int>(answer.firstRow);
    // If the matching row is the sole one selected there is nothing to do, and the list does not
    // scroll back to it.
    if (ListView_GetNextItem(list_, -1, LVNI_SELECTED) != row || ListView_GetSelectedCount(list_) != 1) {
      ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
      ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      ListView_EnsureVisible(list_, row, FALSE);
    }
  }
}

void FilesWindowWin32::OnSave() {
  // Asked here too, because Ctrl+S arrives without the button, whether that is enabled or not.
  if (!session_->CanSave()) return;
  const std::optional<std::wstring> path = askWhereToSave_(window_, Wide(session_->ProposedListPath()));
  if (!path) return;
  const filewindow::SaveResult saved = session_->SaveList(Utf8(*path));
  if (!saved.ok) {
    MessageBoxW(window_, Wide(saved.text).c_str(), L"md5twin", MB_OK | MB_ICONERROR);
    return;
  }
  // Stays until the next StatusChanged writes the progress there again.
  SetText(progressText_, Wide(saved.text));
}

void FilesWindowWin32::OnCopy() {
  // One row selected: its digest.
  if (ListView_GetSelectedCount(list_) == 1) {
    const std::string digest = session_->DigestText(static_cast<size_t>(ListView_GetNextItem(list_, -1, LVNI_SELECTED)));
    // A selected row without a digest falls through to copying the whole result.
    if (!digest.empty()) {
      PutOnClipboard(Wide(digest));
      return;
    }
  }
  // Otherwise a made list's lines, as Save writes them; or a check's results, as md5sum -c says them.
  if (session_->CurrentMode() == Mode::Make) {
    PutOnClipboard(WithCrLf(Wide(session_->ListText())));
    return;
  }
  // One line per row of the session, name first, whatever is selected.
  std::string lines;
  for (size_t row = 0; row < session_->RowCount(); ++row)
    lines += session_->CellText(row, Column::Name) + ": " + session_->CellText(row, Column::Result) + "\n";
  PutOnClipboard(WithCrLf(Wide(lines)));
}

void FilesWindowWin32::PutOnClipboard(const std::wstring& text) {
  // Another program may have the clipboard open; then nothing is copied and its content stays.
  if (!OpenClipboard(window_)) return;
  EmptyClipboard();
  // The clipboard takes movable global memory, measured in bytes with the closing NUL: "abc" needs
  // (3 + 1) * 2 = 8.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (memory != nullptr) {
    if (void* bytes = GlobalLock(memory); bytes != nullptr) {
      std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(bytes));
      GlobalUnlock(memory);
      // Once the clipboard has accepted the memory it belongs to the system and must not be freed
      // here; it is freed just when it was refused.
      if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

// True means the message is dealt with and must not be dispatched. The message loop asks this
// before it translates anything, so that shortcuts and dialog keys come before the controls.
bool FilesWindowWin32::TranslateMessageFor(MSG& message) {
  if (window_ == nullptr) return false;
  if (message.message == WM_KEYDOWN && (GetKeyState(VK_CONTROL) & 0x8000) != 0 &&
      (message.hwnd == window_ || IsChild(window_, message.hwnd))) {
    // Ctrl+C in the list copies; Ctrl+S saves.
    if (message.wParam == 'C' && message.hwnd == list_) {
      OnCopy();
      return true;
    }
    if (message.wParam == 'S') {
      OnSave();
      return true;
    }
  }
  // Gives an ordinary window the keys of a dialog: Tab between controls, access keys, and Esc,
  // which arrives as IDCANCEL, the identifier of Close.
  return IsDialogMessageW(window_, &message) != FALSE;
}

// Finds the object behind a window handle. Messages before WM_NCCREATE, such as WM_GETMINMAXINFO,
// and those after the pointer was cleared have no object and get the default handling.
LRESULT CALLBACK FilesWindowWin32::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<FilesWindowWin32*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Set here because OnMessage uses window_ for messages that come before CreateWindowExW
    // returns.
    self->window_ = window;
  }
  auto* self = reinterpret_cast<FilesWindowWin32*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

LRESULT FilesWindowWin32::OnNotify(NMHDR* header) {
  // The arrow of the make button opens the same menu as the button.
  if (header->hwndFrom == make_ && header->code == BCN_DROPDOWN) {
    OnMakeButton();
    return 0;
  }
  if (header->hwndFrom != list_) return 0;
  switch (header->code) {
    case LVN_GETDISPINFOW: {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
      if (info->item.mask & LVIF_TEXT) {
        // Kept in a member because the list reads the text through the pointer after this function
        // has returned; a local string would be gone by then.
        cell_ = CellText(info->item.iItem, info->item.iSubItem);
        info->item.pszText = cell_.data();
      }
      return 0;
    }
    case NM_CUSTOMDRAW: {
      auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
      // Asks to be told of each row too; without this answer the next stage would not come.
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const size_t row = draw->nmcd.dwItemSpec;
        // A row that the session no longer has is drawn in the default way.
        if (row >= session_->RowCount()) return CDRF_DODEFAULT;
        const bool marked = session_->RowAt(row).marked;
        const filewindow::Tone tone = session_->RowTone(row);
        // Colour as well as words: dark red, dark green, brown; the matching row on yellow.
        switch (tone) {
          case filewindow::Tone::Bad: draw->clrText = RGB(0xB0, 0x00, 0x00); break;
          case filewindow::Tone::Good: draw->clrText = RGB(0x00, 0x6E, 0x1E); break;
          case filewindow::Tone::Warning: draw->clrText = RGB(0x8A, 0x4B, 0x00); break;
          case filewindow::Tone::Neutral: break;
        }
        if (marked) draw->clrTextBk = RGB(0xFF, 0xF1, 0x76);
        if (tone == filewindow::Tone::Bad || marked) {
          // The list must be told that the font was changed, which is what CDRF_NEWFONT says.
          // Changed colours need no such answer.
          SelectObject(draw->nmcd.hdc, boldFont_);
          return CDRF_NEWFONT;
        }
      }
      return CDRF_DODEFAULT;
    }
    // The list has no texts to search when the user types letters in it; -1 says that no row
    // matches.
    case LVN_ODFINDITEMW: return -1;
    case LVN_KEYDOWN: return 0;
    default: return 0;
  }
}

LRESULT FilesWindowWin32::OnControlColor(HDC dc, HWND control) {
  // The default handling comes first: it sets up the DC and gives the brush for the background.
  // The text colour is set after it, so that it is not overwritten.
  const LRESULT brush = DefWindowProcW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(control));
  // The summary in the colour of its verdict, as well as its words.
  if (control == summary_) {
    switch (session_->SummaryTone()) {
      case filewindow::Tone::Bad: SetTextColor(dc, RGB(0xB0, 0x00, 0x00)); break;
      case filewindow::Tone::Good: SetTextColor(dc, RGB(0x00, 0x6E, 0x1E)); break;
      case filewindow::Tone::Warning: SetTextColor(dc, RGB(0x8A, 0x4B, 0x00)); break;
      case filewindow::Tone::Neutral: break;
    }
  }
  return brush;
}

LRESULT FilesWindowWin32::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The number of this message is given out at run time, so it cannot be a case below. Until it is
  // registered it is 0, which is also a real message (WM_NULL) and must not match.
  if (message == taskbarCreatedMessage_ && taskbarCreatedMessage_ != 0) {
    // The taskbar button exists now (again, after Explorer restarted): the interface that shows
    // progress on it.
    if (taskbar_ == nullptr && comStarted_ &&
        SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                   reinterpret_cast<void**>(&taskbar_)))) {
      // The taskbar interface may not be used until HrInit has succeeded; if it fails the window
      // goes on without it.
      if (FAILED(taskbar_->HrInit())) {
        taskbar_->Release();
        taskbar_ = nullptr;
      }
    }
    ShowTaskbarState();
    return 0;
  }
  switch (message) {
    case kStartAgainMessage:
      // Passes a copy, as Start assigns paths_ from its argument.
      Start(mode_, std::vector<std::wstring>(paths_));
      return 0;
    case WM_TIMER:
      if (wParam == kTimer) {
        session_->Pump();
        return 0;
      }
      break;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kIdCheck && code == BN_CLICKED) {
        OnAsk(Ask::Lists);
        return 0;
      }
      if (id == kIdMake && code == BN_CLICKED) {
        OnMakeButton();
        return 0;
      }
      if (id == kIdStop && code == BN_CLICKED) {
        session_->Stop();
        return 0;
      }
      if (id == kIdFailuresOnly && code == BN_CLICKED) {
        // The box changes its own check mark before it reports the click, so the new state is just
        // read.
        session_->SetFailuresOnly(SendMessageW(failuresOnly_, BM_GETCHECK, 0, 0) == BST_CHECKED);
        return 0;
      }
      if (id == kIdCompare && code == EN_CHANGE) {
        OnCompareChanged();
        return 0;
      }
      if (id == kIdSave && code == BN_CLICKED) {
        OnSave();
        return 0;
      }
      if (id == kIdCopy && code == BN_CLICKED) {
        OnCopy();
        return 0;
      }
      if (id == kIdClose && (code == BN_CLICKED || lParam == 0)) {
        // Posted, not done here, so that the button has finished handling its click before it is
        // destroyed.
        PostMessageW(window_, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    }
    case WM_NOTIFY: return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_CTLCOLORSTATIC: return OnControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SIZE:
      // A minimised window has no client area, and a layout for it would squeeze the controls to
      // nothing.
      if (wParam != SIZE_MINIMIZED) Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      // The least size grows with the DPI: 560 x 320 at 96 is 840 x 480 at 144.
      limits->ptMinTrackSize = POINT{MulDiv(560, static_cast<int>(dpi_), 96), MulDiv(320, static_cast<int>(dpi_), 96)};
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      // Before the window is resized, since the resize brings WM_SIZE and with it a Layout() that
      // must use the new DPI.
      ApplyDpi(HIWORD(wParam));
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      // Called for itself too: a suggested size equal to the present one brings no WM_SIZE.
      Layout();
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        // Remembered when the window loses activation and given back when it returns. A focus
        // outside this window is not taken.
        if (HWND focus = GetFocus(); focus != nullptr && IsChild(window_, focus)) lastFocus_ = focus;
      } else if (lastFocus_ != nullptr) {
        SetFocus(lastFocus_);
        // Not passed on: the default handling of an activation sets the focus to the window
        // itself.
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // The frame has no use for the keyboard, so a focus that lands on it goes on to a control.
      if (lastFocus_ != nullptr) SetFocus(lastFocus_);
      return 0;
    case WM_CLOSE:
      // Closed mid-run: the run stops at once; nothing was written that the user did not save.
      session_->Stop();
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      KillTimer(window_, kTimer);
      // The controls still exist at this point, because a parent gets WM_DESTROY before its
      // children.
      ForgetControlNames();
      if (GetWindowLongPtrW(window_, GWLP_USERDATA) != 0) {
        // Reached when the user closes the window, as Destroy() clears the pointer beforehand.
        // Clearing it here cuts off later messages, and a null window_ tells Destroy(), OnAsk()
        // and TranslateMessageFor() that the window is gone. The quit message then ends
        // RunFilesWindow.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        window_ = nullptr;
        PostQuitMessage(0);
      }
      return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

int RunFilesWindow(FilesWindowWin32& window) {
  MSG message;
  // No window is named, so messages of the thread's other windows are handled here too. The loop
  // ends at WM_QUIT, which gives 0, and on an error, which gives -1.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window.TranslateMessageFor(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The exit code carried by WM_QUIT, 0 when the window was closed.
  return static_cast<int>(message.wParam);
}

}  // namespace md5twin::filewindow::win32
