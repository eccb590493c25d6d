#include "app/window/window_extras.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include "app/live/live_conversion.h"
#include "app/window/colour_lists.h"
#include "app/window/preview_window.h"
#include "app/window/settings_file.h"

namespace zavru {
namespace {

const char* const AUTOMATIC_KEY = "convertAutomatically";

// The local file a drag carries, or an empty text: only one file, and only from this machine.
QString droppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  return urls.front().toLocalFile();
}

// A menu text shows '&' only when doubled; a single one would mark a mnemonic.
QString menuText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

QString colourDigits(const SpriteColours& colours) {
  const std::int32_t all[] = {colours.multicolour0, colours.multicolour1, colours.sprite[0],
                              colours.sprite[1],    colours.sprite[2],    colours.sprite[3],
                              colours.sprite[4]};
  QString digits;
  for (std::int32_t c : all) digits += QString::number(c & 15, 16).toUpper();
  return digits;
}

QString fileNameOf(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).fileName();
}

}  // namespace

WindowExtras::WindowExtras(MainWindow& window, WindowParts parts)
    : window_(window), parts_(parts), recent_(parts.settings) {
  decorateColourLists(window);
  buildMenu();
  window.setAcceptDrops(true);
  window.installEventFilter(this);
}

WindowExtras::~WindowExtras() = default;

void WindowExtras::buildMenu() {
  options_ = window_.menuBar()->addMenu(QStringLiteral("Options"));
  automatic_ = options_->addAction(QStringLiteral("Convert Automatically"));
  automatic_->setCheckable(true);
  automatic_->setChecked(parts_.settings.value(AUTOMATIC_KEY, false).toBool());
  parts_.live.setAutomatic(automatic_->isChecked());
  connect(automatic_, &QAction::toggled, this, [this](bool on) {
    parts_.settings.setValue(AUTOMATIC_KEY, on);
    parts_.live.setAutomatic(on);
    updateStatus();
  });
  preview_ = options_->addAction(QStringLiteral("Preview"));
  connect(preview_, &QAction::triggered, this, [this] { showPreview(); });
  recentMenu_ = options_->addMenu(QStringLiteral("Open Recent"));
  fillRecentMenu();
}

void WindowExtras::fillRecentMenu() {
  recentMenu_->clear();
  for (const QString& path : recent_.list()) {
    QAction* item = recentMenu_->addAction(menuText(path));
    item->setData(path);
    connect(item, &QAction::triggered, this, [this, path] { window_.openPicture(path.toStdString()); });
  }
}

void WindowExtras::pictureOpened(const std::string& path) {
  recent_.add(QString::fromStdString(path));
  fillRecentMenu();
  updateStatus();
}

void WindowExtras::outputReported(const QString& text) {
  output_ = text;
  updateStatus();
}

void WindowExtras::sendReported(C64Destination destination, const QString& text) {
  sent_[static_cast<int>(destination)] = text;
  updateStatus();
}

void WindowExtras::viewRefreshed(int) {
  // The preview draws its choice of the four views again, whichever of them changed.
  if (previewWindow_ && previewWindow_->isVisible()) previewWindow_->refresh();
}

void WindowExtras::showPreview() {
  if (!previewWindow_) {
    previewWindow_ = std::make_unique<PreviewWindow>(parts_.state);
    // Beside the main window, where it does not cover it, if the screen has room there;
    // otherwise where the desktop puts it.
    const QRect main = window_.frameGeometry();
    const QRect screen = window_.screen()->availableGeometry();
    if (main.right() + 12 + previewWindow_->sizeHint().width() <= screen.right()) {
      previewWindow_->move(main.right() + 12, main.top());
    }
  }
  updateStatus();
  previewWindow_->refresh();
  previewWindow_->show();
  previewWindow_->raise();
}

void WindowExtras::updateStatus() {
  if (!previewWindow_) return;
  const live::LiveConversion& live = parts_.live;
  const live::PictureFacts& picture = live.picture();
  PreviewWindow::Status status;
  status.picture = picture.loaded ? fileNameOf(picture.path) : QString();
  const live::Result& result = parts_.state.result;
  if (result) {
    const QString digits = colourDigits(result->conversion.colours);
    status.colours = QStringLiteral("-c %1, error %2").arg(digits).arg(result->conversion.error);
    status.copyText = QStringLiteral("-c %1").arg(digits);
    const live::WindowSettings& now = parts_.state.settings;
    if (live.busy()) {
      status.notice = QStringLiteral("Converting...");
    } else if (result->source.opening != picture.opening) {
      status.notice = QStringLiteral("Result of the previous picture: press Process");
    } else if (!live::sameSource(result->source, picture.opening, now.picture, now.conversion)) {
      status.notice = QStringLiteral("Result of earlier settings: press Process");
    }
  } else if (live.busy()) {
    status.notice = QStringLiteral("Converting...");
  }
  const Settings& chosen = parts_.state.settings.conversion;
  status.mode = QStringLiteral("Pre-dither: ") +
                QString::fromUtf8(std::string(ditherModeName(chosen.ditherMode).display));
  if (chosen.ditherMode == DitherMode::ErrorDiffusion) {
    status.mode += QStringLiteral(" at %1 %").arg(chosen.diffusionStrength);
  }
  status.saved = output_;
  for (const QString& sent : sent_) {
    if (sent.isEmpty()) continue;
    if (!status.sent.isEmpty()) status.sent += QLatin1Char('\n');
    status.sent += sent;
  }
  previewWindow_->showStatus(status);
}

bool WindowExtras::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (droppedFile(drag->mimeData()).isEmpty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString path = droppedFile(drop->mimeData());
      if (path.isEmpty()) return false;
      drop->acceptProposedAction();
      window_.openPicture(path.toStdString());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace zavru
