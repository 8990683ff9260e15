#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

namespace qd = quarn_desktop;
using namespace app_test;

// An object-layer document whose catalog the object layer lists but can't
// read: its header is damaged ("obj" no longer follows its number).
quarn_cos::document::Document without_catalog() {
  quarn_testkit::PdfBuilder b;
  const std::uint32_t lost = b.add("<< /Type /Catalog >>");
  b.add_page("");
  std::string text = quarn_testkit::to_string(b.build());
  const auto at = text.find("\n" + std::to_string(lost) + " 0 obj");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text[text.find("obj", at)] = 'x';
  auto doc = quarn_cos::document::Document::open_as(
      std::make_shared<const quarn_cos::Contents>(quarn_testkit::to_bytes(text)), std::uint64_t{1} << 30);
  EXPECT_TRUE(doc.has_value());
  doc->trailer.set("Root", quarn_cos::object::Object(quarn_cos::object::ObjRef{lost, 0}));
  return std::move(*doc);
}

// The audit of a file it can't walk says why, once, instead of a table
// that reads as a file without content; a readable file gets its rows.
TEST(SpaceAudit, AFileTheAuditCantWalkIsSaidToBeSo) {
  TempDir dir;
  auto app = started(dir);
  Frames frames;
  frames.run(*app);
  struct Case {
    const char* name;
    bool readable;
  } cases[] = {{"plain.pdf", true}, {"lost.pdf", false}};
  for (const Case& c : cases) {
    auto doc = qd::open::try_open(app->docs, c.name, std::nullopt,
                                  std::make_shared<const quarn_cos::Contents>(open_support::pdf_bytes(1)), true);
    ASSERT_TRUE(doc.has_value()) << c.name << ": " << (doc ? "" : doc.error());
    auto& editor = TestHook::editor(*app->docs.session.get_mut(*doc));
    ASSERT_TRUE(editor) << c.name;
    if (!c.readable) editor->doc = without_catalog();
    app->docs.notices.toast.reset();
    auto& audit = app->parts().screens().space_audit;
    const auto computed = audit.computed;
    app->parts().screens().refresh_space_audit();
    app->parts().screens().refresh_space_audit();
    EXPECT_EQ(audit.computed, computed + 1) << c.name;
    EXPECT_EQ(audit.rows.empty(), !c.readable) << c.name;
    if (c.readable) {
      EXPECT_FALSE(app->docs.notices.toast) << c.name;
    } else {
      ASSERT_TRUE(app->docs.notices.toast) << c.name;
      EXPECT_NE(app->docs.notices.toast->text.find("is missing"), std::string::npos)
          << app->docs.notices.toast->text;
    }
  }
  app->shutdown();
}

}  // namespace
