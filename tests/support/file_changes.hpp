// Shared by the tests of files that must not change, or that change while they are read (Linux
// only): a snapshot of everything in a scratch directory, and the digests of every prefix of a byte
// string within a range of lengths.
#pragma once

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "process.hpp"
#include "temp_dir.hpp"

namespace md5twin::testing {

namespace fs = std::filesystem;

// What a change to a directory entry would show: its kind, size, mode, links, inode and mtime.
struct EntryState {
  mode_t mode = 0;
  off_t size = 0;
  nlink_t links = 0;
  ino_t inode = 0;
  int64_t mtimeNs = 0;
  friend bool operator==(const EntryState&, const EntryState&) = default;
};
using Snapshot = std::map<std::string, EntryState>;

inline void PrintTo(const EntryState& e, std::ostream* os) {
  *os << "{mode " << std::oct << e.mode << std::dec << ", size " << e.size << ", links " << e.links << ", inode "
      << e.inode << ", mtime " << e.mtimeNs << "}";
}

inline EntryState StateOf(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) throw std::runtime_error("lstat " + p.string());
  return {st.st_mode, st.st_size, st.st_nlink, st.st_ino, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

// Every entry under `dir` (symbolic links not followed), by relative path; the directory itself too.
inline void AddEntries(const fs::path& root, const fs::path& dir, Snapshot& s) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const EntryState state = StateOf(e.path());
    s[e.path().lexically_relative(root).string()] = state;
    if (S_ISDIR(state.mode)) AddEntries(root, e.path(), s);
  }
}
inline Snapshot TakeSnapshot(const fs::path& dir) {
  Snapshot s;
  s["."] = StateOf(dir);
  AddEntries(dir, dir, s);
  return s;
}
// The names and kinds of the entries only, for a directory whose files the test itself changes.
inline std::map<std::string, mode_t> Kinds(const Snapshot& s) {
  std::map<std::string, mode_t> kinds;
  for (const auto& [name, state] : s) kinds[name] = state.mode & S_IFMT;
  return kinds;
}

// The MD5 digests of bytes[0, k) for every k from `shortest` to `longest`, sorted, for asking
// whether a result is the digest of some prefix that was really there.
class PrefixDigests {
 public:
  PrefixDigests(const std::string& bytes, size_t shortest, size_t longest) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    if (ctx == nullptr || copy == nullptr || EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx, bytes.data(), shortest) != 1)
      throw std::runtime_error("OpenSSL's MD5 failed");
    digests_.reserve(longest - shortest + 1);
    for (size_t k = shortest;; ++k) {
      std::array<unsigned char, 16> d{};
      if (EVP_MD_CTX_copy_ex(copy, ctx) != 1 || EVP_DigestFinal_ex(copy, d.data(), nullptr) != 1)
        throw std::runtime_error("OpenSSL's MD5 failed");
      digests_.push_back(d);
      if (k == longest) break;
      if (EVP_DigestUpdate(ctx, bytes.data() + k, 1) != 1) throw std::runtime_error("OpenSSL's MD5 failed");
    }
    EVP_MD_CTX_free(copy);
    EVP_MD_CTX_free(ctx);
    std::sort(digests_.begin(), digests_.end());
  }

  // `hex`: 32 hexadecimal digits, either case.
  bool Contains(const std::string& hex) const {
    if (hex.size() != 32) return false;
    std::array<unsigned char, 16> d{};
    for (size_t i = 0; i < 16; ++i) d[i] = static_cast<unsigned char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return std::binary_search(digests_.begin(), digests_.end(), d);
  }

 private:
  std::vector<std::array<unsigned char, 16>> digests_;
};

}  // namespace md5twin::testing
