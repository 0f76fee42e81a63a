// One window for a selection. Explorer starts a program once per selected item for a verb that is
// a command line, each start with one path, all within moments. The first start of a kind
// ("check" or "make") for this user in this session gathers: it takes the paths of every later
// start of that kind made together with it, which hand them over (WM_COPYDATA to a message-only
// window of the first) and end. "Together" is told by when each process was made, not by when
// its paths arrive: on a loaded machine a program made in the same instant may be seconds late
// to reach its first line, and its paths still belong to the window of its selection. A start
// made later than that (the user's next selection) opens a window of its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace md5twin::filewindow::win32 {

class Gathering {
 public:
  // `kind` tells apart the selections that may share a window ("check", "make").
  explicit Gathering(const std::wstring& kind);
  ~Gathering();
  Gathering(const Gathering&) = delete;
  Gathering& operator=(const Gathering&) = delete;

  // A process's making time, in 100 ns steps (as GetProcessTimes gives it).
  using Made = uint64_t;
  static Made ThisProcessMade();
  // Starts made within this much of each other belong to one selection.
  static constexpr Made kTogether = 3 * 10'000'000;  // three seconds

  // Hands `paths` to the start that gathers them, if one does: one whose selection this start,
  // made at `made`, belongs to. True when it took them (this start is then done). Otherwise this
  // start gathers from now on, until Close(), and false is returned.
  bool HandOver(const std::vector<std::wstring>& paths, Made made = ThisProcessMade());
  // Called with the paths of each later start of this selection, on this thread, from its
  // message loop (during GatherSelection, then from the window's).
  void OnPaths(std::function<void(std::vector<std::wstring>)> receive) { receive_ = std::move(receive); }
  // Whether this start gathers.
  bool Gathers() const noexcept { return receiver_ != nullptr; }
  // Stops gathering: later starts open windows of their own.
  void Close();

  // The name of the gathering for this user, session and kind (the name of the receiver window).
  static std::wstring NameFor(const std::wstring& kind);

 private:
  static LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Whether a start made at `made` belongs to this selection; if so, the selection reaches it.
  bool Takes(Made made);

  std::wstring name_;
  HWND receiver_ = nullptr;
  Made first_ = 0, last_ = 0;  // when the starts of this selection were made, the earliest and latest
  std::function<void(std::vector<std::wstring>)> receive_;
};

// Gathers the paths of a selection before its window opens: runs the thread's messages until no
// start has handed over paths for `quietMs`, or `longestMs` after the call. Returns `paths` and
// every path handed over, each once, in the order they came. The gathering goes on (a start of
// the selection that comes later is given to the window: OnPaths) until it is closed.
std::vector<std::wstring> GatherSelection(Gathering& gathering, std::vector<std::wstring> paths, DWORD quietMs = 1000,
                                          DWORD longestMs = 5000);

// `path` made whole from the current folder, as the start that gathers (which may run in another
// folder) must have it. A root in quotes, "C:\", reaches a program as C:" (a backslash before a
// quote escapes it); no Windows name holds a quote, so it is read as the root it was.
std::wstring WholePath(std::wstring path);

// Paths as one block for WM_COPYDATA and back: each path ended by a NUL.
std::wstring PackPaths(const std::vector<std::wstring>& paths);
std::vector<std::wstring> UnpackPaths(const wchar_t* data, size_t length);

}  // namespace md5twin::filewindow::win32
