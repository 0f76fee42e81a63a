// One window for a selection. Explorer starts a program once per selected item for a verb that is
// a command line, each start with one path, all within moments. The first start of a kind
// ("check" or "make") for this user in this session gathers: for a short while it takes the
// paths of every later start of that kind, which hand them over (WM_COPYDATA to a message-only
// window of the first) and end. Once the first has stopped gathering, a later start opens a
// window of its own.
#pragma once

#include <windows.h>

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

  // Hands `paths` to the start that gathers, if one does; true when it took them (this start is
  // then done). Otherwise this start gathers from now on, until Close(), and false is returned.
  bool HandOver(const std::vector<std::wstring>& paths);
  // Called with the paths of each later start while this one gathers, on this thread, from its
  // message loop.
  void OnPaths(std::function<void(std::vector<std::wstring>)> receive) { receive_ = std::move(receive); }
  // Whether this start gathers.
  bool Gathers() const noexcept { return receiver_ != nullptr; }
  // Stops gathering: later starts open windows of their own.
  void Close();

  // The name of the gathering for this user, session and kind (the name of the receiver window).
  static std::wstring NameFor(const std::wstring& kind);

 private:
  static LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::wstring name_;
  HWND receiver_ = nullptr;
  std::function<void(std::vector<std::wstring>)> receive_;
};

// Gathers the paths of a selection: runs the thread's messages until no start has handed over
// paths for `quietMs`, or `longestMs` after the call, then stops gathering. Returns `paths` and
// every path handed over, each once, in the order they came.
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
