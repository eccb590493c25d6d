#pragma once
// A 6502 written as its bus cycles: every instruction is the list of its reads and writes in
// the order the real CPU makes them, one bus call per cycle, so the cycle in which a store
// lands can be read off the code. The interrupt line is polled where the real CPU polls it:
// before the last cycle of an instruction (a taken branch that stays in its page polls only
// before its second cycle).
//
// Only the instructions the viewer uses are implemented; any other opcode jams the CPU.
#include <cstdint>

namespace zavru::c64model {

// One bus cycle per call. The bus runs the rest of the machine for that cycle, and may hold
// a read back while the VIC-II owns the bus.
class CpuBus {
 public:
  virtual ~CpuBus() = default;
  virtual std::uint8_t read(std::uint16_t address) = 0;
  virtual std::uint8_t readOpcode(std::uint16_t address) = 0;  // cycle 1 of an instruction
  virtual void write(std::uint16_t address, std::uint8_t data) = 0;
  // The IRQ line as the cycles so far have left it (true = asserted).
  virtual bool irqAsserted() const = 0;
};

struct Registers {
  std::uint8_t a = 0;
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t s = 0xFF;
  std::uint8_t p = 0x24;  // N V 1 B D I Z C
  std::uint16_t pc = 0;
};

class Mos6502 {
 public:
  explicit Mos6502(CpuBus& bus) : bus_(bus) {}

  // Runs one instruction, or the interrupt sequence if the previous instruction's poll found
  // the IRQ line asserted with I clear.
  void step();

  Registers regs;
  bool jammed() const { return jammed_; }
  std::uint8_t jamOpcode() const { return jamOpcode_; }
  // What the last step was: the interrupt sequence, or the instruction with this opcode.
  bool lastStepWasInterrupt() const { return lastWasInterrupt_; }
  std::uint8_t lastOpcode() const { return lastOpcode_; }

 private:
  static constexpr std::uint8_t C = 0x01, Z = 0x02, I = 0x04, D = 0x08, B = 0x10, V = 0x40,
                                N = 0x80;
  using Alu = std::uint8_t (Mos6502::*)(std::uint8_t target, std::uint8_t data);

  // Bus cycles.
  std::uint8_t operand() { return bus_.read(regs.pc++); }
  void idle() { bus_.read(regs.pc); }
  std::uint8_t pull() { return bus_.read(static_cast<std::uint16_t>(0x0100 | ++regs.s)); }
  void push(std::uint8_t data) { bus_.write(static_cast<std::uint16_t>(0x0100 | regs.s--), data); }
  void lastCycle();  // polls the interrupt line; called before an instruction's last cycle

  void interrupt();

  // Addressing modes.
  void immediate(Alu alu, std::uint8_t& target);
  void zeroPageRead(Alu alu, std::uint8_t& target);
  void zeroPageWrite(std::uint8_t data);
  void absoluteRead(Alu alu, std::uint8_t& target);
  void absoluteRead(Alu alu, std::uint8_t& target, std::uint8_t index);
  void absoluteWrite(std::uint8_t data);
  void absoluteWrite(std::uint8_t data, std::uint8_t index);
  void absoluteModify(Alu alu);
  void implied(Alu alu, std::uint8_t& target);
  void transfer(std::uint8_t source, std::uint8_t& target, bool flags);
  void setFlag(std::uint8_t flag, bool on);
  void branch(bool take);
  void jumpAbsolute();
  void callAbsolute();
  void returnSubroutine();
  void returnInterrupt();
  void pushStatus();
  void pullStatus();
  void noOperation();

  // Operations: each returns the new value of its target.
  std::uint8_t load(std::uint8_t target, std::uint8_t data);
  std::uint8_t orA(std::uint8_t target, std::uint8_t data);
  std::uint8_t andA(std::uint8_t target, std::uint8_t data);
  std::uint8_t compare(std::uint8_t target, std::uint8_t data);
  std::uint8_t bitTest(std::uint8_t target, std::uint8_t data);
  std::uint8_t increment(std::uint8_t target, std::uint8_t data);
  std::uint8_t decrement(std::uint8_t target, std::uint8_t data);
  std::uint8_t shiftLeft(std::uint8_t target, std::uint8_t data);
  std::uint8_t addWithCarry(std::uint8_t target, std::uint8_t data);  // binary mode only
  void setNZ(std::uint8_t value);

  CpuBus& bus_;
  bool interruptPending_ = false;
  bool jammed_ = false;
  std::uint8_t jamOpcode_ = 0;
  bool lastWasInterrupt_ = false;
  std::uint8_t lastOpcode_ = 0;
};

}  // namespace zavru::c64model
