#include "c64.h"

namespace zavru::c64model {

C64::C64() = default;

void C64::loadAndSys(std::span<const std::uint8_t> programFile, std::uint16_t entry, int line,
                     int cycle) {
  // Power-up RAM: blocks of 64 bytes of $00 and $FF.
  for (std::size_t a = 0; a < ram.size(); ++a) ram[a] = (a & 0x40) ? 0xFF : 0x00;
  const std::size_t load = programFile[0] | (programFile[1] << 8);
  for (std::size_t i = 2; i < programFile.size() && load + i - 2 < ram.size(); ++i) {
    ram[load + i - 2] = programFile[i];
  }
  portDirection_ = 0x2F;
  port_ = 0x37;
  cia2PortA_ = 0x97;
  cia2DirectionA_ = 0x3F;
  vic.powerUp(line, cycle);
  updateBank();
  cpu.regs = Registers{};
  cpu.regs.a = 0x3C;
  cpu.regs.x = 0x5A;
  cpu.regs.y = 0xA5;
  cpu.regs.s = 0xF2;
  cpu.regs.p = 0x20;  // SYS leaves interrupts enabled
  cpu.regs.pc = entry;
  time_ = 0;
  ioWrites.clear();
  events.clear();
  clearCounters();
}

void C64::clearCounters() {
  std::fill(ramWrites.begin(), ramWrites.end(), 0);
  std::fill(opcodeFetches.begin(), opcodeFetches.end(), 0);
  romReads = 0;
  writesWithoutBus = 0;
}

void C64::tick() {
  vic.cycle();
  ++time_;
}

void C64::firstCycleOfStep() {
  if (!stepStarting_) return;
  stepStarting_ = false;
  previousStepLine_ = stepLine_;
  previousStepCycle_ = stepCycle_;
  stepLine_ = vic.line();
  stepCycle_ = vic.cycleInLine();
}

std::uint8_t C64::read(std::uint16_t address) {
  tick();
  while (vic.ba()) tick();  // RDY low: the read cycle waits
  firstCycleOfStep();
  return cpuRead(address);
}

std::uint8_t C64::readOpcode(std::uint16_t address) {
  const std::uint8_t opcode = read(address);
  ++opcodeFetches[address];
  return opcode;
}

void C64::write(std::uint16_t address, std::uint8_t data) {
  tick();
  if (vic.baLowCycles() > 3) ++writesWithoutBus;
  cpuWrite(address, data);
}

void C64::step() {
  const Registers before = cpu.regs;
  stepStarting_ = true;
  cpu.step();
  auto record = [&](StepEvent::Kind kind, const Registers& regs) {
    events.push_back({kind, time_, stepLine_, stepCycle_, previousStepLine_,
                      previousStepCycle_, regs});
  };
  if (cpu.lastStepWasInterrupt()) {
    record(StepEvent::Kind::Interrupt, before);
  } else if (cpu.lastOpcode() == 0x40) {
    record(StepEvent::Kind::ReturnFromInterrupt, cpu.regs);
  } else if (watched_[before.pc]) {
    record(StepEvent::Kind::Watched, before);
  }
}

bool C64::ioVisible() const {
  const int config = (port_ | ~portDirection_) & 7;
  return (config & 3) != 0 && (config & 4) != 0;
}

std::uint8_t C64::cpuRead(std::uint16_t address) {
  if (address == 0) return portDirection_;
  if (address == 1) return static_cast<std::uint8_t>((port_ & portDirection_) | (~portDirection_ & 0x17));
  const int config = (port_ | ~portDirection_) & 7;
  const bool loram = config & 1, hiram = config & 2, charen = config & 4;
  if ((address >= 0xA000 && address < 0xC000 && loram && hiram) ||
      (address >= 0xE000 && hiram) ||
      (address >= 0xD000 && address < 0xE000 && (loram || hiram) && !charen)) {
    ++romReads;
    return 0;
  }
  if (address >= 0xD000 && address < 0xE000 && ioVisible()) return readIo(address);
  return ram[address];
}

void C64::cpuWrite(std::uint16_t address, std::uint8_t data) {
  if (address == 0) {
    portDirection_ = data;
    return;
  }
  if (address == 1) {
    port_ = data;
    return;
  }
  if (address >= 0xD000 && address < 0xE000 && ioVisible()) {
    writeIo(address, data);
    return;
  }
  ram[address] = data;  // also under ROM
  ++ramWrites[address];
}

std::uint8_t C64::readIo(std::uint16_t address) {
  if (address < 0xD400) return vic.readRegister(address & 0x3F);
  if (address < 0xD800) return 0;  // SID
  if (address < 0xDC00) return colourRam_[address & 0x3FF] | 0xF0;
  if (address < 0xDD00) return (address & 0x0F) == 0x0D ? 0 : 0xFF;  // no CIA 1 interrupts
  if (address < 0xDE00) {
    switch (address & 0x0F) {
      case 0x00:
        return static_cast<std::uint8_t>((cia2PortA_ & cia2DirectionA_) | ~cia2DirectionA_);
      case 0x02:
        return cia2DirectionA_;
      case 0x0D:
        return 0;  // no CIA 2 interrupts
      default:
        return 0xFF;
    }
  }
  return 0xFF;
}

void C64::writeIo(std::uint16_t address, std::uint8_t data) {
  ioWrites.push_back({time_, vic.line(), vic.cycleInLine(), address, data});
  if (address < 0xD400) {
    vic.writeRegister(address & 0x3F, data);
  } else if (address >= 0xD800 && address < 0xDC00) {
    colourRam_[address & 0x3FF] = data & 0x0F;
  } else if (address >= 0xDD00 && address < 0xDE00) {
    if ((address & 0x0F) == 0x00) cia2PortA_ = data;
    if ((address & 0x0F) == 0x02) cia2DirectionA_ = data;
    updateBank();
  }
}

void C64::updateBank() {
  const int pins = (cia2PortA_ & cia2DirectionA_) | (~cia2DirectionA_ & 0xFF);
  vic.setBank(3 - (pins & 3));
}

}  // namespace zavru::c64model
