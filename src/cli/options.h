#pragma once
// The command line of zavru-fli-convert: what it asks for, parsed without side effects.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/dither_modes.h"
#include "core/grid.h"
#include "platform/placed_picture.h"
#include "remote/send.h"

namespace zavru::cli {

struct Options {
  std::vector<std::string> pictures;
  std::string output;  // -o: the base name of the output files; empty: from the picture
  std::string outputDir;  // -O: the folder of every output, under the picture's base name
  DitherMode ditherMode = DitherMode::Ordered;
  int diffusionStrength = DEFAULT_DIFFUSION_STRENGTH;  // --strength
  bool perceptualPreDither = true;
  bool perceptualConversion = false;
  // -c: $D025, $D026, $D027-$D02B as palette indices; none: the conversion chooses them.
  std::optional<std::array<int, 7>> colours;
  // --fit, --offset, --aspect, --no-colour-management and the four picture adjustments.
  platform::PictureSettings picture;
  std::optional<std::string> offset;  // --offset as given; read into picture after parsing
  PaletteChoice palette = PaletteChoice::Pepto;  // --palette
  bool bitmap = false;
  bool previews = false;
  // --threads: threads of one conversion's search (0: the default, every core for a lone
  // picture without -j, otherwise 1).
  int threads = 0;
  // -j, --jobs: pictures converted at once (0: the default, one per core).
  int jobs = 0;
  bool d64 = false;          // --d64: NAME.d64 with the picture
  std::string disk;          // --disk: one disk (or more) with every picture; empty: none
  bool png = false;          // --png: NAME.png, the converted picture
  int pngScale = 1;          // --png-scale: each pixel an N x N block
  bool run = false;  // --run: show the .prg in VICE
  remote::Endpoint monitor{"127.0.0.1", remote::DEFAULT_MONITOR_PORT};  // --monitor
  std::string emulator = "x64sc";          // --emulator: started where nothing listens
  std::optional<remote::Endpoint> send;    // --send: the Ultimate to run the .prg on
  bool force = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
  bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name. Long options take their value as "--name value"
// or "--name=value", short ones as "-x value" or "-xvalue"; flags may be bundled ("-qf");
// "--" ends the options.
ParseResult parseArguments(const std::vector<std::string>& arguments);

// The usage text of --help.
std::string usageText();

// The base name of a picture's outputs: its path without the extension of its last part.
std::string defaultOutputName(const std::string& picture);
// With -O DIR: DIR and the picture's file name without its extension.
std::string outputNameIn(const std::string& folder, const std::string& picture);

// The picture settings that differ from the defaults, as the options that give them
// (" --fit fill --offset 0.5,0.25 ..."), or "" at the defaults. Every number is written in the
// shortest form that reads back as the same value, so the text given as options again gives
// the same settings.
std::string pictureOptionsText(const platform::PictureSettings& settings);
// The same for the palette: " --palette colodore", or "" for the default.
std::string paletteOptionText(PaletteChoice palette);

// The two newer pre-dither modes as the options that give them (" --dither diffusion
// --strength 60"), with the strength only where it is not the default; "" for the four modes
// of the dither combo box, which the result line leaves out as it always has.
std::string ditherOptionsText(DitherMode mode, int strength);

// The seven colours as hex digits in the order -c takes them.
std::string colourDigits(const std::array<int, 7>& colours);

}  // namespace zavru::cli
