#pragma once
// The print tools' argument vocabulary: paper names, the duplex choice and
// the spool job, and the printing service the tools send jobs through.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "quarn_automation/error.hpp"
#include "weft_print/job.hpp"
#include "weft_print/platform.hpp"

namespace quarn_automation::printing {

struct Paper {
  std::size_t row = 0;
  double width = 612, height = 792;
};

// A paper-table row by its label, the label without "US ", or the label's
// part before " (", in any letter case; US Letter without a text.
std::expected<Paper, error::ToolError> paper_named(std::optional<std::string_view> paper);

// Layout kinds as the print tool numbers them.
inline constexpr std::uint8_t kSizeLayout = 0, kMultipleLayout = 1, kBookletLayout = 2, kPosterLayout = 3;
// Duplex codes of a print job.
inline constexpr std::uint8_t kOneSided = 0, kLongEdge = 1, kShortEdge = 2, kPrinterDefault = 255;

// The job's duplex code for the duplex text and the layout (the second byte
// is the page order of a multiple layout, the subset of a booklet).
std::expected<std::uint8_t, error::ToolError> job_duplex(std::string_view duplex, std::uint8_t kind,
                                                        std::uint8_t layout_byte);

// An invalid-argument error with the fixed text.
error::ToolError bad(std::string_view message);

// The spool job of doc_print's printer arguments.
std::expected<weft_print::Job, error::ToolError> spool_job(const nlohmann::json& args, std::string_view printer,
                                                          std::string_view name, std::uint8_t duplex,
                                                          std::size_t paper);

// The printing service of the tools: the system's CUPS unless a test put a
// scripted one in (none puts CUPS back).
void use_service(std::shared_ptr<weft_print::platform::Platform> service);
std::shared_ptr<weft_print::platform::Platform> service();

}  // namespace quarn_automation::printing
