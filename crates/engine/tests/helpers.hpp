#pragma once
// Small documents for the engine's tests, built in code.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_engine/session.hpp"
#include "quarn_fonts/plan.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/command.hpp"

namespace engine_test {

using quarn_engine::doc_state::SharedBytes;

inline SharedBytes shared(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
}

inline SharedBytes simple_pdf(int pages = 1) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 0; i < pages; ++i) b.add_page("BT /F1 12 Tf 72 720 Td (Hello) Tj ET");
  auto info = b.add("<< /Title (Start) /Producer (testkit) >>");
  return shared(b.build({.trailer_extra = "/Info " + std::to_string(info) + " 0 R"}));
}

// One page with a password text field named "pin", holding `value` when given.
inline SharedBytes password_form(const std::string& value = {}) {
  quarn_testkit::PdfBuilder b;
  auto field = b.reserve();
  b.add_page("", 612, 792, "/Annots [" + std::to_string(field) + " 0 R]");
  std::string v = value.empty() ? "" : " /V (" + value + ")";
  b.set(field, "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /Rect [72 700 200 720]" + v + " >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] >>");
  return shared(b.build());
}

// One bookmark "Start" to `first_page` and the layer `layer` in the
// default order: the catalog entries that name them, for add_catalog_entry.
inline std::string bookmark_and_layer_entries(quarn_testkit::PdfBuilder& b, std::uint32_t layer,
                                              std::uint32_t first_page) {
  auto item = b.reserve();
  auto outlines = b.add("<< /Type /Outlines /First " + std::to_string(item) + " 0 R /Last " + std::to_string(item) +
                        " 0 R /Count 1 >>");
  b.set(item, "<< /Title (Start) /Parent " + std::to_string(outlines) + " 0 R /Dest [" +
                  std::to_string(first_page) + " 0 R /Fit] >>");
  const auto l = std::to_string(layer);
  return "/OCProperties << /OCGs [" + l + " 0 R] /D << /Order [" + l + " 0 R] >> >> /Outlines " +
         std::to_string(outlines) + " 0 R";
}

// Whether a document face of this build can draw `text`: the optional font
// collection adds faces for scripts the built-in ones lack, and the
// sanitizer build is made without it.
inline bool document_face_shows(std::string_view text) {
  const auto faces = quarn_fonts::plan::document_faces();
  quarn_fonts::plan::Coverage coverage;
  return quarn_fonts::plan::choose_face(faces, text, coverage) != nullptr;
}

inline std::string text_of(const SharedBytes& bytes) { return std::string(bytes->begin(), bytes->end()); }

inline std::size_t count_of(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

inline quarn_engine::edit::Edit set_info(std::string key, std::string value) {
  return quarn_engine::edit::SetDocumentInfo{std::move(key), std::move(value)};
}

// A folder of its own for one test process, removed with everything in it.
struct ScratchFolder {
  explicit ScratchFolder(const std::string& prefix)
      : dir(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir);
  }
  ~ScratchFolder() { std::filesystem::remove_all(dir); }
  std::filesystem::path write(const std::string& name, const SharedBytes& bytes) const {
    auto path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return path;
  }
  std::filesystem::path dir;
};

// What a shell command printed on its standard output.
inline std::string shell_output(const std::string& command) { return quarn_testkit::command_output(command); }

// Whether a command of that name is installed.
// The document's summary part by part against a reading of its current
// bytes by the inspector, as a whole refresh makes it (the font report read
// again first, should an edit have left it stale).
inline void expect_summary_read_anew(quarn_engine::session::Session& s, quarn_engine::doc_state::DocId id,
                                     const std::string& when) {
  s.refresh_fonts(id);
  const auto* doc = s.get(id);
  ASSERT_NE(doc, nullptr) << when;
  auto read = quarn_render::inspect::core::inspect(doc->current_bytes());
  ASSERT_TRUE(read) << when;
  const auto& a = doc->info();
  const auto& b = *read;
  EXPECT_TRUE(a.title == b.title && a.author == b.author && a.subject == b.subject && a.keywords == b.keywords &&
              a.creator == b.creator && a.producer == b.producer && a.custom_info == b.custom_info)
      << when << ": information entries";
  EXPECT_EQ(a.version, b.version) << when;
  EXPECT_TRUE(a.pages == b.pages) << when << ": pages";
  EXPECT_TRUE(a.outline == b.outline) << when << ": outline";
  EXPECT_TRUE(a.annotations == b.annotations) << when << ": annotations";
  EXPECT_TRUE(a.fields == b.fields) << when << ": fields";
  EXPECT_TRUE(a.links == b.links) << when << ": links";
  EXPECT_TRUE(a.layers == b.layers && a.layer_radio_groups == b.layer_radio_groups) << when << ": layers";
  EXPECT_TRUE(a.fonts == b.fonts) << when << ": fonts";
  EXPECT_TRUE(a.attachments == b.attachments) << when << ": attachments";
  EXPECT_TRUE(a.transitions == b.transitions) << when << ": transitions";
  EXPECT_EQ(a.warnings, b.warnings) << when;
  EXPECT_TRUE(a.open_action == b.open_action) << when << ": open action";
  EXPECT_EQ(a.file_size, b.file_size) << when;
  EXPECT_TRUE(a.encrypted == b.encrypted && a.tagged == b.tagged && a.has_javascript == b.has_javascript &&
              a.outline_truncated == b.outline_truncated && a.xfa_dynamic == b.xfa_dynamic)
      << when << ": flags";
}

inline bool installed(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace engine_test
