#include "app/window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/shell/credits.h"
#include "app/window/artwork.h"
#include "app/window/export_menu.h"
#include "app/window/picture_menu.h"
#include "app/window/show_on_c64.h"
#include "app/window/window_extras.h"

namespace zavru {
namespace {

constexpr int PROGRESS_MAXIMUM = 136;

const char* const DITHER_MODES[] = {"Untouched", "No Dither", "Ordered", "Custom Dispersion"};

}  // namespace

PictureView::PictureView(const Picture* picture, QWidget* parent)
    : QWidget(parent), picture_(picture) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::showPicture(const Picture& picture) {
  picture_ = &picture;
  update();
}

void PictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (picture_->empty()) return;
  // The picture's bytes are R, G, B without row padding: exactly QImage's RGB888 layout.
  const QImage image(picture_->rgbData(), picture_->width(), picture_->height(),
                     picture_->width() * 3, QImage::Format_RGB888);
  painter.drawImage(0, 0, image);
}

MainWindow::MainWindow(WindowParts parts)
    : QMainWindow(nullptr,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      parts_(parts) {
  setWindowTitle(QString::fromUtf8(WINDOW_TITLE));
  const auto icon = iconBmp();
  QPixmap iconPixmap;
  if (iconPixmap.loadFromData(icon.data(), static_cast<uint>(icon.size()), "BMP")) {
    setWindowIcon(QIcon(iconPixmap));
  }
  // The inner area is 594 x 564 and the menu bar takes its height out of it; the controls
  // sit at fixed positions below it, and no layout moves them when the window is resized.
  move(WINDOW_X, WINDOW_Y);
  resize(INNER_WIDTH, INNER_HEIGHT);
  createMenu();
  createControls();
  pictureMenu_ = new PictureMenu(*this, parts_, control(control::CANVAS_VIEW));
  show();
}

MainWindow::~MainWindow() = default;

void MainWindow::createMenu() {
  struct Item {
    const char* menu;
    int id;
    const char* text;
  };
  static constexpr Item ITEMS[] = {
      {"File", menu::OPEN_IMAGE, "Open Image"}, {"File", menu::SAVE_DATA, "Save Data"},
      {"File", menu::SAVE_BITMAP, "Save Bitmap"}, {"File", menu::QUIT, "Quit"},
      {"About", menu::CREDITS, "Credits"},
  };
  QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("File"));
  QMenu* aboutMenu = menuBar()->addMenu(QStringLiteral("About"));
  for (const Item& item : ITEMS) {
    QMenu* target = std::string_view(item.menu) == "File" ? fileMenu : aboutMenu;
    QAction* action = target->addAction(QString::fromUtf8(item.text));
    action->setData(item.id);
    action->setShortcut(QKeySequence());
    const int id = item.id;
    connect(action, &QAction::triggered, this, [this, id] { triggerMenu(id); });
    menuItems_[static_cast<std::size_t>(id)] = action;
  }
  exportMenu_ = new ExportMenu(*this, parts_);
}

