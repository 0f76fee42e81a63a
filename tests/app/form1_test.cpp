// Form1 driven as a user drives it: keys, clicks and the clipboard, under the offscreen platform.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/Form1.hpp"
#include "fake_digest_object.hpp"
#include "known_digests.hpp"
#include "platform/ansi.hpp"
#include "platform/errors.hpp"
#include "reference_md5.hpp"

using namespace md5twin;

namespace {

using md5twin::testing::FakeDigestObject;

using md5twin::testing::KnownDigests;
using md5twin::testing::ReferenceMd5;
using md5twin::testing::Upper;

class QtApplication : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[10] = "app_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

QString Digest(std::string_view name) {
  for (const auto& known : KnownDigests())
    if (known.name == name) return QString::fromStdString(Upper(known.md5));
  ADD_FAILURE() << "no known digest named " << name;
  return {};
}

QString ReferenceDigest(std::string_view bytes) { return QString::fromStdString(Upper(ReferenceMd5(bytes))); }

// The width of 32 of the widest hexadecimal digits of `font` on `device`.
double DigestWidth(const QFont& font, const QPaintDevice& device) {
  const QFontMetricsF metrics(font, &device);
  double widest = 0;
  for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
    widest = std::max(widest, metrics.horizontalAdvance(digit));
  return 32 * widest;
}

QFont Sized(QFont font, double points) {
  font.setPointSizeF(points);
  return font;
}

// Closes every message box the window opens and keeps its text.
class MessageBoxCatcher {
 public:
  MessageBoxCatcher() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.push_back(box->text());
        box->done(QMessageBox::Ok);
      }
    });
    timer_.start();
  }
  std::vector<QString> texts;

 private:
  QTimer timer_;
};


class Form1Test : public ::testing::Test {
 protected:
  void Open(app::ObjectFactory factory = digestclass::CreateClass1) {
    form = std::make_unique<app::Form1>(std::move(factory));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    text1 = form->findChild<QLineEdit*>(QStringLiteral("Text1"));
    text2 = form->findChild<QLineEdit*>(QStringLiteral("Text2"));
    text3 = form->findChild<QLineEdit*>(QStringLiteral("Text3"));
    command1 = form->findChild<QPushButton*>(QStringLiteral("Command1"));
    ASSERT_TRUE(text1 && text2 && text3 && command1);
  }
  void TearDown() override {
    form.reset();
    platform::SetSystemAnsiCodePage(0);
  }

  // Replaces the box's text as a user does: select all, then type over it. Text beyond ASCII
  // comes in as an input method commits it (the way Japanese, and composed letters, arrive).
  void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    for (const QChar c : text) {
      if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
        QTest::keyClicks(box, QString(c));
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(box, &commit);
      }
    }
    ASSERT_EQ(box->text(), text);
  }
  // Clicks Command1 with the mouse; returns the texts of the message boxes it led to.
  std::vector<QString> Click() {
    catcher.texts.clear();
    QTest::mouseClick(command1, Qt::LeftButton);
    return catcher.texts;
  }

  MessageBoxCatcher catcher;
  std::unique_ptr<app::Form1> form;
  QLineEdit* text1 = nullptr;
  QLineEdit* text2 = nullptr;
  QLineEdit* text3 = nullptr;
  QPushButton* command1 = nullptr;
};

