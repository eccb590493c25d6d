#include "app/window/picture_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

#include "app/live/live_conversion.h"
#include "app/window/adjust_dialog.h"
#include "app/window/settings_file.h"
#include "app/window/strength_dialog.h"

namespace zavru {
namespace {

namespace pl = placement;

constexpr pl::Fit FITS[] = {pl::Fit::TopLeft, pl::Fit::Fit, pl::Fit::Fill};
constexpr const char* FIT_TEXTS[] = {"Top-left", "Fit", "Fill"};
// The pre-dither modes beside the dither list's four.
constexpr DitherMode MENU_MODES[] = {DitherMode::ErrorDiffusion, DitherMode::BalancedOrdered};

}  // namespace

PictureMenu::PictureMenu(MainWindow& window, WindowParts parts, QWidget* canvasView)
    : QObject(&window), window_(window), parts_(parts), canvasView_(canvasView) {
  load();
  platform::PictureSettings& picture = parts_.state.settings.picture;
  menu_ = window.menuBar()->addMenu(QStringLiteral("Picture"));
  auto* group = new QActionGroup(this);
  group->setExclusive(true);
  for (int i = 0; i < 3; ++i) {
    QAction* item = menu_->addAction(QString::fromUtf8(FIT_TEXTS[i]));
    item->setCheckable(true);
    item->setChecked(picture.options.placement.fit == FITS[i]);
    group->addAction(item);
    connect(item, &QAction::triggered, this, [this, i] {
      pl::Placement& placement = parts_.state.settings.picture.options.placement;
      if (placement.fit == FITS[i]) return;
      placement.fit = FITS[i];
      changed();
    });
    placements_[static_cast<std::size_t>(i)] = item;
  }
  menu_->addSeparator();
  palAspect_ = menu_->addAction(QStringLiteral("PAL Pixel Aspect"));
  palAspect_->setCheckable(true);
  palAspect_->setChecked(picture.options.placement.aspect == pl::Aspect::Pal);
  connect(palAspect_, &QAction::toggled, this, [this](bool on) {
    parts_.state.settings.picture.options.placement.aspect = on ? pl::Aspect::Pal : pl::Aspect::Square;
    changed();
  });
  colourManagement_ = menu_->addAction(QStringLiteral("Colour Management"));
  colourManagement_->setCheckable(true);
  colourManagement_->setChecked(picture.options.colourManagement);
  connect(colourManagement_, &QAction::toggled, this, [this](bool on) {
    parts_.state.settings.picture.options.colourManagement = on;
    changed();
  });
  menu_->addSeparator();
  adjust_ = menu_->addAction(QStringLiteral("Adjust\u2026"));
  connect(adjust_, &QAction::triggered, this, [this, &window] {
    if (!dialog_) {
      dialog_ = new AdjustDialog(&window, parts_.state.settings.picture.adjustments,
                                 [this](const pl::Adjustments& adjustments) {
                                   parts_.state.settings.picture.adjustments = adjustments;
                                   changed();
                                 });
    }
    dialog_->show();
    dialog_->raise();
  });
  menu_->addSeparator();
  auto* paletteGroup = new QActionGroup(this);
  paletteGroup->setExclusive(true);
  static constexpr const char* PALETTE_TEXTS[] = {"Pepto Palette", "Colodore Palette"};
  for (int i = 0; i < 2; ++i) {
    const auto palette = static_cast<PaletteChoice>(i);
    QAction* item = menu_->addAction(QString::fromUtf8(PALETTE_TEXTS[i]));
    item->setCheckable(true);
    item->setChecked(parts_.state.settings.conversion.palette == palette);
    paletteGroup->addAction(item);
    connect(item, &QAction::triggered, this, [this, palette] {
      PaletteChoice& current = parts_.state.settings.conversion.palette;
      if (current == palette) return;
      current = palette;
      changed();
    });
    palettes_[static_cast<std::size_t>(i)] = item;
  }
  menu_->addSeparator();
  // Either mode or neither: unchecking the one chosen goes back to the list's mode beside it.
  auto* modeGroup = new QActionGroup(this);
  modeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (int i = 0; i < 2; ++i) {
    const DitherMode mode = MENU_MODES[i];
    QAction* item = menu_->addAction(QString::fromUtf8(std::string(ditherModeName(mode).display)));
    item->setCheckable(true);
    modeGroup->addAction(item);
    connect(item, &QAction::triggered, this, [this, mode](bool checked) {
      DitherMode& current = parts_.state.settings.conversion.ditherMode;
      const DitherMode chosen = checked ? mode : ditherModeName(mode).comboItem;
      if (current == chosen) return;
      current = chosen;
      window_.showDitherMode();
      window_.commands().settingChanged();
    });
    ditherModes_[static_cast<std::size_t>(i)] = item;
  }
  strength_ = menu_->addAction(QStringLiteral("Diffusion Strength\u2026"));
  connect(strength_, &QAction::triggered, this, [this, &window] {
    if (!strengthDialog_) {
      strengthDialog_ = new StrengthDialog(&window, parts_.state.settings.conversion.diffusionStrength,
                                           [this](std::int32_t strength) {
                                             parts_.state.settings.conversion.diffusionStrength =
                                                 strength;
                                             changed();
                                           });
    }
    strengthDialog_->show();
    strengthDialog_->raise();
  });
  for (QAction* item : menu_->actions()) item->setShortcut(QKeySequence());
  if (canvasView_ != nullptr) canvasView_->installEventFilter(this);
}

PictureMenu::~PictureMenu() {
  delete dialog_.data();
  delete strengthDialog_.data();
}

AdjustDialog* PictureMenu::adjustDialog() const { return dialog_.data(); }

StrengthDialog* PictureMenu::strengthDialog() const { return strengthDialog_.data(); }

QAction* PictureMenu::ditherItem(DitherMode mode) const {
  for (int i = 0; i < 2; ++i) {
    if (MENU_MODES[i] == mode) return ditherModes_[static_cast<std::size_t>(i)];
  }
  return nullptr;
}

void PictureMenu::showDitherMode() {
  const DitherMode mode = parts_.state.settings.conversion.ditherMode;
  for (int i = 0; i < 2; ++i) ditherModes_[static_cast<std::size_t>(i)]->setChecked(MENU_MODES[i] == mode);
}

QAction* PictureMenu::paletteItem(PaletteChoice palette) const {
  return palettes_[palette == PaletteChoice::Colodore ? 1 : 0];
}

QAction* PictureMenu::placementItem(pl::Fit fit) const {
  for (int i = 0; i < 3; ++i) {
    if (FITS[i] == fit) return placements_[static_cast<std::size_t>(i)];
  }
  return nullptr;
}

void PictureMenu::load() {
  const SettingsFile& s = parts_.settings;
  platform::PictureSettings& picture = parts_.state.settings.picture;
  pl::Fit fit = pl::Fit::TopLeft;
  if (pl::parseFit(s.value("picture/fit", "top-left").toString().toStdString(), fit)) {
    picture.options.placement.fit = fit;
  }
  pl::Aspect aspect = pl::Aspect::Pal;
  if (pl::parseAspect(s.value("picture/aspect", "pal").toString().toStdString(), aspect)) {
    picture.options.placement.aspect = aspect;
  }
  picture.options.colourManagement = s.value("picture/colourManagement", true).toBool();
  // Remembered values outside their ranges (an edited file) fall back to neutral.
  const auto adjustment = [&s](const char* key) {
    const int v = s.value(key, 0).toInt();
    return v >= pl::ADJUSTMENT_MIN && v <= pl::ADJUSTMENT_MAX ? v : 0;
  };
  picture.adjustments.brightness = adjustment("picture/brightness");
  picture.adjustments.contrast = adjustment("picture/contrast");
  picture.adjustments.saturation = adjustment("picture/saturation");
  const double gamma = s.value("picture/gamma", 1.0).toDouble();
  picture.adjustments.gamma = gamma >= pl::GAMMA_MIN && gamma <= pl::GAMMA_MAX ? gamma : 1.0;
  parts_.state.settings.conversion.palette =
      s.value("picture/palette", "pepto").toString() == "colodore" ? PaletteChoice::Colodore
                                                                    : PaletteChoice::Pepto;
  const int strength = s.value("predither/diffusionStrength", DEFAULT_DIFFUSION_STRENGTH).toInt();
  parts_.state.settings.conversion.diffusionStrength =
      strength >= MIN_DIFFUSION_STRENGTH && strength <= MAX_DIFFUSION_STRENGTH
          ? strength
          : DEFAULT_DIFFUSION_STRENGTH;
}

void PictureMenu::save() const {
  SettingsFile& s = parts_.settings;
  const platform::PictureSettings& picture = parts_.state.settings.picture;
  s.setValue("picture/fit", QString::fromUtf8(pl::fitName(picture.options.placement.fit)));
  s.setValue("picture/aspect", QString::fromUtf8(pl::aspectName(picture.options.placement.aspect)));
  s.setValue("picture/colourManagement", picture.options.colourManagement);
  s.setValue("picture/brightness", picture.adjustments.brightness);
  s.setValue("picture/contrast", picture.adjustments.contrast);
  s.setValue("picture/saturation", picture.adjustments.saturation);
  s.setValue("picture/gamma", picture.adjustments.gamma);
  s.setValue("picture/palette", parts_.state.settings.conversion.palette == PaletteChoice::Colodore
                                    ? "colodore"
                                    : "pepto");
  s.setValue("predither/diffusionStrength", parts_.state.settings.conversion.diffusionStrength);
}

void PictureMenu::changed() {
  save();
  window_.commands().settingChanged();
}

void PictureMenu::dragBy(int dx, int dy) {
  // One drag of its own, from where the picture is now.
  parts_.live.pan(++drag_, dx, dy);
}

bool PictureMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched != canvasView_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      dragging_ = true;
      ++drag_;
      dragX_ = mouse->position().toPoint().x();
      dragY_ = mouse->position().toPoint().y();
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!dragging_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      parts_.live.pan(drag_, mouse->position().toPoint().x() - dragX_,
                      mouse->position().toPoint().y() - dragY_);
      return true;
    }
    case QEvent::MouseButtonRelease:
      dragging_ = false;
      return false;
    default:
      return false;
  }
}

}  // namespace zavru
