#pragma once
// "Adjust…": a small window beside the main one with four sliders (brightness, contrast,
// saturation, gamma) and Reset. Every move of a slider reports the new adjustments at once, so
// the working preview follows while the slider moves.
#include <QDialog>
#include <array>
#include <functional>

#include "placement/placement.h"

class QLabel;
class QPushButton;
class QSlider;

namespace zavru {

class AdjustDialog : public QDialog {
 public:
  using Changed = std::function<void(const placement::Adjustments&)>;
  enum Slider { BRIGHTNESS = 0, CONTRAST = 1, SATURATION = 2, GAMMA = 3 };

  AdjustDialog(QWidget* parent, const placement::Adjustments& initial, Changed changed);

  placement::Adjustments adjustments() const;
  QSlider* slider(Slider which) const { return sliders_[which]; }
  QPushButton* resetButton() const { return reset_; }

  // The gamma slider runs from -100 to 100 on a logarithmic scale: 5^(v / 100), in hundredths.
  static double gammaOf(int sliderValue);
  static int sliderOfGamma(double gamma);

 private:
  void showValues();

  std::array<QSlider*, 4> sliders_{};
  std::array<QLabel*, 4> values_{};
  QPushButton* reset_ = nullptr;
  Changed changed_;
  bool resetting_ = false;
};

}  // namespace zavru
