#pragma once
// "Diffusion Strength…": a small window beside the main one with one slider, the share of its
// colour error (0-100 %) that each pixel passes on to its neighbours in Error Diffusion, and
// Default (75). Like the Adjust sliders it reports every move at once, so the working preview,
// and with Convert Automatically the result, follow while it moves.
#include <QDialog>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QSlider;

namespace zavru {

class StrengthDialog : public QDialog {
 public:
  using Changed = std::function<void(std::int32_t)>;

  StrengthDialog(QWidget* parent, std::int32_t initial, Changed changed);

  std::int32_t strength() const;
  QSlider* slider() const { return slider_; }
  QPushButton* defaultButton() const { return default_; }

 private:
  QSlider* slider_ = nullptr;
  QLabel* value_ = nullptr;
  QPushButton* default_ = nullptr;
  Changed changed_;
};

}  // namespace zavru
