/*
 * Builds complete PDFs in memory from object bodies, noting the offset of each object as it is
 * appended and then writing a matching cross-reference section. Object numbers follow from the
 * order of adding, so references inside the bodies must be worked out beforehand, and the catalog
 * has to come first because the trailer names object 1 as Root. A ready-made document of equal
 * sheets builds on this.
 */
#pragma once
// Small PDFs written by hand for the spooler's tests: objects in order, a
// classic cross-reference table or a cross-reference stream.
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace weft_print_test {

struct Pdf {
  std::vector<std::string> objects;  // bodies of objects 1..n
  bool xref_stream = false;

  int add(std::string body) {
    objects.push_back(std::move(body));
    return static_cast<int>(objects.size());
  }

  // The extra text goes in just before the closing brackets of the trailer or stream dictionary,
  // so it needs its own leading space.
  std::vector<std::uint8_t> bytes(const std::string& trailer_extra = "") const {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      offsets.push_back(out.size());
      out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t n = objects.size() + 1;
    if (!xref_stream) {
      const std::size_t at = out.size();
      out += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", n);
      for (auto o : offsets) out += fmt::format("{:010} 00000 n\r\n", o);
      out += fmt::format("trailer\n<</Size {} /Root 1 0 R{}>>\nstartxref\n{}\n%%EOF\n", n, trailer_extra, at);
    } else {
      const std::size_t at = out.size();
      std::string rows;
      // Offsets take three bytes, matching W [1 3 1], which is enough for files below 16 MiB.
      auto row = [&](int type, std::size_t a) {
        rows.push_back(static_cast<char>(type));
        rows.push_back(static_cast<char>((a >> 16) & 0xff));
        rows.push_back(static_cast<char>((a >> 8) & 0xff));
        rows.push_back(static_cast<char>(a & 0xff));
        rows.push_back(0);
      };
      row(0, 0);
      for (auto o : offsets) row(1, o);
      row(1, at);
      out += fmt::format("{} 0 obj\n<</Type /XRef /Size {} /W [1 3 1] /Root 1 0 R /Length {}{}>>\nstream\n", n, n + 1,
                         rows.size(), trailer_extra);
      out += rows;
      out += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", at);
    }
    return {out.begin(), out.end()};
  }
};

// A document of `count` pages of w × h points: catalog 1, pages 2, pages
// from 3 with one shared content stream at the end.
inline Pdf sheets_pdf(int count, double w, double h, bool xref_stream = false) {
  Pdf pdf;
  pdf.xref_stream = xref_stream;
  pdf.add("<</Type /Catalog /Pages 2 0 R /PageLabels <</Nums [0 <</S /D>>]>>>>");
  std::string kids;
  for (int i = 0; i < count; ++i) kids += fmt::format("{} 0 R ", 3 + i);
  // Box and resources sit on the tree node alone, so the pages have to inherit them.
  pdf.add(fmt::format("<</Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 {} {}] /Resources <<>>>>", kids, count, w, h));
  const int content = 3 + count;
  for (int i = 0; i < count; ++i) pdf.add(fmt::format("<</Type /Page /Parent 2 0 R /Contents {} 0 R>>", content));
  pdf.add("<</Length 8>>\nstream\n0 0 m S\n\nendstream");
  return pdf;
}

}  // namespace weft_print_test
