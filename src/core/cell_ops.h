// The cell operations of a block, run one after the other. A switch: jumping
// from each operation straight to the next one's code through a table of
// label addresses measured no faster overall.
#ifndef HEXDELTA_CORE_CELL_OPS_H_
#define HEXDELTA_CORE_CELL_OPS_H_

#include <array>
#include <cstdint>
#include <cstring>

#include "core/cell_text.h"
#include "core/decoded_program.h"

namespace hexdelta {

inline const CellText& TextOf(CellOpKind write, Cell value) {
  return write == CellOpKind::kWriteNumber ? kNumberTexts[value] : kCharTexts[value];
}

inline void PutText(const CellText& text, uint8_t*& cursor) {
  std::memcpy(cursor, text.bytes.data(), 4);
  cursor += text.size;
}

inline void AddToSpan(Cell* cells, const CellOp& op) {
  for (uint32_t i = 0; i < op.units; ++i)
    cells[i] = static_cast<Cell>(cells[i] + op.addend);
}

// The unit's bytes are made once and copied eight bytes at a time.
inline void WriteRepeat(Cell value, const CellOp& op, uint8_t*& cursor) {
  std::array<uint8_t, 8> unit{};
  const CellText& first = TextOf(op.unitFirst, value);
  std::memcpy(unit.data(), first.bytes.data(), 4);
  size_t size = first.size;
  if (op.unitSecond != CellOpKind::kAdd) {
    const CellText& second = TextOf(op.unitSecond, value);
    std::memcpy(unit.data() + size, second.bytes.data(), 4);
    size += second.size;
  }
  for (uint32_t i = 0; i < op.units; ++i) {
    std::memcpy(cursor, unit.data(), unit.size());
    cursor += size;
  }
}

// A block whose operations are all kAdd (Block::onlyAdds), the most common
// kind: no kind to dispatch on.
inline void RunAdds(Cell* here, const CellOp* op, const CellOp* end) {
  for (; op != end; ++op) {
    here[op->offset] = static_cast<Cell>(here[op->offset] + op->addend);
  }
}

// `here` is the cell at the data pointer where the block starts; `cursor`
// has room for all the block's output and eight bytes more; `bytes` is the
// byte string of the chain whose operations these are. A kWriteBytes's
// offset is no cell's, so the cell is found in each case. The cells are
// written through `here`, which the check misses.
// NOLINTNEXTLINE(readability-non-const-parameter)
inline void RunCellOps(Cell* here, const CellOp* op, const CellOp* end, uint8_t*& cursor,
                       const uint8_t* bytes = nullptr) {
  for (; op != end; ++op) {
    switch (op->kind) {
      case CellOpKind::kAdd:
        here[op->offset] = static_cast<Cell>(here[op->offset] + op->addend);
        break;
      case CellOpKind::kChange:
        here[op->offset] =
            static_cast<Cell>(here[op->offset] * op->multiplier + op->addend);
        break;
      case CellOpKind::kWriteNumber:
        PutText(kNumberTexts[here[op->offset]], cursor);
        break;
      case CellOpKind::kWriteChar:
        PutText(kCharTexts[here[op->offset]], cursor);
        break;
      case CellOpKind::kWriteRepeat:
        WriteRepeat(here[op->offset], *op, cursor);
        break;
      case CellOpKind::kAddSpan:
        AddToSpan(here + op->offset, *op);
        break;
      case CellOpKind::kWriteBytes:
        std::memcpy(cursor, bytes + op->offset, op->units);
        cursor += op->units;
        break;
    }
  }
}

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_CELL_OPS_H_
