#include "app/window/adjust_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <cmath>

namespace zavru {

AdjustDialog::AdjustDialog(QWidget* parent, const placement::Adjustments& initial, Changed changed)
    : QDialog(parent), changed_(std::move(changed)) {
  setWindowTitle(QStringLiteral("Adjust Picture"));
  setModal(false);
  auto* grid = new QGridLayout(this);
  static constexpr const char* NAMES[] = {"Brightness", "Contrast", "Saturation", "Gamma"};
  for (int i = 0; i < 4; ++i) {
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(placement::ADJUSTMENT_MIN, placement::ADJUSTMENT_MAX);
    slider->setMinimumWidth(200);
    slider->setObjectName(QString::fromUtf8(NAMES[i]));
    sliders_[static_cast<std::size_t>(i)] = slider;
    values_[static_cast<std::size_t>(i)] = new QLabel(this);
    values_[static_cast<std::size_t>(i)]->setMinimumWidth(40);
    grid->addWidget(new QLabel(QString::fromUtf8(NAMES[i]), this), i, 0);
    grid->addWidget(slider, i, 1);
    grid->addWidget(values_[static_cast<std::size_t>(i)], i, 2);
  }
  sliders_[BRIGHTNESS]->setValue(initial.brightness);
  sliders_[CONTRAST]->setValue(initial.contrast);
  sliders_[SATURATION]->setValue(initial.saturation);
  sliders_[GAMMA]->setValue(sliderOfGamma(initial.gamma));
  reset_ = new QPushButton(QStringLiteral("Reset"), this);
  grid->addWidget(reset_, 4, 2);
  showValues();

  for (QSlider* slider : sliders_) {
    connect(slider, &QSlider::valueChanged, this, [this] {
      showValues();
      if (!resetting_ && changed_) changed_(adjustments());
    });
  }
  connect(reset_, &QPushButton::clicked, this, [this] {
    resetting_ = true;
    for (QSlider* slider : sliders_) slider->setValue(0);
    resetting_ = false;
    if (changed_) changed_(adjustments());
  });
}

placement::Adjustments AdjustDialog::adjustments() const {
  return {sliders_[BRIGHTNESS]->value(), sliders_[CONTRAST]->value(),
          sliders_[SATURATION]->value(), gammaOf(sliders_[GAMMA]->value())};
}

double AdjustDialog::gammaOf(int sliderValue) {
  return std::round(std::pow(5.0, sliderValue / 100.0) * 100.0) / 100.0;
}

int AdjustDialog::sliderOfGamma(double gamma) {
  if (!(gamma > 0)) return 0;
  return static_cast<int>(std::lround(100.0 * std::log(gamma) / std::log(5.0)));
}

void AdjustDialog::showValues() {
  for (int i = 0; i < 3; ++i) {
    values_[static_cast<std::size_t>(i)]->setText(QString::number(sliders_[static_cast<std::size_t>(i)]->value()));
  }
  values_[GAMMA]->setText(QString::number(gammaOf(sliders_[GAMMA]->value()), 'f', 2));
}

}  // namespace zavru
