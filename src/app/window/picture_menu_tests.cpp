// The "Picture" menu: its items after the window's own menus, its settings applied to the open
// picture and to the next one (the canvas shows what the conversion worker laid), dragging in
// the working preview, and the settings remembered by the next start.
#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/live/picture_pipeline.h"
#include "app/shell/converter_shell.h"
#include "app/window/adjust_dialog.h"
#include "app/window/picture_menu.h"
#include "app/window/preview_window.h"
#include "app/window/strength_dialog.h"
#include "app/window/window_extras.h"
#include "colour/colour.h"
#include "support/scripted_dialogs.h"
#include "support/window_events.h"

namespace zavru {
namespace {

namespace pl = placement;

std::string photo(const char* name) { return std::string(ZAVRU_TESTDATA_DIR) + "/" + name; }

// The canvas a freshly started window shows for the picture with these settings.
Picture canvasOf(const std::string& path, const live::WindowSettings& settings) {
  live::PicturePipeline pipeline(1);
  EXPECT_TRUE(pipeline.open(path, settings));
  return pipeline.canvas();
}

// Every test starts from the defaults, even when the cases run in one process.
struct FreshSettings {
  FreshSettings() { std::filesystem::remove(SettingsFile::userPath().toStdString()); }
};

class PictureMenuTest : public ::testing::Test {
 protected:
  void open(const std::string& path) {
    dialogs.answers.push_back(path);
    window.triggerMenu(menu::OPEN_IMAGE);
    shell.settle();
    ASSERT_TRUE(dialogs.messages().empty());
    ASSERT_EQ(state.imageLoaded, 1);
  }
  const Picture& canvas() {
    shell.settle();
    return state.canvasImage();
  }

