#include "core/tape_storage.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#define HEXDELTA_MAPPED_TAPE 1
#endif

namespace hexdelta {
namespace {

// Far beyond any memory, and small enough that sizes never overflow.
constexpr int64_t kMaxCells = int64_t{1} << 50;

#ifdef HEXDELTA_MAPPED_TAPE
// Address space reserved for a large tape, address 0 in its middle. Only
// the storage in use is readable and writable, and only the pages a
// program touched take memory, so the tape grows at either end in place:
// no cell is ever copied or moved again.
constexpr int64_t kReservedBytes = int64_t{1} << 40;

int64_t PageSize() {
  static const int64_t page =
      ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
  return page;
}

int64_t RoundUpToPage(int64_t bytes) {
  const int64_t page = PageSize();
  return (bytes + page - 1) / page * page;
}

bool MakeWritable(Cell* start, int64_t bytes) {
  return bytes == 0 ||
         ::mprotect(start, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE) == 0;
}

// Moves small storage into a fresh reservation; false when none can be had
// (an address-space limit), and the caller goes on with copied storage.
bool MoveToReservation(MachineState& m, int64_t newBelow, int64_t newAbove) {
  void* p = ::mmap(nullptr, static_cast<size_t>(kReservedBytes), PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  const int64_t below = RoundUpToPage(newBelow);
  const int64_t above = RoundUpToPage(newAbove);
  Cell* const middle = static_cast<Cell*>(p) + kReservedBytes / 2;
  if (!MakeWritable(middle - below, below + above)) {
    ::munmap(p, static_cast<size_t>(kReservedBytes));
    throw std::bad_alloc();
  }
  Cell* const cells = middle - below;
  if (m.tape) {
    std::memcpy(cells + below - m.tapeOffset, m.tape.get() + m.tapeBase - m.tapeOffset,
                static_cast<size_t>(TapeSize(m)));
  }
  m.tape.reset(cells);
  m.tape.get_deleter().mappedBytes = static_cast<size_t>(kReservedBytes);
  m.tape.get_deleter().mappedOffset = static_cast<size_t>(kReservedBytes / 2 - below);
  m.tapeBase = below;
  m.tapeCapacity = below + above;
  return true;
}

// Opens more of the reservation at either end.
void GrowInReservation(MachineState& m, int64_t newBelow, int64_t newAbove) {
  FreeDeleter& range = m.tape.get_deleter();
  const int64_t addBelow =
      newBelow > m.tapeBase ? RoundUpToPage(newBelow - m.tapeBase) : 0;
  const int64_t above = m.tapeCapacity - m.tapeBase;
  const int64_t addAbove = newAbove > above ? RoundUpToPage(newAbove - above) : 0;
  const auto offset = static_cast<int64_t>(range.mappedOffset);
  if (addBelow > offset ||
      offset + m.tapeCapacity + addAbove > static_cast<int64_t>(range.mappedBytes)) {
    throw std::bad_alloc();
  }
  Cell* const cells = m.tape.get();
  if (!MakeWritable(cells - addBelow, addBelow) ||
      !MakeWritable(cells + m.tapeCapacity, addAbove)) {
    throw std::bad_alloc();
  }
  // The same reservation, seen from its new first cell.
  m.tape.release();
  m.tape.reset(cells - addBelow);
  range.mappedOffset = static_cast<size_t>(offset - addBelow);
  m.tapeBase += addBelow;
  m.tapeCapacity += addBelow + addAbove;
}
#endif

// Copies the held cells into fresh storage of `newBelow` + `newAbove` cells.
void MoveToNewStorage(MachineState& m, int64_t newBelow, int64_t newAbove) {
  const int64_t capacity = newBelow + newAbove;
#ifdef HEXDELTA_MAPPED_TAPE
  if (capacity >= kMappedTapeFrom && MoveToReservation(m, newBelow, newAbove)) return;
#endif
  if (static_cast<uint64_t>(capacity) > SIZE_MAX) throw std::bad_alloc();
  auto* cells = static_cast<Cell*>(std::calloc(static_cast<size_t>(capacity), 1));
  if (cells == nullptr) throw std::bad_alloc();
  if (m.tape) {
    std::memcpy(cells + newBelow - m.tapeOffset, m.tape.get() + m.tapeBase - m.tapeOffset,
                static_cast<size_t>(TapeSize(m)));
  }
  m.tape.reset(cells);
  m.tape.get_deleter() = FreeDeleter();
  m.tapeBase = newBelow;
  m.tapeCapacity = capacity;
}

}  // namespace

void FreeDeleter::operator()(void* p) const {
#ifdef HEXDELTA_MAPPED_TAPE
  if (mappedBytes != 0) {
    ::munmap(static_cast<Cell*>(p) - mappedOffset, mappedBytes);
    return;
  }
#endif
  std::free(p);
}

void ReserveTape(MachineState& m, int64_t below, int64_t end) {
  const int64_t capacityBelow = m.tapeBase;
  const int64_t capacityAbove = m.tapeCapacity - m.tapeBase;
  if (below <= capacityBelow && end <= capacityAbove) return;
  if (below > kMaxCells || end > kMaxCells) throw std::bad_alloc();
  // Headroom as large as the held span at the end that grows keeps growth
  // one cell at a time amortised O(1) at either end.
  const int64_t held = below + end;
  const int64_t newBelow = below > capacityBelow ? below + held : capacityBelow;
  const int64_t newAbove = end > capacityAbove ? end + held : capacityAbove;
#ifdef HEXDELTA_MAPPED_TAPE
  if (m.tape && m.tape.get_deleter().mappedBytes != 0) {
    GrowInReservation(m, newBelow, newAbove);
    return;
  }
#endif
  MoveToNewStorage(m, newBelow, newAbove);
}

}  // namespace hexdelta
