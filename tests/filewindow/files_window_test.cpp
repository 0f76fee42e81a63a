// md5twin-files' Qt window driven as a person drives it, under the offscreen platform: buttons,
// file dialogs, the compare box and the clipboard, at 96 and at 144 DPI.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "filewindow/FilesWindow.hpp"
#include "process.hpp"
#include "reference_md5.hpp"
#include "temp_dir.hpp"

using namespace md5twin;
using filework::Entry;
using filework::Outcome;

namespace {

// Widgets need a live QApplication, so one is made before the first test and destroyed after the
// last, while googletest is still running and not during static destruction.
class QtApplication : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  // QApplication keeps a reference to argc and the argv pointer for its whole life. They are
  // members declared before app_, so they are also destroyed after it.
  int argc_ = 1;
  char name_[20] = "filewindow_tests";
  // argv needs writable strings, hence the array name_ instead of a literal, and a null pointer
  // after the last argument.
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
// Registered during static initialisation, so it is in place before the tests run. googletest
// takes ownership and deletes it.
[[maybe_unused]] ::testing::Environment* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

// The digest found comes before the one expected, so Made(2, "changed.txt", Failed, kB, kA) is a
// file digested as kB where the list says kA. Line numbers start at 1, indexes at 0. The size is
// not set here; a test that needs one sets it afterwards.
Entry Made(uint64_t index, std::string name, Outcome outcome, std::string actual = "", std::string expected = "") {
  Entry e;
  e.index = index;
  e.name = std::move(name);
  e.outcome = outcome;
  e.actual = std::move(actual);
  e.expected = std::move(expected);
  e.line = index + 1;
  if (outcome == Outcome::Missing) e.error = "No such file or directory";
  return e;
}

// A run of the file work that hands out its entries, or waits for Stop first when `hold` is set.
struct FakeWork {
  std::vector<Entry> entries;
  std::atomic<bool> hold{false};
  std::atomic<bool> sawStop{false};
  std::vector<std::string> asked;  // the paths of the last request (read after the run ended)

  // Announces the totals first, then hands out the entries in order with a progress report after
  // each. Stop is looked at before every entry, so a stopped run never delivers the entry it was
  // waiting at.
  filework::RunResult Run(filework::Events& events, const filework::StopFlag& stop) {
    filework::RunResult result;
    filework::Progress progress;
    // A malformed line names no file, so it adds 0 here and again in filesDone: six entries of
    // which one is malformed count as 5 files.
    for (const Entry& e : entries) progress.filesKnown += e.outcome != Outcome::Malformed;
    for (const Entry& e : entries) progress.bytesKnown += e.bytes;
    progress.complete = true;
    // With hold set, the run sleeps here in steps of 1 ms before its first entry. Unless a test
    // clears hold, only a stop request ends it.
    for (const Entry& e : entries) {
      while (hold && !stop.Requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (stop.Requested()) {
        sawStop = true;
        result.stopped = true;
        return result;
      }
      events.OnEntry(e);
      progress.filesDone += e.outcome != Outcome::Malformed;
      progress.bytesDone += e.bytes;
      events.OnProgress(progress);
    }
    return result;
  }
  // Both functions capture this, so the FakeWork must outlive any window given them. Each notes
  // the paths it was asked for before it runs, and then a check and a make behave alike.
  filewindow::Runners Runners() {
    return {[this](const filework::CheckRequest& r, filework::Events& e, const filework::StopFlag& s,
                   const filework::Settings&) {
              asked = r.lists;
              return Run(e, s);
            },
            [this](const filework::MakeRequest& r, filework::Events& e, const filework::StopFlag& s,
                   const filework::Settings&) {
              asked = r.paths;
              return Run(e, s);
            }};
  }
};

// Answers the next file dialog the window opens: `answer` sees it and chooses. QFileDialog's
// selectFile leaves the name box as it is while the box has the focus, which it gets once the
// system activates the dialog: on a loaded machine that came first, the choice was lost, accept()
// found no file and did nothing, and the test waited for ever. So the focus is taken from the box
// before each answer, and a dialog still open after its answer is answered again (a few times).
void AnswerNextFileDialog(std::function<void(QFileDialog*)> answer) {
  // Must be called before the click that opens the dialog: the click does not return until the
  // dialog closes, so only a timer firing in the dialog's own event loop can answer it. The timer
  // has no parent and deletes itself when done.
  auto* timer = new QTimer;
  timer->setInterval(10);
  // The QPointer turns null when the dialog is destroyed, so the comparison below never uses a
  // dangling pointer. Both values are shared because the lambda's own copies are const and must
  // last from one timeout to the next.
  auto answered = std::make_shared<QPointer<QFileDialog>>();
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, answer, answered, tries] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // After the first answer, no modal dialog or a different one means the answered one is gone. A
    // later dialog is thus left for its own call of this function.
    if (*tries != 0 && (dialog == nullptr || dialog != answered->data())) {
      timer->stop();  // the answered dialog has closed
      timer->deleteLater();
      return;
    }
    // Before the dialog appears this just waits for the next tick. After 20 answers it stops
    // answering, but keeps ticking until the dialog closes.
    if (dialog == nullptr || *tries == 20) return;
    if (QWidget* focus = dialog->focusWidget()) focus->clearFocus();
    *answered = dialog;
    // Counted before the answer runs, so a timeout delivered during the answer already sees that
    // one was given.
    ++*tries;
    answer(dialog);
    if (!dialog->isVisible()) {  // closed by the answer: done while its loop still runs
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

// A test fills work first and then calls Open, which builds the window and looks up the widgets.
// The widget pointers are null before Open and must not be used once window is reset, since the
// window owns the widgets.
class FilesWindowTest : public ::testing::Test {
 protected:
  void Open() {
    window = std::make_unique<filewindow::FilesWindow>(work.Runners());
    window->show();
    window->activateWindow();
    // A failed ASSERT leaves Open only, not the test that called it; the widget pointers below
    // then stay null.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    table = Find<QTableView>("table");
    summary = Find<QLabel>("summaryLabel");
    progressLabel = Find<QLabel>("progressLabel");
    compareBox = Find<QLineEdit>("compareBox");
    compareLabel = Find<QLabel>("compareLabel");
  }
  // Looks a child up by type and object name together. A miss is recorded as a failure but still
  // returns null, which the caller would then dereference.
  template <typename T>
  T* Find(const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Waits (running the event loop, so the window's timer pumps) until the run has ended.
  void WaitForEnd() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->CurrentSession().Running(); }, 10000));
    // A few more milliseconds of event loop let events still queued when the run ended reach the
    // widgets before the test reads them.
    QTest::qWait(10);
  }
  // Rows are those of the model the table shows, so they follow its order and filter, not the
  // index of the entry.
  QString Cell(int row, int column) { return table->model()->index(row, column).data().toString(); }
  int Rows() { return table->model()->rowCount(); }

