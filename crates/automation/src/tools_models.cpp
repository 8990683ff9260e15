// Tools that place a file on a page as a comment: a U3D or PRC model as a
// 3D annotation, and a picture or PDF page as a custom stamp; each one
// undoable edit.

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "families.hpp"
#include "quarn_annot/threed.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_platform/files.hpp"
#include "readers.hpp"

namespace quarn_automation::model3d {

namespace {

using error::ToolError;
namespace fs = std::filesystem;
namespace threed = quarn_annot::threed;
template <typename T>
using Read = std::expected<T, ToolError>;

// The whole model file. A size on record above the limit is refused before
// anything is read; the limit also holds for what is read, for a file that
// grows or one reached through a link.
Read<std::vector<std::uint8_t>> read_model(const Automation& a, const fs::path& path) {
  // symlink_status does not follow a link, so only a plain file is judged by its recorded size
  // here. A link, a pipe or a failed look falls through to the bounded read below, which has its
  // own error path.
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (!ec && fs::is_regular_file(status)) {
    const auto size = fs::file_size(path, ec);
    if (!ec && size > threed::kModelLimit)
      return std::unexpected(
          ToolError::failure(quarn_annot::AnnotError::model_too_large(size, threed::kModelLimit).message()));
  }
  // This text is both message and marker: read_input_bytes gets it for an oversized file, and the
  // comparison below finds it again in the error. Build it once, since two differing wordings
  // would put the path in front of the size message.
  const std::string too_large =
      fmt::format("the 3D model is more than {} bytes, the largest accepted", threed::kModelLimit);
  auto bytes = a.read_input_bytes(path, threed::kModelLimit, too_large);
  if (!bytes) {
    if (bytes.error() == too_large) return std::unexpected(ToolError::failure(too_large));
    return std::unexpected(ToolError::failure(fmt::format("{}: {}", path.string(), bytes.error())));
  }
  // The bytes decide, not the extension: a file renamed to .u3d gains nothing by it and stops
  // here, before an edit is built.
  if (!threed::detect(*bytes))
    return std::unexpected(ToolError::failure(quarn_annot::AnnotError::not_a_3d_model().message()));
  return std::move(*bytes);
}

}  // namespace

}  // namespace quarn_automation::model3d

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace fs = std::filesystem;
namespace threed = quarn_annot::threed;
template <typename T>
using Read = std::expected<T, ToolError>;

// The largest side of the rectangle, in displayed points.
constexpr double kMaxSide = 14400;

// Corners may come in either order, as only the length of each side is checked: [300, 400, 100,
// 250] has sides of 200 and 150, passes, and is returned unsorted. A NaN or infinite coordinate
// fails the comparisons and is refused. Where the box lies on the page is not looked at.
Read<std::array<double, 4>> view_rect(const Json& args) {
  auto rect = Args(args).nums("rect", 4);
  if (!rect) return std::unexpected(rect.error());
  if (!*rect) return std::unexpected(ToolError::invalid("missing argument rect"));
  const auto& r = **rect;
  auto side = [](double a, double b) {
    const double length = std::fabs(b - a);
    return length >= 1 && length <= kMaxSide;
  };
  // The message spells out 14400, so it must change along with kMaxSide.
  if (!side(r[0], r[2]) || !side(r[1], r[3]))
    return std::unexpected(ToolError::invalid(
        "rect must be [x0, y0, x1, y1] with each side at least 1 pt and at most 14400 pt"));
  return std::array<double, 4>{r[0], r[1], r[2], r[3]};
}

// An absent argument means Click. A given one must match exactly, so "Click" is refused with the
// list of choices.
Read<threed::Activation> activation(const Json& args) {
  const Json* v = Args(args).get("activation");
  if (!v) return threed::Activation::Click;
  if (!v->is_string()) return std::unexpected(Args::wrong("activation", "a string"));
  const auto& text = v->get_ref<const std::string&>();
  if (text == "click") return threed::Activation::Click;
  if (text == "page_open") return threed::Activation::PageOpen;
  if (text == "page_visible") return threed::Activation::PageVisible;
  return std::unexpected(ToolError::invalid("activation must be one of: click, page_open, page_visible"));
}

