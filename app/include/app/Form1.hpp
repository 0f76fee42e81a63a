// Form1: the main window. Text1 takes a text; Command1 shows its MD5 digest twice, by
// Module2::TextDigest in Text2 and by a fresh digest object (called by name) in Text3.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "digestclass/Class1.hpp"
#include "platform/dispatch.hpp"

class QLineEdit;
class QPushButton;

namespace md5twin::app {

// Makes the digest object for one click. The window only ever holds it through the generic
// reference and calls it by name.
using ObjectFactory = std::function<platform::ObjectRef()>;

// Pixels for a length in twips (1/1440 inch) at `dotsPerInch`, rounded to the nearest pixel.
int TwipsToPixels(int twips, double dotsPerInch);

class Form1 : public QWidget {
 public:
  explicit Form1(ObjectFactory createObject = digestclass::CreateClass1, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Moves the window to the centre of the available area of its screen.
  void CenterOnScreen();
  // Chooses a font in which a whole digest fits in an output box.
  void FitFontToDigests();
  void Command1_Click();
  // Tells the user of a failure that left the Click handler; the window goes on afterwards.
  void ShowRunTimeError(int32_t number, const QString& text);

  ObjectFactory createObject_;
  bool placed_ = false;
  QLineEdit* Text1 = nullptr;
  QLineEdit* Text2 = nullptr;
  QPushButton* Command1 = nullptr;
  QLineEdit* Text3 = nullptr;
};

}  // namespace md5twin::app
