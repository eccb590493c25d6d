#include "app/live_conversion.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>

#include "app/main_window.h"
#include "app/commands.h"

namespace zavru {

LiveConversion::LiveConversion(MainWindow& window, ConverterState& state)
    : window_(window),
      state_(state),
      // The worker's thread only posts an empty event: everything new is collected by take(),
      // under the worker's own lock. (A queued lambda would carry its captures from the worker's
      // thread to this one through Qt's event queue, whose locks ThreadSanitizer cannot see.)
      worker_([this] { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }) {
  pause_.setSingleShot(true);
  pause_.setInterval(PAUSE_MS);
  connect(&pause_, &QTimer::timeout, this, [this] { pauseEnded(); });
}

LiveConversion::~LiveConversion() = default;

void LiveConversion::customEvent(QEvent* /*event*/) { apply(); }

void LiveConversion::process() {
  if (state_.imageLoaded != 1) return;
  due_ = false;
  startNow();
}

void LiveConversion::pictureChanged(const std::string& path) {
  picture_ = path;
  settingChanged();
}

void LiveConversion::settingChanged() {
  ++changes_;
  if (!automatic_ || state_.imageLoaded != 1) return;
  // Whatever runs now belongs to the settings before this change.
  worker_.abandon();
  resetProgress();
  if (worker_.idle() && !due_) {
    startNow();
    return;
  }
  // Changes come faster than conversions end: wait until they pause.
  due_ = true;
  pause_.start();
}

void LiveConversion::pauseEnded() {
  if (!due_) return;
  due_ = false;
  startNow();
}

void LiveConversion::startNow() {
  auto job = std::make_unique<ConversionWorker::Job>();
  job->work = app::workingPictureOf(state_);
  job->settings = app::settingsOf(state_);
  job->previous = ResultGrids{state_.resultPixels, state_.spriteLayerPixels, state_.bitmapLayerPixels};
  startedPicture_ = picture_;
  startedChanges_ = changes_;
  worker_.start(std::move(job));  // abandons a conversion still running
  resetProgress();
}

void LiveConversion::resetProgress() {
  // An abandoned search has ended too: the bar goes back to 0, also when the next conversion
  // is in manual mode and does not move it.
  if (progressShown_ == 0) return;
  progressShown_ = 0;
  window_.showProgress(0);
}

void LiveConversion::finish() {
  if (due_) {
    pause_.stop();
    due_ = false;
    startNow();
  }
  worker_.wait();
  apply();
}

bool LiveConversion::busy() const { return due_ || worker_.busy(); }

void LiveConversion::setAutomatic(bool on) {
  if (automatic_ == on) return;
  automatic_ = on;
  if (!on) {
    pause_.stop();
    due_ = false;
    return;
  }
  // Turned on: the result should show the picture and settings as they are now.
  settingChanged();
}

void LiveConversion::apply() {
  ConversionWorker::Update update =
      worker_.take({&state_.resultImage, &state_.spriteLayerImage, &state_.bitmapLayerImage});
  if (update.spriteColoursChosen) {
    state_.spriteColours = update.spriteColours;
    for (int i = 0; i < 5; ++i) {
      window_.selectColour(control::SPRITE_COLOUR_LIST0 + i, update.spriteColours[static_cast<std::size_t>(i)]);
    }
  }
  if (update.previews) {
    for (int view : {control::RESULT_VIEW, control::SPRITE_LAYER_VIEW, control::BITMAP_LAYER_VIEW}) {
      window_.refreshImage(view);
    }
  }
  if (update.progress >= 0) window_.showProgress(update.progress);
  if (update.progress >= 0) progressShown_ = update.progress;
  if (update.finished) progressShown_ = 0;
  if (update.finished) {
    // As "Process" on the window's own thread ends: the bar, the lists, the result.
    app::takeConversion(state_, update.settings, *update.finished);
    resultPicture_ = startedPicture_;
    resultChanges_ = startedChanges_;
    resultError_ = update.finished->error;
    ++resultsTaken_;
    if (finishedCallback_) finishedCallback_();
  }
}

}  // namespace zavru
