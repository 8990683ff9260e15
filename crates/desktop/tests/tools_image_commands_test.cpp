#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_desktop/tools/stamps_ui/stamps.hpp"
#include "quarn_filters/codec/png.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace app_test;
namespace qd = quarn_desktop;
using Rect = quarn_engine::edit::Rect;

std::string toast(const QuarnApp& app) {
  return app.docs.notices.toast ? app.docs.notices.toast->text : std::string();
}

qd::DocId open_letter(QuarnApp& app) {
  auto shared = std::make_shared<const quarn_cos::Contents>(open_support::pdf_bytes(1));
  auto doc = qd::open::try_open(app.docs, "letter.pdf", std::nullopt, shared, true);
  EXPECT_TRUE(doc.has_value());
  return doc.value_or(qd::DocId{});
}

std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h) {
  return *quarn_filters::codec::png::encode(w, h, 3, std::vector<std::uint8_t>(std::size_t{w} * h * 3, 128));
}

TEST(ImageCommands, APasteIsSizedByThePictureActuallyPasted) {
  TempDir dir;
  auto app = started(dir);
  const qd::DocId id = open_letter(*app);
  app->parts().images().system_clipboard_images = false;
  // The last image is 300 × 200, but the file copied since is 40 × 20: the
  // paste places the file at its own size around the point.
  app->parts().images().last_image = qd::tools::images::LastImage{300, 200, std::vector<std::uint8_t>(300 * 200 * 4, 255)};
  app->parts().images().image_clip = qd::canvas::image_pick::ImageClip{"copied.png", png(40, 20)};
  std::optional<Rect> placement;
  app->parts().images().paste_image_with_system(0, placement, std::array{306.0, 396.0}, std::nullopt, false, std::nullopt);
  ASSERT_TRUE(placement);
  EXPECT_DOUBLE_EQ(placement->x1 - placement->x0, 40);
  EXPECT_DOUBLE_EQ(placement->y1 - placement->y0, 20);
  EXPECT_DOUBLE_EQ(placement->x0, 286);
  EXPECT_DOUBLE_EQ(placement->y0, 386);
  EXPECT_EQ(toast(*app), "Image pasted");
  EXPECT_EQ(app->docs.session.get(id)->undo_label(), "Add image");
  EXPECT_EQ(app->view_state.views[0].requests.image_selection, (qd::canvas::ImageSelection{0, 0, false}));
  EXPECT_EQ(app->view_state.views[0].content.selected, (std::pair<std::size_t, std::size_t>{0, 0}));

  // A supplied text is no picture, and the last image stays.
  const std::uint64_t changes = app->docs.session.get(id)->changes();
  placement.reset();
  app->parts().images().paste_image_with_system(0, placement, std::nullopt, std::nullopt, false,
                               qd::tools::images::Clip{qd::tools::images::Clip::Text{}});
  EXPECT_EQ(toast(*app), "No image on clipboard to paste");
  EXPECT_TRUE(app->parts().images().last_image);
  // Text on the system clipboard forgets both the last image and the file.
  app->docs.notices.toast.reset();
  app->parts().images().paste_image_with_system(0, placement, std::nullopt,
                               qd::tools::images::Clip{qd::tools::images::Clip::Text{}}, true,
                               std::nullopt);
  EXPECT_EQ(toast(*app), "No image on clipboard to paste");
  EXPECT_FALSE(app->parts().images().last_image);
  EXPECT_FALSE(app->parts().images().image_clip);
  EXPECT_EQ(app->docs.session.get(id)->changes(), changes);
  app->shutdown();
}

// The clipboard tools answering with fixed bytes, or cut short.
struct OfferedPicture : quarn_platform::process::Runner {
  std::vector<std::uint8_t> bytes;
  bool truncated = false;
  std::expected<quarn_platform::process::ToolOutput, std::string> run(const quarn_platform::process::ToolRun&) override {
    return quarn_platform::process::ToolOutput{0, bytes, truncated};
  }
};

// A clipboard picture that is malformed, too large to read or past the size
// limits is refused with the reason, and nothing changes: the document, and
// the image the program last pasted.
TEST(ImageCommands, ARefusedClipboardPictureSaysSoAndChangesNothing) {
  TempDir dir;
  auto app = started(dir);
  const qd::DocId id = open_letter(*app);
  auto& images = app->parts().images();
  const auto last = qd::tools::images::LastImage{2, 2, std::vector<std::uint8_t>(2 * 2 * 4, 255)};
  images.last_image = last;
  quarn_platform::os_clipboard::set_text_reader([] { return std::optional<std::string>(); });
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool truncated;
  };
  const Case cases[] = {
      {"malformed", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}, false},
      {"too large to read", {0x89, 'P', 'N', 'G'}, true},
      {"16384 x 1025", *quarn_filters::codec::png::encode(16384, 1025, 1, std::vector<std::uint8_t>(16384 * 1025)), false},
  };
  const std::uint64_t changes = app->docs.session.get(id)->changes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tool = std::make_shared<OfferedPicture>();
    tool->bytes = c.bytes;
    tool->truncated = c.truncated;
    images.image_clipboard = {tool, quarn_platform::os_clipboard::Backend::X11};
    app->docs.notices.toast.reset();
    std::optional<Rect> placement;
    images.paste_image_internal(0, placement, std::array{306.0, 396.0});
    EXPECT_EQ(toast(*app), "the clipboard image is empty, malformed or exceeds size limits");
    EXPECT_EQ(app->docs.session.get(id)->changes(), changes);
    EXPECT_EQ(images.last_image, last);
  }
  quarn_platform::os_clipboard::set_text_reader({});
  app->shutdown();
}

