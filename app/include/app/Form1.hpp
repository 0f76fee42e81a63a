// Form1: the main window. Text1 takes a text; Command1 shows its MD5 digest twice, by
// Module2::TextDigest in Text2 and by a fresh digest object (called by name) in Text3.
#pragma once

#include <QString>
#include <QWidget>

#include "app/Form1Click.hpp"
#include "digestclass/Class1.hpp"

class QLineEdit;
class QPushButton;

namespace md5twin::app {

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
  // Moves the window to the centre of the available area of its screen.
  void CenterOnScreen();
  // Chooses a font in which a whole digest fits in an output box.
  void FitFontToDigests();
  void Command1_Click();

  ObjectFactory createObject_;
  bool placed_ = false;
  // Sizes imposed by the desktop and refused in a row.
  int refusedSizes_ = 0;
  QLineEdit* Text1 = nullptr;
  QLineEdit* Text2 = nullptr;
  QPushButton* Command1 = nullptr;
  QLineEdit* Text3 = nullptr;
};

}  // namespace md5twin::app
