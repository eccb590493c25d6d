#pragma once
// The application shell: start-up in its fixed order, the event loop, and shutdown.
//
//   QApplication app(argc, argv);   // start-up step 1, the toolkit
//   QtDialogs dialogs;
//   ConverterShell shell(dialogs);  // steps 2-10: banner, state, window, its lists
//   return shell.run();             // step 11, the event loop; then shutdown, exit code 0
//
// Tests build the shell the same way with ScriptedDialogs and drive shell.window() without
// running the loop (see main_window.h); run() is for the tests of "Quit" and the close box.
#include <memory>

#include "app/converter_state.h"
#include "app/converter_ui.h"
#include "app/main_window.h"
#include "app/shell_dialogs.h"

namespace zavru {

// The engine's way to the window: ConverterUi over the widgets of MainWindow.
class WidgetUi : public ConverterUi {
 public:
  void attach(MainWindow* window) { window_ = window; }
  void setProgress(int value) override;
  int colourSelection(int listControl) const override;
  void selectColour(int listControl, int index) override;
  void refreshImage(int viewControl) override;

 private:
  MainWindow* window_ = nullptr;  // null until the window exists, and again after it is gone
};

class ConverterShell {
 public:
  // Needs a QApplication. The dialogs must outlive the shell.
  explicit ConverterShell(ShellDialogs& dialogs);
  ~ConverterShell();
  ConverterShell(const ConverterShell&) = delete;
  ConverterShell& operator=(const ConverterShell&) = delete;

  // Waits for events and runs each command to its end, until "Quit" or the close box; then
  // releases the window (window() is gone from then on) and returns the exit code, 0.
  int run();

  ConverterState& state() { return *state_; }
  MainWindow& window() { return *window_; }
  ConverterUi& ui() { return ui_; }

 private:
  // Declared in the order of creation; released in reverse: window, state, the ui.
  WidgetUi ui_;
  std::unique_ptr<ConverterState> state_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace zavru
