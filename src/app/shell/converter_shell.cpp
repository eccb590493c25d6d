#include "app/shell/converter_shell.h"

#include <QApplication>
#include <utility>

#include "app/window/artwork.h"
#include "convert/convert.h"

namespace zavru {

ConverterShell::ConverterShell(ShellDialogs& dialogs,
                               const live::PictureWorker::ThreadStarter& startThread) {
  // The window's close request ends the loop by itself (MainWindow::closeEvent); Qt must not
  // also queue a quit of its own that a later loop would meet.
  QApplication::setQuitOnLastWindowClosed(false);

  // 2. The banner, decoded from the PNG the program carries.
  state_ = std::make_unique<WindowState>();
  state_->bannerImage = decodeBanner();
  // 3-7. The settings at their initial values and those the window remembers; the views black.
  settings_ = std::make_unique<SettingsFile>();
  live::LiveConversion::Shown shown;
  shown.canvas = [this](const std::shared_ptr<const Picture>& canvas) {
    if (commands_) commands_->showCanvas(canvas);
  };
  shown.picture = [this](const live::PictureFacts& picture) {
    if (commands_) commands_->showPicture(picture);
  };
  shown.result = [this](const live::Result& result) {
    if (commands_) commands_->showResult(result);
  };
  shown.progress = [this](int value) {
    if (commands_) commands_->showProgress(value);
  };
  shown.openFailed = [this](const std::string& path, const platform::DecodeResult& result) {
    if (commands_) commands_->openFailed(path, result);
  };
  shown.settled = [this] {
    if (commands_) commands_->settled();
  };
  live_ = std::make_unique<live::LiveConversion>([this] { return state_->settings; },
                                                 std::move(shown), convert::hardwareThreads(),
                                                 startThread);
  // 8. The window, its menus and its controls, the views showing the banner and the black
  // pictures.
  window_ = std::make_unique<MainWindow>(
      WindowParts{*state_, dialogs, *settings_, *live_, outputs_});
  commands_ = std::make_unique<Commands>(*state_, *window_, dialogs, *live_, outputs_);
  // 9-10. The lists' items and the initial states of the lists and check boxes.
  window_->fillControls(*commands_);
}

ConverterShell::~ConverterShell() {
  commands_.reset();
  window_.reset();
  live_.reset();
}

int ConverterShell::run() {
  QApplication::exec();
  // Shutdown: the window and its controls go; the rest goes with the shell.
  commands_.reset();
  window_.reset();
  return 0;
}

}  // namespace zavru