  // Declared before window so that it is destroyed after it: a window closing in mid-run still
  // uses this object until the run ends.
  FakeWork work;
  std::unique_ptr<filewindow::FilesWindow> window;
  QTableView* table = nullptr;
  QLabel* summary = nullptr;
  QLabel* progressLabel = nullptr;
  QLineEdit* compareBox = nullptr;
  QLabel* compareLabel = nullptr;
};

// Two digests that only need to differ. FakeWork hashes nothing: the outcome of a row is the one
// given to Made, not a comparison of these.
const std::string kA = "0cc175b9c0f1b6a831c399e269772661";
const std::string kB = "92eb5ffee6ae2fec3ad71c777531578f";

TEST_F(FilesWindowTest, TheCheckOfAListWithFailuresShowsThemFirstAndCounted) {
  md5twin::testing::TempDir dir("filewindow-qt");
  const std::filesystem::path list = dir.Write("SUMS.md5", "any");
  work.entries = {Made(0, "a.txt", Outcome::Ok, kA, kA), Made(1, "b.txt", Outcome::Ok, kB, kB),
                  Made(2, "changed.txt", Outcome::Failed, kB, kA), Made(3, "c.txt", Outcome::Ok, kA, kA),
                  Made(4, "gone.txt", Outcome::Missing, "", kB), Made(5, "", Outcome::Malformed)};
  Open();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("md5twin Files"));
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(Find<QProgressBar>("progressBar")->isVisible());

  // The lambda uses locals by reference, which is sound because the dialog is answered inside the
  // click below, while they are alive.
  AnswerNextFileDialog([&](QFileDialog* dialog) {
    dialog->selectFile(QString::fromStdString(list.string()));
    // QFileDialog makes accept() protected, while QDialog has it public. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();  // as the Open or Save button does
  });
  QTest::mouseClick(Find<QPushButton>("checkButton"), Qt::LeftButton);
  WaitForEnd();
  EXPECT_EQ(work.asked, std::vector<std::string>{list.string()});
  EXPECT_EQ(window->windowTitle(), QStringLiteral("md5twin Files \u2014 Check SUMS.md5"));

