// What the window offers beside its fixed layout: the colour lists' swatches and names, texts
// that fit their controls, the "Options" menu, the conversion in the background and
// "Convert Automatically", dropped pictures, "Open Recent" and the preview window.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QThread>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/live/picture_pipeline.h"
#include "app/shell/converter_shell.h"
#include "app/window/colour_lists.h"
#include "app/window/preview_window.h"
#include "app/window/window_extras.h"
#include "c64/prg.h"
#include "core/palette.h"
#include "platform/bmp_writer.h"
#include "support/scripted_dialogs.h"
#include "support/test_files.h"
#include "support/window_events.h"

namespace zavru {
namespace {

namespace fs = std::filesystem;
using zavru::testing::readFile;

const std::string ASTRONAUT = std::string(ZAVRU_TESTDATA_DIR) + "/astronaut-272x160.png";
const std::string CHELSEA = std::string(ZAVRU_TESTDATA_DIR) + "/chelsea-272x160.png";

using zavru::testing::runUntil;

live::WindowSettings settingsWith(DitherMode mode, bool perceptualConversion = false) {
  live::WindowSettings settings;
  settings.conversion.ditherMode = mode;
  settings.conversion.perceptualConversion = perceptualConversion;
  return settings;
}

// The picture converted as a freshly started window converts it, on a pipeline of its own.
std::unique_ptr<live::FinishedResult> convertAlone(const std::string& picture, DitherMode mode,
                                                   bool perceptualConversion = false) {
  const live::WindowSettings settings = settingsWith(mode, perceptualConversion);
  live::PicturePipeline pipeline(1);
  EXPECT_TRUE(pipeline.open(picture, settings));
  auto result = std::make_unique<live::FinishedResult>();
  EXPECT_TRUE(pipeline.convert(settings, nullptr, nullptr, *result));
  return result;
}

void clearSettings() { fs::remove(SettingsFile::userPath().toStdString()); }

class ExtrasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearSettings();
    char name[] = "/tmp/zavru-extras-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    scratch = name;
    shell = std::make_unique<ConverterShell>(dialogs);
  }
  void TearDown() override {
    shell.reset();
    fs::remove_all(scratch);
    clearSettings();
  }

  MainWindow& window() { return shell->window(); }
  WindowState& state() { return shell->state(); }
  WindowExtras& extras() { return window().extras(); }
  live::LiveConversion& conversion() { return shell->live(); }

  void setAutomatic(bool on) { extras().convertAutomaticallyItem()->setChecked(on); }
  void open(const std::string& path) {
    dialogs.answers = {path};
    window().triggerMenu(menu::OPEN_IMAGE);
    shell->settle();
  }
  void selectDither(DitherMode mode) {
    window().control<QComboBox>(control::DITHER_LIST)->setCurrentIndex(static_cast<int>(mode));
  }
  // Waits until the conversion asked for last is shown.
  bool settled() {
    return runUntil([&] { return !conversion().busy(); });
  }
  std::string blackPicture() {
    const fs::path path = scratch / "black.bmp";
    zavru::testing::writePlain(path, platform::encodeBmp24(Picture(272, 160)));
    return path.string();
  }

  ScriptedDialogs dialogs;
  std::unique_ptr<ConverterShell> shell;
  fs::path scratch;
};

TEST_F(ExtrasTest, ColourListsKeepTheirDigitsAndShowEachColourAsSwatchAndName) {
  for (int id = control::MULTICOLOUR0_LIST; id <= control::LAST_COLOUR_LIST; ++id) {
    SCOPED_TRACE(::testing::Message() << "list " << id);
    auto* list = window().control<QComboBox>(id);
    ASSERT_EQ(list->count(), 16);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(list->itemText(i), QString("0123456789ABCDEF")[i]);
      EXPECT_EQ(list->itemData(i, Qt::ToolTipRole).toString(), C64_COLOUR_NAMES[i]);
      // The swatch is the palette's colour, also while the list is disabled.
      for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        const QImage swatch = list->itemIcon(i).pixmap(list->iconSize(), mode).toImage();
        ASSERT_FALSE(swatch.isNull());
        const QRgb centre = swatch.pixel(swatch.width() / 2, swatch.height() / 2);
        EXPECT_EQ(centre & 0xFFFFFF, static_cast<QRgb>(PALETTE_RGB[i])) << "item " << i;
      }
    }
    list->setCurrentIndex(10);
    EXPECT_EQ(list->toolTip(), "Light Red");
  }
}

