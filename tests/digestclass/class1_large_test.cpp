// Files of gigabytes (CTest label "large", optimized build only).
#include <gtest/gtest.h>

#include "class1_test_support.hpp"
#include "temp_dir.hpp"
#include "reference_md5.hpp"

using namespace md5twin;

using digestclass::Class1;
using md5twin::testing::Narrow;
using md5twin::testing::ReferenceMd5OfZeros;
using md5twin::testing::TempDir;
using md5twin::testing::Upper;

TEST(Class1LargeFile, SparseFilesOf2And5GiB) {
  // Past 2^31 and 2^32 bytes: neither the byte count nor the bit length fits in a word.
  TempDir dir;
  Class1 object;
  for (int64_t gib : {2, 5}) {
    const int64_t size = gib << 30;
    const auto path = dir.Sparse(std::to_string(gib) + ".sparse", static_cast<uintmax_t>(size));
    EXPECT_EQ(Narrow(object.Md5_File_Calc(platform::FromUtf8(path.string()))), Upper(ReferenceMd5OfZeros(size)))
        << gib << " GiB";
  }
}
