#include "app/Form1Click.hpp"

#include <cmath>
#include <exception>
#include <new>
#include <string>

#include "platform/errors.hpp"
#include "textdigest/Module2.hpp"

namespace md5twin::app {

int TwipsToPixels(int twips, double dotsPerInch) {
  return static_cast<int>(std::lround(twips * dotsPerInch / 1440.0));
}

platform::Text RunTimeErrorMessage(int32_t number, const std::string& textUtf8) {
  platform::Text text;
  try {
    text = platform::FromUtf8(textUtf8);
  } catch (const platform::RuntimeError&) {
    text = platform::FromAscii("(the error's text is not valid UTF-8)");
  }
  return platform::FromAscii("Run-time error '" + std::to_string(number) + "':\n\n") + text;
}

void Command1_Click(Form1View& view, const ObjectFactory& createObject) {
  int32_t number = 0;
  std::string text;
  // The digest object is a local of the try block, so it is released on every way out, before
  // any message is shown.
  try {
    platform::ObjectRef digestObject = createObject();

    const platform::Text forTextDigest = view.ReadText1();
    view.WriteText2(platform::UCase(Module2::TextDigest(forTextDigest, 32)));

    // Each digest reads the input box for itself.
    const platform::Text forObject = view.ReadText1();
    const platform::Value result = digestObject.CallByName(u"Md5_String_Calc", {platform::Value(forObject)});
    view.WriteText3(result.ToText());
    return;
  } catch (const platform::RuntimeError& e) {
    number = e.Number();
    text = e.Text();
  } catch (const std::bad_alloc&) {
    number = platform::err::OutOfMemory;
    text = platform::ErrorText(platform::err::OutOfMemory);
  } catch (const std::exception& e) {
    number = platform::err::InternalError;  // a C++ exception that carries no error number of ours
    text = platform::ErrorText(number) + ": " + e.what();
  } catch (...) {
    number = platform::err::InternalError;
    text = platform::ErrorText(number);
  }
  view.ShowRunTimeError(RunTimeErrorMessage(number, text));
}

}  // namespace md5twin::app
