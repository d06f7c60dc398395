// Cost of wrapping table cells with the best breaks. Many short words
// before one huge word keep every suffix from fitting, the worst case for
// the search; ordinary prose wrapped at the usual width is the common one.
// Both must stay near-linear however many words a reply carries. The
// argument is the number of words.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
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

// Words of 1 to 12 letters, in a fixed pseudo-random order.
std::string Prose(std::int64_t words) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> width(1, 12);
  std::string text;
  for (std::int64_t k = 0; k < words; ++k) {
    text.append(static_cast<std::size_t>(width(random)), 'w');
    text += ' ';
  }
  return text;
}

void BM_Wrap(benchmark::State& state, std::string (*cell)(std::int64_t)) {
  const std::string text = cell(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(table::WrapCell(text));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_Wrap, HostileCell, &HostileCell)
    ->Arg(500)
    ->Arg(20000)
    ->Arg(200000);
BENCHMARK_CAPTURE(BM_Wrap, Prose, &Prose)->Arg(500)->Arg(20000)->Arg(200000);

}  // namespace

BENCHMARK_MAIN();
