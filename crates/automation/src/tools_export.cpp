// Export tools: the reading-order text of pages to one text file, pages as
// image files, and the images pages use. They read one snapshot of the
// document, unsaved edits included, and never change it.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/call_control.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_create/extract.hpp"
#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_filters/codec/tiff.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/raster/pool.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace fs = std::filesystem;
namespace raster = quarn_render::raster;

enum class Format { Png, Jpeg, Tiff };

std::string_view extension(Format f) { return f == Format::Png ? "png" : f == Format::Jpeg ? "jpg" : "tif"; }

// The document's name without every trailing ".pdf", then every ".PDF".
std::string export_stem(std::string name) {
  while (name.ends_with(".pdf")) name.resize(name.size() - 4);
  while (name.ends_with(".PDF")) name.resize(name.size() - 4);
  return name;
}

// What every export reads: the document as displayed, with its settings.
struct Source {
  raster::SharedBytes bytes;
  raster::RenderConfig config;
  std::vector<std::array<float, 2>> sizes;
  // The document's render pool, whose parse the page images are drawn from.
  const raster::pool::RenderPool* pool = nullptr;
};

Source source_of(const quarn_engine::document::Document& d) {
  Source s{d.display_bytes() ? d.display_bytes() : d.current_bytes(), d.render_config(), {}, &d.render_pool()};
  s.config.strict_scale = false;
  s.config.transparent = false;
  for (const auto& page : d.info().pages) s.sizes.push_back(page.size);
  return s;
}

std::expected<std::optional<fs::path>, ToolError> make_folder(Automation& a, const Json& args) {
  auto text = Args(args).str("folder");
  if (!text) return std::unexpected(text.error());
  auto folder = a.resolve_for(*text, true, true);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(ToolError::failure(fmt::format("{}: {}", path_text(*folder), ec.message())));
  return std::optional<fs::path>(*folder);
}

// ---- text ----

Output export_text(Automation& a, const Json& args, const quarn_engine::document::Document& d,
                   const Source& source, const std::vector<std::size_t>& pages) {
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto target = a.resolve_for(*text, true, true);
  if (!target) return std::unexpected(target.error());
  if (auto claimed = claim_copy(a, *text, *target, d); !claimed) return std::unexpected(claimed.error());
  for (auto page : pages)
    if (page >= source.sizes.size())
      return std::unexpected(ToolError::failure(fmt::format("page {} does not exist", page + 1)));
  // The document's page text, as the other text tools read it.
  const auto texts = d.page_texts(pages, call_control::current());
  std::string out;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const std::size_t n = pages[k] + 1;
    if (!texts[k]) return std::unexpected(ToolError::failure(fmt::format("page {}: {}", n, texts[k].error())));
    const auto& read = **texts[k];
    std::string body = read.text_of(0, read.glyphs.size());
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t' || body.back() == '\n' ||
                             body.back() == '\r' || body.back() == '\f' || body.back() == '\v'))
      body.pop_back();
    if (k > 0) out += '\f';
    out += body;
    out += '\n';
  }
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
  if (auto written = write_new_output(a, *target, bytes); !written) return std::unexpected(written.error());
  return one(Json{{"bytes", out.size()}, {"pages", pages.size()}, {"path", path_text(*target)}});
}

// ---- page images ----

// The renderer's pixels carry premultiplied alpha; every format here is
// written flattened onto white paper, so colour plus the uncovered share of
// white is the final colour. The raster is flattened where it lies (to RGB,
// or to opaque RGBA for TIFF): a page costs one page-sized buffer, not two.
std::expected<std::vector<std::uint8_t>, std::string> encode(quarn_render::pixels::Pixels& pixels, Format format,
                                                             int quality, double dpi) {
  const std::uint32_t w = pixels.width(), h = pixels.height();
  auto px = pixels.bytes_mut();
  const std::size_t count = static_cast<std::size_t>(w) * h;
  if (w == 0 || h == 0 || px.size() != count * 4)
    return std::unexpected(fmt::format("an image of {}x{} pixels cannot be encoded", w, h));
  const std::size_t channels = format == Format::Tiff ? 4 : 3;
  // Each pixel is read before it is written, and never after a later
  // pixel's write: pixel p goes to channels * p <= 4 * p.
  for (std::size_t p = 0; p < count; ++p) {
    const std::uint8_t* in = px.data() + p * 4;
    const int uncovered = 255 - in[3];
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(std::min(255, in[0] + uncovered)),
                                 static_cast<std::uint8_t>(std::min(255, in[1] + uncovered)),
                                 static_cast<std::uint8_t>(std::min(255, in[2] + uncovered))};
    std::uint8_t* out = px.data() + p * channels;
    std::copy_n(rgb, 3, out);
    if (channels == 4) out[3] = 255;
  }
  const std::span<const std::uint8_t> samples(px.data(), count * channels);
  namespace codec = quarn_filters::codec;
  std::expected<std::vector<std::uint8_t>, codec::CodecError> out;
  if (format == Format::Png) {
    out = codec::png::encode(w, h, 3, samples);
  } else if (format == Format::Jpeg) {
    codec::jpeg::EncodeOptions options;
    options.quality = quality;
    const auto density = static_cast<std::uint16_t>(std::clamp(std::lround(dpi), 1l, 65535l));
    options.density = {1, density, density};
    out = codec::jpeg::encode(w, h, 3, samples, options);
  } else {
    out = codec::tiff::encode_rgba(w, h, samples, dpi);
  }
  if (!out) return std::unexpected(out.error().message());
  return std::move(*out);
}

