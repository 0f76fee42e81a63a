// Prints Class1's file digest of the path given as UTF-8 (an empty line for the empty text), so that
// a test can ask for it as another user.
#include <cstdio>

#include "digestclass/Class1.hpp"
#include "platform/text.hpp"

using namespace md5twin;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  digestclass::Class1 object;
  std::printf("%s\n", platform::ToUtf8(object.Md5_File_Calc(platform::FromUtf8(argv[1]))).c_str());
  return 0;
}
