#pragma once
// The window's side of the conversion worker (picture_worker.h): it posts the window's
// commands with the settings of the moment, and shows what comes back (the canvas, the open
// picture, the finished result, the progress bar, pictures that could not be opened) through
// the callbacks it was given, on the window's thread.
//
// "Convert Automatically": with it on, every change that affects the result converts again:
// at once when no conversion runs, otherwise once the changes pause for PAUSE_MS, so that
// running through a list with the arrow keys does not start a conversion per step. A change
// cancels a conversion still running, so nothing of an older picture or older settings is
// shown after it. finish() is for the saves and exports: it waits for everything asked for so
// far, the bar moving meanwhile, and shows it, so they write the result the window shows.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "app/live/finished_result.h"
#include "app/live/picture_worker.h"
#include "app/live/window_settings.h"

namespace zavru::live {

class LiveConversion : public QObject {
 public:
  static constexpr int PAUSE_MS = 100;

  // What the window shows; each callback may be empty.
  struct Shown {
    std::function<void(const std::shared_ptr<const Picture>&)> canvas;
    std::function<void(const PictureFacts&)> picture;
    std::function<void(const Result&)> result;
    std::function<void(int)> progress;
    std::function<void(const std::string&, const platform::DecodeResult&)> openFailed;
    // Everything asked for so far has been done and shown.
    std::function<void()> settled;
  };

  // settings: the window's settings as they are now (asked for at every post).
  LiveConversion(std::function<WindowSettings()> settings, Shown shown, int threads,
                 const PictureWorker::ThreadStarter& start = {});
  ~LiveConversion() override;

  // The window's commands.
  void open(const std::string& path);  // "Open Image" of this file
  void process();                      // "Process"
  void settingChanged();               // a setting that affects the canvas or the result
  void pan(std::uint64_t drag, int dx, int dy);  // a drag in the working preview

  // Waits for everything posted so far (and a conversion that is due) and shows it; the
  // window paints meanwhile but takes no input.
  void finish();
  // finish(), then the result the window shows (null before the first conversion): what a
  // command that writes or sends the result takes.
  Result finishedResult();

  bool automatic() const { return automatic_; }
  void setAutomatic(bool on);

  // Something asked for is not shown yet.
  bool busy() const;
  // The result shown, and the open picture, as the worker reported them last.
  const Result& result() const { return result_; }
  const PictureFacts& picture() const { return picture_; }
  std::uint64_t resultsTaken() const { return resultsTaken_; }
  // The number of requests posted to the worker so far (see WindowSettings::colourPicked).
  std::uint64_t posted() const { return worker_.posted(); }
  bool hasThread() const { return worker_.hasThread(); }

 protected:
  // The worker's news has come: apply() collects it.
  void customEvent(QEvent* event) override;

 private:
  void post(PictureWorker::Request::Kind kind);
  void convertAgain();
  void apply();

  std::function<WindowSettings()> settings_;
  Shown shown_;
  QTimer pause_;
  bool automatic_ = false;
  bool due_ = false;  // a conversion waits for the changes to pause
  std::uint64_t shownUpTo_ = 0;  // requests whose outcome has been shown
  Result result_;
  PictureFacts picture_;
  std::uint64_t resultsTaken_ = 0;
  PictureWorker worker_;  // last: its thread calls back into the members above
};

}  // namespace zavru::live
