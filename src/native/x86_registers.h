// The registers that hold the frame's fields while compiled code runs: the
// same in every chain, so that chains jump straight to each other. rax, rcx
// and rdx are free for any piece of code to use.
#ifndef HEXDELTA_NATIVE_X86_REGISTERS_H_
#define HEXDELTA_NATIVE_X86_REGISTERS_H_

#include <asmjit/x86.h>

#include <cstddef>
#include <cstdint>

namespace hexdelta {

inline constexpr asmjit::x86::Gp kFrame = asmjit::x86::rbp;
inline constexpr asmjit::x86::Gp kCells = asmjit::x86::rbx;
inline constexpr asmjit::x86::Gp kDataPointer = asmjit::x86::r12;
inline constexpr asmjit::x86::Gp kStepsLeft = asmjit::x86::r13;
inline constexpr asmjit::x86::Gp kTapeLow = asmjit::x86::r14;
inline constexpr asmjit::x86::Gp kTapeHigh = asmjit::x86::r15;
inline constexpr asmjit::x86::Gp kHaltCount = asmjit::x86::esi;
inline constexpr asmjit::x86::Gp kStack = asmjit::x86::r8;
inline constexpr asmjit::x86::Gp kStackSize = asmjit::x86::r9;
inline constexpr asmjit::x86::Gp kStackRoom = asmjit::x86::r10;
inline constexpr asmjit::x86::Gp kDeepest = asmjit::x86::r11;
inline constexpr asmjit::x86::Gp kCursor = asmjit::x86::rdi;

inline asmjit::x86::Mem FrameField(size_t offset, uint32_t size) {
  return asmjit::x86::ptr(kFrame, static_cast<int32_t>(offset), size);
}

// The cell `offset` cells from the data pointer.
inline asmjit::x86::Mem CellAt(int32_t offset) {
  return asmjit::x86::byte_ptr(kCells, kDataPointer, 0, offset);
}

}  // namespace hexdelta

#endif  // HEXDELTA_NATIVE_X86_REGISTERS_H_
