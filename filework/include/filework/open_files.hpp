// The files md5twin holds open, counted across its threads, so that an open that finds no descriptor
// free waits while one of ours will be closed, and fails only when none can be.
//
// A file opened for a digest (a lane's file, a stream read in its turn) is read to its end and
// closed without waiting for anything else of ours: an open that meets the limit waits for it. A
// check list is held while its lines are checked, as md5sum holds it, so nothing waits for it; its
// close still counts, so an open that failed just before it is tried again.
#pragma once

#include <span>
#include <string>

#include "filework/system.hpp"

namespace md5twin::filework {

// One try at opening `name` to digest it. Returns the outcome, with `wait` set when the open found
// no descriptor free and one of ours was closed since, or will be: try again later. With `wait`
// false the outcome is final. `lookedSize`: the size of the regular file a look just found there,
// when the open's own look is not needed (System::OpenLookedAt); -1 for a full open.
System::Opened TryOpenFile(System& system, const std::string& name, bool& wait, int64_t lookedSize = -1);
// One try at opening each of many regular files (System::OpenBatch), each as TryOpenFile would:
// `wait[i]` says whether request i should be tried again later.
void TryOpenFiles(System& system, std::span<System::OpenRequest> requests, std::span<bool> wait);
// Opens `name` to digest it, waiting while an open that finds no descriptor free may succeed later.
System::Opened OpenFileWhenFree(System& system, const std::string& name);
// Closes a file opened by either of the above.
void CloseFile(System& system, const std::string& name, int handle);
// Closes many files opened by TryOpenFiles (System::CloseBatch).
void CloseFiles(System& system, std::span<const int> handles);

// Lists a folder of a walk (-r), waiting as above while the listing finds no descriptor free. The
// folder counts as held from before its open to after its close, as a file to digest does.
System::Folder ListFolderWhenFree(System& system, const std::string& path);

// Opens a check list (waiting as above), and closes it.
System::Opened OpenList(System& system, const std::string& name);
void CloseList(System& system, int handle);

}  // namespace md5twin::filework
