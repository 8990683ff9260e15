/*
 * Checks a background worker that turns queued inputs into opened documents or failure messages.
 * Each job carries the sending end of its own reply channel, and the tests poll the receiving end,
 * so preparation runs on the worker's thread while the assertions run on the test's. Where order
 * matters, a gate in the prepare step holds the worker, and the test waits for the gate's entry
 * count before it looks at the queue. The last two tests follow a prepared document further, into
 * its render pool and then into a view's cache.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "open_support.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/open/open_worker.hpp"
#include "quarn_testkit/render.hpp"
#include "weft_ui/tk/context.hpp"

namespace QUARN_TEST_FILE {

namespace ow = quarn_desktop::open::open_worker;
using open_support::eventually;
using open_support::Gate;

namespace {

// The sender moves into the job, so it lives only as long as the job does. The tests depend on
// this: a job destroyed unanswered shows up as a closed receiver.
ow::Job job_for(ow::Input input, std::string name, ow::Sender reply, std::uint64_t id) {
  return ow::Job{{}, std::move(reply), std::move(name), std::nullopt, std::move(input), id};
}

// Takes the vector by value and moves it into shared, read-only contents, so the input owns its
// bytes and the caller keeps nothing alive.
ow::Input bytes_input(std::vector<std::uint8_t> bytes) {
  return ow::Input{ow::Input::Bytes{std::make_shared<const quarn_cos::Contents>(std::move(bytes))}};
}

// The received message is kept in m inside the polling lambda, since a second try_recv would not
// return the same message. With 4000 polls of 2 ms the wait lasts at least 8 seconds before it
// gives up and returns an empty optional, so callers assert on the result before using it.
std::optional<ow::ResultMessage> wait_result(ow::Receiver& r) {
  std::optional<ow::ResultMessage> m;
  eventually([&] {
    m = r.try_recv();
    return m.has_value();
  });
  return m;
}

}  // namespace

// The gate starts with no permits, so the worker takes job 1 and stays in it while the queue
// behind it fills.
TEST(OpenWorker, SixteenWaitAtMostAndTheNextIsAcceptedOnceOneIsTaken) {
  auto gate = std::make_shared<Gate>();
  auto worker = ow::OpenWorker::start(Gate::prepare(gate));
  ASSERT_TRUE(worker) << worker.error();
  std::vector<ow::Receiver> receivers;
  // The receiver is stored before the job is submitted, so refused jobs have an entry too and the
  // index follows the order of submission: job 18 is at index 17, job 20 at index 19.
  auto submit = [&](std::uint64_t id) {
    auto [tx, rx] = ow::reply_channel();
    receivers.push_back(std::move(rx));
    return worker->submit(job_for(bytes_input(open_support::pdf_bytes()), "a.pdf", std::move(tx), id));
  };
  ASSERT_TRUE(submit(1));
  // Without this wait job 1 could still be in the queue, jobs 1 to 16 would fill it, and job 17
  // would be refused.
  ASSERT_TRUE(eventually([&] { return gate->entered == 1; }));  // job 1 is being prepared
  for (std::uint64_t id = 2; id <= 17; ++id) ASSERT_TRUE(submit(id)) << id;
  EXPECT_EQ(worker->waiting(), 16u);
  auto refused = submit(18);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "too many documents are waiting to open");
  EXPECT_TRUE(receivers.back().is_closed());  // the refused job's channel went with it

  // One permit finishes job 1 and the worker moves on to job 2. That leaves jobs 3 to 17 waiting,
  // fifteen in all, so 19 takes the sixteenth place and 20 is refused.
  gate->release();
  ASSERT_TRUE(eventually([&] { return gate->entered == 2; }));
  EXPECT_TRUE(submit(19));
  EXPECT_FALSE(submit(20));
  // Seventeen accepted jobs still need a permit, 2 to 17 and 19, so a hundred are enough that none
  // is held again.
  gate->release(100);
  auto first = wait_result(receivers[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 1u);
  // Three layers are checked in turn: the message is of the Prepared kind, it carries an outcome,
  // and the outcome is a document and not an error.
  auto* prepared = std::get_if<ow::ResultMessage::Prepared>(&first->kind);
  ASSERT_TRUE(prepared && prepared->outcome && prepared->outcome->has_value());
  // Every accepted job answers before the test ends: a worker still
  // preparing a document while the process exits would crash it.
  for (std::size_t i = 1; i < receivers.size(); ++i) {
    // The refused jobs 18 and 20 get no message, and waiting on their closed channels would use up
    // the whole polling bound.
    if (!receivers[i].is_closed()) {
      EXPECT_TRUE(wait_result(receivers[i])) << i;
    }
  }
}

TEST(OpenWorker, EachInputKindComesBackAsItsResult) {
  quarn_testkit::render::TempDir dir("open_worker_kinds");
  std::ofstream(dir / "notes.TXT") << "plain words\n";
  auto repaint = std::make_shared<open_support::Repaints>();
  // Counts prepare runs so that only the first one throws. The case that expects the "boom" text
  // must therefore stay first in the list.
  int calls = 0;
  auto worker = ow::OpenWorker::start([&](const auto& s, std::string n, std::optional<std::string> p, auto b) {
    if (++calls == 1) throw std::runtime_error("boom");
    return quarn_engine::session::Session::prepare_open_unguarded(s, std::move(n), std::move(p), std::move(b));
  });
  ASSERT_TRUE(worker);
  // Set before any job is submitted, so that the repaint count at the end covers every answer.
  worker->set_context(repaint);

  struct Case {
    ow::Input input;
    std::string name;
    std::function<void(ow::ResultMessage&)> check;
  };
  // Gives the error text of a failed open. Anything else records a test failure and yields an
  // empty string, so the caller's comparison fails without an absent error being read.
  auto open_error = [](const ow::ResultMessage& m) {
    auto* p = std::get_if<ow::ResultMessage::Prepared>(&m.kind);
    EXPECT_TRUE(p && p->outcome && !p->outcome->has_value());
    return p && p->outcome && !*p->outcome ? p->outcome->error().message() : std::string();
  };
  std::vector<Case> cases;
  // The first prepare throws: the open error says so and the worker goes on.
  cases.push_back({bytes_input(open_support::pdf_bytes()), "a.pdf", [&](ow::ResultMessage& m) {
                     EXPECT_EQ(open_error(m), "the file is not a readable PDF: reading it failed unexpectedly (boom)");
                   }});
  // The file was never created. The text is the bare system message, with neither path nor prefix.
  cases.push_back({ow::Input{ow::Input::File{dir / "gone.pdf"}}, "gone.pdf", [](ow::ResultMessage& m) {
                     auto* r = std::get_if<ow::ResultMessage::ReadFailed>(&m.kind);
                     ASSERT_TRUE(r);
                     EXPECT_EQ(r->text, "No such file or directory");
                   }});
  // A text file is not prepared as a PDF but handed back for conversion, even with its ending in
  // capitals. "plain words" and the newline make 12 bytes.
  cases.push_back({ow::Input{ow::Input::File{dir / "notes.TXT"}}, "notes.TXT", [](ow::ResultMessage& m) {
                     auto* c = std::get_if<ow::ResultMessage::Convert>(&m.kind);
                     ASSERT_TRUE(c);
                     EXPECT_EQ(c->bytes->size(), 12u);
                   }});
  // Bytes that are no PDF still come back as a Prepared message, with the failure inside its
  // outcome.
  cases.push_back({bytes_input({'z', 'z', 'z'}), "mystery.bin", [&](ow::ResultMessage& m) {
                     EXPECT_TRUE(open_error(m).starts_with("the file is not a readable PDF"));
                   }});
  cases.push_back({ow::Input{ow::Input::LinkedDocument{dir / "other.txt"}}, "other.txt", [](ow::ResultMessage& m) {
                     EXPECT_TRUE(std::holds_alternative<ow::ResultMessage::LinkFailed>(m.kind));
                   }});
  // The store looks in the test's own directory, where nothing has been saved under the key "k".
  cases.push_back({ow::Input{ow::Input::Recovery{quarn_desktop::persist::recovery::RecoveryStore(dir.path()), "k"}},
                   "k", [](ow::ResultMessage& m) {
                     EXPECT_TRUE(std::holds_alternative<ow::ResultMessage::RecoveryFailed>(m.kind));
                   }});
  // A good document comes last, which shows that the worker survived the throw and the failures
  // before it.
  cases.push_back({bytes_input(open_support::pdf_bytes(3)), "b.pdf", [](ow::ResultMessage& m) {
                     auto* p = std::get_if<ow::ResultMessage::Prepared>(&m.kind);
                     ASSERT_TRUE(p && p->outcome && p->outcome->has_value());
                     EXPECT_EQ((*p->outcome)->document.info().pages.size(), 3u);
                     EXPECT_EQ(p->bytes, (*p->outcome)->document.current_bytes());
                   }});

  std::vector<ow::Receiver> receivers;
  // Seven jobs cannot fill the sixteen waiting places, so each submit must succeed. The input is
  // moved out of its case, but the name is copied because the checking loop below still uses it.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto [tx, rx] = ow::reply_channel();
    receivers.push_back(std::move(rx));
    ASSERT_TRUE(worker->submit(job_for(std::move(cases[i].input), cases[i].name, std::move(tx), i + 1)));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto m = wait_result(receivers[i]);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, i + 1);
    cases[i].check(*m);
  }
  // Polled because a message can be received before its repaint request has been counted. The
  // equality asks for one request per job, failed ones included.
  EXPECT_TRUE(eventually([&] { return repaint->count == static_cast<int>(cases.size()); }));
}

TEST(OpenWorker, DroppingTheHandleStartsNoQueuedJob) {
  auto gate = std::make_shared<Gate>();
  std::vector<ow::Receiver> receivers;
  {
    auto worker = ow::OpenWorker::start(Gate::prepare(gate));
    ASSERT_TRUE(worker);
    for (std::uint64_t id = 1; id <= 3; ++id) {
      auto [tx, rx] = ow::reply_channel();
      receivers.push_back(std::move(rx));
      ASSERT_TRUE(worker->submit(job_for(bytes_input(open_support::pdf_bytes()), "a.pdf", std::move(tx), id)));
    }
    // Job 1 must have left the queue before the handle goes, or its channel would close along with
    // those of jobs 2 and 3.
    ASSERT_TRUE(eventually([&] { return gate->entered == 1; }));
  }
  // The waiting jobs' channels close without a message.
  EXPECT_TRUE(receivers[1].is_closed());
  // Read at once, without polling: the queued jobs must be gone by the time the handle's
  // destruction returns.
  EXPECT_TRUE(receivers[2].is_closed());
  // The permits come only after the handle is gone, so its destructor must not wait for the job in
  // progress. If it did, the test would hang at the closing brace above.
  gate->release(10);
  // The job in progress still runs to its end and answers.
  EXPECT_TRUE(wait_result(receivers[0]));
}

// The render pool of a freshly opened document starts on its first page at
// once (its reading of the file then overlaps the window's start-up): the
// first page's text comes out of the pool before the view has asked for
// anything. An empty document asks for nothing.
TEST(OpenWorker, APreparedDocumentsPoolIsAlreadyAtItsFirstPage) {
  quarn_testkit::PdfBuilder builder;
  // The two pages hold different words, so text taken from the wrong page would show in the
  // comparison below.
  builder.add_font("F1");
  builder.add_page("BT /F1 24 Tf 72 700 Td (alpha) Tj ET");
  builder.add_page("BT /F1 24 Tf 72 700 Td (beta) Tj ET");
  auto worker = ow::OpenWorker::start({});
  ASSERT_TRUE(worker) << worker.error();
  auto [tx, rx] = ow::reply_channel();
  ASSERT_TRUE(worker->submit(job_for(bytes_input(builder.build()), "two.pdf", std::move(tx), 1)));
  auto message = wait_result(rx);
  ASSERT_TRUE(message);
  auto* prepared = std::get_if<ow::ResultMessage::Prepared>(&message->kind);
  ASSERT_TRUE(prepared && prepared->outcome && prepared->outcome->has_value());
  // The pool belongs to the document inside the message, so the message must outlive this
  // reference.
  auto& pool = (*prepared->outcome)->document.render_pool();
  std::optional<quarn_render::raster::RenderedPage> first;
  ASSERT_TRUE(eventually([&] {
    first = pool.try_recv();
    return first.has_value();
  }));
  EXPECT_EQ(first->request.page, 0u);
  EXPECT_EQ(first->request.kind, quarn_render::raster::RequestKind::Text);
  EXPECT_FALSE(first->error) << *first->error;
  ASSERT_TRUE(first->text);
  EXPECT_EQ(first->text->plain_text(), "alpha");
  EXPECT_FALSE(pool.try_recv());  // nothing else was asked for
}

// The text the worker asked for is the one a view of the document asks for
// when its first page is on screen: the view's cache takes the pool's answer
// as its own and holds the page's text, with nothing asked again.
TEST(OpenWorker, TheFirstPagesTextIsTheOneTheViewAsksFor) {
  namespace cache = quarn_desktop::canvas::cache;
  quarn_testkit::PdfBuilder builder;
  builder.add_font("F1");
  builder.add_page("BT /F1 24 Tf 72 700 Td (alpha) Tj ET");
  auto worker = ow::OpenWorker::start({});
  ASSERT_TRUE(worker) << worker.error();
  auto [tx, rx] = ow::reply_channel();
  ASSERT_TRUE(worker->submit(job_for(bytes_input(builder.build()), "one.pdf", std::move(tx), 1)));
  auto message = wait_result(rx);
  ASSERT_TRUE(message);
  auto* prepared = std::get_if<ow::ResultMessage::Prepared>(&message->kind);
  ASSERT_TRUE(prepared && prepared->outcome && prepared->outcome->has_value());
  auto& document = (*prepared->outcome)->document;
  std::optional<quarn_render::raster::RenderedPage> first;
  ASSERT_TRUE(eventually([&] {
    first = document.render_pool().try_recv();
    return first.has_value();
  }));

  cache::RenderCache view;
  const cache::ViewFacts facts{.page_count = 1};
  cache::plan_renders(view, facts, document.info().pages, cache::PlanFrame{.on_screen = {0}});
  ASSERT_EQ(view.planned.size(), 1u);
  // Stands in for sending the plan: the view now believes it has asked for this page, although the
  // request that the pool answered came from the worker.
  view.sent_queue = view.planned;
  weft_ui::tk::Context ctx;
  cache::receive_result(view, facts, ctx, std::move(*first), "one");
  ASSERT_TRUE(view.page_text.contains(0));
  EXPECT_EQ(view.page_text.at(0)->plain_text(), "alpha");
  EXPECT_FALSE(cache::needs_text(view, 0));
}

}  // namespace QUARN_TEST_FILE
