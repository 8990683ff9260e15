/*
 * Exercises clipboard access through command-line tools: which tool a session gets, the arguments
 * and input it receives, and the error text for each way it can fail. Most tests pass a fake
 * runner in clip::Tools, which records the requests and returns a prepared answer, so no real
 * clipboard is touched. The system runner is tried separately with harmless programs such as cat
 * and false. The text reader and the environment variables are process-wide state that tests set
 * before they ask.
 */
#include "quarn_platform/os_clipboard.hpp"

#include <gtest/gtest.h>

#include "quarn_testkit/env.hpp"

#include <string>
#include <vector>

namespace QUARN_TEST_FILE {

namespace clip = quarn_platform::os_clipboard;

namespace {

// Records what it was asked to run and answers with a fixed result.
struct FakeRunner : clip::Runner {
  std::vector<clip::ToolRun> runs;
  std::expected<clip::ToolOutput, std::string> answer = clip::ToolOutput{};
  // Tells about the latest run only, since each run overwrites it.
  bool locked_during_run = false;
  std::expected<clip::ToolOutput, std::string> run(const clip::ToolRun& run) override {
    runs.push_back(run);
    // The lock is held for the whole access: another try_lock must fail.
    locked_during_run = !clip::lock().try_lock();
    // A try_lock that succeeded has taken the lock, so it is given back here; the next access
    // would otherwise find it held.
    if (!locked_during_run) clip::lock().unlock();
    return answer;
  }
};

}  // namespace

TEST(OsClipboard, ToolsAreChosenPerSessionAndGivenArgumentLists) {
  struct Case {
    clip::Backend backend;
    std::vector<std::string> copy_png, read_png, copy_files;
  };
  const std::vector<Case> cases = {
      {clip::Backend::X11,
       {"xclip", "-selection", "clipboard", "-t", "image/png", "-i"},
       {"xclip", "-selection", "clipboard", "-t", "image/png", "-o"},
       {"xclip", "-selection", "clipboard", "-t", "text/uri-list", "-i"}},
      {clip::Backend::Wayland,
       {"wl-copy", "--type", "image/png"},
       {"wl-paste", "--no-newline", "--type", "image/png"},
       {"wl-copy", "--type", "text/uri-list"}},
  };
  for (const auto& c : cases) {
    // Shared with Tools, so the test can still look at the recorded runs through its own pointer.
    auto fake = std::make_shared<FakeRunner>();
    // One answer serves all three calls: status 0 lets the copies succeed, and the bytes begin
    // like a PNG, without which read_png would report that there is no image.
    fake->answer = clip::ToolOutput{0, {0x89, 'P', 'N', 'G'}, false};
    clip::Tools tools{fake, c.backend};
    const std::vector<std::uint8_t> png = {1, 2, 3};
    ASSERT_TRUE(clip::copy_png(png, tools));
    auto read = clip::read_png(tools);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 4u);
    const std::vector<std::filesystem::path> files = {"/tmp/a b.png"};
    ASSERT_TRUE(clip::copy_files(files, tools));
    // Runs are stored in call order: copy_png, read_png, copy_files. The count is asserted because
    // the indexing below relies on it.
    ASSERT_EQ(fake->runs.size(), 3u);
    EXPECT_EQ(fake->runs[0].argv, c.copy_png);
    EXPECT_EQ(fake->runs[0].input, png);
    EXPECT_FALSE(fake->runs[0].capture);
    EXPECT_EQ(fake->runs[1].argv, c.read_png);
    EXPECT_TRUE(fake->runs[1].capture);
    EXPECT_EQ(fake->runs[2].argv, c.copy_files);
    std::string list(fake->runs[2].input->begin(), fake->runs[2].input->end());
    // The space becomes %20, and the line break follows the last entry too.
    EXPECT_EQ(list, "file:///tmp/a%20b.png\r\n");
    EXPECT_TRUE(fake->locked_during_run);
  }
}

TEST(OsClipboard, FailuresAreReportedNotHidden) {
  auto fake = std::make_shared<FakeRunner>();
  clip::Tools tools{fake, clip::Backend::X11};
  // A tool that ran but exited with 1 means, for a read, that no image is there.
  fake->answer = clip::ToolOutput{1, {}, false};
  auto none = clip::read_png(tools);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "the clipboard holds no image");
  // xclip owning the clipboard answers the image type with its text.
  fake->answer = clip::ToolOutput{0, {'h', 'e', 'l', 'l', 'o'}, false};
  EXPECT_EQ(clip::read_png(tools).error(), "the clipboard holds no image");
  // Eight zero bytes are no PNG either, yet the size error is expected: truncation is judged
  // before the content.
  fake->answer = clip::ToolOutput{0, std::vector<std::uint8_t>(8), true};
  EXPECT_EQ(clip::read_png(tools).error(), "the clipboard image is too large");
  // The runner's own error is kept and put behind a general prefix. A tool that starts but exits
  // with a failure, as further down, is reported by its name and status instead.
  fake->answer = std::unexpected(std::string("couldn't start xclip: No such file or directory"));
  const std::vector<std::uint8_t> png = {1};
  EXPECT_EQ(clip::copy_png(png, tools).error(),
            "Unknown error while interacting with the clipboard: couldn't start xclip: No such file or directory");
  fake->answer = clip::ToolOutput{1, {}, false};
  EXPECT_EQ(clip::copy_png(png, tools).error(),
            "Unknown error while interacting with the clipboard: xclip couldn't put the data on the clipboard (exit "
            "status 1)");
  EXPECT_FALSE(clip::copy_files({}, tools));
}

