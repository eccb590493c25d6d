#include "cli/options.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "core/dither_modes.h"

namespace zavru::cli {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool parseColours(const std::string& text, std::array<int, 7>& colours) {
  if (text.size() != colours.size()) return false;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = hexValue(text[i]);
    if (colours[i] < 0) return false;
  }
  return true;
}

bool parseInt(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && !text.empty();
}

bool parseNumber(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && !text.empty() && std::isfinite(value);
}

// An adjustment from -100 to 100.
std::string applyAdjustment(const std::string& name, const std::string& value, int& setting) {
  if (!parseInt(value, setting) || setting < placement::ADJUSTMENT_MIN ||
      setting > placement::ADJUSTMENT_MAX) {
    return "bad value '" + value + "' for " + name + ": expected a whole number from -100 to 100";
  }
  return {};
}

// --offset: whole source pixels for Top-left, fractions 0-1 for Fill; checked once the
// placement is known.
std::string applyOffset(platform::PictureSettings& settings, const std::string& value) {
  const auto comma = value.find(',');
  const std::string x = value.substr(0, comma);
  const std::string y = comma == std::string::npos ? std::string() : value.substr(comma + 1);
  placement::Placement& place = settings.options.placement;
  switch (place.fit) {
    case placement::Fit::TopLeft:
      if (!parseInt(x, place.offsetX) || !parseInt(y, place.offsetY) || place.offsetX < 0 ||
          place.offsetY < 0) {
        return "bad value '" + value +
               "' for --offset: with --fit top-left, expected X,Y in source pixels, e.g. 100,40";
      }
      break;
    case placement::Fit::Fill:
      if (!parseNumber(x, place.fillX) || !parseNumber(y, place.fillY) || place.fillX < 0 ||
          place.fillX > 1 || place.fillY < 0 || place.fillY > 1) {
        return "bad value '" + value +
               "' for --offset: with --fit fill, expected X,Y as fractions from 0 to 1 of the "
               "part cut off, e.g. 0.5,0 for the top middle";
      }
      break;
    case placement::Fit::Fit:
      return "option --offset needs --fit top-left or --fit fill: with --fit fit the whole "
             "picture is shown";
  }
  return {};
}

bool parseCount(const std::string& text, int& count) {
  if (text.empty() || text.size() > 4) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 1024) return false;
  count = value;
  return true;
}

