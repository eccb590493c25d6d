#pragma once
// The window's thread of work: the picture pipeline (picture_pipeline.h) on a thread of its
// own, so that the window answers while a picture is decoded or converted.
//
// The window posts requests, each with the settings as they are at that moment, and the
// worker carries them out one after the other, in the order posted: exactly what the window
// would do if it ran every command to its end before taking the next event, only without
// making the window wait. What the window has not seen yet waits in a mailbox (take()): the
// newest canvas, the open picture's facts, the newest finished result, the progress bar, and
// every picture that could not be opened. Requests that only bring the settings up to date are
// dropped when a later one follows, and so are conversions that a later one replaces.
//
// If no thread can be made for it, the worker carries out each request at once in post(), on
// the window's thread: slower to answer, but the window still converts.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/live/finished_result.h"
#include "app/live/picture_pipeline.h"
#include "app/live/window_settings.h"

namespace zavru::live {

class PictureWorker {
 public:
  struct Request {
    enum class Kind {
      Settings,  // the canvas follows the settings
      Open,      // "Open Image" of `path`
      Process,   // "Process"
      Convert,   // a conversion the window asks for by itself (automatic conversion): skipped
                 // when the shown result would come out again
      Pan,       // a drag in the working preview: drag number `drag`, by (dx, dy) so far
    };
    Kind kind = Kind::Settings;
    WindowSettings settings;
    std::string path;
    std::uint64_t drag = 0;
    int dx = 0;
    int dy = 0;
  };
  struct OpenFailure {
    std::string path;
    platform::DecodeResult result;
  };
  // What is new since the last take().
  struct Report {
    std::uint64_t done = 0;  // the number of the last request carried out
    bool idle = false;       // every request posted has been carried out
    std::shared_ptr<const Picture> canvas;        // the canvas, if it changed
    std::shared_ptr<const PictureFacts> picture;  // the open picture, if that changed
    std::vector<OpenFailure> failures;            // pictures that could not be opened, in order
    Result finished;                              // the newest finished result, if any
    int progress = -1;  // the search's newest bar value (at most one a frame); 0 once a search
                        // ended without a result; -1: unchanged
  };

  // Starts the worker's thread; the default makes a std::thread. It may throw (then the
  // worker runs without a thread of its own).
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  // notify is called (on the worker's thread, or in post() without one) when something new
  // waits for take(); it must only queue a call to the window's thread, and is not called
  // again until take() has run. threads: for the conversion's search. progressEvery: how
  // often the bar may move during a search (once a frame).
  PictureWorker(std::function<void()> notify, int threads, const ThreadStarter& start = {},
                std::chrono::milliseconds progressEvery = std::chrono::milliseconds(16));
  ~PictureWorker();  // drops what waits, cancels a conversion and ends the thread
  PictureWorker(const PictureWorker&) = delete;
  PictureWorker& operator=(const PictureWorker&) = delete;

  // Returns the request's number (1, 2, ...).
  std::uint64_t post(Request request);
  // Every conversion posted so far gives no result: the one running stops at its next pair,
  // those waiting are dropped.
  void cancelConversions();
  // Waits until every request posted so far has been carried out, at most `limit`; returns
  // whether they have.
  bool waitIdle(std::chrono::milliseconds limit);
  bool idle() const;
  // A conversion is running or waiting.
  bool converting() const;
  bool hasThread() const { return thread_.joinable(); }
  // The number of the last request posted.
  std::uint64_t posted() const;

  Report take();

 private:
  class Observer;
  void loop();
  void carryOut(const Request& request, std::uint64_t number);
  // Drops the front request when a later one makes it unnecessary; mutex_ held.
  void dropReplaced();
  void publish(bool canvas, bool picture);
  void tell();

  std::function<void()> notify_;
  const std::chrono::milliseconds progressEvery_;
  PicturePipeline pipeline_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable doneChanged_;
  std::deque<std::pair<std::uint64_t, Request>> queue_;
  std::uint64_t posted_ = 0;
  std::uint64_t done_ = 0;
  bool runningConversion_ = false;
  std::uint64_t cancelledUpTo_ = 0;   // conversions numbered up to this give no result
  bool ending_ = false;
  bool notified_ = false;
  Report report_;
  Result lastResult_;     // the newest finished result
  Result lastAutomatic_;  // ... of automatic mode, which wrote the colour lists
  std::thread thread_;    // last: it starts once everything above exists
};

}  // namespace zavru::live
