#include <fmt/format.h>

#include "quarn_filters/jbig2/decode.hpp"

extern "C" {
#include <jbig2.h>
}

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "quarn_filters/ccitt.hpp"

namespace quarn_filters::jbig2::decode {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMaxPagePixels = 268435456;

// Charges every byte the decoder allocates to the image budget; a request
// the budget cannot pay fails, which the decoder reports as an error.
struct CountingAllocator {
  Jbig2Allocator base;  // first, so the decoder's pointer is ours
  std::uint64_t* budget;
  // Set once a request was turned away: whatever the decoder made of the
  // data after that may be incomplete.
  bool refused = false;

  struct alignas(std::max_align_t) Header {
    std::size_t size;
  };

  static bool charge(CountingAllocator* self, std::size_t size) {
    if (*self->budget < size) {
      *self->budget = 0;
      self->refused = true;
      return false;
    }
    *self->budget -= size;
    return true;
  }

  static void* alloc(Jbig2Allocator* a, std::size_t size) {
    auto* self = reinterpret_cast<CountingAllocator*>(a);
    if (size > kMax - sizeof(Header) || !charge(self, size)) return nullptr;
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!h) return nullptr;
    h->size = size;
    return h + 1;
  }

  static void free(Jbig2Allocator*, void* p) {
    if (p) std::free(static_cast<Header*>(p) - 1);
  }

  static void* realloc(Jbig2Allocator* a, void* p, std::size_t size) {
    if (!p) return alloc(a, size);
    auto* self = reinterpret_cast<CountingAllocator*>(a);
    Header* h = static_cast<Header*>(p) - 1;
    if (size > h->size && !charge(self, size - h->size)) return nullptr;
    if (size > kMax - sizeof(Header)) return nullptr;
    auto* n = static_cast<Header*>(std::realloc(h, sizeof(Header) + size));
    if (!n) return nullptr;
    n->size = size;
    return n + 1;
  }

  explicit CountingAllocator(std::uint64_t& b) : base{&alloc, &free, &realloc}, budget(&b) {}
};

struct Messages {
  std::string last;  // the most severe, latest message

  static void callback(void* data, const char* msg, Jbig2Severity severity, std::uint32_t) {
    auto* self = static_cast<Messages*>(data);
    if (severity == JBIG2_SEVERITY_FATAL || (severity == JBIG2_SEVERITY_WARNING && self->last.empty())) {
      self->last = msg ? msg : "";
    }
  }
};

FilterError corrupt(std::string msg) {
  return FilterError::Corrupt(std::move(msg), "JBIG2Decode");
}

// Owns the decoder contexts for one call.
struct Session {
  CountingAllocator allocator;
  Messages messages;
  Jbig2GlobalCtx* globals = nullptr;
  Jbig2Ctx* ctx = nullptr;
  Jbig2Image* page = nullptr;

  explicit Session(std::uint64_t& budget) : allocator(budget) {}
  ~Session() {
    if (page) jbig2_release_page(ctx, page);
    if (ctx) jbig2_ctx_free(ctx);
    if (globals) jbig2_global_ctx_free(globals);
  }
};

