// Export tools: the reading-order text of pages to one text file, pages as
// image files, and the images pages use. They read one snapshot of the
// document, unsaved edits included, and never change it.
#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <cmath>
#include <variant>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/call_control.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_engine/export.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace exports = quarn_engine::exports;

// The document's name without every trailing ".pdf", then every ".PDF".
std::string export_stem(std::string name) {
  while (name.ends_with(".pdf")) name.resize(name.size() - 4);
  while (name.ends_with(".PDF")) name.resize(name.size() - 4);
  return name;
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
                   const std::vector<std::size_t>& pages) {
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto target = a.resolve_for(*text, true, true);
  if (!target) return std::unexpected(target.error());
  // A file already under the name is replaced; the document's own file is
  // still refused.
  if (auto claimed = claim_copy(a, *text, *target, d, true); !claimed) return std::unexpected(claimed.error());
  // The document's page text, as the other text tools read it.
  exports::Exporter::ReadInPart read_in_part;
  auto plain = exports::Exporter(d).text_of(pages, call_control::current(), &read_in_part);
  if (!plain) return std::unexpected(ToolError::failure(plain.error()));
  // The pages whose text was read in part, each sentence after its page.
  std::vector<std::string> warnings;
  for (const auto& [page, notes] : read_in_part) note_text_read_in_part(warnings, page, notes);
  const std::string& out = *plain;
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
  if (auto written = write_replacing(a, *target, bytes); !written) return std::unexpected(written.error());
  Json result{{"bytes", out.size()}, {"pages", pages.size()}, {"path", path_text(*target)}};
  if (!warnings.empty()) result["warnings"] = std::move(warnings);
  return one(std::move(result));
}

// ---- page images ----

Output export_images(Automation& a, const Json& args, const quarn_engine::document::Document& d,
                     const std::vector<std::size_t>& pages, const std::string& stem) {
  // The folder is made first, as the other folder exports make it.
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
  // The short forms name the same formats as the extensions written.
  const bool jpeg = name == "jpeg" || name == "jpg";
  const bool tiff = name == "tiff" || name == "tif";
  if (name != "png" && !jpeg && !tiff)
    return std::unexpected(
        ToolError::invalid(fmt::format("unknown format {} (png, jpeg, tiff)", quote_name(name))));
  const auto format = jpeg   ? exports::ImageFormat::Jpeg
                     : tiff ? exports::ImageFormat::Tiff
                            : exports::ImageFormat::Png;
  auto target_of = [&](std::size_t page) {
    return paths::child(**folder, fmt::format("{}_page_{}.{}", stem, page + 1, exports::extension_of(format)));
  };
  // Each page's file is claimed and written when its turn comes, so a
  // write that fails leaves the files of the pages before it: an earlier
  // export's file is replaced, a read-only one, a folder or an open
  // document's file under the name refused. A page listed twice is one file.
  Json files = Json::array();
  std::set<std::size_t> written_pages;
  std::optional<ToolError> failed_write;
  auto write = [&](std::size_t page, const std::vector<std::uint8_t>& bytes) -> std::expected<void, std::string> {
    const fs::path target = target_of(page);
    if (written_pages.insert(page).second) {
      std::expected<void, ToolError> written;
      if (auto claimed = claim_copy(a, path_text(target), target, d, true); !claimed)
        written = std::unexpected(claimed.error());
      else
        written = write_replacing(a, target, bytes);
      if (!written) {
        failed_write = written.error();
        return std::unexpected(written.error().message());
      }
    }
    files.push_back(path_text(target));
    return {};
  };
  // The pages are drawn from a snapshot, with the call's cancel flag: the
  // drawing threads stop with the call that started them.
  auto source = exports::export_source(d);
  source.cancel = call_control::current();
  const auto exporter = exports::Exporter::from_source(std::move(source));
  // The document's own render pool draws the pages where it is the faster
  // (images_on_pool says when), beside this thread's encoding.
  auto* own = a.session.get_mut(d.id());
  const std::size_t workers = exporter.image_workers(pages, dpi);
  auto run = own ? exporter.images_on_pool(own->render_pool(), pages, dpi, format, quality, workers, write)
                 : exporter.images_on(pages, dpi, format, quality, workers, write);
  if (failed_write) return std::unexpected(*failed_write);
  if (!run) return std::unexpected(ToolError::failure(run.error()));
  // Pages too large for the resolution asked are drawn at a lower one; half
  // a dot per inch of rounding is not a lower resolution.
  Json lower = Json::array();
  for (std::size_t page : pages) {
    const double used = exporter.dpi_used(page, dpi);
    if (!(used < dpi - 0.5)) continue;
    const double shown = std::floor(used);
    lower.push_back(Json{{"dpi", std::isfinite(shown) ? Json(shown) : Json(nullptr)}, {"page", page + 1}});
  }
  Json out{{"count", files.size()}, {"files", std::move(files)}};
  if (!lower.empty()) out["lower_dpi"] = std::move(lower);
  return one(std::move(out));
}

// ---- images used by pages ----

Output export_all_images(Automation& a, const Json& args, const quarn_engine::document::Document& d,
                         const std::vector<std::size_t>& pages, const std::string& stem) {
  // The folder is made first, as the other folder exports make it.
  auto folder = make_folder(a, args);
  if (!folder) return std::unexpected(folder.error());
  auto min_arg = Args(args).get("min_size");
  std::uint32_t min_size = 0;
  if (min_arg) {
    auto n = json::as_int(*min_arg);
    if (!n) return std::unexpected(Args::wrong("min_size", "an integer"));
    min_size = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*n, 0, 4294967295ll));
  }
  // Extraction reads the bytes alone: no parse for drawing is wanted.
  auto found = exports::extract_images(exports::Exporter(d).source(), pages, min_size);
  if (!found) return std::unexpected(ToolError::failure(found.error()));
  std::vector<fs::path> targets;
  for (const auto& image : found->images) {
    // The running number is written as it is, unpadded.
    targets.push_back(paths::child(
        **folder, exports::image_file_name(stem, image, targets.size() + 1, d.info().pages.size(), 1)));
    // Claimed before the first file is written: an earlier export's file is
    // replaced, a folder or an open document's file refused.
    if (auto claimed = claim_copy(a, path_text(targets.back()), targets.back(), d, true); !claimed)
      return std::unexpected(claimed.error());
  }
  Json files = Json::array();
  std::size_t k = 0;
  for (const auto& image : found->images) {
    const fs::path& target = targets[k++];
    if (auto written = write_replacing(a, target, image.bytes); !written) return std::unexpected(written.error());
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
  if (tool == "doc_export_text") return export_text(a, args, **d, pages);
  if (tool == "doc_export_all_images") return export_all_images(a, args, **d, pages, stem);
  return export_images(a, args, **d, pages, stem);
}

}  // namespace

void add_export(Table& t) {
  for (const char* name : {"doc_export_text", "doc_export_images", "doc_export_all_images"})
    t.insert({name, [name](Automation& a, const Json& args) { return export_tool(a, name, args); }});
}

}  // namespace quarn_automation::families
