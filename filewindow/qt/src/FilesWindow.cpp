/*
 * Puts a session's rows and status on screen with Qt widgets and passes the user's actions back to
 * it. The buttons collect paths and hand them to StartCheck() or StartMake(), which start the
 * session's run and a timer whose ticks call Session::Pump(). The session reports through
 * RowsModel: row calls become Qt model signals for the table, and status calls reach
 * UpdateStatus(), which sets the widgets from the session's state and stops the timer when nothing
 * runs. RowsModel stores no row, so each cell is read from the session when the table asks. File
 * names cross as raw bytes, other text as UTF-8.
 */
#include "filewindow/FilesWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace md5twin::filewindow {

namespace {

// For text known to be UTF-8, such as digests and progress. Bytes that are not valid UTF-8 would
// be replaced here, so file names go through Name() instead.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
// A name as the system spells it: shown as the desktop shows it.
QString Name(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }
// The reverse of Name(): a path picked in a dialog must go back to the file system's own encoding
// before the session gets it, or it might name no file.
std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Colours for the tones, always beside the words that say the same.
QColor Ink(Tone tone) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when a tone is added. Neutral leaves the switch and takes the grey below.
  switch (tone) {
    case Tone::Good: return QColor(0x1b, 0x6e, 0x2f);
    case Tone::Bad: return QColor(0xa8, 0x00, 0x1c);
    case Tone::Warning: return QColor(0x7a, 0x4f, 0x00);
    case Tone::Neutral: break;
  }
  return QColor(0x55, 0x55, 0x55);
}
QColor Paper(Tone tone) {
  switch (tone) {
    case Tone::Bad: return QColor(0xfd, 0xe4, 0xe6);
    case Tone::Warning: return QColor(0xff, 0xf3, 0xcd);
    default: break;
  }
  // An invalid colour means no tint: data() tests isValid() and then returns an empty variant,
  // which leaves the view its own background.
  return QColor();
}
const QColor kMarked(0xc8, 0xe1, 0xff);

}  // namespace

// The callback is only stored here. FilesWindow's callback dereferences its session, so
// StatusChanged() must not be called before that session is in place.
RowsModel::RowsModel(std::function<void()> statusChanged, QObject* parent)
    : QAbstractTableModel(parent), statusChanged_(std::move(statusChanged)) {}

void RowsModel::SetFonts(const QFont& digests, const QFont& bold) {
  digestFont_ = digests;
  boldFont_ = bold;
  // Asks the table to redraw in the new fonts. With no rows there is no valid index to name as a
  // corner, hence the test.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::FontRole});
}

int RowsModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent must give 0 or Qt would take the model for
  // a tree. It is also 0 until SetSession() has been called.
  return parent.isValid() || !session_ ? 0 : static_cast<int>(session_->RowCount());
}

int RowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !session_ ? 0 : static_cast<int>(session_->Columns().size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
  // An index can outlast the row it was made for, so the row is checked against the count the
  // session has now. Too high a row gives an empty cell, while the column lookup below throws if
  // it is out of range.
  if (!session_ || !index.isValid() || static_cast<size_t>(index.row()) >= session_->RowCount()) return {};
  const size_t row = static_cast<size_t>(index.row());
  const Column column = session_->Columns().at(static_cast<size_t>(index.column()));
  switch (role) {
    case Qt::DisplayRole:
      return column == Column::Name ? Name(session_->CellText(row, column)) : Q(session_->CellText(row, column));
    // Names and details can be cut short by the column width, so the tooltip carries the whole
    // text.
    case Qt::ToolTipRole:
      if (column == Column::Name || column == Column::Details)
        return column == Column::Name ? Name(session_->CellText(row, column)) : Q(session_->CellText(row, column));
      return {};
    case Qt::ForegroundRole:
      if (column == Column::Result) return QBrush(Ink(session_->RowTone(row)));
      return {};
    case Qt::BackgroundRole:
      // The mark comes before the tone: a bad row that is also marked turns blue, while its Result
      // cell keeps the red bold text.
      if (session_->RowAt(row).marked) return QBrush(kMarked);
      if (const QColor paper = Paper(session_->RowTone(row)); paper.isValid()) return QBrush(paper);
      return {};
    case Qt::FontRole:
      // A fixed-width font lines up the digits of the expected and actual digests, so a difference
      // shows.
      if (column == Column::Expected || column == Column::Actual) return digestFont_;
      if (column == Column::Result && (session_->RowTone(row) == Tone::Bad || session_->RowAt(row).marked))
        return boldFont_;
      return {};
    case Qt::TextAlignmentRole:
      if (column == Column::Size) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !session_) return {};
  const std::vector<Column> columns = session_->Columns();
  if (section < 0 || static_cast<size_t>(section) >= columns.size()) return {};
  return QString::fromUtf8(Session::ColumnTitle(columns[static_cast<size_t>(section)]));
}

