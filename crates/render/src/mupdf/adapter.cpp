// The only file that includes MuPDF. Every function that calls into MuPDF is
// written C-style: its fz_try frames hold no C++ object with a destructor,
// and results leave through plain values that C++ wrappers turn into ours.

#include "mupdf/adapter.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "quarn_platform/log.hpp"
#include "quarn_render/system_font.hpp"
#include "text/unicode.hpp"

namespace quarn_render::raster {

class Interpreter {
 public:
  fz_context* ctx = nullptr;
  pdf_document* doc = nullptr;
  SharedBytes bytes;
  // The settings of the call in progress, read by the font and warning hooks.
  const InterpreterSettings* settings = nullptr;
  // The cookie of the call in progress: the allocator raises its abort flag
  // once the caller's cancel flag is set, so the interpreter stops at its
  // next operator even while no drawing happens.
  fz_cookie* cookie = nullptr;
  // Kept here, not on the stack: the context may refer to it for its life.
  fz_alloc_context alloc{};
};

}  // namespace quarn_render::raster

namespace quarn_render::mupdf {

using raster::InterpreterSettings;

namespace {

constexpr std::size_t kMessage = 512;

void copy_message(char* out, const char* in) {
  std::snprintf(out, kMessage, "%s", in ? in : "unknown error");
}

// ----- hooks called by MuPDF ------------------------------------------------

void report_warning(Interpreter* in, std::uint8_t code) noexcept {
  if (!in || !in->settings || !in->settings->warning_hook || !*in->settings->warning_hook) return;
  try {
    (*in->settings->warning_hook)(code);
  } catch (...) {
  }
}

void log_message(const char* level, const char* message) noexcept {
  try {
    quarn_platform::log::debug("quarn_render::interpreter", "{}: {}", level, message);
  } catch (...) {
  }
}

extern "C" void warning_callback(void* user, const char* message) {
  auto* in = static_cast<Interpreter*>(user);
  log_message("warning", message);
  const bool colour = message && (std::strstr(message, "colorspace") || std::strstr(message, "color space"));
  report_warning(in, colour ? 3 : 0);
}

extern "C" void error_callback(void*, const char* message) { log_message("error", message); }

struct FoundFont {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::uint32_t face = 0;
};

// C++ side of the CJK font hook; the bytes live in a process-wide cache.
FoundFont find_cjk_font(Interpreter* in, const char* name, int ordering, int serif) noexcept {
  try {
    system_font::FontQuery q;
    if (name) q.name = name;
    switch (ordering) {
      case FZ_ADOBE_CNS: q.collection = system_font::FontQuery::Collection::TraditionalChinese; break;
      case FZ_ADOBE_GB: q.collection = system_font::FontQuery::Collection::SimplifiedChinese; break;
      case FZ_ADOBE_JAPAN: q.collection = system_font::FontQuery::Collection::Japanese; break;
      case FZ_ADOBE_KOREA: q.collection = system_font::FontQuery::Collection::Korean; break;
      default: q.collection = system_font::FontQuery::Collection::Other; break;
    }
    q.serif = serif != 0;
    // The interpreter passes no weight; it marks bold faces in the name.
    if (name) {
      std::string lower(name);
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      q.bold = lower.find("bold") != std::string::npos;
    }
    const bool system = in && in->settings && in->settings->system_fonts;
    auto found = system_font::resolve(q, system);
    if (!found || !found->bytes) return {};
    return {found->bytes->data(), found->bytes->size(), found->face};
  } catch (...) {
    return {};
  }
}

extern "C" fz_font* load_cjk_font(fz_context* ctx, const char* name, int ordering, int serif) {
  const FoundFont found = find_cjk_font(static_cast<Interpreter*>(fz_user_context(ctx)), name, ordering, serif);
  if (!found.data || found.size > 0x7fffffff) return nullptr;
  fz_font* font = nullptr;
  fz_try(ctx) {
    font = fz_new_font_from_memory(ctx, name, found.data, static_cast<int>(found.size), static_cast<int>(found.face), 0);
  }
  fz_catch(ctx) { font = nullptr; }
  return font;
}

bool cancelled(const InterpreterSettings* s) { return s && s->cancel && s->cancel->load(std::memory_order_relaxed); }

void note_cancel(void* user) {
  auto* in = static_cast<Interpreter*>(user);
  if (in && in->cookie && cancelled(in->settings)) in->cookie->abort = 1;
}

extern "C" void* alloc_malloc(void* user, size_t size) {
  note_cancel(user);
  return std::malloc(size);
}
extern "C" void* alloc_realloc(void* user, void* old, size_t size) {
  note_cancel(user);
  return std::realloc(old, size);
}
extern "C" void alloc_free(void*, void* ptr) { std::free(ptr); }

void check_cancel(fz_context* ctx, const InterpreterSettings* s, fz_cookie* cookie) {
  if (!cancelled(s)) return;
  if (cookie) cookie->abort = 1;
  fz_throw(ctx, FZ_ERROR_ABORT, "rendering was cancelled");
}

void apply_layers(fz_context* ctx, pdf_document* doc, const InterpreterSettings* s) {
  if (!s || !s->layers || s->layers->empty()) return;
  pdf_obj* ocgs = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/OCProperties/OCGs");
  const int n = pdf_array_len(ctx, ocgs);
  const int count = pdf_count_layers(ctx, doc);
  for (int i = 0; i < n && i < count; ++i) {
    pdf_obj* o = pdf_array_get(ctx, ocgs, i);
    const int num = pdf_to_num(ctx, o), gen = pdf_to_gen(ctx, o);
    for (const auto& choice : *s->layers)
      if (choice.num == num && choice.gen == gen) pdf_enable_layer(ctx, doc, i, choice.visible ? 1 : 0);
  }
}

// ----- filtering device: hidden kinds, reading colours, cancel --------------

struct FilterDevice {
  fz_device super;
  fz_device* target;
  const InterpreterSettings* settings;
  const reading::ReadingParams* reading;
  fz_cookie* cookie;
};

FilterDevice* fd(fz_device* dev) { return reinterpret_cast<FilterDevice*>(dev); }

bool is_black(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params params) {
  if (!cs || !color) return true;
  float rgb[3] = {0, 0, 0};
  fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, params);
  return rgb[0] < 0.05f && rgb[1] < 0.05f && rgb[2] < 0.05f;
}

// Picks the colour to paint with: the reading text colour for recoloured
// content, else the original.
bool recolour(fz_context* ctx, FilterDevice* d, bool line_art, fz_colorspace* cs, const float* color,
              fz_color_params params, float* rgb) {
  const auto* r = d->reading;
  if (!r || (line_art && !r->line_art)) return false;
  if (r->only_black && !is_black(ctx, cs, color, params)) return false;
  rgb[0] = r->text[0] / 255.0f;
  rgb[1] = r->text[1] / 255.0f;
  rgb[2] = r->text[2] / 255.0f;
  return true;
}

extern "C" {

void f_close(fz_context* ctx, fz_device* dev) { (void)ctx, (void)dev; }

void f_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int eo, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  float rgb[3];
  if (recolour(ctx, d, true, cs, color, cp, rgb)) fz_fill_path(ctx, d->target, path, eo, ctm, fz_device_rgb(ctx), rgb, alpha, cp);
  else fz_fill_path(ctx, d->target, path, eo, ctm, cs, color, alpha, cp);
}
void f_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* st, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  float rgb[3];
  if (recolour(ctx, d, true, cs, color, cp, rgb)) fz_stroke_path(ctx, d->target, path, st, ctm, fz_device_rgb(ctx), rgb, alpha, cp);
  else fz_stroke_path(ctx, d->target, path, st, ctm, cs, color, alpha, cp);
}
void f_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int eo, fz_matrix ctm, fz_rect sc) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  fz_clip_path(ctx, d->target, path, eo, ctm, sc);
}
void f_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* st, fz_matrix ctm,
                        fz_rect sc) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  fz_clip_stroke_path(ctx, d->target, path, st, ctm, sc);
}
void f_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  if (d->settings->hide_text) return;
  float rgb[3];
  if (recolour(ctx, d, false, cs, color, cp, rgb)) fz_fill_text(ctx, d->target, text, ctm, fz_device_rgb(ctx), rgb, alpha, cp);
  else fz_fill_text(ctx, d->target, text, ctm, cs, color, alpha, cp);
}
void f_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* st, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  if (d->settings->hide_text) return;
  float rgb[3];
  if (recolour(ctx, d, false, cs, color, cp, rgb)) fz_stroke_text(ctx, d->target, text, st, ctm, fz_device_rgb(ctx), rgb, alpha, cp);
  else fz_stroke_text(ctx, d->target, text, st, ctm, cs, color, alpha, cp);
}
void f_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect sc) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  fz_clip_text(ctx, d->target, text, ctm, sc);
}
void f_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* st, fz_matrix ctm,
                        fz_rect sc) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  fz_clip_stroke_text(ctx, d->target, text, st, ctm, sc);
}
void f_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  auto* d = fd(dev);
  fz_ignore_text(ctx, d->target, text, ctm);
}
void f_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shd, fz_matrix ctm, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  fz_fill_shade(ctx, d->target, shd, ctm, alpha, cp);
}
void f_fill_image(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  if (d->settings->hide_images) return;
  fz_fill_image(ctx, d->target, img, ctm, alpha, cp);
}
void f_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_colorspace* cs,
                       const float* color, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  if (d->settings->hide_images) return;
  fz_fill_image_mask(ctx, d->target, img, ctm, cs, color, alpha, cp);
}
void f_clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_rect sc) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  fz_clip_image_mask(ctx, d->target, img, ctm, sc);
}
void f_pop_clip(fz_context* ctx, fz_device* dev) { fz_pop_clip(ctx, fd(dev)->target); }
void f_begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int lum, fz_colorspace* cs, const float* bc,
                  fz_color_params cp) {
  fz_begin_mask(ctx, fd(dev)->target, area, lum, cs, bc, cp);
}
void f_end_mask(fz_context* ctx, fz_device* dev) { fz_end_mask(ctx, fd(dev)->target); }
void f_begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                   int blend, float alpha) {
  fz_begin_group(ctx, fd(dev)->target, area, cs, isolated, knockout, blend, alpha);
}
void f_end_group(fz_context* ctx, fz_device* dev) { fz_end_group(ctx, fd(dev)->target); }
int f_begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
                 int id) {
  return fz_begin_tile_id(ctx, fd(dev)->target, area, view, xstep, ystep, ctm, id);
}
void f_end_tile(fz_context* ctx, fz_device* dev) { fz_end_tile(ctx, fd(dev)->target); }
void f_render_flags(fz_context* ctx, fz_device* dev, int set, int clear) { fz_render_flags(ctx, fd(dev)->target, set, clear); }
void f_set_default_colorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* cs) {
  fz_set_default_colorspaces(ctx, fd(dev)->target, cs);
}
void f_begin_layer(fz_context* ctx, fz_device* dev, const char* name) { fz_begin_layer(ctx, fd(dev)->target, name); }
void f_end_layer(fz_context* ctx, fz_device* dev) { fz_end_layer(ctx, fd(dev)->target); }

}  // extern "C"

