#pragma once
// The converter's one window: the banner, four previews, the seven sprite colour lists, the
// settings, "Process" and the progress bar under a menu bar, each control at a fixed pixel
// position with its number; after its own two menus (File, About) come the Export, Picture
// and Options menus. The window only shows and reports: every control and menu item reports
// to the command table (shell/commands.h), which the shell gives it.
//
// How a test drives it (see support/scripted_dialogs.h and shell/converter_shell.h):
//   ScriptedDialogs dialogs;            // answers for the file dialogs, a record of messages
//   ConverterShell shell(dialogs);      // start-up: the state, this window, the commands
//   MainWindow& window = shell.window();
//   window.menuItem(menu::OPEN_IMAGE)->trigger();       // or window.triggerMenu(id)
//   window.control<QCheckBox>(control::MANUAL_MODE_CHECK)->click();
//   window.control<QPushButton>(control::PROCESS_BUTTON)->click();
//   shell.settle();                     // what was asked for is done and shown
// The picture's work (decoding, placing, pre-dithering, converting) runs on the conversion
// worker's thread (live/picture_worker.h), in the order asked for; the saves and exports wait
// for it, so a test that saves needs no settle() before.
#include <QMainWindow>
#include <array>
#include <memory>
#include <string>

#include "app/shell/window_state.h"
#include "app/window/controls.h"

class QAction;

namespace zavru {

class ExportMenu;
class OutputGuard;
class PictureMenu;
class SettingsFile;
class ShellDialogs;
class WindowExtras;
namespace live {
class LiveConversion;
struct FinishedResult;
}

inline constexpr int CONTROL_COUNT = 23;
inline constexpr int WINDOW_X = 231;
inline constexpr int WINDOW_Y = 103;
inline constexpr int INNER_WIDTH = 594;  // the inner area, menu bar included
inline constexpr int INNER_HEIGHT = 564;

// Where Export sends a picture to be shown on a C64.
enum class C64Destination { Emulator = 0, Ultimate = 1 };

// The command table, as the window's controls and menu items reach it.
class WindowCommands {
 public:
  virtual ~WindowCommands() = default;
  virtual void triggerMenu(int id) = 0;
  virtual void activateControl(int id) = 0;
  // "Open Image" of this file instead of the one a dialog would return.
  virtual void openPicture(const std::string& path) = 0;
  // A setting of the new menus that affects the canvas or the result has changed in the state.
  virtual void settingChanged() = 0;
  // The user picked item `index` of colour list 12-18.
  virtual void colourPicked(int listControl, int index) = 0;
  // A save or export wrote (or did not write) files of `written`: what the preview window's
  // status says.
  virtual void reportOutput(const std::string& text, const live::FinishedResult& written) = 0;
  // Where the picture of `sent` went on its way to a C64 (the emulator or the Ultimate), or
  // why it did not: what the preview window's status says for that destination.
  virtual void reportSent(C64Destination destination, const std::string& text,
                          const live::FinishedResult& sent) = 0;
};

// What the window and its menus work with; the shell owns all of it.
struct WindowParts {
  WindowState& state;
  ShellDialogs& dialogs;
  SettingsFile& settings;
  live::LiveConversion& live;
  OutputGuard& outputs;
};

// An image view: shows a picture at the picture's own size.
class PictureView : public QWidget {
 public:
  PictureView(const Picture* picture, QWidget* parent);
  const Picture& picture() const { return *picture_; }
  // Shows another picture (it must live until the next one), or the same one drawn again.
  void showPicture(const Picture& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Picture* picture_;
};

class MainWindow : public QMainWindow {
 public:
  // Creates and shows the window, its menus and its controls in their fixed order. The lists
  // are still empty; fillControls() gives them their items and initial states.
  explicit MainWindow(WindowParts parts);
  ~MainWindow() override;

  // The rest of start-up: the colour lists get "0" ... "F", show "0" and are disabled; the
  // dither list gets its four modes and shows "Ordered"; "Perceptual pre-dither" is checked.
  // From then on the controls report to the commands.
  void fillControls(WindowCommands& commands);

  // The command of a menu item or of a control, as the event loop runs it.
  void triggerMenu(int id);
  void activateControl(int id);
  // "Open Image" of this file: a picture dropped onto the window, chosen from "Open Recent"
  // or named on the command line.
  void openPicture(const std::string& path);
  WindowCommands& commands() { return *commands_; }

  QWidget* control(int id) const;
  template <typename Widget>
  Widget* control(int id) const {
    return qobject_cast<Widget*>(control(id));
  }
  QAction* menuItem(int id) const;
  PictureMenu* pictureMenu() const { return pictureMenu_; }
  ExportMenu* exportMenu() const { return exportMenu_; }
  // The Options menu, the preview window, drops (window_extras.h); exists once fillControls ran.
  WindowExtras& extras() { return *extras_; }

  // Showing what the state holds now.
  void showCanvas();
  void showResult();
  void showProgress(int value);
  int colourSelection(int listControl) const;
  // Selects an item of a colour list for the program (not a pick of the user's).
  void selectColour(int listControl, int index);
  void setColourListsEnabled(bool enabled);
  // The pre-dither mode chosen now: the dither list shows its item (for the two modes of the
  // Picture menu, the item each stands beside) and the Picture menu checks its own.
  void showDitherMode();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void createMenu();
  void createControls();
  PictureView* view(int id) const;
  static bool isColourList(int id);

  WindowParts parts_;
  WindowCommands* commands_ = nullptr;
  std::array<QWidget*, CONTROL_COUNT> controls_{};
  std::array<QAction*, 6> menuItems_{};
  bool selecting_ = false;  // the program, not the user, selects a colour list's item
  ExportMenu* exportMenu_ = nullptr;
  PictureMenu* pictureMenu_ = nullptr;
  std::unique_ptr<WindowExtras> extras_;
};

}  // namespace zavru
