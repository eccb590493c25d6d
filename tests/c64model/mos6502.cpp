#include "mos6502.h"

namespace zavru::c64model {

// L marks an instruction's last bus cycle: the interrupt line is polled just before it, that
// is at the end of the second-to-last cycle.
#define L lastCycle();

void Mos6502::lastCycle() { interruptPending_ = bus_.irqAsserted() && !(regs.p & I); }

void Mos6502::setNZ(std::uint8_t value) {
  regs.p = static_cast<std::uint8_t>((regs.p & ~(N | Z)) | (value & N) | (value == 0 ? Z : 0));
}

void Mos6502::setFlag(std::uint8_t flag, bool on) {
L idle();
  regs.p = static_cast<std::uint8_t>(on ? (regs.p | flag) : (regs.p & ~flag));
}

// ---- operations ----

std::uint8_t Mos6502::load(std::uint8_t, std::uint8_t data) {
  setNZ(data);
  return data;
}

std::uint8_t Mos6502::orA(std::uint8_t target, std::uint8_t data) {
  setNZ(target | data);
  return target | data;
}

std::uint8_t Mos6502::andA(std::uint8_t target, std::uint8_t data) {
  setNZ(target & data);
  return target & data;
}

std::uint8_t Mos6502::compare(std::uint8_t target, std::uint8_t data) {
  setNZ(static_cast<std::uint8_t>(target - data));
  regs.p = static_cast<std::uint8_t>(target >= data ? (regs.p | C) : (regs.p & ~C));
  return target;
}

std::uint8_t Mos6502::bitTest(std::uint8_t target, std::uint8_t data) {
  regs.p = static_cast<std::uint8_t>((regs.p & ~(N | V | Z)) | (data & (N | V)) |
                                     ((target & data) == 0 ? Z : 0));
  return target;
}

std::uint8_t Mos6502::increment(std::uint8_t, std::uint8_t data) {
  setNZ(static_cast<std::uint8_t>(data + 1));
  return static_cast<std::uint8_t>(data + 1);
}

std::uint8_t Mos6502::decrement(std::uint8_t, std::uint8_t data) {
  setNZ(static_cast<std::uint8_t>(data - 1));
  return static_cast<std::uint8_t>(data - 1);
}

// Decimal mode is not modelled: an ADC with D set jams the CPU, so no test can pass on it.
std::uint8_t Mos6502::addWithCarry(std::uint8_t target, std::uint8_t data) {
  if (regs.p & D) jammed_ = true;
  const unsigned sum = target + data + (regs.p & C ? 1u : 0u);
  const auto result = static_cast<std::uint8_t>(sum);
  const bool overflow = (~(target ^ data) & (target ^ result) & 0x80) != 0;
  regs.p = static_cast<std::uint8_t>((regs.p & ~(C | V)) | (sum > 0xFF ? C : 0) | (overflow ? V : 0));
  setNZ(result);
  return result;
}

std::uint8_t Mos6502::shiftLeft(std::uint8_t, std::uint8_t data) {
  regs.p = static_cast<std::uint8_t>((data & 0x80) ? (regs.p | C) : (regs.p & ~C));
  setNZ(static_cast<std::uint8_t>(data << 1));
  return static_cast<std::uint8_t>(data << 1);
}

// ---- addressing modes, one line per bus cycle after the opcode fetch ----

void Mos6502::immediate(Alu alu, std::uint8_t& target) {
L target = (this->*alu)(target, operand());
}

void Mos6502::zeroPageRead(Alu alu, std::uint8_t& target) {
  std::uint8_t zeroPage = operand();
L target = (this->*alu)(target, bus_.read(zeroPage));
}

void Mos6502::zeroPageWrite(std::uint8_t data) {
  std::uint8_t zeroPage = operand();
L bus_.write(zeroPage, data);
}

void Mos6502::absoluteRead(Alu alu, std::uint8_t& target) {
  std::uint16_t absolute = operand();
  absolute |= static_cast<std::uint16_t>(operand() << 8);
L target = (this->*alu)(target, bus_.read(absolute));
}

void Mos6502::absoluteRead(Alu alu, std::uint8_t& target, std::uint8_t index) {
  std::uint16_t absolute = operand();
  absolute |= static_cast<std::uint16_t>(operand() << 8);
  const auto effective = static_cast<std::uint16_t>(absolute + index);
  if ((effective ^ absolute) & 0xFF00) {
    // Page crossed: the first read goes to the unfixed address in the old page.
    bus_.read(static_cast<std::uint16_t>((absolute & 0xFF00) | (effective & 0x00FF)));
  }
L target = (this->*alu)(target, bus_.read(effective));
}

void Mos6502::absoluteWrite(std::uint8_t data) {
  std::uint16_t absolute = operand();
  absolute |= static_cast<std::uint16_t>(operand() << 8);
L bus_.write(absolute, data);
}

void Mos6502::absoluteWrite(std::uint8_t data, std::uint8_t index) {
  std::uint16_t absolute = operand();
  absolute |= static_cast<std::uint16_t>(operand() << 8);
  const auto effective = static_cast<std::uint16_t>(absolute + index);
  bus_.read(static_cast<std::uint16_t>((absolute & 0xFF00) | (effective & 0x00FF)));
L bus_.write(effective, data);
}

void Mos6502::absoluteModify(Alu alu) {
  std::uint16_t absolute = operand();
  absolute |= static_cast<std::uint16_t>(operand() << 8);
  std::uint8_t data = bus_.read(absolute);
  bus_.write(absolute, data);  // the unmodified value is written back first
  std::uint8_t unused = 0;
L bus_.write(absolute, (this->*alu)(unused, data));
}

void Mos6502::implied(Alu alu, std::uint8_t& target) {
L idle();
  target = (this->*alu)(target, target);
}

void Mos6502::transfer(std::uint8_t source, std::uint8_t& target, bool flags) {
L idle();
  target = source;
  if (flags) setNZ(target);
}

void Mos6502::noOperation() {
L idle();
}

void Mos6502::branch(bool take) {
  // Polled before the operand fetch, as in any two-cycle instruction. A taken branch that
  // stays in its page does not poll again: an interrupt raised during its second cycle waits
  // until after the next instruction.
  lastCycle();
  const auto displacement = static_cast<std::int8_t>(operand());
  if (!take) return;
  const auto target = static_cast<std::uint16_t>(regs.pc + displacement);
  idle();
  if ((target ^ regs.pc) & 0xFF00) {
L   bus_.read(static_cast<std::uint16_t>((regs.pc & 0xFF00) | (target & 0x00FF)));
  }
  regs.pc = target;
}

void Mos6502::jumpAbsolute() {
  std::uint16_t absolute = operand();
L absolute |= static_cast<std::uint16_t>(operand() << 8);
  regs.pc = absolute;
}

void Mos6502::callAbsolute() {
  std::uint16_t absolute = operand();
  bus_.read(static_cast<std::uint16_t>(0x0100 | regs.s));  // internal: stack pointer on the bus
  push(static_cast<std::uint8_t>(regs.pc >> 8));           // PC points at the high byte
  push(static_cast<std::uint8_t>(regs.pc));
L absolute |= static_cast<std::uint16_t>(operand() << 8);
  regs.pc = absolute;
}

void Mos6502::returnSubroutine() {
  idle();
  bus_.read(static_cast<std::uint16_t>(0x0100 | regs.s));
  std::uint16_t pc = pull();
  pc |= static_cast<std::uint16_t>(pull() << 8);
  regs.pc = pc;
L idle();
  regs.pc++;
}

void Mos6502::pushStatus() {
  idle();
L push(static_cast<std::uint8_t>(regs.p | B | 0x20));
}

// Like SEI and CLI, a change of I takes effect after the next instruction: the poll comes
// before the pull.
void Mos6502::pullStatus() {
  idle();
  bus_.read(static_cast<std::uint16_t>(0x0100 | regs.s));
L regs.p = static_cast<std::uint8_t>((pull() & ~B) | 0x20);
}

void Mos6502::returnInterrupt() {
  idle();
  bus_.read(static_cast<std::uint16_t>(0x0100 | regs.s));
  regs.p = static_cast<std::uint8_t>((pull() & ~B) | 0x20);
  std::uint16_t pc = pull();
L pc |= static_cast<std::uint16_t>(pull() << 8);
  regs.pc = pc;
}

// The IRQ sequence: the fetched opcode is discarded, PC and P go to the stack, I is set and
// the vector at $FFFE is read.
void Mos6502::interrupt() {
  bus_.read(regs.pc);
  bus_.read(regs.pc);
  push(static_cast<std::uint8_t>(regs.pc >> 8));
  push(static_cast<std::uint8_t>(regs.pc));
  push(static_cast<std::uint8_t>((regs.p & ~B) | 0x20));
  regs.p |= I;
  std::uint16_t pc = bus_.read(0xFFFE);
  pc |= static_cast<std::uint16_t>(bus_.read(0xFFFF) << 8);
  regs.pc = pc;
}

void Mos6502::step() {
  if (jammed_) return;
  if (interruptPending_) {
    interruptPending_ = false;
    lastWasInterrupt_ = true;
    interrupt();
    return;
  }
  lastWasInterrupt_ = false;
  const std::uint8_t opcode = bus_.readOpcode(regs.pc++);
  lastOpcode_ = opcode;
  switch (opcode) {
    case 0x09: return immediate(&Mos6502::orA, regs.a);
    case 0x18: return setFlag(C, false);
    case 0x0E: return absoluteModify(&Mos6502::shiftLeft);
    case 0x08: return pushStatus();
    case 0x20: return callAbsolute();
    case 0x28: return pullStatus();
    case 0x30: return branch(regs.p & N);
    case 0x24: return zeroPageRead(&Mos6502::bitTest, regs.a);
    case 0x29: return immediate(&Mos6502::andA, regs.a);
    case 0x2C: return absoluteRead(&Mos6502::bitTest, regs.a);
    case 0x40: return returnInterrupt();
    case 0x4C: return jumpAbsolute();
    case 0x58: return setFlag(I, false);
    case 0x60: return returnSubroutine();
    case 0x69: return immediate(&Mos6502::addWithCarry, regs.a);
    case 0x78: return setFlag(I, true);
    case 0x84: return zeroPageWrite(regs.y);
    case 0x85: return zeroPageWrite(regs.a);
    case 0x86: return zeroPageWrite(regs.x);
    case 0x88: return implied(&Mos6502::decrement, regs.y);
    case 0x8C: return absoluteWrite(regs.y);
    case 0x8D: return absoluteWrite(regs.a);
    case 0x8E: return absoluteWrite(regs.x);
    case 0x8F: return absoluteWrite(regs.a & regs.x);  // SAX: A AND X, flags unchanged
    case 0x90: return branch(!(regs.p & C));
    case 0x99: return absoluteWrite(regs.a, regs.y);
    case 0x9A: return transfer(regs.x, regs.s, false);
    case 0x9D: return absoluteWrite(regs.a, regs.x);
    case 0xA0: return immediate(&Mos6502::load, regs.y);
    case 0xA2: return immediate(&Mos6502::load, regs.x);
    case 0xA9: return immediate(&Mos6502::load, regs.a);
    case 0xAC: return absoluteRead(&Mos6502::load, regs.y);
    case 0xAD: return absoluteRead(&Mos6502::load, regs.a);
    case 0xAE: return absoluteRead(&Mos6502::load, regs.x);
    case 0xB0: return branch(regs.p & C);
    case 0xB9: return absoluteRead(&Mos6502::load, regs.a, regs.y);
    case 0xBA: return transfer(regs.s, regs.x, true);
    case 0xBD: return absoluteRead(&Mos6502::load, regs.a, regs.x);
    case 0xC0: return immediate(&Mos6502::compare, regs.y);
    case 0xC8: return implied(&Mos6502::increment, regs.y);
    case 0xC9: return immediate(&Mos6502::compare, regs.a);
    case 0xCA: return implied(&Mos6502::decrement, regs.x);
    case 0xCD: return absoluteRead(&Mos6502::compare, regs.a);
    case 0xCE: return absoluteModify(&Mos6502::decrement);
    case 0xD0: return branch(!(regs.p & Z));
    case 0xE0: return immediate(&Mos6502::compare, regs.x);
    case 0xE8: return implied(&Mos6502::increment, regs.x);
    case 0xEA: return noOperation();
    case 0xEE: return absoluteModify(&Mos6502::increment);
    case 0xF0: return branch(regs.p & Z);
    default:
      jammed_ = true;
      jamOpcode_ = opcode;
      regs.pc--;
      return;
  }
}

#undef L

}  // namespace zavru::c64model