fz_device* new_filter_device(fz_context* ctx, fz_device* target, const InterpreterSettings* s,
                             const reading::ReadingParams* reading, fz_cookie* cookie) {
  FilterDevice* d = fz_new_derived_device(ctx, FilterDevice);
  d->target = target;
  d->settings = s;
  d->reading = reading;
  d->cookie = cookie;
  d->super.close_device = f_close;
  d->super.fill_path = f_fill_path;
  d->super.stroke_path = f_stroke_path;
  d->super.clip_path = f_clip_path;
  d->super.clip_stroke_path = f_clip_stroke_path;
  d->super.fill_text = f_fill_text;
  d->super.stroke_text = f_stroke_text;
  d->super.clip_text = f_clip_text;
  d->super.clip_stroke_text = f_clip_stroke_text;
  d->super.ignore_text = f_ignore_text;
  d->super.fill_shade = f_fill_shade;
  d->super.fill_image = f_fill_image;
  d->super.fill_image_mask = f_fill_image_mask;
  d->super.clip_image_mask = f_clip_image_mask;
  d->super.pop_clip = f_pop_clip;
  d->super.begin_mask = f_begin_mask;
  d->super.end_mask = f_end_mask;
  d->super.begin_group = f_begin_group;
  d->super.end_group = f_end_group;
  d->super.begin_tile = f_begin_tile;
  d->super.end_tile = f_end_tile;
  d->super.render_flags = f_render_flags;
  d->super.set_default_colorspaces = f_set_default_colorspaces;
  d->super.begin_layer = f_begin_layer;
  d->super.end_layer = f_end_layer;
  return &d->super;
}

