// Cost of wrapping hostile table cells: many short words before one huge
// word keep every suffix from fitting, the worst case for the best breaks.
// The argument is the number of short words; up to 499 (500 words with the
// huge one) the best breaks run, beyond that greedy filling, which must stay
// linear however many words a reply carries.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/table/wrap.hpp"

namespace {

std::string HostileCell(std::int64_t words) {
  std::string text;
  for (std::int64_t k = 0; k < words; ++k) {
    text += "a ";
  }
  return text + std::string(300000, 'x');
}

void BM_WrapHostileCell(benchmark::State& state) {
  const std::string text = HostileCell(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(table::WrapCell(text));
  }
}
BENCHMARK(BM_WrapHostileCell)->Arg(499)->Arg(500)->Arg(20000)->Arg(200000);

}  // namespace

BENCHMARK_MAIN();
