#include "filework/open_files.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace md5twin::filework {
namespace {

// Files of ours that another open may wait for: counted from before their open until after their
// close, so that a descriptor of ours in use at any moment is counted at that moment.
std::atomic<size_t> g_held{0};
// Closes of any file of ours (lists too), counted before `g_held` goes down.
std::atomic<uint64_t> g_closes{0};

bool Counted(const std::string& name) { return name != "-"; }  // standard input takes no descriptor

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Whether an open that failed is worth trying again. It failed for want of a descriptor, and
// either one of ours is held now (it will be closed), or one was closed since `closesBefore` (its
// descriptor may be free). Neither means no descriptor of ours was in use during the open: the
// limit was met by descriptors md5twin cannot free, and the failure is final. `pause` says that
// the retry should wait a little for a close.
bool WorthRetrying(bool exhausted, uint64_t closesBefore, bool& pause) {
  pause = false;
  if (!exhausted) return false;
  if (g_held.load() != 0) {
    pause = true;
    return true;
  }
  return g_closes.load() != closesBefore;
}

System::Opened OpenCounted(System& system, const std::string& name, bool counted, bool& wait, bool& pause,
                           int64_t lookedSize = -1) {
  const uint64_t closesBefore = g_closes.load();
  if (counted) ++g_held;
  System::Opened f = lookedSize >= 0 ? system.OpenLookedAt(name, lookedSize) : system.Open(name);
  if (f.error == 0) return f;
  if (counted) --g_held;
  wait = WorthRetrying(f.exhausted, closesBefore, pause);
  return f;
}

System::Opened OpenWaiting(System& system, const std::string& name, bool counted) {
  for (;;) {
    bool wait = false, pause = false;
    System::Opened f = OpenCounted(system, name, counted, wait, pause);
    if (!wait) return f;
    if (pause) Pause();
  }
}

}  // namespace

System::Opened TryOpenFile(System& system, const std::string& name, bool& wait, int64_t lookedSize) {
  wait = false;
  bool pause = false;
  return OpenCounted(system, name, Counted(name), wait, pause, lookedSize);
}

void TryOpenFiles(System& system, std::span<System::OpenRequest> requests, std::span<bool> wait) {
  const uint64_t closesBefore = g_closes.load();
  size_t counted = 0;
  for (const System::OpenRequest& r : requests) counted += Counted(*r.name) ? 1 : 0;
  g_held += counted;
  system.OpenBatch(requests);
  for (size_t i = 0; i < requests.size(); ++i) {
    const System::Opened& f = requests[i].opened;
    wait[i] = false;
    if (f.error == 0) continue;
    if (Counted(*requests[i].name)) --g_held;
    bool pause = false;
    wait[i] = WorthRetrying(f.exhausted, closesBefore, pause);
  }
}

System::Opened OpenFileWhenFree(System& system, const std::string& name) {
  return OpenWaiting(system, name, Counted(name));
}

void CloseFile(System& system, const std::string& name, int handle) {
  system.Close(handle);
  ++g_closes;
  if (Counted(name)) --g_held;
}

void CloseFiles(System& system, std::span<const int> handles) {
  if (handles.empty()) return;
  system.CloseBatch(handles);
  g_closes += handles.size();
  g_held -= handles.size();  // a file of a batch is never standard input
}

System::Folder ListFolderWhenFree(System& system, const std::string& path) {
  for (;;) {
    const uint64_t closesBefore = g_closes.load();
    ++g_held;
    System::Folder folder = system.ListFolder(path);
    if (!folder.exhausted) ++g_closes;  // it was opened, and is closed by now
    --g_held;
    bool pause = false;
    if (!WorthRetrying(folder.exhausted, closesBefore, pause)) return folder;
    if (pause) Pause();
  }
}

System::Opened OpenList(System& system, const std::string& name) { return OpenWaiting(system, name, false); }

void CloseList(System& system, int handle) {
  system.Close(handle);
  ++g_closes;
}

}  // namespace md5twin::filework
