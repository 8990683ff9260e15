// doc_export_office: an open document to a Word, OpenDocument, PowerPoint,
// HTML, RTF or Markdown file, the format chosen by the target's extension.
// Every argument is read and accepted before the export runs, so a refused
// call writes nothing; an export that had to leave content out is still
// written and says where.
#include <fmt/format.h>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_platform/quote.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
using quarn_engine::exports::OfficeFormat;
namespace fs = std::filesystem;

// Fixed text with no page numbers of its own: the pages it speaks of travel beside it in
// truncated_pages, so one string serves however many pages were cut.
constexpr std::string_view kTruncatedWarning =
    "pictures past what one export may hold or decode, or forms nested more than 50 deep, or past the first "
    "50000 forms of a page (forms the page draws itself count too), or the whole text of a page too large to "
    "read (more than 16777216 bytes of text, or more than 1000000 shown strings), were left out on the pages "
    "in truncated_pages: their text and images are missing from the export, although the viewer may still "
    "show them";

// The text after the name's last full stop; none for a name without one,
// one whose only full stop leads it (".docx"), and "..".
std::string extension_of(const fs::path& path) {
  // For example, "report.final.docx" gives "docx" and "report" gives an empty string. Case is kept
  // as written.
  const std::string name = quarn_platform::utf8::lossy(path.filename().string());
  if (name == "..") return {};
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// Used for the texts that come from the caller or the document, such as an extension or a layer
// name, before they enter an error message.
std::string quote_text(std::string_view s) {
  return quarn_platform::quote::quoted(s);
}

// The path and format are settled before the document is looked up, because they need nothing from
// it. Pages and layer names come after, since they are checked against that document. The claim,
// the export and the write follow in that order.
Output export_office(Automation& a, const Json& args) {
  const Args in(args);
  auto path_arg = in.str("path");
  if (!path_arg) return std::unexpected(path_arg.error());
  auto target = a.resolve_for(*path_arg, true, true);
  if (!target) return std::unexpected(target.error());
  const std::string ext = extension_of(*target);
  auto format = OfficeFormat::from_extension(ext);
  if (!format)
    return std::unexpected(ToolError::invalid(
        fmt::format("unsupported extension {} (docx, odt, pptx, html, rtf or md)", quote_text(ext))));
  auto mode = in.opt_str("html_mode");
  if (!mode) return std::unexpected(mode.error());
  // Without html_mode the format stays as the extension chose it. "simple" swaps Html for
  // HtmlSimple, and format->name() in the result then reports the swapped format.
  if (*mode) {
    const bool html = *format == OfficeFormat::Html;
    if (**mode == "simple" && html)
      format = OfficeFormat(OfficeFormat::HtmlSimple);
    else if (**mode != "rich")
      return std::unexpected(
          ToolError::invalid("html_mode is only available for HTML exports (rich or simple)"));
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto& doc = **d;
  quarn_engine::exports::OfficeOptions options;
  // Each key is paired with the option it sets, so a new switch needs only one more pair. The
  // first pair spells out its type because the braces after it take theirs from it.
  for (auto [key, slot] : {std::pair<const char*, bool*>{"text", &options.text},
                           {"images", &options.images},
                           {"annotations", &options.annotations},
                           {"comments", &options.comments}}) {
    auto v = in.opt_bool(key);
    if (!v) return std::unexpected(v.error());
    // Two levels are unwrapped here: the outer one fails on a bad value, the inner one is empty
    // when the key is absent. An absent key keeps the default in OfficeOptions, while an explicit
    // false overrides it.
    if (*v) *slot = **v;
  }
  auto pages = in.opt_str("pages");
  if (!pages) return std::unexpected(pages.error());
  if (*pages) {
    auto chosen = quarn_engine::exports::Exporter(doc).pages_in(**pages);
    if (!chosen) return std::unexpected(ToolError::invalid(chosen.error()));
    options.pages = std::move(*chosen);
  }
  // A null pointer means the argument was not given, and no layer is added to hide_layers.
  if (const Json* layers = in.get("hide_layers")) {
    if (!layers->is_array())
      return std::unexpected(ToolError::invalid("hide_layers must be an array of layer names"));
    for (const auto& item : *layers) {
      if (!item.is_string())
        return std::unexpected(ToolError::invalid("hide_layers must be an array of layer names"));
      const auto& name = item.get_ref<const std::string&>();
      const auto& known = doc.info().layers;
      // The comparison is exact, case included, and the first layer with that name is taken.
      auto it = std::find_if(known.begin(), known.end(), [&](const auto& l) { return l.name == name; });
      if (it == known.end()) {
        std::string names;
        // The refusal lists the document's layer names, so the caller can correct the call without
        // another lookup.
        for (const auto& l : known) names += (names.empty() ? "" : ", ") + quote_text(l.name);
        return std::unexpected(
            ToolError::invalid(fmt::format("no layer {} (this document has [{}])", quote_text(name), names)));
      }
      // The export is given layer ids, not names.
      options.hide_layers.push_back(it->id);
    }
  }
  // Claimed before the export runs: a file of that name is replaced, the
  // document's own or another open document's refused.
  if (auto claimed = claim_copy(a, *path_arg, *target, doc, true); !claimed)
    return std::unexpected(claimed.error());
  auto exported = quarn_platform::guard("exporting to an office format", [&] {
    return quarn_engine::exports::Exporter(doc).office(*format, options);
  });
  if (!exported) return std::unexpected(ToolError::failure(exported.error().message()));
  // Reached only with a finished export held in memory, so a failed export returns before this
  // write.
  if (auto written = write_replacing(a, *target, exported->bytes); !written)
    return std::unexpected(written.error());
  Json truncated = Json::array();
  // Page indexes count from 0 in the engine and from 1 in the answer: 0 and 4 become 1 and 5.
  for (auto p : exported->truncated_pages) truncated.push_back(p + 1);
  // truncated is copied, not moved, because it is read again below to decide on the warning.
  Json out{{"bytes", exported->bytes.size()},
           {"format", format->name()},
           {"path", path_text(*target)},
           {"truncated", !truncated.empty()},
           {"truncated_pages", truncated}};
  if (!truncated.empty()) out["warnings"] = Json::array({kTruncatedWarning});
  return one(std::move(out));
}

}  // namespace

void add_export_office(Table& t) {
  t.insert({"doc_export_office", export_office});
}

}  // namespace quarn_automation::families
