/*
 * Translates the platform layer's results for opens and folder listings into System's types,
 * adding what an error number means so that callers need not interpret it.
 */
#include "os_files.hpp"

#include <utility>

namespace md5twin::filework {

System::Opened OpenedFrom(const platform::system_file::Opened& opened) {
  System::Opened r;
  // The missing handle marks failure, not the error number; size and id are filled in only on
  // success.
  if (opened.handle == platform::system_file::kNoHandle) {
    r.error = opened.error;
    r.missing = platform::system_file::IsMissing(opened.error);
    r.exhausted = platform::system_file::IsExhausted(opened.error);
    return r;
  }
  r.size = opened.size;
  r.id = {opened.device, opened.node};
  return r;
}

System::Folder WalkableFolder(platform::system_file::Folder listed,
                              const std::function<std::string(const platform::system_file::NativePath&)>& name) {
  using platform::system_file::Kind;
  using EntryKind = System::FolderEntry::Kind;
  System::Folder folder;
  folder.error = listed.error;
  folder.exhausted = listed.error != 0 && platform::system_file::IsExhausted(listed.error);
  folder.device = listed.device;
  folder.node = listed.node;
  folder.entries.reserve(listed.entries.size());
  for (const platform::system_file::FolderEntry& e : listed.entries) {
    System::FolderEntry entry;
    entry.name = name(e.name);
    // The order matters: an entry's kind is looked at only once its error is ruled out, and a
    // broken link is described, not reported as failed.
    if (e.error != 0 && !e.link) {
      entry.kind = EntryKind::Failed;
      entry.error = e.error;
    } else if (e.error != 0) {
      // A link that leads nowhere is no file: find -type f leaves it out too.
      entry.what = e.circle ? "a link that leads round in a circle" : "a link that leads nowhere";
    } else if (e.kind == Kind::Regular) {
      // A link to a regular file lands here too, as a plain file; only links to folders are told
      // apart.
      entry.kind = EntryKind::File;
      entry.size = e.size;
    } else if (e.kind == Kind::Directory) {
      if (e.link) {
        // Just the description is set, so the entry is not marked as a folder to walk into.
        entry.what = "a link to a folder";
      } else {
        entry.kind = EntryKind::Folder;
      }
    } else if (e.kind == Kind::Fifo || e.kind == Kind::Socket) {
      entry.what = platform::system_file::KindName(e.kind);
    } else {
      entry.what = "a device";
    }
    // Each listed entry yields one here, in the same order, even when it is neither file nor
    // folder.
    folder.entries.push_back(std::move(entry));
  }
  return folder;
}

}  // namespace md5twin::filework
