// New documents cut from an open one (extracting, splitting) or joined from
// several files (combining). Each hands back the bytes of the new documents
// and leaves every open document as it was.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <malloc.h>

#include "quarn_engine/session.hpp"
#include "document_access.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/sources.hpp"
#include "quarn_organize/carry.hpp"
#include "quarn_organize/combine.hpp"
#include "quarn_organize/extract.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/import_fields.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/outline.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_print/range.hpp"
#include "text_util.hpp"

namespace quarn_engine::session {

namespace {

namespace combine = quarn_organize::import::combine;

// The object-layer document of an open document that can be edited.
std::expected<const quarn_cos::document::Document*, EditError> editable(const Session& session, DocId id) {
  const auto* doc = session.get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!DocumentAccess::editor(*doc))
    return std::unexpected(EditError::read_only(doc->read_only_reason().value_or("")));
  return &DocumentAccess::editor(*doc)->doc;
}

// One part of a split cut from `source` and written, or why it could not
// be; what was thrown making it, to be thrown again on the calling thread.
struct MadePart {
  std::optional<std::expected<SplitPart, EditError>> part;
  std::exception_ptr thrown;
};

// How many parts may be made ahead of the sink, and the bytes that many
// should stay within: a thousand single pages must not all be held until
// the last is made, nor a few large parts a full window of them.
constexpr std::size_t kWindowParts = 64;
constexpr std::uint64_t kWindowBytes = std::uint64_t{16} << 20;
// The most threads making parts at once (see `split_walked`).
constexpr std::size_t kMostSplitWorkers = 4;

// The parts of `source` along the rule's ranges, given to the sink in page
// order; `pages` is its page walk, made once for every part. The parts are
// cut and written (each read back to check it) on several threads, each
// taking the next range, while this thread hands the ones made, a window
// at a time, to the sink: the threads run at most a window ahead of it. A
// part after one that failed is not started once that is known; the parts
// before it still go to the sink.
std::expected<void, EditError> split_walked(const Session& session, const quarn_cos::document::Document& source,
                                            const quarn_organize::import::PageList& pages, const SplitRule& rule,
                                            const SplitSink& sink) {
  // Every part's links look their named destinations up in one map, and
  // its bookmarks come from one reading of the outline.
  quarn_organize::import::NamedDests names(source);
  const auto bookmarks = quarn_organize::import::carry::source_outline_unaimed(source, pages, &names);
  const auto ranges = combine::split_ranges(pages.size(), rule);
  if (sink.plan) {
    std::vector<std::pair<std::size_t, std::size_t>> plan;
    plan.reserve(ranges.size());
    for (const auto& range : ranges) plan.emplace_back(range.start + 1, range.end);
    if (!sink.plan(plan)) return {};
  }
  // Each thread allocates from a heap of its own, and what one has freed
  // (a part's pages, its content read, its writing) serves none of the
  // others: every so many parts the freed space goes back to the system.
  // Every part would hold less still, but the threads would keep stopping
  // one another (a thousand single pages of a book: 56 MiB at the peak
  // against 62 MiB, for a tenth more processor time).
  std::atomic<std::size_t> made_count{0};
  constexpr std::size_t kTrimEvery = 16;
  auto make = [&](const combine::PageRange& range) -> std::expected<SplitPart, EditError> {
    std::vector<std::size_t> indices;
    for (auto page = range.start; page < range.end; ++page) indices.push_back(page);
    std::expected<SharedBytes, EditError> bytes;
    {
      auto extracted = combine::extract_pages(source, pages, indices, &names, &bookmarks);
      if (!extracted) return std::unexpected(EditError::organize(extracted.error()));
      bytes = session.write_new(*extracted);
    }
    if (!bytes) return std::unexpected(bytes.error());
    // Held until its round is written, a part keeps only its own bytes, not
    // the room its writing grew into.
    if (const auto& written = **bytes; written.size() < written.capacity())
      *bytes = std::make_shared<const quarn_cos::Contents>(written.begin(), written.end());
    SplitPart part{range.start + 1, range.end, std::move(*bytes)};
    if (made_count.fetch_add(1, std::memory_order_relaxed) % kTrimEvery == kTrimEvery - 1) ::malloc_trim(0);
    return part;
  };

  const std::size_t count = ranges.size();
  // This thread hands the parts to the sink one round at a time, and that
  // sets the pace: beyond a few threads the others mostly wait on it while
  // each keeps a heap of its own and a part in the making (a thousand
  // single pages of a book: 50 MiB at the peak with four against 58 MiB
  // with seven, in about the same time).
  const std::size_t workers = std::min({count, doc_state::worker_count(), kMostSplitWorkers});
  std::vector<MadePart> made(count);
  std::size_t window = kWindowParts;
  // Shared with the threads, under `lock`: the next range to start, the
  // first known to have failed, the end of the ranges that may be started,
  // which are made, and whether to stop starting any.
  std::mutex lock;
  std::condition_variable made_one, room_made;
  std::size_t next = 0;
  std::size_t failed = count;
  std::size_t room = std::min(count, window);
  std::vector<char> done(count, 0);
  bool stop = false;
  auto work = [&] {
    for (;;) {
      std::size_t at = 0;
      {
        std::unique_lock held(lock);
        room_made.wait(held, [&] { return stop || next >= failed || next < room; });
        if (stop || next >= failed) return;
        at = next++;
      }
      MadePart one;
      bool ok = false;
      try {
        one.part = make(ranges[at]);
        ok = one.part->has_value();
      } catch (...) {
        one.thrown = std::current_exception();
      }
      {
        std::lock_guard held(lock);
        made[at] = std::move(one);
        done[at] = 1;
        if (!ok) failed = std::min(failed, at);
      }
      made_one.notify_all();
      if (!ok) room_made.notify_all();
    }
  };
  std::vector<std::jthread> threads;
  // However this ends, the threads start nothing more and are joined
  // before what they use goes away.
  struct Stopper {
    std::mutex& lock;
    bool& stop;
    std::condition_variable& room_made;
    ~Stopper() {
      {
        std::lock_guard held(lock);
        stop = true;
      }
      room_made.notify_all();
    }
  };
  const Stopper stopper{lock, stop, room_made};
  if (workers > 1) {
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) threads.push_back(quarn_platform::thread::spawn("split", work));
  }

