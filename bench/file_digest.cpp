// Digests one file with Class1's Md5_File_Calc and prints the digest. The bench script runs it
// under /usr/bin/time on files of different sizes: its peak memory must not grow with the file.
#include <cstdio>

#include "digestclass/Class1.hpp"
#include "platform/text.hpp"

using namespace md5twin;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: md5twin_file_digest FILE\n");
    return 2;
  }
  digestclass::Class1 object;
  const platform::Text digest = object.Md5_File_Calc(platform::FromUtf8(argv[1]));
  if (digest.empty()) {
    std::fprintf(stderr, "md5twin_file_digest: %s: the digest failed\n", argv[1]);
    return 1;
  }
  std::printf("%s  %s\n", platform::ToUtf8(digest).c_str(), argv[1]);
  return 0;
}
