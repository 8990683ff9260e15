// Comment tools that move comments as text or produce files and pictures:
// copying comments as XFDF text and pasting such a text onto a page, the
// comment summary PDF, and the layers an agent composites while placing an
// image signature. Also link_open, which follows a link to another local
// PDF into a new document of the session. Every argument is read and checked
// before anything is built, so a refusal leaves the session as it was.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/file_access.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_engine/comments.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/links.hpp"
#include "quarn_engine/signature_background.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_xfdf/comments.hpp"
#include "quarn_xfdf/paste.hpp"
#include "readers.hpp"

namespace quarn_automation::families {

namespace {

namespace fs = std::filesystem;
namespace model = quarn_render::inspect::model;
using dispatch::Content;
using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
// What an argument reader gives back: the value, or the refusal that the tool returns to its
// caller unchanged.
template <typename T>
using Read = std::expected<T, ToolError>;

// The refusal for arguments that can't be used as given. Trouble met while doing the work is
// reported through ToolError::failure or error::failed instead.
ToolError bad(std::string sentence) {
  return ToolError::invalid(std::move(sentence));
}

// A popup is an annotation of the page but does not count as a comment here: copy_list refuses
// one, and comments_paste leaves it out of its total.
bool listed(const model::Annotation& r) {
  return r.subtype != "Popup";
}

// ---- comments_copy ----

constexpr std::string_view kCopyList = "comments: [[page, index], …] (1-based, as comment_list reports)";

// The 0-based (page, index) pairs of the copy list, in order, repeats kept.
Read<std::vector<std::pair<std::size_t, std::size_t>>> copy_list(const quarn_engine::document::Document& d,
                                                                 const Json& args) {
  // A missing list and one that is not an array are refused alike. An empty array passes and
  // yields no pairs.
  const Json* list = Args(args).get("comments");
  if (!list || !list->is_array()) return std::unexpected(bad(std::string(kCopyList)));
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const Json& pair : *list) {
    // Exactly two entries are needed, because pair[0] and pair[1] are read right after this test.
    if (!pair.is_array() || pair.size() != 2) return std::unexpected(bad(std::string(kCopyList)));
    const auto page = json::as_int(pair[0]), index = json::as_int(pair[1]);
    // Zero and negative numbers have to be refused before the cast below, since 0 - 1 as a size_t
    // would wrap to the largest value.
    if (!page || !index || *page < 1 || *index < 1) return std::unexpected(bad(std::string(kCopyList)));
    // The caller counts from 1 and the annotation records from 0, so [3, 2] looks for page 2,
    // index 1.
    const auto p = static_cast<std::size_t>(*page - 1), i = static_cast<std::size_t>(*index - 1);
    const auto& all = d.info().annotations;
    // The first pair without a matching record refuses the whole list, and the message repeats the
    // numbers as the caller sent them.
    if (std::none_of(all.begin(), all.end(),
                     [&](const model::Annotation& r) { return listed(r) && r.page == p && r.index == i; }))
      return std::unexpected(
          bad(fmt::format("there is no comment {} on page {} (see comment_list)", *index, *page)));
    out.emplace_back(p, i);
  }
  return out;
}

// The pairs are first checked against the document's annotation records, then looked up again
// among its comment entries to find the object reference of each one. The session writes the text
// from those references. One comment that has no reference fails the whole call, so no partial
// text is returned.
Output comments_copy(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto pairs = copy_list(**d, args);
  if (!pairs) return std::unexpected(pairs.error());
  // The export names comments by their objects.
  const auto listed = (*d)->comment_entries();
  if (!listed) return std::unexpected(ToolError::failure("the document can't be read"));
  std::vector<quarn_cos::object::ObjRef> refs;
  // From here on the local `listed` hides the function of the same name, so the Popup test can't
  // be called in this method.
  const auto& entries = *listed;
  for (const auto& [page, index] : *pairs) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const auto& e) { return e.page == page && e.index == index; });
    // `own` is empty for a comment that is not an object of its own, and there is then no
    // reference to export it by. The message adds 1 to both numbers to get back to the caller's
    // counting.
    if (it == entries.end() || !it->own)
      return std::unexpected(ToolError::failure(fmt::format(
          "comment {} on page {} can't be copied: it is not stored as an object of its own", index + 1, page + 1)));
    refs.push_back(*it->own);
  }
  auto text = a.session.export_comments((*d)->id(), refs);
  if (!text) return std::unexpected(error::failed(text.error()));
  // The count is that of the pairs asked for, so a comment named twice counts twice.
  return one(Json{{"comments", pairs->size()}, {"xfdf", std::move(*text)}});
}

