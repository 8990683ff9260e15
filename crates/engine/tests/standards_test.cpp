// PDF/A through the session: one undoable edit, checked on the saved file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine;
using namespace engine_test;
using quarn_preflight::Level;
using session::Session;

// Gathers things that a conversion to PDF/A has to remove or repair: scripts and other actions, an
// interpolated image, an awkward title. The references to objects 4, 5 and 7 are written by hand
// and depend on the order of the calls: annotation 4, its appearance 5, image 6, information 7. An
// object inserted between them would break these references.
SharedBytes fixable_pdf() {
  quarn_testkit::PdfBuilder b;
  b.add_page("1 0 0 rg 0 0 10 10 re f", 612, 792, "/AA << >> /Annots [4 0 R]");
  b.add("<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /F 2 /AP << /N 5 0 R >> /A << /S /JavaScript /JS (x) >> >>");
  b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "");
  b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
               "/Interpolate true",
               "\x80");
  // The octal escape puts a control character in the title. XML can't carry it, which matters once
  // the title is copied into the metadata.
  b.add("<< /Title (T\\001) >>");
  b.add_catalog_entry("/OpenAction << /S /JavaScript /JS (y) >> /Names << /JavaScript << >> >>");
  return shared(b.build({.trailer_extra = "/Info 7 0 R"}));
}

TEST(Standards, ConvertIsOneUndoableEdit) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, fixable_pdf()).value();
  // Kept for the comparison after the undo at the end.
  auto before = s.get(id)->current_bytes();
  EXPECT_FALSE(s.get(id)->pdfa_verify(Level::A2b).empty());
  EXPECT_EQ(s.get(id)->standards().pdfa, std::nullopt);

  ASSERT_TRUE(s.apply(id, edit::ConvertToPdfA{0}));
  EXPECT_EQ(s.get(id)->undo_label(), "Save as PDF/A-2b");
  // Reports each issue as a failure of its own, so a broken rule is named by its clause.
  for (const auto& issue : s.get(id)->pdfa_verify(Level::A2b)) ADD_FAILURE() << issue.clause << " " << issue.message;
  EXPECT_EQ(s.get(id)->standards().pdfa, (quarn_preflight::PdfaLevel{2, "B"}));

  // Checking a reopened copy covers what is really written, not just the state held in the
  // session.
  auto saved = s.save_bytes(id);
  ASSERT_TRUE(saved) << saved.error().message();
  auto reopened = s.open("b.pdf", std::nullopt, *saved).value();
  EXPECT_TRUE(s.get(reopened)->pdfa_verify(Level::A2b).empty());

  // The public tools agree with the checks on the saved file.
  quarn_testkit::TempDir dir;
  const auto path = dir.path() / "pdfa.pdf";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the tools read it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>((*saved)->data()), (*saved)->size());
  if (installed("qpdf")) {
    EXPECT_EQ(std::system(("qpdf --check '" + path.string() + "' > /dev/null 2>&1").c_str()), 0);
    // Leaving out the stream data limits the searches below to the objects themselves, so bytes
    // inside a stream can't match by chance.
    const std::string json = shell_output("qpdf --json --json-stream-data=none '" + path.string() + "'");
    EXPECT_EQ(json.find("/Encrypt"), std::string::npos);
    EXPECT_EQ(json.find("/JavaScript"), std::string::npos);
    EXPECT_EQ(json.find("\"/Interpolate\": true"), std::string::npos);
    EXPECT_EQ(count_of(json, "/GTS_PDFA1"), 1u);
  }
  if (installed("xmllint") && installed("qpdf")) {
    // The metadata stream is stored unfiltered: its raw data is the packet.
    auto target = [&](const std::string& object, const std::string& key) {
      const std::string text = shell_output("qpdf --show-object=" + object + " '" + path.string() + "'");
      std::smatch m;
      std::regex_search(text, m, std::regex("/" + key + " (\\d+) 0 R"));
      return m.size() > 1 ? m[1].str() : std::string("0");
    };
    const std::string metadata = target(target("trailer", "Root"), "Metadata");
    const auto packet = dir.path() / "xmp.xml";
    // Fatal, since the checks that follow read the extracted packet.
    ASSERT_EQ(std::system(("qpdf --show-object=" + metadata + " --raw-stream-data '" + path.string() + "' > '" +
                           packet.string() + "'")
                              .c_str()),
              0);
    EXPECT_EQ(std::system(("xmllint --noout '" + packet.string() + "' 2>/dev/null").c_str()), 0);
    // Matching by local name avoids declaring the namespaces. The line break belongs to the tool's
    // output.
    EXPECT_EQ(shell_output("xmllint --xpath \"string(//*[local-name()='part'])\" '" + packet.string() + "'"), "2\n");
    EXPECT_EQ(shell_output("xmllint --xpath \"string(//*[local-name()='conformance'])\" '" + packet.string() + "'"),
              "B\n");
  }

  // One undo must bring back the very same bytes, so the whole conversion is a single step.
  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(*s.get(id)->current_bytes(), *before);
}

// The document information and the metadata carry a title alike after it is
// edited: a carriage return or markup characters in it keep the file PDF/A.
TEST(Standards, AnEditedTitleKeepsTheFileCompliant) {
  // A parser turns a raw carriage return in XML into a line feed, and "&foo;" reads as an
  // undefined entity, so each title has to be escaped to match the document information.
  for (const char* title : {"Report\rtwo", "Q&A <draft> \"it's\"", "x &foo; y"}) {
    SCOPED_TRACE(title);
    Session s;
    auto id = s.open("a.pdf", std::nullopt, fixable_pdf()).value();
    ASSERT_TRUE(s.apply(id, edit::ConvertToPdfA{0}));
    ASSERT_TRUE(s.apply(id, edit::SetDocumentInfo{"Title", title}));
    // The title must come back unchanged, so compliance can't be gained by altering it.
    EXPECT_EQ(s.get(id)->info_value("Title"), title);
    for (const auto& issue : s.get(id)->pdfa_verify(Level::A2b))
      ADD_FAILURE() << issue.clause << " " << issue.message;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