TEST_F(Form1Test, BothBoxesShowTheDigestOfTheTypedText) {
  Open();
  const struct {
    const char* typed;
    const char* digest;
  } cases[] = {{"", "rfc-empty"}, {"abc", "rfc-abc"}, {"message digest", "rfc-message-digest"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(text1, QString::fromLatin1(c.typed));
    EXPECT_TRUE(Click().empty());
    EXPECT_EQ(text2->text(), Digest(c.digest));
    EXPECT_EQ(text3->text(), Digest(c.digest));
  }
}

TEST_F(Form1Test, EveryClickStandsAloneAndOverwritesTheOutputBoxes) {
  Open();
  Type(text1, QStringLiteral("abc"));
  Type(text2, QStringLiteral("typed into Text2"));
  Type(text3, QStringLiteral("typed into Text3"));
  EXPECT_TRUE(Click().empty());
  EXPECT_EQ(text2->text(), Digest("rfc-abc"));
  EXPECT_EQ(text3->text(), Digest("rfc-abc"));

  Type(text2, QStringLiteral("message digest"));  // what the output boxes hold must not matter
  EXPECT_TRUE(Click().empty());
  EXPECT_EQ(text1->text(), QStringLiteral("abc"));
  EXPECT_EQ(text2->text(), Digest("rfc-abc"));
  EXPECT_EQ(text3->text(), Digest("rfc-abc"));
}

TEST_F(Form1Test, APasted40000CharacterTextIsDigestedWhole) {
  Open();
  std::string printable(40000, ' ');
  for (size_t i = 0; i < printable.size(); ++i) printable[i] = static_cast<char>(' ' + (i * 7 + i / 95) % 95);
  QGuiApplication::clipboard()->setText(QString::fromLatin1(printable));
  text1->setFocus();
  text1->paste();
  ASSERT_EQ(text1->text().size(), 40000);  // not cut at the toolkit's usual 32,767

  EXPECT_TRUE(Click().empty());
  EXPECT_EQ(text2->text(), ReferenceDigest(printable));
  EXPECT_EQ(text3->text(), ReferenceDigest(printable));
}

TEST_F(Form1Test, NonAsciiTextIsDigestedInTheSystemCodePage) {
  const struct {
    int32_t codePage;
    const char16_t* typed;
    std::string_view ansi;
  } cases[] = {
      {1252, u"\u00E9\u20AC\u00DF", "\xE9\x80\xDF"},
      {932, u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8",
       "\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67"},
      {932, u"MD5\u306E\uFF83\uFF7D\uFF84", "MD5\x82\xCC\xC3\xBD\xC4"},  // half-width katakana take one byte
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    platform::SetSystemAnsiCodePage(c.codePage);
    Type(text1, QString::fromUtf16(c.typed));
    EXPECT_TRUE(Click().empty());
    EXPECT_EQ(text2->text(), ReferenceDigest(c.ansi));
    EXPECT_EQ(text3->text(), ReferenceDigest(c.ansi));
  }
}

TEST_F(Form1Test, WindowAndControlsSitWhereTheyBelongAt96Dpi) {
  Open();
  // The offscreen platform's screen always has a logical DPI of 96: 15 twips make one pixel.
  ASSERT_EQ(form->screen()->logicalDotsPerInchX(), 96.0);
  ASSERT_EQ(form->screen()->logicalDotsPerInchY(), 96.0);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Form1"));
  EXPECT_EQ(form->size(), QSize(296, 125));  // the client area: 4440 x 1875 twips
  const QPoint centre = form->screen()->availableGeometry().center();
  EXPECT_LE((form->frameGeometry().center() - centre).manhattanLength(), 1);

  const struct {
    const char* name;
    QRect pixels;
  } controls[] = {
      {"Text1", {40, 16, 217, 19}},
      {"Text2", {40, 40, 217, 19}},
      {"Command1", {96, 96, 89, 17}},
      {"Text3", {40, 64, 217, 19}},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    const auto* control = form->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), c.pixels);
  }
  EXPECT_EQ(command1->text(), QStringLiteral("Command1"));  // as it is: no "&", so no access key
  for (QLineEdit* box : {text1, text2, text3}) {
    SCOPED_TRACE(box->objectName().toStdString());
    // A whole digest can be read in the box (the widest upper-case digits, as many as a digest has).
    const int digest = QFontMetrics(box->font()).horizontalAdvance(QString(32, u'D'));
    const int margins = box->textMargins().left() + box->textMargins().right() + 4;  // the box's own padding
    EXPECT_LE(digest, box->contentsRect().width() - margins);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_EQ(box->echoMode(), QLineEdit::Normal);
  }
}

