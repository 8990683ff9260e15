#pragma once
// What the session's creating, converting and exporting operations take and
// answer (the operations themselves are methods of Session).

#include <cstdint>

#include "quarn_create/images.hpp"
#include "quarn_create/source.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_xfdf/format.hpp"

namespace quarn_engine::convert {

// An image input: (file name, file bytes).
using ImageInput = quarn_create::ImageFile;

// A staged file as PDF: the kind it was recognised as and the PDF bytes
// (for a PDF, the very buffer that was passed in).
struct ConvertedSource {
  quarn_create::SourceKind kind;
  doc_state::SharedBytes bytes;
};

// New documents made from plain text: US Letter pages, 11-point type.
inline constexpr double kTextPageWidth = 612.0;
inline constexpr double kTextPageHeight = 792.0;
inline constexpr double kTextFontSize = 11.0;

// The exact sentence of an XDP export asked of a document without XFA.
inline constexpr std::string_view kNotXfa =
    "XDP holds XFA form data; this document is not an XFA form (use .xml, .csv or .txt)";

}  // namespace quarn_engine::convert
