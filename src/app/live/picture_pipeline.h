#pragma once
// The window's picture from the file to the finished result, on the conversion worker's
// thread: decoding, orientation, colour management, placement and scaling, the adjustments,
// the canvas, the pre-dither and the conversion. It keeps every step's result, so a change
// redoes only the steps after it: an adjustment, a drag or the palette never decodes the file
// again (the whole picture, as its placement scales it, is kept for that).
//
// It behaves as the window's commands do one after the other on one thread: a picture that
// cannot be decoded changes nothing; the canvas is never cleared (Top-left lays a smaller
// picture over what the canvas held); "Process" before a picture does nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "app/live/finished_result.h"
#include "app/live/window_settings.h"
#include "convert/convert.h"
#include "core/grid.h"
#include "core/picture.h"
#include "platform/placed_picture.h"
#include "predither/predither.h"

namespace zavru::live {

// The open picture as the window needs to know it.
struct PictureFacts {
  bool loaded = false;        // a picture has been opened ("imageLoaded")
  std::uint64_t opening = 0;  // how many pictures have been opened so far
  std::string path;
  platform::PictureSettings placed;  // as laid: the offsets where the picture let them go
};

class PicturePipeline {
 public:
  // threads: for the conversion and the pre-dither (at least 1; those the system can make).
  explicit PicturePipeline(int threads);
  ~PicturePipeline();
  PicturePipeline(const PicturePipeline&) = delete;
  PicturePipeline& operator=(const PicturePipeline&) = delete;

  // "Open Image": decodes and lays the file with the settings (the offsets start again: the
  // top-left corner, the middle for Fill) over the canvas as it is, and pre-dithers it. On
  // failure nothing changes and the result says why.
  platform::DecodeResult open(const std::string& path, const WindowSettings& settings);
  // Brings the canvas and the working picture up to the settings: lays the picture again
  // where its placement or adjustments changed (decoding it again only for another fit, aspect
  // or colour management) and pre-dithers again where the pre-dither or the palette changed.
  // Returns whether the canvas changed.
  bool update(const WindowSettings& settings);
  // A drag in the working preview: the picture moved by (dx, dy) canvas pixels from where it
  // was when drag number `drag` began (Top-left and Fill; Fit shows the whole picture).
  // Returns whether the canvas changed.
  bool pan(std::uint64_t drag, int dx, int dy);

  // Whether converting now would give `result` again: the same opening, placement and
  // settings (the engine is deterministic).
  bool wouldRepeat(const WindowSettings& settings, const FinishedResult& result) const;
  // "Process": converts the working picture into out with the settings (in manual mode the
  // colours resolved over `previous`, which is also the result the views show: see
  // convert::Converter::convert). False, with out untouched, when no picture is loaded or
  // the observer cancelled.
  bool convert(const WindowSettings& settings, const FinishedResult* previous,
               convert::ConversionObserver* observer, FinishedResult& out);

  const PictureFacts& facts() const { return facts_; }
  // The canvas: the working preview once a picture is open, black before.
  const Picture& canvas() const { return canvas_; }
  // The canvas as read before the pre-dither, and the working picture.
  const PackedGrid& source() const { return *source_; }
  const WorkingPicture& working() const { return *work_; }

 private:
  // Decodes path with options into placed_ (and, with keepWhole, whole_, which goes first);
  // on failure placed_ is untouched.
  platform::DecodeResult decode(const std::string& path, const platform::PictureOptions& options,
                                bool keepWhole);
  void lay(const placement::Adjustments& adjustments);
  void preDither(const Settings& settings);
  convert::Converter& converter();

  int threads_;
  std::unique_ptr<convert::Converter> converter_;  // made on first use, on the worker's thread
  PictureFacts facts_;
  platform::PictureOptions options_;  // of placed_, as laid (the effective offsets)
  placement::Adjustments adjustments_;
  // The whole picture at its placement's scale, when it fits in memory (see
  // platform::decodeWholePicture), and the part laid on the canvas.
  std::unique_ptr<platform::PlacedPicture> whole_;
  platform::PlacedPicture placed_;
  Picture background_;  // the canvas before the open picture was laid on it
  Picture canvas_;
  std::unique_ptr<PackedGrid> source_;
  std::unique_ptr<WorkingPicture> work_;
  std::unique_ptr<predither::DiffusionPlanes> diffusion_;
  Settings preDithered_;  // the pre-dither settings of work_
  std::uint64_t drag_ = 0;
  placement::Placement dragStart_;
  static const ResultGrids BLACK_VIEWS;
};

}  // namespace zavru::live