// Applies an option that takes a value; returns an error text or "".
std::string applyValue(Options& options, const std::string& name, const std::string& value) {
  if (name == "-o" || name == "--output") {
    if (value.empty()) return "option " + name + " needs a non-empty name";
    options.output = value;
  } else if (name == "-O" || name == "--output-dir") {
    if (value.empty()) return "option " + name + " needs a non-empty folder name";
    if (!options.outputDir.empty()) return "option -O/--output-dir given twice";
    options.outputDir = value;
  } else if (name == "-d" || name == "--dither") {
    const std::optional<DitherMode> mode = parseDitherMode(value);
    if (!mode) {
      return "bad value '" + value + "' for " + name +
             ": expected untouched, none, ordered, dispersion, diffusion or ordered-balanced";
    }
    options.ditherMode = *mode;
  } else if (name == "--strength") {
    if (!parseInt(value, options.diffusionStrength) ||
        options.diffusionStrength < MIN_DIFFUSION_STRENGTH ||
        options.diffusionStrength > MAX_DIFFUSION_STRENGTH) {
      return "bad value '" + value + "' for " + name + ": expected a whole number from 0 to 100";
    }
  } else if (name == "-c" || name == "--colours") {
    std::array<int, 7> colours{};
    if (!parseColours(value, colours)) {
      return "bad value '" + value + "' for " + name +
             ": expected seven hex digits for $D025 $D026 $D027-$D02B, e.g. 9A0087F";
    }
    options.colours = colours;
  } else if (name == "--fit") {
    if (!placement::parseFit(value, options.picture.options.placement.fit)) {
      return "bad value '" + value + "' for " + name + ": expected top-left, fit or fill";
    }
  } else if (name == "--offset") {
    options.offset = value;
  } else if (name == "--aspect") {
    if (!placement::parseAspect(value, options.picture.options.placement.aspect)) {
      return "bad value '" + value + "' for " + name + ": expected pal or square";
    }
  } else if (name == "--brightness") {
    return applyAdjustment(name, value, options.picture.adjustments.brightness);
  } else if (name == "--contrast") {
    return applyAdjustment(name, value, options.picture.adjustments.contrast);
  } else if (name == "--saturation") {
    return applyAdjustment(name, value, options.picture.adjustments.saturation);
  } else if (name == "--palette") {
    if (value == "pepto") options.palette = PaletteChoice::Pepto;
    else if (value == "colodore") options.palette = PaletteChoice::Colodore;
    else return "bad value '" + value + "' for " + name + ": expected pepto or colodore";
  } else if (name == "--gamma") {
    double& gamma = options.picture.adjustments.gamma;
    if (!parseNumber(value, gamma) || gamma < placement::GAMMA_MIN || gamma > placement::GAMMA_MAX) {
      return "bad value '" + value + "' for " + name + ": expected a number from 0.2 to 5";
    }
  } else if (name == "--threads" || name == "-j" || name == "--jobs") {
    int& count = name == "--threads" ? options.threads : options.jobs;
    if (!parseCount(value, count)) {
      return "bad value '" + value + "' for " + name + ": expected a number from 1 to 1024";
    }
  } else if (name == "--disk") {
    if (value.empty()) return "option " + name + " needs a non-empty name";
    if (!options.disk.empty()) return "option --disk given twice";
    options.disk = value;
  } else if (name == "--monitor" || name == "--send") {
    const std::uint16_t port =
        name == "--monitor" ? remote::DEFAULT_MONITOR_PORT : remote::DEFAULT_HTTP_PORT;
    std::string error;
    const std::optional<remote::Endpoint> endpoint = remote::parseEndpoint(value, port, error);
    if (!endpoint) {
      return "bad value '" + value + "' for " + name + ": " + error +
             (name == "--monitor" ? " (expected HOST:PORT, e.g. 127.0.0.1:6502)"
                                  : " (expected HOST or HOST:PORT, e.g. 192.168.1.64)");
    }
    if (name == "--monitor") options.monitor = *endpoint;
    else options.send = *endpoint;
  } else if (name == "--emulator") {
    if (value.empty()) return "option " + name + " needs a non-empty name";
    options.emulator = value;
  } else if (name == "--png-scale") {
    if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
      return "bad value '" + value + "' for " + name + ": expected 1, 2, 3 or 4";
    }
    options.pngScale = value[0] - '0';
    options.png = true;
  }
  return {};
}

// Applies a flag; returns false when name is not a flag.
bool applyFlag(Options& options, const std::string& name) {
  if (name == "--no-perceptual-predither") options.perceptualPreDither = false;
  else if (name == "-p" || name == "--perceptual") options.perceptualConversion = true;
  else if (name == "--no-colour-management") options.picture.options.colourManagement = false;
  else if (name == "--bmp") options.bitmap = true;
  else if (name == "--previews") options.previews = true;
  else if (name == "--d64") options.d64 = true;
  else if (name == "--png") options.png = true;
  else if (name == "--run") options.run = true;
  else if (name == "-f" || name == "--force") options.force = true;
  else if (name == "-q" || name == "--quiet") options.quiet = true;
  else if (name == "-h" || name == "--help") options.help = true;
  else if (name == "--version") options.version = true;
  else return false;
  return true;
}

bool takesValue(const std::string& name) {
  return name == "-o" || name == "--output" || name == "-O" || name == "--output-dir" ||
         name == "-d" || name == "--dither" ||
         name == "-c" || name == "--colours" || name == "--fit" || name == "--offset" ||
         name == "--aspect" || name == "--brightness" || name == "--contrast" ||
         name == "--saturation" || name == "--gamma" || name == "--palette" ||
         name == "--threads" || name == "-j" || name == "--jobs" || name == "--disk" ||
         name == "--png-scale" || name == "--monitor" || name == "--emulator" ||
         name == "--send" || name == "--strength";
}

}  // namespace

