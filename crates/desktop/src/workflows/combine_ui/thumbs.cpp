/*
 * Keeps a cache of page pictures as textures and runs the background renders that fill it. Callers
 * read it through look and state, while finish does the work once a frame: it drops what is no
 * longer shown, takes in finished renders, starts new ones from wants_ and trims texture memory. A
 * render pool moves from a job to the idle list or into retirement, and its threads count against
 * one budget at each stage. Looking at an entry stamps it with the current frame number, so looks
 * must come before that frame's finish to protect a picture from trimming.
 */
#include "quarn_desktop/workflows/combine_ui/thumbs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/workflows/combine_ui/grid.hpp"

namespace quarn_desktop::workflows::combine_grid {

namespace pool = quarn_render::raster::pool;
namespace raster = quarn_render::raster;

namespace {

// A pool without a worker thread renders inside try_recv, on the frame's
// own thread: one such render a frame, and none alongside new pools.
bool works_inline(const pool::RenderPool& p) { return p.threads() == 0; }

}  // namespace

std::string ThumbState::debug_text() const {
  switch (kind) {
    case Kind::None: return "None";
    case Kind::Pending: return "Pending";
    case Kind::Ready: return fmt::format("Ready {{ page: {}, width: {}, height: {} }}", page, width, height);
    // The debug format quotes and escapes the message, so a line break in it can't split the
    // output.
    case Kind::Failed: return fmt::format("Failed({:?})", message);
  }
  return "None";
}

// Rounds each side up to a multiple of 16, so that small changes in size ask for the same picture:
// 100.2 becomes 101 and then 112, as does anything above 96 up to 112.
std::array<std::uint32_t, 2> request_size(float width, float height) {
  auto side = [](float v) {
    const double px = std::ceil(std::max(static_cast<double>(v), 1.0));
    const double capped = std::min(px, 65536.0);  // never wraps; the cap on sides is applied by callers
    // A NaN passes through both max and min above and is caught here, ending as 16. Infinity is
    // already capped to 65536.
    const auto n = static_cast<std::uint32_t>(std::isfinite(capped) ? capped : 1.0);
    return (n + 15u) / 16u * 16u;
  };
  return {side(width), side(height)};
}

std::optional<std::string> picture_fault(std::uint32_t width, std::uint32_t height, std::size_t pixel_bytes,
                                         std::uint32_t limit) {
  if (width < 1 || height < 1 || width > limit || height > limit)
    return fmt::format("the thumbnail came back {}\u00D7{} pixels", width, height);
  // Four bytes a pixel: 100 by 50 must bring exactly 20000 bytes. The sides are checked first, so
  // the product is bounded by the limit.
  if (pixel_bytes != static_cast<std::size_t>(width) * height * 4) return "the thumbnail came back incomplete";
  return std::nullopt;
}

Look Thumbs::look(Key key, const Signature& s) {
  Look out;
  auto it = cache_.find(key);
  if (it == cache_.end()) return out;
  Entry& e = it->second;
  // An entry for another document, revision or page counts as absent, and its last use is not
  // renewed.
  if (e.signature.document != s.document || e.signature.revision != s.revision || e.signature.page != s.page) return out;
  e.last_used = frame_;
  if (e.signature.size == s.size) {
    if (e.texture) out.texture = e.texture;
    else if (e.error) out.error = e.error;
  } else if (e.texture) {
    // The right page at another size is handed out separately, so the caller can show it while the
    // new size is on its way.
    out.older = e.texture;
  } else if (e.error) {
    out.error = e.error;
  }
  return out;
}

// The cache is asked before the jobs, so a page being drawn again at a new size still reports
// Ready, or Failed if that is what the cache holds. Unlike look, this doesn't mark the entry as
// used.
ThumbState Thumbs::state(Key key) const {
  ThumbState st;
  if (auto it = cache_.find(key); it != cache_.end()) {
    if (it->second.texture) {
      st.kind = ThumbState::Kind::Ready;
      st.page = it->second.signature.page;
      st.width = it->second.width;
      st.height = it->second.height;
      return st;
    }
    if (it->second.error) {
      st.kind = ThumbState::Kind::Failed;
      st.message = *it->second.error;
      return st;
    }
  }
  if (std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.key == key; }))
    st.kind = ThumbState::Kind::Pending;
  return st;
}

void Thumbs::drop_entry(tk::Context& ctx, Key key) {
  if (auto it = cache_.find(key); it != cache_.end()) {
    // The cache entry holds the texture handle, so the texture must be freed before the entry
    // goes.
    if (it->second.texture) ctx.free_texture(*it->second.texture);
    cache_.erase(it);
  }
}

void Thumbs::retire(pool::RenderPool p) { retiring_.push_back(std::move(p).retire()); }