TEST_F(Form1Test, TheFrameKeepsItsSizeWhateverAsksItToChange) {
  Open();
  const QSize size(296, 125);
  // What the desktop is told: one size only (so no sizing border), minimise but no maximise button.
  ASSERT_NE(form->windowHandle(), nullptr);
  EXPECT_EQ(form->windowHandle()->minimumSize(), size);
  EXPECT_EQ(form->windowHandle()->maximumSize(), size);
  const Qt::WindowFlags flags = form->windowHandle()->flags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);

  const struct {
    const char* what;
    std::function<void()> attempt;
  } attempts[] = {
      {"resized larger", [&] { form->resize(600, 400); }},
      {"resized smaller", [&] { form->resize(100, 50); }},
      {"given a new geometry", [&] { form->setGeometry(10, 10, 400, 300); }},
      {"its platform window resized", [&] { form->windowHandle()->resize(640, 480); }},
      {"maximised", [&] { form->showMaximized(); }},
      {"made full screen", [&] { form->showFullScreen(); }},
  };
  // The window answers some of these only after a few rounds of the event loop: wait for the
  // fixed size, then make sure it stays.
  const auto keepsItsSize = [&] {
    return form->size() == size && form->windowHandle()->size() == size && !form->isMaximized() &&
           !form->isFullScreen();
  };
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.what);
    a.attempt();
    EXPECT_TRUE(QTest::qWaitFor(keepsItsSize, 2000)) << form->width() << "x" << form->height();
    QTest::qWait(50);
    EXPECT_TRUE(keepsItsSize()) << form->width() << "x" << form->height();
    EXPECT_EQ(text2->geometry(), QRect(40, 40, 217, 19));
    EXPECT_TRUE(form->isVisible());
    form->showNormal();
  }

  form->showMinimized();
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->isMinimized(); }, 2000));
  form->showNormal();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isMinimized(); }, 2000));
  QTest::qWait(50);
  EXPECT_TRUE(keepsItsSize());
}

TEST_F(Form1Test, AScreenReaderHearsWhatEachControlHolds) {
  Open();
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Form1"));
  const struct {
    QWidget* control;
    QString name, description;
    QAccessible::Role role;
  } controls[] = {
      {text1, QStringLiteral("Text"), QStringLiteral("The text whose MD5 digest is computed"),
       QAccessible::EditableText},
      {text2, QStringLiteral("Digest by TextDigest"),
       QStringLiteral("The MD5 digest of the text, computed by the TextDigest function"), QAccessible::EditableText},
      {command1, QStringLiteral("Command1"), QStringLiteral("Computes the MD5 digest of the text in both ways"),
       QAccessible::Button},
      {text3, QStringLiteral("Digest by Class1"),
       QStringLiteral("The MD5 digest of the text, computed by a Class1 digest object"), QAccessible::EditableText},
  };
  // Found as a screen reader finds them: as the window's accessible children.
  ASSERT_EQ(window->childCount(), 4);
  for (const auto& c : controls) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    QAccessibleInterface* found = nullptr;
    for (int i = 0; i < window->childCount(); ++i)
      if (window->child(i) != nullptr && window->child(i)->object() == c.control) found = window->child(i);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->text(QAccessible::Name), c.name);
    EXPECT_EQ(found->text(QAccessible::Description), c.description);
    EXPECT_EQ(found->role(), c.role);
    // The output boxes are editable, and a reader says so.
    EXPECT_FALSE(found->state().readOnly);
    if (c.role == QAccessible::EditableText) {
      EXPECT_TRUE(found->state().editable);
    }
  }
}

TEST_F(Form1Test, FocusStartsInText1AndTabWalksTheControlsInOrder) {
  Open();
  EXPECT_EQ(QApplication::focusWidget(), text1);
  const QWidget* order[] = {text2, command1, text3, text1};
  for (const QWidget* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << "after Tab: "
                                                 << QApplication::focusWidget()->objectName().toStdString();
  }
}