void RowsModel::BeginInsertRows(size_t first, size_t count) {
  // Qt wants the last row itself, not a count: first 10 and count 5 announce rows 10 to 14. A
  // count of 0 would put the last row before the first, which Qt does not accept. The session must
  // call this before its RowCount() grows, and EndInsertRows() after.
  beginInsertRows(QModelIndex(), static_cast<int>(first), static_cast<int>(first + count - 1));
}
void RowsModel::EndInsertRows() { endInsertRows(); }
// A reset is also the one way this model tells the table that the columns changed, since it sends
// no signal for inserted or removed columns. Views drop their selection on it.
void RowsModel::BeginResetRows() { beginResetModel(); }
void RowsModel::EndResetRows() { endResetModel(); }
void RowsModel::RowsChanged(size_t first, size_t last) {
  // Here last is the last changed row itself, unlike the count in BeginInsertRows(). No roles are
  // named, so text, colours and fonts are all refreshed.
  emit dataChanged(index(static_cast<int>(first), 0), index(static_cast<int>(last), columnCount() - 1));
}
void RowsModel::StatusChanged() {
  if (statusChanged_) statusChanged_();
}

// Members are built in the order of their declaration, so model_ exists before the session that
// takes it as its view. The widgets are made before the first UpdateStatus(), which uses nearly
// all of them through their pointers.
FilesWindow::FilesWindow(Runners runners, QWidget* parent)
    : QWidget(parent), model_([this] { UpdateStatus(); }) {
  setObjectName(QStringLiteral("FilesWindow"));
  session_ = std::make_unique<Session>(model_, std::move(runners));
  model_.SetSession(session_.get());

  auto* top = new QHBoxLayout;
  checkButton_ = new QPushButton(tr("&Check a list…"), this);
  checkButton_->setObjectName(QStringLiteral("checkButton"));
  checkButton_->setToolTip(tr("Check the files named in an MD5 list"));
  makeButton_ = new QPushButton(tr("&Make a list…"), this);
  makeButton_->setObjectName(QStringLiteral("makeButton"));
  makeButton_->setToolTip(tr("Digest files or a folder and save their MD5 list"));
  auto* makeMenu = new QMenu(makeButton_);
  QAction* ofFiles = makeMenu->addAction(tr("Of &files…"));
  ofFiles->setObjectName(QStringLiteral("makeOfFiles"));
  QAction* ofFolder = makeMenu->addAction(tr("Of a f&older…"));
  ofFolder->setObjectName(QStringLiteral("makeOfFolder"));
  makeButton_->setMenu(makeMenu);
  top->addWidget(checkButton_);
  top->addWidget(makeButton_);
  top->addStretch(1);
  failuresOnly_ = new QCheckBox(tr("&Failures only"), this);
  failuresOnly_->setObjectName(QStringLiteral("failuresOnly"));
  failuresOnly_->setToolTip(tr("Show only the files that failed, are missing or unreadable, and lines not understood"));
  top->addWidget(failuresOnly_);

  summaryLabel_ = new QLabel(this);
  summaryLabel_->setObjectName(QStringLiteral("summaryLabel"));
  // UpdateStatus() fills this label with HTML, so the session's text has to be escaped there.
  summaryLabel_->setTextFormat(Qt::RichText);
  summaryLabel_->setWordWrap(true);
  summaryLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("table"));
  table_->setModel(&model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setShowGrid(false);
  table_->setAlternatingRowColors(false);
  table_->verticalHeader()->hide();
  // Every row one line high, never measured row by row: a table of 200,000 rows stays quick.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setStretchLastSection(true);
  // Cutting the middle keeps both the start of a long path and the file name at its end in sight.
  table_->setTextElideMode(Qt::ElideMiddle);

  auto* progressRow = new QHBoxLayout;
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setRange(0, 1000);
  progressBar_->setTextVisible(false);
  progressLabel_ = new QLabel(this);
  progressLabel_->setObjectName(QStringLiteral("progressLabel"));
  stopButton_ = new QPushButton(tr("&Stop"), this);
  stopButton_->setObjectName(QStringLiteral("stopButton"));
  stopButton_->setToolTip(tr("Stop at once; the rows found so far stay"));
  progressRow->addWidget(progressBar_, 1);
  progressRow->addWidget(stopButton_);

  auto* compareRow = new QHBoxLayout;
  auto* compareCaption = new QLabel(tr("C&ompare with a digest:"), this);
  compareBox_ = new QLineEdit(this);
  compareBox_->setObjectName(QStringLiteral("compareBox"));
  compareBox_->setPlaceholderText(tr("Paste an MD5 digest (32 hexadecimal digits)"));
  compareBox_->setClearButtonEnabled(true);
  // The label's mnemonic, Alt+O, moves the focus to the box only because the box is its buddy.
  compareCaption->setBuddy(compareBox_);
  compareLabel_ = new QLabel(this);
  compareLabel_->setObjectName(QStringLiteral("compareLabel"));
  compareRow->addWidget(compareCaption);
  compareRow->addWidget(compareBox_, 1);

  auto* bottom = new QHBoxLayout;
  messageLabel_ = new QLabel(this);
  messageLabel_->setObjectName(QStringLiteral("messageLabel"));
  messageLabel_->setWordWrap(true);
  copyDigestButton_ = new QPushButton(tr("Copy &digest"), this);
  copyDigestButton_->setObjectName(QStringLiteral("copyDigestButton"));
  copyDigestButton_->setToolTip(tr("Copy the digest of the selected file"));
  copyAllButton_ = new QPushButton(tr("Copy &all lines"), this);
  copyAllButton_->setObjectName(QStringLiteral("copyAllButton"));
  copyAllButton_->setToolTip(tr("Copy the whole list, as Save list… would write it"));
  saveButton_ = new QPushButton(tr("Save &list…"), this);
  saveButton_->setObjectName(QStringLiteral("saveButton"));
  saveButton_->setToolTip(tr("Save the digests as an MD5 list that md5sum -c checks"));
  bottom->addWidget(messageLabel_, 1);
  bottom->addWidget(copyDigestButton_);
  bottom->addWidget(copyAllButton_);
  bottom->addWidget(saveButton_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(summaryLabel_);
  layout->addWidget(table_, 1);
  layout->addLayout(progressRow);
  layout->addWidget(progressLabel_);
  layout->addLayout(compareRow);
  layout->addWidget(compareLabel_);
  layout->addLayout(bottom);

  connect(checkButton_, &QPushButton::clicked, this, [this] { AskCheck(); });
  connect(ofFiles, &QAction::triggered, this, [this] { AskMake(false); });
  connect(ofFolder, &QAction::triggered, this, [this] { AskMake(true); });
  connect(stopButton_, &QPushButton::clicked, this, [this] { session_->Stop(); });
  connect(failuresOnly_, &QCheckBox::toggled, this, [this](bool on) { session_->SetFailuresOnly(on); });
  connect(compareBox_, &QLineEdit::textChanged, this, [this] { CompareChanged(); });
  connect(copyDigestButton_, &QPushButton::clicked, this, [this] { CopyDigest(); });
  connect(copyAllButton_, &QPushButton::clicked, this, [this] { CopyAll(); });
  connect(saveButton_, &QPushButton::clicked, this, [this] { SaveList(); });
  // setModel() created this selection model, so the connection has to come after it. A later
  // setModel() would bring another selection model, and Copy digest would no longer follow the
  // selection.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateStatus(); });
  connect(&pump_, &QTimer::timeout, this, [this] { session_->Pump(); });
  pump_.setInterval(kPumpMilliseconds);

  // columnsFor_ starts as Mode::None, so UpdateStatus() would not size anything before the first
  // run. This call gives the model its fonts and the table its row height.
  SizeColumns();
  UpdateStatus();
}

FilesWindow::~FilesWindow() {
  // A tick dereferences session_, so the timer is silenced before the session goes.
  pump_.stop();
  // The session stops and waits for its run; its view (the model) outlives it.
  session_.reset();
}

bool FilesWindow::StartCheck(const std::vector<std::string>& lists) {
  // A refused start leaves the message and the timer as they were. The timer is started last
  // because UpdateStatus() stops it whenever the session reports that nothing runs, which also
  // means that each run has to start it again.
  if (!session_->StartCheck(lists)) return false;
  messageLabel_->clear();
  pump_.start();
  return true;
}

bool FilesWindow::StartMake(const std::vector<std::string>& paths) {
  if (!session_->StartMake(paths)) return false;
  messageLabel_->clear();
  pump_.start();
  return true;
}

void FilesWindow::closeEvent(QCloseEvent* event) {
  // Closing a widget hides it and does not by itself destroy it, so without this a run could go on
  // behind a closed window until the destructor.
  session_->Stop();
  QWidget::closeEvent(event);
}

void FilesWindow::showEvent(QShowEvent* event) {
  // Show events come again when a hidden window returns. The flag keeps the size the user gave it
  // and avoids a second screenChanged connection. This cannot move to the constructor, as
  // windowHandle() is null until the native window exists.
  if (!placed_) {
    placed_ = true;
    connect(windowHandle(), &QWindow::screenChanged, this, &FilesWindow::TakeScreen);
    // Has to come before the sizing below, which adds up the column widths that this sets.
    TakeScreen(windowHandle()->screen());
    // Wide enough for a check's columns (both digests whole), within the screen.
    if (const QScreen* where = windowHandle()->screen()) {
      const QRect room = where->availableGeometry();
      int columns = 0;
      for (int i = 0; i < model_.columnCount(); ++i) columns += table_->columnWidth(i);
      // Before any run there are no columns to add up, so 150 average characters stand in: at 7
      // pixels each, 1050.
      if (model_.columnCount() == 0) columns = QFontMetrics(font()).averageCharWidth() * 150;
      const QMargins margins = layout()->contentsMargins();
      const int chrome = margins.left() + margins.right() + 2 * table_->frameWidth() +
                         table_->verticalScrollBar()->sizeHint().width();
      // At most nine tenths of the screen's free width and eight tenths of its height. With 1920
      // by 1080 free, 1900 wanted pixels become 1728, while 36 lines of 18 pixels, 648, stay under
      // the limit of 864.
      resize(std::min(columns + chrome, room.width() * 9 / 10),
             std::min(QFontMetrics(font()).height() * 36, room.height() * 8 / 10));
    }
  }
  QWidget::showEvent(event);
}

void FilesWindow::TakeScreen(QScreen* where) {
  // Column widths and row heights come from the font as this screen draws it.
  disconnect(dpiWatch_);
  // Just one screen is watched at a time, so the connection to the previous one is dropped first.
  // With no screen nothing is watched, but the columns are still sized.
  if (where) dpiWatch_ = connect(where, &QScreen::logicalDotsPerInchChanged, this, [this] { SizeColumns(); });
  SizeColumns();
}

// Sets the fonts, the row height and the column widths together, since all depend on the same
// metrics. Widths the user dragged are overwritten, so it runs only at construction and when the
// screen, its DPI or the mode changes.
void FilesWindow::SizeColumns() {
  QFont digests = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // pointSizeF() is -1 for a font whose size was set in pixels. The fixed font then keeps its own
  // size.
  digests.setPointSizeF(font().pointSizeF() > 0 ? font().pointSizeF() : digests.pointSizeF());
  QFont bold = font();
  bold.setBold(true);
  model_.SetFonts(digests, bold);

  const QFontMetrics plain(font(), table_);
  const QFontMetrics fixed(digests, table_);
  const QFontMetrics heavy(bold, table_);
  const int pad = 2 * table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + plain.averageCharWidth() * 2;
  // The taller of the two fonts plus a third of a plain line: heights of 18 and 17 give 18 + 6 =
  // 24 pixels.
  table_->verticalHeader()->setDefaultSectionSize(std::max(plain.height(), fixed.height()) + plain.height() / 3);
  table_->verticalHeader()->setMinimumSectionSize(1);
  const std::vector<Column> columns = session_->Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    int width = 0;
    switch (columns[i]) {
      // Measured in bold, because data() draws the results of bad and marked rows in bold, which
      // usually needs more room.
      case Column::Result: width = heavy.horizontalAdvance(QStringLiteral("line not understood")) + pad; break;
      case Column::Name: width = plain.averageCharWidth() * 44 + pad; break;
      case Column::Expected:
      // An MD5 digest is 32 hexadecimal digits, and in a fixed-width font any 32 of them take the
      // same room.
      case Column::Actual: width = fixed.horizontalAdvance(QString(32, QLatin1Char('d'))) + pad; break;
      case Column::Size: width = plain.horizontalAdvance(QStringLiteral("1023.9 KiB")) + pad; break;
      case Column::Details: width = plain.averageCharWidth() * 24 + pad; break;
    }
    table_->setColumnWidth(static_cast<int>(i), width);
  }
  // Remembers the mode these widths are for, so the frequent calls of UpdateStatus() resize only
  // when the mode changes and dragged widths survive a run.
  columnsFor_ = session_->CurrentMode();
}

