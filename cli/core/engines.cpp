/*
 * Drives the two digest engines and brings their results to UTF-8; a StreamDigest serves one
 * message, since MD5Init runs just in its constructor.
 */
#include "core/engines.hpp"

#include "platform/call_by_name.hpp"
#include "textdigest/Module2.hpp"

namespace md5twin::cli {

StreamDigest::StreamDigest() { object_.MD5Init(); }

void StreamDigest::Feed(const uint8_t* data, size_t size) {
  // An empty piece is not passed on: empty input is digested by MD5Init and MD5Final alone.
  if (size > 0) digestclass::UpdateInPieces(object_, {data, size}, piece_);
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