void MainWindow::createControls() {
  auto* area = new QWidget(this);
  // A small face, as on the desktops this layout was drawn for: the texts must fit the
  // fixed sizes of their controls.
  QFont font = area->font();
  font.setPixelSize(11);
  // Narrowed a little so that "Custom Dispersion" and "Perceptual conversion" show whole.
  font.setStretch(QFont::SemiCondensed);
  area->setFont(font);
  setCentralWidget(area);
  auto place = [this](QWidget* widget, int id, int x, int y, int width, int height) {
    widget->setObjectName(QStringLiteral("control%1").arg(id));
    widget->setProperty("controlId", id);
    widget->setGeometry(x, y, width, height);
    controls_[static_cast<std::size_t>(id)] = widget;
  };
  auto frame = [&](int id, int x, int y, int width, int height) {
    place(new QGroupBox(area), id, x, y, width, height);
  };
  auto view = [&](int id, int x, int y, const Picture& picture) {
    // A view takes the size of its picture, whatever size was asked.
    place(new PictureView(&picture, area), id, x, y, picture.width(), picture.height());
  };
  auto list = [&](int id, int x, int y, int width) {
    auto* combo = new QComboBox(area);
    combo->setEditable(false);
    combo->setMaxVisibleItems(16);
    place(combo, id, x, y, width, 20);
  };
  auto check = [&](int id, int x, int y, int width, const char* text) {
    place(new QCheckBox(QString::fromUtf8(text), area), id, x, y, width, 20);
  };

  auto* progress = new QProgressBar(area);
  progress->setRange(0, PROGRESS_MAXIMUM);
  progress->setValue(0);
  progress->setTextVisible(false);
  place(progress, control::PROGRESS_BAR, 0, 520, 590, 20);
  frame(1, 0, 0, 594, 80);
  frame(2, 0, 100, 292, 176);
  const WindowState& state = parts_.state;
  view(control::BANNER_VIEW, 10, 10, state.bannerImage);
  view(control::CANVAS_VIEW, 10, 110, state.canvasImage());
  frame(5, 300, 100, 292, 176);
  view(control::RESULT_VIEW, 310, 110, state.resultImage());
  frame(7, 0, 280, 292, 176);
  frame(8, 300, 280, 292, 176);
  view(control::SPRITE_LAYER_VIEW, 10, 290, state.spriteLayerImage());
  view(control::BITMAP_LAYER_VIEW, 310, 290, state.bitmapLayerImage());
  list(control::MULTICOLOUR0_LIST, 192, 84, 48);
  list(control::MULTICOLOUR1_LIST, 242, 84, 48);
  for (int s = 0; s < 5; ++s) {
    static constexpr int SPRITE_LIST_X[] = {326, 372, 420, 468, 516};
    list(control::SPRITE_COLOUR_LIST0 + s, SPRITE_LIST_X[s], 84, 48);
  }
  list(control::DITHER_LIST, 120, 460, 120);
  check(control::PERCEPTUAL_PREDITHER_CHECK, 300, 460, 140, "Perceptual pre-dither");
  check(control::PERCEPTUAL_CONVERSION_CHECK, 300, 480, 140, "Perceptual conversion");
  check(control::MANUAL_MODE_CHECK, 10, 460, 100, "Manual Mode");
  place(new QPushButton(QStringLiteral("Process"), area), control::PROCESS_BUTTON, 500, 460, 90,
        20);
}

void MainWindow::fillControls(WindowCommands& commands) {
  for (int id = control::MULTICOLOUR0_LIST; id <= control::LAST_COLOUR_LIST; ++id) {
    auto* combo = control<QComboBox>(id);
    for (int i = 0; i < 16; ++i) combo->addItem(QString::number(i, 16).toUpper());
    combo->setCurrentIndex(0);
  }
  setColourListsEnabled(false);

  auto* dither = control<QComboBox>(control::DITHER_LIST);
  for (const char* mode : DITHER_MODES) dither->addItem(QString::fromUtf8(mode));
  dither->setCurrentIndex(static_cast<int>(DitherMode::Ordered));
  control<QCheckBox>(control::PERCEPTUAL_PREDITHER_CHECK)->setChecked(true);

  if (commands_ != nullptr) return;
  commands_ = &commands;
  // Only now do the controls report: filling them is not a user's command. The views, frames
  // and the progress bar have no command; the colour lists are settings in manual mode.
  connect(control<QPushButton>(control::PROCESS_BUTTON), &QPushButton::clicked, this,
          [this] { activateControl(control::PROCESS_BUTTON); });
  for (int id : {control::MANUAL_MODE_CHECK, control::PERCEPTUAL_PREDITHER_CHECK,
                 control::PERCEPTUAL_CONVERSION_CHECK}) {
    connect(control<QCheckBox>(id), &QCheckBox::toggled, this, [this, id] { activateControl(id); });
  }
  connect(dither, &QComboBox::currentIndexChanged, this,
          [this] { activateControl(control::DITHER_LIST); });
  // The item it already shows, picked while a mode of the Picture menu is chosen, goes back
  // to that item's mode; it changes no index, so only this reports it.
  connect(dither, &QComboBox::activated, this, [this](int index) {
    if (static_cast<int>(parts_.state.settings.conversion.ditherMode) != index) {
      activateControl(control::DITHER_LIST);
    }
  });
  for (int id = control::MULTICOLOUR0_LIST; id <= control::LAST_COLOUR_LIST; ++id) {
    connect(control<QComboBox>(id), &QComboBox::currentIndexChanged, this, [this, id](int index) {
      if (!selecting_) commands_->colourPicked(id, index);
    });
  }
  extras_ = std::make_unique<WindowExtras>(*this, parts_);
}

