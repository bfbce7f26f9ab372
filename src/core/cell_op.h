// A block's change of one cell or write of it, at an offset from the data
// pointer where the block (or the chain it lies in) starts.
#ifndef HEXDELTA_CORE_CELL_OP_H_
#define HEXDELTA_CORE_CELL_OP_H_

#include <cstdint>

namespace hexdelta {

enum class CellOpKind : uint8_t {
  kAdd,          // cell = cell + addend, modulo 256
  kChange,       // cell = cell * multiplier + addend, modulo 256
  kWriteNumber,  // "."
  kWriteChar,    // ":"
  kWriteRepeat,  // `units` times the unit of one or two writes of the cell
  kAddSpan,      // the `units` cells from the offset on: cell + addend
  // A chain's only (known_rewrites.h): the `units` bytes of the chain's
  // byte string from index `offset` on, written as they stand.
  kWriteBytes,
};

struct CellOp {
  int32_t offset;  // from the data pointer at the block's start
  CellOpKind kind;
  uint8_t multiplier = 1;
  uint8_t addend = 0;
  // kWriteRepeat: the unit's writes (kWriteNumber or kWriteChar; the second
  // is kAdd when the unit has one write).
  CellOpKind unitFirst = CellOpKind::kAdd;
  CellOpKind unitSecond = CellOpKind::kAdd;
  uint16_t units = 0;
};

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_CELL_OP_H_
