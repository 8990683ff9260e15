// The printing tools: printers, printer_options and doc_print, with the
// argument vocabulary they share.
#include <mutex>

#include <fmt/format.h>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/call_control.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_automation/printing.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/quote.hpp"
#include "quarn_print/print_raster.hpp"
#include "quarn_print/range.hpp"
#include "quarn_print/settings.hpp"
#include "quarn_print/sheets.hpp"
#include "quarn_print/spool.hpp"
#include "weft_print/print.hpp"

namespace quarn_automation {
namespace printing {
namespace {

using error::ToolError;
using Json = nlohmann::json;

using quarn_platform::ascii::lower;

// Guards chosen_service; use_service and service() both take it around their access.
std::mutex service_mutex;
// Null means that no service was set, in which case service() falls back to CUPS.
std::shared_ptr<weft_print::platform::Platform> chosen_service;

}  // namespace

// Returns the table row along with the size because spool_job later needs the row to find the
// matching media option. With no paper given, the answer is row 0.
std::expected<Paper, ToolError> paper_named(std::optional<std::string_view> paper) {
  const auto& table = quarn_print::settings::PAPERS;
  if (!paper) return Paper{0, table[0].width, table[0].height};
  const std::string wanted = lower(*paper);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string label(table[i].name);
    std::string no_us = label;
    // Each label can be matched in three ways, ignoring case. A label of the form "US X (note)"
    // answers to "us x (note)", to "x (note)" and to "us x".
    for (auto at = no_us.find("US "); at != std::string::npos; at = no_us.find("US ")) no_us.erase(at, 3);
    // For a label without " (", find returns npos and substr keeps the whole label.
    const std::string head = label.substr(0, label.find(" ("));
    if (wanted == lower(label) || wanted == lower(no_us) || wanted == lower(head))
      return Paper{i, table[i].width, table[i].height};
  }
  // Reached only when no row matched. The message lists every label so that the caller can correct
  // the call without another lookup.
  std::string labels;
  for (const auto& p : table) labels += (labels.empty() ? "" : ", ") + std::string(p.name);
  return std::unexpected(bad(fmt::format("unknown paper {}; choose one of {}", quarn_platform::quote::quoted(*paper), labels)));
}

// Combines the duplex word with the layout. The meaning of layout_byte depends on kind: the page
// order for a multiple layout, the booklet subset for a booklet, and 0 for the rest.
std::expected<std::uint8_t, ToolError> job_duplex(std::string_view duplex, std::uint8_t kind, std::uint8_t layout_byte) {
  // The 4 has to equal the value of PageOrder::CutAndStack, which doc_print casts into
  // layout_byte.
  const bool cut_stack = kind == kMultipleLayout && layout_byte == 4;
  // Left uninitialised on purpose of the branches below: each either assigns it or returns, and a
  // new branch must do the same.
  std::uint8_t code;
  if (duplex == "off") {
    code = kOneSided;
  } else if (duplex == "long-edge" || duplex == "short-edge") {
    if (cut_stack) return std::unexpected(bad("cut-and-stack printing needs duplex off (single-sided sheets)"));
    code = duplex == "long-edge" ? kLongEdge : kShortEdge;
  } else if (duplex == "printer") {
    // Cut-and-stack needs single sheets, so leaving the choice to the printer becomes one-sided
    // here, whereas an explicit two-sided request is refused above.
    code = cut_stack ? kOneSided : kPrinterDefault;
  } else {
    return std::unexpected(bad(fmt::format("unknown duplex {}", quarn_platform::quote::quoted(duplex))));
  }
  // A booklet overrides the word given: both sides (0) always prints on the short edge, even with
  // "off", and front or back alone prints one-sided. The word is still checked first, so an
  // unknown one is refused for booklets too.
  if (kind == kBookletLayout) code = layout_byte == 0 ? kShortEdge : kOneSided;
  return code;
}

ToolError bad(std::string_view message) { return ToolError::invalid(std::string(message)); }

// Only fills in the job and sends nothing; doc_print submits it. The duplex code and paper row
// arrive already checked by job_duplex and paper_named.
std::expected<weft_print::Job, ToolError> spool_job(const Json& args, std::string_view printer, std::string_view name,
                                                   std::uint8_t duplex, std::size_t paper) {
  weft_print::Job job;
  const json::Args a(args);
  // contains is tested first because operator[] on a constant JSON object requires the key to
  // exist. An explicit null counts as no options.
  if (args.is_object() && args.contains("options") && !args["options"].is_null()) {
    const Json& options = args["options"];
    if (!options.is_object())
      return std::unexpected(bad("options must be an object of option keys and choices from printer_options"));
    for (const auto& [key, value] : options.items()) {
      if (!value.is_string())
        return std::unexpected(bad(fmt::format("options.{} must be a string (a choice from printer_options)", key)));
      job.options.emplace_back(key, value.get<std::string>());
    }
  }
  // For "default" the job's printer field is left as it was constructed instead of being set to a
  // printer literally called default.
  if (printer != "default") job.printer = std::string(printer);
  // Outside 1 to 999 the count is pulled in, not refused: 0 prints one copy
  // and 5000 prints 999.
  auto copies = a.opt_int("copies");
  if (!copies) return std::unexpected(copies.error());
  // The clamp works on 64 bits before the cast. Casting first would wrap a count such as
  // 4294967297 round to 1.
  job.copies = static_cast<std::uint32_t>(std::clamp<std::int64_t>(copies->value_or(1), 1, 999));
  auto collate = a.opt_bool("collate");
  if (!collate) return std::unexpected(collate.error());
  job.collate = collate->value_or(true);
  auto gray = a.opt_bool("grayscale");
  if (!gray) return std::unexpected(gray.error());
  job.grayscale = gray->value_or(false);
  // Added after the caller's own options. Not every paper row needs to have a media option;
  // without one the job simply carries none from here.
  if (auto media = quarn_print::settings::media_option(paper)) job.options.push_back(*media);
  job.title = std::string(name);
  // The remaining code, kPrinterDefault, falls to the default branch and leaves job.duplex at its
  // initial value, so no choice of sides is made for the printer.
  switch (duplex) {
    case kOneSided: job.duplex = weft_print::Duplex::OneSided; break;
    case kLongEdge: job.duplex = weft_print::Duplex::TwoSidedLongEdge; break;
    case kShortEdge: job.duplex = weft_print::Duplex::TwoSidedShortEdge; break;
    default: break;
  }
  return job;
}

// Shares ownership of the service with the caller. Passing null undoes an earlier choice and
// brings back the CUPS fallback.
void use_service(std::shared_ptr<weft_print::platform::Platform> service) {
  std::lock_guard lock(service_mutex);
  chosen_service = std::move(service);
}

// Returns an owning copy made under the lock, so a caller's service stays alive even if
// use_service replaces it in the middle of a job.
std::shared_ptr<weft_print::platform::Platform> service() {
  std::lock_guard lock(service_mutex);
  if (chosen_service) return chosen_service;
  // The fallback is not stored, which keeps chosen_service meaning an explicit choice.
  return std::shared_ptr<weft_print::platform::Platform>(weft_print::platform::cups());
}

}  // namespace printing

