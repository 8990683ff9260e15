#include <benchmark/benchmark.h>

#include <thread>

#include "quarn_platform/channel.hpp"

namespace ch = quarn_platform::channel;

// Render results cross this channel once per tile; its cost bounds how many
// small results a frame can take.
static void BM_ChannelSendRecv(benchmark::State& state) {
  auto [tx, rx] = ch::unbounded<int>();
  for (auto _ : state) {
    tx.send(1);
    benchmark::DoNotOptimize(rx.try_recv());
  }
}
BENCHMARK(BM_ChannelSendRecv);

static void BM_ChannelFourProducers(benchmark::State& state) {
  for (auto _ : state) {
    auto [tx, rx] = ch::unbounded<int>();
    {
      std::vector<std::jthread> producers;
      for (int p = 0; p < 4; ++p)
        producers.emplace_back([tx = tx]() mutable {
          for (int i = 0; i < 10000; ++i) tx.send(i);
        });
      auto drop = std::move(tx);
    }
    long n = 0;
    while (rx.try_recv()) ++n;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ChannelFourProducers)->Unit(benchmark::kMillisecond);