void FilesWindow::UpdateStatus() {
  const Session& s = *session_;
  if (columnsFor_ != s.CurrentMode()) SizeColumns();
  setWindowTitle(QString::fromStdString(s.WindowTitle()));

  const ProgressInfo progress = s.Progress();
  // The bar counts in thousandths, and adding 0.5 rounds to the nearest: 0.4567 becomes 457.2 and
  // is cut to 457.
  progressBar_->setValue(static_cast<int>(progress.fraction * 1000 + 0.5));
  progressBar_->setVisible(s.CurrentMode() != Mode::None);
  progressLabel_->setText(Q(progress.text));
  progressLabel_->setVisible(s.CurrentMode() != Mode::None);
  stopButton_->setVisible(s.CurrentMode() != Mode::None);
  stopButton_->setEnabled(progress.running);
  if (!progress.running) pump_.stop();

  // The first line of the summary carries its tone in colour as well as in words.
  const std::string summary = s.SummaryText();
  // Without a line break end is npos, and substr(0, npos) takes the whole text as the headline.
  // For "a\nb\nc" the headline is "a" and the rest becomes "b<br>c".
  const size_t end = summary.find('\n');
  const QString headline = Q(summary.substr(0, end)).toHtmlEscaped();
  // Escaping comes before the line breaks are replaced; the other way round, the <br> tags
  // themselves would be escaped and show as text.
  const QString rest = end == std::string::npos ? QString() : Q(summary.substr(end + 1)).toHtmlEscaped().replace('\n', "<br>");
  // One arg() call with three strings fills the places in a single pass. With chained calls, a
  // "%2" or "%3" inside the session's text could be taken for a place to fill.
  summaryLabel_->setText(QStringLiteral("<b style=\"color:%1\">%2</b>%3")
                             .arg(Ink(s.SummaryTone()).name(), headline, rest.isEmpty() ? QString() : "<br>" + rest));

  checkButton_->setEnabled(!progress.running);
  makeButton_->setEnabled(!progress.running);
  const bool make = s.CurrentMode() == Mode::Make;
  saveButton_->setVisible(make);
  copyAllButton_->setVisible(make);
  saveButton_->setEnabled(s.CanSave());
  copyAllButton_->setEnabled(s.CanSave());
  const QModelIndex current = table_->selectionModel()->currentIndex();
  // The current index can stay valid after the selection is cleared, so both are tested. The next
  // line relies on this: an invalid index has row -1, which would turn into a huge size_t.
  const bool selected = table_->selectionModel()->hasSelection() && current.isValid();
  copyDigestButton_->setEnabled(selected && !s.DigestText(static_cast<size_t>(current.row())).empty());
  copyDigestButton_->setVisible(s.CurrentMode() != Mode::None);
  compareBox_->setEnabled(s.CurrentMode() != Mode::None);
  failuresOnly_->setEnabled(s.CurrentMode() != Mode::None);

  const CompareResult& compare = s.LastCompare();
  compareLabel_->setText(Q(compare.text));
  // Found is green and bold, an empty box leaves the label unstyled, and any other state is red.
  compareLabel_->setStyleSheet(compare.state == CompareState::Found
                                   ? QStringLiteral("color:%1; font-weight:bold").arg(Ink(Tone::Good).name())
                                   : compare.state == CompareState::Empty ? QString()
                                                                          : QStringLiteral("color:%1").arg(Ink(Tone::Bad).name()));
}

