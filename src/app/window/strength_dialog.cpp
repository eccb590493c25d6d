#include "app/window/strength_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "core/dither_modes.h"

namespace zavru {

StrengthDialog::StrengthDialog(QWidget* parent, std::int32_t initial, Changed changed)
    : QDialog(parent), changed_(std::move(changed)) {
  setWindowTitle(QStringLiteral("Diffusion Strength"));
  setModal(false);
  auto* grid = new QGridLayout(this);
  auto* about = new QLabel(
      QStringLiteral("Error Diffusion passes this share of each pixel's colour error on to the "
                     "pixels after it: less gives flatter colours and less grain."),
      this);
  about->setWordWrap(true);
  grid->addWidget(about, 0, 0, 1, 3);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(MIN_DIFFUSION_STRENGTH, MAX_DIFFUSION_STRENGTH);
  slider_->setMinimumWidth(200);
  slider_->setValue(initial);
  value_ = new QLabel(this);
  value_->setMinimumWidth(40);
  grid->addWidget(new QLabel(QStringLiteral("Strength"), this), 1, 0);
  grid->addWidget(slider_, 1, 1);
  grid->addWidget(value_, 1, 2);
  default_ = new QPushButton(QStringLiteral("Default"), this);
  grid->addWidget(default_, 2, 2);
  value_->setText(QStringLiteral("%1 %").arg(slider_->value()));

  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    value_->setText(QStringLiteral("%1 %").arg(value));
    if (changed_) changed_(value);
  });
  connect(default_, &QPushButton::clicked, this,
          [this] { slider_->setValue(DEFAULT_DIFFUSION_STRENGTH); });
}

std::int32_t StrengthDialog::strength() const { return slider_->value(); }

}  // namespace zavru
