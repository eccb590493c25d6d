#pragma once
// The "Picture" menu, after the window's own menus: the three placements (Top-left, Fit,
// Fill), PAL pixel aspect, colour management, "Adjust…", the palette (Pepto or Colodore), and
// the two pre-dither modes that the dither list does not hold, "Error Diffusion" and
// "Balanced Ordered", with "Diffusion Strength…".
// Its settings are fields of the window's settings (WindowState::settings); a change lays the
// open picture again and pre-dithers it (on the conversion worker's thread), and applies to
// every picture opened later. Dragging the picture in the working preview moves it (Top-left
// and Fill). The settings are remembered between runs (settings_file.h), but for the two
// modes: the window starts with the dither list's "Ordered", as it always has.
//
// While one of the two modes is chosen, the dither list shows the item it stands beside
// (core/dither_modes.h: Custom Dispersion for Error Diffusion, Ordered for Balanced Ordered);
// choosing in the list, or unchecking the mode here, goes back to one of the list's modes.
#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>

#include "app/window/main_window.h"
#include "placement/placement.h"
#include "platform/placed_picture.h"

class QAction;
class QMenu;
class QWidget;

namespace zavru {

class AdjustDialog;
class StrengthDialog;

class PictureMenu : public QObject {
 public:
  // Adds the menu to window's menu bar and reads the remembered settings into the state.
  // canvasView is the working preview, where a drag moves the picture.
  PictureMenu(MainWindow& window, WindowParts parts, QWidget* canvasView);
  ~PictureMenu() override;

  // The menu's settings as they are; the offsets are the open picture's, as laid last.
  const platform::PictureSettings& settings() const { return parts_.state.settings.picture; }

  QMenu* menu() const { return menu_; }
  QAction* placementItem(placement::Fit fit) const;
  QAction* palAspectItem() const { return palAspect_; }
  QAction* colourManagementItem() const { return colourManagement_; }
  QAction* adjustItem() const { return adjust_; }
  QAction* paletteItem(PaletteChoice palette) const;
  // "Error Diffusion" or "Balanced Ordered"; null for the modes of the dither list.
  QAction* ditherItem(DitherMode mode) const;
  QAction* strengthItem() const { return strength_; }
  // The dialogs of "Adjust…" and "Diffusion Strength…", once they have been opened.
  AdjustDialog* adjustDialog() const;
  StrengthDialog* strengthDialog() const;

  // Checks the item of the mode now chosen (none for the dither list's modes).
  void showDitherMode();

  // Moves the picture as a drag in the working preview by (dx, dy) canvas pixels does.
  void dragBy(int dx, int dy);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void load();
  void save() const;
  void changed();

  MainWindow& window_;
  WindowParts parts_;
  QWidget* canvasView_;
  QMenu* menu_ = nullptr;
  std::array<QAction*, 3> placements_{};
  QAction* palAspect_ = nullptr;
  QAction* colourManagement_ = nullptr;
  QAction* adjust_ = nullptr;
  std::array<QAction*, 2> palettes_{};
  std::array<QAction*, 2> ditherModes_{};
  QAction* strength_ = nullptr;
  // Children of the window; whichever of the two goes first, they go only once.
  QPointer<AdjustDialog> dialog_;
  QPointer<StrengthDialog> strengthDialog_;

  // A drag in progress: its number, and where it started.
  bool dragging_ = false;
  std::uint64_t drag_ = 0;
  int dragX_ = 0;
  int dragY_ = 0;
};

}  // namespace zavru
