// The viewer's first step, the PAL check: on PAL it changes nothing of the start-up but when
// it begins; on an NTSC machine (either VIC-II) or a Drean PAL-N one it prints why the picture
// cannot show and returns to BASIC, touching nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "c64.h"
#include "picture_layout.h"
#include "viewer/viewer.h"
#include "viewer_checks.h"

namespace zavru::c64model {
namespace {

constexpr int PAL_LINES = 312, PAL_CYCLES = 63;

std::vector<std::uint8_t> pictureProgram() {
  MemoryImage memory;
  fillSyntheticPicture(memory, 3);
  return programFile(memory, {9, 10, 0, 0, 8, 7, 15});
}

struct Where {
  int line, cycle;
};

// A raster position `cycles` cycles earlier on a PAL frame.
Where earlier(Where at, int cycles) {
  int index = at.line * PAL_CYCLES + (at.cycle - 1) - cycles;
  index = (index % (PAL_LINES * PAL_CYCLES) + PAL_LINES * PAL_CYCLES) % (PAL_LINES * PAL_CYCLES);
  return {index / PAL_CYCLES, index % PAL_CYCLES + 1};
}

std::vector<TimedWrite> ioWritesFrom(const C64& m, std::uint64_t from) {
  std::vector<TimedWrite> writes;
  for (const IoWrite& w : m.ioWrites) {
    if (w.time >= from) writes.push_back({w.line, w.cycle, w.address, w.value});
  }
  return writes;
}

// Interrupts and returns from interrupt with the raster position of each.
std::vector<Where> interruptsFrom(const C64& m, std::uint64_t from) {
  std::vector<Where> found;
  for (const StepEvent& e : m.events) {
    if (e.time >= from && e.kind != StepEvent::Kind::Watched) found.push_back({e.line, e.cycle});
  }
  return found;
}

// The program as it was before the check: the jump at $080E goes straight to viewerInit and
// the check's bytes are gone.
std::vector<std::uint8_t> withoutTheCheck(std::vector<std::uint8_t> prg) {
  const std::size_t at = viewer::SYS_ENTRY + 1 - viewer::TEMPLATE_ADDRESS + 2;
  prg[at] = viewer::VIEWER_INIT & 0xFF;
  prg[at + 1] = viewer::VIEWER_INIT >> 8;
  for (std::size_t a = viewer::PAL_CHECK; a < viewer::PAL_CHECK_END; ++a)
    prg[a - viewer::TEMPLATE_ADDRESS + 2] = 0;
  return prg;
}

// From viewerInit on, every register write and every interrupt of three frames falls in the
// same raster line and cycle as in the program without the check, started so that it reaches
// viewerInit at the same raster position.
TEST(PalCheck, OnPalTheStartFromViewerInitOnIsTheOldStartToTheCycle) {
  const std::vector<std::uint8_t> prg = pictureProgram();
  const std::vector<std::uint8_t> old = withoutTheCheck(prg);
  constexpr std::uint64_t RUN = 4 * 19656;
  // Among them the starts around the last line the check measures from (287).
  for (const Where start : {Where{20, 5}, Where{150, 40}, Where{262, 30}, Where{263, 1},
                            Where{280, 17}, Where{287, 62}, Where{288, 1}, Where{311, 60},
                            Where{0, 2}}) {
    SCOPED_TRACE("SYS at " + where(start.line, start.cycle));
    C64 checked;
    checked.loadAndSys(prg, viewer::SYS_ENTRY, start.line, start.cycle);
    checked.watch(viewer::VIEWER_INIT);
    while (checked.events.empty() && checked.time() < 2 * 19656 && !checked.cpu.jammed()) {
      checked.step();
    }
    ASSERT_FALSE(checked.events.empty()) << "viewerInit not reached";
    const StepEvent arrival = checked.events.front();
    EXPECT_LE(arrival.time, 19656u) << "the check took more than a frame";
    EXPECT_TRUE(checked.ioWrites.empty()) << "the check wrote an I/O register";
    EXPECT_EQ(checked.romReads, 0);
    while (checked.time() < arrival.time + RUN) checked.step();

    // The jump at $080E takes three cycles after the cycle the start leaves the beam in.
    const Where oldStart = earlier({arrival.line, arrival.cycle}, 4);
    C64 unchecked;
    unchecked.loadAndSys(old, viewer::SYS_ENTRY, oldStart.line, oldStart.cycle);
    unchecked.watch(viewer::VIEWER_INIT);
    while (unchecked.events.empty() && !unchecked.cpu.jammed()) unchecked.step();
    ASSERT_FALSE(unchecked.events.empty()) << "the old start did not reach viewerInit";
    const StepEvent oldArrival = unchecked.events.front();
    ASSERT_EQ(where(oldArrival.line, oldArrival.cycle), where(arrival.line, arrival.cycle));
    while (unchecked.time() < oldArrival.time + RUN) unchecked.step();

    const std::vector<TimedWrite> got = ioWritesFrom(checked, arrival.time);
    const std::vector<TimedWrite> want = ioWritesFrom(unchecked, oldArrival.time);
    ASSERT_GT(want.size(), 900u) << "fewer than three frames ran";
    EXPECT_TRUE(got == want) << got.size() << " writes, the old start " << want.size();
    const std::vector<Where> gotIrq = interruptsFrom(checked, arrival.time);
    const std::vector<Where> wantIrq = interruptsFrom(unchecked, oldArrival.time);
    ASSERT_EQ(gotIrq.size(), wantIrq.size());
    for (std::size_t i = 0; i < gotIrq.size(); ++i) {
      EXPECT_EQ(where(gotIrq[i].line, gotIrq[i].cycle), where(wantIrq[i].line, wantIrq[i].cycle));
    }
  }
}

struct OtherMachine {
  const char* name;
  VicII::Timing timing;
  const char* message;
};

void PrintTo(const OtherMachine& c, std::ostream* os) { *os << c.name; }

class NotPal : public ::testing::TestWithParam<OtherMachine> {};

// BASIC's SYS calls the program with a return address on the stack; the KERNAL's
// CHROUT ($FFD2) is stood in for: it takes the character and leaves A changed.
TEST_P(NotPal, PrintsTheMessageAndReturnsToBasicTouchingNothing) {
  const std::vector<std::uint8_t> prg = pictureProgram();
  constexpr std::uint16_t BASIC_RETURN = 0xA7EA;
  constexpr std::uint16_t CHROUT = 0xFFD2;
  const int lines = GetParam().timing.lines;
  const int frame = lines * GetParam().timing.cyclesPerLine;
  std::vector<Where> starts = {Where{0, 1},    Where{100, 30}, Where{254, 60},
                               Where{255, 63}, Where{256, 2},  Where{lines - 2, 10},
                               Where{lines - 1, 40}};
  if (lines > 263) {
    // PAL-N: in the lines that only PAL and PAL-N have, around the last one the check
    // measures from, and in the last cycles of a 65-cycle line.
    starts.insert(starts.end(), {Where{263, 1}, Where{280, 64}, Where{287, 65}, Where{288, 3}});
  }
  for (const Where start : starts) {
    SCOPED_TRACE("SYS at " + where(start.line, start.cycle));
    C64 m;
    m.vic.setTiming(GetParam().timing);
    m.loadAndSys(prg, viewer::SYS_ENTRY, start.line, start.cycle);
    const std::uint8_t stack = m.cpu.regs.s;
    const std::uint8_t status = m.cpu.regs.p;
    m.ram[0x0100 + ((stack + 1) & 0xFF)] = (BASIC_RETURN - 1) & 0xFF;
    m.ram[0x0100 + ((stack + 2) & 0xFF)] = (BASIC_RETURN - 1) >> 8;
    m.cpu.regs.s = static_cast<std::uint8_t>(stack);
    const std::vector<std::uint8_t> ramBefore(m.ram.begin(), m.ram.end());

    std::string printed;
    int romReadsBeforeTheReturn = 0;  // the final RTS reads at BASIC's address, in ROM
    while (m.cpu.regs.pc != BASIC_RETURN && m.time() < 3u * frame && !m.cpu.jammed()) {
      if (m.cpu.regs.pc == CHROUT) {
        printed += static_cast<char>(m.cpu.regs.a);
        m.cpu.regs.a = 0xEE;
        const std::uint16_t back = m.ram[0x100 + ((m.cpu.regs.s + 1) & 0xFF)] |
                                   m.ram[0x100 + ((m.cpu.regs.s + 2) & 0xFF)] << 8;
        m.cpu.regs.s = static_cast<std::uint8_t>(m.cpu.regs.s + 2);
        m.cpu.regs.pc = static_cast<std::uint16_t>(back + 1);
        continue;
      }
      romReadsBeforeTheReturn = m.romReads;
      m.step();
    }
    ASSERT_EQ(m.cpu.regs.pc, BASIC_RETURN) << "no return to BASIC";
    EXPECT_EQ(printed, GetParam().message);
    EXPECT_LT(m.time(), 2u * frame);
    EXPECT_EQ(m.cpu.regs.s, static_cast<std::uint8_t>(stack + 2));  // SYS's return address taken
    EXPECT_EQ(m.cpu.regs.p & 0x04, status & 0x04) << "interrupt flag";
    EXPECT_TRUE(m.ioWrites.empty()) << "an I/O register was written";
    EXPECT_EQ(m.cpuPort(), 0x37);
    EXPECT_EQ(romReadsBeforeTheReturn, 0);
    for (std::size_t a = 0; a < m.ram.size(); ++a) {
      if (a >= 0x0100 && a < 0x0200) continue;  // the stack
      ASSERT_EQ(m.ram[a], ramBefore[a]) << "RAM changed at $" << std::hex << a;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Machines, NotPal,
    ::testing::Values(OtherMachine{"ntsc6567R8", VicII::NTSC_6567R8, viewer::NTSC_MESSAGE},
                      OtherMachine{"ntsc6567R56A", VicII::NTSC_6567R56A, viewer::NTSC_MESSAGE},
                      OtherMachine{"drean6572", VicII::PAL_N_6572, viewer::DREAN_MESSAGE}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zavru::c64model