// Retired pools count until their threads have ended, so dropping a pool doesn't make room at
// once. Two single-thread jobs, one such idle pool and one retired thread still running make 4.
std::size_t Thumbs::threads_in_use() {
  std::size_t n = 0;
  for (const auto& j : jobs_) n += j.pool.threads();
  for (const auto& o : idle_) n += o.pool.threads();
  for (auto& r : retiring_) n += r.running();
  return n;
}

// The preview is left out, here and in the trimming in finish, so it neither uses up the budget
// nor falls victim to it.
std::uint64_t Thumbs::texture_bytes() const {
  std::uint64_t total = 0;
  for (const auto& [key, e] : cache_)
    if (key != kPreviewKey) total += e.bytes;
  return total;
}

void Thumbs::clear(tk::Context& ctx) {
  for (auto& [key, e] : cache_)
    if (e.texture) ctx.free_texture(*e.texture);
  cache_.clear();
  wants_.clear();
  // Renders in flight are given up, but their pools go through retirement so that threads_in_use
  // still sees them.
  for (auto& j : jobs_) retire(std::move(j.pool));
  jobs_.clear();
  for (auto& o : idle_) retire(std::move(o.pool));
  idle_.clear();
}

void Thumbs::finish(tk::Context& ctx, const std::unordered_map<std::uint64_t, ShownSource>& shown,
                    const std::optional<PreviewShown>& preview) {
  const double now = ctx.input().time;
  auto wanted = [&](Key key, const Signature& s) {
    if (key == kPreviewKey)
      return preview && preview->document == s.document && preview->revision == s.revision && preview->page == s.page;
    auto it = shown.find(key.source);
    // The binary search needs each source's list of shown pages to be sorted in ascending order.
    return it != shown.end() && it->second.document == s.document && it->second.revision == s.revision &&
           s.page == key.page && std::binary_search(it->second.pages.begin(), it->second.pages.end(), key.page);
  };

  // What is no longer shown goes: pictures, renders in flight, idle pools past their time.
  for (auto it = cache_.begin(); it != cache_.end();) {
    // wanted ignores the size, so a picture at an old size stays until its replacement is ready.
    if (wanted(it->first, it->second.signature)) {
      ++it;
      continue;
    }
    if (it->second.texture) ctx.free_texture(*it->second.texture);
    it = cache_.erase(it);
  }
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (wanted(it->key, it->signature)) {
      ++it;
      continue;
    }
    retire(std::move(it->pool));
    it = jobs_.erase(it);
  }
  for (auto it = idle_.begin(); it != idle_.end();) {
    if (now - it->since < kIdleSeconds) {
      ++it;
      continue;
    }
    retire(std::move(it->pool));
    it = idle_.erase(it);
  }

  // Finished renders, a few a frame.
  const std::uint32_t gpu_side = ctx.max_texture_side();
  std::size_t taken = 0;
  std::uint64_t uploaded = 0;
  bool inline_examined = false;
  // The upload limit is tested before each result, so the last picture taken may go beyond it.
  // What remains waits for a later frame.
  for (std::size_t i = 0; i < jobs_.size() && taken < kResultsPerFrame && uploaded < kUploadPerFrame;) {
    const bool here = works_inline(jobs_[i].pool);
    if (here && inline_examined) {
      ++i;
      continue;
    }
    inline_examined = inline_examined || here;
    auto result = jobs_[i].pool.try_recv();
    // A worker that has nothing yet is still drawing and is left alone; only an inline pool goes
    // on without a result.
    if (!result && !here) {
      ++i;
      continue;
    }
    // The index stays put, so a worker pool is asked again at once for the right answer. An inline
    // pool is then passed over until the next frame.
    if (result && result->request.variant != jobs_[i].token) continue;  // an older request's answer
    Job job = std::move(jobs_[i]);
    // The next job slides into this index, so it isn't advanced.
    jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
    ++taken;
    Entry e;
    e.signature = job.signature;
    e.last_used = frame_;
    bool good = false;
    if (!result) {
      // An inline pool draws while asked; nothing back means nothing will come.
      e.error = "the page wasn't drawn";
    } else if (result->error) {
      e.error = *result->error;
    } else {
      const std::uint32_t limit = std::min(job.key == kPreviewKey ? kPreviewSide : kThumbSide, gpu_side);
      if (auto fault = picture_fault(result->width, result->height, result->pixels.bytes().size(), limit)) {
        e.error = std::move(*fault);
      } else if (auto image = canvas::cache::texture_image(result->width, result->height, result->pixels.bytes(),
                                                           gpu_side)) {
        e.texture = ctx.load_texture(fmt::format("combine-thumb-{}-{}", job.key.source, job.key.page), *image);
        e.width = result->width;
        e.height = result->height;
        e.bytes = static_cast<std::uint64_t>(result->width) * result->height * 4;
        uploaded += e.bytes;
        good = true;
      } else {
        e.error = image.error();
      }
    }
    // emplace leaves an existing key untouched, so the old entry must go first. A failed render
    // thus also replaces an older picture with its error.
    drop_entry(ctx, job.key);
    cache_.emplace(job.key, std::move(e));
    // A pool is kept for further pages of the same document and revision only after a good picture
    // and while there is room.
    if (good && job.pool.threads() <= 1 && idle_.size() < kIdleKept)
      idle_.push_back(Open{std::move(job.pool), job.signature.document, job.signature.revision, now});
    else
      retire(std::move(job.pool));
  }

  // New renders: the preview first, then visible cards, under the thread budget.
  std::vector<Want> wants = std::exchange(wants_, {});
  // false sorts before true: the preview gives (false, ...), a visible card (true, false), a
  // hidden one (true, true). The stable sort keeps the order of asking within each group.
  std::stable_sort(wants.begin(), wants.end(), [](const Want& a, const Want& b) {
    return std::pair(a.key != kPreviewKey, !a.visible) < std::pair(b.key != kPreviewKey, !b.visible);
  });
  std::erase_if(retiring_, [](pool::Retiring& r) { return r.running() == 0; });
  const auto inline_job = [&] {
    return std::any_of(jobs_.begin(), jobs_.end(), [](const Job& j) { return works_inline(j.pool); });
  };
  // An inline job counts as a full budget, so no new pool starts beside it, though an idle worker
  // pool can still be reused.
  std::size_t budget_used = inline_job() ? kThreadBudget : threads_in_use();
  bool left_over = false;
  for (auto& w : wants) {
    if (!wanted(w.key, w.signature)) continue;
    // One render per key at a time: a want for a new size is passed over until the running one has
    // been taken in.
    if (std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.key == w.key; })) continue;
    // An entry holding an error matches too, so a failed page isn't drawn over and over with the
    // same signature.
    if (auto it = cache_.find(w.key); it != cache_.end() && it->second.signature == w.signature) continue;
    std::optional<pool::RenderPool> chosen;
    const bool inline_busy = inline_job();
    auto reuse = std::find_if(idle_.begin(), idle_.end(), [&](const Open& o) {
      return o.document == w.signature.document && o.revision == w.signature.revision &&
             !(inline_busy && works_inline(o.pool));
    });
    if (reuse != idle_.end()) {
      // budget_used stays as it is, since the threads of idle pools were already counted.
      chosen.emplace(std::move(reuse->pool));
      idle_.erase(reuse);
    } else if (budget_used < kThreadBudget && w.bytes) {
      chosen.emplace(inline_for_testing_
                         ? pool::RenderPool::new_inline(w.bytes, raster::RenderConfig{})
                         : pool::RenderPool(w.bytes, 1, raster::RenderConfig{}).without_replacements());
      ++budget_used;
    } else {
      // The longest-idle pool makes room for a later frame.
      if (!idle_.empty()) {
        auto oldest = std::min_element(idle_.begin(), idle_.end(),
                                       [](const Open& a, const Open& b) { return a.since < b.since; });
        retire(std::move(oldest->pool));
        idle_.erase(oldest);
      }
      left_over = true;
      break;
    }
    raster::RenderRequest request;
    request.page = w.signature.page;
    request.scale = w.scale;
    // The job below keeps the same token. A reused pool may still deliver an earlier answer, and
    // the token tells the two apart.
    request.variant = ++next_token_;
    chosen->set_queue({request});
    if (works_inline(*chosen)) budget_used = kThreadBudget;
    jobs_.push_back(Job{std::move(*chosen), w.key, w.signature, next_token_});
  }

  // Texture memory: the least recently looked-at pictures beyond the budget go.
  if (texture_bytes() > kTextureBudget) {
    std::vector<std::pair<std::uint64_t, Key>> candidates;
    // Pictures looked at or loaded in this frame are spared, so the total can stay above the
    // budget when they alone exceed it.
    for (const auto& [key, e] : cache_)
      if (key != kPreviewKey && e.bytes > 0 && e.last_used != frame_) candidates.emplace_back(e.last_used, key);
    // Oldest use first. With a budget of 100 and three pictures of 40 last used in frames 3, 5 and
    // the current one, the first goes, and at 80 the loop stops.
    std::sort(candidates.begin(), candidates.end());
    std::uint64_t total = texture_bytes();
    for (const auto& [used, key] : candidates) {
      if (total <= kTextureBudget) break;
      total -= cache_.at(key).bytes;
      drop_entry(ctx, key);
    }
  }

  // An inline job advances only when finish runs, so it needs a new frame at once. Workers are
  // polled about 60 times a second, and the last case wakes finish to retire idle pools even if
  // nothing else causes a frame.
  if (taken > 0 || inline_job()) ctx.request_repaint();
  else if (!jobs_.empty()) ctx.request_repaint_after(0.016);
  else if (left_over) ctx.request_repaint_after(0.1);
  else if (!idle_.empty()) ctx.request_repaint_after(kIdleSeconds);
  // This comes last, so that entries stored above carry the same number as this frame's looks.
  ++frame_;
}

}  // namespace quarn_desktop::workflows::combine_grid
