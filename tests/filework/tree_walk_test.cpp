// The walk of a tree on a system made of tables: the order, the names, and what the walk does with
// entries that are no file and folders that cannot be listed or that hold themselves.
#include "filework/tree_walk.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "stub_system.hpp"

namespace {

using md5twin::filework::JoinName;
using md5twin::filework::Habits;
using md5twin::filework::System;
using md5twin::filework::TreeVisitor;
using md5twin::filework::WalkTree;
using Kind = System::FolderEntry::Kind;

// Answers folder listings from a table keyed by the full path as the walk joins it, so a test lays
// out a tree by filling folders before calling Walk. Each path asked for is kept in listed, failed
// ones included, which lets a test count the listings.
class TableSystem final : public md5twin::testing::StubSystem {
 public:
  std::map<std::string, Folder> folders;
  std::vector<std::string> listed;

  Folder ListFolder(const std::string& path) override {
    listed.push_back(path);
    const auto it = folders.find(path);
    if (it != folders.end()) return it->second;
    // A path without a table entry comes back as a failed listing with error 2, the number the
    // expected "failed" lines then show.
    Folder missing;
    missing.error = 2;
    return missing;
  }
};

System::FolderEntry File(const std::string& name, int64_t size) {
  System::FolderEntry e;
  e.name = name;
  e.kind = Kind::File;
  e.size = size;
  return e;
}
System::FolderEntry Sub(const std::string& name) {
  System::FolderEntry e;
  e.name = name;
  e.kind = Kind::Folder;
  return e;
}
// Leaves kind at its default, so the entry is neither file nor folder and the walk passes its what
// text to the skipped callback.
System::FolderEntry Other(const std::string& name, const char* what) {
  System::FolderEntry e;
  e.name = name;
  e.what = what;
  return e;
}
// The error sits on the entry itself. A folder that is found but cannot be listed carries its
// error in its Folder instead, yet both end in the failed callback.
System::FolderEntry Failed(const std::string& name, int error) {
  System::FolderEntry e;
  e.name = name;
  e.kind = Kind::Failed;
  e.error = error;
  return e;
}
System::Folder Listing(std::vector<System::FolderEntry> entries, uint64_t node = 0) {
  System::Folder f;
  f.entries = std::move(entries);
  f.node = node;
  // Equal nonzero nodes share device 7 and so mean the same folder. Node 0 with device 0 stands
  // for an unknown identity.
  f.device = node == 0 ? 0 : 7;
  return f;
}

// Everything a walk reports, one line each, in the order reported.
std::vector<std::string> Walk(TableSystem& system, const std::string& root) {
  std::vector<std::string> seen;
  TreeVisitor visit;
  visit.file = [&](const std::string& name, int64_t size) { seen.push_back("file " + name + " " + std::to_string(size)); };
  visit.failed = [&](const std::string& name, int error) { seen.push_back("failed " + name + " " + std::to_string(error)); };
  visit.skipped = [&](const std::string& name, const char* what) { seen.push_back("skipped " + name + ", " + what); };
  // The default habits must join with a slash here, because the table keys are written that way
  // and "top\a" would find no entry.
  WalkTree(system, Habits{}, root, visit);
  return seen;
}

// Names compare as unsigned bytes: B (0x42) comes before a (0x61), and \xc3 comes last. A folder
// sorts by its bare name, so "a" precedes "a b" and "a.txt"; compared as "a/" it would follow
// both, since a space (0x20) and a dot (0x2e) are below the slash (0x2f).
TEST(TreeWalkTest, DepthFirstEachFolderByTheBytesOfItsNames) {
  TableSystem system;
  // In the system's own order, which the walk does not keep.
  system.folders["top"] = Listing({File("b", 2), Sub("a"), File("B", 3), File("\xc3\xa9", 4), Other("fifo", "a FIFO"),
                                   Sub("a b"), File("a.txt", 5), Sub("empty"), Failed("gone", 2), Sub("locked")});
  system.folders["top/a"] = Listing({File("z", 10), Sub("deeper"), File("1", 11)});
  system.folders["top/a/deeper"] = Listing({File("x", 12)});
  system.folders["top/a b"] = Listing({File("n\nl", 13)});
  system.folders["top/empty"] = Listing({});
  // An error on the listing itself: the walk still asks for this folder, making it the sixth
  // listing after top, a, deeper, a b and empty.
  System::Folder locked;
  locked.error = 13;
  system.folders["top/locked"] = locked;
  EXPECT_EQ(Walk(system, "top"), (std::vector<std::string>{
                                      "file top/B 3",
                                      "file top/a/1 11",
                                      "file top/a/deeper/x 12",
                                      "file top/a/z 10",
                                      "file top/a b/n\nl 13",
                                      "file top/a.txt 5",
                                      "file top/b 2",
                                      "skipped top/fifo, a FIFO",
                                      "failed top/gone 2",
                                      "failed top/locked 13",
                                      "file top/\xc3\xa9 4",
                                  }));
  // Each folder listed once, the empty one too.
  EXPECT_EQ(system.listed.size(), 6u);
}

// A folder's identity arrives with its listing, so r/s/back is recognised by node 1, already held
// by its ancestor r, and its file is not reported. Its sibling t, with a new node, is still
// walked.
TEST(TreeWalkTest, AFolderMetAgainInsideItselfIsSkipped) {
  TableSystem system;
  system.folders["r"] = Listing({Sub("s"), File("f", 1)}, 1);
  system.folders["r/s"] = Listing({Sub("back"), Sub("t")}, 2);
  system.folders["r/s/back"] = Listing({File("never", 0)}, 1);  // r again, as a bind mount shows it
  system.folders["r/s/t"] = Listing({File("g", 3)}, 3);
  EXPECT_EQ(Walk(system, "r"), (std::vector<std::string>{"file r/f 1", "skipped r/s/back, a folder met again inside itself",
                                                         "file r/s/t/g 3"}));
  // Folders whose identity the system does not know are never taken for each other.
  TableSystem unknown;
  // Both folders have node 0 and device 0; comparing those as real identities would wrongly skip
  // r/s.
  unknown.folders["r"] = Listing({Sub("s")});
  unknown.folders["r/s"] = Listing({File("f", 1)});
  EXPECT_EQ(Walk(unknown, "r"), (std::vector<std::string>{"file r/s/f 1"}));
}

// With an empty table even the root fails, and it is reported under the name given, with nothing
// joined to it.
TEST(TreeWalkTest, ARootThatCannotBeListedIsNamed) {
  TableSystem system;
  EXPECT_EQ(Walk(system, "nothing"), (std::vector<std::string>{"failed nothing 2"}));
}

TEST(TreeWalkTest, NamesJoinedAsTheSystemJoinsThem) {
  struct Case {
    bool backslash;
    std::string folder, entry, joined;
  };
  // Without backslashSeparates only a slash ends a folder name, so "a\" still gains one. With it,
  // either separator suffices, and a single drive letter with a colon gets none: "C:b" is relative
  // to the drive's current folder, while "C:\b" is in its root. "xC:" is no drive, so it is joined
  // like any other name.
  const std::vector<Case> cases = {
      {false, "a", "b", "a/b"},       {false, "a/", "b", "a/b"},         {false, "/", "b", "/b"},
      {false, ".", "b", "./b"},       {false, "a\\", "b", "a\\/b"},      {false, "C:", "b", "C:/b"},
      {true, "a", "b", "a\\b"},       {true, "a\\", "b", "a\\b"},        {true, "a/", "b", "a/b"},
      {true, "C:", "b", "C:b"},       {true, "C:\\", "b", "C:\\b"},      {true, "\\\\server\\share", "b", "\\\\server\\share\\b"},
      {true, "xC:", "b", "xC:\\b"},
  };
  for (const Case& c : cases) {
    Habits habits;
    habits.backslashSeparates = c.backslash;
    EXPECT_EQ(JoinName(c.folder, c.entry, habits), c.joined) << c.folder << " + " << c.entry;
  }
}

}  // namespace
