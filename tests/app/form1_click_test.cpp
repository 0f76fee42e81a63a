// Command1_Click through a fake view: the order of its steps, what it reads and writes, and how a
// failure reaches the user. The windows' own tests keep what only a window shows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Form1Click.hpp"
#include "fake_digest_object.hpp"
#include "known_digests.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"
#include "reference_md5.hpp"

using namespace md5twin;

namespace {

using md5twin::testing::FakeDigestObject;
using platform::Text;

Text DigestText(const std::string& bytes) {
  return platform::FromAscii(md5twin::testing::Upper(md5twin::testing::ReferenceMd5(bytes)));
}

// A window of three boxes that logs every step the handler takes, in order.
class FakeView final : public app::Form1View {
 public:
  Text text1, text2 = u"old 2", text3 = u"old 3";
  std::vector<std::string> steps;
  std::vector<Text> shown;
  // Runs at each read of Text1, before the box is read (a user typing meanwhile).
  std::function<void()> onRead;
  // Runs when a failure is shown.
  std::function<void()> onShow;

  Text ReadText1() override {
    steps.push_back("read Text1");
    if (onRead) onRead();
    return text1;
  }
  void WriteText2(const Text& text) override {
    steps.push_back("write Text2");
    text2 = text;
  }
  void WriteText3(const Text& text) override {
    steps.push_back("write Text3");
    text3 = text;
  }
  void ShowRunTimeError(const Text& message) override {
    steps.push_back("show error");
    if (onShow) onShow();
    shown.push_back(message);
  }
};

TEST(Form1Click, TheObjectIsMadeFirstHeldAloneAndEachDigestReadsText1ForItself) {
  FakeView view;
  view.text1 = u"abc";
  int reads = 0;
  // Text1 changes between the two reads: TextDigest gets the first text, the object the second.
  view.onRead = [&] { view.text1 = ++reads == 1 ? u"abc" : u"\u00E9t\u00E9"; };
  std::weak_ptr<platform::Object> made;
  Text argument;
  long referencesDuringCall = 0;
  app::Command1_Click(view, [&] {
    view.steps.push_back("make object");
    auto object = std::make_shared<FakeDigestObject>([&](const Text& text) {
      view.steps.push_back("call Md5_String_Calc");
      argument = text;
      referencesDuringCall = made.use_count();
      return platform::Value(int32_t{-42});
    });
    made = object;
    return platform::ObjectRef(object);
  });
  EXPECT_EQ(view.steps, (std::vector<std::string>{"make object", "read Text1", "write Text2", "read Text1",
                                                  "call Md5_String_Calc", "write Text3"}));
  EXPECT_EQ(view.text2, DigestText("abc"));  // TextDigest, upper case
  EXPECT_EQ(argument, u"\u00E9t\u00E9");
  EXPECT_EQ(referencesDuringCall, 1);
  EXPECT_EQ(view.text3, u"-42");  // the result converted to text
  EXPECT_TRUE(made.expired());
  EXPECT_TRUE(view.shown.empty());
}

TEST(Form1Click, AFailureIsShownOnceAfterTheObjectIsReleasedAndNothingLeavesTheHandler) {
  // What fails, whether it is the making of the object (else the call by name), the message the
  // user is shown, and what the case is.
  struct Failure {
    std::function<void()> raise;
    bool atCreation;
    Text message;
    const char* what;
  };
  const std::vector<Failure> cases = {
      {[] { platform::Raise(platform::err::Overflow); }, false, u"Run-time error '6':\n\nOverflow", "overflow in the call"},
      {[] { throw std::bad_alloc(); }, false, u"Run-time error '7':\n\nOut of memory", "memory exhausted in the call"},
      {[] { throw std::runtime_error("boom"); }, false, u"Run-time error '51':\n\nInternal error: boom",
       "foreign exception in the call"},
      {[] { throw 3; }, false, u"Run-time error '51':\n\nInternal error", "something thrown that is no exception"},
      {[] { platform::Raise(platform::err::OutOfMemory); }, true, u"Run-time error '7':\n\nOut of memory",
       "object cannot be made"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeView view;
    view.text1 = u"abc";
    std::weak_ptr<platform::Object> made;
    bool releasedBeforeMessage = false;
    view.onShow = [&] { releasedBeforeMessage = made.expired(); };
    EXPECT_NO_THROW(app::Command1_Click(view, [&]() -> platform::ObjectRef {
      if (c.atCreation) c.raise();
      auto object = std::make_shared<FakeDigestObject>([&](const Text&) -> platform::Value {
        c.raise();
        return platform::Value();
      });
      made = object;
      return platform::ObjectRef(object);
    }));
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(platform::ToUtf8(view.shown[0]), platform::ToUtf8(c.message));
    EXPECT_TRUE(releasedBeforeMessage);
    EXPECT_EQ(view.text2, c.atCreation ? Text(u"old 2") : DigestText("abc"));
    EXPECT_EQ(view.text3, u"old 3");
    EXPECT_EQ(view.steps.back(), "show error");
  }
}

TEST(Form1Click, RunTimeErrorMessageOfATextThatIsNotUtf8) {
  EXPECT_EQ(app::RunTimeErrorMessage(6, "Overflow"), u"Run-time error '6':\n\nOverflow");
  EXPECT_EQ(app::RunTimeErrorMessage(5, "\xff"), u"Run-time error '5':\n\n(the error's text is not valid UTF-8)");
}

}  // namespace