  ASSERT_EQ(Rows(), 6);
  // Entries 2, 4 and 5 come first, in the order of the list, followed by the good ones, 0, 1 and
  // 3.
  const char* results[] = {"FAILED", "missing", "line not understood", "OK", "OK", "OK"};
  const char* names[] = {"changed.txt", "gone.txt", "", "a.txt", "b.txt", "c.txt"};
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(Cell(row, 0), QString::fromLatin1(results[row])) << row;
    EXPECT_EQ(Cell(row, 1), QString::fromLatin1(names[row])) << row;
  }
  EXPECT_EQ(Cell(0, 2), QString::fromStdString(kA));  // the list's digest beside the file's
  EXPECT_EQ(Cell(0, 3), QString::fromStdString(kB));
  EXPECT_EQ(Cell(1, 4), QStringLiteral("No such file or directory"));
  // The colour says it too, but never alone: the words are in the cell.
  EXPECT_NE(table->model()->index(0, 0).data(Qt::BackgroundRole), table->model()->index(3, 0).data(Qt::BackgroundRole));

  const QString said = summary->text();
  // Six entries less the malformed one make 5 files, and FAILED plus missing make 2. The malformed
  // line is counted only in the second sentence.
  EXPECT_TRUE(said.contains(QStringLiteral("2 of 5 files are NOT as the list says."))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("3 OK, 1 FAILED, 1 missing, 0 unreadable, 1 line not understood")))
      << said.toStdString();
  EXPECT_TRUE(progressLabel->text().startsWith(QStringLiteral("Done: 5 files"))) << progressLabel->text().toStdString();
  EXPECT_FALSE(Find<QPushButton>("stopButton")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("saveButton")->isVisible());  // a check has no list to save

  // The filter keeps the malformed line as well, so 3 rows remain although the summary speaks of 2
  // files.
  QTest::mouseClick(Find<QCheckBox>("failuresOnly"), Qt::LeftButton);
  EXPECT_EQ(Rows(), 3);
  QTest::mouseClick(Find<QCheckBox>("failuresOnly"), Qt::LeftButton);
  EXPECT_EQ(Rows(), 6);
}

TEST_F(FilesWindowTest, StopEndsARunAtOnce) {
  work.entries = {Made(0, "a", Outcome::Ok, kA, kA), Made(1, "b", Outcome::Ok, kB, kB)};
  // Set before the run starts, so it cannot finish by itself before the Stop button is clicked.
  work.hold = true;
  Open();
  // The paths need not exist, since FakeWork only records them.
  ASSERT_TRUE(window->StartMake({"/nowhere/a", "/nowhere/b"}));
  QPushButton* stop = Find<QPushButton>("stopButton");
  EXPECT_TRUE(stop->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("checkButton")->isEnabled());
  QTest::mouseClick(stop, Qt::LeftButton);
  WaitForEnd();
  EXPECT_TRUE(work.sawStop);
  EXPECT_TRUE(summary->text().contains(QStringLiteral("Stopped."))) << summary->text().toStdString();
  EXPECT_TRUE(Find<QPushButton>("checkButton")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("saveButton")->isEnabled());  // nothing digested, nothing to save
}

