/*
 * Makes PDFs that are costly to read, refer to themselves or declare more than they hold, and
 * returns each as the bytes of a whole file. Most pages paint the words Before and After around
 * the difficult part, so a test can look for the text on both sides of it. Long contents are
 * compressed while they are generated. Objects that name themselves are made by reserving a number
 * first and setting the body afterwards.
 */
#include "quarn_testkit/hostile.hpp"

#include <string>

namespace quarn_testkit::hostile {

namespace {

constexpr std::string_view kBefore = "BT /F1 24 Tf 72 700 Td (Before) Tj ET\n";
constexpr std::string_view kAfter = "\nBT /F1 24 Tf 72 600 Td (After) Tj ET\n";

// The data goes into the file as it stands, so a /Filter in dict has to match how the caller
// encoded it. F1 is registered because the marker text uses it.
Bytes one_page(std::string dict, std::string data, std::string resources = {}) {
  PdfBuilder b;
  b.add_font("F1");
  if (!resources.empty()) b.add_resources_entry(std::move(resources));
  b.add_page_stream(std::move(dict), std::move(data));
  return b.build();
}

Bytes plain_page(std::string_view middle, std::string resources = {}) {
  return one_page("", std::string(kBefore) + std::string(middle) + std::string(kAfter), std::move(resources));
}

}  // namespace

// The count is of q operators, and no Q follows to restore any of them.
Bytes unmatched_saves(std::uint64_t count) {
  return one_page("/Filter /FlateDecode", flate_repeated(kBefore, "q ", count, kAfter));
}

// The work doubles with each level while the file grows by one object. With levels 3 the page
// draws the outer form once, that draws the middle one twice, and the square is painted 4 times, 2
// to the power levels - 1. levels must be at least 1, or /X0 would name object 0.
Bytes form_fan_out(int levels) {
  PdfBuilder b;
  b.add_font("F1");
  // Form i draws form i + 1 twice; the last paints a square.
  std::uint32_t next = 0;
  // The innermost form is made first, since each form's resources need the number of the one it
  // draws. next is 0 only for that first form, which makes it the one that paints the square.
  for (int i = levels - 1; i >= 0; --i) {
    const std::string body = next ? "/X Do /X Do" : "0 0 1 1 re f";
    const std::string resources = next ? " /Resources << /XObject << /X " + std::to_string(next) + " 0 R >> >>" : "";
    next = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]" + resources, body);
  }
  b.add_resources_entry("/XObject << /X0 " + std::to_string(next) + " 0 R >>");
  b.add_page(std::string(kBefore) + "/X0 Do" + std::string(kAfter));
  return b.build();
}

// Each repeated "41" is one hex pair, so the string shown has `bytes` characters while the content
// spends two digits on each.
Bytes long_string(std::uint64_t bytes) {
  return one_page("/Filter /FlateDecode",
                  flate_repeated(std::string(kBefore) + "BT /F1 1 Tf 72 650 Td <", "41", bytes,
                                 std::string("> Tj ET") + std::string(kAfter)));
}

Bytes endless_content(std::uint64_t bytes) {
  return one_page("/Filter /FlateDecode", flate_repeated(kBefore, " ", bytes, kAfter));
}

Bytes self_painting_pattern() {
  PdfBuilder b;
  b.add_font("F1");
  // The number is needed before the stream exists, because the pattern's own resources name it.
  const std::uint32_t pattern = b.reserve();
  b.set_stream(pattern,
               "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10"
               " /Resources << /Pattern << /P0 " + std::to_string(pattern) + " 0 R >> >>",
               "/Pattern cs /P0 scn 0 0 10 10 re f");
  b.add_resources_entry("/Pattern << /P0 " + std::to_string(pattern) + " 0 R >>");
  b.add_page(std::string(kBefore) + "q /Pattern cs /P0 scn 72 400 200 100 re f Q" + std::string(kAfter));
  return b.build();
}

// Without through_another the form draws itself. With it the cycle has two steps: form draws
// drawn, and drawn draws form. /X is looked up in each form's own resources, so the same name
// leads to a different object in each.
Bytes self_drawing_form(bool through_another) {
  PdfBuilder b;
  b.add_font("F1");
  const std::uint32_t form = b.reserve();
  std::uint32_t drawn = form;
  if (through_another)
    drawn = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X " +
                             std::to_string(form) + " 0 R >> >>",
                         "300 400 50 50 re f /X Do");
  b.set_stream(form,
               "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X " +
                   std::to_string(drawn) + " 0 R >> >>",
               "72 400 50 50 re f /X Do");
  b.add_resources_entry("/XObject << /X " + std::to_string(form) + " 0 R >>");
  b.add_page(std::string(kBefore) + "/X Do" + std::string(kAfter));
  return b.build();
}

// Showing "a" runs the glyph stream, which shows "a" again in /T, the very same font. The stream
// has no resources of its own; /T is found in the font's /Resources, which is why the font's
// number is reserved before its body is written.
Bytes recursive_type3_glyph() {
  PdfBuilder b;
  const std::uint32_t helvetica = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const std::uint32_t font = b.reserve();
  const std::uint32_t glyph = b.add_stream("", "1000 0 0 0 1000 1000 d1 0 0 500 500 re f BT /T 1 Tf (a) Tj ET");
  b.set(font,
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
        " /CharProcs << /a " + std::to_string(glyph) + " 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
        " /FirstChar 97 /LastChar 97 /Widths [1000] /Resources << /Font << /T " + std::to_string(font) +
        " 0 R >> >> >>");
  // Both fonts are listed by hand instead of through add_font, which would write a second /Font
  // key into the same resource dictionary.
  b.add_resources_entry("/Font << /F1 " + std::to_string(helvetica) + " 0 R /T3 " + std::to_string(font) + " 0 R >>");
  b.add_page(std::string(kBefore) + "BT /T3 30 Tf 72 450 Td (a) Tj ET" + std::string(kAfter));
  return b.build();
}

// One gray sample of 8 bits per pixel makes the header promise width * height bytes, yet only four
// follow.
Bytes huge_inline_image(std::uint32_t width, std::uint32_t height) {
  return plain_page("q 100 0 0 100 72 450 cm BI /W " + std::to_string(width) + " /H " + std::to_string(height) +
                    " /CS /G /BPC 1 ID " + std::string(4, '\0') + " EI Q");
}

// The entries complete the image dictionary and may claim anything; the data is four zero bytes in
// every case.
Bytes bad_image(std::string_view entries) {
  PdfBuilder b;
  b.add_font("F1");
  const std::uint32_t image = b.add_stream("/Type /XObject /Subtype /Image " + std::string(entries), std::string(4, '\0'));
  b.add_resources_entry("/XObject << /Im0 " + std::to_string(image) + " 0 R >>");
  b.add_page(std::string(kBefore) + "q 100 0 0 100 72 450 cm /Im0 Do Q" + std::string(kAfter));
  return b.build();
}

// The length is passed to the string because the text holds zero bytes, at which it would
// otherwise end. It counts 11 bytes of segment header and 19 of data, 30 in all, and must change
// with them.
Bytes picture_filtered_content() {
  // A JBIG2 page information segment: number 0, type 48, page 1, 19 bytes
  // of data (width, height, resolutions, flags, striping).
  const std::string segment("\0\0\0\0" "\x30" "\x00" "\x01" "\0\0\0\x13"
                            "\0\x01\x86\xa0" "\0\x01\x86\xa0" "\0\0\0\0" "\0\0\0\0" "\0" "\0\0",
                            30);
  return one_page("/Filter /JBIG2Decode", segment);
}

}  // namespace quarn_testkit::hostile
