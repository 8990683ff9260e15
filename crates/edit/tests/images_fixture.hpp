#pragma once
// Small documents for the image, object and backdrop tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace quarn_edit_test {

inline quarn_cos::document::Document open_pdf(const quarn_testkit::Bytes& bytes) {
  auto doc = quarn_cos::document::Document::open(
      std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  if (!doc) {
    ADD_FAILURE() << "fixture does not open: " << doc.error().message();
    return quarn_cos::document::Document::new_empty();
  }
  return std::move(*doc);
}

// An RGB image XObject of the given size; returns its object number.
inline std::uint32_t add_image(quarn_testkit::PdfBuilder& b, int width = 2, int height = 3) {
  return b.add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                          std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                      std::string(static_cast<std::size_t>(width * height * 3), '\x80'));
}

// One 612 x 792 page drawing `content`, with /Im1 an image and `xobjects`
// more entries of the XObject resources ("/Fm1 7 0 R").
inline quarn_cos::document::Document image_page(const std::string& content,
                                                const std::string& xobjects = "") {
  quarn_testkit::PdfBuilder b;
  auto im = add_image(b);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) + " 0 R " + xobjects + " >>");
  b.add_page(content);
  return open_pdf(b.build());
}

}  // namespace quarn_edit_test
