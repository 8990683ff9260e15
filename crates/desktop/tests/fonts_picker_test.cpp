/*
 * Drives the font picker frame by frame without a window and checks the rules for recently used
 * and default faces. The picker tests queue input events, run a frame through a real toolkit
 * context, then read the accessibility nodes that frame produced. What the picker decides shows in
 * two places: the optional holding it is emptied when it closes, and the fake host records the
 * paths it was asked to use. The context lives across frames, so a press in one frame can be
 * completed by a release in a later one. The font profile tests call plain functions on lists and
 * files, and some need fonts or a temporary folder on the machine.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "quarn_desktop/fonts/font_picker.hpp"

namespace QUARN_TEST_FILE {

namespace fp = quarn_desktop::fonts::font_picker;
namespace prof = quarn_desktop::fonts::font_profile;
namespace tk = weft_ui::tk;
namespace fs = std::filesystem;
using quarn_engine::text_fonts::FontFile;

namespace {

// Stands in for the program around the picker. `files` left at nullopt means the font search has
// not finished, while an empty vector means it finished and found nothing. A choice is recorded in
// `used` and has no other effect.
struct FakeHost : fp::Host {
  std::optional<std::vector<FontFile>> files;
  std::vector<std::pair<fp::FontRequest, std::vector<fs::path>>> used;
  std::optional<std::vector<FontFile>> installed_font_files(tk::Context&) override { return files; }
  void use_paths(const fp::FontRequest& target, std::vector<fs::path> paths) override {
    used.emplace_back(target, std::move(paths));
  }
};

// Runs the picker in one context that lasts for the whole test, so focus and a held button carry
// over from frame to frame. Events wait in `pending` until the next call to frame().
struct Frames {
  tk::Context ctx;
  std::vector<tk::Event> pending;
  double time = 0;

  void frame(std::optional<fp::FontPicker>& picker, fp::Host& host) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1000, 800});
    // Time moves on by a sixtieth of a second per frame, so the toolkit sees a steadily rising
    // clock.
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    // A moved-from vector has no promised content, so it is cleared explicitly; otherwise old
    // events might be delivered again.
    pending.clear();
    ctx.begin_frame(std::move(raw));
    fp::show(picker, host, ctx);
    ctx.end_frame();
  }
  // Finds the first node with exactly this label in the last finished frame, or null. The pointer
  // leads into the context's own nodes, so take what you need from it before running another
  // frame.
  const tk::AccessNode* node(std::string_view label) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  std::vector<std::string> labels(tk::Role role) const {
    std::vector<std::string> out;
    for (const auto& n : ctx.access().nodes())
      if (n.role == role) out.push_back(n.label);
    return out;
  }
  // Queues a move and a press but no release. The release is a separate call so that a test can
  // run a frame in between, or put other events beside it.
  void click(tk::Vec2 p) {
    pending.push_back(tk::event::PointerMoved{p});
    pending.push_back(tk::event::PointerButton{p, tk::PointerButton::Primary, true, {}});
  }
  void release(tk::Vec2 p) {
    pending.push_back(tk::event::PointerButton{p, tk::PointerButton::Primary, false, {}});
  }
  void escape() {
    pending.push_back(tk::event::Key{tk::Key::Escape, true, false, {}});
    pending.push_back(tk::event::Key{tk::Key::Escape, false, false, {}});
  }
};

// The order is deliberately not the displayed one: the bold Segoe face precedes the regular one,
// and "arial" is in lower case. Sorting and case handling therefore have something to do.
std::vector<FontFile> sample_files() {
  return {{"/f/SegoeUI-Bold.ttf", "Segoe UI", "Segoe UI-Bold"},
          {"/f/SegoeUI.ttf", "Segoe UI", "Segoe UI"},
          {"/f/Arial.ttf", "arial", "ArialMT"},
          {"/f/Bold.ttf", "Noto", "Noto-BOLD"}};
}

fp::FontPicker open_picker(std::string query = {}) {
  return {fp::ParagraphFont{3}, std::move(query), false};
}

}  // namespace

TEST(FontPicker, LabelsDropTheFamilyPrefix) {
  // The prefix goes only when a hyphen follows the family name and something follows the hyphen:
  // "Segoe UI-Bold" becomes "Bold", but "Segoe UIBold" and "Segoe UI-" stay whole.
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"Segoe UI", "Segoe UI-Bold", "Bold"},        {"Segoe UI", "Segoe UI", "Segoe UI"},
      {"Segoe UI", "Segoe UIBold", "Segoe UIBold"}, {"Segoe UI", "Segoe UI-", "Segoe UI-"},
      {"Segoe UI", "Other-Bold", "Other-Bold"},
  };
  for (const auto& [family, face, label] : cases) EXPECT_EQ(fp::face_label(family, face), label) << face;
}

TEST(FontPicker, ASearchFindsFamiliesAndFacesRegardlessOfCaseAndSpaces) {
  FakeHost host;
  host.files = sample_files();
  // The blanks around the query and its capitals must not matter. Noto's face gives "BOLD" and
  // Segoe UI's gives "Bold", since labels keep the font's own spelling.
  std::optional<fp::FontPicker> picker = open_picker("  BOLD ");
  Frames f;
  f.frame(picker, host);
  // Families in grouped order; a face stays when its family or face name matches.
  EXPECT_EQ(f.labels(tk::Role::ListBoxOption), (std::vector<std::string>{"BOLD", "Bold"}));
  // A family's name is shown as a node of its own, and a family with no matching face disappears
  // along with its name.
  EXPECT_NE(f.node("Noto"), nullptr);
  EXPECT_EQ(f.node("arial"), nullptr);
  // Letters of any script match in either case, and any Unicode blank
  // around the query is dropped.
  host.files->push_back({"/f/Ecriture.ttf", "\xc3\xa9" "criture", "\xc3\xa9" "criture"});
  // Here the blank is an ideographic space and the capital É is a two-byte character, so trimming
  // or lowering byte by byte would miss the match.
  picker->query = "\xe3\x80\x80\xc3\x89" "CRITURE";  // U+3000, "ÉCRITURE"
  f.frame(picker, host);
  EXPECT_NE(f.node("\xc3\xa9" "criture"), nullptr);
  host.files->pop_back();
  picker->query = "segoe";
  f.frame(picker, host);
  // Within a family the regular face comes before the bold one.
  EXPECT_EQ(f.labels(tk::Role::ListBoxOption), (std::vector<std::string>{"Segoe UI", "Bold"}));
}

TEST(FontPicker, ListsThatAreNotReadyOrEmptySaySo) {
  FakeHost host;
  std::optional<fp::FontPicker> picker = open_picker();
  Frames f;
  // A list still being searched for and a finished but empty one get different messages, and
  // neither closes the picker.
  f.frame(picker, host);
  EXPECT_NE(f.node("Finding document fonts…"), nullptr);
  host.files = std::vector<FontFile>{};
  f.frame(picker, host);
  EXPECT_NE(f.node("No installed fonts support Russian. Load a font file."), nullptr);
  EXPECT_TRUE(picker);
}

TEST(FontPicker, ClickingAFaceAnswersTheRequestAndEscapeClosesWithoutChoosing) {
  FakeHost host;
  host.files = sample_files();
  Frames f;
  std::optional<fp::FontPicker> picker = open_picker();
  // The rows have no bounds until they have been laid out once, so a frame has to run before the
  // click position can be read.
  f.frame(picker, host);
  // The centre is copied out here and used again in the second half, where the same files and
  // query put the row in the same place.
  tk::Vec2 row = f.node("ArialMT")->bounds.center();
  f.click(row);
  f.frame(picker, host);
  f.release(row);
  // The choice is made on release: the picker is emptied and the host gets the original request,
  // ParagraphFont{3}, with the one path of the clicked face.
  f.frame(picker, host);
  EXPECT_FALSE(picker);
  ASSERT_EQ(host.used.size(), 1u);
  EXPECT_EQ(host.used[0].first, fp::FontRequest(fp::ParagraphFont{3}));
  EXPECT_EQ(host.used[0].second, std::vector<fs::path>{"/f/Arial.ttf"});

  // A click and an Escape in the same frame: closed, nothing chosen.
  picker = open_picker();
  f.frame(picker, host);
  f.click(row);
  f.frame(picker, host);
  f.release(row);
  // The release comes before Escape in the queue, so the click is already complete when Escape
  // arrives. Escape must still win, and the count of choices stays at the one from before.
  f.escape();
  f.frame(picker, host);
  EXPECT_FALSE(picker);
  EXPECT_EQ(host.used.size(), 1u);
}

TEST(FontPicker, EscapeInTheSearchFieldOnlyLeavesTheField) {
  FakeHost host;
  host.files = sample_files();
  Frames f;
  std::optional<fp::FontPicker> picker = open_picker();
  f.frame(picker, host);
  // The search field: as wide as the window less 24, 30 points high.
  const tk::AccessNode* search = f.ctx.access().find(tk::Id::from("quarn-font-picker").with("search"));
  ASSERT_NE(search, nullptr);
  EXPECT_FLOAT_EQ(search->bounds.height(), 30.0f);
  // Two frames run after the focus request so that the field has focus and `typing` is set before
  // Escape is queued. Without that, the first Escape would be tested against a picker that isn't
  // typing.
  f.ctx.request_focus(tk::Id::from("quarn-font-picker").with("search"));
  f.frame(picker, host);
  f.frame(picker, host);
  ASSERT_TRUE(picker->typing);
  f.escape();
  f.frame(picker, host);
  EXPECT_TRUE(picker);
  // With the field left, the next Escape reaches the picker itself and closes it without a choice.
  f.escape();
  f.frame(picker, host);
  EXPECT_FALSE(picker);
  EXPECT_TRUE(host.used.empty());
}

TEST(FontPicker, SizeFollowsTheScreen) {
  auto small = fp::picker_size(tk::Rect::from_min_size({0, 0}, {800, 250}));
  EXPECT_EQ(small.width, 420.0f);
  EXPECT_EQ(small.list_max_height, 160.0f);
  auto large = fp::picker_size(tk::Rect::from_min_size({0, 0}, {2000, 1200}));
  EXPECT_EQ(large.width, 640.0f);
  EXPECT_EQ(large.list_max_height, 800.0f);
}

TEST(FontProfile, RecentFacesMoveToTheFrontAndKeepTen) {
  std::vector<prof::FontFace> recent;
  // Eleven faces go in, F0 to F10, and the newest is put in front, so F0 falls off the end and F1
  // is last. The empty bytes hold no font names.
  for (int i = 0; i < 11; ++i) prof::record_recent_face(recent, "/f/F" + std::to_string(i) + ".ttf", {});
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent.front().path, "/f/F10.ttf");
  EXPECT_EQ(recent.back().path, "/f/F1.ttf");
  // F5 is already in the list, so it moves to the front instead of being added again, and no other
  // face is pushed out.
  prof::record_recent_face(recent, "/f/F5.ttf", {});
  EXPECT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent.front().path, "/f/F5.ttf");
  EXPECT_EQ(std::count_if(recent.begin(), recent.end(), [](auto& r) { return r.path == "/f/F5.ttf"; }), 1);
  // Without usable names, family and face are the stem.
  const std::vector<std::pair<fs::path, std::string>> stems = {
      {"/f/MyFont.ttf", "MyFont"}, {"/f/.hidden", ".hidden"}, {"/f/a.b.otf", "a.b"}};
  // The stem drops only the last extension, so "a.b.otf" gives "a.b"; a leading dot doesn't start
  // an extension, so ".hidden" stays whole.
  for (const auto& [path, stem] : stems) {
    prof::record_recent_face(recent, path, {});
    EXPECT_EQ(recent.front().family, stem);
    EXPECT_EQ(recent.front().face, stem);
  }
}

TEST(FontProfile, RecordsTheFontsOwnNames) {
  // Needs this Noto font on the machine. The path recorded below is a different one, and the names
  // come from the bytes: "Noto Sans Hebrew" with spaces, not the file's stem.
  auto bytes = prof::read_face_bytes("/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf");
  ASSERT_TRUE(bytes);
  std::vector<prof::FontFace> recent;
  prof::record_recent_face(recent, "/x/NotoSansHebrew-Regular.ttf", *bytes);
  EXPECT_EQ(recent.front().family, "Noto Sans Hebrew");
  EXPECT_EQ(recent.front().face, "Regular");
}

TEST(FontProfile, FaceFilesAreReadUpToSixteenMebibytes) {
  const fs::path path = fs::temp_directory_path() / "quarn-face-limit.bin";
  {
    std::ofstream out(path, std::ios::binary);
    // Seeking to the last position and writing one byte gives a file of exactly the limit without
    // writing all of it. The stream closes with the block, so the size is settled before the file
    // is read.
    out.seekp(static_cast<std::streamoff>(prof::kMaxFaceBytes) - 1);
    out.put('x');
  }
  EXPECT_EQ(prof::read_face_bytes(path)->size(), prof::kMaxFaceBytes);
  // One byte over the limit makes the whole read fail; the file is not cut down to fit.
  std::ofstream(path, std::ios::binary | std::ios::app).put('y');
  EXPECT_FALSE(prof::read_face_bytes(path));
  EXPECT_FALSE(prof::read_face_bytes("/no/such/quarn/face.ttf"));
  fs::remove(path);
}

// Before any face was used, new text gets PT Astra Serif's plainest face
// when it is installed, else the first family's; a family of bold faces
// gives its "-Bold" one.
TEST(FontProfile, TheInstalledDefaultFaceIsAstraSerifsPlainestElseTheFirstFamilys) {
  auto file = [](std::string path, std::string family, std::string font) {
    return FontFile{std::move(path), std::move(family), std::move(font)};
  };
  struct Case {
    const char* name;
    std::vector<FontFile> files;
    std::optional<std::string> path;
  };
  // The expected face is never the first one listed where there are several. Regular comes last
  // among the Astra faces, Bee is listed after Zed but sorts before it, and BoldItalic precedes
  // the plainer Bold.
  const std::vector<Case> cases{
      {"nothing installed", {}, std::nullopt},
      {"Astra Serif among others",
       {file("/f/a.ttf", "Arial", "Arial-Regular"), file("/f/pbi.ttf", "PT Astra Serif", "PTAstraSerif-BoldItalic"),
        file("/f/pb.ttf", "PT Astra Serif", "PTAstraSerif-Bold"), file("/f/pi.ttf", "PT Astra Serif", "PTAstraSerif-Italic"),
        file("/f/pr.ttf", "PT Astra Serif", "PTAstraSerif-Regular")},
       "/f/pr.ttf"},
      {"its name in other letter case", {file("/f/a.ttf", "Arial", "Arial"), file("/f/p.ttf", "pt ASTRA serif", "X")},
       "/f/p.ttf"},
      {"no Astra Serif: the first family", {file("/f/z.ttf", "Zed", "Zed"), file("/f/b.ttf", "Bee", "Bee-Bold")},
       "/f/b.ttf"},
      {"bold faces only", {file("/f/bi.ttf", "Bee", "Bee-BoldItalic"), file("/f/b.ttf", "Bee", "Bee-Bold")},
       "/f/b.ttf"},
  };
  for (const auto& c : cases) {
    const auto face = prof::installed_default_face(c.files);
    ASSERT_EQ(face.has_value(), c.path.has_value()) << c.name;
    if (!face) continue;
    EXPECT_EQ(face->path, *c.path) << c.name;
  }
  // Index 1 is the row with Astra Serif among others, so this check depends on the order of the
  // table above.
  const auto astra = prof::installed_default_face(cases[1].files);
  ASSERT_TRUE(astra);
  EXPECT_EQ(astra->family, "PT Astra Serif");
  EXPECT_EQ(astra->face, "PTAstraSerif-Regular");
}

}  // namespace QUARN_TEST_FILE
