#pragma once
// What the main window offers beside its fixed controls and its two menus:
//   - the "Options" menu after them: "Convert Automatically" (checkable, remembered between
//     runs), "Preview" (the preview window) and "Open Recent" (the last eight pictures);
//   - pictures dropped onto the window, opened as "Open Image" opens a chosen file;
//   - swatches and colour names in the seven colour lists.
// The window's commands call in here at the few points where these need to know.
#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "app/window/main_window.h"
#include "app/window/recent_pictures.h"

class QAction;
class QMenu;

namespace zavru {

class PreviewWindow;

class WindowExtras : public QObject {
 public:
  WindowExtras(MainWindow& window, WindowParts parts);
  ~WindowExtras() override;

  // From the window's commands.
  void pictureOpened(const std::string& path);  // a picture was opened
  void outputReported(const QString& text);     // what the last save or export wrote
  // Where the last picture sent to the destination went, or why not.
  void sendReported(C64Destination destination, const QString& text);
  void viewRefreshed(int viewControl);          // a view of the window was drawn again
  void updateStatus();                          // the result, the picture or a setting changed

  QMenu* optionsMenu() const { return options_; }
  QAction* convertAutomaticallyItem() const { return automatic_; }
  QAction* previewItem() const { return preview_; }
  QMenu* openRecentMenu() const { return recentMenu_; }
  // The preview window, once "Preview" opened it; otherwise null.
  PreviewWindow* previewWindow() const { return previewWindow_.get(); }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenu();
  void fillRecentMenu();
  void showPreview();

  MainWindow& window_;
  WindowParts parts_;
  RecentPictures recent_;
  QMenu* options_ = nullptr;
  QAction* automatic_ = nullptr;
  QAction* preview_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  std::unique_ptr<PreviewWindow> previewWindow_;
  QString output_;  // what the last save or export wrote
  QString sent_[2];  // where the last picture sent to each destination went
};

}  // namespace zavru
