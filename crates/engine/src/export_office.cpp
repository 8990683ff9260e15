// The office export: each chosen page becomes a layout page, read through
// the same paragraph reader, picture list and background finder as the
// rest of the program, and all pages go to one writer. One picture cache
// and one allowance serve the whole export, so a picture on many pages is
// extracted and counted once.
#include <fmt/format.h>
#include <malloc.h>

#include <atomic>
#include <bit>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numbers>
#include <set>
#include <variant>

#include "document_access.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_create/extract.hpp"
#include "quarn_edit/background.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_export/as_docx.hpp"
#include "quarn_export/as_html.hpp"
#include "quarn_export/as_markdown.hpp"
#include "quarn_export/as_odt.hpp"
#include "quarn_export/as_rtf.hpp"
#include "quarn_export/pptx.hpp"
#include "quarn_export/text.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_print/range.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_engine::exports {

namespace layout = quarn_export::layout;
using quarn_cos::object::ObjRef;

namespace {

// Threads the pages of an office export are read on at most (each holds a
// cache of objects, a heap of its own and the parse of the page it reads:
// GeoTopo's export peaked at 65 MiB on four, 58 MiB on three and 49 MiB on
// two, against 44 MiB on one, and two read it in two thirds of the time
// one takes, where a third and fourth take off little more), the pages
// read ahead of the one laid out, and each worker's cache. The cache holds
// what a page reads again of the pages before (page tree nodes, shared
// resources): 64 objects read GeoTopo in the time 1,024 took with 1 MiB
// less at the peak, the 352-page book with some 5 MiB less.
constexpr std::size_t kReadWorkers = 2;
constexpr std::size_t kReadAhead = 4;
constexpr std::size_t kWorkerObjects = 64;
constexpr std::size_t kWorkerCacheBytes = 8u << 20;
// The content bytes a worker reads between handing its freed memory back.
constexpr std::uint64_t kTrimBytes = 256u << 10;
// The allocator's thresholds while pages are read (see office_pages).
constexpr int kMappedBlock = 256 << 10;
constexpr int kTrimThreshold = 1 << 20;
// The content bytes whose readings the workers hold at once. A page's
// reading takes a few times its content (GeoTopo's page 31, 483 KB, some
// 2 MiB): a page larger than this is read alone, so that two large pages,
// or a large one beside another worker's, never add up.
constexpr std::uint64_t kParseBytes = 128u << 10;

// The workers' share of kParseBytes. A page over the bound waits until no
// other reading is held, and while it waits no other page starts, so it is
// not put off by a stream of small ones.
class ParseGate {
 public:
  void enter(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    if (bytes > kParseBytes) {
      ++large_waiting_;
      changed_.wait(lock, [&] { return parsing_ == 0; });
      --large_waiting_;
      // What the other workers' readings freed goes back to the system
      // before the large one takes its place.
      ::malloc_trim(0);
    } else {
      changed_.wait(lock, [&] { return large_waiting_ == 0 && (parsing_ == 0 || held_ + bytes <= kParseBytes); });
    }
    held_ += bytes;
    ++parsing_;
  }
  void leave(std::uint64_t bytes) {
    {
      std::lock_guard lock(mutex_);
      held_ -= bytes;
      --parsing_;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t held_ = 0;
  std::size_t parsing_ = 0;
  std::size_t large_waiting_ = 0;
};

struct Picture {
  std::string_view extension;
  std::shared_ptr<const std::vector<std::uint8_t>> data;
};
struct Failed {
  bool truncates = false;
};
using Cached = std::variant<Picture, Failed>;

// What one export shares across its pages.
struct Context {
  std::optional<std::set<std::size_t>> selection;
  std::set<ObjRef> hidden;
  const quarn_cos::document::Document* cos = nullptr;
  std::vector<quarn_model::Page> page_dicts;  // only with hidden layers
  const OfficeOptions* options = nullptr;
  const quarn_render::inspect::DocInfo* info = nullptr;
  const document::Document* document = nullptr;
  std::uint64_t allowance = kPictureAllowance;
  bool keep_pictures = true;
  std::map<ObjRef, Cached> cache;
  quarn_cos::budget::ImageBudget budget;
  std::vector<std::size_t> truncated;
};

// Where two corners of a user-space rectangle stand in the page's view
// (y down): ax, ay, bx, by.
using Corners = std::array<float, 4>;
Corners view_corners(const quarn_render::inspect::model::PageInfo& p, double x0, double y0, double x1, double y1) {
  const auto [ax, ay] = p.user_to_view(static_cast<float>(x0), static_cast<float>(y0));
  const auto [bx, by] = p.user_to_view(static_cast<float>(x1), static_cast<float>(y1));
  return {ax, ay, bx, by};
}

// Displayed page coordinates (y up) of those corners on a page `height`
// high as displayed.
std::array<double, 4> displayed(double height, const Corners& c) {
  const double ya = height - c[1], yb = height - c[3];
  return {std::min<double>(c[0], c[2]), std::min(ya, yb), std::max<double>(c[0], c[2]), std::max(ya, yb)};
}

// Displayed page coordinates (y up) of a user-space rectangle.
std::array<double, 4> displayed(const quarn_render::inspect::model::PageInfo& p, double x0, double y0,
                                double x1, double y1) {
  return displayed(p.size[1], view_corners(p, x0, y0, x1, y1));
}

double user_unit_scale(const quarn_render::inspect::model::PageInfo& p) {
  const double along = (p.rotation == 90 || p.rotation == 270) ? p.size[1] : p.size[0];
  const double w = static_cast<double>(p.bbox[2]) - p.bbox[0];
  if (!(std::isfinite(w) && w > 0) || !std::isfinite(along)) return 1;
  return along / w;
}

// The /Properties names of the page that stand for hidden groups.
std::set<std::string> hidden_names(const Context& cx, std::size_t index) {
  std::set<std::string> out;
  if (cx.hidden.empty() || index >= cx.page_dicts.size()) return out;
  const auto& doc = *cx.cos;
  const auto* res_obj = cx.page_dicts[index].dict.get("Resources");
  if (!res_obj) return out;
  const auto res = doc.resolve(*res_obj);
  const auto* res_dict = res ? res->dict_or_stream_dict() : nullptr;
  if (!res_dict) return out;
  const auto* props_obj = res_dict->get("Properties");
  if (!props_obj) return out;
  const auto props = doc.resolve(*props_obj);
  const auto* props_dict = props ? props->dict_or_stream_dict() : nullptr;
  if (!props_dict) return out;
  for (const auto& [key, value] : props_dict->entries()) {
    const auto ref = value.as_ref();
    if (!ref || !cx.hidden.contains(*ref)) continue;
    const auto group = doc.get(*ref);
    const auto* g = group ? group->as_dict() : nullptr;
    const auto* type = g ? g->get("Type") : nullptr;
    if (type && type->as_name() == std::optional<std::string_view>("OCG")) out.insert(key);
  }
  return out;
}

bool in_hidden(const std::vector<std::string>& layers, const std::set<std::string>& hidden) {
  for (const auto& l : layers)
    if (hidden.contains(l)) return true;
  return false;
}

// The page's stamps and signature marks as pictures: one transparent
// render of the page with those annotations alone, cut into one PNG each.
// Whatever fails leaves the pictures out; it is no limit, so the page is
// not reported.
std::vector<layout::Image> annotation_pictures(Context& cx, std::size_t index,
                                               const quarn_render::inspect::model::PageInfo& info) {
  std::vector<layout::Image> out;
  std::vector<std::size_t> chosen;
  std::vector<std::array<double, 4>> boxes;
  for (const auto& a : cx.info->annotations) {
    if (a.page != index || !(a.subtype == "Stamp" || a.fill_sign)) continue;
    const auto r = a.shown(std::array<double, 4>{a.rect[0], a.rect[1], a.rect[2], a.rect[3]}, info.rotation);
    chosen.push_back(a.index);
    boxes.push_back(displayed(info, r[0], r[1], r[2], r[3]));
  }
  if (chosen.empty()) return out;
  auto layer = cx.document->comment_layer(index, chosen);
  if (!layer || !*layer) return out;
  const double W = info.size[0], H = info.size[1];
  double M = std::max(W, H);
  M = std::isnan(M) ? 1 : std::clamp(M, 1.0, 1'000'000.0);
  // The longest side near 1,600 pixels, never more: the 0.4 floor would
  // let a very large page pass it.
  const double s = std::min({2.0, std::max(0.4, 1600 / M), 1600 / M});
  auto config = (*layer)->config;
  config.transparent = true;
  config.hide_text = true;
  config.strict_scale = false;
  quarn_render::raster::PageRenderer renderer((*layer)->bytes, config);
  quarn_render::raster::RenderRequest request;
  request.page = index;
  request.scale = static_cast<float>(s);
  auto page = renderer.render(request);
  if (page.error) return out;
  const std::uint32_t rw = page.pixels.width(), rh = page.pixels.height();
  const auto px = std::as_const(page.pixels).bytes();
  for (const auto& box : boxes) {
    if (!std::all_of(box.begin(), box.end(), [](double v) { return std::isfinite(v); })) continue;
    auto pixel = [](double v, std::uint32_t limit) {
      return std::lround(std::min(std::max(v, 0.0), static_cast<double>(limit)));
    };
    const long left = pixel(box[0] * s, rw), right = pixel(box[2] * s, rw);
    const long top = pixel(std::max(H - box[3], 0.0) * s, rh),
               bottom = pixel(std::max(H - box[1], 0.0) * s, rh);
    if (!(left < right && top < bottom)) continue;
    const auto w = static_cast<std::uint32_t>(right - left), h = static_cast<std::uint32_t>(bottom - top);
    if (static_cast<std::uint64_t>(w) * h * 4 > 33'554'432) continue;
    // The rows of the box, as the renderer drew them (rows beyond the
    // raster stay transparent); the encoder undoes the premultiplication.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::size_t from = (static_cast<std::size_t>(top + y) * rw + left) * 4;
      if (from + static_cast<std::size_t>(w) * 4 > px.size()) continue;
      std::copy_n(px.data() + from, static_cast<std::size_t>(w) * 4, rgba.data() + static_cast<std::size_t>(y) * w * 4);
    }
    auto png = encode_png(w, h, rgba);
    if (!png) continue;
    if (png->size() > cx.allowance) break;
    cx.allowance -= png->size();
    layout::Image img;
    img.extension = "png";
    img.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(*png));
    img.x0 = box[0], img.y0 = box[1], img.x1 = box[2], img.y1 = box[3];
    img.width = std::max(box[2] - box[0], 0.0);
    img.height = std::max(box[3] - box[1], 0.0);
    out.push_back(std::move(img));
  }
  return out;
}

// A paragraph as the layout reads it: its text as page records carry it,
// where it lies, and its style.
struct ReadBlock {
  std::string text;
  std::vector<std::string> layers;
  std::array<double, 4> rect{};
  double size = 0;
  std::array<double, 3> color{};
  double angle = 0;
  bool space_before = false, space_after = false, bold = false, italic = false;
};

// What a page's export reads of the file that no other page's reading
// depends on: read for several pages at once, each from a copy of the
// document of its own.
struct PageRead {
  std::expected<std::pair<std::vector<ReadBlock>, bool>, quarn_edit::EditError> blocks =
      std::unexpected(quarn_edit::EditError(""));
  std::expected<std::vector<quarn_edit::images::PageImage>, quarn_edit::EditError> images =
      std::unexpected(quarn_edit::EditError(""));
  std::expected<std::optional<quarn_edit::background::Colour>, quarn_edit::EditError> background =
      std::unexpected(quarn_edit::EditError(""));
  std::uint64_t bytes = 0;  // of the page's content, read and let go
};

// `source` is the file the document reads, whose pages a mapping gives
// back once the page's content is decoded and again once the page is read:
// what the readings take of it (fonts, pictures) is read from the file
// again, and what the next page reads of it is elsewhere.
PageRead read_page(const quarn_cos::document::Document& document, std::size_t index,
                   quarn_content::FontStore& fonts, ParseGate& gate, const quarn_cos::Contents* source) {
  PageRead read;
  // The page's content is decoded once for the three readings, and each
  // reads its operators a batch at a time as they are parsed: a page's
  // whole parse is many times its bytes (GeoTopo's page 31 some 6 MiB).
  auto content = quarn_edit::text::lines::page_content_unparsed(document, index);
  if (source != nullptr) source->let_go();
  if (!content) {
    read.blocks = std::unexpected(content.error());
    read.images = std::unexpected(content.error());
    read.background = std::unexpected(content.error());
    return read;
  }
  // Held through the gate while read, even on a throw.
  struct Reading {
    ParseGate& gate;
    const std::uint64_t weight;
    Reading(ParseGate& g, std::uint64_t w) : gate(g), weight(w) { gate.enter(weight); }
    ~Reading() { gate.leave(weight); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
  };
  read.bytes = content->joined.bytes.size();
  const Reading reading(gate, read.bytes);
  // What waits to be laid out is only what the layout reads: the lines,
  // rows and spans of each paragraph and the clipping paths of each
  // picture are for editing.
  if (auto blocks = quarn_edit::text::blocks::reading_blocks_checked(document, *content, &fonts)) {
    std::vector<ReadBlock> kept;
    kept.reserve(blocks->first.size());
    for (auto& tb : blocks->first) {
      if (quarn_export::text::trim(tb.text).empty()) continue;
      ReadBlock b;
      // Page records carry valid UTF-8 only: damaged bytes end here.
      b.text = quarn_platform::utf8::lossy(tb.text);
      b.layers = std::move(tb.layers);
      b.rect = tb.rect;
      b.size = tb.size;
      b.color = tb.color;
      b.angle = tb.angle;
      b.space_before = quarn_export::text::starts_with_space(tb.editor_text);
      b.space_after = quarn_export::text::ends_with_space(tb.editor_text);
      const std::string font = quarn_platform::ascii::lower(tb.font);
      b.bold = font.find("bold") != std::string::npos || font.find("black") != std::string::npos ||
               font.find("heavy") != std::string::npos;
      b.italic = font.find("italic") != std::string::npos || font.find("oblique") != std::string::npos;
      kept.push_back(std::move(b));
    }
    read.blocks = std::pair(std::move(kept), blocks->second);
  } else {
    read.blocks = std::unexpected(blocks.error());
  }
  read.images = quarn_edit::images::reading_images(document, *content, &fonts);
  if (read.images)
    for (auto& img : *read.images) img.clips = {};
  read.background = quarn_edit::background::page_background(document, *content, &fonts);
  return read;
}

// `corners` gets each of the page's blocks' view corners, in block order.
std::optional<layout::Page> page_step(Context& cx, std::size_t index,
                                      const quarn_render::inspect::model::PageInfo& info, PageRead read,
                                      std::vector<Corners>& corners) {
  corners.clear();
  const OfficeOptions& opt = *cx.options;
  const auto hidden = hidden_names(cx, index);
  const double scale = user_unit_scale(info);
  layout::Page page;
  page.width = info.size[0];
  page.height = info.size[1];
  bool text_cut = false, left_out = false;

  // Text: the paragraphs the shared reader finds, in reading order.
  // A page whose text could not be read (too large to read, or its content
  // past the decode allowance) has lost its text: it is reported with the
  // pages that were cut, never exported as if it had none.
  if (!read.blocks) text_cut = opt.text;
  if (auto& blocks = read.blocks) {
    text_cut = blocks->second && opt.text;
    page.blocks.reserve(blocks->first.size());
    corners.reserve(blocks->first.size());
    for (auto& tb : blocks->first) {
      if (in_hidden(tb.layers, hidden)) continue;
      layout::Block b;
      b.text = std::move(tb.text);
      corners.push_back(view_corners(info, tb.rect[0], tb.rect[1], tb.rect[2], tb.rect[3]));
      const auto r = displayed(page.height, corners.back());
      b.x0 = r[0], b.y0 = r[1], b.x1 = r[2], b.y1 = r[3];
      b.size = tb.size * scale;
      b.color = tb.color;
      b.angle = tb.angle - info.rotation;
      b.space_before = tb.space_before;
      b.space_after = tb.space_after;
      b.bold = tb.bold;
      b.italic = tb.italic;
      page.blocks.push_back(std::move(b));
    }
  }

  // Pictures: image placements outside hidden layers.
  std::vector<quarn_edit::images::PageImage> placed;
  if (auto& images = read.images)
    for (auto& img : *images)
      if (!in_hidden(img.layers, hidden)) placed.push_back(std::move(img));

  auto picture_box = [&](const quarn_edit::images::PageImage& img, layout::Image& out) {
    const auto r = displayed(info, img.bbox.x0, img.bbox.y0, img.bbox.x1, img.bbox.y1);
    out.x0 = r[0], out.y0 = r[1], out.x1 = r[2], out.y1 = r[3];
    const auto& m = img.matrix;
    out.width = std::hypot(m.a, m.b) * scale;
    out.height = std::hypot(m.c, m.d) * scale;
    out.angle = std::atan2(m.b, m.a) * 180 / std::numbers::pi - info.rotation;
  };

  std::vector<layout::Image> stamps;
  if (opt.annotations) stamps = annotation_pictures(cx, index, info);

  // The layout decision is taken on the page as it would look with
  // everything kept, so leaving pictures or text out never reflows it.
  if (opt.text && opt.images) {
    page.layout = layout::kDecide;
  } else {
    layout::Page provisional;
    provisional.blocks = page.blocks;
    provisional.width = page.width;
    provisional.height = page.height;
    provisional.layout = layout::kDecide;
    for (const auto& img : placed) {
      layout::Image ph;
      picture_box(img, ph);
      provisional.images.push_back(ph);
    }
    for (const auto& st : stamps) {
      layout::Image ph = st;
      ph.data = nullptr;
      provisional.images.push_back(ph);
    }
    page.layout = quarn_export::as_docx::positioned(provisional) ? layout::kPositioned : layout::kFlowing;
    if (!opt.text) {
      page.blocks.clear();
      corners.clear();
    }
  }

  if (cx.keep_pictures) {
    for (const auto& img : placed) {
      if (img.is_form || !img.object) continue;
      auto found = cx.cache.find(*img.object);
      if (found == cx.cache.end()) {
        const std::uint64_t refused = cx.budget.refused;
        auto file = quarn_create::extract::image_file_within(*cx.cos, *img.object, cx.budget);
        Cached entry = Failed{};
        if (!file) {
          // Only a limit marks the page: a picture whose data is damaged or
          // that can't be converted is simply absent, as a picture nobody
          // could read would be anywhere else.
          entry = Failed{cx.budget.refused > refused};
        } else if (file->bytes.size() > cx.allowance) {
          entry = Failed{true};
        } else {
          cx.allowance -= file->bytes.size();
          const std::string_view ext = file->extension == "jpg" ? "jpg" : "png";
          entry = Picture{ext, std::make_shared<const std::vector<std::uint8_t>>(std::move(file->bytes))};
        }
        found = cx.cache.emplace(*img.object, std::move(entry)).first;
      }
      if (const auto* f = std::get_if<Failed>(&found->second)) {
        left_out |= f->truncates;
        continue;
      }
      const auto& pic = std::get<Picture>(found->second);
      layout::Image out;
      out.extension = pic.extension;
      out.data = pic.data;
      picture_box(img, out);
      page.images.push_back(std::move(out));
    }
  }

  for (auto& st : stamps) page.images.push_back(std::move(st));

  if (opt.comments) {
    for (const auto& a : cx.info->annotations) {
      if (a.page != index || a.subtype != "Text" || a.in_reply_to || a.reply_to_name) continue;
      if (!a.contents) continue;
      const std::string contents = quarn_platform::utf8::lossy(*a.contents);
      const auto trimmed = quarn_export::text::trim(contents);
      if (trimmed.empty()) continue;
      layout::Comment c;
      const std::string author = a.author ? quarn_platform::utf8::lossy(*a.author) : std::string();
      c.author = quarn_export::text::trim(author).empty() ? "QUARN" : author;
      c.text = std::string(trimmed);
      if (a.modified) c.date = quarn_platform::utf8::lossy(*a.modified);
      page.comments.push_back(std::move(c));
    }
  }

  if (text_cut || left_out) cx.truncated.push_back(index);
  if (const auto& bg = read.background; bg && *bg) page.background = **bg;
  return page;
}

}  // namespace

std::optional<OfficeFormat> OfficeFormat::from_extension(std::string_view extension) {
  const std::string e = quarn_platform::ascii::lower(extension);
  if (e == "docx") return OfficeFormat(Docx);
  if (e == "odt") return OfficeFormat(Odt);
  if (e == "pptx") return OfficeFormat(Pptx);
  if (e == "html" || e == "htm") return OfficeFormat(Html);
  if (e == "rtf") return OfficeFormat(Rtf);
  if (e == "md" || e == "markdown") return OfficeFormat(Markdown);
  return std::nullopt;
}

std::string_view OfficeFormat::name() const {
  switch (value) {
    case Docx:
      return "docx";
    case Odt:
      return "odt";
    case Pptx:
      return "pptx";
    case Html:
    case HtmlSimple:
      return "html";
    case Rtf:
      return "rtf";
    case Markdown:
      return "md";
  }
  return "docx";
}

std::expected<std::vector<std::size_t>, std::string> Exporter::pages_in(std::string_view range) const {
  std::vector<std::string> labels;
  if (document_)
    for (const auto& p : document_->info().pages) labels.push_back(p.label);
  auto chosen = quarn_print::range::select_pages(labels.size(), range, labels,
                                                 quarn_print::range::Subset::All, false);
  if (!chosen) return std::unexpected(chosen.error().message());
  return std::vector<std::size_t>(chosen->begin(), chosen->end());
}

std::string Exporter::title() const {
  if (!document_) return {};
  if (const auto& t = document_->info().title) return quarn_platform::utf8::lossy(*t);
  std::string name = document_->name();
  while (name.ends_with(".pdf")) name.resize(name.size() - 4);
  return quarn_platform::utf8::lossy(name);
}

namespace {

// The laid-out pages of an export, held until the writer reads them. A
// page's blocks are most of what an export holds (GeoTopo's pages some
// 22,000 blocks of a few letters each, most of the 352-page book's peak), so
// each page keeps them packed: the texts in one string, each style once,
// and the corners the page's view gave, from which the displayed box is
// made again exactly. The writers read the pages one at a time, each made
// whole only while it is written.
class PackedPages final : public layout::PageSource {
 public:
  void push_back(layout::Page page, const std::vector<Corners>& corners) {
    Held held;
    held.blocks.reserve(page.blocks.size());
    std::size_t bytes = 0;
    for (const auto& b : page.blocks) bytes += b.text.size();
    held.texts.reserve(bytes);
    for (std::size_t i = 0; i < page.blocks.size(); ++i) {
      const auto& b = page.blocks[i];
      held.texts += b.text;
      held.blocks.push_back(
          Packed{static_cast<std::uint32_t>(held.texts.size()), style_of(held.styles, b), corners[i]});
    }
    std::vector<layout::Block>().swap(page.blocks);
    held.outline = std::move(page);
    pages_.push_back(std::move(held));
  }

