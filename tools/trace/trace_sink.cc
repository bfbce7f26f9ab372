/*
 * Collects trace text in a buffer and sends it when the next text would not fit or on a flush. The
 * held record describes the pending bytes to the signal end, so stores to it follow a strict
 * order.
 */
#include "trace/trace_sink.h"

#include <cstring>

namespace hexdelta {
namespace {

constexpr size_t kTraceBuffer = size_t{1} << 16;

}  // namespace

TraceSink& ProcessTraceSink() {
  static TraceSink sink;
  return sink;
}

void OpenTraceSink(Console& console, int fd, TraceSink& sink) {
  sink.console = &console;
  sink.buffer.reset(new uint8_t[kTraceBuffer]);
  sink.held.fd = fd;
  sink.held.bytes.store(sink.buffer.get(), std::memory_order_relaxed);
  // Published last, with release order, so whoever sees the record also sees its descriptor and
  // buffer.
  console.signalView.held.store(&sink.held, std::memory_order_release);
}

void EmitTrace(TraceSink& sink, const std::string& text) {
  if (sink.size + text.size() > kTraceBuffer) FlushTrace(sink);
  if (sink.failed) return;
  const auto* const bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (text.size() >= kTraceBuffer) {
    // As large as the buffer (a whole tape at a breakpoint): held where it is.
    sink.held.bytes.store(bytes, std::memory_order_relaxed);
    sink.held.unsent.store(text.size(), std::memory_order_release);
    sink.failed = !SendHeldOutput(*sink.console, sink.held);
    // The text belongs to the caller, so the record must not keep pointing at it.
    sink.held.bytes.store(sink.buffer.get(), std::memory_order_relaxed);
    return;
  }
  std::memcpy(sink.buffer.get() + sink.size, bytes, text.size());
  sink.size += text.size();
  // Raised only after the copy, so the count never covers unwritten bytes.
  sink.held.unsent.store(sink.size, std::memory_order_release);
}

void FlushTrace(TraceSink& sink) {
  if (sink.size == 0 || sink.failed) return;
  sink.size = 0;
  sink.failed = !SendHeldOutput(*sink.console, sink.held);
}

}  // namespace hexdelta
