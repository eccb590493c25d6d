#pragma once
// A PAL C64 for testing the viewer: 64 KiB RAM behind the CPU port's memory configuration,
// the VIC-II, the two CIAs as far as the viewer touches them (interrupt control, port A of
// CIA 2 with the VIC-II bank) and a 6502 whose every bus cycle runs one VIC-II cycle first.
// A read waits while BA is low; a write goes through (the CPU makes at most three in a row,
// which the VIC-II lets through before it takes the bus). No ROM is modelled: a read of a
// ROM area is counted, and the tests require none.
//
// It records what the tests compare: every I/O write with its raster line and cycle, the
// interrupts and returns from interrupt with the registers, and the instructions at watched
// addresses.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mos6502.h"
#include "vic_ii.h"

namespace zavru::c64model {

struct IoWrite {
  std::uint64_t time;  // cycles since the start
  int line;
  int cycle;
  std::uint16_t address;
  std::uint8_t value;
};

struct StepEvent {
  enum class Kind { Interrupt, ReturnFromInterrupt, Watched };
  Kind kind;
  std::uint64_t time;
  int line;  // where the step's first bus cycle happened (an opcode fetch after any wait)
  int cycle;
  int previousLine;  // the same for the step before
  int previousCycle;
  Registers regs;  // before the step; after it for a return from interrupt
};

class C64 final : public CpuBus {
 public:
  C64();

  // RAM as after LOAD: the program file's bytes from its load address on, the rest in the
  // power-up pattern; the CPU port, the VIC-II and the CIAs as the KERNAL leaves them; the
  // CPU at entry with interrupts enabled, and the raster beam at the end of (line, cycle).
  void loadAndSys(std::span<const std::uint8_t> programFile, std::uint16_t entry, int line,
                  int cycle);

  void step();  // one CPU step (an instruction or the interrupt sequence)
  void setCpuPort(std::uint8_t value) { port_ = value; }
  std::uint8_t cpuPort() const { return port_; }
  void watch(std::uint16_t address) { watched_[address] = true; }
  void clearCounters();

  std::uint64_t time() const { return time_; }

  // CpuBus
  std::uint8_t read(std::uint16_t address) override;
  std::uint8_t readOpcode(std::uint16_t address) override;
  void write(std::uint16_t address, std::uint8_t data) override;
  bool irqAsserted() const override { return vic.irq(); }

  std::array<std::uint8_t, 65536> ram{};
  VicII vic{ram.data()};
  Mos6502 cpu{*this};

  std::vector<IoWrite> ioWrites;
  std::vector<StepEvent> events;
  std::vector<std::uint32_t> ramWrites = std::vector<std::uint32_t>(65536);  // per address
  std::vector<std::uint32_t> opcodeFetches = std::vector<std::uint32_t>(65536);
  int romReads = 0;
  int writesWithoutBus = 0;  // writes after the VIC-II had taken the bus: a model fault

 private:
  void tick();
  void firstCycleOfStep();
  std::uint8_t cpuRead(std::uint16_t address);
  void cpuWrite(std::uint16_t address, std::uint8_t data);
  std::uint8_t readIo(std::uint16_t address);
  void writeIo(std::uint16_t address, std::uint8_t data);
  bool ioVisible() const;
  void updateBank();

  std::uint8_t portDirection_ = 0x2F;
  std::uint8_t port_ = 0x37;
  std::uint8_t cia2PortA_ = 0x97;
  std::uint8_t cia2DirectionA_ = 0x3F;
  std::array<std::uint8_t, 1024> colourRam_{};

  std::uint64_t time_ = 0;
  std::array<bool, 65536> watched_{};
  bool stepStarting_ = false;
  int stepLine_ = 0, stepCycle_ = 0;
  int previousStepLine_ = 0, previousStepCycle_ = 0;
};

}  // namespace zavru::c64model