ParseResult parseArguments(const std::vector<std::string>& arguments) {
  ParseResult result;
  Options& options = result.options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size() && result.ok(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      options.pictures.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument.starts_with("--")) {
      const auto equals = argument.find('=');
      const std::string name = argument.substr(0, equals);
      if (takesValue(name)) {
        if (equals != std::string::npos) {
          result.error = applyValue(options, name, argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
          result.error = applyValue(options, name, arguments[++i]);
        } else {
          result.error = "option " + name + " needs a value";
        }
      } else if (equals != std::string::npos && applyFlag(options, name)) {
        result.error = "option " + name + " takes no value";
      } else if (equals != std::string::npos || !applyFlag(options, name)) {
        result.error = "unknown option " + name;
      }
      continue;
    }
    // Short options, possibly bundled: -qf, -dnone, -o name.
    for (std::size_t at = 1; at < argument.size() && result.ok(); ++at) {
      const std::string name = std::string("-") + argument[at];
      if (takesValue(name)) {
        if (at + 1 < argument.size()) {
          result.error = applyValue(options, name, argument.substr(at + 1));
        } else if (i + 1 < arguments.size()) {
          result.error = applyValue(options, name, arguments[++i]);
        } else {
          result.error = "option " + name + " needs a value";
        }
        break;
      }
      if (!applyFlag(options, name)) result.error = "unknown option " + name;
    }
  }
  if (result.ok() && options.offset) result.error = applyOffset(options.picture, *options.offset);
  if (!result.ok() || options.help || options.version) return result;
  if (options.pictures.empty()) {
    result.error = "no PICTURE given";
  } else if (!options.output.empty() && options.pictures.size() > 1) {
    result.error = "option -o/--output needs exactly one PICTURE";
  } else if (!options.output.empty() && !options.outputDir.empty()) {
    result.error = "options -o and -O do not go together: -o names one picture's files, "
                   "folder and all";
  } else if ((options.run || options.send) && options.pictures.size() > 1) {
    result.error = std::string("option ") + (options.run ? "--run" : "--send") +
                   " needs exactly one PICTURE";
  }
  return result;
}

std::string usageText() {
  return "Usage: zavru-fli-convert [OPTIONS] PICTURE...\n"
         "Converts each BMP, JPEG or PNG picture (its top-left 272 x 160 pixels, or as --fit\n"
         "places it) into the ZAVRU-FLI mode of the C64 and writes NAME.prg, NAME.colspr6000,\n"
         "NAME.colspr2000, NAME.bottom48c0 and NAME.top0280, as \"Process\" and \"Save Data\"\n"
         "of the window do.\n"
         "\n"
         "Options:\n"
         "  -o, --output NAME          base name of the output files (one PICTURE only;\n"
         "                             default: the PICTURE's path without its extension)\n"
         "  -O, --output-dir DIR       write the outputs into DIR (made if missing), each\n"
         "                             under its PICTURE's name without folder and extension;\n"
         "                             --disk's images too, unless that name has a folder\n"
         "                             of its own (not with -o)\n"
         "  -d, --dither MODE          untouched, none, ordered, dispersion, diffusion or\n"
         "                             ordered-balanced (default ordered)\n"
         "      --strength N           diffusion: the share of each pixel's error passed on,\n"
         "                             0-100 (default 75)\n"
         "      --no-perceptual-predither\n"
         "                             pre-dither without the perceptual weighting\n"
         "  -p, --perceptual           perceptual conversion (YUV distances)\n"
         "  -c, --colours DIGITS       manual mode: seven hex digits for $D025 $D026\n"
         "                             $D027-$D02B, e.g. 9A0087F (default: chosen automatically)\n"
         "      --fit PLACEMENT        top-left (default: the picture's own pixels from its\n"
         "                             top-left corner), fit (all of it, scaled, centred,\n"
         "                             black around) or fill (scaled to cover the canvas)\n"
         "      --offset X,Y           top-left: the source pixel shown in the corner;\n"
         "                             fill: which part is kept, fractions 0-1 of what is cut\n"
         "                             off across and down (default 0.5,0.5, the middle)\n"
         "      --aspect ASPECT        pal (default: fit and fill keep the picture's shape on\n"
         "                             a PAL screen) or square\n"
         "      --brightness N, --contrast N, --saturation N\n"
         "                             picture adjustments from -100 to 100 (default 0)\n"
         "      --gamma G              from 0.2 to 5 (default 1; above 1 lightens)\n"
         "      --no-colour-management ignore the picture's EXIF orientation and ICC profile\n"
         "      --palette PALETTE      the C64 colours matched and shown: pepto (default) or\n"
         "                             colodore\n"
         "      --bmp                  also write NAME.bmp, the converted picture\n"
         "      --previews             also write NAME.work.png, NAME.sprites.png and\n"
         "                             NAME.bitmap.png: the working picture and the two layers\n"
         "  -j, --jobs N               convert N pictures at once, each on one thread\n"
         "                             (default: one per core)\n"
         "      --threads N            threads for one picture's search over the colour pairs\n"
         "                             (default: every core for a lone picture without -j,\n"
         "                             otherwise 1; 1: a single thread)\n"
         "      --d64                  also write NAME.d64, a 1541 disk image with NAME.prg\n"
         "      --disk DISK.d64        also write one disk image with every picture's .prg and\n"
         "                             a BASIC menu; five pictures a disk, more go on\n"
         "                             DISK-2.d64, DISK-3.d64, ...\n"
         "      --png                  also write NAME.png, the converted picture\n"
         "      --png-scale N          the PNG with each pixel as an N x N block, N = 1-4\n"
         "                             (implies --png; default 1)\n"
         "      --run                  show the picture's .prg in VICE: written into the\n"
         "                             emulator whose binary monitor listens on --monitor,\n"
         "                             or in a newly started one (one PICTURE only)\n"
         "      --monitor HOST:PORT    VICE's binary monitor (default 127.0.0.1:6502)\n"
         "      --emulator PATH        the emulator started where no monitor listens\n"
         "                             (default x64sc on PATH)\n"
         "      --send HOST[:PORT]     run the picture's .prg on an Ultimate 64 or 1541\n"
         "                             Ultimate by its REST interface (one PICTURE only;\n"
         "                             its network password from ZAVRU_ULTIMATE_PASSWORD)\n"
         "  -f, --force                replace existing output files\n"
         "  -q, --quiet                print nothing but errors\n"
         "  -h, --help                 show this text\n"
         "      --version              show the version\n"
         "\n"
         "For each picture one line: the picture, the seven colours (as -c takes them) and the\n"
         "result error; several pictures end with a line that counts them; with --run and\n"
         "--send, one more line for each place it was shown.\n"
         "Exit status: 0 all converted; 1 bad command line; 2 a picture could not be opened;\n"
         "3 an output file exists (without --force), would replace a picture or could not be\n"
         "written; 4 --run or --send could not show the picture (the files are written all\n"
         "the same).\n";
}

