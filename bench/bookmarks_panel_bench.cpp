// The Bookmarks and Search views' speed, headless, one toolkit frame per
// iteration:
//  - ListOutline: the Bookmarks view drawing a 10,000-bookmark outline
//    (100 top-level bookmarks of 99 children each, every row open) from the
//    document summary.
//  - ListOutlineFiltered: the same outline while the search row filters it.
//  - SearchRerun: the Search view after a keystroke on a 1,000-page text
//    document whose page texts are all in memory: the changed query
//    restarts the find over every page (goal: under 50 ms).
//  - SearchRedraw: the same view in a frame without a keystroke: listing
//    the first 2,000 of the hits only.
//   build/<dir>/bench/bench_bookmarks_panel

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/panels/bookmarks.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

namespace qd = quarn_desktop;
namespace tk = weft_ui::tk;
using quarn_render::inspect::model::OutlineItem;
using quarn_render::text::PageText;

std::vector<std::uint8_t> blank_pdf(int pages) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < pages; ++i) b.add_page("");
  return b.build();
}

struct Host {
  std::unique_ptr<qd::QuarnApp> app = qd::QuarnApp::create();
  tk::Context ctx;
  double time = 0;
  qd::DocId doc{};
  std::optional<qd::editing::bookmarks::Renaming> renaming;

  explicit Host(int pages) {
    auto id = qd::open::open_bytes_with_focus(app->docs, "bench.pdf", std::nullopt, blank_pdf(pages), true);
    if (id) doc = *id;
  }
  bool ok() const { return app->docs.session.get(doc) != nullptr; }

  template <typename Draw>
  void frame(const quarn_render::inspect::DocInfo& info, qd::state::RightPanel panel, Draw&& draw) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {360, 900});
    raw.time = (time += 1.0 / 60.0);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    qd::panels::InspectorRequests out;
    const qd::theme::Tokens tokens = qd::theme::Tokens::light();
    qd::panels::InspectorContext ic{
        panel,    info, *app->docs.session.get(doc), app->view_state.views.at(0), tokens, false, true, false, false,
        renaming, out};
    draw(ui, ic);
    ctx.end_frame();
  }
};

quarn_render::inspect::DocInfo ten_thousand_bookmarks() {
  quarn_render::inspect::DocInfo info;
  for (int i = 0; i < 100; ++i) {
    OutlineItem top;
    top.title = "Chapter " + std::to_string(i + 1);
    top.page = 0;
    top.open = true;
    for (int j = 0; j < 99; ++j) {
      OutlineItem child;
      child.title = "Section " + std::to_string(i + 1) + "." + std::to_string(j + 1);
      child.page = 0;
      top.children.push_back(std::move(child));
    }
    info.outline.push_back(std::move(top));
  }
  return info;
}

void outline_bench(benchmark::State& state, const char* query) {
  Host host(1);
  if (!host.ok()) {
    state.SkipWithError("the document did not open");
    return;
  }
  const auto info = ten_thousand_bookmarks();
  host.ctx.memory().insert(qd::panels::bookmarks::query_id(), std::string(query));
  auto draw = [](tk::Ui& ui, qd::panels::InspectorContext& ic) {
    qd::panels::bookmarks::search_row(ui, ic);
    qd::panels::bookmarks::body(ui, ic);
  };
  host.frame(info, qd::state::RightPanel::Bookmarks, draw);  // lays the titles out once
  for (auto _ : state) host.frame(info, qd::state::RightPanel::Bookmarks, draw);
}

void ListOutline(benchmark::State& state) {
  outline_bench(state, "");
}
void ListOutlineFiltered(benchmark::State& state) {
  outline_bench(state, "section 7");
}

// A page of 40 lines of words, one glyph a character.
std::shared_ptr<const PageText> text_page(std::size_t page) {
  static const char* const kWords[] = {"lorem", "ipsum",       "dolor",      "sit",
                                       "amet",  "consectetur", "adipiscing", "elit"};
  auto text = std::make_shared<PageText>();
  for (std::uint32_t line = 0; line < 40; ++line) {
    float x = 40;
    for (std::size_t w = 0; w < 10; ++w) {
      const char* word = kWords[(page + line + w) % 8];
      bool first = true;
      for (const char* c = word; *c; ++c) {
        quarn_render::text::TextGlyph g;
        g.text = std::string(1, *c);
        g.rect = {x, 60.0f + 14.0f * static_cast<float>(line), x + 6,
                  70.0f + 14.0f * static_cast<float>(line)};
        text->glyphs.push_back(g);
        text->lines.push_back(line);
        text->spaces.push_back(first && w > 0);
        first = false;
        x += 6;
      }
      x += 6;
    }
  }
  return text;
}

void search_bench(benchmark::State& state, bool rerun) {
  Host host(1000);
  if (!host.ok()) {
    state.SkipWithError("the document did not open");
    return;
  }
  auto& view = host.app->view_state.views.at(0);
  for (std::size_t page = 0; page < 1000; ++page) view.cache.page_text[page] = text_page(page);
  view.find.emplace();
  const auto& info = host.app->docs.session.get(host.doc)->info();
  auto draw = [](tk::Ui& ui, qd::panels::InspectorContext& ic) { qd::panels::search_ui::panel(ui, ic); };
  bool longer = false;
  for (auto _ : state) {
    // A keystroke: the query grows or shrinks by one letter.
    if (rerun) {
      view.find->query = longer ? "conse" : "cons";
      longer = !longer;
    } else {
      view.find->query = "cons";
    }
    host.frame(info, qd::state::RightPanel::Search, draw);
    benchmark::DoNotOptimize(view.find->matches.size());
  }
  state.counters["hits"] = static_cast<double>(view.find->matches.size());
}

void SearchRerun(benchmark::State& state) {
  search_bench(state, true);
}
void SearchRedraw(benchmark::State& state) {
  search_bench(state, false);
}

BENCHMARK(ListOutline)->Unit(benchmark::kMillisecond);
BENCHMARK(ListOutlineFiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchRerun)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