// One page drawn and encoded, with the resolution it was drawn at, or the
// page's sentence.
struct Drawn {
  std::vector<std::uint8_t> bytes;
  double dpi = 0;
  bool lower = false;
};
using PageResult = std::expected<Drawn, std::string>;

PageResult draw(raster::PageRenderer& renderer, const Source& source, std::size_t page, double dpi, Format format,
                int quality) {
  const std::size_t n = page + 1;
  if (page >= source.sizes.size()) return std::unexpected(fmt::format("page {} does not exist", n));
  raster::RenderRequest request;
  request.page = page;
  request.scale = static_cast<float>(dpi / 72.0);
  auto rendered = quarn_platform::guard("exporting a page image", [&] { return renderer.render(request); });
  if (!rendered) return std::unexpected(fmt::format("page {}: the export crashed", n));
  if (rendered->error) return std::unexpected(fmt::format("page {}: {}", n, *rendered->error));
  // A page too large for the renderer at this resolution is drawn smaller;
  // a pixel of rounding is not a lower resolution.
  const double width_pt = source.sizes[page][0];
  const double wanted = width_pt * dpi / 72.0;
  Drawn drawn;
  drawn.dpi = width_pt > 0 ? rendered->pixels.width() * 72.0 / width_pt : dpi;
  drawn.lower = rendered->pixels.width() + 1.0 < wanted;
  if (!drawn.lower) drawn.dpi = dpi;
  auto bytes = encode(rendered->pixels, format, quality, drawn.dpi);
  if (!bytes) return std::unexpected(fmt::format("page {}: {}", n, bytes.error()));
  drawn.bytes = std::move(*bytes);
  return drawn;
}

// What a page holds while it is drawn and encoded: its raster, and a
// quarter more for the encoded file.
std::uint64_t page_bytes(const Source& source, std::size_t page, double dpi) {
  if (page >= source.sizes.size()) return 0;
  const double px = static_cast<double>(source.sizes[page][0]) * dpi / 72.0 *
                    static_cast<double>(source.sizes[page][1]) * dpi / 72.0;
  return px > 0 && std::isfinite(px) ? static_cast<std::uint64_t>(std::min(px * 5.0, 1e15)) : 0;
}

// Pages drawn ahead of the writer hold at most this much, drawn or being
// drawn; the page the writer waits for is always drawn.
constexpr std::uint64_t kAheadBytes = 48ull << 20;

// How many pages are drawn at once: at most one a spare processor, eight,
// the pages themselves, and as many as the pages ahead of the writer may
// hold (and the one it waits for): more threads would only wait, each
// keeping a heap of its own.
std::size_t image_workers(const Source& source, const std::vector<std::size_t>& pages, double dpi) {
  if (pages.size() < 2) return 1;
  const unsigned cpus = std::thread::hardware_concurrency();
  std::size_t w = std::min<std::size_t>({pages.size(), cpus > 1 ? cpus - 1 : 1, 8});
  std::uint64_t largest = 0;
  for (auto p : pages) largest = std::max(largest, page_bytes(source, p, dpi));
  if (largest > 0) w = std::min<std::size_t>(w, static_cast<std::size_t>(kAheadBytes / largest + 1));
  return std::max<std::size_t>(w, 1);
}

