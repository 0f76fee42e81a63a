/*
 * Walks a folder tree depth first and reports files, failures and skipped entries to the visitor
 * under their joined names. WalkTree keeps the chain of open folders in a vector; entering one
 * lists and sorts it before it is pushed, so its contents are visited before its parent's next
 * entry.
 */
#include "filework/tree_walk.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "filework/habits.hpp"
#include "filework/open_files.hpp"

namespace md5twin::filework {

std::string JoinName(const std::string& folder, const std::string& entry, const Habits& habits) {
  if (folder.empty()) return entry;
  const bool backslash = habits.backslashSeparates;
  const char last = folder.back();
  // A bare drive gets no separator: "C:" and "a" give "C:a", in the drive's current folder, while
  // "C:\a" would be in its root.
  const bool ended = last == '/' || (backslash && (last == '\\' || (folder.size() == 2 && last == ':')));
  if (ended) return folder + entry;
  return folder + (backslash ? '\\' : '/') + entry;
}

namespace {

// A folder being walked: its name, its entries in walk order, and the next one to visit.
struct OpenFolder {
  std::string name;
  std::vector<System::FolderEntry> entries;
  size_t next = 0;
  uint64_t device = 0, node = 0;
};

// Compares bytes, so "B" comes before "a".
bool ByName(const System::FolderEntry& a, const System::FolderEntry& b) { return a.name < b.name; }

}  // namespace

void WalkTree(System& system, const Habits& habits, const std::string& root, const TreeVisitor& visit) {
  // The folders from the root down to the one being listed; a deep tree costs no stack.
  std::vector<OpenFolder> path;
  auto enter = [&](const std::string& name) {
    System::Folder listed = ListFolderWhenFree(system, name);
    if (listed.error != 0) {
      visit.failed(name, listed.error);
      return;
    }
    // With device and node both 0 the folder's identity is unknown and the loop check is left out.
    // Only folders still open on the path are compared: one reached by two separate branches is
    // walked twice, but one inside itself would never end.
    const bool known = listed.device != 0 || listed.node != 0;
    if (known && std::any_of(path.begin(), path.end(), [&](const OpenFolder& f) {
          return f.device == listed.device && f.node == listed.node;
        })) {
      visit.skipped(name, "a folder met again inside itself");
      return;
    }
    std::sort(listed.entries.begin(), listed.entries.end(), ByName);
    path.push_back(OpenFolder{name, std::move(listed.entries), 0, listed.device, listed.node});
  };

  const auto stopped = [&visit] { return visit.stopped && visit.stopped(); };
  if (stopped()) return;
  enter(root);
  while (!path.empty() && !stopped()) {
    OpenFolder& current = path.back();
    if (current.next == current.entries.size()) {
      path.pop_back();
      continue;
    }
    // The index moves on before the entry is handled, so the parent resumes at the next one once a
    // subfolder is popped.
    const System::FolderEntry& e = current.entries[current.next++];
    const std::string name = JoinName(current.name, e.name, habits);
    switch (e.kind) {
      case System::FolderEntry::Kind::File:
        visit.file(name, e.size);
        break;
      case System::FolderEntry::Kind::Failed:
        visit.failed(name, e.error);
        break;
      case System::FolderEntry::Kind::Skipped:
        visit.skipped(name, e.what);
        break;
      case System::FolderEntry::Kind::Folder:
        enter(name);  // may move `current` and `e`: neither is used after it
        break;
    }
  }
}

}  // namespace md5twin::filework
