/*
 * Drives addresses and PDF links that come from documents through an AppState whose host records
 * calls instead of starting programs. A document's address is either held in link_prompt or
 * refused with a toast; open_url then passes an accepted address to the host, but only once
 * app.gui is set. Links to other PDFs use the pending list and the worker, and their destinations
 * are checked against the opened document before the host is told to move.
 */
#include <gtest/gtest.h>

#include "open_support.hpp"
#include "quarn_testkit/render.hpp"
#include "quarn_desktop/links/links.hpp"

namespace QUARN_TEST_FILE {

namespace qo = quarn_desktop::open;
namespace links = quarn_desktop::links;
using quarn_desktop::RemoteDestination;

namespace {

struct Host : qo::OpenHost {
  std::vector<std::string> launched;
  std::vector<std::size_t> moved;
  // An empty expected<void> means success, so launches never fail in these tests.
  std::expected<void, std::string> launch_default_program(const std::string& address) override {
    launched.push_back(address);
    return {};
  }
  void go_to_dest(std::size_t tab, const RemoteDestination::Page&) override { moved.push_back(tab); }
};

std::string toast(const qo::AppState& app) { return app.notices.toast ? app.notices.toast->text : "<none>"; }

}  // namespace

TEST(DocumentUrl, RefusalsToastWithTheirTemplate) {
  qo::AppState app;
  links::request_document_url(app, "javascript:alert(1)", links::kScript);
  std::string t = toast(app);
  EXPECT_TRUE(t.starts_with("A script in this document tried to open an address QUARN won't open: ")) << t;
  EXPECT_TRUE(t.ends_with(". Only web (http, https) and email (mailto) links open from documents.")) << t;

  // The scheme is allowed here but the attach field is not, so the toast must leave out the
  // sentence about permitted schemes. No prompt may remain either.
  links::request_document_url(app, "mailto:a@example.com?attach=/etc/passwd", links::kLink);
  t = toast(app);
  EXPECT_TRUE(t.starts_with("A link in this document tried to open an address QUARN won't open: ")) << t;
  EXPECT_EQ(t.find("Only web"), std::string::npos) << t;
  EXPECT_FALSE(app.link_prompt);
}

TEST(DocumentUrl, OnePromptAtATimeAndTheAddressTravelsAsOneArgument) {
  auto host = std::make_shared<Host>();
  qo::AppState app;
  app.host = host;
  links::request_document_url(app, " https://example.com/a b?c=$(id);x ", links::kButton);
  ASSERT_TRUE(app.link_prompt);
  EXPECT_EQ(app.link_prompt->who, links::kButton);
  // Read back from the prompt, so the test does not fix how the outer spaces are treated.
  std::string address = app.link_prompt->address;
  // A request made while a prompt is waiting is dropped silently: the first address stays and no
  // toast appears.
  links::request_document_url(app, "https://example.org/", links::kLink);
  EXPECT_EQ(app.link_prompt->address, address);
  EXPECT_FALSE(app.notices.toast);

  links::open_url(app, address);  // before the first frame: nothing
  EXPECT_TRUE(host->launched.empty());
  app.gui = std::make_shared<open_support::Repaints>();
  links::open_url(app, address);
  EXPECT_EQ(host->launched, std::vector<std::string>{address});
  // Exactly two elements: the space, $( ) and ; stay inside the second and are never split into
  // further arguments.
  EXPECT_EQ(quarn_desktop::open::default_program_argv(address), (std::vector<std::string>{"xdg-open", address}));
  // A leading dash would make the opener read the text as an option, so the count must stay at 1.
  links::open_url(app, "--help");
  EXPECT_EQ(host->launched.size(), 1u);
}

TEST(DocumentUrl, OnlyWebAndMailSchemesReachTheOpener) {
  auto host = std::make_shared<Host>();
  qo::AppState app;
  app.host = host;
  app.gui = std::make_shared<open_support::Repaints>();
  const struct {
    std::string_view address;
    // Empty when the address must launch. Otherwise the word the toast names: the scheme in lower
    // case ("File:" gives "file"), or the whole address when it has no scheme.
    std::optional<std::string_view> refused_as;
  } cases[] = {
      {"http://example.com/", std::nullopt},
      {"HTTPS://example.com/", std::nullopt},
      {"MailTo:a@example.com", std::nullopt},
      {"ftp://x", "ftp"},
      {"File:///etc/passwd", "file"},
      {"smb://host/share", "smb"},
      {"example.com/no-scheme", "example.com/no-scheme"},
  };
  for (const auto& c : cases) {
    // Host and app are shared by all rows, so both records are cleared to keep one row's result
    // out of the next.
    host->launched.clear();
    app.notices.toast.reset();
    links::open_url(app, c.address);
    if (!c.refused_as) {
      // Schemes match in any letter case, yet the host receives the address exactly as written.
      EXPECT_EQ(host->launched, std::vector<std::string>{std::string(c.address)}) << c.address;
      continue;
    }
    EXPECT_TRUE(host->launched.empty()) << c.address;
    EXPECT_EQ(toast(app), "QUARN opens only web (http, https) and email (mailto) addresses, not " +
                              std::string(*c.refused_as) + ".")
        << c.address;
  }
}

TEST(RemoteLink, ClosedSourceOpensNothingAndDestinationsAreChecked) {
  auto host = std::make_shared<Host>();
  qo::AppState app;
  app.host = host;
  // No document is open, so DocId 42 matches nothing: the link is cleared without queuing an open
  // or starting a worker.
  app.remote_link = qo::PendingRemoteLink{"/tmp/x.pdf", {}, quarn_desktop::DocId{42}};
  links::resolve_pending_remote_link(app, true);
  EXPECT_FALSE(app.remote_link);
  EXPECT_TRUE(app.pending.empty());
  EXPECT_FALSE(app.worker);

  ASSERT_TRUE(qo::open_bytes_with_focus(app, "ten.pdf", std::nullopt, open_support::pdf_bytes(10), true));
  // Index 11 is past the end of ten pages, whereas 9 below is accepted.
  quarn_desktop::open::apply_remote_destination(app, {RemoteDestination::Page{{}, 11}});
  EXPECT_EQ(toast(app), "The linked PDF opened, but its page destination was out of range.");
  quarn_desktop::open::apply_remote_destination(app, {RemoteDestination::Named{"chapter"}});
  EXPECT_EQ(toast(app), "The linked PDF opened, but its named destination was not applied.");
  app.notices.toast.reset();
  quarn_desktop::open::apply_remote_destination(app, {RemoteDestination::Page{{}, 9}});
  quarn_desktop::open::apply_remote_destination(app, {RemoteDestination::Unspecified{}});
  // The list was not cleared since the start, so this also proves that the two refused
  // destinations moved nothing. Unspecified asks for no move and is no error.
  EXPECT_EQ(host->moved, std::vector<std::size_t>{0});
  EXPECT_FALSE(app.notices.toast);
}

TEST(RemoteLink, LinkedFileThatIsNotAPdfToastsFromTheWorker) {
  quarn_testkit::render::TempDir dir("links_remote");
  qo::AppState app;
  app.gui = std::make_shared<open_support::Repaints>();
  links::open_resolved_remote_link(app, dir / "notes.txt", {});
  ASSERT_EQ(app.pending.size(), 1u);
  // The worker's result is taken up only by poll_pending, so the wait has to keep calling it.
  ASSERT_TRUE(open_support::eventually([&] {
    qo::poll_pending(app);
    return app.pending.empty();
  }));
  EXPECT_TRUE(toast(app).starts_with("Couldn't follow linked PDF: ")) << toast(app);
}

}  // namespace QUARN_TEST_FILE