// ---- comments_paste ----

Output comments_paste(Automation& a, const Json& args) {
  // The page is 0-based from here on; the message below adds 1 again.
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  const Args in(args);
  auto text = in.str("xfdf");
  if (!text) return std::unexpected(text.error());
  if (!quarn_xfdf::xfdf::is_xfdf_comments(*text))
    return std::unexpected(bad("xfdf: the text comments_copy returned (XFDF with <annots>)"));
  auto at = in.nums("at", 2);
  if (!at) return std::unexpected(at.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // Without `at` the offset stays zero, and the edit gets no shift for the positions written in
  // the text.
  quarn_geom::Point offset{0, 0};
  if (*at) {
    // This test guards the pages[*page] lookup below. Without `at` the method never indexes the
    // pages itself and leaves the page number to the edit.
    if (*page >= (*d)->info().pages.size())
      return std::unexpected(ToolError::failure(fmt::format("no page {}", *page + 1)));
    // The point is converted first so that it and the bounds of the comments are in the same
    // coordinates when they are subtracted.
    const auto [x, y] = readers::to_user((*d)->info().pages[*page], (**at)[0], (**at)[1]);
    const auto box = quarn_xfdf::xfdf::comments_bounds(*text);
    if (!box) return std::unexpected(bad("xfdf: no comment with a rect to place"));
    // The centre of all the comments together is moved to the point, so they keep their places
    // relative to one another. With bounds of 100, 200, 300, 260 the centre is (200, 230), and a
    // target of (250, 400) gives the offset (50, 170).
    offset = {x - ((*box)[0] + (*box)[2]) / 2, y - ((*box)[1] + (*box)[3]) / 2};
  }
  quarn_engine::session::ChangeReport report;
  // The edit fills in the report, which is the only way to tell the pasted comments from those
  // that were there before.
  auto out = a.apply(args, quarn_engine::edit::PasteComments{offset, std::string(*text), *page}, &report);
  if (!out) return std::unexpected(out.error());
  // The document is fetched again so that the records counted are those after the edit.
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  // Popups that came along are left out of the total: a note pasted with its popup counts as one
  // comment.
  const auto added = added_records(**after, report);
  (*out)["comments"] = static_cast<std::size_t>(
      std::count_if(added.begin(), added.end(), [](const model::Annotation* r) { return listed(*r); }));
  return one(std::move(*out));
}

// ---- comments_summarize ----

Output comments_summarize(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  // Folder and last extension are dropped, so a document named plans/Site.pdf gives "Summary of
  // comments on Site.pdf".
  const std::string stem = path_text(fs::path((*d)->name()).filename().stem());
  // The order used when no `sort` is given.
  auto sort = quarn_engine::comments::SummarySort::Page;
  if (const Json* given = Args(args).get("sort")) {
    if (!given->is_string()) return std::unexpected(bad("sort must be a string"));
    auto parsed = quarn_engine::comments::summary_sort_from_name(given->get_ref<const std::string&>());
    if (!parsed) return std::unexpected(bad(fmt::format("unknown sort {}", quote_name(given->get<std::string>()))));
    sort = *parsed;
  }
  auto bytes = a.session.summarize_comments(id, sort);
  if (!bytes) return std::unexpected(error::failed(bytes.error()));
  // Delivered as every new document is: a file of the name is replaced,
  // never an open document's own.
  auto result = deliver(a, args, {}, fmt::format("Summary of comments on {}.pdf", stem), std::move(*bytes));
  if (!result) return std::unexpected(result.error());
  return one(std::move(*result));
}

// ---- comment_image_preview ----

Output comment_image_preview(Automation& a, const Json& args) {
  auto target = comment_target(a, args);
  if (!target) return std::unexpected(target.error());
  const auto page = target->page, index = target->index;
  // Resolution used when the caller gives none.
  double dpi = 96;
  if (const Json* v = Args(args).get("dpi")) {
    if (!v->is_number()) return std::unexpected(Args::wrong("dpi", "a number"));
    dpi = v->get<double>();
    // Written as a negated range so that NaN is refused too: it fails both comparisons, while a
    // test for dpi < 1 or dpi > 600 would let it through.
    if (!(dpi >= 1 && dpi <= 600)) return std::unexpected(bad("dpi must be between 1 and 600"));
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // Two levels of result: an error when the preview can't be made, and an empty value when the
  // comment is of another kind. The second is the caller's choice to correct, so it is answered as
  // a bad argument.
  auto preview = (*d)->image_signature_preview(page, index);
  if (!preview) return std::unexpected(ToolError::failure(preview.error()));
  if (!*preview) return std::unexpected(bad("choose an image signature or initials"));
  const auto& all = (*d)->info().annotations;
  // The preview does not supply the rectangle reported below; that comes from the annotation
  // record, which is found by the same page and index.
  auto record = std::find_if(all.begin(), all.end(),
                             [&](const model::Annotation& r) { return r.page == page && r.index == index; });
  if (record == all.end()) return std::unexpected(ToolError::failure("no such comment"));
  if (page >= (*d)->info().pages.size()) return std::unexpected(ToolError::failure("no such page"));
  auto layer = Args(args).opt_str("layer");
  if (!layer) return std::unexpected(layer.error());
  // A missing `layer` means the background. When this is false, `layer` is known to hold a value,
  // which the next line relies on.
  const bool background = !*layer || **layer == "background";
  if (!background && **layer != "image") return std::unexpected(bad("layer must be background or image"));

  dispatch::Image image;
  if (background) {
    // The scale is pixels per point, with 72 points to the inch: 144 dpi gives 2, and the default
    // 96 gives about 1.33.
    auto raster = quarn_engine::signature_image::render_background(**preview, static_cast<float>(dpi / 72.0));
    if (!raster) return std::unexpected(ToolError::failure(raster.error()));
    // Four is the number of channels in each pixel.
    auto png = quarn_filters::codec::png::encode(raster->width, raster->height, 4, raster->pixels);
    if (!png) return std::unexpected(ToolError::failure(png.error().message()));
    image = {raster->width, raster->height, std::move(*png)};
  } else {
    // The picture goes out as stored, in its own pixel size. `dpi` does not change it, though the
    // answer still repeats the value.
    const auto& picture = (*preview)->image;
    if (!picture.png) return std::unexpected(ToolError::failure("the signature has no picture"));
    image = {picture.width, picture.height, picture.png->copy()};
  }
  // The picture's turn is the page rotation less the preview's own, brought into 0 to 359. C++
  // keeps the sign in a remainder, hence the added 360: page 0 and preview 90 give -90, then 270.
  const int rotation = (*d)->info().pages[page].rotation;
  // JSON has no spelling for NaN or infinity, so such an opacity is reported as null.
  const float opacity = (*preview)->opacity;
  Json info{{"dpi", dpi},
            {"image_rotation", (((rotation - (*preview)->rotation) % 360) + 360) % 360},
            {"index", index + 1},
            {"layer", background ? "background" : "image"},
            {"opacity", std::isfinite(opacity) ? Json(opacity) : Json(nullptr)},
            {"page", page + 1},
            {"rect", json::rect_json(json::view_rect((*d)->info(), page, record->rect))},
            {"rotation", rotation}};
  // The description comes first and the image second.
  std::vector<Content> parts;
  parts.push_back(Content::json(std::move(info)));
  parts.push_back(Content::image(std::move(image)));
  return parts;
}

// ---- link_open ----

// A single-precision number from the file, as the double its shortest
// form reads as (0.6, not 0.6000000238418579); read back by the project's
// own reader, never by the process locale, which may take "0.5" as 0.
Json single(std::optional<float> v) {
  // A coordinate that is absent or not finite becomes null, not 0, which would read as a real
  // position.
  if (!v || !std::isfinite(*v)) return nullptr;
  const auto read = quarn_platform::numbers::parse_double(quarn_platform::numbers::format_shortest(*v));
  // If the text can't be read back, the plain widening to double is used, with its extra digits.
  return read ? Json(*read) : Json(static_cast<double>(*v));
}

// Each kind of view reports only the fields it has. The last branch takes whatever is not named
// above it, so an alternative added to DestView shows as "top" until it gets a branch of its own.
Json dest_view_value(const model::DestView& view) {
  return std::visit(
      [](const auto& v) -> Json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, model::DestView::Xyz>) {
          return Json{{"kind", "xyz"}, {"left", single(v.left)}, {"top", single(v.top)}, {"zoom", single(v.zoom)}};
        } else if constexpr (std::is_same_v<V, model::DestView::Fit>) {
          return Json{{"kind", "fit"}};
        } else if constexpr (std::is_same_v<V, model::DestView::FitH>) {
          return Json{{"kind", "fit_h"}, {"top", single(v.top)}};
        } else if constexpr (std::is_same_v<V, model::DestView::FitV>) {
          return Json{{"kind", "fit_v"}, {"left", single(v.left)}};
        } else if constexpr (std::is_same_v<V, model::DestView::FitR>) {
          Json rect = Json::array();
          for (float c : v.rect) rect.push_back(single(c));
          return Json{{"kind", "fit_r"}, {"rect", std::move(rect)}};
        } else {
          return Json{{"kind", "top"}};
        }
      },
      view.value);
}

