#include "app/window/colour_lists.h"

#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "app/window/main_window.h"
#include "core/palette.h"

namespace zavru {

void decorateColourLists(MainWindow& window) {
  constexpr int SWATCH = 10;
  std::array<QIcon, 16> swatches;
  for (std::size_t i = 0; i < swatches.size(); ++i) {
    QPixmap pixmap(SWATCH, SWATCH);
    pixmap.fill(QColor::fromRgb(static_cast<QRgb>(PALETTE_RGB[i])));
    QPainter painter(&pixmap);
    painter.setPen(QColor(96, 96, 96));  // black and the greys stay visible on any background
    painter.drawRect(0, 0, SWATCH - 1, SWATCH - 1);
    painter.end();
    // The lists are disabled outside manual mode and still show the colours they hold.
    swatches[i].addPixmap(pixmap, QIcon::Normal);
    swatches[i].addPixmap(pixmap, QIcon::Disabled);
  }
  for (int id = control::MULTICOLOUR0_LIST; id <= control::LAST_COLOUR_LIST; ++id) {
    auto* list = window.control<QComboBox>(id);
    list->setIconSize(QSize(SWATCH, SWATCH));
    for (int i = 0; i < list->count() && i < 16; ++i) {
      list->setItemIcon(i, swatches[static_cast<std::size_t>(i)]);
      list->setItemData(i, QString::fromUtf8(C64_COLOUR_NAMES[static_cast<std::size_t>(i)]),
                        Qt::ToolTipRole);
    }
    // The closed list names the colour it shows.
    auto nameShown = [list] {
      const int i = list->currentIndex();
      list->setToolTip(i >= 0 && i < 16 ? QString::fromUtf8(C64_COLOUR_NAMES[static_cast<std::size_t>(i)])
                                        : QString());
    };
    nameShown();
    QObject::connect(list, &QComboBox::currentIndexChanged, list, nameShown);
  }
}

}  // namespace zavru
