#pragma once
// The preview window: a second window beside the main one that shows the result (or, by a
// choice in it, the working picture or either layer) enlarged 2x, 3x or 4x, optionally at the
// PAL C64's pixel aspect, and a status line: the picture, the result's colours in the form
// the command line takes them and its error, the pre-dither mode chosen, whether the result is
// out of date, what was saved or exported where, and where the last picture sent to a C64
// went. It follows the main window: the window's extras call refresh() whenever a view
// of the main window was drawn again and showStatus() whenever the status changed.
#include <QWidget>
#include <string>

#include "app/shell/window_state.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace zavru {

class PreviewWindow : public QWidget {
 public:
  enum Shown { Result = 0, Working = 1, SpriteLayer = 2, BitmapLayer = 3 };
  // The width of a C64 pixel on a PAL screen, relative to its height.
  static constexpr double PAL_PIXEL_ASPECT = 0.9365;

  explicit PreviewWindow(const WindowState& state, QWidget* parent = nullptr);

  // Draws the chosen picture again from the state.
  void refresh();
  // The status line's lines; colours is the -c form ("-c 89A88A2") or empty.
  struct Status {
    QString picture;     // the opened picture's name, or empty
    QString colours;     // "-c DIGITS, error N" of the shown result, or empty
    QString mode;        // the pre-dither mode chosen ("Pre-dither: Balanced Ordered")
    QString notice;      // out of date, or converting; empty when the result is current
    QString saved;       // what the last save wrote where, or empty
    QString sent;        // where the last pictures sent to a C64 went, or why not, or empty
    QString copyText;    // what "Copy Colours" copies
  };
  void showStatus(const Status& status);

  // For tests: the picture as shown, and the controls.
  QImage shownImage() const;
  QComboBox* shownList() const { return shown_; }
  QComboBox* scaleList() const { return scale_; }
  QCheckBox* palAspectCheck() const { return palAspect_; }
  QPushButton* copyColoursButton() const { return copy_; }
  QLabel* statusLabel() const { return status_; }

 private:
  const WindowState& state_;
  QComboBox* shown_;
  QComboBox* scale_;
  QCheckBox* palAspect_;
  QLabel* picture_;
  QLabel* status_;
  QPushButton* copy_;
  QString copyText_;
};

}  // namespace zavru