  std::size_t size() const override { return pages_.size(); }

  const layout::Page& page(std::size_t p) override {
    const Held& held = pages_[p];
    current_.background = held.outline.background;
    current_.images = held.outline.images;
    current_.comments = held.outline.comments;
    current_.width = held.outline.width;
    current_.height = held.outline.height;
    current_.layout = held.outline.layout;
    current_.blocks.clear();
    current_.blocks.reserve(held.blocks.size());
    std::size_t from = 0;
    for (const auto& packed : held.blocks) {
      const Style& st = held.styles[packed.style];
      layout::Block b;
      b.text.assign(held.texts, from, packed.text_end - from);
      from = packed.text_end;
      const auto r = displayed(held.outline.height, packed.corners);
      b.x0 = r[0], b.y0 = r[1], b.x1 = r[2], b.y1 = r[3];
      b.size = st.size;
      b.color = st.color;
      b.angle = st.angle;
      b.space_before = st.space_before;
      b.space_after = st.space_after;
      b.bold = st.bold;
      b.italic = st.italic;
      current_.blocks.push_back(std::move(b));
    }
    return current_;
  }

  std::optional<layout::Colour> background(std::size_t p) const override { return pages_[p].outline.background; }

  double body_size() const override {
    layout::SizeTally tally;
    for (const auto& held : pages_) {
      std::size_t from = 0;
      for (const auto& packed : held.blocks) {
        tally.add(held.styles[packed.style].size, packed.text_end - from);
        from = packed.text_end;
      }
    }
    return tally.body_size();
  }

