// The server serving from a reading thread: what is answered while a slow
// call runs, cancellation, the time limit of a call, and the limits on open
// documents. Orderings are checked, never durations: the waits below only
// guard against a hang.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/mcp.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_ocr/lumo.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using quarn_automation::mcp::McpServer;
using Json = nlohmann::json;

namespace {

constexpr auto kHangGuard = std::chrono::minutes(2);

// After `quick` pages drawn at once (a blue square), `slow` pages that each
// draw one form `draws` times, the form a long run of path operators: reading
// the text of 400 of them takes far longer than any test here runs, while
// the file stays a few kilobytes. Path operators allocate, so the page
// interpreter notices a stop at once.
quarn_testkit::Bytes slow_document(int quick = 0, int slow = 400, double width = 612, double height = 792,
                                   int draws = 200) {
  quarn_testkit::PdfBuilder b;
  std::string form;
  for (int i = 0; i < 20000; ++i) form += "0 0 m 1 1 l n\n";
  auto xobject = b.add_flate_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", form);
  b.add_resources_entry("/XObject << /S " + std::to_string(xobject) + " 0 R >>");
  std::string page;
  for (int i = 0; i < draws; ++i) page += "/S Do\n";
  for (int i = 0; i < quick; ++i) b.add_page("0 0 1 rg 10 10 50 50 re f", width, height);
  for (int i = 0; i < slow; ++i) b.add_page(page, width, height);
  return b.build();
}

quarn_testkit::Bytes small_document() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 24 Tf 72 700 Td (Hello there) Tj ET");
  return b.build();
}

Json request(int id, std::string_view method, Json params = nullptr) {
  Json out{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}};
  if (!params.is_null()) out["params"] = std::move(params);
  return out;
}

Json tool(int id, std::string_view name, Json args) {
  return request(id, "tools/call", {{"arguments", std::move(args)}, {"name", name}});
}

Json cancel(int id) {
  return {{"jsonrpc", "2.0"},
          {"method", "notifications/cancelled"},
          {"params", {{"reason", "the user changed their mind"}, {"requestId", id}}}};
}

std::string text_of(const Json& reply) {
  return reply["result"]["content"][0]["text"].get<std::string>();
}

// A server with documents opened before serving starts, collecting every
// reply line it writes.
class Served {
 public:
  Served(const fs::path& root, const std::vector<std::string>& open,
         quarn_automation::mcp::ServeOptions options = {})
      : server_(make(root), false) {
    int id = 1000;
    for (const auto& name : open) {
      auto opened = server_.handle_line(tool(++id, "doc_open", {{"path", name}}).dump());
      EXPECT_TRUE(opened && !Json::parse(*opened)["result"]["isError"].get<bool>()) << name;
    }
    server_.start(
        [this](const std::string& line) {
          std::lock_guard lock(mutex_);
          replies_.push_back(Json::parse(line));
          arrived_.notify_all();
          return true;
        },
        options);
  }
  ~Served() { server_.finish(); }

  void send(const Json& message) { server_.accept(message.dump()); }

  // The reply to `id`; none when none came within the hang guard.
  std::optional<Json> wait(int id) {
    std::unique_lock lock(mutex_);
    std::optional<Json> found;
    arrived_.wait_for(lock, kHangGuard, [&] { return (found = find(id)).has_value(); });
    return found;
  }
  bool answered(int id) {
    std::lock_guard lock(mutex_);
    return find(id).has_value();
  }
  // Where the reply to `id` stands among the replies so far; none before
  // it came.
  std::optional<std::size_t> position(int id) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < replies_.size(); ++i)
      if (replies_[i].contains("id") && replies_[i]["id"] == id) return i;
    return std::nullopt;
  }
  // Waits for every call, then the number of replies to `id`.
  std::size_t replies_to(int id) {
    server_.finish();
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& r : replies_) n += r.contains("id") && r["id"] == id;
    return n;
  }

 private:
  static Automation make(const fs::path& root) {
    Automation a;
    a.root = fs::canonical(root);
    return a;
  }
  std::optional<Json> find(int id) const {
    for (const auto& r : replies_)
      if (r.contains("id") && r["id"] == id) return r;
    return std::nullopt;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Json> replies_;
  McpServer server_;
};

