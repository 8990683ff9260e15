/*
 * Turns a laid-out page into a PDF page object. Each item adds its operators to one content string
 * in PageState, which also gathers the fonts, XObjects and annotations that page() finally ties
 * into the page dictionary. Layout y runs down and PDF y runs up, so positions are subtracted from
 * the page height as they are written. A turned group is bracketed by begin and end, which also
 * tell the link code which matrix applies. PageState lasts for one page, while the notes, the
 * document and the remembered images belong to the emitter and carry over.
 */
#include "quarn_xfa/pdf/emitter.hpp"

#include <fmt/format.h>

#include <cmath>

#include "quarn_fonts/std14_metrics.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xfa/pdf/common.hpp"

namespace quarn_xfa::pdf {

using common::n;
using common::rgb;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
namespace items = layout::items;

namespace {

// Serves both as the start of the note and as the prefix note_once searches for, so the two can't
// drift apart.
constexpr std::string_view kUndrawable = "some of the form's text has characters the standard fonts can't draw";

std::string dash(bool dashed) { return dashed ? "[2 2] 0 d " : ""; }

// A line item that underlines the run of the step after it.
bool underlines(const items::Line& line, const text::Span& run) {
  // The line has to be level, start where the run starts and lie a tenth of the size below its
  // baseline: for a run at y 100 with size 10, at y 101.
  return std::abs(line.y1 - line.y2) < 0.01 && std::abs(line.x1 - run.x) < 0.01 &&
         std::abs(line.y1 - (run.y + 0.1 * run.size)) < 0.01;
}

}  // namespace

std::pair<std::string, std::string> font_of(text::Family family, bool bold, bool italic) {
  // Has to keep the order of BASE_FONTS, since one index reads both. Bold adds 1 and italic adds 2
  // to the family's base, so Times bold italic is 4 + 1 + 2 = 7, TiBI.
  static constexpr std::array<std::string_view, 12> kNames{"Helv", "HeBo", "HeOb", "HeBO", "TiRo", "TiBo",
                                                           "TiIt", "TiBI", "Cour", "CoBo", "CoOb", "CoBO"};
  const std::size_t base = family == text::Family::Times ? 4 : family == text::Family::Courier ? 8 : 0;
  const std::size_t index = base + (bold ? 1 : 0) + (italic ? 2 : 0);
  return {std::string(kNames[index]), std::string(quarn_fonts::std14_metrics::BASE_FONTS[index])};
}

// Drops the note if one with this prefix is already there. The note itself has to begin with the
// prefix, or later calls won't find it.
void Emitter::note_once(std::string_view prefix, std::string note) {
  for (const std::string& existing : notes)
    if (existing.starts_with(prefix)) return;
  notes.push_back(std::move(note));
}

void Emitter::fill(PageState& s, const items::Fill& f) {
  // PDF places a rectangle by its lower left corner, so the height is added before flipping: y 100
  // and height 20 on a page 792 high give 672.
  s.content += fmt::format("{} rg {} {} {} {} re f\n", rgb(f.colour), n(f.x), n(s.height - (f.y + f.height)),
                           n(f.width), n(f.height));
}

void Emitter::line(PageState& s, const items::Line& l) {
  // Wrapped in q and Q so the line width and dash pattern don't carry over into later strokes.
  s.content += fmt::format("q {} RG {} w {}{} {} m {} {} l S Q\n", rgb(l.colour), n(l.width), dash(l.dashed), n(l.x1),
                           n(s.height - l.y1), n(l.x2), n(s.height - l.y2));
}

void Emitter::outline(PageState& s, const items::Outline& o) {
  const common::Rect box{o.x, o.y, o.width, o.height};
  common::Corners corners;
  corners.radii = o.radii;
  corners.inverted = o.inverted;
  // The fill covers the full box and is closed on all sides, even where the stroke is left open at
  // the top or bottom.
  if (o.has_fill) s.content += fmt::format("{} rg {}f\n", rgb(o.fill), common::outline(box, corners, false, false, s.height));
  if (o.stroke_style == 2) return;
  const double w = o.stroke_width, h = w / 2;
  // The stroke is centred on a path half its width inside the box, so it doesn't spill over the
  // edge. A box of 100 by 50 with a stroke of 2 gives a path of 98 by 48, moved in by 1.
  const common::Rect inset{o.x + h, o.y + h, std::max(o.width - w, 0.0), std::max(o.height - w, 0.0)};
  const double limit = std::min(inset.width, inset.height) / 2;
  common::Corners stroked = corners;
  for (std::size_t i = 0; i < 4; ++i) {
    const double r = o.radii[i];
    // Ordinary radii shrink with the inset and inverted ones grow: with a stroke of 2, radius 5
    // becomes 4 or 6. Both stop at half the shorter side, so two corners can't overlap.
    stroked.radii[i] = r <= 0 ? 0 : o.inverted[i] ? std::min(r + h, limit) : std::min(std::max(r - h, 0.0), limit);
  }
  s.content += fmt::format("q {} RG {} w {}{}S Q\n", rgb(o.stroke), n(w), dash(o.stroke_style & 1),
                           common::outline(inset, stroked, o.open_top, o.open_bottom, s.height));
}

void Emitter::text(PageState& s, const text::Span& run) {
  std::size_t pos = 0;
  while (pos < run.text.size()) {
    const char32_t c = quarn_platform::utf8::next_lossy(run.text, pos);
    // Tabs and line breaks are passed over without a note. The loop stops at the first character
    // outside WinAnsi because the note names just that one.
    if (c == U'\t' || c == U'\n' || c == U'\r' || quarn_fonts::win_ansi_byte(c)) continue;
    note_once(kUndrawable,
              fmt::format("{} (the first is \"{}\" (U+{:04X})); they are shown as ? until QUARN can embed fonts for them",
                          kUndrawable, quarn_fonts::escaped_char(c), static_cast<std::uint32_t>(c)));
    break;
  }
  auto [resource, base] = font_of(run.family, run.bold, run.italic);
  s.fonts.try_emplace(resource, base);
  // Horizontal scaling is text state that outlasts ET, so a scaled run is put between q and Q;
  // otherwise the runs after it would be stretched too. A scale of 1.2 is written as 120 Tz.
  const bool scaled = std::abs(run.horizontal_scale - 1) > 0.000001;
  s.content += fmt::format("{} /{} {} Tf {} rg{} 1 0 0 1 {} {} Tm ", scaled ? "q BT" : "BT", resource, n(run.size),
                           rgb(run.colour), scaled ? " " + n(run.horizontal_scale * 100) + " Tz" : "", n(run.x),
                           n(s.height - run.y));
  const auto bytes = quarn_fonts::win_ansi(run.text);
  const auto lit = quarn_fonts::literal(bytes);
  s.content.append(lit.begin(), lit.end());
  s.content += fmt::format(" Tj{}\n", scaled ? " ET Q" : " ET");
}

void Emitter::begin(PageState& s, const items::Turned& g) {
  // Expects a turn of 1, 2 or 3 quarters, anticlockwise on the page; any other value makes cos and
  // sin both 0.
  const double cos = g.turn == 2 ? -1 : 0, sin = g.turn == 1 ? 1 : g.turn == 3 ? -1 : 0;
  const double y = s.height - g.y;
  // The last two numbers keep the group's anchor in place. With x 100, y 700 and one quarter turn
  // the matrix is 0 1 -1 0 800 600, which maps (100,700) to itself.
  const std::array<double, 6> m{cos, sin, -sin, cos, g.x - g.x * cos + y * sin, y - g.x * sin - y * cos};
  s.content += fmt::format("q {} {} {} {} {} {} cm\n", n(m[0]), n(m[1]), n(m[2]), n(m[3]), n(m[4]), n(m[5]));
  // Kept for text_link: annotation rectangles aren't affected by cm, so they have to be turned by
  // hand.
  s.group = m;
  s.link.reset();
}

void Emitter::end(PageState& s) {
  s.content += "Q\n";
  s.group.reset();
  s.link.reset();
}

std::expected<ObjRef, quarn_cos::CosError> Emitter::page(const items::Page& page, ObjRef parent) {
  PageState s;
  // The page gets its number before it has content, because link annotations refer back to it. The
  // finished dictionary replaces this empty one at the end.
  s.page = doc.add(Object(Dict{}));
  s.height = page.height;

  // One flat list lets each item look at the one after it, even inside a group. `visit` marks an
  // item, `begin` opens a group, and a step with both null closes it. The pointers refer into
  // page.items.
  struct Step {
    const items::Item* visit = nullptr;
    const items::Turned* begin = nullptr;
  };
  std::vector<Step> steps;
  for (const items::Item& item : page.items) {
    if (const auto* turned = std::get_if<std::unique_ptr<items::Turned>>(&item.value)) {
      steps.push_back({nullptr, turned->get()});
      for (const items::Item& inner : (*turned)->items) steps.push_back({&inner, nullptr});
      steps.push_back({});
    } else {
      steps.push_back({&item, nullptr});
    }
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    // The index also names image resources, which keeps those names distinct within a page.
    s.step = i;
    if (!step.visit) {
      if (step.begin)
        begin(s, *step.begin);
      else
        end(s);
      continue;
    }
    const items::Item& item = *step.visit;
    const auto* run = std::get_if<text::Span>(&item.value);
    if (!run) {
      const auto* l = std::get_if<items::Line>(&item.value);
      const text::Span* next = i + 1 < steps.size() && steps[i + 1].visit
                                   ? std::get_if<text::Span>(&steps[i + 1].visit->value)
                                   : nullptr;
      // An open link survives a line that underlines the next run, so underlined words can still
      // join into one annotation. Other items that aren't text close it.
      if (!(l && next && underlines(*l, *next))) s.link.reset();
    }
    // Starts out as success; text_link is the one call here that can replace it with an error.
    std::expected<void, quarn_cos::CosError> done;
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, items::Fill>) fill(s, v);
          else if constexpr (std::is_same_v<T, items::Line>) line(s, v);
          else if constexpr (std::is_same_v<T, std::unique_ptr<items::Outline>>) outline(s, *v);
          else if constexpr (std::is_same_v<T, text::Span>) {
            text(s, v);
            done = text_link(s, v);
          } else if constexpr (std::is_same_v<T, items::Image>) image(s, v);
          else if constexpr (std::is_same_v<T, std::unique_ptr<items::Widget>>) widget(s, *v);
        },
        item.value);
    if (!done) return std::unexpected(done.error());
  }

  Dict fonts;
  for (const auto& [resource, base] : s.fonts) fonts.set(resource, common::standard_font(base));
  Dict resources;
  resources.set("Font", Object(std::move(fonts)));
  if (!s.xobjects.empty()) resources.set("XObject", Object(std::move(s.xobjects)));
  const auto* data = reinterpret_cast<const std::uint8_t*>(s.content.data());
  const ObjRef contents =
      doc.add(Object(quarn_cos::object::Stream::flate(Dict{}, std::span<const std::uint8_t>(data, s.content.size()))));
  Dict dict;
  dict.set("Type", Object::name("Page"));
  dict.set("Parent", Object(parent));
  dict.set("MediaBox", Object(Array{Object::real(0), Object::real(0), Object::real(page.width), Object::real(page.height)}));
  dict.set("Resources", Object(std::move(resources)));
  dict.set("Contents", Object(contents));
  if (!s.annotations.empty()) {
    Array annots;
    for (const ObjRef& r : s.annotations) annots.emplace_back(r);
    dict.set("Annots", Object(std::move(annots)));
  }
  // Fills the number reserved at the start. An error return above leaves the empty dictionary in
  // its place.
  doc.set(s.page.num, s.page.generation, Object(std::move(dict)));
  return s.page;
}

}  // namespace quarn_xfa::pdf
