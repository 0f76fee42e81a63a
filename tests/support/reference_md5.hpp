// An independent MD5 as reference for inputs the table does not hold: OpenSSL's on Linux, the
// system's own (CNG, bcrypt.dll) on Windows.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace md5twin::testing {

// Lower-case hex of a digest.
inline std::string DigestHex(const unsigned char* digest, unsigned int size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // High nibble first, so byte 0xA5 becomes "a5".
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

#ifdef _WIN32
// Streams bytes into the system's MD5.
class ReferenceMd5Stream {
 public:
  ReferenceMd5Stream() {
    BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_MD5_ALGORITHM, nullptr, 0);
    // A null object buffer of size 0 makes CNG allocate the hash object's memory itself.
    BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0);
  }
  // The hash is destroyed before the provider it was created from; handles still null are skipped.
  ~ReferenceMd5Stream() {
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
    if (algorithm_ != nullptr) BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  // A copy would own the same handles, and both destructors would release them.
  ReferenceMd5Stream(const ReferenceMd5Stream&) = delete;
  ReferenceMd5Stream& operator=(const ReferenceMd5Stream&) = delete;
  // BCryptHashData takes a 32-bit length, so the input goes in as pieces of at most 1 GiB: 2.5 GiB
  // takes three calls, and size 0 makes none. The cast only satisfies the API's non-const
  // parameter; the input is read, not written.
  void Update(const void* data, size_t size) {
    auto* p = static_cast<PUCHAR>(const_cast<void*>(data));
    while (size > 0) {
      const ULONG n = static_cast<ULONG>(std::min<size_t>(size, ULONG{1} << 30));
      BCryptHashData(hash_, p, n, 0);
      p += n;
      size -= n;
    }
  }
  // Ends the stream: the finished hash accepts no more data, so this is called once, after the
  // last Update. The 16 bytes are MD5's digest length.
  std::string Final() {
    unsigned char out[16];
    BCryptFinishHash(hash_, out, sizeof out, 0);
    return DigestHex(out, sizeof out);
  }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

inline std::string ReferenceMd5(const void* data, size_t size) {
  ReferenceMd5Stream md5;
  md5.Update(data, size);
  return md5.Final();
}

inline std::string ReferenceMd5(std::string_view bytes) { return ReferenceMd5(bytes.data(), bytes.size()); }

inline std::string ReferenceMd5OfZeros(int64_t count) {
  // One 1 MiB block, built on first use and shared by later calls, stands for the whole message,
  // so memory use does not grow with the count.
  static const std::vector<unsigned char> zeros(size_t{1} << 20, 0);
  ReferenceMd5Stream md5;
  for (int64_t left = count; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(zeros.size())));
    md5.Update(zeros.data(), n);
    left -= static_cast<int64_t>(n);
  }
  return md5.Final();
}
#else
inline std::string ReferenceMd5(const void* data, size_t size) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // EVP_Digest sets len to the digest's real length, 16 for MD5, so only that part of the larger
  // buffer becomes hex.
  EVP_Digest(data, size, out, &len, EVP_md5(), nullptr);
  return DigestHex(out, len);
}

inline std::string ReferenceMd5(std::string_view bytes) { return ReferenceMd5(bytes.data(), bytes.size()); }

// OpenSSL's MD5 of `count` zero bytes, streamed (for sparse files of gigabytes).
inline std::string ReferenceMd5OfZeros(int64_t count) {
  static const std::vector<unsigned char> zeros(size_t{1} << 20, 0);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  for (int64_t left = count; left > 0;) {
    // The last piece may be short: 2,500,000 zeros go in as 1,048,576, 1,048,576 and 402,848. A
    // count of 0 skips the loop and gives the empty message's digest.
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(zeros.size())));
    EVP_DigestUpdate(ctx, zeros.data(), n);
    left -= static_cast<int64_t>(n);
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, out, &len);
  EVP_MD_CTX_free(ctx);
  return DigestHex(out, len);
}

#endif

}  // namespace md5twin::testing
