// The comments panel rebuilds its list from the document summary every
// frame. This measures that model work for a long document:
//  - ListModel/<order>: 10,000 notes on 500 pages (a reply on every fifth,
//    a review state on every seventh) threaded and listed in the given
//    order, with a search text and a hidden author. Reports p50/p99 of the
//    per-frame time (goal: p99 under 3 ms).
//   build/<dir>/bench/bench_comments_panel

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quarn_desktop/panels/comments_panel.hpp"

namespace {

namespace cp = quarn_desktop::panels::comments_panel;
using quarn_desktop::tools::comments::state::CommentSort;
using quarn_desktop::tools::comments::state::CommentView;
using quarn_render::inspect::model::Annotation;

std::vector<Annotation> summary() {
  std::vector<Annotation> out;
  const char* authors[] = {"Ann", "bob", "Cyd", "dee", ""};
  const char* subtypes[] = {"Text", "Highlight", "Ink", "Square", "FreeText"};
  for (std::size_t page = 0; page < 500; ++page) {
    std::size_t index = 0;
    for (std::size_t i = 0; i < 20; ++i) {
      const std::size_t n = page * 20 + i;
      Annotation a;
      a.page = page;
      a.index = index++;
      a.subtype = subtypes[n % 5];
      if (*authors[n % 5]) a.author = authors[n % 5];
      a.contents = "comment number " + std::to_string(n) + " about the figure";
      a.modified = "2024-" + std::to_string(1 + n % 12) + "-01 10:00";
      if (n % 3) a.color = {{static_cast<float>(n % 7) / 7.0f, 0.5f, 0.2f}};
      out.push_back(a);
      if (n % 5 == 0) {
        Annotation r = a;
        r.index = index++;
        r.in_reply_to = std::pair{a.page, a.index};
        r.contents = "a reply";
        out.push_back(r);
      }
      if (n % 7 == 0) {
        Annotation s = a;
        s.index = index++;
        s.in_reply_to = std::pair{a.page, a.index};
        s.state = "Accepted";
        out.push_back(s);
      }
    }
  }
  return out;
}

void ListModel(benchmark::State& state) {
  const std::vector<Annotation> annotations = summary();
  CommentView view;
  view.sort = static_cast<CommentSort>(state.range(0));
  view.search = std::string("figure");
  view.hidden_authors = {"dee"};
  std::vector<double> times;
  std::size_t listed = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const cp::Threads all = cp::threads(annotations);
    const auto list = cp::listed(all, view);
    listed = list.size();
    benchmark::DoNotOptimize(list.data());
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times.empty() ? 0.0 : times[static_cast<std::size_t>(q * (times.size() - 1))]; };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(ListModel)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
