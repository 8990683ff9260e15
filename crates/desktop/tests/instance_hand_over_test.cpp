/*
 * Drives the single-instance machinery from socket names up to whole elections, using real Unix
 * sockets in temporary folders. A launch calls elect and ends as Listening, HandedOver or Neither;
 * the listener's thread puts the files of later launches into an Inbox, and the window's poll
 * function takes them out in batches. The Listener tests start serve directly on a raw socket,
 * while the Election tests go through elect. Several tests change owners or run a child as another
 * user, so they need root. Log lines are part of what is checked, since a refused peer gets no
 * answer that says why.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "instance_support.hpp"
#include "quarn_desktop/instance/election.hpp"
#include "quarn_desktop/instance/inbox.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using namespace quarn_desktop::instance;
using instance_test::LogRecorder;
using instance_test::send_request;
using instance_test::TempDir;

const std::vector<std::string> kOneFile{"/d/a.pdf"};

// Uses lstat, so a symbolic link reports its own mode and not that of what it points to. The
// result includes the file type bits, which callers mask off with 0777.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode;
}

// ---- names ----

struct NameCase {
  std::optional<std::uint32_t> session;
  std::optional<std::string_view> session_name;
  bool portable;
  std::string_view expected;
};

// A session number wins over a name, as 7 does over "ignored". From a name only ASCII letters,
// digits and '-' survive here, so "Console #1/é-x" becomes "Console1-x", and the 36-character name
// is cut to 32: 26 letters plus "012345". When nothing survives, as with "!!", the name is the
// plain one without a session part.
TEST(InstanceNames, SessionNumberThenNameThenPlain) {
  const NameCase cases[] = {
      {7, "ignored", false, "instance-s7.sock"},
      {1, std::nullopt, true, "portable-instance-s1.sock"},
      {std::nullopt, "c2", false, "instance-c2.sock"},
      {std::nullopt, "Console #1/é-x", false, "instance-Console1-x.sock"},
      {std::nullopt, "abcdefghijklmnopqrstuvwxyz0123456789", false,
       "instance-abcdefghijklmnopqrstuvwxyz012345.sock"},
      {std::nullopt, "!!", false, "instance.sock"},
      {std::nullopt, std::nullopt, true, "portable-instance.sock"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(socket_name(c.session, c.session_name, c.portable), c.expected);
  }
  EXPECT_EQ(lock_path("/run/q/instance-s1.sock"), fs::path("/run/q/instance-s1.lock"));
}

// ---- the listener ----

class Listener : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reachable for the foreign peer: the folder and socket are open to all,
    // so only the peer check stands between it and the inbox.
    ::chmod(dir_.path().c_str(), 0755);
    path_ = dir_.path() / "l.sock";
    int fd = instance_test::listen_raw(path_);
    ASSERT_GE(fd, 0);
    ::chmod(path_.c_str(), 0777);
    // Set before serve starts the thread, so no request can arrive while the inbox still lacks its
    // waker.
    inbox_->set_waker([this] { ++wakes_; });
    thread_ = serve(UniqueFd(fd), inbox_, ListenerOptions{std::chrono::milliseconds(2000)});
  }

  // Members are destroyed in reverse order, so thread_ must stay last: its destructor requests a
  // stop and joins while the inbox, the counter captured by the waker, the folder and the log
  // recorder still exist.
  LogRecorder log_;
  TempDir dir_;
  fs::path path_;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  std::atomic<int> wakes_{0};
  std::jthread thread_;
};

TEST_F(Listener, OpenRequestIsQueuedInOrderAndConfirmed) {
  EXPECT_EQ(send_request(path_, "{\"open\":[\"/d/b.pdf\",\"/d/a.pdf\"]}\n"), "ok\n");
  // Blanks around the object and a CRLF line end are accepted; compare the "trailing" case in the
  // next test, where other text after the object is refused.
  EXPECT_EQ(send_request(path_, "  {\"open\":[\"/d/c.pdf\"]} \r\n"), "ok\n");
  EXPECT_EQ(inbox_->take(), (std::vector<std::string>{"/d/b.pdf", "/d/a.pdf", "/d/c.pdf"}));
  // Wakes count requests, not files: three files came in two requests. The counter is read right
  // after the second answer, so the waker has to run before "ok" is sent.
  EXPECT_EQ(wakes_.load(), 2);
  EXPECT_TRUE(inbox_->take().empty());
}

TEST_F(Listener, MalformedRequestsOpenNothingAndServingGoesOn) {
  const std::string bad[] = {
      "{\"open\":[]}\n",
      "{\"open\":[\"/a.pdf\",\"\"]}\n",
      "{\"open\":\"/a.pdf\"}\n",
      "{\"open\":[\"/a.pdf\"\n",
      "{\"open\":[\"/a.pdf\"]} trailing\n",
      "{\"open\":[\"a.pdf\"]}\n",              // relative: would resolve against our folder
      "{\"open\":[\"/a.pdf\\u0000.txt\"]}\n",  // NUL would cut the name short
      "[\"/a.pdf\"]\n",
      "{\"open\":[\"/a.pdf\"],\"n\":1e99999}\n",  // the reader throws out_of_range, not a parse error
  };
  for (const auto& request : bad) {
    // An empty answer means that the connection was closed without a reply; a failed connection
    // would give "<no connection>" and fail the check.
    EXPECT_EQ(send_request(path_, request), "") << request;
  }
  EXPECT_TRUE(inbox_->take().empty());
  EXPECT_EQ(wakes_.load(), 0);
  // A refusal is logged after its connection closes; the next answered
  // request shows it was.
  EXPECT_EQ(send_request(path_, "{\"open\":[\"/ok.pdf\"]}\n"), "ok\n");
  // Only the good request's file is here, so none of the refused ones left a path behind, not even
  // the list whose first entry was valid.
  EXPECT_EQ(inbox_->take(), std::vector<std::string>{"/ok.pdf"});
  EXPECT_TRUE(log_.contains("single instance: a launch's request failed (not an open request)"))
      << log_.all();
  EXPECT_TRUE(log_.contains("single instance: a launch's request failed (parse error")) << log_.all();
  EXPECT_TRUE(log_.contains("single instance: a launch's request failed (number overflow parsing '1e99999')"))
      << log_.all();
}

TEST_F(Listener, AProbeThatSendsNothingIsNoFailedRequest) {
  // send_request connects, sends zero bytes and shuts down its writing side, so the listener sees
  // end of input before any request.
  EXPECT_EQ(send_request(path_, ""), "");
  EXPECT_FALSE(log_.contains("a launch's request failed")) << log_.all();
  EXPECT_TRUE(inbox_->take().empty());
  EXPECT_EQ(send_request(path_, "{\"open\":[\"/ok.pdf\"]}\n"), "ok\n");
  EXPECT_EQ(inbox_->take(), std::vector<std::string>{"/ok.pdf"});
}

TEST_F(Listener, PeerOfAnotherUserIsRefused) {
  const std::string request = "{\"open\":[\"/etc/shadow\"]}\n";
  const fs::path path = path_;
  // The request and path are built before the fork, and the child's result travels back as its
  // exit status: 0 when the connection ended without an answer. MSG_NOSIGNAL keeps a send to an
  // already closed connection from killing the child with SIGPIPE, which would turn the status
  // into -1.
  int status = instance_test::as_nobody([&] {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = instance_test::address_of(path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 2;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[8];
    return ::recv(fd, buffer, sizeof buffer, 0) > 0 ? 1 : 0;
  });
  ASSERT_EQ(status, 0) << "1: answered, 2: could not connect, 100: could not become nobody";
  // The listener closes the refused connection before it logs why, and
  // serves one connection at a time: once this user's request is answered,
  // the refusal has been logged.
  EXPECT_EQ(send_request(path_, "{\"open\":[\"/mine.pdf\"]}\n"), "ok\n");
  EXPECT_EQ(inbox_->take(), std::vector<std::string>{"/mine.pdf"});
  EXPECT_TRUE(log_.contains("(the connecting process runs as another user)")) << log_.all();
}

// ---- the poll function ----

struct FakeWindow : WindowRequests {
  // Counters rather than flags, so a test can tell one focus per batch from one per push.
  std::atomic<int> repaints{0}, focuses{0}, attentions{0};
  void request_repaint() override { ++repaints; }
  void restore_and_focus() override { ++focuses; }
  void request_attention() override { ++attentions; }
};

TEST(InstancePoll, BatchesWakeAndFocusTheWindow) {
  for (bool attention : {false, true}) {
    auto inbox = std::make_shared<Inbox>();
    // An empty thread means no listener runs; the test pushes into the inbox itself and so
    // controls exactly what is waiting at each poll.
    Server server(inbox, std::jthread());
    auto window = std::make_shared<FakeWindow>();
    PollFn poll = Server::connect(server, window, attention);
    // With nothing queued the poll gives nullopt, not an empty list, and leaves the focus alone,
    // so a routine poll can't pull the window to the front.
    EXPECT_EQ(poll(), std::nullopt);
    EXPECT_EQ(window->focuses.load(), 0);
    inbox->push({"/a.pdf", "/b.pdf"});
    inbox->push({"/c.pdf"});
    EXPECT_EQ(window->repaints.load(), 2);
    // Two pushes asked for two repaints, but a single poll collects all three files in push order
    // and focuses the window once. The poll after it finds nothing, so a batch is delivered only
    // once.
    EXPECT_EQ(poll(), (std::vector<std::string>{"/a.pdf", "/b.pdf", "/c.pdf"}));
    EXPECT_EQ(window->focuses.load(), 1);
    EXPECT_EQ(window->attentions.load(), attention ? 1 : 0);
    EXPECT_EQ(poll(), std::nullopt);
  }
}

// ---- the election ----

class Election : public ::testing::Test {
 protected:
  // The timeout is a parameter so that a test with a peer that never answers can wait 200 ms
  // instead of two seconds.
  ElectionOptions options(std::chrono::milliseconds io = std::chrono::milliseconds(2000)) const {
    ElectionOptions o;
    o.folder = folder_;
    o.socket_name = "instance-s1.sock";
    o.listener.io_timeout = io;
    return o;
  }
  fs::path socket() const { return folder_ / "instance-s1.sock"; }

  LogRecorder log_;
  TempDir dir_;
  // Declared after dir_ because its initializer reads dir_.path(). Neither "data" nor "quarn"
  // exists at first, so a test that needs the folder beforehand creates it itself.
  fs::path folder_ = dir_.path() / "data" / "quarn";
};

TEST_F(Election, FirstListensLaterPlainLaunchHandsOverOtherLaunchOpensItsOwn) {
  const std::vector<std::string> first{"/d/a.pdf"};
  // The outcome owns the server and must stay alive through the later launches, which need a
  // listener to reach.
  Outcome one = elect(options(), first, true);
  ASSERT_TRUE(std::holds_alternative<Listening>(one)) << log_.all();
  EXPECT_EQ(mode_of(folder_) & 0777, 0700u);
  auto& server = std::get<Listening>(one).server;

  const std::vector<std::string> second{"/d/b.pdf", "/d/c d.pdf"};
  EXPECT_TRUE(std::holds_alternative<HandedOver>(elect(options(), second, true))) << log_.all();
  // This launch has no files and passes false, so it opens its own window although a listener is
  // running.
  EXPECT_TRUE(std::holds_alternative<Neither>(elect(options(), {}, false)));
  // Only the second launch's files are queued; the first launch's own file never passes through
  // its inbox.
  EXPECT_EQ(server.inbox()->take(), second);
  EXPECT_TRUE(fs::exists(lock_path(socket())));
}

TEST_F(Election, OpenFolderOfOursIsClosedAndForeignOrLinkedFolderRefused) {
  fs::create_directories(folder_);
  ::chmod(folder_.c_str(), 0755);
  {
    // The inner scope ends the outcome, and its server with it, before the folder is removed for
    // the next case.
    Outcome o = elect(options(), {}, false);
    EXPECT_TRUE(std::holds_alternative<Listening>(o));
    EXPECT_EQ(mode_of(folder_) & 0777, 0700u);
  }
  fs::remove_all(folder_);

  fs::create_directories(folder_);
  ASSERT_EQ(::chown(folder_.c_str(), instance_test::nobody_uid(), instance_test::nobody_gid()), 0);
  EXPECT_TRUE(std::holds_alternative<Neither>(elect(options(), {}, false)));
  EXPECT_TRUE(log_.contains("can't use the folder " + folder_.string() + " (it belongs to another user)"))
      << log_.all();
  // Refusal has to come before anything is created: no socket may appear in a folder that belongs
  // to someone else.
  EXPECT_FALSE(fs::exists(socket()));
  fs::remove_all(folder_);

  const fs::path real = dir_.path() / "real";
  fs::create_directories(real);
  ::chmod(real.c_str(), 0700);
  // The link's target is a folder of ours with mode 0700, so the link is the only ground for
  // refusal; the target must also stay empty.
  fs::create_directory_symlink(real, folder_);
  EXPECT_TRUE(std::holds_alternative<Neither>(elect(options(), {}, false)));
  EXPECT_TRUE(log_.contains("(it is a symbolic link)")) << log_.all();
  EXPECT_TRUE(fs::is_empty(real));
}

TEST_F(Election, StaleSocketOfOursIsReplaced) {
  fs::create_directories(folder_);
  int fd = instance_test::listen_raw(socket());
  ASSERT_GE(fd, 0);
  ::close(fd);  // the instance ended and left its socket behind
  Outcome o = elect(options(), {}, false);
  ASSERT_TRUE(std::holds_alternative<Listening>(o)) << log_.all();
  // A Listening outcome alone wouldn't show that the path leads to the new socket; an answered
  // request does, since nobody accepts on the old one.
  EXPECT_EQ(send_request(socket(), "{\"open\":[\"/x.pdf\"]}\n"), "ok\n");
}

TEST_F(Election, WhatIsNotOurSocketIsNeverRemoved) {
  fs::create_directories(folder_);
  {
    std::ofstream(socket()) << "keep";
    EXPECT_TRUE(std::holds_alternative<Neither>(elect(options(), kOneFile, true)));
    EXPECT_TRUE(
        log_.contains("single instance off: can't clear " + socket().string() + " (it is not a socket)"))
        << log_.all();
    EXPECT_TRUE(fs::is_regular_file(socket()));
    // Clears the path, as binding the socket of the second case would fail while the regular file
    // stands there.
    fs::remove(socket());
  }
  {
    int fd = instance_test::listen_raw(socket());
    ASSERT_GE(fd, 0);
    ::close(fd);
    // With its listener closed this socket is as stale as the one in the test before; only the
    // owner differs, and that is enough to keep it.
    ASSERT_EQ(::lchown(socket().c_str(), instance_test::nobody_uid(), instance_test::nobody_gid()), 0);
    EXPECT_TRUE(std::holds_alternative<Neither>(elect(options(), kOneFile, true)));
    EXPECT_TRUE(log_.contains("(it belongs to another user)")) << log_.all();
    EXPECT_TRUE(fs::is_socket(socket()));
  }
}

TEST_F(Election, ListenerOfAnotherUserGetsNoFiles) {
  // The foreign listener needs a folder it can write; the election closes it
  // to 0700 again, but the listener is already bound.
  fs::create_directories(folder_);
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod((dir_.path() / "data").c_str(), 0755);
  ::chmod(folder_.c_str(), 0777);
  // The child writes to `ready` once it has tried to bind, and blocks on `done` until the election
  // is over. Without the first pipe the election could run before the foreign socket exists and
  // simply become the listener.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const fs::path path = socket();
  // as_nobody waits for its child to exit, so it runs on a thread of its own while this one holds
  // the election.
  std::thread child([&] {
    int status = instance_test::as_nobody([&] {
      int fd = instance_test::listen_raw(path);
      char c = fd >= 0 ? 'y' : 'n';
      ::write(ready[1], &c, 1);
      ::read(done[0], &c, 1);  // keep listening until the parent is through
      return 0;
    });
    EXPECT_EQ(status, 0);
  });
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  EXPECT_TRUE(std::holds_alternative<Neither>(elect(options(), kOneFile, true)));
  EXPECT_TRUE(
      log_.contains("couldn't hand the files to the running quarn (the listening process runs as another "
                    "user); opening a new window"))
      << log_.all();
  // The foreign socket is left standing: the launch opens its own window instead of taking the
  // path over.
  EXPECT_TRUE(fs::is_socket(path));
  ::write(done[1], &c, 1);
  child.join();
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST_F(Election, SilentListenerMakesTheLaunchOpenItsOwnWindow) {
  fs::create_directories(folder_);
  // The kernel completes the connection from the listen backlog, so connecting succeeds and only
  // the 200 ms timeout ends the wait for a confirmation.
  int fd = instance_test::listen_raw(socket());  // accepts in the kernel, never answers
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(
      std::holds_alternative<Neither>(elect(options(std::chrono::milliseconds(200)), kOneFile, true)));
  EXPECT_TRUE(log_.contains("(the running quarn didn't confirm); opening a new window")) << log_.all();
  ::close(fd);
}

TEST_F(Election, SimultaneousLaunchesEndInOneListener) {
  const std::vector<std::string> a{"/a.pdf"}, b{"/b.pdf"};
  auto run = [&](const std::vector<std::string>& files) { return elect(options(), files, true); };
  auto fa = std::async(std::launch::async, run, a);
  auto fb = std::async(std::launch::async, run, b);
  Outcome oa = fa.get(), ob = fb.get();
  // Either launch may win, so the roles are worked out afterwards. Two listeners would fail the
  // HandedOver check and none would fail the Listening check. If a listens, its inbox must hold
  // b's file, and the other way round.
  const bool a_listens = std::holds_alternative<Listening>(oa);
  Outcome& listener = a_listens ? oa : ob;
  Outcome& other = a_listens ? ob : oa;
  ASSERT_TRUE(std::holds_alternative<Listening>(listener)) << log_.all();
  ASSERT_TRUE(std::holds_alternative<HandedOver>(other)) << log_.all();
  EXPECT_EQ(std::get<Listening>(listener).server.inbox()->take(), a_listens ? b : a);
}

TEST_F(Election, NoFolderMeansNoSingleInstance) {
  ElectionOptions o = options();
  o.folder.clear();
  EXPECT_TRUE(std::holds_alternative<Neither>(elect(o, kOneFile, true)));
  // With "data" as a regular file, the folder "data/quarn" can't be created beneath it; the launch
  // still goes on with its own window.
  std::ofstream(dir_.path() / "data") << "a file where the folder should be";
  EXPECT_TRUE(std::holds_alternative<Neither>(elect(options(), kOneFile, true)));
  EXPECT_TRUE(log_.contains("single instance off: can't use the folder")) << log_.all();
}

}  // namespace

}  // namespace QUARN_TEST_FILE