  FreshSettings fresh;
  ScriptedDialogs dialogs;
  ConverterShell shell{dialogs};
  MainWindow& window = shell.window();
  WindowState& state = shell.state();
  PictureMenu& picture = *window.pictureMenu();
};

TEST_F(PictureMenuTest, FollowsTheWindowsMenusWithCheckableExclusivePlacements) {
  const QList<QAction*> titles = window.menuBar()->actions();
  ASSERT_GE(titles.size(), 3);
  // After the window's own two menus, among the other new ones.
  const auto title = std::find_if(titles.begin() + 2, titles.end(),
                                  [&](QAction* t) { return t->menu() == picture.menu(); });
  ASSERT_NE(title, titles.end());
  EXPECT_EQ((*title)->text(), "Picture");
  QStringList texts;
  for (QAction* item : picture.menu()->actions()) {
    EXPECT_TRUE(item->shortcut().isEmpty());
    EXPECT_TRUE(item->isEnabled());
    if (!item->isSeparator()) texts << item->text();
  }
  EXPECT_EQ(texts, (QStringList{"Top-left", "Fit", "Fill", "PAL Pixel Aspect", "Colour Management",
                                QString::fromUtf8("Adjust\u2026"), "Pepto Palette",
                                "Colodore Palette", "Error Diffusion", "Balanced Ordered",
                                QString::fromUtf8("Diffusion Strength\u2026")}));
  EXPECT_FALSE(picture.ditherItem(DitherMode::ErrorDiffusion)->isChecked());
  EXPECT_FALSE(picture.ditherItem(DitherMode::BalancedOrdered)->isChecked());
  EXPECT_TRUE(picture.paletteItem(PaletteChoice::Pepto)->isChecked());
  EXPECT_TRUE(picture.placementItem(pl::Fit::TopLeft)->isChecked());
  EXPECT_TRUE(picture.palAspectItem()->isChecked());
  EXPECT_TRUE(picture.colourManagementItem()->isChecked());
  picture.placementItem(pl::Fit::Fill)->trigger();
  EXPECT_FALSE(picture.placementItem(pl::Fit::TopLeft)->isChecked());
  EXPECT_TRUE(picture.placementItem(pl::Fit::Fill)->isChecked());
}

// Each setting lays the open picture again at once, and the next picture opens with it.
TEST_F(PictureMenuTest, EverySettingLaysTheOpenedPictureAgainAndTheNextOneToo) {
  open(photo("chelsea.png"));
  live::WindowSettings expected;
  EXPECT_TRUE(canvas() == canvasOf(photo("chelsea.png"), expected));
  picture.placementItem(pl::Fit::Fit)->trigger();
  expected.picture.options.placement.fit = pl::Fit::Fit;
  EXPECT_TRUE(canvas() == canvasOf(photo("chelsea.png"), expected));
  picture.palAspectItem()->trigger();
  expected.picture.options.placement.aspect = pl::Aspect::Square;
  EXPECT_TRUE(canvas() == canvasOf(photo("chelsea.png"), expected));
  picture.paletteItem(PaletteChoice::Colodore)->trigger();
  expected.conversion.palette = PaletteChoice::Colodore;
  EXPECT_TRUE(canvas() == canvasOf(photo("chelsea.png"), expected));
  // In Colodore's colours only.
  const std::set<std::int32_t> colodore(COLODORE_PALETTE.rgb.begin(), COLODORE_PALETTE.rgb.end());
  int outside = 0;
  for (int y = 0; y < GRID_HEIGHT; ++y)
    for (int x = 0; x < GRID_WIDTH; ++x)
      outside += colodore.count(colour::fromDrawingColour(state.canvasImage().readPixel(x, y))) == 0;
  EXPECT_EQ(outside, 0);

  open(photo("astronaut.png"));
  EXPECT_TRUE(canvas() == canvasOf(photo("astronaut.png"), expected));
}

TEST_F(PictureMenuTest, SlidersAdjustThePreviewWhileTheyMoveAndResetRestoresIt) {
  open(photo("chelsea.png"));
  const Picture preview = canvas();
  picture.adjustItem()->trigger();
  AdjustDialog* dialog = picture.adjustDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  dialog->slider(AdjustDialog::BRIGHTNESS)->setValue(40);
  live::WindowSettings brighter;
  brighter.picture.adjustments.brightness = 40;
  EXPECT_TRUE(canvas() == canvasOf(photo("chelsea.png"), brighter));
  dialog->slider(AdjustDialog::GAMMA)->setValue(43);
  EXPECT_EQ(picture.settings().adjustments, (pl::Adjustments{40, 0, 0, 2.0}));
  dialog->resetButton()->click();
  EXPECT_TRUE(canvas() == preview);
  EXPECT_TRUE(picture.settings().adjustments.neutral());
}

// The two modes beside the dither list's four: the list keeps its items and shows the one
// each stands beside, the preview's status names the mode, the canvas is that mode's, and
// the list (a pick of the item it shows, too) or unchecking goes back to the list's modes.
TEST_F(PictureMenuTest, TheNewModesStandBesideTheDitherListsItems) {
  auto* list = window.control<QComboBox>(control::DITHER_LIST);
  window.extras().previewItem()->trigger();
  QLabel* status = window.extras().previewWindow()->statusLabel();
  open(photo("chelsea-272x160.png"));
  EXPECT_TRUE(status->text().contains("\nPre-dither: Ordered")) << status->text().toStdString();
  const auto chosen = [&] { return state.settings.conversion.ditherMode; };
  live::WindowSettings expected;
  struct Case {
    DitherMode mode;
    int listShows;
    const char* named;
  };
  for (const Case& c : {Case{DitherMode::ErrorDiffusion, 3, "Pre-dither: Error Diffusion at 75 %"},
                        Case{DitherMode::BalancedOrdered, 2, "Pre-dither: Balanced Ordered"}}) {
    SCOPED_TRACE(c.named);
    // Chosen while the list shows another item, which it then leaves.
    list->setCurrentIndex(0);
    picture.ditherItem(c.mode)->trigger();
    EXPECT_EQ(chosen(), c.mode);
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(list->currentIndex(), c.listShows);
    EXPECT_TRUE(status->text().contains(c.named)) << status->text().toStdString();
    expected.conversion.ditherMode = c.mode;
    EXPECT_TRUE(canvas() == canvasOf(photo("chelsea-272x160.png"), expected));

    // Unchecked: the mode the list shows.
    picture.ditherItem(c.mode)->trigger();
    EXPECT_EQ(static_cast<int>(chosen()), c.listShows);
    picture.ditherItem(c.mode)->trigger();
    // The list's item it already shows, picked.
    emit list->activated(c.listShows);
    EXPECT_EQ(static_cast<int>(chosen()), c.listShows);
    EXPECT_FALSE(picture.ditherItem(c.mode)->isChecked());
    picture.ditherItem(c.mode)->trigger();
    // Another item of the list.
    list->setCurrentIndex(1);
    EXPECT_EQ(chosen(), DitherMode::NoDither);
    EXPECT_FALSE(picture.ditherItem(c.mode)->isChecked());
  }
  // One mode replaces the other.
  picture.ditherItem(DitherMode::ErrorDiffusion)->trigger();
  picture.ditherItem(DitherMode::BalancedOrdered)->trigger();
  EXPECT_FALSE(picture.ditherItem(DitherMode::ErrorDiffusion)->isChecked());
  EXPECT_EQ(chosen(), DitherMode::BalancedOrdered);
  EXPECT_EQ(list->currentIndex(), 2);
}

// The strength shapes Error Diffusion's canvas while its slider moves; in another mode it
// changes nothing, so the result stays current. "Perceptual pre-dither" likewise counts for
// the dither list's modes only.
TEST_F(PictureMenuTest, TheStrengthCountsForErrorDiffusionOnly) {
  open(photo("chelsea-272x160.png"));
  window.control<QPushButton>(control::PROCESS_BUTTON)->click();
  window.extras().previewItem()->trigger();
  QLabel* status = window.extras().previewWindow()->statusLabel();
  picture.strengthItem()->trigger();
  StrengthDialog* dialog = picture.strengthDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->slider()->value(), 75);
  dialog->slider()->setValue(30);
  shell.settle();
  EXPECT_FALSE(status->text().contains("press Process")) << status->text().toStdString();

