#include "app/window/preview_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace zavru {

PreviewWindow::PreviewWindow(const WindowState& state, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state) {
  setWindowTitle(QStringLiteral("ZAVRU-FLI Preview"));
  shown_ = new QComboBox(this);
  shown_->addItems({QStringLiteral("Result"), QStringLiteral("Working picture"),
                    QStringLiteral("Sprite layer"), QStringLiteral("Bitmap layer")});
  scale_ = new QComboBox(this);
  scale_->addItems({QStringLiteral("2x"), QStringLiteral("3x"), QStringLiteral("4x")});
  palAspect_ = new QCheckBox(QStringLiteral("PAL aspect"), this);
  copy_ = new QPushButton(QStringLiteral("Copy Colours"), this);
  picture_ = new QLabel(this);
  picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  status_ = new QLabel(this);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status_->setWordWrap(true);

  auto* controls = new QHBoxLayout;
  controls->addWidget(shown_);
  controls->addWidget(scale_);
  controls->addWidget(palAspect_);
  controls->addStretch(1);
  controls->addWidget(copy_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(picture_, 1);
  layout->addWidget(status_);
  layout->setSizeConstraint(QLayout::SetMinimumSize);

  connect(shown_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
  connect(scale_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
  connect(palAspect_, &QCheckBox::toggled, this, [this] { refresh(); });
  connect(copy_, &QPushButton::clicked, this, [this] {
    if (!copyText_.isEmpty()) QApplication::clipboard()->setText(copyText_);
  });
  refresh();
}

QImage PreviewWindow::shownImage() const { return picture_->pixmap().toImage(); }

void PreviewWindow::refresh() {
  const Picture* pictures[] = {&state_.resultImage(), &state_.canvasImage(),
                               &state_.spriteLayerImage(), &state_.bitmapLayerImage()};
  const Picture& picture = *pictures[std::max(0, shown_->currentIndex())];
  if (picture.empty()) return;
  const QImage image(picture.rgbData(), picture.width(), picture.height(), picture.width() * 3,
                     QImage::Format_RGB888);
  const int factor = 2 + std::max(0, scale_->currentIndex());
  const int height = picture.height() * factor;
  // Square pixels: every pixel becomes a block. At PAL aspect the columns are narrowed to
  // the C64's pixel width, which needs smoothing across columns.
  const int width = palAspect_->isChecked()
                        ? static_cast<int>(std::lround(picture.width() * factor * PAL_PIXEL_ASPECT))
                        : picture.width() * factor;
  const Qt::TransformationMode mode =
      palAspect_->isChecked() ? Qt::SmoothTransformation : Qt::FastTransformation;
  picture_->setPixmap(QPixmap::fromImage(image.scaled(width, height, Qt::IgnoreAspectRatio, mode)));
  picture_->setMinimumSize(width, height);
}

void PreviewWindow::showStatus(const Status& status) {
  QStringList lines;
  QString first = status.picture.isEmpty() ? QStringLiteral("No picture") : status.picture;
  if (!status.colours.isEmpty()) first += QStringLiteral(": ") + status.colours;
  lines << first;
  if (!status.mode.isEmpty()) lines << status.mode;
  if (!status.notice.isEmpty()) lines << status.notice;
  if (!status.saved.isEmpty()) lines << status.saved;
  if (!status.sent.isEmpty()) lines << status.sent;
  status_->setText(lines.join(QLatin1Char('\n')));
  copyText_ = status.copyText;
}

}  // namespace zavru
