#include "app/live/picture_worker.h"

#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace zavru::live {
namespace {

using Clock = std::chrono::steady_clock;

bool isConversion(PictureWorker::Request::Kind kind) {
  return kind == PictureWorker::Request::Kind::Process ||
         kind == PictureWorker::Request::Kind::Convert;
}

}  // namespace

// The engine's way to the window while it converts on the worker's thread: the bar, at most
// once a frame (a search shorter than that shows only its result), and a stop once the
// conversion is cancelled.
class PictureWorker::Observer : public convert::ConversionObserver {
 public:
  Observer(PictureWorker& worker, std::uint64_t number)
      : worker_(worker), number_(number), shown_(Clock::now()) {}

  bool pairsDone(int done) override {
    bool tell = false;
    {
      std::lock_guard lock(worker_.mutex_);
      if (number_ <= worker_.cancelledUpTo_ || worker_.ending_) return false;
      const Clock::time_point now = Clock::now();
      if (now - shown_ >= worker_.progressEvery_) {
        shown_ = now;
        worker_.report_.progress = done;
        tell = !worker_.notified_;
        worker_.notified_ = true;
      }
    }
    if (tell) worker_.notify_();
    return true;
  }

 private:
  PictureWorker& worker_;
  const std::uint64_t number_;
  Clock::time_point shown_;
};

PictureWorker::PictureWorker(std::function<void()> notify, int threads,
                             const ThreadStarter& start, std::chrono::milliseconds progressEvery)
    : notify_(std::move(notify)), progressEvery_(progressEvery), pipeline_(threads) {
  try {
    thread_ = start ? start([this] { loop(); }) : std::thread([this] { loop(); });
  } catch (const std::system_error&) {
    // No thread to be had: post() carries out each request itself.
  }
}

PictureWorker::~PictureWorker() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    queue_.clear();
    cancelledUpTo_ = posted_;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::uint64_t PictureWorker::post(Request request) {
  std::uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    number = ++posted_;
    if (thread_.joinable()) queue_.emplace_back(number, std::move(request));
  }
  if (thread_.joinable()) {
    wake_.notify_one();
    return number;
  }
  carryOut(request, number);
  {
    std::lock_guard lock(mutex_);
    done_ = number;
  }
  doneChanged_.notify_all();
  tell();
  return number;
}

void PictureWorker::cancelConversions() {
  std::lock_guard lock(mutex_);
  cancelledUpTo_ = posted_;
}

bool PictureWorker::waitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return doneChanged_.wait_for(lock, limit, [this] { return done_ == posted_; });
}

bool PictureWorker::idle() const {
  std::lock_guard lock(mutex_);
  return done_ == posted_;
}

bool PictureWorker::converting() const {
  std::lock_guard lock(mutex_);
  if (runningConversion_) return true;
  for (const auto& [number, request] : queue_) {
    if (isConversion(request.kind) && number > cancelledUpTo_) return true;
  }
  return false;
}

std::uint64_t PictureWorker::posted() const {
  std::lock_guard lock(mutex_);
  return posted_;
}

PictureWorker::Report PictureWorker::take() {
  std::lock_guard lock(mutex_);
  notified_ = false;
  Report taken = std::move(report_);
  report_ = Report{};
  taken.done = done_;
  taken.idle = done_ == posted_;
  return taken;
}

void PictureWorker::tell() {
  bool call = false;
  {
    std::lock_guard lock(mutex_);
    call = !notified_;
    notified_ = true;
  }
  if (call) notify_();
}

void PictureWorker::dropReplaced() {
  using Kind = Request::Kind;
  while (queue_.size() > 1) {
    const Request& front = queue_.front().second;
    bool replaced = false;
    if (front.kind == Kind::Settings) {
      replaced = true;  // every request carries the settings
    } else if (front.kind == Kind::Pan) {
      // A drag's moves count from where it began: the last one says all.
      const Request& next = queue_[1].second;
      replaced = next.kind == Kind::Pan && next.drag == front.drag;
    } else if (front.kind == Kind::Convert) {
      for (std::size_t k = 1; k < queue_.size() && !replaced; ++k) {
        replaced = isConversion(queue_[k].second.kind);
      }
    }
    if (!replaced) return;
    // What it would have changed, the next request changes too.
    queue_.pop_front();
    ++done_;
  }
}

void PictureWorker::loop() {
  for (;;) {
    std::pair<std::uint64_t, Request> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      if (ending_) return;
      dropReplaced();
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    carryOut(next.second, next.first);
    {
      std::lock_guard lock(mutex_);
      done_ = next.first;
    }
    doneChanged_.notify_all();
    tell();
  }
}

void PictureWorker::carryOut(const Request& request, std::uint64_t number) {
  using Kind = Request::Kind;
  const PictureFacts before = pipeline_.facts();
  bool canvas = false;
  try {
    switch (request.kind) {
      case Kind::Settings:
        canvas = pipeline_.update(request.settings);
        break;
      case Kind::Open: {
        platform::DecodeResult result;
        try {
          result = pipeline_.open(request.path, request.settings);
        } catch (const std::bad_alloc&) {
          result.status = platform::DecodeStatus::TooLarge;
          result.reason = "There is not enough free memory to open this picture.";
        }
        if (result) {
          canvas = true;
        } else {
          canvas = pipeline_.update(request.settings);
          std::lock_guard lock(mutex_);
          report_.failures.push_back({request.path, std::move(result)});
        }
        break;
      }
      case Kind::Pan:
        canvas = pipeline_.update(request.settings);
        canvas = pipeline_.pan(request.drag, request.dx, request.dy) || canvas;
        break;
      case Kind::Process:
      case Kind::Convert: {
        canvas = pipeline_.update(request.settings);
        {
          std::lock_guard lock(mutex_);
          if (number <= cancelledUpTo_ || ending_) break;
          runningConversion_ = true;
        }
        bool converted = false;
        auto result = std::make_shared<FinishedResult>();
        const bool repeat = request.kind == Kind::Convert && lastResult_ != nullptr &&
                            pipeline_.wouldRepeat(request.settings, *lastResult_);
        if (!repeat) {
          WindowSettings resolved = request.settings;
          resolved.conversion.colours = resolveColours(request.settings, lastAutomatic_.get());
          Observer observer(*this, number);
          converted = pipeline_.convert(resolved, lastResult_.get(), &observer, *result);
        }
        std::lock_guard lock(mutex_);
        runningConversion_ = false;
        const bool automatic = !request.settings.conversion.manualMode;
        if (converted && number > cancelledUpTo_) {
          result->request = number;
          lastResult_ = result;
          if (automatic) lastAutomatic_ = result;
          report_.finished = std::move(result);
        } else if (automatic && pipeline_.facts().loaded && !repeat) {
          report_.progress = 0;  // a search that stopped half-way
        }
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    // Too little memory for this step: the window keeps what it shows.
  }
  const bool picture = !(pipeline_.facts().loaded == before.loaded &&
                         pipeline_.facts().opening == before.opening &&
                         pipeline_.facts().placed == before.placed);
  publish(canvas, picture);
}

void PictureWorker::publish(bool canvas, bool picture) {
  std::shared_ptr<const Picture> shownCanvas;
  std::shared_ptr<const PictureFacts> facts;
  if (canvas) shownCanvas = std::make_shared<const Picture>(pipeline_.canvas());
  if (picture) facts = std::make_shared<const PictureFacts>(pipeline_.facts());
  std::lock_guard lock(mutex_);
  if (shownCanvas) report_.canvas = std::move(shownCanvas);
  if (facts) report_.picture = std::move(facts);
}

}  // namespace zavru::live