  // Page p but its blocks: its pictures may be taken off here.
  layout::Page& outline(std::size_t p) { return pages_[p].outline; }

  // Every page whole, for the writers that read them all at once.
  std::vector<layout::Page> all() {
    std::vector<layout::Page> out;
    out.reserve(pages_.size());
    for (std::size_t p = 0; p < pages_.size(); ++p) out.push_back(page(p));
    std::vector<Held>().swap(pages_);
    current_ = layout::Page{};
    return out;
  }

 private:
  struct Style {
    double size = 0;
    layout::Colour color{};
    double angle = 0;
    bool space_before = false, space_after = false, bold = false, italic = false;
  };
  struct Packed {
    // Where the block's text ends in the page's texts, which the reading's
    // text budget keeps far below 4 GiB.
    std::uint32_t text_end = 0;
    std::uint32_t style = 0;
    Corners corners{};
  };
  struct Held {
    layout::Page outline;
    std::string texts;
    std::vector<Style> styles;
    std::vector<Packed> blocks;
  };

  static bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

  // The index of the block's style among the page's, added when new; styles
  // are told apart bit for bit, so a block is made again exactly.
  static std::uint32_t style_of(std::vector<Style>& styles, const layout::Block& b) {
    auto matches = [&](const Style& st) {
      return same(st.size, b.size) && same(st.color[0], b.color[0]) && same(st.color[1], b.color[1]) &&
             same(st.color[2], b.color[2]) && same(st.angle, b.angle) && st.space_before == b.space_before &&
             st.space_after == b.space_after && st.bold == b.bold && st.italic == b.italic;
    };
    for (std::size_t i = styles.size(); i-- > 0;)
      if (matches(styles[i])) return static_cast<std::uint32_t>(i);
    styles.push_back(Style{b.size, b.color, b.angle, b.space_before, b.space_after, b.bold, b.italic});
    return static_cast<std::uint32_t>(styles.size() - 1);
  }