namespace families {
namespace {

using dispatch::Output;
using error::ToolError;
using Json = nlohmann::json;
namespace ps = quarn_print::settings;

Output printers_tool(Automation&, const Json&) {
  // A service that cannot be asked is a failure, never an empty list: an
  // agent would take that for a system without printers.
  auto printers = weft_print::list_printers(*printing::service());
  if (!printers) {
    // An agent reading this on a machine without a running scheduler is
    // told how to start one.
    if (printers.error() == weft_print::platform::list_failure(weft_print::platform::kNoService))
      return std::unexpected(ToolError::failure(fmt::format(
          "{}; start the CUPS scheduler as root with cupsd (see Printing in docs/tools.md)", printers.error().message)));
    // Other failures carry the service's own message, without the hint about starting the
    // scheduler.
    return std::unexpected(ToolError::failure(printers.error().message));
  }
  Json list = Json::array();
  for (const auto& p : *printers) {
    Json entry{{"default", p.is_default}, {"name", p.name}};
    // The key is left out when the service didn't say, so a missing "two_sided" means unknown and
    // not false.
    if (p.two_sided) entry["two_sided"] = *p.two_sided;
    list.push_back(std::move(entry));
  }
  // Counted before the list is moved into the result.
  const std::size_t count = list.size();
  return one(Json{{"count", count}, {"printers", std::move(list)}});
}

Output printer_options_tool(Automation&, const Json& args) {
  auto printer = json::Args(args).str("printer");
  if (!printer) return std::unexpected(printer.error());
  return one(Json{{"count", 0}, {"options", Json::array()}, {"printer", std::string(*printer)}});
}

// A wrong type is an error and only an absent argument takes the fallback. The text is copied into
// a string, so the result doesn't depend on the arguments' storage.
std::expected<std::string, ToolError> text_or(const json::Args& a, std::string_view key, std::string_view fallback) {
  auto v = a.opt_str(key);
  if (!v) return std::unexpected(v.error());
  return std::string(v->value_or(fallback));
}

std::string unknown(std::string_view what, std::string_view value) {
  return fmt::format("unknown {} {}", what, quarn_platform::quote::quoted(value));
}

// Works in stages: select the pages, turn the arguments into Settings, lay out the sheets, draw
// one PDF, then save it or hand it to the spooler. The document itself is not edited.
Output doc_print(Automation& a, const Json& args) {
  const json::Args in(args);
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto& info = (*d)->info();
  // One label per page in document order, for select_pages to consult when it reads the "pages"
  // text.
  std::vector<std::string> labels;
  for (const auto& page : info.pages) labels.push_back(page.label);

  auto subset_text = text_or(in, "subset", "all");
  if (!subset_text) return std::unexpected(subset_text.error());
  auto pages_text = in.opt_str("pages");
  if (!pages_text) return std::unexpected(pages_text.error());
  auto reverse = in.opt_bool("reverse");
  if (!reverse) return std::unexpected(reverse.error());
  quarn_print::range::Subset subset = quarn_print::range::Subset::All;
  if (*subset_text == "odd") subset = quarn_print::range::Subset::Odd;
  else if (*subset_text == "even") subset = quarn_print::range::Subset::Even;
  else if (*subset_text != "all") return std::unexpected(printing::bad(unknown("subset", *subset_text)));
  auto selected = quarn_print::range::select_pages(info.pages.size(), *pages_text, labels, subset,
                                                   reverse->value_or(false));
  if (!selected) return std::unexpected(printing::bad(selected.error().message()));

  ps::Settings settings;
  settings.pages = *selected;
  auto layout = text_or(in, "layout", "fit");
  if (!layout) return std::unexpected(layout.error());
  // These two summarise the layout for job_duplex. The fit, actual, shrink and custom layouts keep
  // the starting values; the other branches set kind, and booklet and multiple also set the byte.
  std::uint8_t kind = printing::kSizeLayout, layout_byte = 0;
  if (*layout == "fit" || *layout == "actual" || *layout == "shrink") {
    settings.layout.value = ps::Size{*layout == "fit"      ? ps::SizeMode::fit()
                                     : *layout == "actual" ? ps::SizeMode::actual()
                                                           : ps::SizeMode::shrink()};
  } else if (*layout == "custom") {
    auto scale = in.opt_num("scale");
    if (!scale) return std::unexpected(scale.error());
    // Custom has no sensible size without a scale, so it insists on one, while poster below falls
    // back to 100.
    if (!*scale) return std::unexpected(printing::bad("custom needs scale (percent)"));
    settings.layout.value = ps::Size{ps::SizeMode::custom(**scale)};
  } else if (*layout == "poster") {
    kind = printing::kPosterLayout;
    auto scale = in.opt_num("scale");
    if (!scale) return std::unexpected(scale.error());
    auto overlap = in.opt_num("overlap");
    if (!overlap) return std::unexpected(overlap.error());
    auto marks = in.opt_bool("cut_marks");
    if (!marks) return std::unexpected(marks.error());
    // The initialiser takes the cut marks first, then scale and overlap, which isn't the order
    // they were read in. With none given the poster has marks, scale 100 and overlap 18.
    settings.layout.value = ps::Poster{marks->value_or(true), scale->value_or(100), overlap->value_or(18)};
  } else if (*layout == "booklet") {
    kind = printing::kBookletLayout;
    auto sub = text_or(in, "booklet_subset", "both");
    if (!sub) return std::unexpected(sub.error());
    ps::Booklet booklet;
    if (*sub == "both") booklet.subset = ps::BookletSubset::Both;
    else if (*sub == "front") booklet.subset = ps::BookletSubset::Front;
    else if (*sub == "back") booklet.subset = ps::BookletSubset::Back;
    else return std::unexpected(printing::bad(unknown("booklet_subset", *sub)));
    auto binding = in.opt_str("binding");
    if (!binding) return std::unexpected(binding.error());
    // Only the exact word "right" selects right binding; an absent value or another word gives
    // left.
    booklet.binding = *binding && **binding == "right" ? ps::Binding::Right : ps::Binding::Left;
    // job_duplex takes 0 to mean both sides, so BookletSubset::Both has to keep that value.
    layout_byte = static_cast<std::uint8_t>(booklet.subset);
    settings.layout.value = booklet;
  } else if (*layout == "multiple") {
    kind = printing::kMultipleLayout;
    auto per = in.opt_int("per_sheet");
    if (!per) return std::unexpected(per.error());
    // Pulled into 1 to 256 rather than refused: 0 becomes 1, 1000 becomes 256, and an absent value
    // gives 2.
    const auto n = static_cast<std::uint32_t>(std::clamp<std::int64_t>(per->value_or(2), 1, 256));
    auto order = text_or(in, "order", "horizontal");
    if (!order) return std::unexpected(order.error());
    ps::PageOrder page_order;
    if (*order == "horizontal") page_order = ps::PageOrder::Horizontal;
    else if (*order == "horizontal-reversed") page_order = ps::PageOrder::HorizontalReversed;
    else if (*order == "vertical") page_order = ps::PageOrder::Vertical;
    else if (*order == "vertical-reversed") page_order = ps::PageOrder::VerticalReversed;
    else if (*order == "cut-stack") page_order = ps::PageOrder::CutAndStack;
    else return std::unexpected(printing::bad(unknown("order", *order)));
    // The factory works out the layout for n pages. Its Multiple is then copied out, given the
    // order, border and rotation, and stored in settings; std::get would throw if the factory
    // returned another kind.
    ps::Layout grid = ps::Layout::multiple(n);
    auto multiple = std::get<ps::Multiple>(grid.value);
    multiple.order = page_order;
    auto border = in.opt_bool("border");
    if (!border) return std::unexpected(border.error());
    auto rotate = in.opt_bool("auto_rotate");
    if (!rotate) return std::unexpected(rotate.error());
    multiple.border = border->value_or(false);
    multiple.auto_rotate = rotate->value_or(true);
    layout_byte = static_cast<std::uint8_t>(page_order);
    settings.layout.value = multiple;
  } else {
    return std::unexpected(printing::bad(unknown("layout", *layout)));
  }

  auto duplex_text = text_or(in, "duplex", "off");
  if (!duplex_text) return std::unexpected(duplex_text.error());
  // Settled before anything is drawn, so a clash such as cut-stack with "long-edge" is refused
  // early. The code itself is used only when the job goes to a printer.
  auto duplex = printing::job_duplex(*duplex_text, kind, layout_byte);
  if (!duplex) return std::unexpected(duplex.error());
  // Outside the multiple layout "order" has no effect, so other words are passed over. Cut-stack
  // alone is refused, since ignoring it would give sheets that can't be cut and stacked as asked.
  if (kind != printing::kMultipleLayout) {
    auto order = in.opt_str("order");
    if (!order) return std::unexpected(order.error());
    if (*order && **order == "cut-stack") return std::unexpected(printing::bad("cut-stack order needs layout multiple"));
  }
  auto orientation = text_or(in, "orientation", "auto");
  if (!orientation) return std::unexpected(orientation.error());
  if (*orientation == "auto") settings.orientation = ps::Orientation::Auto;
  else if (*orientation == "portrait") settings.orientation = ps::Orientation::Portrait;
  else if (*orientation == "landscape") settings.orientation = ps::Orientation::Landscape;
  else return std::unexpected(printing::bad(unknown("orientation", *orientation)));
  auto content = text_or(in, "comments_forms", "document-and-markups");
  if (!content) return std::unexpected(content.error());
  if (*content == "document") settings.content = ps::Content::Document;
  else if (*content == "document-and-markups") settings.content = ps::Content::DocumentAndMarkups;
  else if (*content == "document-and-stamps") settings.content = ps::Content::DocumentAndStamps;
  else if (*content == "form-fields-only") settings.content = ps::Content::FormFieldsOnly;
  else return std::unexpected(printing::bad(unknown("comments_forms", *content)));
  auto paper_text = in.opt_str("paper");
  if (!paper_text) return std::unexpected(paper_text.error());
  auto paper = printing::paper_named(*paper_text);
  if (!paper) return std::unexpected(paper.error());
  settings.paper = {paper->width, paper->height};
  auto as_image = in.opt_bool("as_image");
  if (!as_image) return std::unexpected(as_image.error());
  // The dpi argument is read only when printing as an image, so a bad value is ignored otherwise.
  // Grayscale is read here for the image and again in spool_job for the printer.
  if (as_image->value_or(false)) {
    auto dpi = in.opt_num("dpi");
    if (!dpi) return std::unexpected(dpi.error());
    const double r = dpi->value_or(300);
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well. 72
    // and 600 themselves are accepted.
    if (!(r >= 72 && r <= 600)) return std::unexpected(printing::bad("dpi must be between 72 and 600"));
    auto gray = in.opt_bool("grayscale");
    if (!gray) return std::unexpected(gray.error());
    settings.as_image = ps::ImageMode{r, gray->value_or(false)};
  }

  // Sizes are collected for every page of the document; which of them print is carried by
  // settings.pages.
  std::vector<std::pair<double, double>> sizes;
  for (const auto& page : info.pages) sizes.emplace_back(page.size[0], page.size[1]);
  // Laying out first turns settings that can't work into an invalid call before the costlier
  // drawing starts, and gives the sheet count for the result.
  auto sheets = quarn_print::sheets::layout(sizes, settings);
  if (!sheets) return std::unexpected(printing::bad(sheets.error().message()));

  const quarn_engine::document::Document& doc = **d;
  // A call told to stop ends at the page it draws, and writes and sends
  // nothing.
  auto pdf = a.session.print_pdf(doc.id(), settings, call_control::current());
  // Tested before the PDF's own error, so a stopped call is reported as stopped whether the
  // drawing failed or had just finished.
  if (call_control::stopped()) return std::unexpected(ToolError::failure(std::string(quarn_print::print_raster::kStopped)));
  if (!pdf) return std::unexpected(ToolError::failure(pdf.error().message()));
  Json result{{"bytes", pdf->size()}, {"pages", settings.pages.size()}, {"sheets", sheets->size()}};

  auto path = in.opt_str("path");
  if (!path) return std::unexpected(path.error());
  auto printer = in.opt_str("printer");
  if (!printer) return std::unexpected(printer.error());
  // Equal means both or neither were given; exactly one destination is required.
  if (path->has_value() == printer->has_value())
    return std::unexpected(printing::bad(
        "pass either path (save the print-ready PDF) or printer (a name from printers, or \"default\")"));
  // Saving builds no job, so copies, collate and the printer options are not read on this path.
  if (*path) {
    auto target = a.resolve_for(**path, true, true);
    if (!target) return std::unexpected(target.error());
    // Never over the document's own file or another open document's.
    // A file already under the name is replaced; the document's own file is
    // still refused.
    if (auto claimed = claim_copy(a, **path, *target, doc, true); !claimed) return std::unexpected(claimed.error());
    // Comes after claim_copy because it replaces what is at the target; nothing may be written
    // until the claim is accepted.
    if (auto written = write_replacing(a, *target, *pdf); !written) return std::unexpected(written.error());
    // Reports the resolved path, which can differ from the text in the call.
    result["path"] = path_text(*target);
    return one(std::move(result));
  }
  auto job = printing::spool_job(args, **printer, doc.name(), *duplex, paper->row);
  if (!job) return std::unexpected(job.error());
  // Blocks until the spooler returns; the tool reports no progress.
  auto sent = quarn_print::spool::submit(*pdf, *job, *printing::service());
  if (!sent) return std::unexpected(ToolError::failure(sent.error().message()));
  // Whatever the spooler returned for the accepted job is passed back to the caller as it is.
  result["job"] = *sent;
  return one(std::move(result));
}

}  // namespace

// Makes the three printing handlers, which have internal linkage, callable by name.
void add_print(Table& t) {
  t.insert({"printers", printers_tool});
  t.insert({"printer_options", printer_options_tool});
  t.insert({"doc_print", doc_print});
}

}  // namespace families
}  // namespace quarn_automation