// Every text of the window fits the room its control's style leaves for it.
TEST_F(ExtrasTest, EveryTextFitsItsControl) {
  auto* dither = window().control<QComboBox>(control::DITHER_LIST);
  for (int i = 0; i < dither->count(); ++i) {
    SCOPED_TRACE(dither->itemText(i).toStdString());
    QStyleOptionComboBox option;
    option.initFrom(dither);
    option.editable = false;
    option.currentText = dither->itemText(i);
    const QRect field =
        dither->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, dither);
    EXPECT_LE(dither->fontMetrics().horizontalAdvance(dither->itemText(i)), field.width());
  }
  for (int id : {control::MANUAL_MODE_CHECK, control::PERCEPTUAL_PREDITHER_CHECK,
                 control::PERCEPTUAL_CONVERSION_CHECK}) {
    auto* check = window().control<QCheckBox>(id);
    SCOPED_TRACE(check->text().toStdString());
    QStyleOptionButton option;
    option.initFrom(check);
    option.text = check->text();
    const QRect contents = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    EXPECT_LE(check->fontMetrics().horizontalAdvance(check->text()), contents.width());
  }
  auto* process = window().control<QPushButton>(control::PROCESS_BUTTON);
  EXPECT_LE(process->fontMetrics().horizontalAdvance(process->text()), process->width() - 8);
}

// The new menu comes after "File" and "About" and keeps their rules: no shortcut, no item
// disabled, no separator.
TEST_F(ExtrasTest, OptionsMenuFollowsTheWindowsMenusAndKeepsTheirRules) {
  const QList<QAction*> titles = window().menuBar()->actions();
  ASSERT_GE(titles.size(), 3);
  EXPECT_EQ(titles[0]->text(), "File");
  EXPECT_EQ(titles[1]->text(), "About");
  const auto options = std::find_if(titles.begin() + 2, titles.end(),
                                    [&](QAction* title) { return title->menu() == extras().optionsMenu(); });
  ASSERT_NE(options, titles.end());
  EXPECT_EQ((*options)->text(), "Options");
  QStringList texts;
  for (QAction* item : extras().optionsMenu()->actions()) {
    SCOPED_TRACE(item->text().toStdString());
    texts << item->text();
    EXPECT_FALSE(item->isSeparator());
    EXPECT_TRUE(item->shortcut().isEmpty());
    EXPECT_TRUE(item->isEnabled());
  }
  EXPECT_EQ(texts, QStringList({"Convert Automatically", "Preview", "Open Recent"}));
  EXPECT_TRUE(extras().convertAutomaticallyItem()->isCheckable());
  EXPECT_FALSE(extras().convertAutomaticallyItem()->isChecked());
}

TEST_F(ExtrasTest, ConvertAutomaticallyIsRememberedForTheNextRun) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    setAutomatic(on);
    shell.reset();
    shell = std::make_unique<ConverterShell>(dialogs);
    EXPECT_EQ(extras().convertAutomaticallyItem()->isChecked(), on);
    EXPECT_EQ(conversion().automatic(), on);
  }
}

// Automatic conversion off: "Process" converts in the background and shows what the engine
// shows, and a newly opened picture leaves the last conversion in the views and the saves.
TEST_F(ExtrasTest, WithoutAutomaticConversionProcessConvertsAndANewPictureKeepsTheResult) {
  open(ASTRONAUT);
  ASSERT_TRUE(settled());
  EXPECT_EQ(state().conversionDone, 0);
  EXPECT_TRUE(state().resultImage() == Picture(272, 160));

  std::vector<int> progress;
  auto* bar = window().control<QProgressBar>(control::PROGRESS_BAR);
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { progress.push_back(value); });
  window().control<QPushButton>(control::PROCESS_BUTTON)->click();
  ASSERT_TRUE(settled());
  const auto reference = convertAlone(ASTRONAUT, DitherMode::Ordered);
  EXPECT_EQ(state().conversionDone, 1);
  EXPECT_TRUE(state().resultImage() == reference->conversion.previews.result);
  EXPECT_TRUE(state().spriteLayerImage() == reference->conversion.previews.spriteLayer);
  EXPECT_TRUE(state().result->conversion.memory == reference->conversion.memory);
  const SpriteColours& chosen = reference->conversion.colours;
  const int colours[] = {chosen.multicolour0, chosen.multicolour1, chosen.sprite[0], chosen.sprite[1],
                         chosen.sprite[2], chosen.sprite[3], chosen.sprite[4]};
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(window().colourSelection(control::MULTICOLOUR0_LIST + k), colours[k]);
  }
  // The bar climbs with the search (a search shorter than a frame shows none of it) and ends
  // at 0.
  if (!progress.empty()) {
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end() - 1));
  }
  EXPECT_EQ(bar->value(), 0);

  open(CHELSEA);
  selectDither(DitherMode::Untouched);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(state().resultImage() == reference->conversion.previews.result);
  dialogs.answers = {(scratch / "kept").string()};
  window().triggerMenu(menu::SAVE_BITMAP);
  EXPECT_EQ(readFile(scratch / "kept.bmp"), platform::encodeBmp24(reference->conversion.previews.result));
}