// The page size that the data's page information segment declares, read
// from the segment headers before anything is decoded, so that a page past
// the pixel limit is refused before the decoder allocates it.
std::optional<std::pair<std::uint32_t, std::uint32_t>> declared_page_size(std::span<const std::uint8_t> d) {
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{d[at]} << 24 | std::uint32_t{d[at + 1]} << 16 | std::uint32_t{d[at + 2]} << 8 |
           d[at + 3];
  };
  std::size_t at = 0;
  for (int segments = 0; segments < 64; ++segments) {
    if (d.size() - at < 6) return std::nullopt;
    const std::uint32_t number = u32(at);
    const std::uint8_t flags = d[at + 4];
    at += 5;
    std::uint64_t count = d[at] >> 5;
    if (count == 7) {
      if (d.size() - at < 4) return std::nullopt;
      count = u32(at) & 0x1FFFFFFF;
      at += 4 + (count + 8) / 8;
    } else {
      at += 1;
    }
    const std::uint64_t ref_size = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
    const std::uint64_t rest = count * ref_size + ((flags & 0x40) ? 4 : 1) + 4;
    if (at > d.size() || d.size() - at < rest) return std::nullopt;
    at += static_cast<std::size_t>(rest);
    const std::uint32_t length = u32(at - 4);
    if ((flags & 0x3F) == 48) {
      if (d.size() - at < 8) return std::nullopt;
      return std::pair{u32(at), u32(at + 4)};
    }
    if (length == 0xFFFFFFFF || d.size() - at < length) return std::nullopt;
    at += length;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, FilterError> decode_jbig2_within(
    std::span<const std::uint8_t> data, std::optional<std::span<const std::uint8_t>> globals,
    std::uint32_t width, std::uint32_t height, std::uint64_t limit, std::uint64_t& budget) {
  if (height == 0) return std::vector<std::uint8_t>{};
  if (budget == 0) return std::unexpected(FilterError::Budget());
  const std::uint64_t in = std::uint64_t{data.size()} + (globals ? globals->size() : 0);
  const std::uint64_t charge = in > kMax / 4 ? kMax : in * 4;
  if (budget < charge) {
    budget = 0;
    return std::unexpected(FilterError::Budget());
  }
  budget -= charge;

  // The decoder allocates the whole page when it meets the page information
  // segment, before any of its own checks. A page past the pixel limit (up
  // to 2 GiB for 32-bit sizes) is therefore refused from the declared size,
  // with the same errors in the same order as after decoding, before the
  // decoder sees the data; every other page is parsed first and checked
  // against the image afterwards. A striped page of unknown height can only
  // end at the image's height.
  if (const auto declared = declared_page_size(data)) {
    const auto [w, h] = *declared;
    const bool unknown_height = h == 0xFFFFFFFF;
    if (std::uint64_t{w} * (unknown_height ? height : h) > kMaxPagePixels) {
      if (w != width || (!unknown_height && h != height)) {
        return std::unexpected(corrupt(
            fmt::format("a page of {} \u00d7 {} pixels for an image of {} \u00d7 {}", w, h, width, height)));
      }
      return std::unexpected(
          FilterError::Unsupported(fmt::format("JBIG2 pages of {} \u00d7 {} pixels", width, height)));
    }
  }
  const std::uint64_t row_bytes = (std::uint64_t{width} + 7) / 8;

  Session s(budget);
  auto failed = [&](const char* fallback) -> FilterError {
    if (budget == 0) return FilterError::Budget();
    return corrupt(s.messages.last.empty() ? fallback : s.messages.last);
  };

  if (globals) {
    Jbig2Ctx* gctx =
        jbig2_ctx_new(&s.allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, &Messages::callback, &s.messages);
    if (!gctx) return std::unexpected(failed("cannot create a decoder"));
    if (jbig2_data_in(gctx, globals->data(), globals->size()) < 0) {
      jbig2_ctx_free(gctx);
      return std::unexpected(failed("cannot read the globals"));
    }
    s.globals = jbig2_make_global_ctx(gctx);
  }
  s.ctx =
      jbig2_ctx_new(&s.allocator.base, JBIG2_OPTIONS_EMBEDDED, s.globals, &Messages::callback, &s.messages);
  if (!s.ctx) return std::unexpected(failed("cannot create a decoder"));
  if (jbig2_data_in(s.ctx, data.data(), data.size()) < 0)
    return std::unexpected(failed("cannot read the data"));
  if (jbig2_complete_page(s.ctx) < 0) return std::unexpected(failed("cannot complete the page"));
  s.page = jbig2_page_out(s.ctx);
  if (!s.page) return std::unexpected(failed("no page"));
  if (s.allocator.refused) return std::unexpected(FilterError::Budget());

  const Jbig2Image& img = *s.page;
  if (img.width != width || img.height != height) {
    return std::unexpected(corrupt(fmt::format("a page of {} \u00d7 {} pixels for an image of {} \u00d7 {}",
                                               img.width, img.height, width, height)));
  }
  if (std::uint64_t{img.width} * img.height > kMaxPagePixels) {
    return std::unexpected(
        FilterError::Unsupported(fmt::format("JBIG2 pages of {} \u00d7 {} pixels", img.width, img.height)));
  }
  if (row_bytes * height > limit) return std::unexpected(FilterError::TooLarge(limit));

  ccitt::Rows rows(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = img.data + std::size_t{img.stride} * y;
    std::uint32_t x = 0;
    while (x < width) {
      const bool black = (src[x >> 3] >> (7 - (x & 7))) & 1;
      std::uint32_t end = x + 1;
      while (end < width && (((src[end >> 3] >> (7 - (end & 7))) & 1) != 0) == black) ++end;
      rows.set(!black, end - x);
      x = end;
    }
    rows.end_row();
  }
  return rows.take();
}

}  // namespace quarn_filters::jbig2::decode
