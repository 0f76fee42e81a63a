// Walks the installer's wizard as a user would and prints what its pages say, for
// scripts/test-installer.sh (run under Wine beside the installer, on the same display).
//
//   wizard_probe.exe STEP...
//
// Steps, in order: "header" prints the page's title and subtitle; "next" and "cancel" press the
// wizard's buttons and wait for the next page; "radios" prints the radio buttons of the page and
// which is chosen, "pick:TEXT" chooses the one whose text starts with TEXT; "tree" prints the
// components, each with whether it is shown whole, and whether the list has a scroll bar;
// "dir" prints the folder of the directory page; "until:TITLE" waits for a page of that title;
// "box:ID" waits for a message box of the wizard,
// prints its text and presses its button ID (1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No); "close" presses
// the button that ends the wizard after its last page. Exit code 1 when a window did not come.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kHeaderTitle = 1037, kHeaderSubtitle = 1038;
constexpr DWORD kWaitMs = 120000;

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring Text(HWND h) {
  // Asked of the window itself: GetWindowText leaves out what another process's edit control holds.
  wchar_t buffer[1024] = {};
  DWORD_PTR got = 0;
  if (h != nullptr) SendMessageTimeoutW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &got);
  return buffer;
}

std::wstring ClassOf(HWND h) {
  wchar_t buffer[64] = {};
  GetClassNameW(h, buffer, 64);
  return buffer;
}

// The wizard's own window (it holds the header) or one of its message boxes (a dialog without it).
struct Found {
  HWND wizard = nullptr;
  HWND box = nullptr;
};

BOOL CALLBACK OnTopLevel(HWND h, LPARAM param) {
  auto* found = reinterpret_cast<Found*>(param);
  if (!IsWindowVisible(h) || ClassOf(h) != L"#32770" || Text(h).rfind(L"md5twin", 0) != 0) return TRUE;
  if (GetDlgItem(h, kHeaderTitle) != nullptr) found->wizard = h;
  else found->box = h;
  return TRUE;
}