TEST(ImageCommands, PickedFilesMustBeRegularFilesAndPresetPathsPngOrJpg) {
  TempDir dir;
  auto app = started(dir);
  const qd::DocId id = open_letter(*app);
  // A FIFO would block the window: refused at once, by name.
  const auto fifo = dir.path() / "x.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  app->parts().images().pick_image({}, fifo);
  EXPECT_TRUE(toast(*app).starts_with("Couldn't read " + fifo.string() + ": ")) << toast(*app);

  app->docs.notices.toast.reset();
  app->preset_picker_path = (dir.path() / "a.JPG").string();
  app->parts().images().add_image_dialog();
  EXPECT_EQ(toast(*app), "");
  EXPECT_FALSE(app->docs.session.get(id)->is_modified())
      << "only .png and .jpg endings stand in for the picker";
  // The canvas's Replace image takes such an answer for none at all and
  // asks for the file, for this document; here it waits behind a dialog
  // already open. The Edit panel's replace asks nothing.
  app->pickers.is_open->store(true);
  app->parts().images().replace_image_dialog(0, 0);
  EXPECT_TRUE(app->pickers.waiting.empty());
  app->parts().images().replace_image_request(0, 0);
  EXPECT_EQ(toast(*app), "Another file dialog is still open. This one will open when it closes.");
  ASSERT_EQ(app->pickers.waiting.size(), 1u);
  const auto& waiting = app->pickers.waiting.front();
  EXPECT_EQ(waiting.ask.dialog.title, "Replace image");
  ASSERT_EQ(waiting.ask.dialog.filters.size(), 1u);
  EXPECT_EQ(waiting.ask.dialog.filters[0].name, "Images");
  ASSERT_TRUE(waiting.origin);
  EXPECT_EQ(waiting.origin->doc, id);
  app->pickers.waiting.clear();
  app->pickers.is_open->store(false);
  app->docs.notices.toast.reset();

  const auto file = dir.path() / "a.png";
  const auto bytes = png(30, 10);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  app->preset_picker_path = file.string();
  app->parts().images().add_image_dialog();
  EXPECT_EQ(app->docs.session.get(id)->undo_label(), "Add image");
  EXPECT_EQ(app->view_state.views[0].requests.image_selection, (qd::canvas::ImageSelection{0, 0, false}));
  EXPECT_EQ(app->view_state.views[0].content.selected, (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_EQ(app->tools.mode, qd::state::Mode::Edit);
  const auto images = app->docs.session.get(id)->page_images(0);
  ASSERT_TRUE(images);
  ASSERT_EQ(images->size(), 1u);
  EXPECT_EQ(images->front().width, 30u);
  // The box of that image; none past the page's images.
  const auto box = app->parts().images().page_image_box(0, 0);
  ASSERT_TRUE(box);
  EXPECT_NEAR((*box)[2] - (*box)[0], 30, 1e-6);
  EXPECT_FALSE(app->parts().images().page_image_box(0, 1));

  // A field's icon comes through the same picker and reading; its edit
  // names the field, not the file (the letter has no such field, so the
  // edit is refused under that name and nothing changes).
  const std::uint64_t changes = app->docs.session.get(id)->changes();
  app->docs.notices.toast.reset();
  app->parts().images().ask_image_file("Select Icon", qd::tools::images::ImagePick{.field = "Photo"});
  EXPECT_TRUE(toast(*app).starts_with("Set the image of Photo failed: ")) << toast(*app);
  EXPECT_EQ(app->docs.session.get(id)->changes(), changes);
  app->shutdown();
}

TEST(CustomStampFile, APresetAnswerStandsInForTheChooserOnlyWithItsThreeEndings) {
  TempDir dir;
  auto app = started(dir);
  const auto pdf = dir.path() / "seal.pdf";
  const auto bytes = open_support::pdf_bytes(1);
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Endings other than .png, .jpg and .pdf, in exactly that case, open
  // nothing and read nothing: no chooser, no draft, no dialog.
  for (const char* name : {"seal.PNG", "seal.jpeg", "seal.tif"}) {
    app->preset_picker_path = (dir.path() / name).string();
    app->parts().stamps().choose_file();
    EXPECT_FALSE(app->dialog_state.dialog) << name;
    EXPECT_EQ(app->parts().stamps().draft.file, "") << name;
    EXPECT_EQ(toast(*app), "") << name;
  }
  app->preset_picker_path = pdf.string();
  app->parts().stamps().choose_file();
  EXPECT_EQ(app->dialog_state.dialog, qd::state::Dialog::of(qd::state::DialogKind::CreateStamp));
  EXPECT_EQ(app->parts().stamps().draft.file, "seal.pdf");
  EXPECT_EQ(app->parts().stamps().draft.name, "seal");
  ASSERT_TRUE(app->parts().stamps().draft.bytes);
  EXPECT_EQ(app->parts().stamps().draft.bytes->size(), bytes.size());
  app->shutdown();
}

}  // namespace

}  // namespace QUARN_TEST_FILE