// Draws the pages on `workers` threads, all from one parse of the document
// (the render pool's), and hands them to `write` strictly in list order.
// Pages are drawn ahead of the writer while what they hold stays within
// kAheadBytes: a slow page holds back the others only once that much waits
// behind it. The first failure in that order ends the run; every thread is
// joined before return.
template <typename Write>
std::expected<std::vector<Drawn>, std::string> run_images(const Source& source, const std::vector<std::size_t>& pages,
                                                          double dpi, Format format, int quality, std::size_t workers,
                                                          Write&& write) {
  std::vector<Drawn> done;
  // The drawing threads stop with the call that started them.
  const auto cancel = call_control::current();
  std::string failure;
  std::shared_ptr<raster::ParsedDocument> parsed;
  if (source.pool && source.pool->bytes() == source.bytes) {
    parsed = source.pool->parsed(failure);
  } else if (auto reported = raster::parse_reporting(source.bytes)) {
    parsed = std::move(*reported);
  } else {
    failure = std::move(reported.error());
  }
  auto renderer = [&] { return raster::PageRenderer(source.bytes, parsed, failure, source.config, cancel); };
  if (workers <= 1) {
    auto one = renderer();
    for (auto page : pages) {
      auto drawn = draw(one, source, page, dpi, format, quality);
      if (!drawn) return std::unexpected(drawn.error());
      if (auto written = write(page, drawn->bytes); !written) return std::unexpected(written.error());
      drawn->bytes.clear();
      drawn->bytes.shrink_to_fit();
      done.push_back(std::move(*drawn));
    }
    return done;
  }
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable moved;  // a page was delivered or a result arrived
  std::size_t delivered = 0;
  std::uint64_t held = 0;  // what the pages ahead of the writer hold
  bool stop = false;
  std::map<std::size_t, PageResult> ready;
  std::size_t running = workers;
  std::expected<std::vector<Drawn>, std::string> outcome;
  auto kept = [](const PageResult& r) -> std::uint64_t { return r ? r->bytes.size() : 0; };
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < workers; ++i)
      threads.emplace_back([&] {
        auto mine = renderer();
        while (true) {
          const std::size_t p = next.fetch_add(1);
          if (p >= pages.size()) break;
          const std::uint64_t need = page_bytes(source, pages[p], dpi);
          {
            std::unique_lock lock(mutex);
            moved.wait(lock, [&] { return stop || p == delivered || held + need <= kAheadBytes; });
            if (stop) break;
            held += need;
          }
          auto result = draw(mine, source, pages[p], dpi, format, quality);
          std::lock_guard lock(mutex);
          held = held - need + kept(result);
          ready.emplace(p, std::move(result));
          moved.notify_all();
        }
        std::lock_guard lock(mutex);
        --running;
        moved.notify_all();
      });
    for (std::size_t p = 0; p < pages.size(); ++p) {
      PageResult result;
      {
        std::unique_lock lock(mutex);
        moved.wait(lock, [&] { return ready.contains(p) || running == 0; });
        auto it = ready.find(p);
        if (it == ready.end()) {
          outcome = std::unexpected(fmt::format("page {}: the export stopped unexpectedly", pages[p] + 1));
          break;
        }
        result = std::move(it->second);
        ready.erase(it);
      }
      if (!result) {
        outcome = std::unexpected(result.error());
        break;
      }
      if (auto written = write(pages[p], result->bytes); !written) {
        outcome = std::unexpected(written.error());
        break;
      }
      const std::uint64_t size = kept(result);
      result->bytes.clear();
      result->bytes.shrink_to_fit();
      done.push_back(std::move(*result));
      std::lock_guard lock(mutex);
      held -= size;
      ++delivered;
      moved.notify_all();
    }
    {
      std::lock_guard lock(mutex);
      stop = true;
      moved.notify_all();
    }
  }
  if (!outcome) return std::unexpected(outcome.error());
  return done;
}