void FilesWindow::AskCheck() {
  QFileDialog dialog(this, tr("Check an MD5 list"));
  dialog.setObjectName(QStringLiteral("checkDialog"));
  // Several lists can be picked at once; they all go into a single run.
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters({tr("MD5 lists (*.md5 *.MD5 *.md5sum MD5SUMS md5sums md5sum.txt)"), tr("All files (*)")});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  std::vector<std::string> lists;
  for (const QString& f : dialog.selectedFiles()) lists.push_back(Bytes(f));
  StartCheck(lists);
}

void FilesWindow::AskMake(bool folder) {
  QFileDialog dialog(this, folder ? tr("Make an MD5 list of a folder") : tr("Make an MD5 list of files"));
  dialog.setObjectName(QStringLiteral("makeDialog"));
  // Directory mode returns a folder itself, while ExistingFiles allows many files. Either way the
  // paths take the same route to StartMake().
  dialog.setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFiles);
  if (folder) dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  std::vector<std::string> paths;
  for (const QString& f : dialog.selectedFiles()) paths.push_back(Bytes(f));
  StartMake(paths);
}

void FilesWindow::SaveList() {
  // Tests again what enables the button, so a call from elsewhere also does nothing when there is
  // no list to save.
  if (!session_->CanSave()) return;
  const QString proposed = Name(session_->ProposedListPath());
  QFileDialog dialog(this, tr("Save the MD5 list"));
  dialog.setObjectName(QStringLiteral("saveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({tr("MD5 lists (*.md5)"), tr("All files (*)")});
  // Added when the typed name has no suffix: "sums" is saved as "sums.md5".
  dialog.setDefaultSuffix(QStringLiteral("md5"));
  dialog.setDirectory(QFileInfo(proposed).absolutePath());
  dialog.selectFile(proposed);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const SaveResult saved = session_->SaveList(Bytes(dialog.selectedFiles().first()));
  // The label shows the outcome either way; a failure also opens a box, so that it is not
  // overlooked.
  messageLabel_->setText(Name(saved.text));
  if (!saved.ok) QMessageBox::warning(this, tr("The list was not saved"), Name(saved.text));
}

void FilesWindow::CopyDigest() {
  const QModelIndex current = table_->selectionModel()->currentIndex();
  if (!current.isValid()) return;
  const std::string digest = session_->DigestText(static_cast<size_t>(current.row()));
  // Not every row need have a digest. For one without, the clipboard keeps what it held.
  if (digest.empty()) return;
  QGuiApplication::clipboard()->setText(Q(digest));
  messageLabel_->setText(tr("Copied the digest of %1").arg(Name(session_->RowAt(static_cast<size_t>(current.row())).name)));
}

void FilesWindow::CopyAll() {
  if (!session_->CanSave()) return;
  const std::string text = session_->ListText();
  // The lines contain file names, so the text is decoded as names are, not as plain UTF-8.
  QGuiApplication::clipboard()->setText(Name(text));
  // Lines are counted by their line breaks, so "a\nb\n" counts as 2. tr() fills in %n from that
  // count, and arg() then puts the folder in place of %1.
  messageLabel_->setText(tr("Copied %n line(s), names relative to %1", nullptr,
                            static_cast<int>(std::count(text.begin(), text.end(), '\n')))
                             .arg(QFileInfo(Name(session_->ProposedListPath())).absolutePath()));
}

void FilesWindow::CompareChanged() {
  const CompareResult r = session_->Compare(compareBox_->text().toStdString());
  if (r.state == CompareState::Found) {
    // The first match becomes the current row and the only one selected, so Copy digest then
    // applies to it.
    const QModelIndex at = model_.index(static_cast<int>(r.firstRow), 0);
    table_->scrollTo(at, QAbstractItemView::PositionAtCenter);
    table_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Selecting the row updates the status only if the selection really changes. A digest that is
  // not found, or one on the row already selected, needs this call for the label to follow.
  UpdateStatus();
}

}  // namespace md5twin::filewindow