  std::vector<SplitPart> parts;
  for (std::size_t at = 0; at < count;) {
    parts.clear();
    std::uint64_t held_bytes = 0;
    const std::size_t end = std::min(count, at + window);
    for (; at < end; ++at) {
      if (workers > 1) {
        std::unique_lock held(lock);
        made_one.wait(held, [&] { return done[at] != 0; });
        // The part taken frees its place in the window.
        room = std::min(count, at + 1 + window);
        held.unlock();
        room_made.notify_all();
      } else {
        made[at].part = make(ranges[at]);
      }
      MadePart one = std::move(made[at]);
      if (one.thrown) std::rethrow_exception(one.thrown);
      if (!*one.part) {
        if (!parts.empty()) sink.parts(parts);
        return std::unexpected(std::move(one.part->error()));
      }
      held_bytes += (*one.part)->bytes->size();
      parts.push_back(std::move(**one.part));
    }
    // The sink may take the parts (and free them) before it returns.
    const std::size_t round = parts.size();
    if (!sink.parts(parts)) return {};
    // Large parts make the window shorter, down to one part a thread.
    const std::uint64_t each = std::max<std::uint64_t>(1, held_bytes / round);
    const std::size_t shortest = std::max<std::size_t>(1, workers);
    window = static_cast<std::size_t>(std::clamp<std::uint64_t>(kWindowBytes / each, shortest, kWindowParts));
  }
  return {};
}

