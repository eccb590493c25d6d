#include "app/live/live_conversion.h"

#include <QCoreApplication>
#include <QEvent>
#include <chrono>
#include <utility>

namespace zavru::live {

using Kind = PictureWorker::Request::Kind;

LiveConversion::LiveConversion(std::function<WindowSettings()> settings, Shown shown,
                               int threads, const PictureWorker::ThreadStarter& start)
    : settings_(std::move(settings)),
      shown_(std::move(shown)),
      // The worker's thread only posts an empty event: everything new is collected under the
      // worker's own lock. (A queued lambda would carry its captures from the worker's thread
      // to this one through Qt's event queue, whose locks ThreadSanitizer cannot see.)
      worker_([this] { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }, threads,
              start) {
  pause_.setSingleShot(true);
  pause_.setInterval(PAUSE_MS);
  connect(&pause_, &QTimer::timeout, this, [this] {
    if (!due_) return;
    due_ = false;
    post(Kind::Convert);
  });
}

LiveConversion::~LiveConversion() = default;

void LiveConversion::customEvent(QEvent* /*event*/) { apply(); }

void LiveConversion::post(Kind kind) {
  PictureWorker::Request request;
  request.kind = kind;
  request.settings = settings_();
  worker_.post(std::move(request));
}

void LiveConversion::open(const std::string& path) {
  PictureWorker::Request request;
  request.kind = Kind::Open;
  request.settings = settings_();
  request.path = path;
  worker_.post(std::move(request));
  if (automatic_) convertAgain();
}

void LiveConversion::process() {
  if (automatic_) {
    // Whatever runs belongs to the settings before; this one replaces it.
    worker_.cancelConversions();
    pause_.stop();
    due_ = false;
  }
  post(Kind::Process);
}

void LiveConversion::settingChanged() {
  if (automatic_) {
    convertAgain();
  } else {
    post(Kind::Settings);
  }
}

void LiveConversion::pan(std::uint64_t drag, int dx, int dy) {
  PictureWorker::Request request;
  request.kind = Kind::Pan;
  request.settings = settings_();
  request.drag = drag;
  request.dx = dx;
  request.dy = dy;
  worker_.post(std::move(request));
  if (automatic_) convertAgain();
}

void LiveConversion::convertAgain() {
  // Whatever runs now belongs to the picture and settings before this change.
  worker_.cancelConversions();
  if (!worker_.converting() && !due_) {
    post(Kind::Convert);
    return;
  }
  // Changes come faster than conversions end: the canvas follows them, the conversion waits
  // until they pause.
  post(Kind::Settings);
  due_ = true;
  pause_.start();
}

void LiveConversion::setAutomatic(bool on) {
  if (automatic_ == on) return;
  automatic_ = on;
  if (!on) {
    pause_.stop();
    due_ = false;
    return;
  }
  // Turned on: the result should show the picture and settings as they are now.
  convertAgain();
}

void LiveConversion::finish() {
  if (due_) {
    pause_.stop();
    due_ = false;
    post(Kind::Convert);
  }
  // The window paints meanwhile (the bar moves) and shows what arrives, but takes no input:
  // a command must not start inside another.
  while (!worker_.waitIdle(std::chrono::milliseconds(10))) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  apply();
}

Result LiveConversion::finishedResult() {
  finish();
  return result_;
}

bool LiveConversion::busy() const { return due_ || shownUpTo_ != worker_.posted(); }

void LiveConversion::apply() {
  PictureWorker::Report report = worker_.take();
  shownUpTo_ = report.done;
  if (report.picture) {
    picture_ = *report.picture;
    if (shown_.picture) shown_.picture(picture_);
  }
  if (report.canvas && shown_.canvas) shown_.canvas(report.canvas);
  if (report.finished) {
    result_ = std::move(report.finished);
    ++resultsTaken_;
    if (shown_.result) shown_.result(result_);
  }
  if (report.progress >= 0 && shown_.progress) shown_.progress(report.progress);
  if (report.idle && !busy() && shown_.settled) shown_.settled();
  // Last: a message box lets further reports in while it is open.
  for (const PictureWorker::OpenFailure& failure : report.failures) {
    if (shown_.openFailed) shown_.openFailed(failure.path, failure.result);
  }
}

}  // namespace zavru::live