TEST_F(Form1Test, OnlyTheButtonItselfClicks) {
  Open();
  Type(text1, QStringLiteral("abc"));
  for (QLineEdit* box : {text1, text2, text3}) {
    SCOPED_TRACE(box->objectName().toStdString());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Enter);
  }
  EXPECT_TRUE(text2->text().isEmpty());
  EXPECT_TRUE(text3->text().isEmpty());
  EXPECT_FALSE(command1->isDefault());
  EXPECT_FALSE(command1->autoDefault());

  // With the focus on the button, the keyboard does press it.
  command1->setFocus();
  QTest::keyClick(command1, Qt::Key_Space);
  EXPECT_EQ(text2->text(), Digest("rfc-abc"));
  EXPECT_EQ(text3->text(), Digest("rfc-abc"));
}

TEST_F(Form1Test, TheObjectIsMadeFirstHeldAloneAndCalledByNameWithText1) {
  std::weak_ptr<platform::Object> made;
  QString text2AtCreation;
  platform::Text argument;
  long referencesDuringCall = 0;
  Open([&] {
    text2AtCreation = text2->text();
    auto object = std::make_shared<FakeDigestObject>([&](const platform::Text& text) {
      argument = text;
      referencesDuringCall = made.use_count();
      return platform::Value(int32_t{-42});
    });
    made = object;
    return platform::ObjectRef(object);
  });
  Type(text2, QStringLiteral("before"));
  Type(text1, QString::fromUtf16(u"\u00E9t\u00E9"));
  EXPECT_TRUE(Click().empty());

  EXPECT_EQ(text2AtCreation, QStringLiteral("before"));
  EXPECT_EQ(argument, u"\u00E9t\u00E9");
  EXPECT_EQ(referencesDuringCall, 1);
  EXPECT_EQ(text3->text(), QStringLiteral("-42"));  // the result is converted to text
  EXPECT_TRUE(made.expired());
}

// Which failure gives which message, and that the object is gone before it shows, is the Click
// handler's (form1_click_test.cpp); the window shows the message in a box and goes on.
TEST_F(Form1Test, AFailedClickIsReportedAndTheWindowGoesOn) {
  enum class Where { Creation, Call };
  const struct {
    const char* what;
    Where where;
    std::function<void()> fail;
    QString message;
  } cases[] = {
      {"overflow in the call", Where::Call, [] { platform::Raise(platform::err::Overflow); },
       QStringLiteral("Run-time error '6':\n\nOverflow")},
      {"object cannot be made", Where::Creation, [] { platform::Raise(platform::err::OutOfMemory); },
       QStringLiteral("Run-time error '7':\n\nOut of memory")},
  };
  const std::function<void()>* failure = nullptr;
  Where failAt = Where::Call;
  std::weak_ptr<platform::Object> made;
  Open([&]() -> platform::ObjectRef {
    if (failure && failAt == Where::Creation) (*failure)();
    auto object = std::make_shared<FakeDigestObject>([&](const platform::Text& text) -> platform::Value {
      if (failure && failAt == Where::Call) (*failure)();
      return platform::UCase(platform::FromAscii(ReferenceMd5(platform::ToUtf8(text))));
    });
    made = object;
    return platform::ObjectRef(object);
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    made.reset();
    Type(text1, QStringLiteral("abc"));
    Type(text2, QStringLiteral("old 2"));
    Type(text3, QStringLiteral("old 3"));
    failure = &c.fail;
    failAt = c.where;
    const std::vector<QString> messages = Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], c.message);
    EXPECT_TRUE(made.expired());
    EXPECT_EQ(text2->text(), c.where == Where::Call ? Digest("rfc-abc") : QStringLiteral("old 2"));
    EXPECT_EQ(text3->text(), QStringLiteral("old 3"));

    // The window is still there and the next click works.
    failure = nullptr;
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(Click().empty());
    EXPECT_EQ(text3->text(), Digest("rfc-abc"));
  }
}

