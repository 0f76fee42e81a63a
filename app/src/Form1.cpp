#include "app/Form1.hpp"

#include <QFont>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "platform/errors.hpp"
#include "platform/text.hpp"
#include "textdigest/Module2.hpp"

namespace md5twin::app {

namespace {

// Places and sizes in twips, left and top measured from the client area's top left corner.
struct TwipRect {
  int left, top, width, height;
};
constexpr int kClientWidth = 4440;
constexpr int kClientHeight = 1875;
constexpr TwipRect kText1{600, 240, 3255, 285};
constexpr TwipRect kText2{600, 600, 3255, 285};
constexpr TwipRect kCommand1{1440, 1440, 1335, 255};
constexpr TwipRect kText3{600, 960, 3255, 285};

// Reported for a C++ exception that carries no error number of ours.
constexpr int32_t kInternalError = platform::err::InternalError;

// Qt keeps text as UTF-16, as platform::Text does: the code units pass over unchanged.
platform::Text ReadText(const QLineEdit& box) { return box.text().toStdU16String(); }
void WriteText(QLineEdit& box, const platform::Text& text) { box.setText(QString::fromStdU16String(text)); }

QLineEdit* MakeTextBox(QWidget* parent, const char* name) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  // A text box has no length limit of its own (Qt's default is 32,767 characters).
  box->setMaxLength(std::numeric_limits<int>::max());
  return box;
}

}  // namespace

int TwipsToPixels(int twips, double dotsPerInch) {
  return static_cast<int>(std::lround(twips * dotsPerInch / 1440.0));
}

Form1::Form1(ObjectFactory createObject, QWidget* parent)
    : QWidget(parent), createObject_(std::move(createObject)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));

  // Created in tab order, so the focus chain is right from the start; setTabOrder below states it.
  Text1 = MakeTextBox(this, "Text1");
  Text2 = MakeTextBox(this, "Text2");
  Command1 = new QPushButton(QStringLiteral("Command1"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  // Enter in a text box must not press the button.
  Command1->setAutoDefault(false);
  Command1->setDefault(false);
  Text3 = MakeTextBox(this, "Text3");
  setTabOrder(Text1, Text2);
  setTabOrder(Text2, Command1);
  setTabOrder(Command1, Text3);

  const QScreen* where = screen();
  const double dpiX = where ? where->logicalDotsPerInchX() : 96.0;
  const double dpiY = where ? where->logicalDotsPerInchY() : 96.0;
  const auto place = [&](QWidget* control, const TwipRect& r) {
    control->setGeometry(TwipsToPixels(r.left, dpiX), TwipsToPixels(r.top, dpiY), TwipsToPixels(r.width, dpiX),
                         TwipsToPixels(r.height, dpiY));
  };
  place(Text1, kText1);
  place(Text2, kText2);
  place(Command1, kCommand1);
  place(Text3, kText3);
  resize(TwipsToPixels(kClientWidth, dpiX), TwipsToPixels(kClientHeight, dpiY));
  FitFontToDigests();

  // The window opens with the focus in the first box (and, see showEvent, in the screen's centre).
  Text1->setFocus();
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void Form1::FitFontToDigests() {
  // The boxes keep the size their twips give them, so the font must suit the boxes: the largest
  // size, at most the desktop's own, at which a digest of 32 of the widest hexadecimal digits
  // shows whole, with room for the frame, the inner margins and the cursor.
  const int frame = Text2->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Text2);
  const double room = Text2->width() - 2 * frame - 6;
  QFont fitted = font();
  const auto digestWidth = [](const QFont& f) {
    const QFontMetricsF metrics(f);
    double widest = 0;
    for (const QChar digit : QStringLiteral("0123456789ABCDEF")) widest = std::max(widest, metrics.horizontalAdvance(digit));
    return 32 * widest;
  };
  while (digestWidth(fitted) > room && fitted.pointSizeF() > 5.5) fitted.setPointSizeF(fitted.pointSizeF() - 0.25);
  setFont(fitted);
}

void Form1::showEvent(QShowEvent* event) {
  // Centred once, when first shown: only then does the window know the size of its frame.
  if (!placed_) {
    placed_ = true;
    CenterOnScreen();
  }
  QWidget::showEvent(event);
}

void Form1::CenterOnScreen() {
  const QScreen* where = screen();
  if (!where) return;
  QRect frame = frameGeometry();
  frame.moveCenter(where->availableGeometry().center());
  move(frame.topLeft());
}

void Form1::Command1_Click() {
  // Nothing may leave this handler: Qt cannot carry an exception through its event loop, and a
  // failed click must not end the program. The digest object is a local of the try block, so it
  // is released on every way out, before any message is shown.
  try {
    platform::ObjectRef digestObject = createObject_();

    const platform::Text forTextDigest = ReadText(*Text1);
    WriteText(*Text2, platform::UCase(Module2::TextDigest(forTextDigest, 32)));

    // Each digest reads the input box for itself.
    const platform::Text forObject = ReadText(*Text1);
    const platform::Value result = digestObject.CallByName(u"Md5_String_Calc", {platform::Value(forObject)});
    WriteText(*Text3, result.ToText());
  } catch (const platform::RuntimeError& e) {
    ShowRunTimeError(e.Number(), QString::fromStdString(e.Text()));
  } catch (const std::bad_alloc&) {
    ShowRunTimeError(platform::err::OutOfMemory, QString::fromStdString(platform::ErrorText(platform::err::OutOfMemory)));
  } catch (const std::exception& e) {
    ShowRunTimeError(kInternalError, QStringLiteral("Internal error: ") + QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowRunTimeError(kInternalError, QStringLiteral("Internal error"));
  }
}

void Form1::ShowRunTimeError(int32_t number, const QString& text) {
  const QString message = QStringLiteral("Run-time error '%1':\n\n%2").arg(QString::number(number), text);
  QMessageBox::critical(this, QStringLiteral("md5twin"), message);
}

}  // namespace md5twin::app
