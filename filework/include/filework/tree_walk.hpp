// The walk of a folder given with -r: every regular file in it and below, in an order that is the
// same on every run, found while the files already found are digested.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "filework/system.hpp"

namespace md5twin::filework {

// What a walk finds, each told the moment it is met. Names are the folder as given joined to the
// entries below it.
struct TreeVisitor {
  // A file to digest, with its size (-1 when it is only known once the file is open).
  std::function<void(const std::string& name, int64_t size)> file;
  // A folder that could not be listed, or an entry that could not be looked at.
  std::function<void(const std::string& name, int error)> failed;
  // An entry left out, and what it is: a FIFO, a socket, a device, a link to a folder, a link that
  // leads nowhere, a folder met again inside itself.
  std::function<void(const std::string& name, const char* what)> skipped;
  // Asked before each folder is listed and each entry told: true ends the walk there (may be empty).
  std::function<bool()> stopped;
};

// Walks the folder `root`, depth first: the entries of each folder in the byte order of their names
// (UTF-8 on Windows, so the order of their code points), a folder's own entries met where its name
// sorts. A link to a file is a file; a link to a folder is not followed, and a folder met again
// inside itself (where the system lets a folder appear twice) is skipped: a walk never loops. Names
// are joined as the habits say (JoinName).
void WalkTree(System& system, const Habits& habits, const std::string& root, const TreeVisitor& visit);

// `folder` and an entry of it, joined as the system joins them: "/" between them, or "\" where the
// habits say a backslash separates folders, and nothing where `folder` already ends with a separator
// (or is a drive, "C:").
std::string JoinName(const std::string& folder, const std::string& entry, const Habits& habits);

}  // namespace md5twin::filework
