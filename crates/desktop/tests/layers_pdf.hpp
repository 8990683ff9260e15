#pragma once
// A one-page PDF whose red square is drawn only while its optional-content
// layer "Shapes" is visible (visible by default).

#include <string>
#include <vector>

#include "quarn_testkit/pdf_builder.hpp"

namespace layers_pdf {

inline std::vector<std::uint8_t> bytes() {
  quarn_testkit::PdfBuilder b;
  const std::string ocg = std::to_string(b.add("<< /Type /OCG /Name (Shapes) >>")) + " 0 R";
  b.add_resources_entry("/Properties << /oc1 " + ocg + " >>");
  b.add_page("/OC /oc1 BDC 1 0 0 rg 106 246 400 300 re f EMC", 612, 792);
  b.add_catalog_entry("/OCProperties << /OCGs [" + ocg + "] /D << /ON [" + ocg + "] >> >>");
  return b.build();
}

}  // namespace layers_pdf
