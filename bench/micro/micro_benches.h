// Benchmarks whose inputs are found at run time, registered from main.
#ifndef HEXDELTA_BENCH_MICRO_MICRO_BENCHES_H_
#define HEXDELTA_BENCH_MICRO_MICRO_BENCHES_H_

namespace hexdelta {

void RegisterStepLoopBenchmarks();
void RegisterLoaderBenchmarks();

}  // namespace hexdelta

#endif  // HEXDELTA_BENCH_MICRO_MICRO_BENCHES_H_
