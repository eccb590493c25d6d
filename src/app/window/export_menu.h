#pragma once
// The "Export" menu, after the window's own menus: the result shown as a C64 disk image
// ("Save Disk Image…", NAME.d64 with the picture's .prg) and as a PNG ("Export PNG…",
// NAME.png, the picture "Save Bitmap" writes); then the way to a C64, "Show in Emulator",
// "Send to C64" and "C64 Connection…" (show_on_c64.h). Like the saves they wait for the conversion
// asked for last, do nothing before a first conversion, ask for a name in the save dialog,
// never write over a picture opened in this session, write the safe way and name a file that
// could not be written in a message. Unlike them they ask before they replace a file. The
// suffix is added unless the name ends in it.
#include <QObject>
#include <string>

#include "app/live/finished_result.h"
#include "app/shell/shell_dialogs.h"
#include "app/window/main_window.h"
#include "platform/file_output.h"

class QAction;

namespace zavru {

class ShowOnC64;

inline constexpr const char* SAVE_DISK_IMAGE_TEXT = "Save Disk Image…";
inline constexpr const char* EXPORT_PNG_TEXT = "Export PNG…";

class ExportMenu : public QObject {
 public:
  // Appends the menu to the window's menu bar.
  ExportMenu(MainWindow& window, WindowParts parts);

  QAction* saveDiskImageItem() const { return disk_; }
  QAction* exportPngItem() const { return png_; }
  ShowOnC64& showOnC64() const { return *c64_; }

  // The two commands, as the menu items run them.
  void saveDiskImage();
  void exportPng();

 private:
  // The name for a file of `type`, with its suffix, and the result to write into it; empty
  // when there is nothing to export, the user cancelled, the name is a picture of this
  // session or the user keeps the file that has it.
  std::string askName(const char* title, const FileType& type, live::Result& result);
  void written(const char* title, const std::string& path, const platform::WriteResult& outcome,
               const live::FinishedResult& result);

  MainWindow& window_;
  WindowParts parts_;
  QAction* disk_ = nullptr;
  QAction* png_ = nullptr;
  ShowOnC64* c64_ = nullptr;  // a child of the window
};

}  // namespace zavru