TEST(OsClipboard, SystemRunnerPassesInputAndOutputAndReportsMissingTools) {
  auto runner = clip::system_runner();
  // Text that a shell would read as syntax reaches the tool unchanged.
  clip::ToolRun cat{{"cat"}, std::vector<std::uint8_t>{'h', 'i', ' ', '"', '$', '\''}, true, 64};
  // cat returns its input, so six bytes come back whole under a limit of 64. With the limit at 4
  // the first run's success is repeated, but only four bytes are kept and the cut is flagged.
  auto out = runner->run(cat);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->status, 0);
  EXPECT_EQ(std::string(out->out.begin(), out->out.end()), "hi \"$'");
  EXPECT_FALSE(out->truncated);
  cat.max_output = 4;
  auto cut = runner->run(cat);
  ASSERT_TRUE(cut) << cut.error();
  EXPECT_EQ(cut->out.size(), 4u);
  EXPECT_TRUE(cut->truncated);
  // A non-zero exit is a result with a status, not an error; the error side is for a tool that
  // could not be started, as in the next call.
  auto failing = runner->run({{"false"}, std::nullopt, false, 0});
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->status, 1);
  auto missing = runner->run({{"quarn-no-such-clipboard-tool"}, std::nullopt, true, 10});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("couldn't start quarn-no-such-clipboard-tool"), std::string::npos);
}

TEST(OsClipboard, HasTextOnlyForNonEmptyText) {
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {std::nullopt, false}, {std::string(), false}, {std::string("x"), true}};
  for (const auto& [text, expected] : cases) {
    // The reader gets its own copy of the text and replaces the one set by the previous case.
    clip::set_text_reader([text = text] { return text; });
    EXPECT_EQ(clip::has_text(), expected);
  }
  // An exception from the reader must not escape; it counts as having no text.
  clip::set_text_reader([]() -> std::optional<std::string> { throw std::runtime_error("held open"); });
  EXPECT_FALSE(clip::has_text());
  // Removes the throwing reader, so that it does not stay behind for later tests; with no reader
  // set the answer is false.
  clip::set_text_reader({});
  EXPECT_FALSE(clip::has_text());
}

TEST(OsClipboard, UriListEncodesEveryByteOutsideTheSafeSet) {
  const std::vector<std::filesystem::path> files = {"/d/\xC3\xA9%#?.pdf", "/x/y"};
  // Encoding goes byte by byte, so the two-byte é gives %C3%A9. The percent sign itself becomes
  // %25, or a reader would take it for the start of an escape. Slashes stay, as they separate the
  // path's parts.
  EXPECT_EQ(clip::uri_list(files), "file:///d/%C3%A9%25%23%3F.pdf\r\nfile:///x/y\r\n");
}

TEST(OsClipboard, TheSessionDecidesTheTools) {
  struct Case {
    std::optional<std::string> wayland, display;
    std::optional<clip::Backend> expected;
  };
  // Wayland wins when both variables are set, an empty WAYLAND_DISPLAY counts as unset, and with
  // neither there is no backend.
  const std::vector<Case> cases = {
      {"wayland-0", ":0", clip::Backend::Wayland},
      {std::nullopt, ":0", clip::Backend::X11},
      {std::string(), ":0", clip::Backend::X11},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    quarn_testkit::Env env;
    env.set("WAYLAND_DISPLAY", c.wayland);
    env.set("DISPLAY", c.display);
    auto backend = clip::session_backend();
    if (c.expected) {
      EXPECT_EQ(backend, *c.expected);
    } else {
      EXPECT_EQ(backend.error(), "the system clipboard is not available on this system");
      // Every tool access says so instead of failing silently.
      EXPECT_EQ(clip::read_png({std::make_shared<FakeRunner>(), std::nullopt}).error(), backend.error());
      // A copy words the missing backend differently from a read, which repeats the session's
      // error.
      EXPECT_EQ(clip::copy_png(std::vector<std::uint8_t>{1}, {std::make_shared<FakeRunner>(), std::nullopt}).error(),
                "The selected clipboard is not supported with the current system configuration.");
    }
  }
}

}  // namespace QUARN_TEST_FILE
