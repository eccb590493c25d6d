#include "cli/converter_cli.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <system_error>
#include <thread>

#include "c64/output.h"
#include "cli/options.h"
#include "cli/thread_room.h"
#include "convert/convert.h"
#include "core/settings.h"
#include "disk/picture_disk.h"
#include "export/picture_export.h"
#include "platform/decode.h"
#include "platform/file_output.h"
#include "platform/png_writer.h"
#include "predither/predither.h"
#include "remote/send.h"

#ifndef ZAVRU_VERSION
#define ZAVRU_VERSION "unknown"
#endif

namespace zavru::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* PROGRAM = "zavru-fli-convert";
constexpr int PAIR_COUNT = convert::PAIR_COUNT;

// The search's progress bar on the terminal.
class TerminalProgress : public convert::ConversionObserver {
 public:
  TerminalProgress(std::ostream& err, bool draw, std::string label)
      : err_(err), draw_(draw), label_(std::move(label)) {}
  ~TerminalProgress() override { clearBar(); }

  bool pairsDone(int done) override {
    if (!draw_) return true;
    constexpr int WIDTH = 30;
    const int filled = std::min(done, PAIR_COUNT) * WIDTH / PAIR_COUNT;
    err_ << '\r' << label_ << " [" << std::string(filled, '#') << std::string(WIDTH - filled, '.')
         << "] " << done << '/' << PAIR_COUNT << " pairs" << std::flush;
    barShown_ = true;
    if (done == PAIR_COUNT) clearBar();
    return true;
  }

 private:
  void clearBar() {
    if (!barShown_) return;
    err_ << "\r\033[K" << std::flush;
    barShown_ = false;
  }
  std::ostream& err_;
  bool draw_;
  std::string label_;
  bool barShown_ = false;
};

// The output suffixes, in the order they are written.
std::vector<std::string> outputSuffixes(const Options& options) {
  std::vector<std::string> suffixes = {".colspr6000", ".colspr2000", ".bottom48c0", ".top0280",
                                       ".prg"};
  if (options.bitmap) suffixes.push_back(".bmp");
  if (options.previews) {
    for (const char* suffix : {".work.png", ".sprites.png", ".bitmap.png"}) {
      suffixes.push_back(suffix);
    }
  }
  if (options.d64) suffixes.push_back(".d64");
  if (options.png) suffixes.push_back(".png");
  return suffixes;
}

// The k-th disk (0, 1, ...) of --disk: the name as given, then NAME-2.EXT, NAME-3.EXT, ...
std::string diskPath(const std::string& first, std::size_t k) {
  if (k == 0) return first;
  const fs::path path(first);
  fs::path next = path;
  next.replace_filename(path.stem().string() + "-" + std::to_string(k + 1) +
                        path.extension().string());
  return next.string();
}

// One form of a path for telling whether two names mean the same file, existing or not. Where
// the working folder is gone, a relative name can only be compared as written.
std::string comparable(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return fs::path(path).lexically_normal().string();
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : resolved).string();
}

// -o must name the files' common start, not a folder: "out/" or an existing folder would give
// hidden files "out/.prg" and so on.
bool namesAFolder(const std::string& name) {
  if (name.back() == '/') return true;
  const fs::path last = fs::path(name).filename();
  if (last == "." || last == "..") return true;
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool entryExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;  // a dangling link is in the way too
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

struct Job {
  std::string picture;
  std::string name;  // base name of the outputs
  std::vector<std::string> outputs;
  bool refused = false;
  // Its PNG would be the picture itself: every other output is written, the PNG is not.
  bool withoutPng = false;
};

// How a picture's run ended, for the batch's summary line.
enum class Ending { Converted, NotOpened, NotWritten };

struct PictureResult {
  int code = 0;
  Ending ending = Ending::Converted;
};

std::string inQuotes(const std::string& text) { return "'" + text + "'"; }

// 'a', 'a' and 'b', 'a', 'b' and 'c'.
std::string listOf(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += inQuotes(names[i]);
  }
  return text;
}

void report(std::ostream& err, const std::string& message) {
  err << PROGRAM << ": " << message << '\n';
}

