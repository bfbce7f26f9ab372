#include <algorithm>

#include "core/breakpoints.h"
#include "core/machine.h"

namespace hexdelta {
namespace {

// A zero cell starts a skip and pushes nothing; otherwise the bracket's own position is pushed for
// a closing bracket to pop.
void OpenBracket(MachineState& m, int64_t position) {
  if (ReadCell(m, m.dataPointer) == 0) {
    m.skipDepth = 1;
  } else {
    PushPosition(m, position);
  }
}

// Skip depth is a wrapping 32-bit counter: a skip may meet any number of
// opening brackets before it ends.
void AddToSkipDepth(MachineState& m, int32_t delta) {
  // Unsigned addition wraps where signed overflow would be undefined: 2147483647 + 1 becomes
  // -2147483648.
  m.skipDepth = static_cast<int32_t>(static_cast<uint32_t>(m.skipDepth) +
                                     static_cast<uint32_t>(delta));
}

}  // namespace

bool HaltMarkAt(const ProgramCode& program, int64_t target, int32_t previous) {
  // Before the first nibble (after "{" near the start) there is none.
  if (target < 0 || target >= static_cast<int64_t>(program.code.size())) return false;
  return DecodeOpcode(program.code[static_cast<size_t>(target)], previous) ==
         static_cast<int32_t>(Opcode::kHalt);
}

int64_t Step(MachineState& m, const ProgramCode& program, int64_t position,
             Console& console) {
  position = WrapPosition(position, program.codeLength);
  const int32_t nibble = program.code[static_cast<size_t>(position)];
  const int32_t opcode = DecodeOpcode(nibble, m.previousNibble);

  // While skipping, only brackets count, so jumps and reversals have no effect. A nested opening
  // bracket raises the depth from 1 to 2, and two closing ones bring it to 0.
  if (m.skipDepth != 0) {
    if (IsOpeningBracket(opcode, m.direction)) {
      AddToSkipDepth(m, 1);
    } else if (IsClosingBracket(opcode, m.direction)) {
      AddToSkipDepth(m, -1);
    }
  } else {
    switch (static_cast<Opcode>(opcode)) {
      case Opcode::kLeft:
        --m.dataPointer;
        break;
      case Opcode::kRight:
        ++m.dataPointer;
        break;
      case Opcode::kIncrement:
        WriteCell(m, m.dataPointer, static_cast<Cell>(ReadCell(m, m.dataPointer) + 1));
        break;
      case Opcode::kDecrement:
        WriteCell(m, m.dataPointer, static_cast<Cell>(ReadCell(m, m.dataPointer) - 1));
        break;
      case Opcode::kRead: {
        const Text line = PromptLine(console, Text());
        WriteCell(m, m.dataPointer, static_cast<Cell>(ParseInt(line)));
        break;
      }
      case Opcode::kWriteNumber:
        WriteText(console, FormatInt(ReadCell(m, m.dataPointer)));
        break;
      case Opcode::kWriteChar:
        WriteText(console, CharFromCode(ReadCell(m, m.dataPointer)));
        break;
      case Opcode::kBracketA:
      case Opcode::kBracketAAlt:
      case Opcode::kBracketB:
      case Opcode::kBracketBAlt:
        if (IsOpeningBracket(opcode, m.direction)) {
          OpenBracket(m, position);
        } else {
          // RunOneStep moves on from the popped position, so the opening bracket there is not
          // executed again.
          position = PopPosition(m);
        }
        break;
      case Opcode::kDouble:
        WriteCell(m, m.dataPointer,
                  static_cast<Cell>(RotateLeft32(ReadCell(m, m.dataPointer))));
        break;
      case Opcode::kJumpForward:
        // RunOneStep still adds its own place: going forward, a jump from 3 is tested for a halt
        // mark at 11 and continues at 12.
        position += 8;
        break;
      case Opcode::kJumpBackward:
        position -= 8;
        break;
      case Opcode::kReverse:
        m.direction = m.direction == 0 ? 1 : 0;
        break;
      case Opcode::kHalt:
        ++m.haltCount;
        break;
    }
  }

  // This needs the unwrapped position and the old previousNibble. If the position has not moved,
  // it decodes the same pair as above, so an opcode other than 15 clears the count. After a
  // previous nibble of 0, the nibbles 15 and 0 both decode to 15 and end the run.
  if (!HaltMarkAt(program, position, m.previousNibble)) m.haltCount = 0;
  if (m.haltCount >= 2) return -1;
  position = WrapPosition(position, program.codeLength);
  m.previousNibble = nibble;
  return position;
}

bool RunOneStep(MachineState& m, const ProgramCode& program, Console& console,
                RunResult& result) {
  m.position = Step(m, program, m.position, console);
  ++result.steps;
  result.deepestLoopStack = std::max(result.deepestLoopStack, m.loopStack.size());
  // Test before moving: Step's other results are wrapped, but the move below may itself leave -1
  // or codeLength for the next Step to wrap.
  if (m.position < 0) {
    result.halted = true;
    return false;
  }
  m.position += DirectionStep(m.direction);
  return true;
}

bool NextStepReads(const MachineState& m, const ProgramCode& program) {
  if (m.skipDepth != 0) return false;
  const int64_t position = WrapPosition(m.position, program.codeLength);
  return DecodeOpcode(program.code[static_cast<size_t>(position)], m.previousNibble) ==
         static_cast<int32_t>(Opcode::kRead);
}

RunResult RunPlain(MachineState& m, const ProgramCode& program, Console& console,
                   uint64_t maxSteps) {
  return RunPlain(m, program, console, RunLimits{maxSteps, {}});
}

RunResult RunPlain(MachineState& m, const ProgramCode& program, Console& console,
                   const RunLimits& limits) {
  RunResult result;
  result.deepestLoopStack = m.loopStack.size();
  if (program.codeLength == 0) {
    result.halted = true;
    return result;
  }
  const std::vector<bool> marks = BreakpointMarks(limits.breakpoints, program.codeLength);
  // The cap is tested first, so a run that spends its last step just before a breakpoint leaves
  // atBreakpoint false.
  while (limits.maxSteps == 0 || result.steps != limits.maxSteps) {
    if (result.steps != 0 &&
        IsBreakpoint(marks, WrapPosition(m.position, program.codeLength))) {
      result.atBreakpoint = true;
      break;
    }
    if (!RunOneStep(m, program, console, result)) break;
  }
  return result;
}

}  // namespace hexdelta