class McpServe : public ::testing::Test {
 protected:
  void SetUp() override {
    temp.write("slow.pdf", slow_document());
    temp.write("small.pdf", small_document());
  }
  quarn_testkit::TempDir temp{"quarn-automation"};
  const fs::path dir = temp.path();
};

}  // namespace

TEST_F(McpServe, ASlowCallHoldsUpOnlyLaterCallsOnItsDocumentAndCancellingEndsIt) {
  Served s(dir, {"slow.pdf", "small.pdf"});
  s.send(tool(1, "text_extract", {{"doc", 1}}));
  s.send(tool(2, "doc_info", {{"doc", 1}}));  // waits for call 1
  s.send(request(3, "ping"));
  s.send(tool(4, "doc_list", Json::object()));
  s.send(tool(5, "text_extract", {{"doc", 2}}));
  s.send(request(6, "resources/read", {{"uri", "quarn://doc/2/text"}}));
  s.send(request(7, "resources/list"));

  auto pong = s.wait(3);
  ASSERT_TRUE(pong);
  EXPECT_EQ((*pong)["result"], Json::object());
  auto listed = s.wait(4);
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["result"]["structuredContent"]["documents"].size(), 2u);
  EXPECT_EQ((*listed)["result"]["structuredContent"]["documents"][0]["name"], "slow.pdf");
  auto other = s.wait(5);
  ASSERT_TRUE(other);
  EXPECT_FALSE((*other)["result"]["isError"].get<bool>());
  EXPECT_EQ((*other)["result"]["structuredContent"]["pages"][0]["text"], "Hello there");
  auto resource = s.wait(6);
  ASSERT_TRUE(resource);
  EXPECT_NE((*resource)["result"]["contents"][0]["text"].get<std::string>().find("Hello there"),
            std::string::npos);
  auto resources = s.wait(7);
  ASSERT_TRUE(resources);
  std::size_t texts = 0;
  for (const auto& r : (*resources)["result"]["resources"])
    texts += r["uri"] == "quarn://doc/1/text" || r["uri"] == "quarn://doc/2/text";
  EXPECT_EQ(texts, 2u);
  // All of that came while the slow call went on, and the call after it on
  // its document still waits.
  EXPECT_FALSE(s.answered(1));
  EXPECT_FALSE(s.answered(2));

  s.send(cancel(1));
  auto after = s.wait(2);
  ASSERT_TRUE(after) << "the cancelled call did not end";
  EXPECT_FALSE((*after)["result"]["isError"].get<bool>());
  EXPECT_EQ((*after)["result"]["structuredContent"]["pages"].size(), 400u);
  // A cancelled request gets no reply at all.
  EXPECT_EQ(s.replies_to(1), 0u);
}

TEST_F(McpServe, ACallOnTheWholeSessionWaitsForEarlierCallsAndHoldsUpLaterOnes) {
  Served s(dir, {"slow.pdf", "small.pdf"});
  s.send(tool(1, "text_extract", {{"doc", 1}}));
  s.send(tool(2, "doc_open", {{"path", "small.pdf"}}));  // the whole session: waits for call 1
  s.send(tool(3, "text_extract", {{"doc", 2}}));         // another document, but after call 2
  s.send(request(4, "resources/list"));                  // a listing, after call 2 as well
  s.send(tool(5, "doc_info", {{"doc", 1}}));
  s.send(request(6, "ping"));
  ASSERT_TRUE(s.wait(6));
  EXPECT_FALSE(s.answered(2));

  s.send(cancel(1));
  for (int id : {2, 3, 4, 5}) ASSERT_TRUE(s.wait(id)) << id;
  // Quick as they are, the calls after the whole-session call began only
  // once it was done.
  for (int id : {3, 4, 5}) EXPECT_LT(*s.position(2), *s.position(id)) << id;
  EXPECT_FALSE((*s.wait(3))["result"]["isError"].get<bool>());
  EXPECT_EQ(s.replies_to(1), 0u);
}