Found Look() {
  Found found;
  EnumWindows(OnTopLevel, reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND WaitFor(bool box) {
  for (DWORD waited = 0; waited < kWaitMs; waited += 100) {
    const Found f = Look();
    if (box ? f.box != nullptr : f.wizard != nullptr) return box ? f.box : f.wizard;
    Sleep(100);
  }
  std::printf("no %s came\n", box ? "message box" : "wizard");
  return nullptr;
}

// The controls of the page shown: children of the wizard's inner dialog.
std::vector<HWND> PageControls(HWND wizard, const wchar_t* className) {
  struct Search {
    const wchar_t* className;
    std::vector<HWND> found;
  } search{className, {}};
  EnumChildWindows(
      wizard,
      [](HWND h, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (IsWindowVisible(h) && ClassOf(h) == s->className) s->found.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string Header(HWND wizard) {
  return Utf8(Text(GetDlgItem(wizard, kHeaderTitle))) + " | " + Utf8(Text(GetDlgItem(wizard, kHeaderSubtitle)));
}

// Presses a button by the command its click sends, without waiting for what it starts (a message
// box would hold a sent message until it closes).
void Press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Presses a wizard button and waits until the page changed (its header, or the wizard went).
void PressAndWait(HWND wizard, int id) {
  const std::string before = Header(wizard);
  Press(wizard, id);
  for (DWORD waited = 0; waited < kWaitMs; waited += 100) {
    Sleep(100);
    const Found f = Look();
    if (f.wizard == nullptr || f.box != nullptr || Header(f.wizard) != before) return;
  }
}

// The components: each item's text, and whether its text lies inside the list's client area.
void Tree(HWND wizard) {
  const std::vector<HWND> trees = PageControls(wizard, L"SysTreeView32");
  if (trees.empty()) {
    std::printf("no components list\n");
    return;
  }
  const HWND tree = trees.front();
  const LONG style = GetWindowLongW(tree, GWL_STYLE);
  std::printf("scroll bars: %s\n", (style & (WS_HSCROLL | WS_VSCROLL)) != 0 ? "yes" : "none");
  RECT client{};
  GetClientRect(tree, &client);
  DWORD pid = 0;
  GetWindowThreadProcessId(tree, &pid);
  const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  // The list belongs to the installer: what it fills in lives in the installer's memory.
  struct Remote {
    TVITEMW item;
    RECT rect;
    wchar_t text[256];
  };
  auto* remote = static_cast<Remote*>(VirtualAllocEx(process, nullptr, sizeof(Remote), MEM_COMMIT, PAGE_READWRITE));
  for (auto h = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); h != nullptr;
       h = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)))) {
    Remote local{};
    local.item.mask = TVIF_TEXT | TVIF_HANDLE;
    local.item.hItem = h;
    local.item.pszText = remote->text;
    local.item.cchTextMax = 256;
    *reinterpret_cast<HTREEITEM*>(&local.rect) = h;
    SIZE_T moved = 0;
    WriteProcessMemory(process, remote, &local, sizeof local, &moved);
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&remote->item));
    SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&remote->rect));
    ReadProcessMemory(process, remote, &local, sizeof local, &moved);
    local.text[255] = L'\0';
    const bool whole = local.rect.left >= client.left && local.rect.right <= client.right &&
                       local.rect.top >= client.top && local.rect.bottom <= client.bottom;
    std::printf("component: %s: %s\n", Utf8(local.text).c_str(), whole ? "shown whole" : "cut");
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring step = argv[i];
    if (step.rfind(L"box:", 0) == 0) {
      const HWND box = WaitFor(true);
      if (box == nullptr) return 1;
      std::string text;
      for (const HWND label : PageControls(box, L"Static")) text += Utf8(Text(label));
      std::printf("box: %s\n", text.c_str());
      Press(box, std::stoi(step.substr(4)));
      for (DWORD waited = 0; waited < kWaitMs && IsWindow(box); waited += 100) Sleep(100);
      continue;
    }
    const HWND wizard = WaitFor(false);
    if (wizard == nullptr) return 1;
    if (step.rfind(L"until:", 0) == 0) {
      const std::string title = Utf8(step.substr(6));
      for (DWORD waited = 0; waited < kWaitMs && Header(wizard).rfind(title, 0) != 0; waited += 100) Sleep(100);
    } else if (step == L"header") {
      std::printf("header: %s\n", Header(wizard).c_str());
    } else if (step == L"next") {
      PressAndWait(wizard, IDOK);
    } else if (step == L"cancel") {
      PressAndWait(wizard, IDCANCEL);
    } else if (step == L"close") {
      Press(wizard, IsWindowEnabled(GetDlgItem(wizard, IDOK)) ? IDOK : IDCANCEL);
    } else if (step == L"radios") {
      for (const HWND radio : PageControls(wizard, L"Button")) {
        if ((GetWindowLongW(radio, GWL_STYLE) & 0xF) != BS_AUTORADIOBUTTON) continue;
        const bool on = SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED;
        std::printf("radio: %s%s\n", Utf8(Text(radio)).c_str(), on ? " (chosen)" : "");
      }
    } else if (step.rfind(L"pick:", 0) == 0) {
      for (const HWND radio : PageControls(wizard, L"Button")) {
        if ((GetWindowLongW(radio, GWL_STYLE) & 0xF) != BS_AUTORADIOBUTTON) continue;
        const bool chosen = Text(radio).rfind(step.substr(5), 0) == 0;
        SendMessageW(radio, BM_SETCHECK, chosen ? BST_CHECKED : BST_UNCHECKED, 0);
      }
    } else if (step == L"tree") {
      Tree(wizard);
    } else if (step == L"dir") {
      std::string folder;
      for (DWORD waited = 0; waited < kWaitMs && folder.empty(); waited += 100) {
        for (const HWND edit : PageControls(wizard, L"Edit")) folder += Utf8(Text(edit));
        if (folder.empty()) Sleep(100);
      }
      std::printf("folder: %s\n", folder.c_str());
    } else {
      std::printf("unknown step\n");
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}
