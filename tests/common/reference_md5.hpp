// OpenSSL's MD5 as an independent reference for inputs the table does not hold.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace md5twin::testing {

inline std::string ReferenceMd5(const void* data, size_t size) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data, size, out, &len, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex.push_back(kHex[out[i] >> 4]);
    hex.push_back(kHex[out[i] & 15]);
  }
  return hex;
}

inline std::string ReferenceMd5(std::string_view bytes) { return ReferenceMd5(bytes.data(), bytes.size()); }

}  // namespace md5twin::testing