std::string defaultOutputName(const std::string& picture) {
  return std::filesystem::path(picture).replace_extension().string();
}

std::string outputNameIn(const std::string& folder, const std::string& picture) {
  return (std::filesystem::path(folder) / std::filesystem::path(picture).filename().replace_extension())
      .string();
}

namespace {

// The shortest text that reads back as exactly this value.
std::string exactNumber(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace

std::string pictureOptionsText(const platform::PictureSettings& settings) {
  const platform::PictureSettings defaults;
  const placement::Placement& place = settings.options.placement;
  const placement::Adjustments& adjust = settings.adjustments;
  std::ostringstream text;
  if (place.fit != defaults.options.placement.fit) text << " --fit " << placement::fitName(place.fit);
  if (place.fit == placement::Fit::TopLeft && (place.offsetX != 0 || place.offsetY != 0)) {
    text << " --offset " << place.offsetX << ',' << place.offsetY;
  }
  if (place.fit == placement::Fit::Fill && (place.fillX != 0.5 || place.fillY != 0.5)) {
    text << " --offset " << exactNumber(place.fillX) << ',' << exactNumber(place.fillY);
  }
  if (place.fit != placement::Fit::TopLeft && place.aspect != defaults.options.placement.aspect) {
    text << " --aspect " << placement::aspectName(place.aspect);
  }
  if (adjust.brightness != 0) text << " --brightness " << adjust.brightness;
  if (adjust.contrast != 0) text << " --contrast " << adjust.contrast;
  if (adjust.saturation != 0) text << " --saturation " << adjust.saturation;
  if (adjust.gamma != 1.0) text << " --gamma " << exactNumber(adjust.gamma);
  if (!settings.options.colourManagement) text << " --no-colour-management";
  return text.str();
}

std::string paletteOptionText(PaletteChoice palette) {
  return palette == PaletteChoice::Colodore ? " --palette colodore" : "";
}

std::string ditherOptionsText(DitherMode mode, int strength) {
  if (mode != DitherMode::ErrorDiffusion && mode != DitherMode::BalancedOrdered) return "";
  std::string text = " --dither " + std::string(ditherModeName(mode).option);
  if (mode == DitherMode::ErrorDiffusion && strength != DEFAULT_DIFFUSION_STRENGTH) {
    text += " --strength " + std::to_string(strength);
  }
  return text;
}

std::string colourDigits(const std::array<int, 7>& colours) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string text;
  for (int colour : colours) text += DIGITS[colour & 0xF];
  return text;
}

}  // namespace zavru::cli
