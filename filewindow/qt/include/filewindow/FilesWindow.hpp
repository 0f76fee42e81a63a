// md5twin-files' window on Linux (Qt 6 Widgets): a table of the session's rows over a model (a
// virtual list: the view asks for the rows it shows, so hundreds of thousands stay smooth), the
// progress, the summary, Stop, "Failures only", the compare box, Save list… and Copy.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QMetaObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "filewindow/Session.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScreen;
class QTableView;

namespace md5twin::filewindow {

// The session's rows as a Qt model; it is the session's view, and passes every change on to the
// table as it happens.
class RowsModel : public QAbstractTableModel, public View {
 public:
  explicit RowsModel(std::function<void()> statusChanged, QObject* parent = nullptr);
  void SetSession(const Session* session) { session_ = session; }
  void SetFonts(const QFont& digests, const QFont& bold);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void BeginInsertRows(size_t first, size_t count) override;
  void EndInsertRows() override;
  void BeginResetRows() override;
  void EndResetRows() override;
  void RowsChanged(size_t first, size_t last) override;
  void StatusChanged() override;

 private:
  const Session* session_ = nullptr;
  std::function<void()> statusChanged_;
  QFont digestFont_, boldFont_;
};

class FilesWindow : public QWidget {
 public:
  // `runners` does the file work (filework's Check and Make in the program, fakes in tests).
  explicit FilesWindow(Runners runners, QWidget* parent = nullptr);
  ~FilesWindow() override;

  // Paths as the system spells them (bytes; UTF-8 on Linux nowadays).
  bool StartCheck(const std::vector<std::string>& lists);
  bool StartMake(const std::vector<std::string>& paths);
  Session& CurrentSession() { return *session_; }

  // How often the window takes in what the run found.
  static constexpr int kPumpMilliseconds = 50;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateStatus();
  void AskCheck();
  void AskMake(bool folder);
  void SaveList();
  void CopyDigest();
  void CopyAll();
  void CompareChanged();
  void SizeColumns();
  void TakeScreen(QScreen* where);

  RowsModel model_;
  std::unique_ptr<Session> session_;
  QTimer pump_;
  QMetaObject::Connection dpiWatch_;
  bool placed_ = false;
  Mode columnsFor_ = Mode::None;

  QPushButton* checkButton_ = nullptr;
  QPushButton* makeButton_ = nullptr;
  QTableView* table_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QLabel* summaryLabel_ = nullptr;
  QCheckBox* failuresOnly_ = nullptr;
  QLineEdit* compareBox_ = nullptr;
  QLabel* compareLabel_ = nullptr;
  QPushButton* copyDigestButton_ = nullptr;
  QPushButton* copyAllButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QLabel* messageLabel_ = nullptr;
};

}  // namespace md5twin::filewindow
