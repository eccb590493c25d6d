#include "viewer_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "viewer/viewer.h"

namespace zavru::c64model {
namespace {

// The main loop, JMP to itself, after relocateTopBitmap: where every first interrupt lands.
constexpr std::uint16_t MAIN_LOOP = 0x08FC;

}  // namespace

std::string where(int line, int cycle) {
  std::ostringstream s;
  s << "line " << line << " cycle " << cycle;
  return s.str();
}

void checkTiming(const ViewerRun& run, const MemoryImage& memory, int frames) {
  const C64& m = *run.machine;
  ASSERT_FALSE(m.cpu.jammed()) << "opcode $" << std::hex << int(m.cpu.jamOpcode()) << " at $"
                               << m.cpu.regs.pc;
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(static_cast<int>(run.frames.size()), frames);

  // Start-up leaves RAM everywhere with I/O at $D000, and the cassette motor off (bit 5 set):
  // a Datasette whose PLAY key is still down after loading must not run on.
  EXPECT_EQ(m.cpuPort() & 0x07, 0x05);
  EXPECT_NE(m.cpuPort() & 0x20, 0) << "the cassette motor is switched on";

  // The top bitmap is in place before the first frame.
  EXPECT_TRUE(std::equal(run.topBitmapAtFirstFrame.begin(), run.topBitmapAtFirstFrame.end(),
                         memory.begin() + 0x0280));

  // The two interrupts of each frame, and the return to the main loop with its registers.
  std::vector<const StepEvent*> firstHandler, secondHandler;
  for (const StepEvent& e : m.events) {
    if (e.kind != StepEvent::Kind::Watched) continue;
    if (e.regs.pc == viewer::RASTER_IRQ_FIRST) firstHandler.push_back(&e);
    if (e.regs.pc == viewer::RASTER_IRQ_SECOND) secondHandler.push_back(&e);
  }
  ASSERT_GE(firstHandler.size(), static_cast<std::size_t>(frames));
  ASSERT_GE(secondHandler.size(), static_cast<std::size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    EXPECT_EQ(firstHandler[f]->line, 56);
    EXPECT_GE(firstHandler[f]->cycle, 10);
    EXPECT_LE(firstHandler[f]->cycle, 12);
    EXPECT_EQ(secondHandler[f]->line, 57);
    EXPECT_GE(secondHandler[f]->cycle, 10);
    EXPECT_LE(secondHandler[f]->cycle, 11);
  }
  const StepEvent* interrupted = nullptr;
  int returns = 0;
  for (const StepEvent& e : m.events) {
    if (e.kind == StepEvent::Kind::Interrupt && e.regs.pc == MAIN_LOOP) interrupted = &e;
    if (e.kind == StepEvent::Kind::ReturnFromInterrupt) {
      ASSERT_NE(interrupted, nullptr) << "return from an interrupt the main loop never took";
      EXPECT_EQ(e.regs.pc, interrupted->regs.pc);
      EXPECT_EQ(e.regs.a, interrupted->regs.a);
      EXPECT_EQ(e.regs.x, interrupted->regs.x);
      EXPECT_EQ(e.regs.y, interrupted->regs.y);
      EXPECT_EQ(e.regs.s, interrupted->regs.s);
      EXPECT_EQ(e.regs.p, interrupted->regs.p);
      interrupted = nullptr;
      ++returns;
    }
  }
  EXPECT_GE(returns, frames);

  // The call of displayFrame begins in cycle 4 of line 58, its first instruction in cycle 10.
  const std::vector<TimedWrite> timetable = displayFrameTimetable();
  for (int f = 0; f < frames; ++f) {
    const FrameRun& frame = run.frames[f];
    EXPECT_EQ(where(frame.callLine, frame.callCycle), where(58, 4)) << "frame " << f + 1;
    EXPECT_EQ(where(frame.entryLine, frame.entryCycle), where(58, 10)) << "frame " << f + 1;
    if (f == 0) continue;  // the first frame follows start-up, without badlines
    std::vector<TimedWrite> writes;
    for (const IoWrite& w : frame.writes) writes.push_back({w.line, w.cycle, w.address, w.value});
    ASSERT_EQ(writes.size(), timetable.size()) << "frame " << f + 1;
    for (std::size_t i = 0; i < writes.size(); ++i) {
      const TimedWrite& got = writes[i];
      const TimedWrite& want = timetable[i];
      ASSERT_EQ(got, want) << "write " << i << " of frame " << f + 1 << ": $" << std::hex
                           << got.address << " = $" << int(got.value) << " in "
                           << where(got.line, got.cycle) << ", wanted $" << want.address
                           << " = $" << int(want.value) << " in "
                           << where(want.line, want.cycle);
    }
  }

  // After the move the program runs only at $08C0-$1FFF, writes RAM only in the stack, the
  // top bitmap, registerSaveArea and the IRQ vector, and never reads a ROM.
  for (std::uint32_t a = 0; a < 0x10000; ++a) {
    const bool code = a >= 0x08C0 && a < 0x2000;
    ASSERT_TRUE(code || m.opcodeFetches[a] == 0) << "instruction at $" << std::hex << a;
    const bool writable = (a >= 0x0100 && a < 0x0200) || (a >= 0x0280 && a < 0x08C0) ||
                          (a >= viewer::REGISTER_SAVE_AREA && a < viewer::REGISTER_SAVE_AREA + 3) ||
                          a >= 0xFFFE;
    ASSERT_TRUE(writable || m.ramWrites[a] == 0) << "RAM write at $" << std::hex << a;
  }
  EXPECT_EQ(m.romReads, 0);
  EXPECT_EQ(m.writesWithoutBus, 0);
}

void checkScreen(const FrameRun& frame, const std::vector<std::uint8_t>& picture, int frameNumber) {
  ASSERT_EQ(frame.screen.size(), static_cast<std::size_t>(VicII::LINES));
  int wrongPixels = 0;
  std::string firstWrong;
  auto expectColour = [&](int got, int want, const std::string& what) {
    if (got == want) return;
    if (wrongPixels++ == 0) {
      firstWrong = what + ": " + std::to_string(got) + ", wanted " + std::to_string(want);
    }
  };
  for (int line = 0; line < VicII::LINES; ++line) {
    const VicII::LineOutput& out = frame.screen[line];
    const int p = line - FIRST_PICTURE_RASTER;
    const bool pictureLine = p >= 0 && p < PICTURE_HEIGHT;
    for (int x = 0; x < VicII::WINDOW_WIDTH; ++x) {
      int want = 0;
      if (pictureLine) {
        const int pictureX = x - 24;
        want = (pictureX >= 0 && pictureX < PICTURE_WIDTH) ? picture[p * PICTURE_WIDTH + pictureX]
                                                           : LIGHT_GREY;
      }
      expectColour(out.window[x], want,
                   "raster line " + std::to_string(line) + " x " + std::to_string(x));
    }
    for (int c = 1; c <= VicII::CYCLES_PER_LINE; ++c) {
      const bool grey = (line > 69 || (line == 69 && c > 12)) && (line < 229 || (line == 229 && c <= 10));
      expectColour(out.borderAtCycle[c], grey ? LIGHT_GREY : 0, "border in " + where(line, c));
    }
  }
  EXPECT_EQ(wrongPixels, 0) << "frame " << frameNumber << ", first: " << firstWrong;
}

}  // namespace zavru::c64model
