/*
 * Computes one text's MD5 through two separate interfaces and hands back both as UTF-8, leaving
 * the comparison to the caller.
 */
#include "core/text_digests.hpp"

#include "digestclass/Class1.hpp"
#include "platform/call_by_name.hpp"
#include "platform/text.hpp"
#include "textdigest/Module2.hpp"

namespace md5twin::cli {

TextDigests DigestText(const platform::Text& text) {
  TextDigests d;
  // Upper-cased to match the object's digits, since DigestTexts compares the strings exactly.
  d.byModule = platform::ToUtf8(platform::UCase(Module2::TextDigest(text, 32)));
  platform::ObjectRef object = digestclass::CreateClass1();
  d.byObject = platform::ToUtf8(object.CallByName(u"Md5_String_Calc", {platform::Value(text)}).ToText());
  object.Release();
  return d;
}

}  // namespace md5twin::cli
