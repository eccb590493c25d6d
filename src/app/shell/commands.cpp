#include "app/shell/commands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/shell/credits.h"
#include "app/window/export_menu.h"
#include "app/window/show_on_c64.h"
#include "app/window/window_extras.h"
#include "c64/output.h"
#include "c64/prg.h"

namespace zavru {
namespace {

const std::vector<FileType> IMAGE_TYPES = {
    {"BMP (*.bmp)", "*.bmp"}, {"JPEG (*.jpg)", "*.jpg"}, {"All files (*.*)", "*.*"}};
const std::vector<FileType> DATA_TYPES = {{"PRG (*.prg)", "*.prg"}};
const std::vector<FileType> BITMAP_TYPES = {{"BMP (*.BMP)", "*.BMP"}};

std::string currentDirectory() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

std::string fileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

Commands::Commands(WindowState& state, MainWindow& window, ShellDialogs& dialogs,
                   live::LiveConversion& live, OutputGuard& outputs)
    : state_(state), window_(window), dialogs_(dialogs), live_(live), outputs_(outputs) {}

void Commands::triggerMenu(int id) {
  switch (id) {
    case menu::OPEN_IMAGE:
      openImage();
      break;
    case menu::SAVE_DATA:
    case menu::SAVE_BITMAP:
      save(id);
      break;
    case menu::QUIT:
      window_.close();
      break;
    case menu::CREDITS:
      dialogs_.showMessage("About", CREDITS_TEXT);
      break;
    default:
      break;
  }
}

void Commands::activateControl(int id) {
  // The settings read the control's current state, so a repeated report does no harm.
  Settings& settings = state_.settings.conversion;
  switch (id) {
    case control::PROCESS_BUTTON:
      // Without a picture (as the worker knows it once the commands before are done) it
      // does nothing.
      live_.process();
      window_.extras().updateStatus();
      break;
    case control::MANUAL_MODE_CHECK:
      settings.manualMode = window_.control<QCheckBox>(id)->isChecked();
      window_.setColourListsEnabled(settings.manualMode);
      settingChanged();
      break;
    case control::DITHER_LIST: {
      const int index = window_.control<QComboBox>(id)->currentIndex();
      if (index < 0 || index > static_cast<int>(DitherMode::CustomDispersion)) break;
      settings.ditherMode = static_cast<DitherMode>(index);
      // A mode of the Picture menu is no longer chosen.
      window_.showDitherMode();
      settingChanged();
      break;
    }
    case control::PERCEPTUAL_PREDITHER_CHECK:
      settings.perceptualPreDither = window_.control<QCheckBox>(id)->isChecked();
      settingChanged();
      break;
    case control::PERCEPTUAL_CONVERSION_CHECK:
      // Takes effect at the next conversion; nothing is redrawn.
      settings.perceptualConversion = window_.control<QCheckBox>(id)->isChecked();
      settingChanged();
      break;
    default:
      break;
  }
}

void Commands::settingChanged() {
  live_.settingChanged();
  window_.extras().updateStatus();
}

void Commands::colourPicked(int listControl, int index) {
  const int k = listControl - control::MULTICOLOUR0_LIST;
  if (k < 0 || k > 6) return;
  SpriteColours& colours = state_.settings.conversion.colours;
  std::int32_t& colour = k == 0 ? colours.multicolour0 : k == 1 ? colours.multicolour1
                                                                : colours.sprite[k - 2];
  colour = index;
  state_.settings.colourPicked[static_cast<std::size_t>(k)] = live_.posted();
  // In manual mode the seven lists are settings the conversion reads.
  if (state_.settings.conversion.manualMode) settingChanged();
}

void Commands::openImage() {
  const std::string path = dialogs_.openFile("Choose an image", "", IMAGE_TYPES);
  if (path.empty()) {
    state_.fileName.clear();
    return;
  }
  openPicture(path);
}

void Commands::openPicture(const std::string& path) {
  state_.fileName = path;
  outputs_.pictureRead(path);
  live_.open(path);
  window_.extras().updateStatus();
}

void Commands::save(int menuId) {
  // A conversion still running is what the user means to save.
  const live::Result result = live_.finishedResult();
  if (!result) return;
  const bool data = menuId == menu::SAVE_DATA;
  const char* title = data ? "Save Data" : "Save Bitmap";
  state_.fileName =
      dialogs_.saveFile("Select file to save", currentDirectory(), data ? DATA_TYPES : BITMAP_TYPES);
  const std::string& base = state_.fileName;
  if (base.empty()) return;
  std::vector<std::string> outputs;
  if (data) {
    for (const c64::Segment& segment : c64::SEGMENTS) outputs.push_back(base + segment.suffix);
    outputs.push_back(base + ".prg");
  } else {
    outputs.push_back(base + ".bmp");
  }
  if (const std::string picture = outputs_.pictureAmong(outputs); !picture.empty()) {
    const std::string text = OutputGuard::refusal(picture);
    dialogs_.showMessage(title, text);
    reportOutput("Not saved: " + text, *result);
    return;
  }
  c64::ViewerBuffer viewer{};
  const convert::ConversionResult& conversion = result->conversion;
  const std::vector<c64::SaveFailure> failures =
      data ? c64::saveData(base, conversion.memory, conversion.colours, viewer)
           : c64::saveBitmap(base, conversion.previews.result);
  const std::string name = base + (data ? ".prg" : ".bmp");
  if (failures.empty()) {
    reportOutput(data ? "Saved " + name + " and its four memory segments" : "Saved " + name,
                 *result);
    return;
  }
  reportOutput("Saving " + name + ": " + std::to_string(failures.size()) +
                   " file(s) could not be written",
               *result);
  std::string text = failures.size() == 1 ? "This file could not be written:"
                                          : "These files could not be written:";
  for (const c64::SaveFailure& failure : failures) {
    text += "\n" + failure.path;
    if (!failure.reason.empty()) text += ": " + failure.reason;
  }
  dialogs_.showMessage(title, text);
}

std::string Commands::aboutResult(const std::string& text,
                                  const live::FinishedResult& result) const {
  std::string line = text;
  // "Process" has not converted the picture opened last: the files hold the one before.
  if (result.source.opening != live_.picture().opening) {
    line += " (the result of the previous picture, " + fileNameOf(result.source.picture) + ")";
  }
  return line;
}

void Commands::reportOutput(const std::string& text, const live::FinishedResult& written) {
  window_.extras().outputReported(QString::fromStdString(aboutResult(text, written)));
}

void Commands::reportSent(C64Destination destination, const std::string& text,
                          const live::FinishedResult& sent) {
  window_.extras().sendReported(destination, QString::fromStdString(aboutResult(text, sent)));
}

void Commands::showCanvas(const std::shared_ptr<const Picture>& canvas) {
  state_.canvas = canvas;
  window_.showCanvas();
}

void Commands::showPicture(const live::PictureFacts& picture) {
  state_.imageLoaded = picture.loaded ? 1 : 0;
  // The offsets are the picture's own: where the worker laid it.
  placement::Placement& shown = state_.settings.picture.options.placement;
  const placement::Placement& laid = picture.placed.options.placement;
  shown.offsetX = laid.offsetX;
  shown.offsetY = laid.offsetY;
  shown.fillX = laid.fillX;
  shown.fillY = laid.fillY;
  if (picture.opening != opening_) {
    opening_ = picture.opening;
    window_.extras().pictureOpened(picture.path);
  }
  window_.extras().updateStatus();
}

void Commands::showResult(const live::Result& result) {
  state_.result = result;
  state_.conversionDone = 1;
  const bool automatic = !result->source.settings.manualMode;
  // As the search ends: the bar back to 0; the colours it chose in the lists, except where
  // the user has picked one since it was asked for.
  if (automatic) window_.showProgress(0);
  const SpriteColours colours = live::resolveColours(state_.settings, result.get());
  state_.settings.conversion.colours = colours;
  const std::int32_t values[] = {colours.multicolour0, colours.multicolour1, colours.sprite[0],
                                 colours.sprite[1],    colours.sprite[2],    colours.sprite[3],
                                 colours.sprite[4]};
  for (int k = 0; k < 7; ++k) window_.selectColour(control::MULTICOLOUR0_LIST + k, values[k]);
  window_.showResult();
  window_.exportMenu()->showOnC64().resultShown();
  window_.extras().updateStatus();
}

void Commands::showProgress(int value) { window_.showProgress(value); }

void Commands::settled() { window_.extras().updateStatus(); }

void Commands::openFailed(const std::string& path, const platform::DecodeResult& result) {
  std::string text = "Could not open " + path;
  text += result.reason.empty() ? std::string(".") : ": " + result.reason;
  dialogs_.showMessage("Open Image", text);
}

}  // namespace zavru
