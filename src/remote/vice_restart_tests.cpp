// A new picture started through the monitor on the modelled C64 (6502 and VIC-II, cycle by
// cycle) while the previous picture's viewer runs, stopped just as its raster interrupt is
// pending: the start the client sets up must bring the new viewer up without a ROM routine and
// show the new picture.
#include <gtest/gtest.h>

#include <memory>

#include "c64.h"
#include "picture_layout.h"
#include "support/remote/fake_monitor.h"
#include "remote/vice_monitor.h"
#include "viewer/viewer.h"
#include "viewer_checks.h"

namespace zavru::c64model {
namespace {

using remote::testing::FakeMonitor;

// Steps until displayFrame has been entered `times` times more; the screen of each frame is
// kept as it stands when the next one begins. False if the budget runs out.
bool runFrames(C64& m, int times, std::vector<FrameRun>& frames) {
  const std::uint64_t budget = m.time() + 60000 + 20000ull * static_cast<std::uint64_t>(times);
  int entered = 0;
  while (m.time() < budget && !m.cpu.jammed()) {
    const std::size_t before = m.events.size();
    m.step();
    if (m.events.size() == before) continue;
    const StepEvent& e = m.events.back();
    if (e.kind != StepEvent::Kind::Watched || e.regs.pc != viewer::DISPLAY_FRAME) continue;
    if (!frames.empty()) {
      for (int line = 0; line < VicII::LINES; ++line) frames.back().screen.push_back(m.vic.output(line));
    }
    if (++entered > times) return true;
    frames.emplace_back();
  }
  return false;
}

TEST(ShowInRunningEmulator, ReplacesThePictureOfARunningViewerOnTheModelC64) {
  auto first = std::make_unique<MemoryImage>();
  auto second = std::make_unique<MemoryImage>();
  fillSyntheticPicture(*first, 1);
  fillSyntheticPicture(*second, 2);
  const SpriteColours firstColours = {9, 10, 0, 0, 8, 7, 15};
  const SpriteColours secondColours = {2, 5, 6, 11, 12, 13, 14};

  // The first picture runs for a few frames, then the machine stops the moment its raster
  // interrupt is raised, before the CPU takes it.
  auto m = std::make_unique<C64>();
  m->loadAndSys(programFile(*first, firstColours), viewer::SYS_ENTRY, 100, 1);
  m->watch(viewer::DISPLAY_FRAME);
  std::vector<FrameRun> before;
  ASSERT_TRUE(runFrames(*m, 2, before));
  for (int i = 0; i < 40000 && !m->vic.irq(); ++i) m->step();
  ASSERT_TRUE(m->vic.irq());

  // The monitor's writes and registers, applied to the stopped machine.
  FakeMonitor monitor;
  monitor.preload(0, std::vector<std::uint8_t>(m->ram.begin(), m->ram.end()));
  const remote::vice::ShowResult shown = remote::vice::showInRunningEmulator(
      programFile(*second, secondColours), {"127.0.0.1", monitor.port()}, remote::Limits{}, {});
  ASSERT_EQ(shown.status, remote::vice::ShowStatus::Shown) << shown.message;
  const auto ram = monitor.ram();
  std::copy(ram.begin(), ram.end(), m->ram.begin());
  const auto registers = monitor.registersSet();
  m->cpu.regs.pc = registers.at("PC");
  m->cpu.regs.s = static_cast<std::uint8_t>(registers.at("SP"));
  m->cpu.regs.p = static_cast<std::uint8_t>(registers.at("FL"));
  m->setCpuPort(static_cast<std::uint8_t>(registers.at("01")));
  m->clearCounters();

  std::vector<FrameRun> after;
  ASSERT_TRUE(runFrames(*m, 3, after)) << "the new viewer does not run";
  EXPECT_FALSE(m->cpu.jammed());
  EXPECT_EQ(m->romReads, 0) << "the start went through a ROM routine";
  // From the second frame on, the new picture.
  const std::vector<std::uint8_t> picture = expectedPicture(*second, secondColours);
  for (int f = 1; f < 3; ++f) checkScreen(after[f], picture, f + 1);
}

}  // namespace
}  // namespace zavru::c64model
