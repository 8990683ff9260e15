// The editable output of a recognition: a new document holding only the
// recognised words as visible text, on blank pages shaped as displayed.
#include <algorithm>

#include "font_plan.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_create/pages.hpp"
#include "quarn_create/text.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_fonts/pdf/standard.hpp"
#include "quarn_ocr/text_layer.hpp"

namespace quarn_engine::ocr {

namespace {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;

// A word of the page's user space on the new, unrotated page of the
// displayed size.
quarn_ocr::PlacedWord to_new_page(const quarn_render::inspect::model::PageInfo& info, double height,
                                  const quarn_ocr::PlacedWord& w) {
  auto view = [&](double x, double y) {
    auto [vx, vy] = info.user_to_view(static_cast<float>(x), static_cast<float>(y));
    return quarn_geom::Point{double(vx), height - double(vy)};
  };
  const auto p0 = view(w.origin.x, w.origin.y);
  const auto p1 = view(w.origin.x + w.along.x, w.origin.y + w.along.y);
  const auto p2 = view(w.origin.x + w.up.x, w.origin.y + w.up.y);
  quarn_ocr::PlacedWord out = w;
  out.origin = p0;
  out.along = {p1.x - p0.x, p1.y - p0.y};
  out.up = {p2.x - p0.x, p2.y - p0.y};
  return out;
}

}  // namespace

std::expected<doc_state::SharedBytes, std::string> editable_ocr_bytes(const session::Session& session,
                                                                      doc_state::DocId id,
                                                                      const std::vector<OcrPage>& pages) {
  const document::Document* doc = session.get(id);
  if (!doc) return std::unexpected(std::string("no such document"));
  if (auto valid = validate_ocr_words(pages); !valid) return std::unexpected(valid.error());
  // Only a recognition without any word is refused; words that land on no
  // page of the document, or on a page given twice, still leave a document
  // of blank pages to write.
  if (std::ranges::all_of(pages, [](const OcrPage& p) { return p.words.empty(); }))
    return std::unexpected(std::string("the recognition found no words, so there is no editable text to write"));
  const auto& info = doc->info().pages;
  std::vector<OcrPage> mapped(info.size());
  std::vector<bool> taken(info.size(), false);
  for (const auto& p : pages) {
    if (p.page >= info.size() || taken[p.page]) continue;
    taken[p.page] = true;
    const double height = info[p.page].size[1];
    mapped[p.page].page = p.page;
    for (const auto& w : p.words) mapped[p.page].words.push_back(to_new_page(info[p.page], height, w));
  }
  if (auto valid = validate_ocr_words(mapped); !valid) return std::unexpected(valid.error());

  // All words of all pages in one plan, so that a character gets one glyph
  // wherever it appears; row k of the plan is the k-th word in page order.
  const auto faces = quarn_fonts::plan::document_faces();
  quarn_fonts::plan::TextPlan plan;
  quarn_fonts::plan::Coverage coverage;
  for (const auto& p : mapped)
    for (const auto& w : p.words) plan.runs.push_back(plan_word(plan, faces, coverage, w.text).slots);

  // Blank pages of the displayed sizes; the creation checks their count and
  // sizes before anything is built.
  std::vector<quarn_create::PageContent> blanks;
  blanks.reserve(info.size());
  for (const auto& page : info) blanks.push_back({Dict(), page.size[0], page.size[1], {}});
  auto created = quarn_create::from_contents(blanks);
  if (!created) return std::unexpected(created.error().message());
  auto document = std::move(*created);
  auto tree = quarn_create::Pages::of(document);
  if (!tree) return std::unexpected(tree.error().message());
  const auto font = document.add(Object(quarn_fonts::pdf::standard_font_dict("Helvetica")));
  for (std::size_t i = 0; i < tree->kids.size(); ++i) {
    const auto ref = tree->kids[i].as_ref();
    const quarn_cos::object::ObjectPtr page = ref ? document.get(*ref) : nullptr;
    const Dict* dict = page ? page->dict_or_stream_dict() : nullptr;
    if (!dict) return std::unexpected(std::string("the new document's page ") + std::to_string(i + 1) + " is missing");
    Dict updated = *dict;
    const Object* held = updated.get("Resources");
    Dict resources = held && held->as_dict() ? *held->as_dict() : Dict();
    const Object* held_fonts = resources.get("Font");
    Dict fonts = held_fonts && held_fonts->as_dict() ? *held_fonts->as_dict() : Dict();
    fonts.set("TQHelv", Object(font));
    resources.set("Font", Object(std::move(fonts)));
    updated.set("Resources", Object(std::move(resources)));
    if (auto stored = document.set_existing(ref->num, ref->generation, Object(std::move(updated))); !stored)
      return std::unexpected(stored.error().message());
  }

  std::size_t first = 0;  // the plan row of the page's first word
  for (std::size_t i = 0; i < info.size(); ++i) {
    const auto& words = mapped[i].words;
    if (words.empty()) continue;
    // The page names the plan's fonts before its text selects them; each
    // font object is written once, on the first page that needs it.
    if (auto added = quarn_edit::place::add_type3_fonts(document, i, plan); !added)
      return std::unexpected(added.error().message());
    const auto text = quarn_ocr::visible_text_layer_at(words, plan, first);
    first += words.size();
    Dict tag;
    tag.set(std::string(quarn_cos::private_keys::kMark), Object::name("OCR"));
    const auto content = document.add(Object(quarn_cos::object::Stream::flate(std::move(tag), text)));
    const auto ref = tree->kids[i].as_ref();
    const quarn_cos::object::ObjectPtr page = ref ? document.get(*ref) : nullptr;
    const Dict* dict = page ? page->dict_or_stream_dict() : nullptr;
    if (!dict) return std::unexpected(std::string("the new document's page ") + std::to_string(i + 1) + " is missing");
    Dict updated = *dict;
    updated.set("Contents", Object(content));
    if (auto stored = document.set_existing(ref->num, ref->generation, Object(std::move(updated))); !stored)
      return std::unexpected(stored.error().message());
  }
  auto written = session.write_new(document);
  if (!written) return std::unexpected(written.error().message());
  return *written;
}

}  // namespace quarn_engine::ocr