// A call on a document that is not open yet is refused only once the calls
// before it are done: the open just before it gives it its document.
TEST_F(McpServe, ACallOnADocumentAnEarlierCallOpensRunsOnThatDocument) {
  Served s(dir, {"slow.pdf"});
  s.send(tool(1, "doc_open", {{"path", "small.pdf"}}));
  s.send(tool(2, "text_extract", {{"doc", 2}}));
  s.send(tool(3, "text_extract", {{"doc", 3}}));
  auto opened = s.wait(1);
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["result"]["structuredContent"]["doc"], 2);
  auto text = s.wait(2);
  ASSERT_TRUE(text);
  EXPECT_FALSE((*text)["result"]["isError"].get<bool>()) << text_of(*text);
  EXPECT_EQ((*text)["result"]["structuredContent"]["pages"][0]["text"], "Hello there");
  auto refused = s.wait(3);
  ASSERT_TRUE(refused);
  EXPECT_TRUE((*refused)["result"]["isError"].get<bool>());
  EXPECT_EQ(text_of(*refused), "no open document with id 3 (see doc_list)");
  // Nothing is running now: a call on a document that is not open is
  // answered at once, and a later call on an open one still runs.
  s.send(tool(4, "text_extract", {{"doc", 7}}));
  s.send(tool(5, "text_extract", {{"doc", 2}}));
  ASSERT_TRUE(s.wait(4));
  EXPECT_EQ(text_of(*s.wait(4)), "no open document with id 7 (see doc_list)");
  auto again = s.wait(5);
  ASSERT_TRUE(again);
  EXPECT_FALSE((*again)["result"]["isError"].get<bool>());
}

TEST_F(McpServe, CancellingACallNotYetBegunDropsItAndUnknownIdsAreIgnored) {
  Served s(dir, {"slow.pdf"});
  s.send(tool(1, "text_extract", {{"doc", 1}}));
  s.send(tool(2, "text_extract", {{"doc", 1}, {"pages", {1}}}));
  s.send(tool(3, "doc_info", {{"doc", 1}}));
  s.send(cancel(2));
  s.send(cancel(99));
  s.send(cancel(1));
  auto info = s.wait(3);
  ASSERT_TRUE(info);
  EXPECT_FALSE((*info)["result"]["isError"].get<bool>());
  EXPECT_EQ(s.replies_to(1), 0u);
  EXPECT_EQ(s.replies_to(2), 0u);
}

TEST_F(McpServe, ACallPastItsTimeLimitIsAnsweredWithAnErrorNamingTheLimit) {
  quarn_automation::mcp::ServeOptions options;
  options.call_time_limit = std::chrono::milliseconds(300);
  Served s(dir, {"slow.pdf"}, options);
  s.send(tool(1, "text_extract", {{"doc", 1}}));
  s.send(request(2, "resources/read", {{"uri", "quarn://doc/1/text"}}));
  auto late = s.wait(1);
  ASSERT_TRUE(late);
  EXPECT_TRUE((*late)["result"]["isError"].get<bool>());
  EXPECT_EQ(text_of(*late),
            "text_extract was stopped: it ran past the time limit of 0.3 seconds for one call "
            "(--call-time-limit)");
  // A read of a resource fails as a protocol error, with the same sentence.
  auto resource = s.wait(2);
  ASSERT_TRUE(resource);
  EXPECT_EQ((*resource)["error"]["message"],
            "resources/read was stopped: it ran past the time limit of 0.3 seconds for one call "
            "(--call-time-limit)");
  // Each was answered once: what the stopped work gave afterwards is dropped.
  EXPECT_EQ(s.replies_to(1), 1u);
  EXPECT_EQ(s.replies_to(2), 1u);
}

// A call stopped at its limit failed, and says so: the page images it had
// written before it was stopped go again.
TEST_F(McpServe, ACallStoppedAtItsTimeLimitLeavesNoFilesBehind) {
  temp.write("mixed.pdf", slow_document(3, 40, 100, 100));
  quarn_automation::mcp::ServeOptions options;
  options.call_time_limit = std::chrono::milliseconds(4000);
  {
    Served s(dir, {"mixed.pdf"}, options);
    s.send(tool(1, "doc_export_images", {{"doc", 1}, {"folder", "pictures"}, {"dpi", 18}}));
    auto late = s.wait(1);
    ASSERT_TRUE(late);
    EXPECT_TRUE((*late)["result"]["isError"].get<bool>());
    EXPECT_TRUE(text_of(*late).starts_with("doc_export_images was stopped: ")) << text_of(*late);
    EXPECT_EQ(s.replies_to(1), 1u);
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir / "pictures")) left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty()) << left.size() << " files left, the first " << left.front();
  // A call that finishes in time keeps its files.
  options.call_time_limit = std::chrono::minutes(2);
  Served s(dir, {"mixed.pdf"}, options);
  s.send(tool(2, "doc_export_images", {{"doc", 1}, {"folder", "pictures"}, {"dpi", 18}, {"pages", {1, 2}}}));
  auto done = s.wait(2);
  ASSERT_TRUE(done);
  EXPECT_FALSE((*done)["result"]["isError"].get<bool>()) << text_of(*done);
  EXPECT_TRUE(fs::exists(dir / "pictures" / "mixed_page_1.png"));
  EXPECT_TRUE(fs::exists(dir / "pictures" / "mixed_page_2.png"));
}

