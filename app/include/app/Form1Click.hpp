// What both windows share, free of any toolkit: the places of Form1 and its controls, and the
// Click handler of Command1. The Qt window (Linux) and the Win32 window (Windows) each give the
// handler a small view of their own controls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/call_by_name.hpp"
#include "platform/text.hpp"

namespace md5twin::app {

// Places and sizes in twips (1/1440 inch), left and top measured from the client area's top left
// corner.
struct TwipRect {
  int left, top, width, height;
};
inline constexpr int kClientWidth = 4440;
inline constexpr int kClientHeight = 1875;
inline constexpr TwipRect kText1{600, 240, 3255, 285};
inline constexpr TwipRect kText2{600, 600, 3255, 285};
inline constexpr TwipRect kCommand1{1440, 1440, 1335, 255};
inline constexpr TwipRect kText3{600, 960, 3255, 285};

// What a screen reader says of a control: its name, and a sentence on what it is for. The boxes
// have no visible labels, so without these a reader would only say "edit" three times.
struct AccessibleLabel {
  const char16_t* name;
  const char16_t* description;
};
inline constexpr AccessibleLabel kText1Label{u"Text", u"The text whose MD5 digest is computed"};
inline constexpr AccessibleLabel kText2Label{u"Digest by TextDigest",
                                             u"The MD5 digest of the text, computed by the TextDigest function"};
inline constexpr AccessibleLabel kCommand1Label{u"Command1", u"Computes the MD5 digest of the text in both ways"};
inline constexpr AccessibleLabel kText3Label{u"Digest by Class1",
                                             u"The MD5 digest of the text, computed by a Class1 digest object"};

// Pixels for a length in twips at `dotsPerInch`, rounded to the nearest pixel.
int TwipsToPixels(int twips, double dotsPerInch);

// Makes the digest object for one click. The window only ever holds it through the generic
// reference and calls it by name.
using ObjectFactory = std::function<platform::ObjectRef()>;

// The window as the Click handler sees it.
class Form1View {
 public:
  virtual ~Form1View() = default;
  virtual platform::Text ReadText1() = 0;
  virtual void WriteText2(const platform::Text& text) = 0;
  virtual void WriteText3(const platform::Text& text) = 0;
  // Tells the user of a failure that left the handler: `message` is RunTimeErrorMessage's text.
  virtual void ShowRunTimeError(const platform::Text& message) = 0;
};

// "Run-time error 'N':", an empty line, and the error's text.
platform::Text RunTimeErrorMessage(int32_t number, const std::string& textUtf8);

// The Click handler of Command1: creates the object, reads Text1, puts the upper-case TextDigest
// into Text2, reads Text1 again and puts the object's Md5_String_Calc, called by name, into
// Text3. The object is released on every way out, before a failure is shown; nothing leaves the
// handler, so the window goes on after a failed click.
void Command1_Click(Form1View& view, const ObjectFactory& createObject);

}  // namespace md5twin::app
