// The window as the user first sees it: its controls, their places and order, the menu, the
// initial state of every list and check box, and the engine's way to the widgets.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/converter_shell.h"
#include "app/shell/qt_dialogs.h"
#include "app/window/artwork.h"
#include "support/scripted_dialogs.h"

namespace zavru {
namespace {

enum class Kind { ProgressBar, Frame, View, List, Check, Button };

bool isKind(QWidget* widget, Kind kind) {
  switch (kind) {
    case Kind::ProgressBar: return qobject_cast<QProgressBar*>(widget) != nullptr;
    case Kind::Frame: return qobject_cast<QGroupBox*>(widget) != nullptr;
    case Kind::View: return dynamic_cast<PictureView*>(widget) != nullptr;
    case Kind::List: return qobject_cast<QComboBox*>(widget) != nullptr;
    case Kind::Check: return qobject_cast<QCheckBox*>(widget) != nullptr;
    case Kind::Button: return qobject_cast<QPushButton*>(widget) != nullptr;
  }
  return false;
}

struct ControlRow {
  int id;
  Kind kind;
  QRect geometry;
};

// Every control, in the order the window creates it, at its place below the menu bar.
const std::vector<ControlRow> CONTROLS = {
    {0, Kind::ProgressBar, {0, 520, 590, 20}}, {1, Kind::Frame, {0, 0, 594, 80}},
    {2, Kind::Frame, {0, 100, 292, 176}},      {3, Kind::View, {10, 10, 579, 64}},
    {4, Kind::View, {10, 110, 272, 160}},      {5, Kind::Frame, {300, 100, 292, 176}},
    {6, Kind::View, {310, 110, 272, 160}},     {7, Kind::Frame, {0, 280, 292, 176}},
    {8, Kind::Frame, {300, 280, 292, 176}},    {9, Kind::View, {10, 290, 272, 160}},
    {10, Kind::View, {310, 290, 272, 160}},    {12, Kind::List, {192, 84, 48, 20}},
    {13, Kind::List, {242, 84, 48, 20}},       {14, Kind::List, {326, 84, 48, 20}},
    {15, Kind::List, {372, 84, 48, 20}},       {16, Kind::List, {420, 84, 48, 20}},
    {17, Kind::List, {468, 84, 48, 20}},       {18, Kind::List, {516, 84, 48, 20}},
    {20, Kind::List, {120, 460, 120, 20}},     {21, Kind::Check, {300, 460, 140, 20}},
    {22, Kind::Check, {300, 480, 140, 20}},    {19, Kind::Check, {10, 460, 100, 20}},
    {11, Kind::Button, {500, 460, 90, 20}},
};

constexpr int PREVIEWS[] = {control::CANVAS_VIEW, control::RESULT_VIEW,
                            control::SPRITE_LAYER_VIEW, control::BITMAP_LAYER_VIEW};

bool allBlack(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xFFFFFF) != 0) return false;
    }
  }
  return true;
}

class WindowTest : public ::testing::Test {
 protected:
  ScriptedDialogs dialogs;
  ConverterShell shell{dialogs};
  MainWindow& window = shell.window();
  WindowState& state = shell.state();
};

TEST_F(WindowTest, ControlsAreCreatedInOrderAtTheirPlacesAndStayThereWhenResized) {
  const QSize sizes[] = {window.size(), QSize(900, 750), QSize(300, 200)};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(testing::Message() << "window " << size.width() << " x " << size.height());
    window.resize(size);
    std::vector<QWidget*> created;
    for (QObject* child : window.centralWidget()->children()) {
      if (child->property("controlId").isValid()) created.push_back(qobject_cast<QWidget*>(child));
    }
    ASSERT_EQ(created.size(), CONTROLS.size());
    for (std::size_t i = 0; i < CONTROLS.size(); ++i) {
      const ControlRow& row = CONTROLS[i];
      SCOPED_TRACE(testing::Message() << "control " << row.id);
      EXPECT_EQ(created[i]->property("controlId").toInt(), row.id);
      EXPECT_EQ(created[i], window.control(row.id));
      EXPECT_TRUE(isKind(created[i], row.kind));
      EXPECT_EQ(created[i]->geometry(), row.geometry);
    }
  }
}

