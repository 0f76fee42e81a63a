// Whole-file helpers and a fresh directory for the files a test writes.
#pragma once

#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace md5twin::testing {

inline std::string ReadWhole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteWhole(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A new, empty directory md5twin-TAG-XXXXXX under $TMPDIR or /tmp (on Windows under the
// user's temporary folder).
inline std::filesystem::path MakeTempDirectory(std::string_view tag) {
#ifdef _WIN32
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto p = base / ("md5twin-" + std::string(tag) + "-" + std::to_string(random()));
    if (std::filesystem::create_directory(p)) return p;
  }
  throw std::runtime_error("cannot make a temporary directory");
#else
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/md5twin-" + std::string(tag) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
#endif
}

// A fresh directory (see MakeTempDirectory), removed with everything in it afterwards.
class TempDir {
 public:
  explicit TempDir(std::string_view tag = "test") : path_(MakeTempDirectory(tag)) {}
  ~TempDir() {
    std::error_code ec;
#ifdef _WIN32
    // Through \\?\, so that paths a test made beyond 260 characters go too.
    RemoveTree(L"\\\\?\\" + std::filesystem::absolute(path_).wstring());
#else
    std::filesystem::remove_all(path_, ec);
#endif
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path p = path_ / name;
    WriteWhole(p, bytes);
    return p;
  }
  // A file of `size` zero bytes that takes no room on disk.
  std::filesystem::path Sparse(const std::string& name, uintmax_t size) const {
    const std::filesystem::path p = Write(name, "");
    std::filesystem::resize_file(p, size);
    return p;
  }
  size_t EntryCount() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path_)) ++n;
    return n;
  }

 private:
#ifdef _WIN32
  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(path);
        } else {
          SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(path.c_str());
        }
      } while (FindNextFileW(find, &entry));
      FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
  }
#endif
  std::filesystem::path path_;
};

// A fresh directory, readable and searchable by everyone (so that an unprivileged user reaches
// the files in it), removed with its contents afterwards.
class ScratchDir : public TempDir {
 public:
  explicit ScratchDir(const char* tag) : TempDir(tag) {
    namespace fs = std::filesystem;
    fs::permissions(Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }
};

}  // namespace md5twin::testing