// ----- text-collecting device and marked-content hooks ----------------------

constexpr int kMaxGlyphChars = 64;

struct RawGlyph {
  int chars[kMaxGlyphChars];
  int char_count;
  bool type3;
  bool vertical;
  double advance;
  fz_matrix m, transform, glyph_transform;
  text::DrawMode mode;
};

struct TextCollector {
  fz_device super;
  text::TextDevice* target;
  const InterpreterSettings* settings;
  fz_cookie* cookie;
  int failed;  // a C++ failure inside a hook (out of memory)
};

text::Matrix to_matrix(fz_matrix m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

bool deliver_glyph(text::TextDevice* device, const RawGlyph& raw) noexcept {
  try {
    text::GlyphEvent ev;
    if (raw.char_count > 0) {
      std::string s;
      for (int i = 0; i < raw.char_count; ++i) text::unicode::append_utf8(s, static_cast<char32_t>(raw.chars[i]));
      ev.unicode = std::move(s);
    }
    ev.type3 = raw.type3;
    ev.vertical = raw.vertical;
    ev.advance = raw.advance;
    ev.m = to_matrix(raw.m);
    ev.transform = to_matrix(raw.transform);
    ev.glyph_transform = to_matrix(raw.glyph_transform);
    ev.mode = raw.mode;
    device->draw_glyph(ev);
    return true;
  } catch (...) {
    return false;
  }
}

double glyph_advance(fz_context* ctx, fz_font* font, int gid, bool type3) {
  volatile double w = 0;
  fz_try(ctx) {
    if (type3) {
      w = gid > 255 ? 0 : fz_advance_glyph(ctx, font, gid, 0) * 1000.0;
      if (!(w > 0) || !std::isfinite(w)) w = 600;
    } else {
      w = fz_advance_glyph(ctx, font, gid, 0) * 1000.0;
      if (!(w > 0) || !std::isfinite(w)) {
        const fz_rect b = fz_bound_glyph(ctx, font, gid, fz_identity);
        w = std::fmax((b.x1 - b.x0) * 1000.0, 500.0);
        if (!std::isfinite(w)) w = 500;
      }
    }
  }
  fz_catch(ctx) { w = type3 ? 600 : 500; }
  return w;
}

void collect_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, text::DrawMode mode) {
  auto* c = reinterpret_cast<TextCollector*>(dev);
  check_cancel(ctx, c->settings, c->cookie);
  RawGlyph raw;
  for (const fz_text_span* span = text->head; span; span = span->next) {
    fz_font* font = span->font;
    const bool type3 = font && font->t3procs != nullptr;
    for (int i = 0; i < span->len;) {
      const fz_text_item* it = &span->items[i];
      int j = i + 1;
      while (j < span->len && span->items[j].gid < 0) ++j;
      if (it->gid < 0) {
        i = j;
        continue;
      }
      raw.char_count = 0;
      for (int k = i; k < j && raw.char_count < kMaxGlyphChars; ++k) {
        const int u = span->items[k].ucs;
        if (u >= 0 && u != 0xFFFD) raw.chars[raw.char_count++] = u;
      }
      raw.type3 = type3;
      raw.vertical = span->wmode != 0;
      raw.advance = glyph_advance(ctx, font, it->gid, type3);
      fz_matrix trm = span->trm;
      trm.e = it->x;
      trm.f = it->y;
      raw.glyph_transform = trm;
      raw.transform = ctm;
      raw.m = fz_concat(fz_concat(fz_scale(0.001f, 0.001f), trm), ctm);
      raw.mode = mode;
      if (!deliver_glyph(c->target, raw)) c->failed = 1;
      i = j;
    }
  }
}