// How a picture's files (and the disks of --disk) are written: with --force each replaces an
// old one once it is complete; without, each must still be new when it is put into place, and
// once one is found taken by someone else meanwhile, the set's others are taken back or not
// written at all.
platform::FileWriter newOrReplaced(const Options& options, platform::NewFileSet& newFiles) {
  if (options.force) return platform::writeFileSafely;
  return [&newFiles](const std::string& path, std::span<const std::uint8_t> bytes) {
    platform::WriteResult result = newFiles.write(path, bytes);
    if (result.existed) result.reason += "; use --force to replace it";
    return result;
  };
}

// The result line is what a run prints: losing it is a failure like losing a file. Reports it
// (errno as the failed write left it) and clears the stream for the lines after it.
int resultLineLost(std::ostream& out, std::ostream& err, const std::string& picture) {
  const int error = errno;
  report(err, "cannot write the result of " + inQuotes(picture) + " to standard output" +
                  (error != 0 ? ": " + platform::describeFileError(error) : std::string()));
  out.clear();
  return EXIT_OUTPUT_FAILED;
}

// Everything one picture's conversion needs, made once per picture.
struct Conversion {
  Picture canvas{GRID_WIDTH, GRID_HEIGHT};
  PackedGrid source{};
  WorkingPicture work;
  predither::DiffusionPlanes diffusion;
  convert::ConversionResult result;
  c64::ViewerBuffer viewerBuffer{};
};

