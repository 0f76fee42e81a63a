/*
 * Lets processes started for one selection end up with a single list of paths. HandOver looks for
 * message-only windows named after the kind, user and session and sends its paths by WM_COPYDATA;
 * if none accepts, it opens such a window itself. In the accepting process ReceiverProc checks the
 * block, asks Takes whether the sender started close enough in time, and passes the paths to the
 * current OnPaths handler. GatherSelection, run after HandOver returned false, pumps messages
 * until paths stop coming.
 */
#include "filewindow/win32/Gathering.hpp"

#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace md5twin::filewindow::win32 {

namespace {

constexpr wchar_t kReceiverClass[] = L"md5twin.Files.Gathering";
// WM_COPYDATA's tag for a block of paths after the sender's making time: "md5q".
constexpr ULONG_PTR kPathsTag = 0x6D643571;
constexpr size_t kMadeChars = sizeof(Gathering::Made) / sizeof(wchar_t);
// How long a start waits for the gathering one to answer; a start that waits longer opens its own window.
constexpr DWORD kAnswerMs = 5000;

// The first GetTokenInformation call only fetches the size, the second fills the buffer. The SID
// lies inside that buffer, which must live until the text is made. Failure gives "nouser", so a
// name can still be built.
std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"nouser";
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::wstring sid = L"nouser";
  std::vector<unsigned char> buffer(size);
  if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      sid = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return sid;
}

}  // namespace

// Resolves against this process's current directory, so it must run before a path goes to another
// process. The sizing call counts the NUL and the filling call does not: C:\a.md5 gives needed 9,
// then got 8. If either call fails, the path comes back unresolved.
std::wstring WholePath(std::wstring path) {
  if (!path.empty() && path.back() == L'"') path.back() = L'\\';
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring whole(needed, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), needed, whole.data(), nullptr);
  if (got == 0 || got >= needed) return path;
  whole.resize(got);
  return whole;
}

// Ends each path with a NUL: "a" and "bc" become 5 characters, which UnpackPaths cuts at indexes 1
// and 4. An empty path packs to a lone NUL and is dropped there.
std::wstring PackPaths(const std::vector<std::wstring>& paths) {
  std::wstring block;
  for (const std::wstring& path : paths) {
    block += path;
    block.push_back(L'\0');
  }
  return block;
}

std::vector<std::wstring> UnpackPaths(const wchar_t* data, size_t length) {
  std::vector<std::wstring> paths;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (data[i] != L'\0') continue;
    if (i > start) paths.emplace_back(data + start, i - start);
    start = i + 1;
  }
  // A block must end with a NUL; a last piece without one is cut short and left out.
  return paths;
}

std::wstring Gathering::NameFor(const std::wstring& kind) {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return L"md5twin-files." + kind + L"." + UserSid() + L"." + std::to_wstring(session);
}

Gathering::Gathering(const std::wstring& kind) : name_(NameFor(kind)) {
  static const ATOM receiverClass = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Gathering::ReceiverProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kReceiverClass;
    return RegisterClassExW(&wc);
  }();
  (void)receiverClass;
}

Gathering::~Gathering() { Close(); }

Gathering::Made Gathering::ThisProcessMade() {
  FILETIME made{}, ended{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &made, &ended, &kernel, &user)) return 0;
  return (static_cast<Made>(made.dwHighDateTime) << 32) | made.dwLowDateTime;
}

// The accepted range grows with each start, so a slow chain still joins. With kTogether at 10 and
// a first start at 100, 108 is taken, then 117, as it is within 10 of 108; 130 is then refused.
bool Gathering::Takes(Made made) {
  if (made + kTogether < first_ || made > last_ + kTogether) return false;
  first_ = std::min(first_, made);
  last_ = std::max(last_, made);
  return true;
}

