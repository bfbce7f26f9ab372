#include "console/signals.h"
#include "console/write_all.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace hexdelta {
namespace {

constexpr int kTerminatingSignals[] = {SIGTERM, SIGINT,  SIGHUP,
                                       SIGQUIT, SIGXCPU, SIGXFSZ};

std::atomic<Console*> handledConsole{nullptr};

void SetDisposition(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

void OnTerminatingSignal(int signal) {
  Console* const console = handledConsole.load(std::memory_order_acquire);
  if (console == nullptr) return;
  SignalView& view = console->signalView;
  if (view.sending.load(std::memory_order_seq_cst) != 0) {
    // Only the interrupted send knows how many of its bytes went out.
    int none = 0;
    view.pendingSignal.compare_exchange_strong(none, signal);
    return;
  }
  EndBySignal(*console, signal, nullptr, 0);
}

}  // namespace

void EndOnTerminatingSignals(Console& console) {
  handledConsole.store(&console, std::memory_order_release);
  struct sigaction action {};
  action.sa_handler = OnTerminatingSignal;
  // One end at a time; and no SA_RESTART, so that a write blocked on a full
  // pipe returns and its send can end the process.
  sigemptyset(&action.sa_mask);
  for (const int signal : kTerminatingSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kTerminatingSignals) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal, &action, nullptr);
  }
}

void EndBySignal(Console& console, int signal, const uint8_t* rest, size_t restSize) {
  // One end only: more signals (`timeout` sends its signal to the process and
  // then to its group) wait until it is done; a file size limit that the last
  // writes meet only makes them fail.
  sigset_t mask;
  sigemptyset(&mask);
  for (const int s : kTerminatingSignals) sigaddset(&mask, s);
  ::sigprocmask(SIG_BLOCK, &mask, nullptr);
  SetDisposition(SIGXFSZ, SIG_IGN);
  SignalView& view = console.signalView;
  const int64_t lineEnd = view.inputLineEnd.load(std::memory_order_acquire);
  if (lineEnd >= 0) ::lseek(console.inputFd, lineEnd, SEEK_SET);
  const uint64_t unsent = view.unsent.load(std::memory_order_acquire);
  // Each write goes as far as it can: a failure here has no one left to
  // report to.
  WriteAll(console.outputFd, rest, restSize);
  WriteAll(console.outputFd, console.output.get(), unsent & 0xFFFFFFFFU);
  WriteAll(console.outputFd, view.attached.load(std::memory_order_acquire), unsent >> 32);
  const HeldOutput* const held = view.held.load(std::memory_order_acquire);
  if (held != nullptr) {
    const size_t size = held->unsent.load(std::memory_order_acquire);
    WriteAll(held->fd, held->bytes.load(std::memory_order_relaxed), size);
  }
  SetDisposition(signal, SIG_DFL);
  ::raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + signal);  // not reached: each of these signals ends a process
}

}  // namespace hexdelta
