// The file window as a native Win32 window over the file window's session (filewindow/core): its
// rows in a virtual list view (any number of rows for the memory of the ones on screen), the
// run's progress on a bar, in words and on the taskbar button, Stop, "Failures only", the summary,
// a box to compare a pasted digest, "Save list..." and Copy, and "Check a list..." and "Make a
// list..." to start a run from the window itself (all it offers when started without paths).
// Resizable, laid out for the DPI of its monitor, usable by keyboard alone, every control named
// for a screen reader. A timer pumps the session every 60 ms while a run is on.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filewindow/Session.hpp"

struct IAccPropServices;
struct ITaskbarList3;

namespace md5twin::filewindow::win32 {

using filewindow::Clock;
using filewindow::Column;
using filewindow::Mode;
using filewindow::Runners;
using filewindow::Session;
using filewindow::SteadySeconds;
using filewindow::View;

// Asks where to save a list, starting from the proposed path; nothing when the user cancels.
using SaveQuestion = std::function<std::optional<std::wstring>(HWND owner, const std::wstring& proposed)>;
// The system's Save As dialog.
std::optional<std::wstring> AskWhereToSave(HWND owner, const std::wstring& proposed);

// What the window asks the user to open: lists to check, or files or a folder to make a list of.
enum class Ask { Lists, Files, Folder };
// Asks for the paths to open, whole; none when the user cancels.
using OpenQuestion = std::function<std::vector<std::wstring>(HWND owner, Ask what)>;
// The system's Open dialog (the common item dialog; the older one where that cannot be made).
std::vector<std::wstring> AskWhatToOpen(HWND owner, Ask what);

class FilesWindowWin32 : private View {
 public:
  // Creates the window, hidden, on the monitor of the mouse, its session running the file work
  // with `runners`. Until Start, it asks for lists to check or paths to make a list of. Throws
  // std::runtime_error with the system's reason when it cannot.
  explicit FilesWindowWin32(Runners runners, SaveQuestion askWhereToSave = AskWhereToSave,
                            Clock clock = SteadySeconds, OpenQuestion askWhatToOpen = AskWhatToOpen);
  ~FilesWindowWin32();
  FilesWindowWin32(const FilesWindowWin32&) = delete;
  FilesWindowWin32& operator=(const FilesWindowWin32&) = delete;

  void Show(int showCommand = SW_SHOWNORMAL);
  // Starts a check of the lists, or the make of a list of the files and folders (walked whole),
  // and the timer that shows it; false when a run is on already. Paths are whole.
  bool Start(Mode mode, const std::vector<std::wstring>& paths);
  // More paths for the run (a start of the same selection that came late): the run begins again
  // with every path, stopped first if it is on.
  void AddPaths(const std::vector<std::wstring>& paths);
  // Takes in and shows what the run brought (the timer does it every 60 ms during a run).
  void Pump();
  // Gives a message of the thread's loop to the keyboard interface; true when it was handled.
  bool TranslateMessageFor(MSG& message);

  HWND Handle() const noexcept { return window_; }
  HWND CheckButton() const noexcept { return check_; }
  HWND MakeButton() const noexcept { return make_; }
  HWND List() const noexcept { return list_; }
  HWND ProgressBar() const noexcept { return progress_; }
  HWND ProgressText() const noexcept { return progressText_; }
  HWND Summary() const noexcept { return summary_; }
  HWND StopButton() const noexcept { return stop_; }
  HWND FailuresOnly() const noexcept { return failuresOnly_; }
  HWND CompareBox() const noexcept { return compare_; }
  HWND CompareResult() const noexcept { return compareResult_; }
  HWND SaveButton() const noexcept { return save_; }
  HWND CopyButton() const noexcept { return copy_; }
  HWND CloseButton() const noexcept { return close_; }
  UINT Dpi() const noexcept { return dpi_; }
  Session& TheSession() noexcept { return *session_; }
  // The text of a cell as the list shows it.
  std::wstring CellText(int row, int column);
  // Whether the taskbar button shows the progress (the system has the interface for it).
  bool TaskbarShowsProgress() const noexcept { return taskbar_ != nullptr; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnNotify(NMHDR* header);
  LRESULT OnControlColor(HDC dc, HWND control);
  // The session's view.
  void BeginInsertRows(size_t first, size_t count) override;
  void EndInsertRows() override;
  void BeginResetRows() override;
  void EndResetRows() override;
  void RowsChanged(size_t first, size_t last) override;
  void StatusChanged() override;
  void ShowColumns();
  void ShowRowCount(bool everyRowChanged);
  void MakeControls();
  void Layout();
  void ApplyDpi(UINT dpi);
  void NameControls();
  void ForgetControlNames();
  void ShowTaskbarState();
  void ClearSelection();
  void ShowMode();
  void OnMakeButton();
  void OnAsk(Ask what);
  void OnCompareChanged();
  void OnSave();
  void OnCopy();
  void PutOnClipboard(const std::wstring& text);
  void Destroy();

  SaveQuestion askWhereToSave_;
  OpenQuestion askWhatToOpen_;
  std::unique_ptr<Session> session_;
  std::vector<Column> columns_;
  HWND window_ = nullptr;
  HWND check_ = nullptr, make_ = nullptr;
  HWND progress_ = nullptr, progressText_ = nullptr, stop_ = nullptr, summary_ = nullptr,
       failuresOnly_ = nullptr, list_ = nullptr, compareLabel_ = nullptr, compare_ = nullptr,
       compareResult_ = nullptr, save_ = nullptr, copy_ = nullptr, close_ = nullptr;
  HWND lastFocus_ = nullptr;
  HFONT font_ = nullptr;
  HFONT boldFont_ = nullptr;
  HICON bigIcon_ = nullptr, smallIcon_ = nullptr;
  UINT dpi_ = 96;
  UINT taskbarCreatedMessage_ = 0;
  ITaskbarList3* taskbar_ = nullptr;
  IAccPropServices* accessibleProperties_ = nullptr;
  bool comStarted_ = false;
  bool wasRunning_ = false;
  bool asking_ = false;  // an Open dialog or the make menu is up
  Mode shownMode_ = Mode::None;  // the mode the controls are shown and laid out for
  bool rowsArrived_ = false;  // rows came in since the list view was told its count
  Mode mode_ = Mode::None;             // of the last run started
  std::vector<std::wstring> paths_;    // ... and its paths
  bool startAgain_ = false;            // paths were added: the run begins again once it has stopped
  std::wstring cell_;  // the text handed to the list view for a cell, kept until it asks again
};

// Runs the thread's message loop for the window until it is closed; returns the exit code.
int RunFilesWindow(FilesWindowWin32& window);

}  // namespace md5twin::filewindow::win32
