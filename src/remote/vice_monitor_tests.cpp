// The binary-monitor client against a stand-in monitor on the loopback: what lands in the C64's
// memory and registers, and each way the monitor can fail it.
#include <gtest/gtest.h>

#include <thread>

#include "c64/prg.h"
#include "remote/program.h"
#include "support/remote/fake_monitor.h"
#include "remote/vice_monitor.h"

namespace zavru::remote {
namespace {

using testing::FakeMonitor;
using Bytes = std::vector<std::uint8_t>;

// A .prg as "Save Data" writes it, of a memory image with a pattern in every byte.
Bytes savedPrg() {
  auto memory = std::make_unique<MemoryImage>();
  for (std::size_t i = 0; i < memory->size(); ++i) (*memory)[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  c64::ViewerBuffer viewer{};
  return c64::buildPrgImage(*memory, SpriteColours{9, 10, {0, 0, 8, 7, 15}}, viewer);
}

Endpoint at(const FakeMonitor& monitor) { return {"127.0.0.1", monitor.port()}; }

Limits quick() {
  Limits limits;
  limits.answer = std::chrono::milliseconds(300);
  return limits;
}

TEST(ShowInRunningEmulator, WritesTheProgramAndStartsItAsRunWould) {
  const Bytes prg = savedPrg();
  FakeMonitor monitor;
  ASSERT_TRUE(monitor.listening());
  // The machine as a picture shown before left it: another viewer's bytes in memory.
  monitor.preload(0x0280, Bytes(0x8640 - 0x0280, 0xAA));

  const vice::ShowResult shown = vice::showInRunningEmulator(prg, at(monitor), quick(), {});
  ASSERT_EQ(shown.status, vice::ShowStatus::Shown) << shown.message;
  EXPECT_EQ(shown.message, "shown in the emulator at 127.0.0.1:" + std::to_string(monitor.port()));

  const auto ram = monitor.ram();
  // The .prg's bytes at their addresses: $0800 on.
  EXPECT_TRUE(std::equal(prg.begin() + 2, prg.end(), ram.begin() + 0x0800));
  EXPECT_EQ(ram[0x0800 + prg.size() - 2], 0);  // and nothing past its end
  // BASIC's pointers as LOAD and RUN leave them: program at $0801, variables past $863F.
  EXPECT_EQ(Bytes(ram.begin() + 0x2B, ram.begin() + 0x33),
            (Bytes{0x01, 0x08, 0x40, 0x86, 0x40, 0x86, 0x40, 0x86}));
  // An RTS returns into BASIC's warm start.
  EXPECT_EQ(ram[0x01FC], 0x7A);
  EXPECT_EQ(ram[0x01FD], 0xE3);
  // Started at the SYS address with the stack below that frame, interrupts off (the previous
  // viewer's raster interrupt may be pending) and BASIC's memory configuration.
  const std::map<std::string, std::uint16_t> expected = {
      {"PC", 0x080E}, {"SP", 0xFB}, {"FL", 0x24}, {"00", 0x2F}, {"01", 0x37}};
  EXPECT_EQ(monitor.registersSet(), expected);
  EXPECT_EQ(monitor.writesToOtherBanks(), 0);
  // Every command in version 2 of the protocol, the last one letting the machine run on.
  for (const std::uint8_t version : monitor.apiVersions()) EXPECT_EQ(version, 2);
  ASSERT_FALSE(monitor.commands().empty());
  EXPECT_EQ(monitor.commands().back(), vice::EXIT);
  EXPECT_TRUE(monitor.running());
}

TEST(ShowInRunningEmulator, NamesTheMonitorAndTheReasonWhenItFails) {
  using Kind = FakeMonitor::FaultKind;
  struct Case {
    const char* name;
    std::vector<FakeMonitor::Fault> faults;
    std::vector<FakeMonitor::Bank> banks;
    const char* reason;
    bool leftRunning;  // the client still let the machine run on
  };
  const Case cases[] = {
      {"error code", {{vice::MEMORY_SET, Kind::ErrorCode, 0x81}}, FakeMonitor::viceBanks(),
       "refused the program's bytes: invalid parameter (error $81)", true},
      {"register missing", {{vice::REGISTERS_SET, Kind::ErrorCode, 0x01}}, FakeMonitor::viceBanks(),
       "refused the registers: no such object (error $01)", true},
      {"old protocol", {{vice::BANKS_AVAILABLE, Kind::ErrorCode, 0x82}}, FakeMonitor::viceBanks(),
       "API version 2 not understood", true},
      {"closed", {{vice::REGISTERS_SET, Kind::Close}}, FakeMonitor::viceBanks(),
       "closed the connection", false},
      {"slow", {{vice::MEMORY_SET, Kind::Late, 0, std::chrono::milliseconds(3000)}},
       FakeMonitor::viceBanks(), "no answer from the monitor at 127.0.0.1:PORT within 0.3 s", false},
      {"garbled", {{vice::BANKS_AVAILABLE, Kind::Garbled}}, FakeMonitor::viceBanks(),
       "answered with something other than VICE's binary monitor protocol", false},
      {"not a C64", {}, {{0, "default"}, {1, "cpu"}}, "lists no memory bank \"ram\"", true},
  };
  const Bytes prg = savedPrg();
  for (const Case& c : cases) {
    FakeMonitor monitor(c.faults, c.banks);
    ASSERT_TRUE(monitor.listening());
    const vice::ShowResult shown = vice::showInRunningEmulator(prg, at(monitor), quick(), {});
    EXPECT_EQ(shown.status, vice::ShowStatus::Failed) << c.name;
    std::string reason = c.reason;
    if (const auto port = reason.find("PORT"); port != std::string::npos) {
      reason.replace(port, 4, std::to_string(monitor.port()));
    }
    EXPECT_NE(shown.message.find("the monitor at 127.0.0.1:" + std::to_string(monitor.port())),
              std::string::npos)
        << c.name << ": " << shown.message;
    EXPECT_NE(shown.message.find(reason), std::string::npos) << c.name << ": " << shown.message;
    if (c.leftRunning) {
      EXPECT_TRUE(monitor.running()) << c.name;
    }
  }
}

TEST(ShowInRunningEmulator, TellsWhenNothingListens) {
  const Endpoint nowhere{"127.0.0.1", testing::closedPort()};
  const vice::ShowResult shown = vice::showInRunningEmulator(savedPrg(), nowhere, quick(), {});
  EXPECT_EQ(shown.status, vice::ShowStatus::NothingListens);
  EXPECT_EQ(shown.message, "nothing listens at " + toString(nowhere));
}

TEST(ShowInRunningEmulator, StopsWaitingWhenCancelled) {
  FakeMonitor monitor({{vice::MEMORY_SET, FakeMonitor::FaultKind::Late, 0, std::chrono::seconds(30)}});
  Limits limits;  // 5 s for each answer
  std::stop_source stop;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.request_stop();
  });
  const vice::ShowResult shown = vice::showInRunningEmulator(savedPrg(), at(monitor), limits, stop.get_token());
  EXPECT_EQ(shown.status, vice::ShowStatus::Cancelled);
}

TEST(ReadProgram, FindsTheSysAddressOrSaysWhatIsWrong) {
  const Bytes prg = savedPrg();
  std::string error;
  const std::optional<Program> program = readProgram(prg, error);
  ASSERT_TRUE(program) << error;
  EXPECT_EQ(program->load, 0x0800);
  EXPECT_EQ(program->start, 0x080E);
  EXPECT_EQ(program->end(), 0x8640u);

  // Load address, then at $0801: link, line 10, the line's text.
  const auto basic = [](std::uint16_t load, Bytes text) {
    Bytes file = {static_cast<std::uint8_t>(load), static_cast<std::uint8_t>(load >> 8)};
    if (load == 0x0800) file.push_back(0);
    for (const std::uint8_t b : {0x0C, 0x08, 0x0A, 0x00}) file.push_back(b);
    file.insert(file.end(), text.begin(), text.end());
    file.insert(file.end(), {0, 0, 0});
    return file;
  };
  EXPECT_EQ(readProgram(basic(0x0801, {0x9E, ' ', '4', '0', '9', '6'}), error)->start, 4096);
  const std::pair<Bytes, const char*> bad[] = {
      {{0x01, 0x08}, "shorter than a load address"},
      {basic(0x0800, {0x99, '"', 'A', '"'}), "is not SYS <address>"},  // PRINT "A"
      {basic(0x0800, {0x9E, ' '}), "is not SYS <address>"},
      {basic(0x0800, {0x9E, '7', '0', '0', '0', '0'}), "is not SYS <address>"},
      {{0x00, 0x01, 0x00}, "over the zero page or the stack"},
      {{0x00, 0xC0, 0x00}, "no BASIC line at $0801"},
      {{0xFF, 0xFF, 0x00, 0x00}, "past $FFFF"},
  };
  for (const auto& [file, reason] : bad) {
    EXPECT_FALSE(readProgram(file, error)) << reason;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace zavru::remote