// Converts one picture as a freshly started window would; returns the exit code it earns and
// how it ended. With forDisk, the picture's .prg is kept there for --disk; with prgOut, there
// for --run and --send.
PictureResult convertOne(const Job& job, const Options& options, int threads, std::ostream& out,
                         std::ostream& err, bool showProgress,
                         std::optional<disk::PictureFile>* forDisk,
                         const std::function<void()>& beforeThreadStart,
                         std::vector<std::uint8_t>* prgOut = nullptr) {
  Settings settings;
  settings.ditherMode = options.ditherMode;
  settings.diffusionStrength = options.diffusionStrength;
  settings.perceptualPreDither = options.perceptualPreDither;
  settings.perceptualConversion = options.perceptualConversion;
  settings.palette = options.palette;
  if (options.colours) {
    const std::array<int, 7>& c = *options.colours;
    settings.manualMode = true;
    settings.colours = {c[0], c[1], {c[2], c[3], c[4], c[5], c[6]}};
  }

  // "Open Image": the picture placed on a black canvas, then the pre-dither.
  platform::PlacedPicture placed;
  if (const platform::DecodeResult decoded =
          platform::decodePlacedPicture(job.picture, options.picture.options, placed);
      !decoded) {
    report(err, "cannot open " + inQuotes(job.picture) + ": " + decoded.reason);
    return {EXIT_PICTURE_FAILED, Ending::NotOpened};
  }
  const auto c = std::make_unique<Conversion>();
  platform::drawPlacedPicture(placed, options.picture.adjustments, c->canvas);
  predither::readCanvas(c->canvas, c->source);
  predither::preDither(c->source, settings, c->work, c->diffusion);

  // "Process": nothing was shown before, so the search starts from black views.
  {
    TerminalProgress progress(err, showProgress && !options.quiet, job.picture);
    convert::Converter converter(threads, beforeThreadStart);
    converter.convert(c->work, settings, c->result.grids, c->result, &progress);
  }
  const convert::ConversionResult& result = c->result;

  // "Save Data", then what the options add. Without --force every file must still be new when
  // it is put into place: one that someone else created meanwhile is kept, and so are the
  // others of this picture, which are then not written at all.
  int code = EXIT_OK;
  platform::NewFileSet newFiles;
  const platform::FileWriter write = newOrReplaced(options, newFiles);
  std::vector<c64::SaveFailure> failures = c64::saveData(
      job.name, result.memory, result.colours, c->viewerBuffer, write, beforeThreadStart);
  if (options.bitmap) {
    for (c64::SaveFailure& failure : c64::saveBitmap(job.name, result.previews.result, write)) {
      failures.push_back(std::move(failure));
    }
  }
  if (options.previews) {
    predither::drawWorkingPreview(c->work.pixels, c->canvas);
    const std::pair<const char*, const Picture*> previews[] = {
        {".work.png", &c->canvas},
        {".sprites.png", &result.previews.spriteLayer},
        {".bitmap.png", &result.previews.bitmapLayer}};
    for (const auto& [suffix, preview] : previews) {
      const std::string path = job.name + suffix;
      if (const platform::WriteResult written = platform::savePng24(*preview, path, write);
          !written) {
        failures.push_back({path, written.reason});
      }
    }
  }
  if (options.d64 || forDisk != nullptr || prgOut != nullptr) {
    // The bytes that saveData wrote as the .prg.
    const std::vector<std::uint8_t> prg =
        c64::buildPrgImage(result.memory, result.colours, c->viewerBuffer);
    if (prgOut != nullptr) *prgOut = prg;
    const std::string listed = exporting::listedName(job.name + ".prg");
    if (options.d64) {
      const std::string path = job.name + ".d64";
      if (const platform::WriteResult written =
              exporting::saveDiskImage(listed, {{listed, prg}}, path, nullptr, write);
          !written) {
        failures.push_back({path, written.reason});
      }
    }
    if (forDisk != nullptr) *forDisk = disk::PictureFile{listed, prg};
  }
  if (options.png && !job.withoutPng) {
    const std::string path = job.name + ".png";
    if (const platform::WriteResult written =
            exporting::savePng(result.previews.result, options.pngScale, path, write);
        !written) {
      failures.push_back({path, written.reason});
    }
  }
  for (const c64::SaveFailure& failure : failures) {
    report(err, "cannot write " + inQuotes(failure.path) + ": " + failure.reason);
    code = EXIT_OUTPUT_FAILED;
  }
  if (job.withoutPng) {
    report(err, "not writing " + inQuotes(job.name + ".png") + ": it would replace the picture " +
                    inQuotes(job.picture) + "; its other files are written (-O DIR puts the " +
                    "PNG into another folder)");
    code = EXIT_OUTPUT_FAILED;
  }
  const Ending ending = failures.empty() ? Ending::Converted : Ending::NotWritten;

  if (!options.quiet) {
    const SpriteColours& k = result.colours;
    const std::array<int, 7> colours = {k.multicolour0, k.multicolour1, k.sprite[0], k.sprite[1],
                                        k.sprite[2],    k.sprite[3],    k.sprite[4]};
    // The settings that were used, where they are not the defaults (a Top-left offset as it
    // was kept inside the picture).
    platform::PictureSettings used = options.picture;
    if (used.options.placement.fit == placement::Fit::TopLeft) {
      used.options.placement.offsetX = placed.layout.cropX;
      used.options.placement.offsetY = placed.layout.cropY;
    }
    errno = 0;
    out << job.picture << ": -c " << colourDigits(colours) << ", error " << result.error;
    if (const std::string text = ditherOptionsText(options.ditherMode, options.diffusionStrength) +
                                 pictureOptionsText(used) + paletteOptionText(options.palette);
        !text.empty()) {
      out << ", with" << text;
    }
    out << std::endl;
    if (!out) code = std::max(code, resultLineLost(out, err, job.picture));
  }
  return {code, ending};
}