extern "C" {
void t_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*,
                 float, fz_color_params) {
  collect_text(ctx, dev, text, ctm, text::DrawMode::Fill);
}
void t_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                   fz_colorspace*, const float*, float, fz_color_params) {
  collect_text(ctx, dev, text, ctm, text::DrawMode::Stroke);
}
void t_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
  collect_text(ctx, dev, text, ctm, text::DrawMode::Clip);
}
void t_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                        fz_rect) {
  collect_text(ctx, dev, text, ctm, text::DrawMode::Clip);
}
void t_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  collect_text(ctx, dev, text, ctm, text::DrawMode::Invisible);
}
}  // extern "C"

using BdcFn = void (*)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);
using BmcFn = void (*)(fz_context*, pdf_processor*, const char*);
using PlainFn = void (*)(fz_context*, pdf_processor*);

struct MarkedHooks {
  BdcFn bdc;
  BmcFn bmc;
  PlainFn emc;
  PlainFn et;
  text::TextDevice* target;
  int failed;
};

// The run processor reports no marked content to devices, so extraction
// wraps its operator callbacks; one extraction runs per thread at a time.
thread_local MarkedHooks* t_hooks = nullptr;

bool deliver_begin(text::TextDevice* device, const char* tag, bool has_mcid, int mcid, const char* actual,
                   std::size_t actual_len) noexcept {
  try {
    device->begin_marked_content(tag ? std::string_view(tag) : std::string_view(),
                                 has_mcid ? std::optional<std::int32_t>(mcid) : std::nullopt);
    if (actual) device->actual_text(std::string_view(actual, actual_len));
    return true;
  } catch (...) {
    return false;
  }
}