// Automatic conversion on: each change shows the new result without "Process".
TEST_F(ExtrasTest, WithAutomaticConversionEveryChangeShowsItsResult) {
  setAutomatic(true);
  struct Step {
    const char* name;
    std::function<void()> change;
    DitherMode mode;
    std::string picture;
    int perceptualConversion;
  };
  const Step steps[] = {
      {"open", [&] { open(ASTRONAUT); }, DitherMode::Ordered, ASTRONAUT, 0},
      {"dither", [&] { selectDither(DitherMode::NoDither); }, DitherMode::NoDither, ASTRONAUT, 0},
      {"perceptual conversion",
       [&] { window().control<QCheckBox>(control::PERCEPTUAL_CONVERSION_CHECK)->click(); },
       DitherMode::NoDither, ASTRONAUT, 1},
      {"another picture", [&] { open(CHELSEA); }, DitherMode::NoDither, CHELSEA, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::uint64_t before = conversion().resultsTaken();
    step.change();
    ASSERT_TRUE(runUntil([&] { return conversion().resultsTaken() > before && !conversion().busy(); }));
    const auto reference = convertAlone(step.picture, step.mode, step.perceptualConversion != 0);
    EXPECT_TRUE(state().resultImage() == reference->conversion.previews.result);
    EXPECT_TRUE(state().result->conversion.memory == reference->conversion.memory);
    EXPECT_TRUE(live::sameSource(state().result->source, conversion().picture().opening,
                                 state().settings.picture, state().settings.conversion));
  }

  // In manual mode the seven lists are settings too.
  window().control<QCheckBox>(control::MANUAL_MODE_CHECK)->click();
  ASSERT_TRUE(settled());
  const std::uint64_t before = conversion().resultsTaken();
  window().control<QComboBox>(control::MULTICOLOUR0_LIST)->setCurrentIndex(7);
  ASSERT_TRUE(runUntil([&] { return conversion().resultsTaken() > before && !conversion().busy(); }));
  EXPECT_EQ(state().result->conversion.colours.multicolour0, 7);
}

// Turning automatic conversion on converts the picture as it stands; off, a change converts
// nothing.
TEST_F(ExtrasTest, TurningAutomaticConversionOnConvertsThePictureOpen) {
  open(ASTRONAUT);
  selectDither(DitherMode::NoDither);
  ASSERT_TRUE(settled());
  EXPECT_EQ(conversion().resultsTaken(), 0u);
  setAutomatic(true);
  ASSERT_TRUE(runUntil([&] { return conversion().resultsTaken() == 1 && !conversion().busy(); }));
  EXPECT_TRUE(state().resultImage() ==
              convertAlone(ASTRONAUT, DitherMode::NoDither)->conversion.previews.result);
  setAutomatic(false);
  selectDither(DitherMode::Ordered);
  ASSERT_TRUE(settled());
  EXPECT_EQ(conversion().resultsTaken(), 1u);
}

// A change abandons the conversion still running: nothing of it ever reaches the views.
TEST_F(ExtrasTest, AnAbandonedConversionIsNeverShown) {
  setAutomatic(true);
  const std::string black = blackPicture();
  std::vector<bool> shownBlack;
  struct PaintWatch : QObject {
    std::function<void()> painted;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted();
      return false;
    }
  } watch;
  watch.painted = [&] { shownBlack.push_back(state().resultImage() == Picture(272, 160)); };
  window().control(control::RESULT_VIEW)->installEventFilter(&watch);

  dialogs.answers = {ASTRONAUT, black};
  window().triggerMenu(menu::OPEN_IMAGE);  // starts converting at once ...
  window().triggerMenu(menu::OPEN_IMAGE);  // ... and is abandoned before anything of it shows
  ASSERT_TRUE(runUntil([&] { return conversion().resultsTaken() == 1 && !conversion().busy(); }));
  EXPECT_FALSE(shownBlack.empty());
  EXPECT_EQ(std::count(shownBlack.begin(), shownBlack.end(), false), 0);
  EXPECT_TRUE(state().resultImage() == Picture(272, 160));
}

