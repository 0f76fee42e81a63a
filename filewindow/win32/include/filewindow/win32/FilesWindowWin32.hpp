// The file window as a native Win32 window: a list of rows in a virtual list view (any number of
// rows for the memory of the ones on screen), the run's progress on a bar, in words and on the
// taskbar button, Stop, "Failures only", the summary, a box to compare a pasted digest, "Save
// list..." and Copy. Resizable, laid out for the DPI of its monitor, usable by keyboard alone,
// every control named for a screen reader. What it shows comes from its Source, which a timer
// asks for what is new every 60 ms while a run is on.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct IAccPropServices;
struct ITaskbarList3;

namespace md5twin::filewindow::win32 {

// How a row reads at a glance; its words always say it too.
enum class Tone { Plain, Good, Bad, Warning };

// One row of the list, in the order the window shows them.
struct Row {
  std::wstring result;  // "OK", "FAILED", "missing", ...
  std::wstring name;
  std::wstring digest;  // the digest read, or the list's when the file could not be read
  std::wstring detail;  // what the list expected, or why a file could not be read
  Tone tone = Tone::Plain;
  bool marked = false;  // the row that matches the compare box
};

// How far the run is.
struct RunState {
  bool running = false;
  int permille = -1;     // done, of what is known; -1 while nothing is known
  bool failures = false;  // something failed already: the bar and the taskbar button turn red
  std::wstring progress;  // files, bytes, rate, time left
  std::wstring summary;   // the counts
};

// What the window answers the compare box with.
struct CompareAnswer {
  std::optional<size_t> row;  // the matching row, in the window's order
  std::wstring words;         // what the window says about it
};

// What the window asks of the work behind it. Called on the window's thread only.
class Source {
 public:
  virtual ~Source() = default;
  // The window's title and the line above the list ("Checking SUMS.md5", ...).
  virtual std::wstring Title() = 0;
  virtual std::wstring Heading() = 0;
  // Starts the run; the window asks Take() for what it brought until it is done.
  virtual void Start() = 0;
  // Takes in what the run brought since the last call; true when rows or state changed.
  virtual bool Take() = 0;
  virtual RunState State() = 0;
  virtual size_t RowCount() = 0;
  virtual Row RowAt(size_t row) = 0;
  // Ends the run at once (its rows stay).
  virtual void Stop() = 0;
  virtual void SetFailuresOnly(bool only) = 0;
  virtual CompareAnswer Compare(const std::wstring& typed) = 0;
  // Whether a list can be saved now (a make that has ended with digests), where it is proposed to
  // go, and the saving itself (throws std::runtime_error with the reason when it cannot).
  virtual bool CanSave() = 0;
  virtual std::wstring ProposedListPath() = 0;
  virtual void SaveList(const std::wstring& path) = 0;
  // The text Copy puts on the clipboard: the digest of one row, or every line of the list.
  virtual std::wstring DigestOf(size_t row) = 0;
  virtual std::wstring AllLines() = 0;
};

// Asks where to save a list, starting from the proposed path; nothing when the user cancels.
using SaveQuestion = std::function<std::optional<std::wstring>(HWND owner, const std::wstring& proposed)>;
// The system's Save As dialog.
std::optional<std::wstring> AskWhereToSave(HWND owner, const std::wstring& proposed);

class FilesWindowWin32 {
 public:
  // Creates the window, hidden, on the monitor of the mouse. Throws std::runtime_error with the
  // system's reason when it cannot.
  explicit FilesWindowWin32(std::unique_ptr<Source> source, SaveQuestion askWhereToSave = AskWhereToSave);
  ~FilesWindowWin32();
  FilesWindowWin32(const FilesWindowWin32&) = delete;
  FilesWindowWin32& operator=(const FilesWindowWin32&) = delete;

  void Show(int showCommand = SW_SHOWNORMAL);
  // Starts the run and the timer that shows it.
  void Start();
  // Shows what the source has now (the timer does it every 60 ms during a run).
  void Refresh();
  // Gives a message of the thread's loop to the keyboard interface; true when it was handled.
  bool TranslateMessageFor(MSG& message);

  HWND Handle() const noexcept { return window_; }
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
  // The text of a cell as the list shows it (column 0: result, 1: name, 2: digest, 3: detail).
  std::wstring CellText(int row, int column);
  // Whether the taskbar button shows the progress (the system has the interface for it).
  bool TaskbarShowsProgress() const noexcept { return taskbar_ != nullptr; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnNotify(NMHDR* header);
  void MakeControls();
  void Layout();
  void ApplyDpi(UINT dpi);
  void NameControls();
  void ForgetControlNames();
  void ShowState();
  void ShowTaskbarState(const RunState& state);
  void OnCompareChanged();
  void OnSave();
  void OnCopy();
  void PutOnClipboard(const std::wstring& text);
  void Destroy();

  std::unique_ptr<Source> source_;
  SaveQuestion askWhereToSave_;
  HWND window_ = nullptr;
  HWND heading_ = nullptr, progress_ = nullptr, progressText_ = nullptr, stop_ = nullptr, summary_ = nullptr,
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
  bool started_ = false;
  bool wasRunning_ = false;
  std::wstring cell_;  // the text handed to the list view for a cell, kept until it asks again
};

// Runs the thread's message loop for the window until it is closed; returns the exit code.
int RunFilesWindow(FilesWindowWin32& window);

}  // namespace md5twin::filewindow::win32