// A call's limit counts from when it came: one that waited behind a slow
// call on its document is stopped at its own limit, not a full limit after
// it began. Both calls are slow, so each is stopped whatever the machine's
// load; only when the second is answered tells the two readings apart (at
// about one limit from its sending, against two had its wait not counted).
TEST_F(McpServe, TheTimeACallWaitsCountsAgainstItsOwnLimit) {
  temp.write("mixed.pdf", slow_document(0, 400));
  quarn_automation::mcp::ServeOptions options;
  options.call_time_limit = std::chrono::milliseconds(1200);
  Served s(dir, {"mixed.pdf"}, options);
  const auto sent = std::chrono::steady_clock::now();
  s.send(tool(1, "text_extract", {{"doc", 1}}));
  s.send(tool(2, "text_extract", {{"doc", 1}}));
  for (int id : {1, 2}) {
    auto late = s.wait(id);
    ASSERT_TRUE(late) << id;
    EXPECT_EQ(text_of(*late),
              "text_extract was stopped: it ran past the time limit of 1.2 seconds for one call "
              "(--call-time-limit)")
        << id;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(2100));
  EXPECT_EQ(s.replies_to(1), 1u);
  EXPECT_EQ(s.replies_to(2), 1u);
}

// A drawing answered at its limit stops inside the page it draws: the
// document is free for the next call, whose own limit (counted from when it
// came, right after the stop) it would otherwise run out waiting, and
// printing leaves no print-ready file.
TEST_F(McpServe, ADrawingStoppedAtItsLimitLetsGoOfItsDocumentAndLeavesNoFile) {
  // One page that draws the form a hundred times as often as slow.pdf's.
  temp.write("one_slow.pdf", slow_document(0, 1, 612, 792, 20000));
  const Json calls[] = {
      {{"name", "doc_print"}, {"arguments", {{"doc", 1}, {"path", "printed.pdf"}, {"as_image", true}, {"dpi", 72}}}},
      {{"name", "page_render"}, {"arguments", {{"doc", 2}, {"page", 1}, {"dpi", 288}}}},
  };
  quarn_automation::mcp::ServeOptions options;
  options.call_time_limit = std::chrono::milliseconds(1000);
  Served s(dir, {"slow.pdf", "one_slow.pdf"}, options);
  int id = 0;
  for (const auto& call : calls) {
    const std::string name = call["name"];
    const int doc = call["arguments"]["doc"];
    s.send(request(++id, "tools/call", call));
    auto late = s.wait(id);
    ASSERT_TRUE(late) << name;
    ASSERT_TRUE(late->contains("result")) << late->dump();
    EXPECT_TRUE(text_of(*late).starts_with(name + " was stopped: ")) << text_of(*late);
    s.send(tool(++id, "doc_info", {{"doc", doc}}));
    auto next = s.wait(id);
    ASSERT_TRUE(next) << name;
    EXPECT_FALSE((*next)["result"]["isError"].get<bool>()) << name << ": " << text_of(*next);
  }
  EXPECT_EQ(s.replies_to(1), 1u);
  EXPECT_EQ(s.replies_to(3), 1u);
  EXPECT_FALSE(fs::exists(dir / "printed.pdf"));
}

