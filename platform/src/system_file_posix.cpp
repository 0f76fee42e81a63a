#include "platform/system_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace md5twin::platform::system_file {
namespace {

// Files up to this size are read in a read or two: the kernel's default read-ahead covers them.
constexpr int64_t kSmallFile = 256 << 10;

Kind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return Kind::Regular;
  if (S_ISDIR(mode)) return Kind::Directory;
  if (S_ISFIFO(mode)) return Kind::Fifo;
  if (S_ISSOCK(mode)) return Kind::Socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Kind::Device;
  return Kind::Other;
}

// O_NOCTTY keeps a terminal from becoming ours; O_NONBLOCK lets the open of a FIFO return at
// once instead of waiting for a writer.
int OpenForReading(const NativePath& path, Waiting waiting) {
  const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (waiting == Waiting::Never ? O_NONBLOCK : 0);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A wider read-ahead pays for a file of several reads; for a small one it is a call more.
void ReadAheadFor(int fd, int64_t size) {
  if (size > kSmallFile) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

}  // namespace

Opened Open(const NativePath& path, Waiting waiting) {
  Opened r;
  const int fd = OpenForReading(path, waiting);
  if (fd < 0) {
    r.error = errno;
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    r.error = errno;
    ::close(fd);
    return r;
  }
  r.kind = KindOf(st.st_mode);
  if (r.kind == Kind::Regular) {
    r.size = static_cast<int64_t>(st.st_size);
    r.device = static_cast<uint64_t>(st.st_dev);
    r.node = static_cast<uint64_t>(st.st_ino);
    ReadAheadFor(fd, r.size);
  }
  r.handle = fd;
  return r;
}

// No fstat: for a small file that second look was one system call in six.
Opened OpenLookedAt(const NativePath& path, int64_t size) {
  Opened r;
  const int fd = OpenForReading(path, Waiting::ForWriters);
  if (fd < 0) {
    r.error = errno;
    return r;
  }
  r.kind = Kind::Regular;
  r.size = size;
  ReadAheadFor(fd, size);
  r.handle = fd;
  return r;
}

long Read(Handle handle, uint8_t* buffer, size_t size, int& error) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle), buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

void Close(Handle handle) {
  if (handle != kNoHandle) ::close(static_cast<int>(handle));
}

// stat() looks at a FIFO or a device without opening it, so it never waits for a writer.
int64_t RegularFileSize(const NativePath& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

Folder ListFolder(const NativePath& path) {
  Folder f;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    f.error = errno;
    return f;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    f.device = static_cast<uint64_t>(st.st_dev);
    f.node = static_cast<uint64_t>(st.st_ino);
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    f.error = errno;
    ::close(fd);
    return f;
  }
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) {
      if (errno != 0) f.error = errno;
      break;
    }
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    // The entry itself first, then what a link leads to: fstatat never opens it.
    FolderEntry e;
    e.name = d->d_name;
    if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      e.error = errno;
    } else {
      e.link = S_ISLNK(st.st_mode);
      if (e.link && ::fstatat(fd, d->d_name, &st, 0) != 0) {
        e.error = errno;
        e.circle = errno == ELOOP;
      } else {
        e.kind = KindOf(st.st_mode);
        if (e.kind == Kind::Regular) e.size = static_cast<int64_t>(st.st_size);
      }
    }
    f.entries.push_back(std::move(e));
  }
  ::closedir(dir);
  return f;
}

bool IsFolder(const NativePath& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsMissing(int error) { return error == ENOENT; }
bool IsExhausted(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace md5twin::platform::system_file