bool deliver_end(text::TextDevice* device) noexcept {
  try {
    device->end_marked_content();
    return true;
  } catch (...) {
    return false;
  }
}

extern "C" {
void hook_BDC(fz_context* ctx, pdf_processor* proc, const char* tag, pdf_obj* raw, pdf_obj* cooked) {
  MarkedHooks* h = t_hooks;
  // Text shown so far inside BT..ET is still pending in the processor; it
  // must reach the device before the marked-content boundary does.
  if (h->et) h->et(ctx, proc);
  pdf_obj* m = pdf_dict_get(ctx, cooked, PDF_NAME(MCID));
  const bool has_mcid = pdf_is_int(ctx, m);
  const int mcid = has_mcid ? pdf_to_int(ctx, m) : 0;
  pdf_obj* at = pdf_dict_get(ctx, cooked, PDF_NAME(ActualText));
  const char* actual = pdf_is_string(ctx, at) ? pdf_to_str_buf(ctx, at) : nullptr;
  const std::size_t actual_len = actual ? pdf_to_str_len(ctx, at) : 0;
  if (!deliver_begin(h->target, tag, has_mcid, mcid, actual, actual_len)) h->failed = 1;
  if (h->bdc) h->bdc(ctx, proc, tag, raw, cooked);
}
void hook_BMC(fz_context* ctx, pdf_processor* proc, const char* tag) {
  MarkedHooks* h = t_hooks;
  if (h->et) h->et(ctx, proc);
  if (!deliver_begin(h->target, tag, false, 0, nullptr, 0)) h->failed = 1;
  if (h->bmc) h->bmc(ctx, proc, tag);
}
void hook_EMC(fz_context* ctx, pdf_processor* proc) {
  MarkedHooks* h = t_hooks;
  if (h->et) h->et(ctx, proc);
  if (!deliver_end(h->target)) h->failed = 1;
  if (h->emc) h->emc(ctx, proc);
}
}  // extern "C"

void hook_processor(pdf_processor* proc, MarkedHooks* hooks) {
  hooks->bdc = proc->op_BDC;
  hooks->bmc = proc->op_BMC;
  hooks->emc = proc->op_EMC;
  hooks->et = proc->op_ET;
  proc->op_BDC = hook_BDC;
  proc->op_BMC = hook_BMC;
  proc->op_EMC = hook_EMC;
}

// ----- C-style bodies --------------------------------------------------------

struct CResult {
  int ok;
  int crashed;
  int cancelled;
  char message[kMessage];
};

