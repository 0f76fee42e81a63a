// The system's file layer (platform/system_file.hpp) in the terms of System: what the operating
// systems' own Systems (posix_system.cpp, win32_system.cpp) hand on from it, and nothing else uses.
#pragma once

#include <functional>
#include <string>

#include "filework/system.hpp"
#include "platform/system_file.hpp"

namespace md5twin::filework {

// An open as the file layer reports it: its size, or its error with what the error means. The
// handle is left to the caller, since each system turns it into System's int in its own way.
System::Opened OpenedFrom(const platform::system_file::Opened& opened);

// A folder as the system's file layer lists it, with each entry's name given by `name` (the names
// of the operating system's form turned into the command line's), and each entry sorted into what
// a walk does with it.
System::Folder WalkableFolder(platform::system_file::Folder listed,
                              const std::function<std::string(const platform::system_file::NativePath&)>& name);

}  // namespace md5twin::filework