bool Gathering::HandOver(const std::vector<std::wstring>& paths, Made made) {
  // Starts of one selection decide one at a time, under a mutex of the name: hand over to a
  // gathering start, or gather.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name_).c_str());
  DWORD waited = WAIT_FAILED;
  // A wait that times out does not stop the start: it goes on without the mutex, and only the
  // release below depends on owning it.
  if (mutex != nullptr) waited = WaitForSingleObject(mutex, 2 * kAnswerMs);
  bool handed = false;
  std::wstring block(kMadeChars, L'\0');
  std::memcpy(block.data(), &made, sizeof made);
  block += PackPaths(paths);
  COPYDATASTRUCT data{};
  data.dwData = kPathsTag;
  data.cbData = static_cast<DWORD>(block.size() * sizeof(wchar_t));
  data.lpData = const_cast<wchar_t*>(block.data());
  // Several windows can share the name, since one that refuses a start leaves it to open its own;
  // the search goes on after each refusal.
  for (HWND found = FindWindowExW(HWND_MESSAGE, nullptr, kReceiverClass, name_.c_str()); found != nullptr && !handed;
       found = FindWindowExW(HWND_MESSAGE, found, kReceiverClass, name_.c_str())) {
    DWORD_PTR answer = 0;
    // A nonzero return only means the window answered; TRUE in answer means it took the paths.
    handed = SendMessageTimeoutW(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                 kAnswerMs, &answer) != 0 &&
             answer == TRUE;
  }
  if (!handed) {
    receiver_ = CreateWindowExW(0, kReceiverClass, name_.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (receiver_ != nullptr) SetWindowLongPtrW(receiver_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    first_ = last_ = made;
  }
  // An abandoned mutex is owned by the waiter too, so it needs the same release.
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);
  if (mutex != nullptr) CloseHandle(mutex);
  return handed;
}

void Gathering::Close() {
  if (receiver_ == nullptr) return;
  // Cleared before the window goes, so a message arriving during destruction finds no object.
  // DestroyWindow works only on the thread that created the window.
  SetWindowLongPtrW(receiver_, GWLP_USERDATA, 0);
  DestroyWindow(receiver_);
  receiver_ = nullptr;
}

LRESULT CALLBACK Gathering::ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    auto* self = reinterpret_cast<Gathering*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (self == nullptr || data == nullptr || data->dwData != kPathsTag || data->cbData % sizeof(wchar_t) != 0 ||
        data->cbData < kMadeChars * sizeof(wchar_t))
      return FALSE;
    Made made = 0;
    std::memcpy(&made, data->lpData, sizeof made);
    // A start of another selection opens its own window.
    if (!self->Takes(made)) return FALSE;
    // The sender's data is valid only while this message is handled, so the paths are copied out
    // into strings here.
    std::vector<std::wstring> paths = UnpackPaths(static_cast<const wchar_t*>(data->lpData) + kMadeChars,
                                                  data->cbData / sizeof(wchar_t) - kMadeChars);
    if (self->receive_) self->receive_(std::move(paths));
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::vector<std::wstring> GatherSelection(Gathering& gathering, std::vector<std::wstring> given, DWORD quietMs,
                                          DWORD longestMs) {
  std::vector<std::wstring> paths;
  const auto add = [&paths](std::vector<std::wstring> more) {
    for (std::wstring& path : more)
      if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
  };
  add(std::move(given));
  if (!gathering.Gathers()) return paths;
  const DWORD start = GetTickCount();
  DWORD last = start;
  gathering.OnPaths([&](std::vector<std::wstring> more) {
    add(std::move(more));
    last = GetTickCount();
  });
  for (bool quit = false; !quit;) {
    const DWORD now = GetTickCount();
    // Unsigned subtraction keeps these spans right when the tick count wraps to 0. With quietMs
    // 300, longestMs 2000, start 0, last 1900 and now 1950, the wait is min(250, 50) = 50.
    if (now - last >= quietMs || now - start >= longestMs) break;
    const DWORD wait = std::min(quietMs - (now - last), longestMs - (now - start));
    MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    MSG message;
    // WM_COPYDATA is a sent message, so ReceiverProc runs inside PeekMessageW, which may add paths
    // and move last without returning a message.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // Left for the loop that runs next.
        PostQuitMessage(static_cast<int>(message.wParam));
        quit = true;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // The handler refers to locals of this function and must be gone before they are.
  gathering.OnPaths(nullptr);
  return paths;
}

}  // namespace md5twin::filewindow::win32