// Every part of the split together, or the first failure.
std::expected<std::vector<SplitPart>, EditError> collected(const Session& session,
                                                           const quarn_cos::document::Document& source,
                                                           const quarn_organize::import::PageList& pages,
                                                           const SplitRule& rule) {
  std::vector<SplitPart> all;
  SplitSink sink{{}, [&](std::vector<SplitPart>& parts) {
                   std::move(parts.begin(), parts.end(), std::back_inserter(all));
                   return true;
                 }};
  if (auto done = split_walked(session, source, pages, rule, sink); !done) return std::unexpected(done.error());
  return all;
}

// The first (page, title) of each page, in page order, from bookmarks in
// outline order.
template <typename Item>
std::vector<BookmarkSplit> first_per_page(const std::vector<Item>& bookmarks) {
  std::vector<BookmarkSplit> points;
  for (const auto& bookmark : bookmarks) {
    if (bookmark.page) points.emplace_back(*bookmark.page, bookmark.title);
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const BookmarkSplit& a, const BookmarkSplit& b) { return a.first < b.first; });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const BookmarkSplit& a, const BookmarkSplit& b) { return a.first == b.first; }),
               points.end());
  return points;
}

}  // namespace

std::expected<SharedBytes, EditError> Session::extract(DocId id, const std::vector<std::size_t>& pages) const {
  auto source = editable(*this, id);
  if (!source) return std::unexpected(source.error());
  auto extracted = combine::extract_pages(**source, pages);
  if (!extracted) return std::unexpected(EditError::organize(extracted.error()));
  return write_new(*extracted);
}

std::expected<std::vector<SplitPart>, EditError> Session::split(DocId id, const SplitRule& rule) const {
  auto source = editable(*this, id);
  if (!source) return std::unexpected(source.error());
  auto pages = quarn_organize::walk(**source);
  if (!pages) return std::unexpected(EditError::organize(pages.error()));
  return collected(*this, **source, *pages, rule);
}

std::expected<void, EditError> Session::split_into(DocId id, const SplitRule& rule, const SplitSink& sink) const {
  auto source = editable(*this, id);
  if (!source) return std::unexpected(source.error());
  auto pages = quarn_organize::walk(**source);
  if (!pages) return std::unexpected(EditError::organize(pages.error()));
  return split_walked(*this, **source, *pages, rule, sink);
}

std::expected<std::vector<SplitPart>, EditError> Session::split_by_size(DocId id, std::uint64_t max_bytes) const {
  auto source = editable(*this, id);
  if (!source) return std::unexpected(source.error());
  auto pages = quarn_organize::walk(**source);
  if (!pages) return std::unexpected(EditError::organize(pages.error()));
  // Each page's estimate is the page written alone. The real split checks
  // every part by reopening it; the estimates need no such check.
  SplitRule::Before points;
  std::uint64_t total = 0;
  for (std::size_t page = 0; page < pages->size(); ++page) {
    auto alone = combine::extract_pages(**source, *pages, {page});
    if (!alone) return std::unexpected(EditError::organize(alone.error()));
    auto bytes = write_unchecked(*alone);
    if (!bytes) return std::unexpected(bytes.error());
    const std::uint64_t size = (*bytes)->size();
    if (total != 0 && total + size > max_bytes) {
      points.pages.push_back(page);
      total = 0;
    }
    total += size;
  }
  return collected(*this, **source, *pages, SplitRule{std::move(points)});
}

std::vector<BookmarkSplit> Session::bookmark_splits(DocId id) const {
  const auto* doc = get(id);
  if (!doc) return {};
  if (doc->editor_) return first_per_page(quarn_organize::outline::top_level_bookmarks(doc->editor_->doc));
  // A document open for viewing only has its outline from the inspector.
  return first_per_page(doc->info_.outline);
}

std::expected<SharedBytes, EditError> Session::combine(
    const std::vector<std::pair<std::string, SharedBytes>>& inputs) const {
  std::vector<std::pair<std::string, quarn_cos::document::Document>> documents;
  documents.reserve(inputs.size());
  for (const auto& [name, bytes] : inputs) {
    // The input is named as the caller named it: "couldn't use {name}:
    // {problem}".
    auto opened = sources::open_source_with(name, bytes);
    if (!opened) return std::unexpected(std::move(opened.error()));
    documents.emplace_back(name, std::move(*opened));
  }
  auto combined = combine::combine(documents);
  if (!combined) return std::unexpected(EditError::organize(combined.error()));
  return write_new(*combined);
}