// The file name without its extension; ".u3d" has no name before it.
std::string default_description(const fs::path& path) {
  if (!path.has_filename()) return {};
  std::string name = path_text(path.filename());
  // The last dot ends the name: "engine.v2.u3d" gives "engine.v2", while "README" has no dot and
  // stays whole.
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The rectangle and the activation are checked before the model is read, so a fault in them costs
// no read of up to kModelLimit bytes. The first fault found ends the call, and the edit reaches
// the document only through a.apply at the end.
Output model_add(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // A copy of the page as it stands before the edit; rect_to_user needs it to turn the displayed
  // box into the page's own coordinates.
  const auto view = (*d)->info().pages[*page];

  auto rect = view_rect(args);
  if (!rect) return std::unexpected(rect.error());
  auto when = activation(args);
  if (!when) return std::unexpected(when.error());

  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve_for(*text, false, false);
  if (!path) return std::unexpected(path.error());
  auto data = quarn_automation::model3d::read_model(a, *path);
  if (!data) return std::unexpected(data.error());

  auto name = Args(args).opt_str("name");
  if (!name) return std::unexpected(name.error());
  // default_description steps in only when no name was passed; it works from the resolved path,
  // not from the caller's text.
  std::string description = *name ? std::string(**name) : default_description(*path);

  std::optional<quarn_engine::edit::PictureSource> poster;
  auto poster_text = Args(args).opt_str("poster");
  if (!poster_text) return std::unexpected(poster_text.error());
  if (*poster_text) {
    auto source = picture_source(a, **poster_text, args, "poster_page");
    if (!source) return std::unexpected(source.error());
    poster = std::move(*source);
  }

  quarn_engine::edit::Add3DModel edit;
  edit.file_name = std::move(description);
  // The buffer is moved, not copied, into shared read-only ownership, so copies of the edit can
  // share one model instead of duplicating its bytes.
  edit.bytes = std::make_shared<const quarn_cos::Contents>(std::move(*data));
  edit.poster = std::move(poster);
  edit.page = *page;
  edit.rect = quarn_geom::Rect(readers::rect_to_user(view, *rect));
  edit.activation = *when;
  auto applied = a.apply(args, std::move(edit));
  if (!applied) return std::unexpected(applied.error());
  return one(std::move(*applied));
}

// The picture is read and measured by the engine when the edit runs; a
// point placement is a box of no size there.
Output stamp_custom(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto view = (*d)->info().pages[*page];

  const Json* at_value = Args(args).get("at");
  // A JSON null for at counts as absent, so a null at beside a rect is accepted.
  const bool has_at = at_value && !at_value->is_null();
  quarn_geom::Rect placement;
  auto given = Args(args).nums("rect", 4);
  if (!given) return std::unexpected(given.error());
  if (*given) {
    if (has_at) return std::unexpected(ToolError::invalid("pass at (a point) or rect (a box), not both"));
    // nums has only shown that rect was given as numbers; view_rect reads the same argument again
    // to hold its sides to the limits.
    auto rect = view_rect(args);
    if (!rect) return std::unexpected(rect.error());
    placement = quarn_geom::Rect(readers::rect_to_user(view, *rect));
  } else {
    if (!has_at) return std::unexpected(ToolError::invalid("a stamp (its centre, or pass rect) needs `at`"));
    // has_at has already ruled out an absent or null value, which is why the result is
    // dereferenced twice without a further test.
    auto at = Args(args).nums("at", 2);
    if (!at) return std::unexpected(at.error());
    const auto [x, y] = readers::to_user(view, (**at)[0], (**at)[1]);
    placement = {x, y, x, y};
  }

  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  // The file first, then its name, then which of its pages.
  auto source = picture_source(a, *text, args, {});
  if (!source) return std::unexpected(source.error());
  auto name = Args(args).opt_str("name");
  if (!name) return std::unexpected(name.error());
  auto file_page = picture_page(args, "file_page");
  if (!file_page) return std::unexpected(file_page.error());
  source->page = *file_page;
  auto author = Args(args).opt_str("author");
  if (!author) return std::unexpected(author.error());

  quarn_engine::edit::AddPictureStamp edit;
  // source->name must be read before the next line moves the source away.
  edit.name = *name ? std::string(**name) : default_description(fs::path(source->name));
  edit.picture = std::move(*source);
  edit.author = *author ? std::string(**author) : std::string("QUARN");
  edit.page = *page;
  edit.rect = placement;
  auto applied = a.apply(args, std::move(edit));
  if (!applied) return std::unexpected(applied.error());
  return one(std::move(*applied));
}

}  // namespace

// Both handlers have internal linkage, so this table is how a call reaches them; the strings are
// the tool names.
void add_models(Table& t) {
  t.insert({"stamp_custom", stamp_custom});
  t.insert({"model_add", model_add});
}

}  // namespace quarn_automation::families
