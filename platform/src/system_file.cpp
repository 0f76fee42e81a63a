/*
 * Gives each kind of file system object a phrase that fits into a message; Other and values
 * outside the enum share the last one.
 */
#include "platform/system_file.hpp"

namespace md5twin::platform::system_file {

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Regular: return "a regular file";
    case Kind::Directory: return "a directory";
    case Kind::Fifo: return "a FIFO";
    case Kind::Socket: return "a socket";
    case Kind::Device: return "a device";
    case Kind::Pipe: return "a pipe";
    case Kind::Other: break;
  }
  return "not a regular file";
}

}  // namespace md5twin::platform::system_file
