// Form1: the main window. Text1 takes a text; Command1 shows its MD5 digest twice, by
// Module2::TextDigest in Text2 and by a fresh digest object (called by name) in Text3.
#pragma once

#include <QFont>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include "app/Form1Click.hpp"
#include "digestclass/Class1.hpp"

class QLineEdit;
class QPaintDevice;
class QPushButton;
class QScreen;

namespace md5twin::app {

// The smallest font the digests are shown in, however narrow the boxes.
inline constexpr double kSmallestDigestPoints = 5.5;

// The point size, at most `font`'s own and at least kSmallestDigestPoints, of the largest font
// like `font` in which 32 of its widest hexadecimal digits take at most `room` pixels on `device`.
double DigestPointSize(const QFont& font, const QPaintDevice& device, double room);

class Form1 : public QWidget {
 public:
  explicit Form1(ObjectFactory createObject = digestclass::CreateClass1, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  // The frame keeps its size: a maximised or full-screen state, or a size the desktop imposes,
  // is taken back.
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Places the controls at their twips and sizes the window for the DPI of its screen, with a
  // font for that DPI.
  void LayOut();
  // Lays the window out for the screen it is now on, and again whenever that screen's DPI changes.
  void TakeScreen(QScreen* where);
  // Moves the window to the centre of the available area of its screen.
  void CenterOnScreen();
  // Chooses a font in which a whole digest fits in an output box.
  void FitFontToDigests();
  void Command1_Click();

  ObjectFactory createObject_;
  // The desktop's font, which the digest font is fitted from.
  QFont desktopFont_;
  // Follows the DPI of the window's screen.
  QMetaObject::Connection dpiWatch_;
  bool placed_ = false;
  // Sizes imposed by the desktop and refused in a row.
  int refusedSizes_ = 0;
  QLineEdit* Text1 = nullptr;
  QLineEdit* Text2 = nullptr;
  QPushButton* Command1 = nullptr;
  QLineEdit* Text3 = nullptr;
};

}  // namespace md5twin::app