TEST_F(Form1Test, TheDigestFontIsTheLargestThatFits) {
  Open();
  const QFont desktop = QApplication::font(form.get());
  const double own = desktop.pointSizeF();
  ASSERT_GT(own, 0);
  const double pixel = 72.0 / form->logicalDpiY();  // one pixel, in points
  const double smallest = DigestWidth(Sized(desktop, app::kSmallestDigestPoints), *form);
  // How the size was once found: down from the desktop's size in steps of a quarter point.
  const auto stepped = [&](double room) {
    QFont font = desktop;
    while (DigestWidth(font, *form) > room && font.pointSizeF() > app::kSmallestDigestPoints)
      font.setPointSizeF(font.pointSizeF() - 0.25);
    return font.pointSizeF();
  };
  // Boxes too narrow for even the smallest font, a range about the boxes' own width (209 pixels),
  // and one wide enough for the desktop's font.
  for (const double room : {60.0, 120.0, 150.0, 175.0, 200.0, 209.0, 221.0, 240.0, 260.0, 285.0, 1000.0}) {
    SCOPED_TRACE(::testing::Message() << "room " << room);
    const double size = app::DigestPointSize(desktop, *form, room);
    const double width = DigestWidth(Sized(desktop, size), *form);
    EXPECT_LE(size, own);
    if (width > room) {
      EXPECT_EQ(width, smallest);  // nothing fits: the smallest font
    } else if (size < own) {
      EXPECT_GT(DigestWidth(Sized(desktop, size + pixel), *form), room);  // one pixel larger would not fit
    }
    // Never smaller than the steps found.
    EXPECT_GE(width, DigestWidth(Sized(desktop, stepped(room)), *form)) << size << " pt against " << stepped(room);
  }
  EXPECT_EQ(app::DigestPointSize(desktop, *form, 1000.0), own);
}

TEST_F(Form1Test, LaysItselfOutAgainOnAScreenOfAnotherDpi) {
  Open();
  QScreen* const first = form->screen();
  QScreen* other = nullptr;
  for (QScreen* s : QGuiApplication::screens())
    if (s->logicalDotsPerInchY() == 144.0) other = s;
  if (other == nullptr) GTEST_SKIP() << "no screen of 144 DPI (tests/app/offscreen-screens.json gives one)";
  const auto digestFits = [](QLineEdit* box) {
    return QFontMetrics(box->font(), box).horizontalAdvance(QString(32, u'D')) <=
           box->contentsRect().width() - box->textMargins().left() - box->textMargins().right() - 4;
  };
  const double widthAt96 = DigestWidth(text2->font(), *text2);

  form->windowHandle()->setScreen(other);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->size() == QSize(444, 188); }, 2000)) << form->width() << "x"
                                                                                      << form->height();
  QTest::qWait(50);
  EXPECT_EQ(form->size(), QSize(444, 188));  // 4440 x 1875 twips at 144 DPI
  const struct {
    const char* name;
    QRect pixels;
  } controls[] = {
      {"Text1", {60, 24, 326, 29}},
      {"Text2", {60, 60, 326, 29}},
      {"Command1", {144, 144, 134, 26}},
      {"Text3", {60, 96, 326, 29}},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(form->findChild<QWidget*>(QString::fromLatin1(c.name))->geometry(), c.pixels);
  }
  // The font is fitted anew to the wider boxes: larger, and a digest still shows whole.
  EXPECT_GT(DigestWidth(text2->font(), *text2), widthAt96 * 1.3);
  for (QLineEdit* box : {text1, text2, text3}) EXPECT_TRUE(digestFits(box)) << box->objectName().toStdString();

  // And back again.
  form->windowHandle()->setScreen(first);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->size() == QSize(296, 125); }, 2000)) << form->width() << "x"
                                                                                      << form->height();
  EXPECT_EQ(command1->geometry(), QRect(96, 96, 89, 17));
  EXPECT_EQ(DigestWidth(text2->font(), *text2), widthAt96);
}

}  // namespace
