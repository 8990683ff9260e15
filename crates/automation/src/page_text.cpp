#include "page_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "quarn_automation/call_control.hpp"

namespace quarn_automation {

namespace pages {

namespace {

using Result = Automation::PageTextResult;

constexpr std::string_view kCancelled = "text extraction was cancelled";

// Text only, at scale 1, with the default options: what the page says, not
// how the document is being shown.
Result one_page(quarn_render::raster::PageRenderer& renderer, std::size_t page,
                const call_control::Flag& stop) {
  if (call_control::stopped(stop)) return std::unexpected(std::string(kCancelled));
  quarn_render::raster::RenderRequest request;
  request.page = page;
  request.kind = quarn_render::raster::RequestKind::Text;
  request.scale = 1.0f;
  auto rendered = renderer.render(request);
  if (rendered.error) return std::unexpected(std::move(*rendered.error));
  if (!rendered.text) return std::make_shared<const quarn_render::text::PageText>();
  return std::move(rendered.text);
}

}  // namespace

std::size_t workers_for(std::size_t pages, std::size_t processors) {
  if (processors == 0) processors = 1;
  if (pages < kParallelFrom || processors == 1) return 1;
  return std::min(processors, kMaxWorkers);
}

std::vector<std::pair<std::size_t, Result>> extract_parallel(const quarn_render::raster::SharedBytes& bytes,
                                                             const std::vector<std::size_t>& pages) {
  std::vector<std::pair<std::size_t, Result>> out;
  const std::size_t workers = workers_for(pages.size(), std::thread::hardware_concurrency());
  // The workers have no call of their own: they read the caller's flag.
  const call_control::Flag stop = call_control::current();
  if (workers == 1) {
    quarn_render::raster::PageRenderer renderer(bytes, quarn_render::raster::RenderConfig{}, stop);
    for (auto page : pages) out.emplace_back(page, one_page(renderer, page, stop));
    return out;
  }
  // Each worker parses the bytes for its own renderer and takes the next
  // page from the shared counter, so a slow page holds up only its worker.
  std::atomic<std::size_t> next{0};
  std::vector<std::vector<std::pair<std::size_t, Result>>> lists(workers);
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
      threads.emplace_back([&, w] {
        std::vector<std::pair<std::size_t, Result>> mine;
        try {
          quarn_render::raster::PageRenderer renderer(bytes, quarn_render::raster::RenderConfig{}, stop);
          for (std::size_t at = next.fetch_add(1); at < pages.size(); at = next.fetch_add(1))
            mine.emplace_back(pages[at], one_page(renderer, pages[at], stop));
        } catch (...) {
          // A worker that stops abnormally hands back nothing; its pages are
          // answered as having no result.
          return;
        }
        lists[w] = std::move(mine);
      });
    }
  }
  for (auto& list : lists)
    for (auto& item : list) out.push_back(std::move(item));
  return out;
}

}  // namespace pages

std::expected<std::vector<Automation::PageTextResult>, error::ToolError> Automation::page_text_results(
    std::uint64_t id, const std::vector<std::size_t>& pages) {
  const quarn_engine::document::Document* d = nullptr;
  for (const auto& doc : session.documents)
    if (doc.id.value == id) d = &doc;
  if (!d) return std::unexpected(error::ToolError::failure("no such document"));
  const auto bytes = d->current_bytes;
  const std::size_t count = d->info.pages.size();

  std::unique_lock cache_lock(*text_cache.mutex);
  // An edit replaced the bytes: every text of this document read before it
  // is stale, requested or not.
  std::vector<std::size_t> stale;
  for (auto it = text_cache.entries.lower_bound({id, 0});
       it != text_cache.entries.end() && it->first.first == id; ++it)
    if (it->second.version.lock() != bytes) stale.push_back(it->first.second);
  for (auto page : stale) text_cache.remove_page(id, page);

  std::map<std::size_t, PageTextResult> results;
  std::vector<std::size_t> wanted;
  for (auto page : pages) {
    if (page >= count) {
      results.insert_or_assign(page, std::unexpected(std::string("page is out of range")));
      continue;
    }
    if (auto cached = text_cache.get(id, page, bytes))
      results.insert_or_assign(page, std::move(cached));
    else
      wanted.push_back(page);
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  if (!wanted.empty()) {
    cache_lock.unlock();
    auto extracted = pages::extract_parallel(bytes, wanted);
    std::stable_sort(extracted.begin(), extracted.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    cache_lock.lock();
    for (auto& [page, result] : extracted) {
      // Failures are not kept: the next request tries the page again.
      if (result) text_cache.put(id, page, bytes, *result);
      results.insert_or_assign(page, std::move(result));
    }
  }
  std::vector<PageTextResult> out;
  out.reserve(pages.size());
  for (auto page : pages) {
    auto it = results.find(page);
    if (it == results.end())
      out.push_back(std::unexpected(std::string("text extraction returned no result")));
    else
      out.push_back(it->second);
  }
  return out;
}

std::expected<std::vector<std::shared_ptr<const quarn_render::text::PageText>>, error::ToolError>
Automation::page_texts(std::uint64_t id, const std::vector<std::size_t>& pages) {
  auto results = page_text_results(id, pages);
  if (!results) return std::unexpected(results.error());
  std::vector<std::shared_ptr<const quarn_render::text::PageText>> out;
  out.reserve(results->size());
  for (std::size_t i = 0; i < results->size(); ++i) {
    auto& r = (*results)[i];
    if (!r)
      return std::unexpected(error::ToolError::failure(fmt::format("page {}: {}", pages[i] + 1, r.error())));
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace quarn_automation
