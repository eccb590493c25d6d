#pragma once
// The window's command table: what each menu item and control does, in which state, and what
// the user is told. The picture's own work (decoding, laying it on the canvas, the pre-dither
// and the conversion) goes to the conversion worker in the order the commands ask for it, so
// each command behaves as if the ones before it had run to their end; what comes back is shown
// here as it arrives.
//
//   menu 0 "Open Image"   the open dialog, then the file is opened; one that cannot be read
//                         is named in a message and changes nothing
//   menu 1 "Save Data"    once a conversion is shown: the save dialog, then the .prg and the
//   menu 2 "Save Bitmap"  four memory segments, or the BMP, of the result shown
//   menu 3 "Quit"         ends the event loop
//   menu 5 "Credits"      the credits in a message box
//   control 11 "Process"  converts the picture, when one is open
//   control 19-22         Manual Mode, the pre-dither mode and its metric, Perceptual
//                         conversion: settings
// The saves and exports wait for the conversion asked for last and write its result; none of
// them ever replaces a picture the window has read in this session. Export's "Show in
// Emulator" and "Send to C64" send that result's .prg (window/show_on_c64.h).
#include <string>

#include "app/live/finished_result.h"
#include "app/live/live_conversion.h"
#include "app/shell/output_guard.h"
#include "app/shell/shell_dialogs.h"
#include "app/shell/window_state.h"
#include "app/window/main_window.h"

namespace zavru {

class Commands : public WindowCommands {
 public:
  Commands(WindowState& state, MainWindow& window, ShellDialogs& dialogs,
           live::LiveConversion& live, OutputGuard& outputs);

  void triggerMenu(int id) override;
  void activateControl(int id) override;
  void openPicture(const std::string& path) override;
  void settingChanged() override;
  void colourPicked(int listControl, int index) override;
  void reportOutput(const std::string& text, const live::FinishedResult& written) override;
  void reportSent(C64Destination destination, const std::string& text,
                  const live::FinishedResult& sent) override;

  // What the conversion worker reports, shown.
  void showCanvas(const std::shared_ptr<const Picture>& canvas);
  void showPicture(const live::PictureFacts& picture);
  void showResult(const live::Result& result);
  void showProgress(int value);
  void openFailed(const std::string& path, const platform::DecodeResult& result);
  void settled();

 private:
  void openImage();
  void save(int menuId);
  // text, and which picture's result it was when that is not the picture opened last.
  std::string aboutResult(const std::string& text, const live::FinishedResult& result) const;

  WindowState& state_;
  MainWindow& window_;
  ShellDialogs& dialogs_;
  live::LiveConversion& live_;
  OutputGuard& outputs_;
  std::uint64_t opening_ = 0;  // the opening of the picture shown
};

}  // namespace zavru