void MainWindow::triggerMenu(int id) {
  if (commands_ != nullptr) commands_->triggerMenu(id);
}

void MainWindow::activateControl(int id) {
  if (commands_ != nullptr) commands_->activateControl(id);
}

void MainWindow::openPicture(const std::string& path) {
  if (commands_ != nullptr) commands_->openPicture(path);
}

void MainWindow::setColourListsEnabled(bool enabled) {
  for (int id = control::MULTICOLOUR0_LIST; id <= control::LAST_COLOUR_LIST; ++id) {
    control(id)->setEnabled(enabled);
  }
}

void MainWindow::showDitherMode() {
  const DitherMode mode = parts_.state.settings.conversion.ditherMode;
  auto* dither = control<QComboBox>(control::DITHER_LIST);
  {
    // Showing the mode is not a choice of the user's.
    const QSignalBlocker quiet(dither);
    dither->setCurrentIndex(static_cast<int>(ditherModeName(mode).comboItem));
  }
  if (pictureMenu_ != nullptr) pictureMenu_->showDitherMode();
  if (extras_) extras_->updateStatus();
}

bool MainWindow::isColourList(int id) {
  return id >= control::MULTICOLOUR0_LIST && id <= control::LAST_COLOUR_LIST;
}

QWidget* MainWindow::control(int id) const {
  if (id < 0 || id >= CONTROL_COUNT) return nullptr;
  return controls_[static_cast<std::size_t>(id)];
}

PictureView* MainWindow::view(int id) const { return dynamic_cast<PictureView*>(control(id)); }

QAction* MainWindow::menuItem(int id) const {
  if (id < 0 || id >= static_cast<int>(menuItems_.size())) return nullptr;
  return menuItems_[static_cast<std::size_t>(id)];
}

void MainWindow::showCanvas() {
  view(control::CANVAS_VIEW)->showPicture(parts_.state.canvasImage());
  if (extras_) extras_->viewRefreshed(control::CANVAS_VIEW);
}

void MainWindow::showResult() {
  const WindowState& state = parts_.state;
  view(control::RESULT_VIEW)->showPicture(state.resultImage());
  view(control::SPRITE_LAYER_VIEW)->showPicture(state.spriteLayerImage());
  view(control::BITMAP_LAYER_VIEW)->showPicture(state.bitmapLayerImage());
  if (extras_) extras_->viewRefreshed(control::RESULT_VIEW);
}

void MainWindow::showProgress(int value) {
  control<QProgressBar>(control::PROGRESS_BAR)->setValue(value);
}

int MainWindow::colourSelection(int listControl) const {
  if (!isColourList(listControl)) return 0;
  return std::max(0, control<QComboBox>(listControl)->currentIndex());
}

void MainWindow::selectColour(int listControl, int index) {
  if (!isColourList(listControl) || index < 0 || index > 15) return;
  selecting_ = true;
  control<QComboBox>(listControl)->setCurrentIndex(index);
  selecting_ = false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The close box and "Quit" both end the event loop; the shell then shuts down. A picture on
  // its way to a C64 stops at its next wait.
  if (exportMenu_ != nullptr) exportMenu_->showOnC64().stop();
  event->accept();
  QCoreApplication::exit(0);
}

}  // namespace zavru
