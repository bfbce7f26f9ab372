/*
 * Registers the run-time benchmarks before Google Benchmark reads its flags, since only registered
 * ones can be selected and run.
 */
#include <benchmark/benchmark.h>

#include "micro_benches.h"

int main(int argc, char** argv) {
  hexdelta::RegisterStepLoopBenchmarks();
  hexdelta::RegisterLoaderBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
