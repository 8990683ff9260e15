/*
 * Checks where dropped items go: to the signature dialog, to the combine screen, into the pages of
 * the active document, or to being opened. Each test sets up a fake host, hands items to
 * dropped_files and reads what the host recorded. Dropping pages takes two steps that share one
 * DropState: dropped_files stores a pending insertion, and a later pending_page_insertion keeps it
 * waiting, carries it out or gives it up.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "quarn_desktop/drops/drops.hpp"

namespace QUARN_TEST_FILE {

namespace dr = quarn_desktop::drops;
namespace fs = std::filesystem;
using dr::DocId;

namespace {

// The first group of fields is what the host answers, the second what it was asked to do. By
// default no document, dialog or screen is active, so a test sets only what steers its route.
struct FakeHost : dr::Host {
  dr::SignaturePage signature = dr::SignaturePage::None;
  std::optional<DocId> active;
  bool organize = false;
  std::optional<weft_ui::tk::Rect> panel;
  std::optional<weft_ui::tk::Vec2> pointer;
  std::optional<std::size_t> slot;
  bool combine = false;
  // Stands still until a test moves it, so the wait for a slot is tested without sleeping.
  dr::Clock::time_point clock{};
  std::expected<void, std::string> queue_answer;

  std::vector<std::string> toasts, log;
  std::optional<std::size_t> insertion_point;
  std::vector<std::vector<dr::InsertItem>> inserted;
  std::vector<std::size_t> parsed_sizes;
  std::vector<dr::SignatureResult> signatures;
  // Accepts any bytes and keeps only their count; a test swaps it to make parsing fail.
  std::function<dr::SignatureResult(dr::Bytes)> parser = [](dr::Bytes b) {
    return dr::SignatureResult(dr::ParsedSignature{std::any(b.size())});
  };

  dr::SignaturePage signature_page() const override { return signature; }
  std::optional<DocId> active_document() const override { return active; }
  bool organize_mode() const override { return organize; }
  std::optional<weft_ui::tk::Rect> pages_panel_rect() const override { return panel; }
  std::optional<weft_ui::tk::Vec2> pointer_pos() const override { return pointer; }
  // Two documents qualify, so a test can switch between them and know that a refusal comes from
  // the switch, not from the new document.
  bool can_take_pages(DocId doc) const override { return doc.value == 1 || doc.value == 2; }
  std::optional<std::size_t> insertion_slot(dr::InsertTarget) const override { return slot; }
  std::size_t page_count(DocId) const override { return 9; }
  void set_insertion_point(std::size_t p) override { insertion_point = p; }
  void insert_each(std::vector<dr::InsertItem> items) override { inserted.push_back(std::move(items)); }
  bool combine_screen_shown() const override { return combine; }
  void add_folder_to_combine(const fs::path& p) override { log.push_back("folder " + p.string()); }
  // Logs one entry per call, naming the first path only; at() throws if the list is empty.
  void combine_use_paths(std::vector<fs::path> p) override { log.push_back("path " + p.at(0).string()); }
  void combine_use_files(std::vector<std::pair<std::string, dr::Bytes>> f) override {
    log.push_back("file " + f.at(0).first);
  }
  void open_path_request(const fs::path& p) override { log.push_back("open " + p.string()); }
  std::expected<void, std::string> schedule_open_bytes(std::string name, dr::Bytes) override {
    log.push_back("queue " + name);
    return queue_answer;
  }
  dr::SignatureResult parse_signature(dr::SignaturePage, dr::Bytes bytes) override {
    // Recorded before the parser runs, so a call whose parser throws is counted too.
    parsed_sizes.push_back(bytes.size());
    return parser(std::move(bytes));
  }
  void use_signature(dr::SignaturePage, dr::SignatureResult parsed) override {
    signatures.push_back(std::move(parsed));
  }
  void notify_tr(std::string_view english) override { toasts.emplace_back(english); }
  void notify_fmt(std::string_view english,
                  const std::vector<std::pair<std::string, std::string>>& p) override {
    std::string t(english);
    // Replaces the first "{key}" for each pair; the 2 covers the braces. A key that the text lacks
    // makes find return npos and replace throw, so a mismatch between text and parameters fails
    // the test.
    for (const auto& [k, v] : p) t.replace(t.find("{" + k + "}"), k.size() + 2, v);
    toasts.push_back(t);
  }
  dr::Clock::time_point now() const override { return clock; }
};

// The reader is left empty, so the path is all the item has.
dr::DroppedItem on_disk(fs::path p) {
  return {std::move(p), {}};
}
// The reader holds its own copy of the bytes and returns a fresh one at each call.
dr::DroppedItem with_bytes(fs::path p, dr::Bytes b) {
  return {std::move(p), [b] { return std::expected<dr::Bytes, std::string>(b); }};
}

const char* kChanged = "The document changed while you were choosing a file, so nothing was changed.";

}  // namespace

TEST(Drops, PagesDroppedOnTheThumbnailsWaitForTheirSlot) {
  FakeHost host;
  host.active = DocId{1};
  host.panel = weft_ui::tk::Rect::from_min_max({0, 0}, {100, 500});
  host.pointer = weft_ui::tk::Vec2{100, 250};  // on the edge: inside
  dr::DropState state;
  // One item has only a path and the other brings its bytes; both must arrive in a single
  // insert_each call, in the order dropped.
  dr::dropped_files(state, host, {on_disk("/d/a.pdf"), with_bytes("b.pdf", {1, 2})});
  ASSERT_TRUE(state.pending_page_insert);
  EXPECT_EQ(state.pending_page_insert->target, dr::InsertTarget::PagesPanel);
  dr::pending_page_insertion(state, host);  // no slot yet, within the second
  EXPECT_TRUE(state.pending_page_insert);
  host.slot = 3;
  dr::pending_page_insertion(state, host);
  EXPECT_FALSE(state.pending_page_insert);
  EXPECT_EQ(host.insertion_point, 3u);
  ASSERT_EQ(host.inserted.size(), 1u);
  EXPECT_EQ(host.inserted[0],
            (std::vector<dr::InsertItem>{{"a.pdf", fs::path("/d/a.pdf")}, {"b.pdf", dr::Bytes{1, 2}}}));
}

TEST(Drops, APendingInsertionEndsAtTheEndOrIsDroppedWhenTheDocumentChanged) {
  // `meanwhile` runs between the drop and the second step. An empty `inserted_at` means that
  // nothing is inserted and the user is told why.
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> meanwhile;
    std::optional<std::size_t> inserted_at;
  };
  // After one full second without a slot the pages go to the end, at the fake's page count of 9.
  // In the other cases the clock stands still, so it is the changed host that ends the wait.
  // Document 2 can take pages as well, yet it must not get those dropped on document 1.
  const std::vector<Case> cases = {
      {"slot never reported", [](FakeHost& h) { h.clock += std::chrono::seconds(1); }, 9},
      {"switched tab", [](FakeHost& h) { h.active = DocId{2}; }, std::nullopt},
      {"left organise mode", [](FakeHost& h) { h.organize = false; }, std::nullopt},
      {"document closed", [](FakeHost& h) { h.active.reset(); }, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeHost host;
    host.active = DocId{1};
    host.organize = true;  // no panel: the organise grid takes the drop
    dr::DropState state;
    dr::dropped_files(state, host, {on_disk("/d/a.pdf")});
    ASSERT_TRUE(state.pending_page_insert) << c.what;
    EXPECT_EQ(state.pending_page_insert->target, dr::InsertTarget::OrganizeGrid);
    c.meanwhile(host);
    dr::pending_page_insertion(state, host);
    EXPECT_FALSE(state.pending_page_insert) << c.what;
    EXPECT_EQ(host.insertion_point, c.inserted_at) << c.what;
    EXPECT_EQ(host.inserted.size(), c.inserted_at ? 1u : 0u) << c.what;
    EXPECT_EQ(host.toasts, c.inserted_at ? std::vector<std::string>{} : std::vector<std::string>{kChanged})
        << c.what;
  }
}

TEST(Drops, EverywhereElseDroppedFilesOpen) {
  FakeHost host;
  host.active = DocId{7};  // a tab whose document can't take pages
  host.queue_answer = std::unexpected(std::string("too many documents are waiting to open"));
  dr::DropState state;
  // The first and third items both lack a reader: the full path is opened, while the bare name is
  // reported as holding no data. The nameless bytes are queued as "dropped.pdf", and their refusal
  // doesn't keep the next item from being handled.
  dr::dropped_files(state, host, {on_disk("/d/a.pdf"), with_bytes("", {1}), {"x.pdf", {}}});
  EXPECT_EQ(host.log, (std::vector<std::string>{"open /d/a.pdf", "queue dropped.pdf"}));
  EXPECT_EQ(host.toasts,
            (std::vector<std::string>{"Couldn't open dropped.pdf: too many documents are waiting to open",
                                      "Couldn't read x.pdf: the dropped item holds no data"}));
  EXPECT_FALSE(state.pending_page_insert);
}

TEST(Drops, TheCombineScreenTakesFoldersAndFiles) {
  FakeHost host;
  host.combine = true;
  const fs::path dir = fs::temp_directory_path() / "quarn-drops-combine";
  fs::create_directories(dir);
  const fs::path link = dir.string() + "-link";
  // Creating the link fails if the name exists, so one left by an interrupted run is removed
  // first.
  fs::remove(link);
  fs::create_directory_symlink(dir, link);
  dr::DropState state;
  dr::dropped_files(state, host,
                    {on_disk(dir), on_disk(link), on_disk("/d/a.pdf"), with_bytes("c.pdf", {1})});
  // Only the real directory goes in as a folder; a link to it is passed on as a plain path.
  EXPECT_EQ(host.log, (std::vector<std::string>{"folder " + dir.string(), "path " + link.string(),
                                                "path /d/a.pdf", "file c.pdf"}));
  fs::remove(link);
  fs::remove_all(dir);
}

TEST(Drops, TheSignatureDialogUsesOnlyTheFirstItemReadUpToItsLimit) {
  const fs::path big = fs::temp_directory_path() / "quarn-drops-6mib.png";
  {
    // The stream must close at the end of this block, so that all 6 MiB are on disk before the
    // drop reads them.
    std::ofstream out(big, std::ios::binary);
    std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 6; ++i) out << chunk;
  }
  FakeHost host;
  host.signature = dr::SignaturePage::Image;
  dr::DropState state;
  dr::dropped_files(state, host, {on_disk(big), on_disk("/d/second.png")});
  // One entry shows that the second item was never parsed; its value shows that a file over the
  // limit is cut there and still parsed, not refused.
  EXPECT_EQ(host.parsed_sizes, std::vector<std::size_t>{dr::kSignatureReadLimit});
  ASSERT_EQ(host.signatures.size(), 1u);
  // A parser that throws, and a file that can't be read, both reach the dialog as texts.
  host.parser = [](dr::Bytes) -> dr::SignatureResult {
    throw std::runtime_error("bad pixels");
  };
  dr::dropped_files(state, host, {on_disk(big)});
  EXPECT_EQ(host.signatures.back().error(), "bad pixels");
  dr::dropped_files(state, host, {on_disk("/no/such/quarn/sig.png")});
  EXPECT_EQ(host.signatures.back().error(), "No such file or directory");
  // A FIFO is not read (it could hold the window), and is said to be no file.
  const fs::path fifo = fs::temp_directory_path() / ("quarn-drops-fifo-" + std::to_string(::getpid()) + ".png");
  // mkfifo fails on an existing path, so the process id keeps the name apart from other runs.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A leftover errno must not leak into the message: the refusal has its own text, not the one for
  // EAGAIN.
  errno = EAGAIN;
  dr::dropped_files(state, host, {on_disk(fifo)});
  EXPECT_EQ(host.signatures.back().error(), "it is not a regular file");
  fs::remove(fifo);
  // The two are the first drop and the one whose parser threw; the missing file and the FIFO never
  // reached the parser.
  EXPECT_EQ(host.parsed_sizes.size(), 2u);
  fs::remove(big);
}

}  // namespace QUARN_TEST_FILE