std::expected<SharedBytes, EditError> Session::combine_grouped(const std::vector<CombineInput>& inputs,
                                                               const std::vector<std::uint64_t>& groups) const {
  auto combined = combine_grouped_reporting(inputs, groups, false);
  if (!combined) return std::unexpected(combined.error());
  return std::move(combined->second);
}

std::expected<std::pair<FieldRenames, SharedBytes>, EditError> Session::combine_grouped_reporting(
    const std::vector<CombineInput>& inputs, const std::vector<std::uint64_t>& groups, bool merge_fields) const {
  // A file staged several times (one group key) is parsed once; an input
  // without a key always has a document of its own.
  struct Opened {
    quarn_cos::document::Document document;
    std::optional<std::uint64_t> key;
    std::optional<std::size_t> page_count;
  };
  std::vector<Opened> opened;
  std::vector<std::size_t> source_of;
  source_of.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::optional<std::uint64_t> key;
    if (i < groups.size()) key = groups[i];
    if (key) {
      auto same = std::find_if(opened.begin(), opened.end(), [&](const Opened& o) { return o.key == key; });
      if (same != opened.end()) {
        source_of.push_back(static_cast<std::size_t>(same - opened.begin()));
        continue;
      }
    }
    auto document = sources::open_source_with(inputs[i].name, inputs[i].bytes);
    if (!document) return std::unexpected(document.error());
    source_of.push_back(opened.size());
    opened.push_back(Opened{std::move(*document), key, std::nullopt});
  }

  std::vector<combine::CombineSource> selections;
  selections.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto& input = inputs[i];
    Opened& source = opened[source_of[i]];
    std::optional<std::vector<std::size_t>> pages;
    std::string range = input.pages ? detail::trim(*input.pages) : std::string();
    if (!range.empty()) {
      if (!source.page_count) {
        auto count = quarn_organize::page_count(source.document);
        if (!count) return std::unexpected(EditError::organize(count.error()));
        source.page_count = *count;
      }
      auto chosen =
          quarn_print::range::select_pages(*source.page_count, range, {}, quarn_print::range::Subset::All, false);
      if (!chosen)
        return std::unexpected(EditError::print(fmt::format("{}: {}", input.name, chosen.error().message())));
      pages.emplace(chosen->begin(), chosen->end());
    }
    selections.push_back(
        combine::CombineSource{input.name, std::cref(source.document), source_of[i], std::move(pages)});
  }
  auto combined = combine::combine_grouped_with(selections, merge_fields);
  if (!combined) return std::unexpected(EditError::organize(combined.error()));
  auto bytes = write_new(combined->document);
  if (!bytes) return std::unexpected(bytes.error());
  return std::pair(std::move(combined->renames), std::move(*bytes));
}

std::vector<FieldRenames> Session::combine_field_conflicts(const std::vector<CombineInput>& inputs) const {
  // An unreadable input is only left out of the plan here: the combine
  // itself is what reports it.
  std::vector<std::optional<quarn_cos::document::Document>> opened;
  opened.reserve(inputs.size());
  for (const auto& input : inputs) {
    auto doc = sources::open_source_with(input.name, input.bytes);
    opened.push_back(doc ? std::optional(std::move(*doc)) : std::nullopt);
  }
  std::vector<const quarn_cos::document::Document*> readable;
  for (const auto& doc : opened) {
    if (doc) readable.push_back(&*doc);
  }
  auto planned = quarn_organize::import::fields::combine_field_conflicts(readable);
  std::vector<FieldRenames> out(inputs.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < opened.size(); ++i) {
    if (!opened[i]) continue;
    if (next < planned.size()) out[i] = std::move(planned[next]);
    ++next;
  }
  return out;
}

}  // namespace quarn_engine::session