// Converts the pictures `atOnce` at a time, each on one thread (or --threads). What each
// prints is kept and written in the order of the arguments, as soon as the pictures before it
// are done; no progress bar. Where the system cannot make all the threads, the pictures are
// shared out among those it made, and converted on this thread where it made none. How each
// picture ended goes to endings.
int convertAtOnce(const std::vector<const Job*>& accepted, const Options& options, int atOnce,
                  std::ostream& out, std::ostream& err,
                  std::vector<std::optional<disk::PictureFile>>* forDisks,
                  std::vector<Ending>& endings, const std::function<void()>& beforeThreadStart) {
  struct Outcome {
    std::ostringstream out;
    std::ostringstream err;
    PictureResult result;
    bool done = false;
  };
  std::vector<Outcome> outcomes(accepted.size());
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  const int threads = options.threads > 0 ? options.threads : 1;
  auto work = [&] {
    for (std::size_t i = next++; i < accepted.size(); i = next++) {
      Outcome& outcome = outcomes[i];
      const PictureResult result =
          convertOne(*accepted[i], options, threads, outcome.out, outcome.err, false,
                     forDisks != nullptr ? &(*forDisks)[i] : nullptr, beforeThreadStart);
      const std::lock_guard lock(mutex);
      outcome.result = result;
      outcome.done = true;
      finished.notify_all();
    }
  };
  int status = EXIT_OK;
  {
    std::vector<std::jthread> workers;
    workers.reserve(static_cast<std::size_t>(atOnce));
    for (int t = 0; t < atOnce; ++t) {
      try {
        if (beforeThreadStart) beforeThreadStart();
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // no more threads now; those started take the pictures between them
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    if (workers.empty()) work();
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      Outcome& outcome = outcomes[i];
      std::unique_lock lock(mutex);
      finished.wait(lock, [&] { return outcome.done; });
      lock.unlock();
      err << outcome.err.str() << std::flush;
      const std::string printed = outcome.out.str();
      errno = 0;
      out << printed << std::flush;
      if (!out) status = std::max(status, resultLineLost(out, err, accepted[i]->picture));
      status = std::max(status, outcome.result.code);
      endings[i] = outcome.result.ending;
    }
  }
  return status;
}

// --run and --send: the picture's .prg into VICE and onto an Ultimate; returns the exit code it
// earns. The files are written already, whatever happens here.
int showOnC64(const std::string& picture, const std::vector<std::uint8_t>& prg,
              const Options& options, std::ostream& out, std::ostream& err) {
  struct Destination {
    remote::Target target;
    const char* failure;  // "cannot show 'cat.png' <failure>: <why>"
  };
  std::vector<Destination> destinations;
  if (options.run) {
    destinations.push_back({remote::Emulator{options.monitor, options.emulator}, "in the emulator"});
  }
  if (options.send) {
    // The password only from the environment: a command line is there for other users to read.
    const char* password = std::getenv("ZAVRU_ULTIMATE_PASSWORD");
    destinations.push_back({remote::Ultimate{*options.send, password != nullptr ? password : ""},
                            "on the Ultimate"});
  }
  int code = EXIT_OK;
  for (const Destination& destination : destinations) {
    const remote::Outcome outcome = remote::send(prg, destination.target);
    if (!outcome) {
      report(err, "cannot show " + inQuotes(picture) + " " + destination.failure + ": " +
                      outcome.message);
      code = EXIT_SEND_FAILED;
      continue;
    }
    if (!options.quiet) {
      errno = 0;
      out << picture << ": " << outcome.message << std::endl;
      if (!out) code = std::max(code, resultLineLost(out, err, picture));
    }
  }
  return code;
}

// The pictures of --disk, five a disk in the order given; returns the exit code it earns.
int writeDisks(const std::vector<std::string>& paths,
               const std::vector<disk::PictureFile>& pictures, const Options& options,
               std::ostream& out, std::ostream& err) {
  const std::size_t perDisk = disk::PICTURES_PER_DISK;
  const std::size_t count = (pictures.size() + perDisk - 1) / perDisk;
  if (count > 1 && !options.quiet) {
    out << pictures.size() << " pictures take " << count << " disks of " << perDisk << ":";
    for (std::size_t k = 0; k < count; ++k) out << (k == 0 ? " " : ", ") << paths[k];
    out << std::endl;
  }
  // Without --force the disks are new files like a picture's: all of them or none.
  platform::NewFileSet newFiles;
  const platform::FileWriter write = newOrReplaced(options, newFiles);
  int code = EXIT_OK;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t end = std::min(pictures.size(), (k + 1) * perDisk);
    const std::vector<disk::PictureFile> group(
        pictures.begin() + static_cast<std::ptrdiff_t>(k * perDisk),
        pictures.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<std::string> names;
    const platform::WriteResult written =
        exporting::saveDiskImage(exporting::listedName(paths[k]), group, paths[k], &names, write);
    if (!written) {
      report(err, "cannot write " + inQuotes(paths[k]) + ": " + written.reason);
      code = EXIT_OUTPUT_FAILED;
      continue;
    }
    if (!options.quiet) {
      out << paths[k] << ":";
      for (std::size_t i = 0; i < names.size(); ++i) out << (i == 0 ? " " : ", ") << names[i];
      out << std::endl;
    }
  }
  return code;
}

// Checks every output of every picture before anything is written: a picture whose files
// would replace one of the pictures, or land on a folder, or (without --force) on an existing
// file, is refused as a whole and said so in one line; one whose only clash is its own PNG
// keeps its other files, which convertOne says. Returns the exit code the refusals earn.
int checkOutputs(std::vector<Job>& jobs, const std::map<std::string, std::string>& inputs,
                 const Options& options, std::ostream& err) {
  int status = EXIT_OK;
  for (Job& job : jobs) {
    if (job.refused) {
      status = std::max(status, EXIT_OUTPUT_FAILED);
      continue;
    }
    const std::string ownPng = job.name + ".png";
    std::vector<std::string> unfixable;  // what --force could not help
    std::vector<std::string> existing;
    for (const std::string& output : job.outputs) {
      const std::string form = comparable(output);
      if (const auto input = inputs.find(form); input != inputs.end()) {
        if (options.png && output == ownPng && form == comparable(job.picture)) {
          job.withoutPng = true;
        } else {
          unfixable.push_back(inQuotes(output) + " is the picture " + inQuotes(input->second));
        }
      } else if (isFolder(output)) {
        unfixable.push_back(inQuotes(output) + " is a folder");
      } else if (!options.force && entryExists(output)) {
        existing.push_back(output);
      }
    }
    if (!unfixable.empty()) {
      std::string reasons;
      for (const std::string& reason : unfixable) reasons += (reasons.empty() ? "" : "; ") + reason;
      report(err, "refusing " + inQuotes(job.picture) + ": " + reasons +
                      "; choose another name with -o or another folder with -O");
      job.refused = true;
    } else if (!existing.empty()) {
      report(err, "refusing " + inQuotes(job.picture) + ": " + listOf(existing) +
                      (existing.size() == 1 ? " exists; use --force to replace it"
                                            : " exist; use --force to replace them"));
      job.refused = true;
    } else if (job.withoutPng) {
      std::erase(job.outputs, ownPng);  // said once the other files are written
    }
    if (job.refused) status = std::max(status, EXIT_OUTPUT_FAILED);
  }
  return status;
}

// "12 pictures: 10 converted, 1 refused, 1 could not be opened (0.4 s)": converted always, the
// other endings where there are any.
std::string summaryLine(const std::vector<Job>& jobs, const std::vector<Ending>& endings,
                        double seconds) {
  std::size_t converted = 0, withoutPng = 0, refused = 0, notOpened = 0, notWritten = 0;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (jobs[j].refused) {
      ++refused;
      continue;
    }
    switch (endings[j]) {
      case Ending::Converted:
        ++converted;
        withoutPng += jobs[j].withoutPng;
        break;
      case Ending::NotOpened: ++notOpened; break;
      case Ending::NotWritten: ++notWritten; break;
    }
  }
  std::ostringstream line;
  line << jobs.size() << " pictures: " << converted - withoutPng << " converted";
  if (withoutPng > 0) {
    line << ", " << withoutPng << " converted but for " << (withoutPng == 1 ? "its" : "their")
         << " PNG";
  }
  if (refused > 0) line << ", " << refused << " refused";
  if (notOpened > 0) line << ", " << notOpened << " could not be opened";
  if (notWritten > 0) line << ", " << notWritten << " could not be written in full";
  char time[32];
  std::snprintf(time, sizeof time, " (%.1f s)", seconds);
  line << time;
  return line.str();
}

}  // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
        bool showProgress, const std::function<void()>& beforeThreadStart) {
  const auto started = std::chrono::steady_clock::now();
  const ParseResult parsed = parseArguments(arguments);
  if (!parsed.ok()) {
    report(err, parsed.error);
    err << '\n' << usageText();
    return EXIT_USAGE;
  }
  const Options& options = parsed.options;
  if (options.help || options.version) {
    errno = 0;
    if (options.help) {
      out << usageText();
    } else {
      out << PROGRAM << ' ' << ZAVRU_VERSION << '\n';
    }
    out.flush();
    if (!out) {
      const int error = errno;
      report(err, "cannot write to standard output" +
                      (error != 0 ? ": " + platform::describeFileError(error) : std::string()));
      return EXIT_OUTPUT_FAILED;
    }
    return EXIT_OK;
  }
  if (!options.output.empty() && namesAFolder(options.output)) {
    report(err, inQuotes(options.output) + " is a folder; -o takes the start of the output files' " +
                    "names, such as " + inQuotes((fs::path(options.output) / "picture").lexically_normal().string()));
    return EXIT_USAGE;
  }
  if (!options.disk.empty() && namesAFolder(options.disk)) {
    report(err, inQuotes(options.disk) + " names a folder; --disk takes the name of a disk " +
                    "image, such as " + inQuotes((fs::path(options.disk) / "pictures.d64").lexically_normal().string()));
    return EXIT_USAGE;
  }
  if (!options.outputDir.empty() && entryExists(options.outputDir) && !isFolder(options.outputDir)) {
    report(err, inQuotes(options.outputDir) + " is not a folder; -O takes the folder the output " +
                    "files go into");
    return EXIT_USAGE;
  }

  // Every output name of every picture, checked before anything is written.
  std::vector<Job> jobs;
  const std::vector<std::string> suffixes = outputSuffixes(options);
  for (const std::string& picture : options.pictures) {
    const std::string name = !options.output.empty()      ? options.output
                             : !options.outputDir.empty() ? outputNameIn(options.outputDir, picture)
                                                          : defaultOutputName(picture);
    Job job{picture, name, {}};
    for (const std::string& suffix : suffixes) job.outputs.push_back(job.name + suffix);
    jobs.push_back(std::move(job));
  }
  std::map<std::string, std::string> inputs;  // comparable form -> picture as given
  for (const Job& job : jobs) inputs.emplace(comparable(job.picture), job.picture);
  // Two pictures that would write the same file. The same picture given twice is a mistake of
  // the command line, and so is any clash without -O; with -O, pictures from different folders
  // may share a name: those are refused and the others converted.
  std::map<std::string, std::size_t> writers;  // output -> the job that writes it
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    for (const std::string& output : jobs[j].outputs) {
      const auto [at, added] = writers.emplace(comparable(output), j);
      if (added || at->second == j) continue;
      Job& first = jobs[at->second];
      Job& second = jobs[j];
      if (options.outputDir.empty() || comparable(first.picture) == comparable(second.picture)) {
        report(err, inQuotes(first.picture) + " and " + inQuotes(second.picture) +
                        " would both write " + inQuotes(output) + "; convert them separately with -o");
        return EXIT_USAGE;
      }
      for (const auto& [refused, other] : {std::pair{&first, &second}, std::pair{&second, &first}}) {
        if (refused->refused) continue;
        report(err, "refusing " + inQuotes(refused->picture) + ": it and " + inQuotes(other->picture) +
                        " would both write " + inQuotes(output) + "; convert one of them with -o");
        refused->refused = true;
      }
    }
  }
  // The disks of --disk, as many as the pictures need.
  std::vector<std::string> disks;
  if (!options.disk.empty()) {
    const std::string first = options.outputDir.empty() || fs::path(options.disk).has_parent_path()
                                  ? options.disk
                                  : (fs::path(options.outputDir) / options.disk).string();
    const std::size_t count = (jobs.size() + disk::PICTURES_PER_DISK - 1) / disk::PICTURES_PER_DISK;
    for (std::size_t k = 0; k < count; ++k) {
      const std::string path = diskPath(first, k);
      if (const auto at = writers.find(comparable(path)); at != writers.end()) {
        report(err, inQuotes(jobs[at->second].picture) + " and --disk would both write " +
                        inQuotes(path) + "; choose another name");
        return EXIT_USAGE;
      }
      disks.push_back(path);
    }
  }

  int status = checkOutputs(jobs, inputs, options, err);
  bool disksRefused = false;
  for (const std::string& path : disks) {
    if (const auto input = inputs.find(comparable(path)); input != inputs.end()) {
      report(err, "refusing --disk: " + inQuotes(path) + " is the picture " +
                      inQuotes(input->second) + "; choose another name");
      disksRefused = true;
    } else if (isFolder(path)) {
      report(err, "refusing --disk: " + inQuotes(path) + " is a folder; choose another name");
      disksRefused = true;
    } else if (!options.force && entryExists(path)) {
      report(err, "refusing --disk: " + inQuotes(path) + " exists; use --force to replace it");
      disksRefused = true;
    }
  }
  if (disksRefused) status = std::max(status, EXIT_OUTPUT_FAILED);

  std::vector<const Job*> accepted;
  for (const Job& job : jobs) {
    if (!job.refused) accepted.push_back(&job);
  }
  // The folder of -O, made once something is to be written into it.
  if (!options.outputDir.empty() && (!accepted.empty() || (!disks.empty() && !disksRefused))) {
    std::error_code error;
    fs::create_directories(options.outputDir, error);
    if (error || !isFolder(options.outputDir)) {
      report(err, "cannot make the folder " + inQuotes(options.outputDir) + ": " +
                      (error ? platform::describeFileError(error.value()) : "a file has its name"));
      return EXIT_OUTPUT_FAILED;
    }
  }
  // The .prg of each picture for --disk, in the order of the arguments.
  const bool collect = !disks.empty() && !disksRefused;
  std::vector<std::optional<disk::PictureFile>> forDisks(collect ? accepted.size() : 0);
  std::vector<Ending> endings(accepted.size(), Ending::Converted);
  const int cores = convert::hardwareThreads();
  const int atOnce = std::min<int>(options.jobs > 0 ? options.jobs : cores,
                                   static_cast<int>(accepted.size()));
  // Every thread of the run is started only where it leaves the pictures room to convert;
  // otherwise it is done without, as one the system refuses.
  const ThreadRoom room(atOnce);
  const std::function<void()> admitThread = [&room, &beforeThreadStart] {
    if (beforeThreadStart) beforeThreadStart();
    room.check();
  };
  if (atOnce <= 1) {
    // One picture at a time: a lone picture searches on every core, while -j converts each
    // picture on one thread (or --threads).
    const int threads = options.threads > 0 ? options.threads : options.jobs > 0 ? 1 : cores;
    const bool showing = options.run || options.send.has_value();  // one PICTURE
    for (std::size_t i = 0; i < accepted.size(); ++i) {
      std::vector<std::uint8_t> prg;
      const PictureResult result =
          convertOne(*accepted[i], options, threads, out, err, showProgress,
                     collect ? &forDisks[i] : nullptr, admitThread, showing ? &prg : nullptr);
      status = std::max(status, result.code);
      endings[i] = result.ending;
      if (showing && !prg.empty()) {
        status = std::max(status, showOnC64(accepted[i]->picture, prg, options, out, err));
      }
    }
  } else {
    status = std::max(status, convertAtOnce(accepted, options, atOnce, out, err,
                                            collect ? &forDisks : nullptr, endings,
                                            admitThread));
  }
  std::vector<disk::PictureFile> onDisks;
  for (std::optional<disk::PictureFile>& picture : forDisks) {
    if (picture) onDisks.push_back(std::move(*picture));
  }
  if (!onDisks.empty()) status = std::max(status, writeDisks(disks, onDisks, options, out, err));

  if (jobs.size() > 1 && !options.quiet) {
    std::vector<Ending> all(jobs.size(), Ending::Converted);
    for (std::size_t i = 0, a = 0; i < jobs.size(); ++i) {
      if (!jobs[i].refused) all[i] = endings[a++];
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    errno = 0;
    out << summaryLine(jobs, all, seconds) << std::endl;
    if (!out) {
      const int error = errno;
      report(err, "cannot write the summary to standard output" +
                      (error != 0 ? ": " + platform::describeFileError(error) : std::string()));
      out.clear();
      status = std::max(status, EXIT_OUTPUT_FAILED);
    }
  }
  return status;
}

}  // namespace zavru::cli