  std::vector<Held> pages_;
  layout::Page current_;
};

// The layout pages of an office export, before a writer sees them, with the
// 0-based index of each.
PackedPages office_pages(const document::Document& document, const OfficeOptions& options, bool markdown,
                         std::vector<std::size_t>& truncated, std::vector<std::size_t>& indices) {
  PackedPages pages;
  const auto& editor = DocumentAccess::editor(document);
  if (!editor) return pages;
  Context cx{.budget = quarn_cos::budget::ImageBudget::new_(editor->doc)};
  cx.cos = &editor->doc;
  cx.options = &options;
  cx.info = &document.info();
  cx.document = &document;
  cx.keep_pictures = options.images && !markdown;
  if (!options.pages.empty()) cx.selection.emplace(options.pages.begin(), options.pages.end());
  cx.hidden.insert(options.hide_layers.begin(), options.hide_layers.end());
  if (!cx.hidden.empty()) cx.page_dicts = quarn_model::pages(editor->doc);
  const auto& infos = document.info().pages;
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < infos.size(); ++i)
    if (!cx.selection || cx.selection->contains(i)) chosen.push_back(i);
  // The pages are read on several threads, each worker from a copy of the
  // document of its own, and laid out one after another in page order on
  // the calling thread as their readings arrive: the pictures, their
  // allowance and the stamps' renders depend on the pages before, so the
  // file is the one a reading page by page makes. A page is read only
  // kReadAhead pages ahead of the one being laid out, which bounds what
  // waits for the layout.
  const std::size_t workers = chosen.size() < 2 ? 1
                              : std::min<std::size_t>({quarn_platform::thread::usable_cpus(), kReadWorkers,
                                                       chosen.size()});
  const std::size_t count = chosen.size();
  std::vector<std::optional<PageRead>> reads(count);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;  // the next page to be read
  std::size_t laid = 0;  // the next page to be laid out
  bool failed = false;
  ParseGate gate;
  // One font store for every reading of every worker: a font's metrics
  // are built once, where each worker held its own and the picture and
  // background readings built them again for every page.
  quarn_content::FontStore fonts;
  std::exception_ptr helper_failure;
  // By default the allocator raises its threshold for mapping a block,
  // and the free space it leaves at the top of a heap, each time a mapped
  // block is freed (a page's readings grow lists of several MB), and from
  // then on keeps what a worker's pages freed in that worker's heap, which
  // only the freeing of more than that hands back. Fixed thresholds hand
  // back what is over 1 MiB at the top of a heap (GeoTopo: some 2 MiB less
  // at the peak, in about the same time), and a block of 256 KiB or more
  // (a page's lists of lines and strings) goes back whole as it is freed
  // rather than staying as a hole in a worker's heap (some 0.5 MiB less
  // again, in the same time; handing back the top of a heap from 256 KiB
  // on as well took a tenth more time).
  ::mallopt(M_MMAP_THRESHOLD, kMappedBlock);
  ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  const quarn_cos::Contents* source = document.current_bytes().get();
  auto work = [&](bool lays_out) {
    // A cache of the worker's own: the one every copy shares is read
    // under a lock the workers would take turns at.
    quarn_cos::document::Document mine = *cx.cos;
    mine.own_object_cache(kWorkerObjects, kWorkerCacheBytes);
    // What its pages' parses freed goes back to the system once they add
    // up: each worker allocates from a heap of its own, where the space
    // a large page's parse took serves no other thread (GeoTopo's export
    // peaks at 42 MiB instead of 47).
    std::uint64_t read_bytes = 0;
    auto read_one = [&](std::size_t k) {
      PageRead read = read_page(mine, chosen[k], fonts, gate, source);
      if (source != nullptr) source->let_go();
      read_bytes += read.bytes;
      if (read_bytes >= kTrimBytes) {
        ::malloc_trim(0);
        read_bytes = 0;
      }
      return read;
    };
    std::vector<Corners> corners;
    // Only the calling thread lays pages out; it reads too while the next
    // page to lay out is still being read elsewhere.
    std::unique_lock lock(mutex);
    try {
      for (;;) {
        if (failed) return;
        if (lays_out && laid < count && reads[laid]) {
          PageRead read = std::move(*reads[laid]);
          reads[laid].reset();
          const std::size_t i = chosen[laid];
          lock.unlock();
          auto page = page_step(cx, i, infos[i], std::move(read), corners);
          if (page) {
            pages.push_back(std::move(*page), corners);
            indices.push_back(i);
          }
          lock.lock();
          ++laid;
          changed.notify_all();
          continue;
        }
        if (lays_out ? laid == count : next == count) return;
        if (next < count && next < laid + kReadAhead) {
          const std::size_t k = next++;
          lock.unlock();
          PageRead read = read_one(k);
          lock.lock();
          reads[k] = std::move(read);
          changed.notify_all();
          continue;
        }
        changed.wait(lock);
      }
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      failed = true;
      changed.notify_all();
      throw;
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < workers; ++t) {
      try {
        helpers.push_back(quarn_platform::thread::spawn("quarn-office-" + std::to_string(t), [&] {
          try {
            work(false);
          } catch (...) {
            std::lock_guard lock(mutex);
            if (!helper_failure) helper_failure = std::current_exception();
          }
        }));
      } catch (const std::system_error&) {
        break;  // the others take its share
      }
    }
    // The helpers are joined before anything they use goes, also when the
    // layout throws (they stop at the failure).
    work(true);
  }
  if (helper_failure) std::rethrow_exception(helper_failure);
  truncated = std::move(cx.truncated);
  return pages;
}

// The Word writer's picture limits, applied before any writer that holds
// to them (Word, OpenDocument) or embeds pictures inline without limits of
// its own (HTML, RTF): pictures past them are taken off their pages, and
// those pages are reported as truncated rather than silently losing them.
void cap_pictures(PackedPages& pages, const std::vector<std::size_t>& indices,
                  std::vector<std::size_t>& truncated) {
  std::size_t count = 0;
  std::uint64_t bytes = 0;
  std::set<std::size_t> cut(truncated.begin(), truncated.end());
  // Pictures are admitted in the order the writers meet them: page by
  // page, in each page's flow order, which for pictures is top to bottom.
  for (std::size_t p = 0; p < pages.size(); ++p) {
    auto& images = pages.outline(p).images;
    std::vector<bool> keep(images.size(), false);
    for (const std::size_t i : layout::image_order(pages.outline(p))) {
      const std::uint64_t size = images[i].data ? images[i].data->size() : 0;
      if (size == 0) continue;
      if (count < quarn_export::as_docx::kMaxPictures && bytes + size <= quarn_export::as_docx::kMaxPictureBytes) {
        keep[i] = true;
        ++count;
        bytes += size;
      } else {
        cut.insert(indices[p]);
      }
    }
    std::vector<layout::Image> kept;
    for (std::size_t i = 0; i < images.size(); ++i)
      if (keep[i]) kept.push_back(std::move(images[i]));
    images = std::move(kept);
  }
  truncated.assign(cut.begin(), cut.end());
}

}  // namespace

