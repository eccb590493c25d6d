#pragma once
// The application shell: start-up in its fixed order, the event loop, and shutdown.
//
//   QApplication app(argc, argv);   // start-up step 1, the toolkit
//   QtDialogs dialogs;
//   ConverterShell shell(dialogs);  // steps 2-10: banner, state, window, its lists
//   return shell.run();             // step 11, the event loop; then shutdown, exit code 0
//
// Tests build the shell the same way with ScriptedDialogs and drive shell.window() without
// running the loop (see window/main_window.h); run() is for the tests of "Quit" and the close
// box.
#include <memory>

#include "app/live/live_conversion.h"
#include "app/shell/commands.h"
#include "app/shell/output_guard.h"
#include "app/shell/shell_dialogs.h"
#include "app/shell/window_state.h"
#include "app/window/main_window.h"
#include "app/window/settings_file.h"

namespace zavru {

class ConverterShell {
 public:
  // Needs a QApplication. The dialogs must outlive the shell. startThread makes the
  // conversion worker's thread (tests give one that fails).
  explicit ConverterShell(ShellDialogs& dialogs,
                          const live::PictureWorker::ThreadStarter& startThread = {});
  ~ConverterShell();
  ConverterShell(const ConverterShell&) = delete;
  ConverterShell& operator=(const ConverterShell&) = delete;

  // Waits for events and runs each command, until "Quit" or the close box; then releases the
  // window (window() is gone from then on) and returns the exit code, 0.
  int run();
  // Returns once everything the commands asked of the conversion worker is done and shown.
  void settle() { live_->finish(); }

  WindowState& state() { return *state_; }
  MainWindow& window() { return *window_; }
  live::LiveConversion& live() { return *live_; }
  SettingsFile& settings() { return *settings_; }

 private:
  // Declared in the order of creation; released in reverse.
  std::unique_ptr<WindowState> state_;
  std::unique_ptr<SettingsFile> settings_;
  OutputGuard outputs_;
  std::unique_ptr<live::LiveConversion> live_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<Commands> commands_;
};

}  // namespace zavru
