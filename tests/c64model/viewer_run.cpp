#include "viewer_run.h"

#include "viewer/viewer.h"

namespace zavru::c64model {

ViewerRun runViewer(const std::vector<std::uint8_t>& programFile, int startLine,
                    int startCycle, int frames) {
  ViewerRun run;
  C64& m = *run.machine;
  m.loadAndSys(programFile, viewer::SYS_ENTRY, startLine, startCycle);
  m.watch(viewer::RELOCATE_TOP_BITMAP);
  m.watch(viewer::DISPLAY_FRAME);
  m.watch(viewer::RASTER_IRQ_FIRST);
  m.watch(viewer::RASTER_IRQ_SECOND);

  // Start-up takes under two frames; each frame about 19 656 cycles.
  const std::uint64_t budget = 60000 + 20000ull * static_cast<std::uint64_t>(frames + 1);
  bool relocating = false;
  int returnAddress = -1;
  while (m.time() < budget && !m.cpu.jammed()) {
    // displayFrame runs with interrupts disabled, so the next step at the return address is
    // the instruction after the call: everything written since the entry was its work.
    if (m.cpu.regs.pc == returnAddress && !run.frames.empty()) {
      run.frames.back().writes = m.ioWrites;
      m.ioWrites.clear();
    }
    const std::size_t eventsBefore = m.events.size();
    m.step();
    if (m.events.size() == eventsBefore) continue;
    const StepEvent& e = m.events.back();
    if (e.kind != StepEvent::Kind::Watched) continue;
    if (e.regs.pc == viewer::RELOCATE_TOP_BITMAP && !relocating) {
      relocating = true;
      m.clearCounters();
    }
    if (e.regs.pc == viewer::DISPLAY_FRAME) {
      if (run.frames.empty()) {
        const int s = e.regs.s;
        returnAddress = (m.ram[0x100 + ((s + 1) & 0xFF)] | m.ram[0x100 + ((s + 2) & 0xFF)] << 8) + 1;
        run.topBitmapAtFirstFrame.assign(m.ram.begin() + 0x0280, m.ram.begin() + 0x08C0);
      } else {
        std::vector<VicII::LineOutput>& screen = run.frames.back().screen;
        for (int line = 0; line < VicII::LINES; ++line) screen.push_back(m.vic.output(line));
      }
      if (static_cast<int>(run.frames.size()) == frames) {
        run.finished = true;
        break;
      }
      FrameRun frame;
      frame.entryLine = e.line;
      frame.entryCycle = e.cycle;
      frame.callLine = e.previousLine;
      frame.callCycle = e.previousCycle;
      run.frames.push_back(std::move(frame));
      m.ioWrites.clear();  // the JSR and this first instruction write no I/O register
    }
  }
  return run;
}

}  // namespace zavru::c64model