// A save right after a change waits for the change's conversion and saves its result.
TEST_F(ExtrasTest, ASaveRightAfterAChangeSavesTheNewResult) {
  setAutomatic(true);
  open(ASTRONAUT);
  ASSERT_TRUE(settled());
  for (DitherMode mode : {DitherMode::Untouched, DitherMode::CustomDispersion}) {
    SCOPED_TRACE(static_cast<int>(mode));
    selectDither(mode);
    const fs::path base = scratch / ("after-" + std::to_string(static_cast<int>(mode)));
    dialogs.answers = {base.string(), base.string()};
    window().triggerMenu(menu::SAVE_DATA);
    window().triggerMenu(menu::SAVE_BITMAP);
    const auto reference = convertAlone(ASTRONAUT, mode);
    c64::ViewerBuffer viewer{};
    EXPECT_EQ(readFile(base.string() + ".prg"),
              c64::buildPrgImage(reference->conversion.memory, reference->conversion.colours, viewer));
    EXPECT_EQ(readFile(base.string() + ".bmp"),
              platform::encodeBmp24(reference->conversion.previews.result));
  }
}

// A picture dropped onto the window opens as "Open Image" opens it; other drags are refused.
TEST_F(ExtrasTest, ADroppedPictureFileOpensAndOtherDragsAreRefused) {
  struct Case {
    const char* name;
    QList<QUrl> urls;
    bool accepted;
  };
  const Case cases[] = {
      {"two files", {QUrl::fromLocalFile(QString::fromStdString(ASTRONAUT)),
                     QUrl::fromLocalFile(QString::fromStdString(CHELSEA))}, false},
      {"a web address", {QUrl("https://example.org/picture.png")}, false},
      {"one file", {QUrl::fromLocalFile(QString::fromStdString(ASTRONAUT))}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    data.setUrls(c.urls);
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window(), &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted);
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window(), &drop);
    shell->settle();
    EXPECT_EQ(state().imageLoaded, c.accepted ? 1 : 0);
  }
  EXPECT_EQ(state().fileName, ASTRONAUT);
  EXPECT_TRUE(dialogs.calls.empty());
  live::PicturePipeline reference(1);
  ASSERT_TRUE(reference.open(ASTRONAUT, {}));
  EXPECT_TRUE(state().canvasImage() == reference.canvas());
}

// "Open Recent" lists the last eight pictures opened, newest first, also in the next run.
TEST_F(ExtrasTest, OpenRecentListsTheLastEightPicturesAndOpensThem) {
  std::vector<std::string> pictures;
  for (int i = 0; i < 10; ++i) {
    const fs::path copy = scratch / ("picture & " + std::to_string(i) + ".png");
    fs::copy_file(i % 2 == 0 ? ASTRONAUT : CHELSEA, copy);
    pictures.push_back(copy.string());
    open(copy.string());
  }
  open(pictures[5]);  // opened again: moves to the top
  open((scratch / "missing.png").string());  // not opened: not listed
  auto listed = [&] {
    QStringList paths;
    for (QAction* item : extras().openRecentMenu()->actions()) {
      EXPECT_TRUE(item->shortcut().isEmpty());
      EXPECT_TRUE(item->isEnabled());
      paths << item->data().toString();
    }
    return paths;
  };
  QStringList expected;
  for (int i : {5, 9, 8, 7, 6, 4, 3, 2}) expected << QString::fromStdString(pictures[i]);
  EXPECT_EQ(listed(), expected);
  EXPECT_EQ(extras().openRecentMenu()->actions()[0]->text(),
            QString::fromStdString(pictures[5]).replace("&", "&&"));

  shell.reset();
  shell = std::make_unique<ConverterShell>(dialogs);
  EXPECT_EQ(listed(), expected);
  extras().openRecentMenu()->actions()[3]->trigger();
  shell->settle();
  EXPECT_EQ(state().imageLoaded, 1);
  EXPECT_EQ(state().fileName, pictures[7]);
  EXPECT_EQ(listed()[0], QString::fromStdString(pictures[7]));
}