OfficeExport Exporter::office(OfficeFormat format, const OfficeOptions& options) const {
  OfficeExport out;
  std::vector<std::size_t> indices;
  PackedPages pages;
  if (document_)
    pages = office_pages(*document_, options, format == OfficeFormat::Markdown, out.truncated_pages, indices);
  auto text_bytes = [](std::string s) {
    std::vector<std::uint8_t> bytes(s.begin(), s.end());
    return bytes;
  };
  switch (format.value) {
    case OfficeFormat::Html:
    case OfficeFormat::HtmlSimple:
      cap_pictures(pages, indices, out.truncated_pages);
      out.bytes = text_bytes(
          quarn_export::as_html::html_with_mode(pages, title(), format == OfficeFormat::Html ? 0 : 1));
      break;
    case OfficeFormat::Rtf:
      cap_pictures(pages, indices, out.truncated_pages);
      out.bytes = text_bytes(quarn_export::as_rtf::rtf(pages.all()));
      break;
    case OfficeFormat::Odt:
      cap_pictures(pages, indices, out.truncated_pages);
      out.bytes = quarn_export::as_odt::odt(pages.all(), title());
      break;
    case OfficeFormat::Pptx:
      out.bytes = quarn_export::pptx::pptx(pages.all(), title());
      break;
    case OfficeFormat::Markdown:
      out.bytes = text_bytes(quarn_export::as_markdown::markdown(pages.all()));
      break;
    case OfficeFormat::Docx:
    default:
      cap_pictures(pages, indices, out.truncated_pages);
      out.bytes = quarn_export::as_docx::docx(pages, title());
      break;
  }
  return out;
}

}  // namespace quarn_engine::exports
