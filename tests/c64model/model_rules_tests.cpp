// The model's own rules, checked against known facts of the 6502 and the VIC-II: the cycle
// counts of the instructions the viewer uses and the cycle in which their writes land, when
// an interrupt is recognised, and when the VIC-II holds the CPU.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "c64.h"

namespace zavru::c64model {
namespace {

constexpr int QUIET_LINE = 280;  // outside the badline range
constexpr int CYCLES_BEFORE_LINE = 63;

// A machine with the display off and no interrupt pending, the code at `at`, the raster beam
// at the end of (line, cycle). I/O is mapped, no ROM.
std::unique_ptr<C64> machineWith(const std::vector<std::uint8_t>& code, std::uint16_t at,
                                 int line, int cycle) {
  auto m = std::make_unique<C64>();
  std::vector<std::uint8_t> file = {static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8)};
  file.insert(file.end(), code.begin(), code.end());
  m->loadAndSys(file, at, line, cycle);
  m->setCpuPort(0x35);
  m->vic.writeRegister(0x11, 0x0B);
  m->vic.writeRegister(0x19, 0x0F);
  m->ram[0xFFFE] = 0x00;  // interrupt handler at $2000: NOPs
  m->ram[0xFFFF] = 0x20;
  for (int a = 0x2000; a < 0x2100; ++a) m->ram[a] = 0xEA;
  return m;
}

struct InstructionCase {
  const char* name;
  std::vector<std::uint8_t> code;
  int cycles;
  std::vector<std::pair<int, std::uint8_t>> ioWrites;  // cycle within the instruction, value
};

void PrintTo(const InstructionCase& c, std::ostream* os) { *os << c.name; }

class InstructionTiming : public testing::TestWithParam<InstructionCase> {};

// A = $3C, X = $10 for the indexed cases, $D020 reads $FE.
TEST_P(InstructionTiming, TakesItsCyclesAndWritesInItsLastOnes) {
  const InstructionCase& c = GetParam();
  auto m = machineWith(c.code, 0x10FD, QUIET_LINE, 1);
  m->cpu.regs.x = 0x10;
  const std::uint64_t start = m->time();
  m->step();
  EXPECT_EQ(static_cast<int>(m->time() - start), c.cycles);
  std::vector<std::pair<int, std::uint8_t>> writes;
  for (const IoWrite& w : m->ioWrites) writes.push_back({static_cast<int>(w.time - start), w.value});
  EXPECT_EQ(writes, c.ioWrites);
  EXPECT_FALSE(m->cpu.jammed());
}

INSTANTIATE_TEST_SUITE_P(
    ViewerInstructions, InstructionTiming,
    testing::Values(
        InstructionCase{"NOP", {0xEA}, 2, {}},
        InstructionCase{"LDA_immediate", {0xA9, 0x01}, 2, {}},
        InstructionCase{"BIT_zeroPage", {0x24, 0x02}, 3, {}},
        InstructionCase{"STA_zeroPage", {0x85, 0x02}, 3, {}},
        InstructionCase{"CMP_absolute", {0xCD, 0x12, 0xD0}, 4, {}},
        InstructionCase{"LDA_absoluteX_samePage", {0xBD, 0x00, 0x30}, 4, {}},
        InstructionCase{"LDA_absoluteX_pageCrossed", {0xBD, 0xF8, 0x30}, 5, {}},
        InstructionCase{"STA_absolute", {0x8D, 0x20, 0xD0}, 4, {{4, 0x3C}}},
        InstructionCase{"STA_absoluteX", {0x9D, 0x10, 0xD0}, 5, {{5, 0x3C}}},
        InstructionCase{"SAX_absolute", {0x8F, 0x20, 0xD0}, 4, {{4, 0x3C & 0x10}}},
        InstructionCase{"INC_absolute", {0xEE, 0x20, 0xD0}, 6, {{5, 0xFE}, {6, 0xFF}}},
        InstructionCase{"JMP_absolute", {0x4C, 0x00, 0x20}, 3, {}},
        InstructionCase{"JSR", {0x20, 0x00, 0x20}, 6, {}},
        InstructionCase{"RTS", {0x60}, 6, {}},
        InstructionCase{"RTI", {0x40}, 6, {}},
        InstructionCase{"TXS", {0x9A}, 2, {}},
        InstructionCase{"CLC", {0x18}, 2, {}},
        InstructionCase{"ADC_immediate", {0x69, 0x15}, 2, {}},
        InstructionCase{"BEQ_notTaken", {0xF0, 0x10}, 2, {}},
        InstructionCase{"BCS_notTaken", {0xB0, 0x10}, 2, {}},
        InstructionCase{"BNE_takenSamePage", {0xD0, 0xF0}, 3, {}},
        // at $10FD the next instruction is $10FF: +1 leads to $1100
        InstructionCase{"BNE_takenPageCrossed", {0xD0, 0x01}, 4, {}}),
    [](const testing::TestParamInfo<InstructionCase>& info) { return std::string(info.param.name); });

struct InterruptCase {
  const char* name;
  std::uint16_t at;
  std::vector<std::uint8_t> code;
  int firstCycle;  // of the code: 0 = cycle 1 of the interrupt's line, -1 = the cycle before
  bool interruptsOff;
  int sequenceCycle;  // the interrupt sequence's first cycle in the interrupt's line
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class InterruptRecognition : public testing::TestWithParam<InterruptCase> {};

// The raster interrupt is raised in cycle 1. The CPU polls the line at the end of an
// instruction's second-to-last cycle; a taken branch in its page polls only at the end of its
// first; CLI lets one more instruction run, SEI does not stop an interrupt already seen.
TEST_P(InterruptRecognition, StartsTheSequenceInTheExpectedCycle) {
  const InterruptCase& c = GetParam();
  std::vector<std::uint8_t> code = c.code;
  code.resize(code.size() + 16, 0xEA);
  auto m = machineWith(code, c.at, QUIET_LINE - 1, CYCLES_BEFORE_LINE + c.firstCycle);
  m->vic.writeRegister(0x11, 0x8B);  // raster compare bit 8
  m->vic.writeRegister(0x12, QUIET_LINE & 0xFF);
  m->vic.writeRegister(0x1A, 0x01);
  m->cpu.regs.p = c.interruptsOff ? 0x24 : 0x20;
  for (int i = 0; i < 20 && m->events.empty(); ++i) m->step();
  ASSERT_FALSE(m->events.empty());
  const StepEvent& e = m->events.front();
  EXPECT_EQ(e.kind, StepEvent::Kind::Interrupt);
  EXPECT_EQ(e.line, QUIET_LINE);
  EXPECT_EQ(e.cycle, c.sequenceCycle);
}

INSTANTIATE_TEST_SUITE_P(
    Polling, InterruptRecognition,
    testing::Values(
        InterruptCase{"nopBeginsInCycle1", 0x1000, {0xEA}, 0, false, 3},
        InterruptCase{"nopEndsInCycle1", 0x1000, {0xEA}, -1, false, 4},
        InterruptCase{"jmpOperandInCycle1", 0x1000, {0x4C, 0x00, 0x10}, -1, false, 3},
        InterruptCase{"jmpLastCycleIsCycle1", 0x1000, {0x4C, 0x00, 0x10}, -2, false, 5},
        InterruptCase{"takenBranchBeginsInCycle1", 0x1000, {0xD0, 0xFE}, 0, false, 4},
        // its second-to-last cycle sees the line, but it only polled before that
        InterruptCase{"takenBranchOperandInCycle1", 0x1000, {0xD0, 0xFE}, -1, false, 6},
        InterruptCase{"pageCrossingBranchThirdCycleIs1", 0x10FD, {0xD0, 0x01}, -2, false, 3},
        // three NOPs, CLI in cycles 7-8, one NOP
        InterruptCase{"cliLetsOneMoreInstructionRun", 0x1000, {0xEA, 0xEA, 0xEA, 0x58}, 0, true, 11},
        InterruptCase{"seiAfterThePoll", 0x1000, {0x78}, 0, false, 3}),
    [](const testing::TestParamInfo<InterruptCase>& info) { return std::string(info.param.name); });

struct StallCase {
  const char* name;
  int line;
  bool sprites;  // sprites 0-4 start their fetch in cycle 55 of this line
  std::vector<std::uint8_t> code;  // stores to $D020
  int firstCycle;                  // of the code
  std::vector<std::pair<int, int>> writes;  // line and cycle where each write lands
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class BusStall : public testing::TestWithParam<StallCase> {};

// The CPU stops at its first read while BA is low; writes go through.
TEST_P(BusStall, HoldsReadsAndLetsWritesThrough) {
  const StallCase& c = GetParam();
  std::vector<std::uint8_t> code = c.code;
  code.resize(code.size() + 8, 0xEA);
  auto m = machineWith(code, 0x1000, c.line, c.firstCycle - 1);
  if (c.sprites) {
    m->vic.writeRegister(0x15, 0x1F);
    for (int n = 0; n < 5; ++n) m->vic.writeRegister(2 * n + 1, c.line & 0xFF);
  } else {
    m->vic.writeRegister(0x11, 0x1B);  // display on, YSCROLL 3: a badline where line AND 7 = 3
  }
  while (m->ioWrites.size() < c.writes.size() && m->time() < 200) m->step();
  std::vector<std::pair<int, int>> writes;
  for (const IoWrite& w : m->ioWrites) writes.push_back({w.line, w.cycle});
  EXPECT_EQ(writes, c.writes);
  EXPECT_EQ(m->writesWithoutBus, 0);
}

constexpr int L = QUIET_LINE;
const std::vector<std::uint8_t> TWO_STORES = {0x8D, 0x20, 0xD0, 0x8D, 0x20, 0xD0};  // STA $D020

INSTANTIATE_TEST_SUITE_P(
    SpritesAndBadlines, BusStall,
    testing::Values(
        StallCase{"writeInCycle54", L, true, TWO_STORES, 51, {{L, 54}, {L + 1, 8}}},
        StallCase{"writeInCycle55", L, true, TWO_STORES, 52, {{L, 55}, {L + 1, 8}}},
        StallCase{"operandReadInCycle55", L, true, TWO_STORES, 54, {{L + 1, 7}, {L + 1, 11}}},
        StallCase{"opcodeReadInCycle55", L, true, TWO_STORES, 55, {{L + 1, 8}, {L + 1, 12}}},
        // INC: read in 54, the two writes in 55 and 56, then the next opcode waits
        StallCase{"modifyWritesIn55And56", L, true,
                  {0xEE, 0x20, 0xD0, 0x8D, 0x20, 0xD0}, 51, {{L, 55}, {L, 56}, {L + 1, 8}}},
        StallCase{"badlineWriteInCycle12", 99, false, TWO_STORES, 9, {{99, 12}, {99, 58}}},
        StallCase{"badlineOpcodeReadInCycle12", 99, false, TWO_STORES, 12, {{99, 58}, {99, 62}}}),
    [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zavru::c64model