// What a failed or cancelled run reports. Called from inside fz_catch, so it
// only reads the caught error and writes plain fields.
void fail_cancelled(CResult* out, const char* text) {
  out->ok = 0;
  out->cancelled = 1;
  copy_message(out->message, text);
}

void fail_from_caught(fz_context* ctx, const InterpreterSettings* s, CResult* out, const char* cancelled_text) {
  if (fz_caught(ctx) == FZ_ERROR_ABORT || cancelled(s)) {
    fail_cancelled(out, cancelled_text);
    return;
  }
  out->ok = 0;
  out->crashed = 1;
  copy_message(out->message, fz_caught_message(ctx));
}

void run_text_c(Interpreter* in, int page_number, const InterpreterSettings* s, text::TextDevice* device,
                CResult* out) {
  fz_context* ctx = in->ctx;
  pdf_page* page = nullptr;
  TextCollector* collector = nullptr;
  pdf_processor* proc = nullptr;
  fz_cookie cookie;
  std::memset(&cookie, 0, sizeof cookie);
  MarkedHooks hooks;
  std::memset(&hooks, 0, sizeof hooks);
  hooks.target = device;
  MarkedHooks* previous = t_hooks;
  t_hooks = &hooks;
  in->cookie = &cookie;
  volatile int collector_failed = 0;
  fz_var(page);
  fz_var(collector);
  fz_var(proc);
  fz_try(ctx) {
    apply_layers(ctx, in->doc, s);
    page = pdf_load_page(ctx, in->doc, page_number);
    fz_rect mediabox;
    fz_matrix ctm;
    pdf_page_transform(ctx, page, &mediabox, &ctm);
    collector = fz_new_derived_device(ctx, TextCollector);
    collector->target = device;
    collector->settings = s;
    collector->cookie = &cookie;
    collector->super.fill_text = t_fill_text;
    collector->super.stroke_text = t_stroke_text;
    collector->super.clip_text = t_clip_text;
    collector->super.clip_stroke_text = t_clip_stroke_text;
    collector->super.ignore_text = t_ignore_text;

    proc = pdf_new_run_processor(ctx, &collector->super, ctm, "View", nullptr, nullptr, &cookie);
    hook_processor(proc, &hooks);
    pdf_process_contents(ctx, proc, in->doc, pdf_page_resources(ctx, page), pdf_page_contents(ctx, page), &cookie);
    pdf_close_processor(ctx, proc);
    pdf_drop_processor(ctx, proc);
    proc = nullptr;

    if (!s->hide_annotations) {
      for (int pass = 0; pass < 2; ++pass) {
        pdf_annot* annot = pass == 0 ? pdf_first_annot(ctx, page) : pdf_first_widget(ctx, page);
        for (; annot; annot = pass == 0 ? pdf_next_annot(ctx, annot) : pdf_next_widget(ctx, annot)) {
          proc = pdf_new_run_processor(ctx, &collector->super, ctm, "View", nullptr, nullptr, &cookie);
          hook_processor(proc, &hooks);
          pdf_process_annot(ctx, proc, annot, &cookie);
          pdf_close_processor(ctx, proc);
          pdf_drop_processor(ctx, proc);
          proc = nullptr;
        }
      }
    }
    fz_close_device(ctx, &collector->super);
  }
  fz_always(ctx) {
    pdf_drop_processor(ctx, proc);
    if (collector) {
      collector_failed = collector->failed;
      fz_drop_device(ctx, &collector->super);
    }
    fz_drop_page(ctx, page ? &page->super : nullptr);
    t_hooks = previous;
    in->cookie = nullptr;
  }
  fz_catch(ctx) {
    fail_from_caught(ctx, s, out, "text extraction was cancelled");
    return;
  }
  if (cookie.abort || cancelled(s)) {
    fail_cancelled(out, "text extraction was cancelled");
    return;
  }
  if (hooks.failed || collector_failed) {
    out->ok = 0;
    out->crashed = 1;
    copy_message(out->message, "out of memory while collecting page text");
    return;
  }
  out->ok = 1;
}

