#include <fmt/format.h>

#include "quarn_cli/commands.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/raster/appended.hpp"
#include "quarn_xfa/script/render.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_cli::commands {
namespace {

constexpr options::OptionSpec kRenderOptions[] = {
    {"--page", true}, {"--dpi", true}, {"--out", true}, {"--password", true}};

enum class OutFormat { Png, Jpeg, Tiff, Pam };

std::optional<OutFormat> format_of(std::string_view out) {
  auto slash = out.rfind('/');
  std::string_view name = slash == std::string_view::npos ? out : out.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext;
  for (char c : name.substr(dot + 1)) ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png") return OutFormat::Png;
  if (ext == "jpg" || ext == "jpeg") return OutFormat::Jpeg;
  if (ext == "tif" || ext == "tiff") return OutFormat::Tiff;
  if (ext == "pam") return OutFormat::Pam;
  return std::nullopt;
}

// "warning: page {page}: content past the page's safety budget was
// skipped", or the same for a colour painted in a fallback colour.
std::string warning_line(std::uint64_t page, quarn_render::raster::RenderWarning w) {
  return fmt::format("warning: page {}: {}", page, quarn_render::raster::warning_sentence(w));
}

// The bytes a dynamic XFA form is drawn from: its pages as a fresh session
// lays the form out. None for every other file. Whether the form is
// dynamic is asked as the engine asks it; a form whose packets cannot be
// read goes to the session too, which keeps its pages and says why.
std::expected<std::optional<SharedBytes>, CliError> laid_out_form(std::string_view path, const SharedBytes& bytes,
                                                                  const quarn_cos::document::Document* opened) {
  if (!opened || !quarn_xfa::pdf::strip::xfa_shape(*opened)) return std::nullopt;
  if (!quarn_xfa::dynamic_state(*opened).value_or(true)) return std::nullopt;
  quarn_engine::session::Session session;
  auto id = session.open(path, std::string(path), bytes);
  if (!id) return std::unexpected(CliError(id.error().message()));
  const auto* document = session.get(*id);
  if (!document) return std::unexpected(CliError("render: the document could not be opened"));
  return document->display_bytes();
}

}  // namespace

std::expected<void, CliError> render(Args args) {
  if (auto ok = options::validate_options("render", args, kRenderOptions); !ok) return ok;
  auto files = options::positional(args, kRenderOptions);
  if (files.empty()) return std::unexpected(CliError("render: missing file"));
  auto page = parse_unsigned(options::flag(args, "--page").value_or("1"));
  if (!page || *page == 0) return std::unexpected(CliError("bad --page: expected a positive page number"));
  auto dpi = parse_dpi(options::flag(args, "--dpi").value_or("96"));
  if (!dpi) return std::unexpected(dpi.error());
  auto out = options::flag(args, "--out");
  if (!out) return std::unexpected(CliError("render: missing --out (.png, .jpg, .tif or .pam)"));
  auto format = format_of(*out);
  if (!format) return std::unexpected(CliError(fmt::format("render: --out {}: use a .png, .jpg, .tif or .pam name", *out)));

  // The file, its parse and the interpreter are let go once the page is
  // drawn, before the image is encoded: the encoder's buffers then never
  // add to theirs.
  quarn_render::raster::RenderedPage rendered;
  std::vector<std::string> repairs;
  auto input = read_input(files[0]);
  if (!input) return std::unexpected(input.error());
  {
    // One opening serves the look for an XFA form and the drawing of missing
    // appearances; one that fails (or crashes) leaves the file as it is.
    std::optional<quarn_cos::document::Document> opened;
    if (auto guarded = quarn_platform::guard("opening the file", [&] {
          auto doc = quarn_cos::document::Document::open_as(input->bytes, 1073741824);
          return doc ? std::optional(std::move(*doc)) : std::nullopt;
        }))
      opened = std::move(*guarded);
    auto form = laid_out_form(files[0], input->bytes, opened ? &*opened : nullptr);
    if (!form) return std::unexpected(form.error());
    DisplayFile display;
    if (*form) {
      display.bytes = std::move(**form);
    } else {
      // Only the page drawn gets its missing appearances.
      display = display_file_for(input->bytes, static_cast<std::size_t>(*page - 1), std::move(opened));
    }
    // Bytes with appearances drawn in may be a copy: the file read is let
    // go before the page is drawn.
    input->bytes = nullptr;

    quarn_render::raster::RenderConfig config;
    config.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
    config.strict_scale = true;
    quarn_render::raster::RenderRequest request;
    request.page = *page - 1;
    request.scale = *dpi / 72.0f;
    // What the reading of the file repaired that changes what the page
    // shows, taken while the parse is held.
    const std::shared_ptr<const quarn_cos::document::Document> opening = display.parsed;
    if (display.appended) {
      rendered = quarn_render::raster::render_appended({display.bytes, display.appended, std::move(display.parsed)},
                                                       std::move(config), request);
    } else {
      config.parsed = std::move(display.parsed);
      quarn_render::raster::PageRenderer renderer(display.bytes, std::move(config));
      rendered = renderer.render(request);
    }
    // A file that changed under the reading answers that, whatever was read.
    if (auto same = input->unchanged(files[0]); !same) return same;
    // An encrypted file, like one that is no PDF, is the renderer's
    // "the document could not be parsed".
    if (rendered.error) return std::unexpected(CliError(*rendered.error));
    if (opening) repairs = quarn_render::inspect::core::repair_warnings(display.bytes, *opening);
  }

  auto pixels = rendered.pixels.bytes();
  Bytes encoded;
  if (*format == OutFormat::Pam) {
    std::string header = fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                                     rendered.width, rendered.height);
    encoded.assign(header.begin(), header.end());
    encoded.insert(encoded.end(), pixels.begin(), pixels.end());
  } else {
    namespace exports = quarn_engine::exports;
    auto image = exports::encode_image(*format == OutFormat::Png    ? exports::ImageFormat::Png
                                       : *format == OutFormat::Jpeg ? exports::ImageFormat::Jpeg
                                                                    : exports::ImageFormat::Tiff,
                                       rendered.width, rendered.height, pixels, 90, static_cast<double>(*dpi));
    if (!image) return std::unexpected(CliError(image.error()));
    encoded = std::move(*image);
  }

  // Staged beside the target and renamed over it: a failed or killed write
  // never leaves a half-written image behind, and a target that is the
  // input itself, read where it lies, is never cut short under the reading.
  auto written = quarn_platform::files::write_atomic(std::string(*out), encoded);
  if (!written) return std::unexpected(CliError(fmt::format("{}: {}", *out, file_error_text(written.error()))));

  stderr_line(fmt::format("rendered page {} at {} dpi: {}\u00d7{} px in {} ms", *page, float_text(*dpi),
                          rendered.width, rendered.height, rendered.elapsed_ms));
  for (auto w : rendered.warnings) stderr_line(warning_line(*page, w));
  // What each skipped element was, after the warnings that it was skipped.
  for (const auto& note : rendered.notes) stderr_line(note_line(*page, note));
  for (const auto& line : repairs) stderr_line("warning: " + line);
  return {};
}

}  // namespace quarn_cli::commands
