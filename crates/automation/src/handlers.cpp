// The tools this library runs itself, registered by tool name.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>

#include "families.hpp"
#include "tools_text_edit.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/call_control.hpp"
#include "quarn_automation/dispatch.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_automation/tools.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/text_preview.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_render/reading_names.hpp"

namespace quarn_automation {

namespace families {
// The office export tool (tools_export_office.cpp).
void add_export_office(Table& t);
// The scan and camera tools (tools_scan.cpp).
void add_scan(Table& t);
}  // namespace families

namespace {

using dispatch::Content;
using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using families::claim_output;
using families::one;
using families::OutputSlot;
using families::pages_or_all;
using families::path_text;
using families::take_script_notes;
using families::write_replacing;

// ---- documents ----

Output doc_open(Automation& a, const Json& args) {
  // The room check runs twice: with 0 before the path is resolved, and with the real size once the
  // bytes are in memory but before the session takes them.
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  // Refused before the file is read when the session is full already.
  if (auto room = a.room_for(0); !room) return std::unexpected(room.error());
  auto path = a.resolve_for(*text, false, false);
  if (!path) return std::unexpected(path.error());
  auto shared = a.read_document_input(*path);
  if (!shared) return std::unexpected(shared.error());
  // Has to come before the open below, which moves the shared bytes away and leaves nothing here
  // to measure.
  if (auto room = a.room_for((*shared)->size()); !room) return std::unexpected(room.error());
  std::string name = path->has_filename() ? path_text(path->filename()) : std::string();
  auto id = a.session.open(name, path_text(*path), std::move(*shared));
  if (!id) return std::unexpected(error::failed(id.error()));
  // Looked up again by id because open gives only the id, while the summary needs the document as
  // it stands after opening.
  const auto* d = a.session.get(*id);
  if (!d) return std::unexpected(ToolError::failure("the document vanished"));
  // The form's opening scripts ran as it opened: what they left noted is
  // said here.
  Json out = json::summary(*d);
  take_script_notes(a, *id, out);
  return one(std::move(out));
}

// Unsaved changes block the close unless discard_changes is true; leaving the flag out counts as
// false. A refusal happens before anything is dropped, so the document stays open and whole.
Output doc_close(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto discard = Args(args).opt_bool("discard_changes");
  if (!discard) return std::unexpected(discard.error());
  if ((*d)->is_modified() && !discard->value_or(false))
    return std::unexpected(ToolError::failure(
        "the document has unsaved changes: save it with doc_save, or pass discard_changes: true"));
  // The id is copied out first, so nothing below reads through `d` once the document is closed.
  // The listings, OCR reviews and page text are kept outside the session under the same id and
  // have to be dropped with it, or they would outlive their document.
  auto id = (*d)->id();
  a.session.close(id);
  a.listings.remove_document(id.value);
  a.ocr_reviews.erase(id.value);
  a.page_text.forget(id.value);
  return one(Json{{"closed", id.value}});
}

// Works in a fixed order: settle the target, read the remaining flags, flatten if asked, make the
// bytes, check them, write them, and only then mark the document saved. The flags are read before
// the flatten, so a flag of the wrong type fails the call with the document unchanged.
Output doc_save(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  fs::path target;
  // Saving over the document's own file is an update in place; a file
  // already under another path is replaced by a whole new file, as a new
  // path is written, unless it is another open document's.
  bool in_place = true;
  bool onto_folder = false;
  const Json* given = Args(args).get("path");
  if (given) {
    if (!given->is_string()) return std::unexpected(ToolError::invalid("path must be a string"));
    auto resolved = a.resolve_for(given->get<std::string>(), true, true);
    if (!resolved) return std::unexpected(resolved.error());
    target = *resolved;
    // A folder under the name is the writer's to refuse, once the bytes
    // are made: a flatten asked for stays as an undo step.
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
      in_place = false;
      onto_folder = true;
    } else {
      // The slot tells whether the target is the document's own file. That one answer sets both
      // the default kind of save and the way the file is written.
      auto slot = claim_output(a, given->get<std::string>(), target, {}, id, true);
      if (!slot) return std::unexpected(slot.error());
      in_place = *slot == OutputSlot::OwnFile;
    }
  } else {
    // Without a path the document's own file is the target, but its stored path still goes through
    // the root check before it is written to.
    if (!(*d)->path())
      return std::unexpected(ToolError::failure("the document has never been saved: pass a path"));
    auto checked = a.check_roots(*(*d)->path(), fs::path(*(*d)->path()), true);
    if (!checked) return std::unexpected(checked.error());
    target = *checked;
  }
  // A save in place defaults to an update and a save elsewhere to a whole file. An explicit `full`
  // overrides this either way, but it doesn't change `in_place`, so the choice of writer below
  // stays tied to the target.
  bool full = !in_place;
  auto forced = Args(args).opt_bool("full");
  if (!forced) return std::unexpected(forced.error());
  if (*forced) full = **forced;
  auto flatten = Args(args).opt_bool("flatten_fill_sign");
  if (!flatten) return std::unexpected(flatten.error());
  // The flatten is applied to the open document as an edit, not only to the saved bytes, so a save
  // that fails further down leaves it in place. From here on the document is fetched again by id
  // instead of through `d`.
  if (flatten->value_or(false)) {
    if (auto flattened = a.apply(args, quarn_engine::edit::FlattenFillSign{}); !flattened)
      return std::unexpected(flattened.error());
  }
  auto bytes = full ? a.session.save_full_bytes(id) : a.session.save_bytes(id);
  if (!bytes) return std::unexpected(error::failed(bytes.error()));
  // An update is appended to the file as last saved (not to the edited
  // serialisation), and the writer may still fall back to a whole file:
  // what was written is told by whether the saved file is kept as its start.
  bool incremental = false;
  if (!full) {
    // Compares with the bytes of the last save, which mark_saved below will replace, so this has
    // to be worked out before then. With 1000 saved bytes and 1200 new ones, the save is
    // incremental if the first 1000 are equal; a document with no saved bytes is never reported as
    // incremental.
    const auto* now = a.session.get(id);
    const auto base = now->saved_bytes();
    incremental =
        base && (*bytes)->size() >= base->size() && std::equal(base->begin(), base->end(), (*bytes)->begin());
  }
  // The session's check has to come before the write: once the target is replaced, a refusal could
  // no longer keep the old file.
  if (auto checked = a.session.check_save(id, *bytes); !checked)
    return std::unexpected(error::failed(checked.error()));
  if (onto_folder) return std::unexpected(ToolError::failure(path_text(target) + ": is a folder, not a file"));
  auto written = in_place ? a.write_atomic(target, **bytes) : write_replacing(a, target, **bytes);
  if (!written) return std::unexpected(written.error());
  std::string shown = path_text(target);
  // Done only after the write has succeeded, so a failed write leaves the document counted as
  // modified and doc_close still guards its changes.
  if (auto saved = a.session.mark_saved(id, *bytes, shown); !saved)
    return std::unexpected(error::failed(saved.error()));
  const auto* after = a.session.get(id);
  if (!after) return std::unexpected(ToolError::failure("the saved document is no longer open"));
  return one(Json{{"bytes", (*bytes)->size()},
                  {"document", json::summary(*after)},
                  {"incremental", incremental},
                  {"path", shown}});
}

// ---- pages ----

// One page drawn, or the renderer's own sentence of why it could not be.
// A strict render fails where the page cannot be drawn at the scale asked
// for, rather than quietly drawing it smaller.
std::expected<quarn_render::raster::RenderedPage, std::string> render(
    const quarn_engine::document::Document& d, std::size_t page, float scale,
    quarn_render::raster::RequestKind kind = quarn_render::raster::RequestKind::Pixels, bool strict = false) {
  namespace raster = quarn_render::raster;
  // The display bytes win over the current ones where the document has them, so the picture shows
  // what the document is set to display.
  const auto& bytes = d.display_bytes() ? d.display_bytes() : d.current_bytes();
  raster::RenderRequest request;
  request.page = page;
  request.scale = scale;
  request.kind = kind;
  // The document's render pool holds its parse: calls after the first draw
  // at once, whatever the size of the file.
  if (bytes && d.render_pool().bytes() == bytes) {
    // The call's stop flag stops the page inside: a call answered at its
    // limit or cancelled lets go of its document at once.
    auto rendered = d.render_pool().render_here(request, strict, call_control::current());
    if (!rendered) return std::unexpected(std::string("the file is not a readable PDF"));
    if (rendered->error) return std::unexpected(*rendered->error);
    return std::move(*rendered);
  }
  // Taken when the pool was built from other bytes than those to be drawn. The file is then parsed
  // for this one call, with the document's render settings and the call's stop flag carried over
  // by hand.
  auto parsed = raster::parse(bytes);
  if (!parsed) return std::unexpected(std::string("the file is not a readable PDF"));
  auto interpreter = raster::open_interpreter(parsed);
  raster::RenderConfig config = d.render_config();
  config.strict_scale = strict;
  auto sink = std::make_shared<raster::Warnings>();
  auto settings = raster::warning_settings(config.settings(call_control::current()), sink);
  auto start = std::chrono::steady_clock::now();
  auto outcome = raster::render_page(*interpreter, settings, config, request);
  std::vector<raster::RenderWarning> warnings;
  {
    // The sink is shared with the settings handed to the renderer, so its list is copied under the
    // lock instead of being read directly.
    std::lock_guard lock(sink->mutex);
    warnings = sink->list;
  }
  auto rendered = raster::finish(request, start, std::move(outcome), std::move(warnings));
  if (rendered.error) return std::unexpected(*rendered.error);
  return rendered;
}

// The page raster as a PNG: the renderer's colour is premultiplied by
// alpha, a PNG's is not.
std::expected<std::vector<std::uint8_t>, std::string> page_png(const quarn_render::pixels::Pixels& pixels) {
  // Expects four bytes a pixel. The size is checked first, with the product worked out in size_t
  // so that large sides don't overflow 32 bits; the loop below can then read the alpha at i + 3
  // without running past the end.
  const std::uint32_t w = pixels.width(), h = pixels.height();
  auto src = pixels.bytes();
  if (w == 0 || h == 0 || src.size() != static_cast<std::size_t>(w) * h * 4)
    return std::unexpected(
        fmt::format("the PNG encoder failed: an image of {}x{} pixels cannot be encoded", w, h));
  std::vector<std::uint8_t> straight(src.begin(), src.end());
  // Divides the colour by alpha with rounding: a stored 64 at alpha 128 becomes (64 * 255 + 64) /
  // 128 = 128. Opaque pixels are already right and are skipped, and alpha 0 gives black, which
  // also avoids dividing by zero.
  for (std::size_t i = 0; i < straight.size(); i += 4) {
    const std::uint8_t a = straight[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c)
      straight[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>((straight[i + c] * 255 + a / 2) / a);
  }
  auto png = quarn_filters::codec::png::encode(w, h, 4, straight);
  if (!png) return std::unexpected(png.error().message());
  return std::move(*png);
}

// The page's image and, when the picture is incomplete or approximate, what
// the renderer warned of. What the page's reading left out and what the
// file's reading repaired are told by text_extract and doc_info instead.
Output rendered_content(const quarn_render::raster::RenderedPage& page, std::size_t index) {
  // The image is always the first part; the warnings follow as a second, JSON part only when there
  // are some. A caller that wants JSON from the answer therefore has to look past the image.
  auto png = page_png(page.pixels);
  if (!png) return std::unexpected(ToolError::failure(png.error()));
  std::vector<Content> parts;
  parts.push_back(Content::image({page.pixels.width(), page.pixels.height(), std::move(*png)}));
  if (!page.warnings.empty()) {
    Json sentences = Json::array();
    for (auto w : page.warnings) sentences.push_back(std::string(quarn_render::raster::warning_sentence(w)));
    // Pages are counted from 0 inside and from 1 in answers. The largest index is left as it is,
    // because adding one would wrap it to 0.
    const std::size_t number = index == std::numeric_limits<std::size_t>::max() ? index : index + 1;
    parts.push_back(Content::json(Json{{"page", number}, {"warnings", std::move(sentences)}}));
  }
  return parts;
}

Output page_render(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  // The default when dpi isn't given. Unlike the preview tool, this one sets the scale by
  // resolution and not by a limit on the longest side.
  double dpi = 96;
  if (const Json* v = Args(args).get("dpi")) {
    if (!v->is_number()) return std::unexpected(Args::wrong("dpi", "a number"));
    dpi = v->get<double>();
    if (!(dpi >= 1 && dpi <= 600))
      return std::unexpected(ToolError::invalid("dpi must be between 1 and 600"));
  }
  // A page unit is 1/72 inch, so 96 dpi gives a scale of about 1.33 and a page 612 units wide
  // comes out about 816 pixels wide.
  const float scale = static_cast<float>(dpi / 72.0);
  Args in(args);
  auto hide_block = in.opt_int("hide_text_block");
  if (!hide_block) return std::unexpected(hide_block.error());
  auto hide_added = in.opt_int("hide_added_text");
  if (!hide_added) return std::unexpected(hide_added.error());
  // Each option draws a different changed copy of the page, so the two can't be combined in one
  // picture.
  if (*hide_block && *hide_added)
    return std::unexpected(ToolError::invalid("choose only one of hide_text_block and hide_added_text"));
  if (*hide_block || *hide_added) {
    // The background an inline editor shows: the page of a changed copy,
    // drawn by a renderer of its own; the document stays as it is.
    std::expected<quarn_engine::text_preview::TextEditPreview, std::string> preview =
        std::unexpected(std::string());
    if (*hide_block) {
      if (**hide_block < 1)
        return std::unexpected(
            ToolError::invalid("hide_text_block must be a positive paragraph index from text_paragraphs"));
      auto blocks = (*d)->text_blocks(*page);
      if (!blocks) return std::unexpected(error::failed(blocks.error()));
      // The paragraph number comes from an earlier listing, so the listings translate it for this
      // document and page against the blocks as they are now, rather than by taking one away. The
      // result is still checked against the block count before use.
      auto index = a.listings.index((*d)->id().value, *page, **hide_block, *blocks);
      if (!index) return std::unexpected(index.error());
      if (*index >= blocks->size())
        return std::unexpected(ToolError::invalid(fmt::format("paragraph {} is out of range", **hide_block)));
      preview = (*d)->text_edit_preview(*page, *index);
    } else {
      if (**hide_added < 1)
        return std::unexpected(
            ToolError::invalid("hide_added_text must be a positive added text index from object_list"));
      // Added texts are simply numbered from 1, so number 1 is index 0; the check above keeps the
      // subtraction from going below zero.
      preview = (*d)->added_text_preview(*page, static_cast<std::size_t>(**hide_added - 1));
    }
    if (!preview) return std::unexpected(ToolError::failure(preview.error()));
    auto drawn = preview->render_background(scale);
    if (!drawn) return std::unexpected(ToolError::failure(drawn.error()));
    return rendered_content(*drawn, *page);
  }
  // Strict, because the caller asked for a resolution: a page too large to draw at that scale is
  // reported as an error, where render_preview accepts a smaller picture.
  auto rendered = render(**d, *page, scale, quarn_render::raster::RequestKind::Pixels, true);
  if (!rendered)
    return std::unexpected(
        ToolError::failure(fmt::format("page {} could not be rendered: {}", *page + 1, rendered.error())));
  return rendered_content(*rendered, *page);
}

Output render_preview(Automation& a, const Json& args) {
  const quarn_engine::document::Document* d = nullptr;
  // An explicit doc always wins. Without one, the only open document is used; with none or several
  // open the call fails, and the message names a listing tool only if one of the two has a
  // handler.
  if (const Json* v = Args(args).get("doc")) {
    if (!json::as_int(*v)) return std::unexpected(ToolError::invalid("doc must be an integer"));
    auto found = a.doc(args);
    if (!found) return std::unexpected(found.error());
    d = *found;
  } else if (a.session.documents.size() == 1) {
    d = &a.session.documents.front();
  } else if (auto lister = dispatch::first_available({"doc_list", "doc_inspect"})) {
    return std::unexpected(ToolError::failure(
        fmt::format("give doc from {} (a single open document is selected automatically)", *lister)));
  } else {
    return std::unexpected(ToolError::failure("give doc (a single open document is selected automatically)"));
  }
  std::int64_t page = 1, max_side = 1024;
  if (const Json* v = Args(args).get("page")) {
    auto n = json::as_int(*v);
    if (!n) return std::unexpected(ToolError::invalid("page must be an integer"));
    page = *n;
  }
  if (const Json* v = Args(args).get("max_side")) {
    auto n = json::as_int(*v);
    if (!n) return std::unexpected(ToolError::invalid("max_side must be an integer"));
    if (*n < 1 || *n > 4096)
      return std::unexpected(ToolError::invalid("max_side must be between 1 and 4096"));
    max_side = *n;
  }
  // Tested before the cast to unsigned below, where a negative page would turn into a huge number.
  if (page < 1) return std::unexpected(ToolError::failure("page must be at least 1"));
  if (static_cast<std::uint64_t>(page) > d->info().pages.size())
    return std::unexpected(ToolError::failure("page is out of range"));
  const auto& info = d->info().pages[static_cast<std::size_t>(page - 1)];
  float long_side = std::max(info.size[0], info.size[1]);
  // The long side is about to be a divisor: zero, infinite, NaN and subnormal sizes are all turned
  // away here.
  if (!std::isnormal(long_side) || long_side <= 0)
    return std::unexpected(ToolError::failure("page has invalid dimensions"));
  // Shrinks to fit but never enlarges. With a long side of 792, max_side 396 gives a scale of 0.5,
  // while 1024 would give 1.29 and is held at 1.
  float scale = std::min(static_cast<float>(max_side) / long_side, 1.0f);
  auto rendered = render(*d, static_cast<std::size_t>(page - 1), scale);
  if (!rendered) return std::unexpected(ToolError::failure(rendered.error()));
  return rendered_content(*rendered, static_cast<std::size_t>(page - 1));
}

// ---- text ----

Output text_extract(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto chosen = pages_or_all(a, args, **d);
  if (!chosen) return std::unexpected(chosen.error());
  std::vector<std::size_t> pages = std::move(*chosen);
  // Optional: when given it has to hold four numbers, and the same area is then applied to each
  // chosen page.
  auto rect = Args(args).nums("rect", 4);
  if (!rect) return std::unexpected(rect.error());
  // Every page is read before anything is answered: a page that cannot be
  // read fails the call rather than passing for a page without text.
  auto texts = a.page_texts((*d)->id().value, pages);
  if (!texts) return std::unexpected(texts.error());
  Json out = Json::array();
  for (std::size_t k = 0; k < pages.size(); ++k) {
    // The texts come back in the order of the requested pages, so one index serves both lists.
    const auto& text = *(*texts)[k];
    std::string body;
    // With a rect, the glyphs inside it are collected and put together as column text; without
    // one, the page's whole glyph range is taken.
    if (*rect) {
      const auto& r = **rect;
      quarn_render::text::Rect area{static_cast<float>(r[0]), static_cast<float>(r[1]),
                                    static_cast<float>(r[2]), static_cast<float>(r[3])};
      body = text.column_text(text.glyphs_in(area));
    } else {
      body = text.text_of(0, text.glyphs.size());
    }
    Json entry{{"page", pages[k] + 1}, {"text", std::move(body)}};
    // What of the page could not be read into its text: a page missing
    // text says so, never passing for all it shows.
    if (!text.notes.empty()) entry["warnings"] = text.notes;
    out.push_back(std::move(entry));
  }
  Json result{{"pages", std::move(out)}};
  // Repairs concern the file and not a page, so they are added to the result as a whole, next to
  // the notes on the single pages.
  families::add_warnings(result, families::repair_warnings(**d));
  return one(std::move(result));
}

// ---- commands ----

Output command_run(Automation& a, const Json& args) {
  // Translates a command id into its tool, drops parameters the tool doesn't know, and runs it
  // through Automation::call. Everything up to the parameters deals with ids that can't be run,
  // and tells a command without a tool from a tool name and from an unknown word.
  auto id = Args(args).str("id");
  if (!id) return std::unexpected(id.error());
  const tools::ToolDef* inner = tools::command_tool(*id);
  if (!inner && quarn_engine::commands::command(*id)) {
    // A command whose tool this build lacks says so; one that no tool
    // carries at all has no headless form.
    const auto& catalogue = tools::TOOLS();
    // The catalogue is searched by command id to tell a command that has a tool defined but not
    // available from one that no tool carries.
    if (std::any_of(catalogue.begin(), catalogue.end(),
                    [&](const tools::ToolDef& def) { return def.command == *id; }))
      return std::unexpected(ToolError::failure(
          fmt::format("command {} is not available: {}", *id, tools::command_unavailable(*id))));
    return std::unexpected(
        ToolError::failure(fmt::format("command {} has no headless tool; see command_list", *id)));
  }
  if (!inner) {
    // A tool name given in place of a command id is a likely slip, so the answer gives the
    // matching command id if the tool has one and otherwise says to call the tool directly.
    if (const tools::ToolDef* named = tools::find(*id)) {
      if (named->command)
        return std::unexpected(ToolError::failure(
            fmt::format("{} is a tool, not a command id; use the command id {}, or call the tool directly",
                        *id, *named->command)));
      // command_list is mentioned only when it has a handler, so the message never sends the
      // caller to a tool that can't be run.
      if (dispatch::available("command_list"))
        return std::unexpected(ToolError::failure(fmt::format(
            "{} is a tool, not a command id; call it directly (command ids are in command_list)", *id)));
      return std::unexpected(
          ToolError::failure(fmt::format("{} is a tool, not a command id; call it directly", *id)));
    }
    if (dispatch::available("command_list"))
      return std::unexpected(ToolError::failure(fmt::format("unknown command id {}; see command_list", *id)));
    return std::unexpected(ToolError::failure(fmt::format("unknown command id {}", *id)));
  }
  Json params = Json::object();
  if (const Json* p = Args(args).get("params")) {
    if (!p->is_object()) return std::unexpected(ToolError::invalid("params must be an object"));
    params = *p;
  }
  // The tool's own schema is the list of accepted names, so a new parameter has to appear there to
  // get through this path.
  auto props = inner->input_schema.find("properties");
  if (props == inner->input_schema.end() || !props->is_object())
    return std::unexpected(ToolError::failure("tool has no parameter schema"));
  std::string accepted;
  for (const auto& [k, v] : props->items()) accepted += (accepted.empty() ? "" : ", ") + k;
  std::vector<std::string> warnings;
  // Entries are erased while walking, so the iterator moves on by hand: forward for a kept key,
  // and to what erase returns for a dropped one. Advancing in the loop header would skip the entry
  // after each removal.
  for (auto it = params.begin(); it != params.end();) {
    if (props->contains(it.key())) {
      ++it;
      continue;
    }
    warnings.push_back(
        fmt::format("unknown param {} for {} (accepted: {})", it.key(), inner->name, accepted));
    it = params.erase(it);
  }
  auto out = a.call(inner->name, params);
  // A failed call is passed on as it is; the notes on dropped parameters are added only to a
  // successful answer.
  if (!out || warnings.empty()) return out;
  // The notes go into the first part that is a JSON object, after any warnings already there. A
  // single warning that isn't in an array is wrapped first, so "a" plus one dropped parameter
  // becomes a list of two.
  for (auto& part : *out) {
    auto* value = std::get_if<Json>(&part.value);
    if (!value || !value->is_object()) continue;
    Json merged = Json::array();
    if (auto w = value->find("warnings"); w != value->end()) {
      if (w->is_array())
        merged = *w;
      else
        merged.push_back(*w);
    }
    for (auto& w : warnings) merged.push_back(w);
    (*value)["warnings"] = std::move(merged);
    return out;
  }
  // Reached when the answer holds no JSON object, such as a bare image; the warnings then form a
  // part of their own.
  out->push_back(Content::json(Json{{"warnings", warnings}}));
  return out;
}

// A step that fails is recorded in the results and doesn't fail the batch itself, so a caller has
// to look at `failed`. Nothing here undoes the steps that ran before a failure.
Output command_batch(Automation& a, const Json& args) {
  const Json* steps = Args(args).get("steps");
  if (!steps || !steps->is_array()) return std::unexpected(ToolError::invalid("steps must be an array"));
  if (steps->size() > 1000)
    return std::unexpected(ToolError::invalid(
        fmt::format("a batch has at most 1000 steps ({} given); split it", steps->size())));
  // The shape of every step is checked before the first one runs, so a malformed last step can't
  // leave the earlier ones already applied.
  for (const auto& step : *steps) {
    if (auto id = Args(step).str("id"); !id) return std::unexpected(id.error());
    if (const Json* p = Args(step).get("params"); p && !p->is_object())
      return std::unexpected(ToolError::invalid("step params must be an object"));
  }
  auto stop = Args(args).opt_bool("stop_on_error");
  if (!stop) return std::unexpected(stop.error());
  // Stopping is the default. Of three steps with the second failing, the answer has completed 1,
  // failed 1 and two results; with stop_on_error false the third would run as well.
  bool stop_on_error = stop->value_or(true);
  std::size_t completed = 0, failed = 0;
  Json results = Json::array();
  for (const auto& step : *steps) {
    auto out = command_run(a, step);
    if (out) {
      Json result = nullptr;
      // Keeps just the first JSON part of a step's answer. Images are left out, and a step without
      // any JSON is reported with a null result.
      for (const auto& part : *out)
        if (const Json* v = part.as_json()) {
          result = *v;
          break;
        }
      results.push_back(Json{{"ok", true}, {"result", std::move(result)}});
      ++completed;
    } else {
      results.push_back(Json{{"error", out.error().message()}, {"ok", false}});
      ++failed;
      if (stop_on_error) break;
    }
  }
  return one(Json{{"completed", completed}, {"failed", failed}, {"results", std::move(results)}});
}

// With doc it gives that document's details directly; without it, a list of all open documents
// under "documents", which is empty when none is open. The two answers differ in shape.
Output doc_inspect(Automation& a, const Json& args) {
  if (const Json* v = Args(args).get("doc")) {
    if (!json::as_int(*v)) return std::unexpected(ToolError::invalid("doc must be an integer"));
    auto d = a.doc(args);
    if (!d) return std::unexpected(d.error());
    return one(json::info(**d));
  }
  Json documents = Json::array();
  for (const auto& d : a.session.documents) documents.push_back(json::info(d));
  return one(Json{{"documents", std::move(documents)}});
}

// ---- reading view ----

Output hide(Automation& a, const Json& args, bool text) {
  // Shared by the two hiding tools, with `text` choosing which setting is changed. Leaving out
  // `hidden` means true, so a bare call hides and showing again takes an explicit false.
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto hidden = Args(args).opt_bool("hidden");
  if (!hidden) return std::unexpected(hidden.error());
  bool value = hidden->value_or(true);
  if (text)
    a.session.set_hide_text((*d)->id(), value);
  else
    a.session.set_hide_images((*d)->id(), value);
  return one(Json{{"hidden", value}});
}

// Reads all its arguments before it changes the session, so a refused mode or colour leaves the
// present colours in force. The answer is built from the parsed result and not from the arguments,
// and so shows what was actually set.
Output view_reading_colors(Automation& a, const Json& args) {
  using quarn_render::reading::ReadingColors;
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const Json* mode_value = Args(args).get("mode");
  if (!mode_value)
    return std::unexpected(
        ToolError::invalid("mode is required (one of: off, black-on-white, white-on-black, yellow-on-black, "
                           "green-on-black, custom)"));
  if (!mode_value->is_string()) return std::unexpected(Args::wrong("mode", "a string"));
  std::string mode = mode_value->get<std::string>();
  auto text = Args(args).opt_str("text");
  if (!text) return std::unexpected(text.error());
  auto background = Args(args).opt_str("background");
  if (!background) return std::unexpected(background.error());
  auto only_black = Args(args).opt_bool("only_black");
  if (!only_black) return std::unexpected(only_black.error());
  auto line_art = Args(args).opt_bool("line_art");
  if (!line_art) return std::unexpected(line_art.error());
  // The mode and colours are read by the one parser of reading colours;
  // its refusals are argument errors.
  auto colors = quarn_render::reading::ReadingColors::parse(mode, *text ? std::optional<std::string_view>(**text) : std::nullopt,
                                     *background ? std::optional<std::string_view>(**background) : std::nullopt,
                                     *only_black, *line_art);
  if (!colors) return std::unexpected(ToolError::invalid(colors.error()));
  a.session.set_reading_colors((*d)->id(), *colors);
  Json out = Json::object();
  out["mode"] = std::string(colors->mode_name());
  const auto text_hex = quarn_render::reading::ReadingColors::text_hex(*colors);
  const auto background_hex = quarn_render::reading::ReadingColors::background_hex(*colors);
  // A colour the parsed setting doesn't have is answered as null, so both keys are present in
  // every answer.
  out["text"] = text_hex ? Json(*text_hex) : Json(nullptr);
  out["background"] = background_hex ? Json(*background_hex) : Json(nullptr);
  // Without params there is nothing to read the two flags from, and they are answered as false.
  out["only_black"] = colors->params ? colors->params->only_black : false;
  out["line_art"] = colors->params ? colors->params->line_art : false;
  return one(std::move(out));
}

const families::Table& table() {
  // Built once, on the first lookup, and constant afterwards. Initialisation of a function-local
  // static is thread-safe in C++, and the handler pointers given out below stay valid because the
  // table never changes again.
  static const families::Table handlers = [] {
    families::Table t = {
        {"doc_open", doc_open},
        {"doc_close", doc_close},
        {"doc_save", doc_save},
        {"page_render", page_render},
        {"render_preview", render_preview},
        {"text_extract", text_extract},
        {"command_run", command_run},
        {"command_batch", command_batch},
        {"doc_inspect", doc_inspect},
        {"view_reading_colors", view_reading_colors},
        {"view_hide_text", [](Automation& a, const Json& args) { return hide(a, args, true); }},
        {"view_hide_images", [](Automation& a, const Json& args) { return hide(a, args, false); }},
    };
    // Each tool family adds its own tools; one line per family.
    families::add_redact(t);
    families::add_audit(t);
    families::add_a11y(t);
    families::add_a11y_review(t);
    families::add_pdfa(t);
    families::add_scan(t);
    families::add_compare(t);
    families::add_fill_sign(t);
    families::add_images(t);
    families::add_assembly(t);
    families::add_optimize(t);
    families::add_export(t);
    families::add_print(t);
    families::add_export_office(t);
    families::add_batch(t);
    families::add_content(t);
    families::add_documents(t);
    families::add_pages(t);
    families::add_bookmarks(t);
    families::add_text(t);
    families::add_marks(t);
    families::add_comments(t);
    families::add_comments_more(t);
    families::add_links(t);
    families::add_measure(t);
    families::add_models(t);
    families::add_bates(t);
    families::add_text_read(t);
    families::add_text_edit(t);
    families::add_workflow(t);
    families::add_forms(t);
    families::add_form_props(t);
    families::add_form_order(t);
    families::add_form_image(t);
    families::add_js(t);
    families::add_ocr(t);
    families::add_ocr_tables(t);
    return t;
  }();
  return handlers;
}

}  // namespace

namespace families {

// Wraps a single JSON value as a whole tool answer. The list is filled with push_back so that the
// value is moved in; an initialiser list would copy it.
dispatch::Output one(nlohmann::json value) {
  std::vector<Content> parts;
  parts.push_back(Content::json(std::move(value)));
  return parts;
}

std::expected<std::vector<std::size_t>, error::ToolError> pages_or_all(
    const Automation&, const nlohmann::json& args, const quarn_engine::document::Document& d) {
  // Only the presence of the key decides: a `pages` member goes to page_list, which judges its
  // content. Otherwise every page is listed from 0, so three pages give 0, 1, 2.
  if (json::Args(args).get("pages")) return page_list(args, d);
  std::vector<std::size_t> pages(d.info().pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
  return pages;
}

std::expected<quarn_engine::edit::PictureSource, error::ToolError> picture_source(Automation& a,
                                                                                  std::string_view path,
                                                                                  const nlohmann::json& args,
                                                                                  std::string_view page_key) {
  auto resolved = a.resolve_for(path, false, false);
  if (!resolved) return std::unexpected(resolved.error());
  auto bytes = a.read_input(*resolved);
  if (!bytes) return std::unexpected(bytes.error());
  // An empty key means that the caller offers no choice of page: page 0 is used and the arguments
  // aren't looked at.
  auto page = page_key.empty() ? std::expected<std::size_t, error::ToolError>(0) : picture_page(args, page_key);
  if (!page) return std::unexpected(page.error());
  quarn_engine::edit::PictureSource source;
  source.name = resolved->has_filename() ? path_text(resolved->filename()) : std::string();
  // The bytes are moved into shared, constant storage, so copies of the source can share one
  // buffer and can't alter it.
  source.bytes = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
  source.page = *page;
  return source;
}

// Turns a page counted from 1 into an index: 3 gives 2. An absent number, 1, 0 and negative
// numbers all give 0, so a low number picks the first page instead of failing.
std::expected<std::size_t, error::ToolError> picture_page(const nlohmann::json& args, std::string_view page_key) {
  auto page = json::Args(args).opt_int(page_key);
  if (!page) return std::unexpected(page.error());
  return *page && **page >= 2 ? static_cast<std::size_t>(**page - 1) : 0;
}

// Passes the path through the JSON writer and back, so the text used for names and answers is what
// a reader of the JSON answer would get.
std::string path_text(const std::filesystem::path& path) {
  std::string quoted = json::compact(nlohmann::json(path.string()));
  return nlohmann::json::parse(quoted).get<std::string>();
}

}  // namespace families

namespace dispatch {

// Null means that no family has registered the name. A non-null pointer refers to the static
// table, so it can be kept for the life of the program.
const Handler* handler(std::string_view name) {
  const auto& handlers = table();
  auto it = handlers.find(name);
  return it == handlers.end() ? nullptr : &it->second;
}

bool available(std::string_view name) {
  return handler(name) != nullptr;
}

// The order of the names is the order of preference. The view returned is the one passed in, so it
// lives as long as the caller's text does.
std::optional<std::string_view> first_available(std::initializer_list<std::string_view> names) {
  for (auto name : names)
    if (available(name)) return name;
  return std::nullopt;
}

// Compares the tool catalogue with the handler table and gives the names defined in the first but
// absent from the second, in catalogue order. An empty list means that every catalogued tool can
// be run.
std::vector<std::string> without_handler() {
  std::vector<std::string> out;
  for (const auto& def : tools::TOOLS())
    if (!handler(def.name)) out.push_back(def.name);
  return out;
}

}  // namespace dispatch
}  // namespace quarn_automation