void draw_c(Interpreter* in, int page_number, const InterpreterSettings* s, const DrawParams* p, std::uint32_t* pixels,
            CResult* out) {
  fz_context* ctx = in->ctx;
  pdf_page* page = nullptr;
  fz_pixmap* pix = nullptr;
  fz_device* draw = nullptr;
  fz_device* filter = nullptr;
  fz_cookie cookie;
  std::memset(&cookie, 0, sizeof cookie);
  fz_var(page);
  fz_var(pix);
  fz_var(draw);
  fz_var(filter);
  in->cookie = &cookie;
  fz_try(ctx) {
    apply_layers(ctx, in->doc, s);
    page = pdf_load_page(ctx, in->doc, page_number);
    // The run functions apply the page's own transform (crop, rotation,
    // user unit, y down) before this one.
    fz_matrix ctm = fz_scale(p->scale, p->scale);
    ctm = fz_concat(ctm, fz_translate(-static_cast<float>(p->origin_x), -static_cast<float>(p->origin_y)));
    pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), static_cast<int>(p->width), static_cast<int>(p->height),
                                  nullptr, 1, static_cast<int>(p->width) * 4, reinterpret_cast<unsigned char*>(pixels));
    draw = fz_new_draw_device(ctx, fz_identity, pix);
    if (s->interpreter_flag) fz_enable_device_hints(ctx, draw, FZ_DONT_INTERPOLATE_IMAGES);
    filter = new_filter_device(ctx, draw, s, p->reading, &cookie);
    pdf_run_page_contents_with_usage(ctx, page, filter, ctm, "View", &cookie);
    if (!s->hide_annotations) {
      pdf_run_page_annots_with_usage(ctx, page, filter, ctm, "View", &cookie);
      pdf_run_page_widgets_with_usage(ctx, page, filter, ctm, "View", &cookie);
    }
    fz_close_device(ctx, filter);
    fz_close_device(ctx, draw);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, filter);
    fz_drop_device(ctx, draw);
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page ? &page->super : nullptr);
    in->cookie = nullptr;
  }
  fz_catch(ctx) {
    fail_from_caught(ctx, s, out, "rendering was cancelled");
    return;
  }
  if (cookie.abort || cancelled(s)) {
    fail_cancelled(out, "rendering was cancelled");
    return;
  }
  out->ok = 1;
}

int open_c(Interpreter* in, int refuse_encrypted, char* message) {
  fz_context* ctx = in->ctx;
  fz_stream* stream = nullptr;
  volatile int encrypted = 0;
  fz_var(stream);
  fz_try(ctx) {
    stream = fz_open_memory(ctx, in->bytes->data(), in->bytes->size());
    in->doc = pdf_open_document_with_stream(ctx, stream);
    if (refuse_encrypted &&
        (in->doc->crypt || pdf_dict_get(ctx, pdf_trailer(ctx, in->doc), PDF_NAME(Encrypt)) != nullptr))
      encrypted = 1;
    else
      (void)pdf_count_pages(ctx, in->doc);
  }
  fz_always(ctx) { fz_drop_stream(ctx, stream); }
  fz_catch(ctx) {
    copy_message(message, fz_caught_message(ctx));
    return 0;
  }
  if (encrypted) {
    copy_message(message, "the document is encrypted");
    return 0;
  }
  return 1;
}

int page_count_c(Interpreter* in) {
  volatile int n = 0;
  fz_try(in->ctx) { n = pdf_count_pages(in->ctx, in->doc); }
  fz_catch(in->ctx) { n = 0; }
  return n < 0 ? 0 : n;
}

std::array<double, 4> normalised(fz_rect r) {
  return {std::fmin(r.x0, r.x1), std::fmin(r.y0, r.y1), std::fmax(r.x0, r.x1), std::fmax(r.y0, r.y1)};
}