// Recognition stopped at its limit or cancelled ends at the page it is on
// and adds no text layer: the document is as it was, with nothing to undo.
TEST_F(McpServe, RecognitionStoppedOrCancelledLeavesTheDocumentUnchanged) {
  if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir())) GTEST_SKIP() << "needs the models";
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  for (const bool cancelled : {false, true}) {
    quarn_automation::mcp::ServeOptions options;
    options.call_time_limit = cancelled ? std::chrono::milliseconds(kHangGuard) : std::chrono::milliseconds(1000);
    Served s(dir, {"slow.pdf"}, options);
    s.send(tool(1, "ocr_recognize", {{"doc", 1}, {"force_ocr", true}}));
    if (cancelled) {
      s.send(cancel(1));
    } else {
      auto late = s.wait(1);
      ASSERT_TRUE(late);
      EXPECT_TRUE(text_of(*late).starts_with("ocr_recognize was stopped: ")) << text_of(*late);
    }
    // The next call on the document runs, within its own limit, once the
    // recognition let go of it; the listing after it shows the document as
    // that call left it.
    s.send(tool(2, "doc_info", {{"doc", 1}}));
    auto next = s.wait(2);
    ASSERT_TRUE(next) << cancelled;
#if !defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers the page the run was preparing when told to stop
    // (its clean-up at 300 dpi) can take longer than the next call's second.
    EXPECT_FALSE((*next)["result"]["isError"].get<bool>()) << cancelled << ": " << text_of(*next);
#endif
    s.send(tool(3, "doc_list", Json::object()));
    auto listed = s.wait(3);
    ASSERT_TRUE(listed);
    const Json& document = (*listed)["result"]["structuredContent"]["documents"][0];
    EXPECT_EQ(document["dirty"], false) << cancelled << " " << document.dump();
    EXPECT_EQ(document["undo"], nullptr) << cancelled << " " << document.dump();
    EXPECT_EQ(s.replies_to(1), cancelled ? 0u : 1u);
  }
  ::unsetenv("QUARN_MODELS");
}

TEST_F(McpServe, OpeningPastTheSessionLimitsIsRefusedNamingTheLimitAndDocClose) {
  struct Case {
    std::size_t documents;
    std::uint64_t memory;
    std::size_t opened;  // how many opens succeed
    std::string refusal;
  };
  const Case cases[] = {
      {2, std::uint64_t{1} << 30, 2,
       "cannot open another document: 2 documents are open, the most this session allows; close one with "
       "doc_close"},
      // Each small file is taken to hold just over 1 MiB once open.
      {32, std::uint64_t{3} << 20, 2,
       "cannot open another document: the open documents would hold about 4 MiB of memory, more than the 3 "
       "MiB this session allows; close one with doc_close"},
  };
  for (const auto& c : cases) {
    Automation a;
    a.root = fs::canonical(dir);
    a.limits.documents = c.documents;
    a.limits.memory = c.memory;
    for (std::size_t i = 0; i < c.opened; ++i) ASSERT_TRUE(a.call("doc_open", {{"path", "small.pdf"}}));
    auto refused = a.call("doc_open", {{"path", "small.pdf"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), c.refusal);
    // Documents made by a tool count as well.
    auto made = a.call("doc_create", {{"from", "blank"}});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message(), c.refusal);
    ASSERT_TRUE(a.call("doc_close", {{"doc", 1}}));
    EXPECT_TRUE(a.call("doc_open", {{"path", "small.pdf"}}));
  }
}

// A document's render workers start only when it draws pages in the
// background; once they run, their stacks and heap arenas count against
// the session's memory.
TEST_F(McpServe, RunningRenderWorkersCountAgainstTheMemoryLimit) {
  Automation a;
  a.root = fs::canonical(dir);
  a.limits.memory = std::uint64_t{3} << 20;
  ASSERT_TRUE(a.call("doc_open", {{"path", "small.pdf"}}));
  auto& pool = a.session.get_mut(a.session.documents.front().id())->render_pool();
  EXPECT_EQ(pool.running_threads(), 0u);
  ASSERT_TRUE(a.call("page_render", {{"doc", 1}, {"page", 1}}));
  EXPECT_EQ(pool.running_threads(), 0u);
  pool.set_queue({quarn_render::raster::RenderRequest{}});
  const std::size_t workers = pool.running_threads();
  ASSERT_GT(workers, 0u);
  auto refused = a.call("doc_open", {{"path", "small.pdf"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            fmt::format("cannot open another document: the open documents would hold about {} MiB of memory, more "
                        "than the 3 MiB this session allows; close one with doc_close",
                        72 * workers + 3));
}

}  // namespace QUARN_TEST_FILE
