#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarn_annot/lookup.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using quarn_cos::object::Dict;
using Json = nlohmann::json;

namespace {

const std::string kU3d("U3D\0\x18\0\0\0", 8);
const std::string kNotAModel = "not a 3D model: the file must be U3D (ECMA-363) or PRC (ISO 14739-1)";

class ModelTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    dir = base / "root";
    fs::create_directories(dir);
    a.root = fs::canonical(dir);
    quarn_testkit::PdfBuilder b;
    b.add_page("");
    write("in.pdf", quarn_testkit::to_string(b.build()));
    // A poster of two pages: a square one, then one twice as wide.
    quarn_testkit::PdfBuilder poster;
    poster.add_page("0 0 1 rg 0 0 100 100 re f", 100, 100);
    poster.add_page("1 0 0 rg 0 0 200 100 re f", 200, 100);
    write("poster.pdf", quarn_testkit::to_string(poster.build()));
    write("part.final.u3d", kU3d);
    EXPECT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  }
  Json args(Json extra) {
    Json out{{"doc", 1}, {"page", 1}, {"path", "part.final.u3d"}, {"rect", {72, 72, 272, 272}}};
    for (auto& [key, value] : extra.items()) out[key] = value;
    return out;
  }
  Json added(Json extra) {
    return value("model_add", args(std::move(extra)));
  }
  std::string refused(Json extra) {
    return ToolFixture::refused("model_add", args(std::move(extra)));
  }
  // The document as its last edit wrote it.
  quarn_cos::document::Document working() {
    return quarn_cos::document::Document::open(a.session.get(a.doc({{"doc", 1}}).value()->id())->current_bytes())
        .value();
  }
  // The page's 3D annotations, in order.
  std::vector<Dict> models() {
    const auto& doc = working();
    std::vector<Dict> out;
    for (const auto& entry : quarn_annot::lookup::annots(doc, (*quarn_annot::lookup::page_refs(doc))[0])) {
      Dict d = quarn_annot::lookup::annot_dict(doc, *entry.as_ref());
      if (d.name("Subtype") == "3D") out.push_back(std::move(d));
    }
    return out;
  }
  std::string appearance(const Dict& d) {
    const auto doc = working();
    auto held = doc.get(*d.get("AP")->as_dict()->reference("N"));
    auto bytes = held->as_stream()->decoded();
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
  }
  const fs::path base = temp.path();
};

// Displayed points from the top left become user space; the step undoes.
TEST_F(ModelTools, AddsTheModelAsOneUndoStep) {
  Json out = added({{"rect", {272, 272, 72, 72}}, {"activation", "page_open"}});
  EXPECT_EQ(out["undo"], "Add 3D model");
  auto list = models();
  ASSERT_EQ(list.size(), 1u);
  const Dict& d = list[0];
  std::vector<double> rect;
  for (const auto& v : *d.get("Rect")->as_array()) rect.push_back(*v.as_f64());
  EXPECT_EQ(rect, (std::vector<double>{72, 520, 272, 720}));
  EXPECT_EQ(d.get("Contents")->as_string()->bytes, "part.final");
  EXPECT_EQ(d.get("3DA")->as_dict()->name("A"), "PO");
  auto id = a.doc({{"doc", 1}}).value()->id();
  ASSERT_TRUE(a.session.undo(id).has_value());
  EXPECT_TRUE(models().empty());
}

