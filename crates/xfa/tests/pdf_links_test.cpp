/*
 * Writes pages of text runs that carry a link through an Emitter and checks the link annotations
 * that result. linked builds the runs, page_of collects them in order, and Written::rects writes
 * the page and reads the boxes back through its Annots references. Whether runs share a box also
 * depends on what lies between them, so the order of items matters. The last test calls text_link
 * itself, because it has to change the document between two runs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_xfa/pdf/common.hpp"
#include "quarn_xfa/pdf/emitter.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace items = quarn_xfa::layout::items;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;
using quarn_xfa::pdf::Emitter;
using quarn_xfa::text::Span;

// Helvetica at size 10: "a", "b" and "d" are 5.56 wide, "c" 5, a space 2.78.
Span linked(std::string text, double x, double y, std::string target = "https://example.org/x") {
  Span s;
  s.text = std::move(text);
  s.size = 10;
  s.x = x;
  s.y = y;
  // Two calls never share the pointer, so runs that join in these tests must be matched by the
  // text of their target.
  s.link = std::make_shared<const std::string>(std::move(target));
  return s;
}

struct Written {
  // Declared first because members are built in this order: e works on doc, and parent is an
  // object added to it.
  Document doc = quarn_testkit::from_objects({"<</Type/Catalog>>"});
  Emitter e{doc};
  ObjRef parent = doc.add(Object(Dict{}));

  // The Rect of every annotation of the page, in order.
  std::vector<std::string> rects(items::Page page) {
    auto ref = e.page(page, parent);
    EXPECT_TRUE(ref);
    std::vector<std::string> out;
    if (!ref) return out;
    auto held = doc.get(*ref);
    const Object* annots = held->as_dict()->get("Annots");
    if (!annots) return out;
    for (const Object& a : *annots->as_array()) {
      auto annot = doc.get(*a.as_ref());
      out.push_back(compact_text(*annot->as_dict()->get("Rect")));
    }
    return out;
  }
};

// The arguments become the page's items from left to right. They are moved, so an owned group can
// be passed as well as a plain run.
template <typename... Parts>
items::Page page_of(Parts... parts) {
  items::Page p;
  (p.items.push_back(items::Item{std::move(parts)}), ...);
  return p;
}

// The leading blanks stay outside the box: 72 + 2 × 2.78 = 77.56. The baseline counts from the top
// of a 792 high page, so y = 100 lands at 692.
TEST(XfaLinks, AnnotationOverTheRun) {
  Written w;
  auto ref = w.e.page(page_of(linked("  ab", 72, 100)), w.parent);
  ASSERT_TRUE(ref);
  auto page = w.doc.get(*ref);
  auto annot = w.doc.get(*page->as_dict()->get("Annots")->as_array()->at(0).as_ref());
  // Two space widths in; from 0.8 × size above the baseline to 0.2 below.
  EXPECT_EQ(compact_text(*annot), "<</Type/Annot/Subtype/Link/Rect[77.56 690 88.68 700]/P " +
                                      quarn_testkit::r(*ref) +
                                      "/F 4/Border[0 0 0]/A<</S/URI/URI(https://example.org/x)>>>>");
  EXPECT_TRUE(w.e.notes.empty());
}

// Runs join on one baseline with one target and a small gap. "ab" ends at 72 + 11.12 = 83.12: a
// start at 86.12 leaves 3 and joins, while one at 93.2 leaves 10.08, more than the size of 10.
TEST(XfaLinks, PiecesOfOneLinkShareAnAnnotation) {
  // A rule one point below the baseline, 10 wide. At 86.12 it lies under the next run and doesn't
  // part the link; at 80 it does.
  auto underline = [](double x, double y) { return items::Line{x, y + 1, x + 10, y + 1, 0.5, {}, false}; };
  struct Case {
    const char* what;
    std::function<items::Page()> page;
    std::vector<std::string> rects;
  };
  const std::vector<Case> cases = {
      {"3 points apart on one baseline",
       [] { return page_of(linked("ab", 72, 100), linked("cd", 86.12, 100)); },
       {"[72 690 96.68 700]"}},
      {"on two baselines",
       [] { return page_of(linked("ab", 72, 100), linked("cd", 86.12, 112)); },
       {"[72 690 83.12 700]", "[86.12 678 96.68 688]"}},
      {"further apart than the size",
       [] { return page_of(linked("ab", 72, 100), linked("cd", 93.2, 100)); },
       {"[72 690 83.12 700]", "[93.2 690 103.76 700]"}},
      {"another target",
       [] { return page_of(linked("ab", 72, 100), linked("cd", 86.12, 100, "mailto:x@example.org")); },
       {"[72 690 83.12 700]", "[86.12 690 96.68 700]"}},
      {"the next run's underline between them",
       [&] { return page_of(linked("ab", 72, 100), underline(86.12, 100), linked("cd", 86.12, 100)); },
       {"[72 690 96.68 700]"}},
      {"a line that underlines nothing next",
       [&] { return page_of(linked("ab", 72, 100), underline(80, 100), linked("cd", 86.12, 100)); },
       {"[72 690 83.12 700]", "[86.12 690 96.68 700]"}},
      {"a fill between them",
       [] {
         return page_of(linked("ab", 72, 100), items::Fill{0, 0, 1, 1, {}}, linked("cd", 86.12, 100));
       },
       {"[72 690 83.12 700]", "[86.12 690 96.68 700]"}},
      {"a plain run between them",
       [] {
         Span plain = linked("x", 84, 100);
         plain.link.reset();
         return page_of(linked("ab", 72, 100), plain, linked("cd", 86.12, 100));
       },
       {"[72 690 83.12 700]", "[86.12 690 96.68 700]"}},
      {"blank and empty-sized runs make nothing",
       [] {
         Span tiny = linked("ab", 90, 100);
         tiny.size = 0;
         return page_of(linked("  ", 72, 100), tiny);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Written w;
    EXPECT_EQ(w.rects(c.page()), c.rects);
    EXPECT_TRUE(w.e.notes.empty());
  }
}

TEST(XfaLinks, TurnedRunsGetTheirUprightBox) {
  Written w;
  auto group = std::make_unique<items::Turned>();
  group->x = 100, group->y = 200, group->turn = 1;
  group->items.push_back({linked("ab", 100, 200)});
  group->items.push_back({linked("cd", 114.12, 200)});
  // The group maps (px, py) to (692 − py, 492 + px).
  const auto rects = w.rects(page_of(std::move(group)));
  ASSERT_EQ(rects.size(), 2u);  // never joined, though they touch
  // In upward page coordinates "ab" covers x 100 to 111.12 and y 590 to 600, so the box goes from
  // 692 − 600 = 92 to 102 across and from 492 + 100 = 592 to 603.12 up.
  EXPECT_EQ(rects[0], "[92 592 102 603.12]");
}

// Blanks around a target and capitals in its scheme don't matter. A web address needs both slashes
// and a host, a mail address something after the colon. A refused target costs the annotation and
// adds a note, but the page is still written.
TEST(XfaLinks, UnusableTargetsStayText) {
  const std::vector<std::pair<std::string, bool>> targets = {
      {" HTTP://Example.org ", true},
      {"mailto:a@b", true},
      {"ftp://example.org", false},
      {"https:example.org", false},
      {"https:///x", false},
      {"mailto:", false},
      {"   ", false},
      {"https://a.org/\x01", false},
      {"https://a.org/" + std::string(2040, 'x'), false},
  };
  for (const auto& [target, usable] : targets) {
    SCOPED_TRACE(target);
    Written w;
    EXPECT_EQ(w.rects(page_of(linked("ab", 72, 100, target))).size(), usable ? 1u : 0u);
    EXPECT_EQ(w.e.notes.size(), usable ? 0u : 1u);
  }
  // The note comes once per emitter.
  Written w;
  w.rects(page_of(linked("ab", 72, 100, "ftp://a")));
  w.rects(page_of(linked("ab", 72, 100, "mailto:"), linked("cd", 72, 200, "news:x")));
  EXPECT_EQ(w.e.notes, std::vector<std::string>{std::string(quarn_xfa::pdf::kLinkNote)});
}

TEST(XfaLinks, ContinuingAnAnnotationThatIsGoneFails) {
  Written w;
  quarn_xfa::pdf::PageState s;
  s.height = 792;
  s.page = w.doc.add(Object(Dict{}));
  ASSERT_TRUE(w.e.text_link(s, linked("ab", 72, 100)));
  ASSERT_TRUE(s.link);
  // Puts a number where the annotation was. The next run is close enough to join, so text_link
  // tries to widen that annotation and must report the error instead of starting a new one.
  w.doc.set(s.link->annotation.num, s.link->annotation.generation, Object(5));
  auto continued = w.e.text_link(s, linked("cd", 86.12, 100));
  ASSERT_FALSE(continued);
  EXPECT_EQ(continued.error().message(),
            "object " + std::to_string(s.link->annotation.num) + " 0 R is not a dictionary");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