TEST_F(WindowTest, WindowHasItsPlaceInnerAreaTitleFrameAndIcon) {
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.pos(), QPoint(231, 103));
  EXPECT_EQ(window.size(), QSize(594, 564));
  // The menu bar takes its height out of the inner area; the controls start below it.
  const int menuHeight = window.menuBar()->height();
  EXPECT_EQ(window.centralWidget()->geometry(), QRect(0, menuHeight, 594, 564 - menuHeight));

  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

  const QString title = window.windowTitle();
  EXPECT_TRUE(title.startsWith("ZAVRU-FLI Converter - ")) << title.toStdString();
  EXPECT_GT(title.size(), QString("ZAVRU-FLI Converter - ").size());

  const QIcon icon = window.windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(50, 50)));
}

TEST_F(WindowTest, MenuHoldsTheFiveItemsWithTheirIdsAndNothingElse) {
  struct Item {
    QString menu;
    int id;
    QString text;
  };
  const std::vector<Item> expected = {{"File", 0, "Open Image"},
                                      {"File", 1, "Save Data"},
                                      {"File", 2, "Save Bitmap"},
                                      {"File", 3, "Quit"},
                                      {"About", 5, "Credits"}};
  // Menus of later features follow these two and have tests of their own.
  const QList<QAction*> menus = window.menuBar()->actions();
  ASSERT_GE(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), "File");
  EXPECT_EQ(menus[1]->text(), "About");
  std::vector<Item> found;
  for (QAction* title : menus.mid(0, 2)) {
    ASSERT_NE(title->menu(), nullptr);
    for (QAction* item : title->menu()->actions()) {
      SCOPED_TRACE(item->text().toStdString());
      EXPECT_FALSE(item->isSeparator());
      EXPECT_TRUE(item->shortcut().isEmpty());
      EXPECT_TRUE(item->isEnabled());
      found.push_back({title->text(), item->data().toInt(), item->text()});
      EXPECT_EQ(window.menuItem(item->data().toInt()), item);
    }
  }
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(found[i].menu, expected[i].menu);
    EXPECT_EQ(found[i].id, expected[i].id);
    EXPECT_EQ(found[i].text, expected[i].text);
  }
  EXPECT_EQ(window.menuItem(4), nullptr);
}

