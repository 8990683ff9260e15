#pragma once
// The seam to the page interpreter (MuPDF). This header is free of MuPDF
// types; adapter.cpp is the only file that includes MuPDF headers. Every call
// into MuPDF stays inside fz_try/fz_catch in C-style functions, with no C++
// object that has a destructor alive across a call that may longjmp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "quarn_render/raster.hpp"
#include "text/device.hpp"

namespace quarn_render::raster {
class Interpreter;
}

namespace quarn_render::mupdf {

using raster::Interpreter;

// Opens the bytes in a fresh, independent interpreter context. With
// `refuse_encrypted`, any document whose trailer names /Encrypt is refused.
// Null on failure, with the reason in `error`.
Interpreter* open(const raster::SharedBytes& bytes, bool refuse_encrypted, std::string& error);
void close(Interpreter* interpreter);

std::size_t page_count(Interpreter& in);

struct PageGeometry {
  std::array<double, 4> media{};     // as written, normalised
  std::array<double, 4> crop{};      // CropBox, or MediaBox when absent
  float user_unit = 1;
  int quarter_turns = 0;             // 0..3
  std::array<double, 4> visible{};   // crop ∩ media through the page transform (y down)
};
bool page_geometry(Interpreter& in, std::size_t page, PageGeometry& out);

struct DrawParams {
  std::uint32_t width = 0, height = 0;
  float scale = 1;
  std::uint32_t origin_x = 0, origin_y = 0;
  std::array<float, 4> background{1, 1, 1, 1};
  const reading::ReadingParams* reading = nullptr;  // null: colours left alone
};

struct CallResult {
  bool ok = true;
  bool crashed = false;
  bool cancelled = false;
  std::string message;
};

// Paints the page into `pixels` (width × height words, zero-filled).
CallResult draw_page(Interpreter& in, std::size_t page, const raster::InterpreterSettings& settings,
                     const DrawParams& params, std::uint32_t* pixels);

// Runs the page content and annotation appearances into the text device.
CallResult run_text(Interpreter& in, std::size_t page, const raster::InterpreterSettings& settings,
                    text::TextDevice& device);

// Forgets fonts and other resources the interpreter cached for this
// instance, so a render with other font settings loads them again.
void empty_cache(Interpreter& in);

}  // namespace quarn_render::mupdf