TEST_F(FilesWindowTest, ClosingMidRunStopsTheRunAndWritesNothing) {
  md5twin::testing::TempDir dir("filewindow-qt");
  work.entries = {Made(0, "a", Outcome::Ok, kA, kA)};
  work.hold = true;
  Open();
  ASSERT_TRUE(window->StartMake({dir.Path().string()}));
  // hold is never cleared, so the run can end only if closing the window asks it to stop;
  // otherwise the reset below would wait for ever.
  window->close();
  window.reset();  // waits for the run
  EXPECT_TRUE(work.sawStop);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(FilesWindowTest, AFolderMadeIntoAListIsSavedWhereProposedAndChecksWithMd5sum) {
  md5twin::testing::TempDir dir("filewindow-qt");
  const std::filesystem::path photos = dir.Path() / "Photos";
  std::filesystem::create_directories(photos / "2024");
  const std::vector<std::pair<std::string, std::string>> files = {{"2024/a.jpg", "one"}, {"b.jpg", "two"}};
  for (const auto& [name, bytes] : files) {
    // The files are really written, although FakeWork does not read them, because md5sum checks
    // them at the end. The entries carry full paths, which the saved list must shorten.
    md5twin::testing::WriteWhole(photos / name, bytes);
    work.entries.push_back(Made(work.entries.size(), (photos / name).string(), Outcome::Ok, md5twin::testing::ReferenceMd5(bytes)));
    work.entries.back().bytes = bytes.size();
  }
  Open();
  EXPECT_FALSE(Find<QPushButton>("saveButton")->isVisible());

  AnswerNextFileDialog([&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    // The dialog is put in the parent folder first, so that Photos itself is the thing selected
    // and not something inside it.
    dialog->setDirectory(QString::fromStdString(dir.Path().string()));
    dialog->selectFile(QString::fromStdString(photos.string()));
    static_cast<QDialog*>(dialog)->accept();  // as the Open or Save button does
  });
  QPushButton* make = Find<QPushButton>("makeButton");
  ASSERT_NE(make->menu(), nullptr);
  // The button opens its menu (files, or a folder) and waits in it: choose "Of a folder" by its key.
  bool chosen = false;
  // Armed before the click, because the menu runs its own event loop inside it. If the menu is not
  // up after 50 ms, the ASSERT leaves only this lambda and chosen stays false.
  QTimer::singleShot(50, [&] {
    ASSERT_TRUE(make->menu()->isVisible());
    QTest::keyClick(make->menu(), Qt::Key_O);
    chosen = true;
  });
  QTest::mouseClick(make, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return chosen; }, 2000));
  WaitForEnd();
  EXPECT_EQ(work.asked, std::vector<std::string>{photos.string()});
  ASSERT_EQ(Rows(), 2);
  EXPECT_TRUE(summary->text().contains(QStringLiteral("2 files digested."))) << summary->text().toStdString();

  QPushButton* save = Find<QPushButton>("saveButton");
  ASSERT_TRUE(save->isVisible() && save->isEnabled());
  const std::filesystem::path proposed = dir.Path() / "Photos.md5";
  // This answer selects nothing, so the list is saved under the name the window proposed.
  AnswerNextFileDialog([&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->selectedFiles().value(0), QString::fromStdString(proposed.string()));  // beside the folder
    static_cast<QDialog*>(dialog)->accept();  // as the Open or Save button does
  });
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(std::filesystem::exists(proposed));
  const std::string list = md5twin::testing::ReadWhole(proposed);
  // Names are relative to the folder the list is saved in, so each starts with Photos/. Two spaces
  // divide digest and name, as md5sum writes them.
  EXPECT_EQ(list, md5twin::testing::ReferenceMd5("one") + "  Photos/2024/a.jpg\n" + md5twin::testing::ReferenceMd5("two") +
                      "  Photos/b.jpg\n");
  // md5sum resolves the names against its working directory, so it has to run where the list lies.
  const auto check = md5twin::testing::RunProcess(md5twin::testing::kMd5sum, "md5sum", {"-c", "Photos.md5"}, dir.Path(), photos);
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_TRUE(Find<QLabel>("messageLabel")->text().startsWith(QStringLiteral("Saved 2 lines to ")));

  QTest::mouseClick(Find<QPushButton>("copyAllButton"), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), list);
  QPushButton* copyDigest = Find<QPushButton>("copyDigestButton");
  EXPECT_FALSE(copyDigest->isEnabled());  // nothing selected yet
  // visualRect gives viewport coordinates, so the click goes to the viewport and not to the table
  // around it. Row 1 is b.jpg, whose content is "two".
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 1)).center());
  ASSERT_TRUE(copyDigest->isEnabled());
  QTest::mouseClick(copyDigest, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), md5twin::testing::ReferenceMd5("two"));
}