Output export_images(Automation& a, const Json& args, const Source& source, const std::vector<std::size_t>& pages,
                     const std::string& stem) {
  // The folder is made first, as the other folder exports make it; the
  // values below were held to the schema before the tool ran.
  auto folder = make_folder(a, args);
  if (!folder) return std::unexpected(folder.error());
  Args in(args);
  auto dpi_arg = in.opt_num("dpi");
  if (!dpi_arg) return std::unexpected(dpi_arg.error());
  auto quality_arg = in.opt_int("quality");
  if (!quality_arg) return std::unexpected(quality_arg.error());
  auto format_arg = in.opt_str("format");
  if (!format_arg) return std::unexpected(format_arg.error());
  const double requested = dpi_arg->value_or(150.0);
  const double dpi = std::isnan(requested) || requested < 18 ? 18.0 : std::min(requested, 1200.0);
  const int quality = static_cast<int>(std::clamp<std::int64_t>(quality_arg->value_or(85), 1, 100));
  const std::string_view name = format_arg->value_or("png");
  // The schema holds format to png, jpeg and tiff.
  const Format format = name == "jpeg" ? Format::Jpeg : name == "tiff" ? Format::Tiff : Format::Png;
  auto target_of = [&](std::size_t page) {
    return paths::child(**folder, fmt::format("{}_page_{}.{}", stem, page + 1, extension(format)));
  };
  // Every file is claimed before any page is drawn: an existing one is
  // refused, never replaced. A page listed twice is one file.
  std::set<std::size_t> distinct(pages.begin(), pages.end());
  for (std::size_t page : distinct) {
    const fs::path target = target_of(page);
    if (auto claimed = claim_output(a, path_text(target), target); !claimed)
      return std::unexpected(claimed.error());
  }

  Json files = Json::array();
  std::set<std::size_t> written_pages;
  std::optional<ToolError> failed_write;
  auto write = [&](std::size_t page, const std::vector<std::uint8_t>& bytes) -> std::expected<void, std::string> {
    const fs::path target = target_of(page);
    if (written_pages.insert(page).second) {
      if (auto written = write_new_output(a, target, bytes); !written) {
        failed_write = written.error();
        return std::unexpected(written.error().message());
      }
    }
    files.push_back(path_text(target));
    return {};
  };
  auto run = run_images(source, pages, dpi, format, quality, image_workers(source, pages, dpi), write);
  if (failed_write) return std::unexpected(*failed_write);
  if (!run) return std::unexpected(ToolError::failure(run.error()));
  Json lower = Json::array();
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const Drawn& drawn = (*run)[k];
    if (!drawn.lower) continue;
    const double shown = std::floor(drawn.dpi);
    lower.push_back(Json{{"dpi", std::isfinite(shown) ? Json(shown) : Json(nullptr)}, {"page", pages[k] + 1}});
  }
  Json out{{"count", files.size()}, {"files", std::move(files)}};
  if (!lower.empty()) out["lower_dpi"] = std::move(lower);
  return one(std::move(out));
}

// ---- images used by pages ----

Output export_all_images(Automation& a, const Json& args, const Source& source, const std::vector<std::size_t>& pages,
                         const std::string& stem) {
  auto min_arg = Args(args).get("min_size");
  std::uint32_t min_size = 0;
  if (min_arg) {
    auto n = json::as_int(*min_arg);
    if (!n) return std::unexpected(Args::wrong("min_size", "an integer"));
    min_size = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*n, 0, 4294967295ll));
  }
  auto folder = make_folder(a, args);
  if (!folder) return std::unexpected(folder.error());
  auto document = quarn_cos::document::Document::open(source.bytes);
  if (!document) return std::unexpected(ToolError::failure(document.error().message()));
  std::vector<std::uint32_t> list;
  for (auto p : pages) list.push_back(static_cast<std::uint32_t>(p));
  auto found = quarn_platform::guard("exporting images",
                                     [&] { return quarn_create::extract::extract_images(*document, list, min_size); });
  if (!found) return std::unexpected(ToolError::failure(found.error().message()));
  const std::size_t digits = std::to_string(source.sizes.size()).size();
  std::vector<fs::path> targets;
  for (const auto& image : found->images) {
    targets.push_back(paths::child(**folder, fmt::format("{}_Page_{:0{}}_Image_{}.{}", stem, image.page + 1, digits,
                                                         targets.size() + 1, image.extension)));
    // Claimed before the first file is written: an existing one is refused.
    if (auto claimed = claim_output(a, path_text(targets.back()), targets.back()); !claimed)
      return std::unexpected(claimed.error());
  }
  Json files = Json::array();
  std::size_t k = 0;
  for (const auto& image : found->images) {
    const fs::path& target = targets[k++];
    if (auto written = write_new_output(a, target, image.bytes); !written) return std::unexpected(written.error());
    files.push_back(
        Json{{"height", image.height}, {"page", image.page + 1}, {"path", path_text(target)}, {"width", image.width}});
  }
  Json skipped = Json::array();
  for (const auto& failure : found->failed)
    skipped.push_back(Json{{"object", failure.object.num}, {"page", failure.page + 1}, {"reason", failure.message}});
  return one(Json{{"count", files.size()}, {"files", std::move(files)}, {"skipped", std::move(skipped)}});
}

Output export_tool(Automation& a, std::string_view tool, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto chosen = pages_or_all(a, args, **d);
  if (!chosen) return std::unexpected(chosen.error());
  std::vector<std::size_t> pages = std::move(*chosen);
  const std::string stem = export_stem((*d)->name());
  const Source source = source_of(**d);
  if (tool == "doc_export_text") return export_text(a, args, **d, source, pages);
  if (tool == "doc_export_all_images") return export_all_images(a, args, source, pages, stem);
  return export_images(a, args, source, pages, stem);
}

}  // namespace

void add_export(Table& t) {
  for (const char* name : {"doc_export_text", "doc_export_images", "doc_export_all_images"})
    t.insert({name, [name](Automation& a, const Json& args) { return export_tool(a, name, args); }});
}

}  // namespace quarn_automation::families
