// OpenSSL's MD5 as an independent reference for inputs the table does not hold.
#pragma once

#include <openssl/evp.h>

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
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

inline std::string ReferenceMd5(const void* data, size_t size) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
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

}  // namespace md5twin::testing
