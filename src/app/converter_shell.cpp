#include "app/converter_shell.h"

#include <QApplication>
#include <utility>

#include "app/artwork.h"

namespace zavru {

void WidgetUi::setProgress(int value) {
  if (window_ != nullptr) window_->showProgress(value);
}

int WidgetUi::colourSelection(int listControl) const {
  return window_ != nullptr ? window_->colourSelection(listControl) : 0;
}

void WidgetUi::selectColour(int listControl, int index) {
  if (window_ != nullptr) window_->selectColour(listControl, index);
}

void WidgetUi::refreshImage(int viewControl) {
  if (window_ != nullptr) window_->refreshImage(viewControl);
}

ConverterShell::ConverterShell(ShellDialogs& dialogs) {
  // The window's close request ends the loop by itself (MainWindow::closeEvent); Qt must not
  // also queue a quit of its own that a later loop would meet.
  QApplication::setQuitOnLastWindowClosed(false);

  // 2. The banner, decoded from the PNG the program carries.
  platform::Picture banner = decodeBanner();
  // 3-7. The tables, the zero-filled arrays, the settings, the palette's YUV, images 1-5.
  state_ = createConverterState(ui_);
  state_->bannerImage = std::move(banner);
  // 8. The window, its menu and its controls, the views showing the banner and images 1-4.
  window_ = std::make_unique<MainWindow>(*state_, dialogs);
  ui_.attach(window_.get());
  // 9-10. The lists' items and the initial states of the lists and check boxes.
  window_->fillControls();
}

ConverterShell::~ConverterShell() {
  ui_.attach(nullptr);
  window_.reset();
}

int ConverterShell::run() {
  QApplication::exec();
  // Shutdown: the window and its controls go; the state and its images go with the shell.
  ui_.attach(nullptr);
  window_.reset();
  return 0;
}

}  // namespace zavru