int geometry_c(Interpreter* in, int page_number, PageGeometry* g) {
  fz_context* ctx = in->ctx;
  int ok = 1;
  fz_try(ctx) {
    pdf_obj* page = pdf_lookup_page_obj(ctx, in->doc, page_number);
    pdf_obj* media = pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox));
    pdf_obj* crop = pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox));
    const fz_rect m = pdf_to_rect(ctx, media);
    g->media = normalised(m);
    g->crop = pdf_is_array(ctx, crop) ? normalised(pdf_to_rect(ctx, crop)) : g->media;
    pdf_obj* uu = pdf_dict_get(ctx, page, PDF_NAME(UserUnit));
    const float unit = pdf_is_number(ctx, uu) ? pdf_to_real(ctx, uu) : 1.0f;
    g->user_unit = unit > 0 && std::isfinite(unit) ? unit : 1.0f;
    int rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
    rotate = ((rotate % 360) + 360) % 360;
    g->quarter_turns = (rotate / 90) % 4;
    fz_rect visible;
    visible.x0 = static_cast<float>(std::fmax(g->crop[0], g->media[0]));
    visible.y0 = static_cast<float>(std::fmax(g->crop[1], g->media[1]));
    visible.x1 = static_cast<float>(std::fmin(g->crop[2], g->media[2]));
    visible.y1 = static_cast<float>(std::fmin(g->crop[3], g->media[3]));
    if (visible.x1 < visible.x0) visible.x1 = visible.x0;
    if (visible.y1 < visible.y0) visible.y1 = visible.y0;
    fz_rect box;
    fz_matrix ctm;
    pdf_page_obj_transform(ctx, page, &box, &ctm);
    g->visible = normalised(fz_transform_rect(visible, ctm));
  }
  fz_catch(ctx) { ok = 0; }
  return ok;
}

void empty_c(Interpreter* in) {
  fz_try(in->ctx) { fz_empty_store(in->ctx); }
  fz_catch(in->ctx) {}
}

CallResult to_result(const CResult& r) {
  return CallResult{r.ok != 0, r.crashed != 0, r.cancelled != 0, r.ok ? std::string() : std::string(r.message)};
}

}  // namespace

Interpreter* open(const raster::SharedBytes& bytes, bool refuse_encrypted, std::string& error) {
  if (!bytes) {
    error = "no bytes";
    return nullptr;
  }
  auto* in = new Interpreter();
  in->bytes = bytes;
  in->alloc = {in, alloc_malloc, alloc_realloc, alloc_free};
  in->ctx = fz_new_context(&in->alloc, nullptr, FZ_STORE_DEFAULT);
  if (!in->ctx) {
    delete in;
    error = "the page interpreter could not start";
    return nullptr;
  }
  fz_set_user_context(in->ctx, in);
  fz_set_warning_callback(in->ctx, warning_callback, in);
  fz_set_error_callback(in->ctx, error_callback, in);
  fz_install_load_system_font_funcs(in->ctx, nullptr, load_cjk_font, nullptr);
  char message[kMessage] = {0};
  if (!open_c(in, refuse_encrypted ? 1 : 0, message)) {
    error = message;
    close(in);
    return nullptr;
  }
  return in;
}

void close(Interpreter* in) {
  if (!in) return;
  if (in->ctx) {
    pdf_drop_document(in->ctx, in->doc);
    fz_drop_context(in->ctx);
  }
  delete in;
}

std::size_t page_count(Interpreter& in) { return static_cast<std::size_t>(page_count_c(&in)); }

bool page_geometry(Interpreter& in, std::size_t page, PageGeometry& out) {
  if (page >= page_count(in)) return false;
  return geometry_c(&in, static_cast<int>(page), &out) != 0;
}

CallResult draw_page(Interpreter& in, std::size_t page, const InterpreterSettings& settings, const DrawParams& params,
                     std::uint32_t* pixels) {
  CResult r;
  std::memset(&r, 0, sizeof r);
  const InterpreterSettings* previous = in.settings;
  in.settings = &settings;
  draw_c(&in, static_cast<int>(page), &settings, &params, pixels, &r);
  in.settings = previous;
  return to_result(r);
}

CallResult run_text(Interpreter& in, std::size_t page, const InterpreterSettings& settings, text::TextDevice& device) {
  CResult r;
  std::memset(&r, 0, sizeof r);
  const InterpreterSettings* previous = in.settings;
  in.settings = &settings;
  run_text_c(&in, static_cast<int>(page), &settings, &device, &r);
  in.settings = previous;
  return to_result(r);
}

void empty_cache(Interpreter& in) { empty_c(&in); }

}  // namespace quarn_render::mupdf
