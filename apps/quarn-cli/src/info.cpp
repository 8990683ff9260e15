#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <optional>

#include "quarn_cli/commands.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_preflight/declared.hpp"
#include "quarn_render/inspect/core.hpp"

namespace quarn_cli::commands {
namespace {

constexpr options::OptionSpec kInfoOptions[] = {{"--password", true}};

nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json size_number(float v) {
  return std::isfinite(v) ? nlohmann::json(static_cast<double>(v)) : nlohmann::json(nullptr);
}

// What a command read, left for the end of the process to take back at
// once: freeing a summary's thousands of objects one by one costs more than
// reading some files. A later command in the same process frees the one
// before it, so at most one is held.
void leave_to_exit(std::shared_ptr<const void> read) {
  static auto* const kept = new std::shared_ptr<const void>();
  *kept = std::move(read);
}

}  // namespace

std::expected<void, CliError> info(Args args) {
  if (auto ok = options::validate_options("info", args, kInfoOptions); !ok) return ok;
  auto files = options::positional(args, kInfoOptions);
  if (files.empty()) return std::unexpected(CliError("info: missing file"));
  const std::string_view path = files[0];
  auto input = read_input(path);
  if (!input) return std::unexpected(input.error());
  const SharedBytes& bytes = input->bytes;

  // One parse of each kind serves the whole command: the interpreter's for
  // the page count and the first page's size, the object layer's for
  // everything else. Only what is printed is built: no font report, and no
  // geometry of pages past the first.
  quarn_render::inspect::core::Scope scope;
  scope.page_geometry = false;
  scope.fonts = false;
  scope.keep_objects = true;
  auto inspected = quarn_render::inspect::core::inspect_scoped(bytes, scope);
  if (!inspected) {
    if (auto same = input->unchanged(path); !same) return same;
    // A page tree that yields no page while page objects lie in the file:
    // the engine's opening builds the tree again from them, as every other
    // command that opens the file does, so the file is described as opened.
    quarn_engine::session::Session session;
    auto id = session.open("info.pdf", std::nullopt, bytes);
    const auto* document = id ? session.get(*id) : nullptr;
    if (!document) return std::unexpected(CliError(inspected.error().message()));
    quarn_render::inspect::core::Inspection opened;
    opened.info = document->info();
    opened.info.file_size = bytes->size();
    // The declared levels and output intents are the object layer's to
    // read, whatever the inspector made of the page tree.
    if (auto objects = quarn_cos::document::Document::open_as(bytes, quarn_cos::document::kStreamLimit))
      opened.document = std::move(*objects);
    inspected = std::move(opened);
  }
  // A dynamic XFA form is described as the engine lays it out; the file's
  // own counts stay beside it. Only a form this summary calls dynamic is
  // opened in a session, so that "xfa" and "xfa_layout" never disagree: a
  // form printed as static keeps its own pages and fields.
  const std::size_t pdf_pages = inspected->info.pages.size();
  const std::size_t acroform_fields = inspected->info.fields.size();
  std::optional<quarn_render::inspect::DocInfo> laid_out;
  nlohmann::json xfa_layout = nullptr;
  if (inspected->info.xfa_dynamic.value_or(false)) {
    quarn_engine::session::Session session;
    if (auto id = session.open("info.pdf", std::nullopt, bytes)) {
      const auto* document = session.get(*id);
      if (document && document->xfa_report()) {
        const auto& report = *document->xfa_report();
        laid_out = document->info();
        laid_out->file_size = bytes->size();
        xfa_layout = {{"fields", report.fields}, {"pages", report.page_count}, {"warnings", report.warnings}};
      }
    }
  }
  const auto& summary = laid_out ? *laid_out : inspected->info;

  quarn_preflight::Declared declared;
  if (inspected->document) {
    // The claims are read with the object layer's usual stream limit, not
    // the inspector's tighter one; the copy shares the parse.
    auto doc = *inspected->document;
    doc.stream_limit = quarn_cos::document::kStreamLimit;
    declared = quarn_preflight::declared(doc);
  }

  nlohmann::json out = nlohmann::json::object();
  out["acroform_fields"] = acroform_fields;
  out["annotations"] = summary.annotations.size();
  out["attachments"] = summary.attachments.size();
  out["author"] = optional_text(summary.author);
  out["bookmarks"] = summary.outline.size();
  out["creator"] = optional_text(summary.creator);
  out["custom_properties"] = summary.custom_info.size();
  out["encrypted"] = summary.encrypted;
  out["fields"] = summary.fields.size();
  out["file"] = std::string(path);
  out["file_size"] = summary.file_size;
  if (summary.pages.empty()) {
    out["first_page_pt"] = nullptr;
  } else {
    const auto& size = summary.pages.front().size;
    out["first_page_pt"] = nlohmann::json::array({size_number(size[0]), size_number(size[1])});
  }
  out["javascript"] = summary.has_javascript;
  out["layers"] = summary.layers.size();
  out["links"] = summary.links.size();
  out["output_intents"] = declared.output_intents;
  auto labels = nlohmann::json::array();
  for (std::size_t i = 0; i < summary.pages.size() && i < 8; ++i) labels.push_back(summary.pages[i].label);
  out["page_labels"] = std::move(labels);
  out["pages"] = summary.pages.size();
  out["pdf_pages"] = pdf_pages;
  out["pdf_version"] = summary.version;
  if (declared.pdfa) {
    std::string level = "PDF/A-" + std::to_string(declared.pdfa->part);
    for (char c : declared.pdfa->conformance) level += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out["pdfa"] = level;
  } else {
    out["pdfa"] = nullptr;
  }
  out["pdfua"] = declared.pdfua ? nlohmann::json(*declared.pdfua) : nlohmann::json(nullptr);
  out["producer"] = optional_text(summary.producer);
  out["tagged"] = summary.tagged;
  out["title"] = optional_text(summary.title);
  out["transitions"] = summary.transitions.size();
  out["warnings"] = summary.warnings;
  // The kind is the file's: a dynamic form stays "dynamic" once laid out,
  // though the laid-out copy's own fields would read as a static form's.
  if (inspected->info.xfa_dynamic)
    out["xfa"] = *inspected->info.xfa_dynamic ? "dynamic" : "static";
  else
    out["xfa"] = nullptr;
  out["xfa_layout"] = std::move(xfa_layout);
  if (auto same = input->unchanged(path); !same) return same;
  auto printed = stdout_line(out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
  struct Read {
    SharedBytes file;
    quarn_render::inspect::core::Inspection inspection;
  };
  leave_to_exit(std::make_shared<const Read>(Read{bytes, std::move(*inspected)}));
  return printed;
}

}  // namespace quarn_cli::commands
