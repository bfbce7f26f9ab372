// Programs and states for the step and run tests.
#ifndef HEXDELTA_TESTS_MACHINE_TEST_UTIL_H_
#define HEXDELTA_TESTS_MACHINE_TEST_UTIL_H_

#include <string_view>

#include "core/machine.h"
#include "driver/driver.h"

namespace hexdelta {

// A program from hex digits, exactly as the loader would decode them.
inline ProgramCode ProgramFromDigits(std::string_view digits) {
  return LoadSourceFromMemory(digits);
}

inline MachineState FreshMachine() {
  MachineState m;
  CreateTape(m);
  return m;
}

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_MACHINE_TEST_UTIL_H_