QImage enlarged(const Picture& picture, int factor, bool pal) {
  const QImage image(picture.rgbData(), picture.width(), picture.height(), picture.width() * 3,
                     QImage::Format_RGB888);
  const int width = pal ? static_cast<int>(std::lround(272 * factor * PreviewWindow::PAL_PIXEL_ASPECT))
                        : 272 * factor;
  return image.scaled(width, 160 * factor, Qt::IgnoreAspectRatio,
                      pal ? Qt::SmoothTransformation : Qt::FastTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

// The preview window follows the main one: the chosen view, enlarged, and a status line.
TEST_F(ExtrasTest, PreviewWindowFollowsTheMainWindow) {
  extras().previewItem()->trigger();
  PreviewWindow* preview = extras().previewWindow();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_TRUE(preview->statusLabel()->text().startsWith("No picture"));

  preview->shownList()->setCurrentIndex(PreviewWindow::Working);
  open(ASTRONAUT);
  EXPECT_EQ(preview->shownImage().convertToFormat(QImage::Format_RGB32), enlarged(state().canvasImage(), 2, false));
  selectDither(DitherMode::Untouched);
  ASSERT_TRUE(settled());
  EXPECT_EQ(preview->shownImage().convertToFormat(QImage::Format_RGB32), enlarged(state().canvasImage(), 2, false));

  preview->shownList()->setCurrentIndex(PreviewWindow::Result);
  window().control<QPushButton>(control::PROCESS_BUTTON)->click();
  ASSERT_TRUE(settled());
  struct View {
    int shown, scale;
    bool pal;
    const Picture* picture;
  };
  for (const View& v : {View{PreviewWindow::Result, 3, false, &state().resultImage()},
                        View{PreviewWindow::SpriteLayer, 4, false, &state().spriteLayerImage()},
                        View{PreviewWindow::BitmapLayer, 2, true, &state().bitmapLayerImage()}}) {
    SCOPED_TRACE(v.shown);
    preview->shownList()->setCurrentIndex(v.shown);
    preview->scaleList()->setCurrentIndex(v.scale - 2);
    preview->palAspectCheck()->setChecked(v.pal);
    EXPECT_EQ(preview->shownImage().convertToFormat(QImage::Format_RGB32), enlarged(*v.picture, v.scale, v.pal));
  }

  const auto reference = convertAlone(ASTRONAUT, DitherMode::Untouched);
  const SpriteColours& chosen = reference->conversion.colours;
  QString digits;
  for (int c : {chosen.multicolour0, chosen.multicolour1, chosen.sprite[0], chosen.sprite[1],
                chosen.sprite[2], chosen.sprite[3], chosen.sprite[4]}) {
    digits += QString::number(c, 16).toUpper();
  }
  const QString status = preview->statusLabel()->text();
  EXPECT_TRUE(status.startsWith(QString("astronaut-272x160.png: -c %1, error %2")
                                    .arg(digits)
                                    .arg(reference->conversion.error)))
      << status.toStdString();
  preview->copyColoursButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "-c " + digits);

  open(CHELSEA);
  EXPECT_TRUE(preview->statusLabel()->text().contains("Result of the previous picture: press Process"));
  dialogs.answers = {(scratch / "saved").string()};
  window().triggerMenu(menu::SAVE_BITMAP);
  EXPECT_TRUE(preview->statusLabel()->text().contains(
      QString::fromStdString("Saved " + (scratch / "saved.bmp").string() +
                             " (the result of the previous picture, astronaut-272x160.png)")))
      << preview->statusLabel()->text().toStdString();
  window().control<QPushButton>(control::PROCESS_BUTTON)->click();
  ASSERT_TRUE(settled());
  EXPECT_TRUE(preview->statusLabel()->text().startsWith("chelsea-272x160.png: -c "));
  EXPECT_FALSE(preview->statusLabel()->text().contains("press Process"));
}

// The program's own options; help and version need no display.
TEST(ProgramOptionsTest, HelpVersionAndUnknownOptions) {
  struct Case {
    QStringList arguments;
    int status;
    const char* output;  // in stdout, or in stderr when the status is not 0
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: zavru-fli [PICTURE]"},
      {{"-h", "picture.png"}, 0, "Usage: zavru-fli [PICTURE]"},
      {{"--version"}, 0, "zavru-fli " ZAVRU_VERSION},
      {{"--bogus"}, 1, "zavru-fli: unknown option --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(" ").toStdString());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", c.status == 0 ? "xcb" : "offscreen");
    program.setProcessEnvironment(environment);
    program.start(ZAVRU_FLI_PROGRAM, c.arguments);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), c.status);
    const QString output = c.status == 0 ? program.readAllStandardOutput() : program.readAllStandardError();
    EXPECT_TRUE(output.contains(c.output)) << output.toStdString();
  }
}

}  // namespace
}  // namespace zavru