TEST_F(ModelTools, DescriptionDefaultsToTheFileStem) {
  write("model", "PRC");
  write(".u3d", kU3d);
  struct Case {
    Json extra;
    const char* description;  // nullptr: no /Contents
  };
  const std::vector<Case> cases{
      {{{"path", "model"}}, "model"},
      {{{"path", ".u3d"}}, nullptr},
      {{{"name", ""}}, nullptr},
      {{{"name", "Gear"}}, "Gear"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    added(cases[i].extra);
    auto list = models();
    ASSERT_EQ(list.size(), i + 1);
    const auto* contents = list.back().get("Contents");
    if (cases[i].description) {
      ASSERT_TRUE(contents) << i;
      EXPECT_EQ(contents->as_string()->bytes, cases[i].description);
    } else {
      EXPECT_EQ(contents, nullptr) << i;
    }
  }
}

// poster_page defaults to 1; the second page is twice as wide, so it is
// drawn at half the scale of the first in the same square.
TEST_F(ModelTools, PosterPageChoosesThePicture) {
  for (Json page : {Json(nullptr), Json(1)}) {
    added({{"poster", "poster.pdf"}, {"poster_page", page}});
    EXPECT_TRUE(appearance(models().back()).starts_with("q 2 0 0 2 72 520 cm /Pic Do Q")) << page;
  }
  added({{"poster", "poster.pdf"}, {"poster_page", 2}});
  EXPECT_TRUE(appearance(models().back()).starts_with("q 1 0 0 1 72 570 cm /Pic Do Q"))
      << appearance(models().back());
  // Below 1 is the first page; without a poster the page is not read.
  for (Json page : {Json(0), Json(-3)}) {
    added({{"poster", "poster.pdf"}, {"poster_page", page}});
    EXPECT_TRUE(appearance(models().back()).starts_with("q 2 0 0 2 72 520 cm /Pic Do Q")) << page;
  }
  added({{"poster_page", "first"}});
  EXPECT_EQ(refused({{"poster", "poster.pdf"}, {"poster_page", "first"}}), "poster_page must be an integer");
  EXPECT_EQ(models().size(), 6u);
}

TEST_F(ModelTools, RefusalsChangeNothing) {
  write("short", "PR");
  write("in.u3d.pdf", "%PDF-1.7\n");
  fs::create_directories(base / "outside");
  write(base / "outside" / "x.u3d", kU3d);
  // Sparse: its size is on record, nothing of it is read.
  std::ofstream(dir / "huge.u3d") << kU3d;
  fs::resize_file(dir / "huge.u3d", 268435457);
  const std::string root = a.root->string();
  const std::string rect = "rect must be [x0, y0, x1, y1] with each side at least 1 pt and at most 14400 pt";
  struct Case {
    Json extra;
    std::string message;
  };
  const std::vector<Case> cases{
      {{{"rect", nullptr}}, "missing argument rect"},
      {{{"rect", {1, 2, 3}}}, "rect must be an array of 4 numbers"},
      {{{"rect", {10, 10, 10.5, 500}}}, rect},
      {{{"rect", {10, 10, 14411, 500}}}, rect},
      {{{"activation", "Click"}}, "activation must be one of: click, page_open, page_visible"},
      {{{"activation", 1}}, "activation must be a string"},
      {{{"path", nullptr}}, "missing argument path"},
      {{{"path", 7}}, "path must be a string"},
      {{{"path", "short"}}, kNotAModel},
      {{{"path", "in.u3d.pdf"}}, kNotAModel},
      {{{"path", "gone.u3d"}}, "gone.u3d not found (looked for " + root + "/gone.u3d, --root " + root + ")"},
      {{{"path", "../outside/x.u3d"}}, "../outside/x.u3d is outside the allowed directory " + root},
      {{{"path", "huge.u3d"}}, "the 3D model is 268435457 bytes; the largest accepted is 268435456"},
      {{{"name", 3}}, "name must be a string"},
      {{{"poster", 3}}, "poster must be a string"},
      {{{"poster", "../outside/x.u3d"}}, "../outside/x.u3d is outside the allowed directory " + root},
      {{{"poster", "poster.pdf"}, {"poster_page", "x"}}, "poster_page must be an integer"},
      {{{"poster", "poster.pdf"}, {"poster_page", 3}}, "page 3 does not exist"},
      {{{"page", 2}}, "page 2 is out of range: the document has 1 pages"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refused(c.extra), c.message) << c.extra.dump();
    EXPECT_TRUE(models().empty()) << c.extra.dump();
  }
}

}  // namespace

