#include "app/Form1.hpp"

#include <QFont>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QResizeEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QFontMetricsF>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/text.hpp"

namespace md5twin::app {

namespace {

// Qt keeps text as UTF-16, as platform::Text does: the code units pass over unchanged.
platform::Text ReadText(const QLineEdit& box) { return box.text().toStdU16String(); }
void WriteText(QLineEdit& box, const platform::Text& text) { box.setText(QString::fromStdU16String(text)); }

// The states in which the desktop, not the program, sizes the window.
constexpr Qt::WindowStates kLarger = Qt::WindowMaximized | Qt::WindowFullScreen;

void Label(QWidget& control, const AccessibleLabel& label) {
  control.setAccessibleName(QString::fromUtf16(label.name));
  control.setAccessibleDescription(QString::fromUtf16(label.description));
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name, const AccessibleLabel& label) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  Label(*box, label);
  // A text box has no length limit of its own (Qt's default is 32,767 characters).
  box->setMaxLength(std::numeric_limits<int>::max());
  return box;
}

// The width of a digest of 32 of the widest hexadecimal digits of `font` on `device`.
double DigestWidth(const QFont& font, const QPaintDevice& device) {
  const QFontMetricsF metrics(font, &device);
  double widest = 0;
  for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
    widest = std::max(widest, metrics.horizontalAdvance(digit));
  return 32 * widest;
}

}  // namespace

double DigestPointSize(const QFont& font, const QPaintDevice& device, double room) {
  // Qt draws a font given in points at a whole number of pixels (the nearest), so the sizes to
  // choose from are whole pixel sizes, given back in points.
  const double dpi = device.logicalDpiY();
  const auto points = [dpi](int pixels) { return pixels * 72.0 / dpi; };
  const double own = font.pointSizeF() > 0 ? font.pointSizeF() : points(font.pixelSize());
  const double width = DigestWidth(font, device);
  if (width <= room) return own;
  const int ownPixels = static_cast<int>(std::lround(own * dpi / 72));
  const int smallest = std::min(static_cast<int>(std::lround(kSmallestDigestPoints * dpi / 72)), ownPixels);
  // The width grows in proportion to the size, so the one measure at the desktop's size tells the
  // size that fits. The advances of the digits are rounded, so that is checked, and corrected by
  // one pixel either way: down when it does not fit, up when the next size fits as well.
  int pixels = std::clamp(static_cast<int>(std::floor(ownPixels * room / width)), smallest,
                          std::max(ownPixels - 1, smallest));
  QFont candidate = font;
  candidate.setPointSizeF(points(pixels));
  if (DigestWidth(candidate, device) > room) {
    pixels = std::max(pixels - 1, smallest);
  } else if (pixels + 1 < ownPixels) {
    candidate.setPointSizeF(points(pixels + 1));
    if (DigestWidth(candidate, device) <= room) ++pixels;
  }
  return points(pixels);
}

Form1::Form1(ObjectFactory createObject, QWidget* parent)
    : QWidget(parent), createObject_(std::move(createObject)), desktopFont_(font()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  // The controls keep their twip places, so the frame has no maximise button; with the fixed size
  // below, the desktop gives it no sizing border either. Minimising stays.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  // Created in tab order, so the focus chain is right from the start; setTabOrder below states it.
  Text1 = MakeTextBox(this, "Text1", kText1Label);
  Text2 = MakeTextBox(this, "Text2", kText2Label);
  Command1 = new QPushButton(QStringLiteral("Command1"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Label(*Command1, kCommand1Label);
  // Enter in a text box must not press the button.
  Command1->setAutoDefault(false);
  Command1->setDefault(false);
  Text3 = MakeTextBox(this, "Text3", kText3Label);
  setTabOrder(Text1, Text2);
  setTabOrder(Text2, Command1);
  setTabOrder(Command1, Text3);

  LayOut();

  // The window opens with the focus in the first box (and, see showEvent, in the screen's centre).
  Text1->setFocus();
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void Form1::LayOut() {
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
  // Neither the user nor the desktop can make it larger or smaller.
  setFixedSize(TwipsToPixels(kClientWidth, dpiX), TwipsToPixels(kClientHeight, dpiY));
  FitFontToDigests();
}

void Form1::FitFontToDigests() {
  // The boxes keep the size their twips give them, so the font must suit the boxes: the largest
  // size, at most the desktop's own, at which a digest shows whole, with room for the frame, the
  // inner margins and the cursor. Always fitted from the desktop's font, so that a window moved
  // to a screen of a higher DPI does not keep a font made small for a lower one.
  const int frame = Text2->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Text2);
  const double room = Text2->width() - 2 * frame - 6;
  QFont fitted = desktopFont_;
  fitted.setPointSizeF(DigestPointSize(desktopFont_, *this, room));
  setFont(fitted);
}

void Form1::showEvent(QShowEvent* event) {
  // Centred once, when first shown: only then does the window know the size of its frame. From
  // then on it also has the platform window that tells when it moves to another screen.
  if (!placed_) {
    placed_ = true;
    connect(windowHandle(), &QWindow::screenChanged, this, &Form1::TakeScreen);
    TakeScreen(windowHandle()->screen());
    CenterOnScreen();
  }
  QWidget::showEvent(event);
}

void Form1::TakeScreen(QScreen* where) {
  // The twips of the controls and the font follow the DPI of the screen the window is on, also
  // when that screen's DPI changes while the window is there.
  disconnect(dpiWatch_);
  if (where) dpiWatch_ = connect(where, &QScreen::logicalDotsPerInchChanged, this, [this] { LayOut(); });
  LayOut();
}

void Form1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && (windowState() & kLarger)) {
    // Taken back once the change is through: changing the state from inside its own event is not
    // safe on every platform.
    QMetaObject::invokeMethod(
        this, [this] { setWindowState(windowState() & ~kLarger); }, Qt::QueuedConnection);
  }
  QWidget::changeEvent(event);
}

void Form1::resizeEvent(QResizeEvent* event) {
  // The size hints forbid any other size, but a desktop may impose one all the same: ask for the
  // fixed size back, three times in a row at most, so that a desktop that insists is not answered
  // for ever.
  if (event->size() == minimumSize()) {
    refusedSizes_ = 0;
  } else if (refusedSizes_ < 3) {
    ++refusedSizes_;
    QMetaObject::invokeMethod(
        this, [this] { resize(minimumSize()); }, Qt::QueuedConnection);
  }
  QWidget::resizeEvent(event);
}

void Form1::CenterOnScreen() {
  const QScreen* where = screen();
  if (!where) return;
  QRect frame = frameGeometry();
  frame.moveCenter(where->availableGeometry().center());
  move(frame.topLeft());
}

void Form1::Command1_Click() {
  // The Qt window as the shared Click handler sees it.
  class View final : public Form1View {
   public:
    View(Form1& form) : form_(form) {}
    platform::Text ReadText1() override { return ReadText(*form_.Text1); }
    void WriteText2(const platform::Text& text) override { WriteText(*form_.Text2, text); }
    void WriteText3(const platform::Text& text) override { WriteText(*form_.Text3, text); }
    void ShowRunTimeError(const platform::Text& message) override {
      QMessageBox::critical(&form_, QStringLiteral("md5twin"), QString::fromStdU16String(message));
    }

   private:
    Form1& form_;
  } view(*this);
  // Nothing leaves the handler: Qt cannot carry an exception through its event loop, and a failed
  // click must not end the program.
  app::Command1_Click(view, createObject_);
}

}  // namespace md5twin::app
