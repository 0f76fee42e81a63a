#include "core/engines.hpp"

#include <algorithm>
#include <cstring>

#include "platform/dispatch.hpp"
#include "textdigest/Module2.hpp"

namespace md5twin::cli {

StreamDigest::StreamDigest() : piece_(0, kPiece - 1) { object_.MD5Init(); }

void StreamDigest::Feed(const uint8_t* data, size_t size) {
  while (size > 0) {
    const size_t n = std::min(size, static_cast<size_t>(kPiece));
    std::memcpy(piece_.Data(), data, n);
    const int32_t length = static_cast<int32_t>(n);
    object_.MD5Update(length, piece_);
    data += n;
    size -= n;
  }
}

std::string StreamDigest::Finish() {
  object_.MD5Final();
  return platform::ToUtf8(platform::LCase(object_.GetValues()));
}

TextDigests DigestText(const platform::Text& text) {
  TextDigests d;
  d.byModule = platform::ToUtf8(platform::UCase(Module2::TextDigest(text, 32)));
  platform::ObjectRef object = digestclass::CreateClass1();
  d.byObject = platform::ToUtf8(object.CallByName(u"Md5_String_Calc", {platform::Value(text)}).ToText());
  object.Release();
  return d;
}

}  // namespace md5twin::cli
