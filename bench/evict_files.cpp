// Drops the page cache of the files named in a NUL-separated list (posix_fadvise DONTNEED), so
// that the next run reads them from the disk: the bench script's cold-cache runs call it before
// each timed run. Names that cannot be opened are passed over; the count of those dropped is the
// only output, on standard error, with -v.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const bool verbose = argc == 3 && std::strcmp(argv[1], "-v") == 0;
  if (argc != 2 && !verbose) {
    std::fprintf(stderr, "usage: md5twin_evict_files [-v] LIST0\n");
    return 2;
  }
  std::ifstream list(argv[argc - 1], std::ios::binary);
  if (!list) {
    std::fprintf(stderr, "md5twin_evict_files: cannot read %s\n", argv[argc - 1]);
    return 1;
  }
  // Dirty pages are not dropped: written files are flushed first.
  ::sync();
  size_t dropped = 0;
  for (std::string name; std::getline(list, name, '\0');) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0) ++dropped;
    ::close(fd);
  }
  if (verbose) std::fprintf(stderr, "%zu files dropped from the cache\n", dropped);
  return 0;
}