TEST_F(WindowTest, StartsWithTheInitialSettingsAndBlackPreviews) {
  for (int id = control::MULTICOLOUR0_LIST; id <= control::SPRITE_COLOUR_LIST0 + 4; ++id) {
    SCOPED_TRACE(testing::Message() << "list " << id);
    auto* list = window.control<QComboBox>(id);
    ASSERT_EQ(list->count(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(list->itemText(i), QString("0123456789ABCDEF")[i]);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(list->currentText(), "0");
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(list->isEditable());
  }
  auto* dither = window.control<QComboBox>(control::DITHER_LIST);
  ASSERT_EQ(dither->count(), 4);
  const char* modes[] = {"Untouched", "No Dither", "Ordered", "Custom Dispersion"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dither->itemText(i), modes[i]);
  EXPECT_EQ(dither->currentText(), "Ordered");
  EXPECT_FALSE(dither->isEditable());

  EXPECT_TRUE(window.control<QCheckBox>(control::PERCEPTUAL_PREDITHER_CHECK)->isChecked());
  EXPECT_FALSE(window.control<QCheckBox>(control::PERCEPTUAL_CONVERSION_CHECK)->isChecked());
  EXPECT_FALSE(window.control<QCheckBox>(control::MANUAL_MODE_CHECK)->isChecked());
  EXPECT_TRUE(window.control(control::PROCESS_BUTTON)->isEnabled());
  EXPECT_EQ(window.control<QPushButton>(control::PROCESS_BUTTON)->text(), "Process");

  auto* progress = window.control<QProgressBar>(control::PROGRESS_BAR);
  EXPECT_EQ(progress->minimum(), 0);
  EXPECT_EQ(progress->maximum(), 136);
  EXPECT_EQ(progress->value(), 0);

  for (int id : PREVIEWS) {
    SCOPED_TRACE(testing::Message() << "view " << id);
    const QImage shown = window.control(id)->grab().toImage();
    EXPECT_EQ(shown.size(), QSize(272, 160));
    EXPECT_TRUE(allBlack(shown));
  }
  EXPECT_EQ(window.control(control::BANNER_VIEW)->size(), QSize(579, 64));
  EXPECT_TRUE(window.control(1)->geometry().contains(window.control(3)->geometry()));

  EXPECT_EQ(state.imageLoaded, 0);
  EXPECT_EQ(state.conversionDone, 0);
  const Settings& settings = state.settings.conversion;
  EXPECT_EQ(settings.ditherMode, DitherMode::Ordered);
  EXPECT_TRUE(settings.perceptualPreDither);
  EXPECT_FALSE(settings.perceptualConversion);
  EXPECT_FALSE(settings.manualMode);
  EXPECT_EQ(state.bannerImage.width(), 579);
  EXPECT_EQ(state.bannerImage.height(), 64);
}

TEST(BannerTest, CarriedAsAPaletteImagePngOf579By64) {
  const auto png = bannerPng();
  ASSERT_GT(png.size(), 33u);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
           (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
  };
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(be32(16), 579u);
  EXPECT_EQ(be32(20), 64u);
  EXPECT_EQ(png[24], 8);  // bits per entry
  EXPECT_EQ(png[25], 3);  // colour type: palette
}

TEST(IconTest, CarriedAsA24BitPictureOf50By50) {
  const auto bmp = iconBmp();
  ASSERT_GE(bmp.size(), 54u + 50u * 152u);
  auto le32 = [&](std::size_t at) {
    return bmp[at] | (std::uint32_t{bmp[at + 1]} << 8) | (std::uint32_t{bmp[at + 2]} << 16) |
           (std::uint32_t{bmp[at + 3]} << 24);
  };
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(le32(18), 50u);
  EXPECT_EQ(le32(22), 50u);
  EXPECT_EQ(bmp[28], 24);  // bits per pixel
}

// Qt reads a type's patterns from the brackets of its label.
TEST(QtDialogsTest, TypeListsBecomeQtFilters) {
  struct Case {
    std::vector<FileType> types;
    std::string filters;
  };
  const Case cases[] = {
      {{{"BMP (*.bmp)", "*.bmp"}, {"JPEG (*.jpg)", "*.jpg"}, {"All files (*.*)", "*.*"}},
       "BMP (*.bmp);;JPEG (*.jpg);;All files (*.*)"},
      {{{"BMP (*.BMP)", "*.BMP"}}, "BMP (*.BMP)"},
      {{{"Pictures", "*.png"}, {"PRG (*.prg)", "*.p00"}}, "Pictures (*.png);;PRG (*.prg) (*.p00)"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(qtFilterList(c.types), c.filters);
}

// The views show the pictures the state hands them, the lists the colours the program
// selects (which are no picks of the user's), the bar its value.
TEST_F(WindowTest, ViewsListsAndTheBarShowWhatTheyAreGiven) {
  window.showProgress(57);
  EXPECT_EQ(window.control<QProgressBar>(control::PROGRESS_BAR)->value(), 57);
  window.showProgress(0);
  EXPECT_EQ(window.control<QProgressBar>(control::PROGRESS_BAR)->value(), 0);

  for (int id = control::MULTICOLOUR0_LIST; id <= control::LAST_COLOUR_LIST; ++id) {
    SCOPED_TRACE(testing::Message() << "list " << id);
    const int colour = id - 2;  // 10 ... 16, the last out of range
    window.selectColour(id, colour);
    const int expected = colour <= 15 ? colour : 0;
    EXPECT_EQ(window.control<QComboBox>(id)->currentIndex(), expected);
    EXPECT_EQ(window.colourSelection(id), expected);
  }
  EXPECT_EQ(state.settings.colourPicked, (std::array<std::uint64_t, 7>{}));

  auto patterned = [](Picture& picture) {
    picture.plotPixel(5, 7, 0x3020F0);  // drawing colour 0x00BBGGRR
    picture.plotPixel(271, 159, 0xFFFFFF);
  };
  auto canvas = std::make_shared<Picture>(GRID_WIDTH, GRID_HEIGHT);
  patterned(*canvas);
  state.canvas = canvas;
  window.showCanvas();
  auto result = std::make_shared<live::FinishedResult>();
  patterned(result->conversion.previews.result);
  patterned(result->conversion.previews.spriteLayer);
  patterned(result->conversion.previews.bitmapLayer);
  state.result = result;
  window.showResult();
  for (int id : PREVIEWS) {
    SCOPED_TRACE(testing::Message() << "view " << id);
    const QImage shown = window.control(id)->grab().toImage();
    EXPECT_EQ(shown.pixel(5, 7) & 0xFFFFFF, 0xF02030u);  // QImage's 0xRRGGBB
    EXPECT_EQ(shown.pixel(271, 159) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shown.pixel(6, 7) & 0xFFFFFF, 0u);
  }
}

}  // namespace
}  // namespace zavru