TEST_F(FilesWindowTest, TheCompareBoxMarksTheMatchingRowOrSaysWhy) {
  // Each file's digest is that of its own number, so exactly one row can match. The match at 250
  // lies far down, which makes the table scroll to show it.
  for (int i = 0; i < 300; ++i)
    work.entries.push_back(Made(static_cast<uint64_t>(i), "file" + std::to_string(i), Outcome::Ok,
                                md5twin::testing::ReferenceMd5(std::to_string(i))));
  Open();
  ASSERT_TRUE(window->StartMake({"/data/a"}));
  WaitForEnd();
  ASSERT_EQ(Rows(), 300);

  // Pasted as a web page gives it: upper case, with spaces around.
  QString pasted = QStringLiteral("  ") + QString::fromStdString(md5twin::testing::ReferenceMd5("250")).toUpper() + " ";
  compareBox->setFocus();
  // No Enter is pressed: the label and the mark must follow the text as it is typed.
  QTest::keyClicks(compareBox, pasted);
  EXPECT_EQ(compareLabel->text(), QStringLiteral("One file matches: file250"));
  const QModelIndex current = table->selectionModel()->currentIndex();
  ASSERT_TRUE(current.isValid());
  EXPECT_EQ(Cell(current.row(), 1), QStringLiteral("file250"));
  EXPECT_EQ(Cell(current.row(), 0), QStringLiteral("OK, matches"));
  EXPECT_TRUE(table->viewport()->rect().intersects(table->visualRect(current)));  // scrolled to it

  // A well-formed digest that no row has, the same one cut to 31 digits, and text that is not
  // hexadecimal. The first must be told apart from the other two.
  const struct {
    const char* typed;
    const char* said;
  } cases[] = {
      {"d41d8cd98f00b204e9800998ecf8427e", "No file matches this digest."},
      {"d41d8cd98f00b204e9800998ecf8427", "This is not an MD5 digest: that is 32 hexadecimal digits (0-9, a-f)."},
      {"not a digest at all", "This is not an MD5 digest: that is 32 hexadecimal digits (0-9, a-f)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Selects the old text so that typing replaces it; otherwise the new digits would be added to
    // the previous ones.
    QTest::keyClick(compareBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(compareBox, QString::fromLatin1(c.typed));
    EXPECT_EQ(compareLabel->text(), QString::fromLatin1(c.said));
    // The row that matched before must lose its mark, both when nothing matches and when the text
    // is no digest.
    EXPECT_EQ(Cell(current.row(), 0), QStringLiteral("OK"));
  }
}

// The widths that must hold a whole digest and a whole result, for the font as this screen draws it.
void ExpectColumnsHoldTheirText(QTableView* table, int run) {
  // The digest columns have a font of their own, taken from the model. Passing the table as paint
  // device measures both fonts at the resolution of the screen it is on.
  const QFontMetrics digest(table->model()->index(0, 3).data(Qt::FontRole).value<QFont>(), table);
  const QFontMetrics plain(table->font(), table);
  SCOPED_TRACE(run);
  // Thirty-two letters stand for the 32 digits of a digest, and 4 pixels are the least room left
  // beside them.
  EXPECT_GE(table->columnWidth(2), digest.horizontalAdvance(QString(32, QLatin1Char('d'))) + 4);
  EXPECT_GE(table->columnWidth(3), digest.horizontalAdvance(QString(32, QLatin1Char('d'))) + 4);
  EXPECT_GE(table->columnWidth(0), plain.horizontalAdvance(QStringLiteral("line not understood")) + 4);
  // A row holds cells in both fonts, so the taller one decides.
  EXPECT_GE(table->verticalHeader()->defaultSectionSize(), std::max(digest.height(), plain.height()));
}

TEST_F(FilesWindowTest, ColumnsAndRowsFitTheirTextAt96And144Dpi) {
  // One row is enough, but it is needed: the digest font is read from row 0 of the model.
  work.entries = {Made(0, "a", Outcome::Failed, kB, kA)};
  Open();
  ASSERT_TRUE(window->StartCheck({"/data/SUMS.md5"}));
  WaitForEnd();
  // The widths taken here are the base for the comparison below, so a start on a screen of another
  // resolution ends the test.
  ASSERT_EQ(window->screen()->logicalDotsPerInchY(), 96.0);
  ExpectColumnsHoldTheirText(table, 96);
  const int digestAt96 = table->columnWidth(3);

  QScreen* const first = window->screen();
  QScreen* other = nullptr;
  for (QScreen* s : QGuiApplication::screens())
    if (s->logicalDotsPerInchY() == 144.0) other = s;
  // The checks at 96 DPI have already run by now; only the move between screens is skipped.
  if (other == nullptr) GTEST_SKIP() << "no screen of 144 DPI (tests/app/offscreen-screens.json gives one)";
  window->windowHandle()->setScreen(other);
  // 144 / 96 is 1.5, so asking for more than 1.3 times the width leaves room for rounding and for
  // parts that do not scale. The new width comes through the event loop, hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return table->columnWidth(3) > digestAt96 * 1.3; }, 2000)) << table->columnWidth(3);
  ExpectColumnsHoldTheirText(table, 144);

  window->windowHandle()->setScreen(first);
  // Moving back must give exactly the first width, so widths cannot creep with each change of
  // screen.
  EXPECT_TRUE(QTest::qWaitFor([&] { return table->columnWidth(3) == digestAt96; }, 2000)) << table->columnWidth(3);
}

}  // namespace