  picture.ditherItem(DitherMode::ErrorDiffusion)->trigger();
  live::WindowSettings expected;
  expected.conversion.ditherMode = DitherMode::ErrorDiffusion;
  expected.conversion.diffusionStrength = 30;
  EXPECT_TRUE(canvas() == canvasOf(photo("chelsea-272x160.png"), expected));
  EXPECT_TRUE(status->text().contains("Pre-dither: Error Diffusion at 30 %"));
  dialog->defaultButton()->click();
  expected.conversion.diffusionStrength = 75;
  EXPECT_TRUE(canvas() == canvasOf(photo("chelsea-272x160.png"), expected));

  window.control<QPushButton>(control::PROCESS_BUTTON)->click();
  window.control<QCheckBox>(control::PERCEPTUAL_PREDITHER_CHECK)->click();
  shell.settle();
  EXPECT_FALSE(status->text().contains("press Process")) << status->text().toStdString();
  picture.ditherItem(DitherMode::ErrorDiffusion)->trigger();  // back to Custom Dispersion
  shell.settle();
  EXPECT_TRUE(status->text().contains("press Process")) << status->text().toStdString();
}

using zavru::testing::dragWithMouse;

TEST_F(PictureMenuTest, DraggingThePreviewMovesThePicture) {
  open(photo("chelsea.png"));
  QWidget* view = window.control(control::CANVAS_VIEW);
  // Dragging the picture 50 left and 20 up brings source pixel (50, 20) into the corner.
  dragWithMouse(view, {100, 100}, {50, 80});
  const Picture moved = canvas();
  EXPECT_EQ(picture.settings().options.placement.offsetX, 50);
  EXPECT_EQ(picture.settings().options.placement.offsetY, 20);
  live::PicturePipeline pipeline(1);
  ASSERT_TRUE(pipeline.open(photo("chelsea.png"), {}));
  ASSERT_TRUE(pipeline.pan(1, -50, -20));
  EXPECT_TRUE(moved == pipeline.canvas());
  // Too far: it stops where the picture ends.
  dragWithMouse(view, {200, 150}, {0, 0});
  shell.settle();
  EXPECT_EQ(picture.settings().options.placement.offsetX, 451 - 272);
  EXPECT_EQ(picture.settings().options.placement.offsetY, 300 - 160);
}

TEST(PictureSettingsTest, AreRememberedByTheNextStart) {
  FreshSettings fresh;
  {
    ScriptedDialogs dialogs;
    ConverterShell shell(dialogs);
    PictureMenu& picture = *shell.window().pictureMenu();
    picture.placementItem(pl::Fit::Fill)->trigger();
    picture.colourManagementItem()->trigger();
    picture.adjustItem()->trigger();
    picture.adjustDialog()->slider(AdjustDialog::CONTRAST)->setValue(-30);
    picture.paletteItem(PaletteChoice::Colodore)->trigger();
    picture.ditherItem(DitherMode::ErrorDiffusion)->trigger();
    picture.strengthItem()->trigger();
    picture.strengthDialog()->slider()->setValue(40);
  }
  ScriptedDialogs dialogs;
  ConverterShell shell(dialogs);
  PictureMenu& picture = *shell.window().pictureMenu();
  EXPECT_TRUE(picture.placementItem(pl::Fit::Fill)->isChecked());
  EXPECT_FALSE(picture.colourManagementItem()->isChecked());
  EXPECT_EQ(picture.settings().options.placement.fit, pl::Fit::Fill);
  EXPECT_FALSE(picture.settings().options.colourManagement);
  EXPECT_EQ(picture.settings().adjustments.contrast, -30);
  EXPECT_TRUE(picture.paletteItem(PaletteChoice::Colodore)->isChecked());
  EXPECT_EQ(shell.state().settings.conversion.palette, PaletteChoice::Colodore);
  EXPECT_EQ(shell.state().settings.conversion.diffusionStrength, 40);
  // The window starts with the dither list's "Ordered", whatever mode was chosen last.
  EXPECT_EQ(shell.state().settings.conversion.ditherMode, DitherMode::Ordered);
  EXPECT_FALSE(picture.ditherItem(DitherMode::ErrorDiffusion)->isChecked());
}

}  // namespace
}  // namespace zavru
