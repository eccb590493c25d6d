#include "app/window/export_menu.h"

#include <sys/stat.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/live/live_conversion.h"
#include "app/shell/output_guard.h"
#include "app/shell/shell_dialogs.h"
#include "app/window/show_on_c64.h"
#include "c64/prg.h"
#include "export/picture_export.h"

namespace zavru {
namespace {

std::string currentDirectory() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

// The typed name with the suffix, unless it ends in it already (in any case).
std::string withSuffix(const std::string& name, const std::string& suffix) {
  if (name.size() >= suffix.size()) {
    bool same = true;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
      same =
          same && std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + i])) ==
                      suffix[i];
    }
    if (same) return name;
  }
  return name + suffix;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

ExportMenu::ExportMenu(MainWindow& window, WindowParts parts)
    : QObject(&window), window_(window), parts_(parts) {
  QMenu* menu = window.menuBar()->addMenu(QStringLiteral("Export"));
  disk_ = menu->addAction(QString::fromUtf8(SAVE_DISK_IMAGE_TEXT));
  connect(disk_, &QAction::triggered, this, [this] { saveDiskImage(); });
  png_ = menu->addAction(QString::fromUtf8(EXPORT_PNG_TEXT));
  connect(png_, &QAction::triggered, this, [this] { exportPng(); });
  menu->addSeparator();
  c64_ = new ShowOnC64(window, parts, menu);
}

std::string ExportMenu::askName(const char* title, const FileType& type, live::Result& result) {
  // A conversion still running is what the user means to export.
  result = parts_.live.finishedResult();
  if (!result) return {};
  std::string path = parts_.dialogs.saveFile("Select file to save", currentDirectory(), {type});
  if (path.empty()) return path;
  path = withSuffix(path, type.pattern.substr(1));
  if (!parts_.outputs.pictureAmong({path}).empty()) {
    const std::string text = OutputGuard::refusal(path);
    parts_.dialogs.showMessage(title, text);
    window_.commands().reportOutput("Not exported: " + text, *result);
    return {};
  }
  if (exists(path) && !parts_.dialogs.confirmReplace(title, path)) return {};
  return path;
}

void ExportMenu::written(const char* title, const std::string& path,
                         const platform::WriteResult& outcome, const live::FinishedResult& result) {
  if (outcome) {
    window_.commands().reportOutput("Exported " + path, result);
    return;
  }
  const std::string reason = outcome.reason.empty() ? std::string() : ": " + outcome.reason;
  parts_.dialogs.showMessage(title, "This file could not be written:\n" + path + reason);
  window_.commands().reportOutput("Not exported: " + path + reason, result);
}

void ExportMenu::saveDiskImage() {
  const char* title = "Save Disk Image";
  live::Result result;
  const std::string path = askName(title, {"D64 (*.d64)", "*.d64"}, result);
  if (path.empty()) return;
  c64::ViewerBuffer viewer{};
  const std::string listed = exporting::listedName(path);
  const std::vector<std::uint8_t> prg =
      c64::buildPrgImage(result->conversion.memory, result->conversion.colours, viewer);
  written(title, path, exporting::saveDiskImage(listed, {{listed, prg}}, path), *result);
}

void ExportMenu::exportPng() {
  const char* title = "Export PNG";
  live::Result result;
  const std::string path = askName(title, {"PNG (*.png)", "*.png"}, result);
  if (path.empty()) return;
  written(title, path, exporting::savePng(result->conversion.previews.result, 1, path), *result);
}

}  // namespace zavru