namespace {

// A custom stamp from the second page of a PDF (200 × 100) at a point is
// shown at its natural size, centred; into a box it is fitted; the name
// defaults to the file name up to its last dot; the argument rules hold.
TEST_F(ModelTools, CustomStampAtAPointOrIntoABox) {
  write("logo.v2.pdf", [] {
    quarn_testkit::PdfBuilder b;
    b.add_page("0 0 1 rg 0 0 100 100 re f", 100, 100);
    b.add_page("1 0 0 rg 0 0 200 100 re f", 200, 100);
    return quarn_testkit::to_string(b.build());
  }());
  auto stamp = [&](Json extra) {
    Json call{{"doc", 1}, {"page", 1}, {"path", "logo.v2.pdf"}};
    for (auto& [key, value] : extra.items()) call[key] = value;
    return a.call("stamp_custom", call);
  };
  auto stamps = [&] {
    std::vector<Dict> out;
    const auto& doc = working();
    for (const auto& entry : quarn_annot::lookup::annots(doc, (*quarn_annot::lookup::page_refs(doc))[0])) {
      Dict d = quarn_annot::lookup::annot_dict(doc, *entry.as_ref());
      if (d.name("Subtype") == "Stamp") out.push_back(std::move(d));
    }
    return out;
  };
  auto rect = [](const Dict& d) {
    std::vector<double> v;
    for (const auto& n : *d.get("Rect")->as_array()) v.push_back(*n.as_f64());
    return v;
  };
  ASSERT_TRUE(stamp({{"at", {306, 396}}, {"file_page", 2}}));
  ASSERT_TRUE(stamp({{"rect", {100, 100, 300, 400}}, {"at", nullptr}, {"name", "Logo"}, {"author", "Ann"}}));
  auto list = stamps();
  ASSERT_EQ(list.size(), 2u);
  // The name up to the last dot, made a name the stamp can carry.
  EXPECT_EQ(list[0].get("Name")->as_name(), std::optional<std::string_view>("TQCustomlogov2"));
  const auto first = rect(list[0]);
  EXPECT_NEAR(first[2] - first[0], 200, 0.01);
  EXPECT_NEAR(first[3] - first[1], 100, 0.01);
  EXPECT_NEAR((first[0] + first[2]) / 2, 306, 0.01);
  const auto second = rect(list[1]);
  EXPECT_NEAR(second[2] - second[0], 200, 0.01);  // the square first page fitted into 200 × 300
  EXPECT_NEAR(second[3] - second[1], 200, 0.01);

  struct Case {
    Json extra;
    std::string message;
  };
  const std::vector<Case> cases{
      {Json::object(), "a stamp (its centre, or pass rect) needs `at`"},
      {{{"rect", {0, 0, 100, 100}}, {"at", {10, 10}}}, "pass at (a point) or rect (a box), not both"},
      {{{"rect", {100, 100, 100.5, 200}}}, "rect must be [x0, y0, x1, y1] with each side at least 1 pt and at most 14400 pt"},
      // rect is read before at is looked at: a malformed one says so first.
      {{{"rect", {0, 0, 100}}, {"at", {10, 10}}}, "rect must be an array of 4 numbers"},
      {{{"rect", {0, 0, 100.5, 0.5}}, {"at", {10, 10}}}, "pass at (a point) or rect (a box), not both"},
  };
  for (const auto& c : cases) {
    auto out = stamp(c.extra);
    ASSERT_FALSE(out) << c.message;
    EXPECT_EQ(out.error().message(), c.message);
  }
  EXPECT_EQ(stamps().size(), 2u);
  // at given as null is no at: rect alone places the stamp.
  EXPECT_TRUE(stamp({{"rect", {0, 0, 100, 100}}, {"at", nullptr}}));
  EXPECT_EQ(stamps().size(), 3u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
