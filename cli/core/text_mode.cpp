#include "core/text_mode.hpp"

#include "core/engines.hpp"
#include "core/help.hpp"
#include "core/quoting.hpp"
#include "core/reason.hpp"
#include "platform/ansi.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace md5twin::cli {

TextResult DigestTexts(const Context& c) {
  const Options& o = c.options;
  for (const std::string& t : o.texts) {
    if (!platform::IsValidUtf8(t)) {
      c.console.Err(Prefix() + "--text " + QuoteForMessage(t) + ": not valid UTF-8\n");
      return TextResult::BadInput;
    }
  }
  try {
    if (o.codePage) platform::SetSystemAnsiCodePage(*o.codePage);
    const int32_t cp = platform::SystemAnsiCodePage();
    if (o.verbose)
      c.console.Err(Prefix() + "--text: code page " + std::to_string(cp) + " (" + CodePageName(cp) + "), " +
                    (o.codePage ? std::string("from --codepage") : "from " + platform::SystemAnsiCodePageOrigin()) +
                    "\n");
  } catch (const platform::RuntimeError& e) {
    c.console.Err(Prefix() + "no usable ANSI code page: " + e.Text() + "\n");
    return TextResult::BadInput;
  }
  TextResult result = TextResult::Agree;
  for (const std::string& t : o.texts) {
    try {
      const TextDigests d = DigestText(platform::FromUtf8(t));
      c.console.Out(d.byModule + "\n" + d.byObject + "\n");
      if (d.byModule != d.byObject) {
        c.console.Err(Prefix() + "--text " + QuoteForMessage(t) + ": the two digests differ\n");
        result = TextResult::Disagree;
      }
    } catch (const platform::RuntimeError& e) {
      c.console.Err(Prefix() + "--text " + QuoteForMessage(t) + ": " + ErrorReason(e) + "\n");
      result = TextResult::Disagree;
    }
  }
  return result;
}

}  // namespace md5twin::cli
