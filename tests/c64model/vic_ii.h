#pragma once
// The PAL VIC-II (6569) as far as a hires FLI picture over sprites needs it, cycle by cycle:
// 63 cycles x 312 raster lines, the raster interrupt, badlines with BA low from cycle 12 and
// the screen reads that return $FF while the CPU still has the bus, the video counters and
// the row counter, sprite DMA with its data counters, Y-expansion flip-flop and crunch, and
// the pixels of each line derived from the bytes the VIC-II fetched.
//
// Cycle n of a line does, in this order: the raster counter change and compare (cycle 1),
// the badline condition from the registers as the previous cycle left them, the counter
// updates of that cycle, BA, and the VIC-II's own memory accesses. The CPU's access of the
// cycle follows, so a register write in cycle n is seen from cycle n + 1 on.
#include <array>
#include <cstdint>

namespace zavru::c64model {

class VicII {
 public:
  static constexpr int CYCLES_PER_LINE = 63;
  static constexpr int LINES = 312;
  static constexpr int MAX_CYCLES_PER_LINE = 65;  // the NTSC 6567R8 and PAL-N 6572
  static constexpr int WINDOW_WIDTH = 320;            // the 40-column display window
  static constexpr std::uint8_t UNSUPPORTED_MODE = 0xFE;  // a pixel of a mode not modelled

  struct Sprite {
    int mc = 0;          // data counter
    int mcBase = 0;
    bool dma = false;    // data fetch on
    bool expansion = true;  // Y-expansion flip-flop
    bool shown = false;     // data fetched for the current line
    std::uint32_t data = 0;  // the 24 bits of the current line
  };

  struct LineOutput {
    std::array<std::uint8_t, WINDOW_WIDTH> window{};  // palette indices of X = 24 ... 343
    std::array<std::uint8_t, MAX_CYCLES_PER_LINE + 1> borderAtCycle{};  // $D020 in cycle n
    bool verticalBorder = true;
  };

  explicit VicII(const std::uint8_t* ram) : ram_(ram) {}

  // The state the KERNAL leaves, positioned at the end of the given cycle.
  void powerUp(int line, int cycle);
  void setBank(int bank) { bank_ = bank & 3; }
  // The frames of the VIC-II's versions: raster lines and cycles a line.
  struct Timing {
    int lines;
    int cyclesPerLine;
  };
  static constexpr Timing PAL_6569{LINES, CYCLES_PER_LINE};
  static constexpr Timing NTSC_6567R8{263, 65};
  static constexpr Timing NTSC_6567R56A{262, 64};  // the first NTSC machines
  static constexpr Timing PAL_N_6572{312, 65};     // the Drean C64 of Argentina

  // Another frame than PAL's. Only the raster counter, the raster interrupt and the badlines
  // follow it; the sprite fetches keep their PAL cycles. Kept by powerUp.
  void setTiming(Timing timing) {
    lines_ = timing.lines;
    cyclesPerLine_ = timing.cyclesPerLine;
  }

  // Advances to the next cycle and does its work.
  void cycle();

  bool ba() const { return baLowCycles_ > 0; }
  int baLowCycles() const { return baLowCycles_; }  // consecutive cycles BA has been low
  bool irq() const { return (irqLatch_ & irqEnable_ & 0x0F) != 0; }

  std::uint8_t readRegister(int reg);
  void writeRegister(int reg, std::uint8_t value);

  int line() const { return line_; }
  int cycleInLine() const { return cycle_; }
  int rowCounter() const { return rc_; }
  bool badline() const { return badline_; }
  const Sprite& sprite(int n) const { return sprites_[n]; }
  const LineOutput& output(int line) const { return output_[line]; }
  int charRomFetches() const { return charRomFetches_; }

 private:
  std::uint8_t fetch(int address);
  void checkRasterCompare();
  void spriteDmaCheck();
  int mode() const;  // ECM, BMM and MCM as bits 2-0
  void gAccess();
  void renderLine();
  void verticalBorderCheck();

  const std::uint8_t* ram_;
  int bank_ = 0;
  std::array<std::uint8_t, 64> regs_{};
  int rasterCompare_ = 0;
  std::uint8_t irqLatch_ = 0;
  std::uint8_t irqEnable_ = 0;

  int lines_ = LINES;
  int cyclesPerLine_ = CYCLES_PER_LINE;
  int line_ = 0;
  int cycle_ = 63;
  bool denInLine48_ = false;
  bool badline_ = false;
  bool displayState_ = false;
  int baLowCycles_ = 0;
  int vc_ = 0;
  int vcBase_ = 0;
  int rc_ = 7;
  int vmli_ = 0;
  bool verticalBorder_ = true;

  std::array<std::uint8_t, 40> matrix_{};  // screen bytes of the current text row
  std::array<std::uint8_t, 40> graphics_{};
  std::array<std::uint8_t, 40> colours_{};
  std::array<std::uint8_t, 40> modes_{};  // the mode each column's pixels are shown in
  std::array<Sprite, 8> sprites_{};
  std::array<int, 8> pointers_{};

  std::array<LineOutput, LINES> output_{};
  int charRomFetches_ = 0;
};

}  // namespace zavru::c64model