// A file specification that names a place on its own, without the folder of
// the document holding the link: a drive or share, or a root.
bool names_absolute_path(std::string_view spec) {
  // The leading slash is tested separately because a path such as /a.pdf has a root but no drive,
  // and Windows does not count that as absolute. The test for empty text must come before front().
  return quarn_engine::links::remote_document_path_is_absolute(fs::path(spec)) ||
         (!spec.empty() && (spec.front() == '/' || spec.front() == '\\'));
}

// The link is found by its 1-based page and index, its file name is resolved against the folder of
// the document, and the result passes the session's path check before anything is read. Only then
// is the file opened as a further document. The link's destination is reported in the answer
// alongside it.
Output link_open(Automation& a, const Json& args) {
  const Args in(args);
  auto page = in.int_("page");
  if (!page) return std::unexpected(page.error());
  if (*page < 1) return std::unexpected(bad("page must be 1 or more"));
  auto index = in.int_("index");
  if (!index) return std::unexpected(index.error());
  if (*index < 1) return std::unexpected(bad("index must be 1 or more"));
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const std::size_t count = (*d)->info().pages.size();
  // The page is known to be at least 1 here, so the cast to unsigned keeps its value.
  if (static_cast<std::uint64_t>(*page) > count)
    return std::unexpected(
        bad(fmt::format("page {} is out of range: the document has {} pages", *page, count)));
  const auto& links = (*d)->info().links;
  auto link = std::find_if(links.begin(), links.end(), [&](const model::Link& l) {
    // The stored numbers are 0-based: page 3, index 1 matches a link stored as page 2, index 0.
    return static_cast<std::int64_t>(l.page) + 1 == *page && static_cast<std::int64_t>(l.index) + 1 == *index;
  });
  if (link == links.end())
    return std::unexpected(bad(fmt::format("page {} has no link {} (see link_list)", *page, *index)));
  // Null when the link leads to anything other than a remote document.
  const auto* remote = std::get_if<model::LinkTarget::Remote>(&link->target.value);
  // A launch of a file is not a link to a place in another PDF.
  if (remote == nullptr || remote->launch) {
    // The summary leaves out a GoToR link whose file is named by empty or
    // over-long text; the path check says which.
    if (remote == nullptr)
      if (auto file = (*d)->remote_link_file(link->page, link->index); file && (file->empty() || file->size() > 4096))
        if (auto refused = quarn_engine::links::resolve_remote_document_path(std::nullopt, *file); !refused)
          return std::unexpected(ToolError::failure(refused.error().message()));
    return std::unexpected(bad("the selected link is not a supported local PDF GoToR link"));
  }
  // A copy, so that the target does not depend on the records `link` points into once another
  // document is opened below.
  const model::LinkTarget::Remote target = *remote;

  std::optional<fs::path> base;
  // A document that has no path offers no folder to start from, and `base` stays empty.
  if ((*d)->path()) base = fs::path(*(*d)->path());
  auto resolved = quarn_engine::links::resolve_remote_document_path(base, target.file);
  if (!resolved) return std::unexpected(ToolError::failure(resolved.error().message()));
  auto allow = in.opt_bool("allow_absolute");
  if (!allow) return std::unexpected(allow.error());
  // The test looks at the name written in the link, not at the resolved path, since a relative
  // name joined to the document's folder may well be absolute by then. Leaving out allow_absolute
  // counts as false.
  if (names_absolute_path(target.file) && !allow->value_or(false))
    return std::unexpected(bad(
        "this GoToR link names an absolute local path; review the target with link_list and pass "
        "allow_absolute: true to open it"));
  // A relative target needs no consent wherever it leads: the confinement
  // below judges the path it resolves to, as it judges every other input.
  auto path = a.resolve_for(path_text(*resolved), false, false);
  if (!path) return std::unexpected(path.error());
  // What is read is the path that came back from the check, not the one resolved from the link.
  auto bytes = quarn_engine::links::read_remote_document(*path);
  if (!bytes)
    return std::unexpected(ToolError::failure(fmt::format("{}: {}", path_text(*path), bytes.error().message())));
  const std::string name = path->has_filename() ? path_text(path->filename()) : std::string();
  // The size is tested before the bytes are moved into the session, so a document there is no room
  // for is never opened.
  if (auto room = a.room_for(bytes->size()); !room) return std::unexpected(room.error());
  auto id = a.session.open(name, path_text(*path),
                           std::make_shared<const quarn_cos::Contents>(std::move(*bytes)));
  if (!id) return std::unexpected(error::failed(id.error()));
  const auto* opened = a.session.get(*id);
  if (!opened) return std::unexpected(ToolError::failure("the linked document vanished"));

  // Stays as it is when the link gives neither a page nor a name.
  Json destination{{"kind", "default"}};
  bool applied = true;
  Json warning = nullptr;
  if (const auto* p = std::get_if<model::RemoteDestination::Page>(&target.dest.value)) {
    destination = Json{{"kind", "page"}, {"page", p->page + 1}, {"view", dest_view_value(p->view)}};
    // The page is 0-based: with 5 pages, a stored 5 is out of range and is reported as page 6. The
    // document stays open, and the answer carries a warning instead of an error.
    if (p->page >= opened->info().pages.size()) {
      applied = false;
      warning = "The PDF opened, but the link's page destination is out of range.";
    }
  } else if (const auto* named = std::get_if<model::RemoteDestination::Named>(&target.dest.value)) {
    destination = Json{{"kind", "named"}, {"name", named->name}};
    applied = false;
    warning = "The PDF opened, but the named destination was not applied.";
  }
  // Inside the root the path is shown relative to it: with root /work, /work/a/b.pdf is shown as
  // a/b.pdf. Without a root, or outside it, the full path is shown.
  fs::path shown = *path;
  if (a.root && file_access::contains(*a.root, *path)) shown = path->lexically_relative(*a.root);
  return one(Json{{"destination", std::move(destination)},
                  {"destination_applied", applied},
                  {"document", json::summary(*opened)},
                  {"new_window_hint", target.new_window ? Json(*target.new_window) : Json(nullptr)},
                  {"path", path_text(shown)},
                  {"warning", std::move(warning)}});
}

}  // namespace

void add_comments_more(Table& t) {
  t.emplace("comments_copy", comments_copy);
  t.emplace("comments_paste", comments_paste);
  t.emplace("comments_summarize", comments_summarize);
  t.emplace("comment_image_preview", comment_image_preview);
  t.emplace("link_open", link_open);
}

}  // namespace quarn_automation::families
