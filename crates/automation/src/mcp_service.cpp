// The server's concurrent front: which calls may run together, the workers
// that run them, the time limit and cancellation, and the one writer.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "quarn_automation/call_control.hpp"
#include "quarn_automation/error.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/mcp.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_automation::mcp {

namespace {

// Tools that take one document but open or close documents, or reach other
// documents than that one: they change or read the set of open documents,
// so they run alone like the tools without a document. A new tool of that
// kind belongs here (one with an "open" or "to_doc" argument is found from
// its schema).
constexpr std::string_view kWholeSession[] = {"doc_close", "doc_open_revision", "comments_summarize",
                                              "link_open", "command_run",       "command_batch",
                                              "doc_batch", "page_extract",      "content_copy"};

// The document a tool call works on alone, or none when it works on the
// whole session.
std::optional<std::uint64_t> document_of(std::string_view name, const Json& args) {
  const tools::ToolDef* def = tools::find(name);
  if (!def || !dispatch::available(name)) return std::nullopt;
  if (std::find(std::begin(kWholeSession), std::end(kWholeSession), name) != std::end(kWholeSession))
    return std::nullopt;
  auto props = def->input_schema.find("properties");
  if (props == def->input_schema.end() || !props->is_object() || !props->contains("doc") ||
      props->contains("open") || props->contains("to_doc"))
    return std::nullopt;
  if (!args.is_object()) return std::nullopt;
  auto doc = args.find("doc");
  if (doc == args.end() || !doc->is_number_unsigned()) return std::nullopt;
  return doc->get<std::uint64_t>();
}

bool no_arguments(const Json& args) {
  return args.is_null() || (args.is_object() && args.empty());
}

// How long a worker that finished a call looks for the next before it
// sleeps.
constexpr auto kLookForWork = std::chrono::microseconds(50);

std::string seconds_text(std::chrono::milliseconds limit) {
  return quarn_platform::numbers::format_shortest(static_cast<double>(limit.count()) / 1000.0);
}

}  // namespace

class McpServer::Service {
 public:
  Service(McpServer& server, Writer write, ServeOptions options)
      : server_(server), writer_(std::move(write)), options_(options) {
    for (const auto& d : server_.automation.session.documents) summaries_[d.id().value] = json::summary(d);
  }

  ~Service() { finish(); }

  void accept(std::string_view line);
  void finish();
  bool failed() const { return write_failed_.load(); }

 private:
  // What a call may run beside: calls on different documents run together;
  // a listing (doc_list, resources/list) reads only the summaries published
  // after each call, so it waits only for calls on the whole session.
  enum class Lane : std::uint8_t { Document, Session, Listing };

  struct Call {
    Json id;
    Json request;
    Lane lane = Lane::Session;
    std::uint64_t doc = 0;
    bool tool = false;    // a tools/call: its failures are error results
    std::string what;     // the tool or method, for the time-limit sentence
    std::string listing;  // for Lane::Listing: "doc_list" or "resources/list"
    // Told to stop: cancelled, or past its time limit. The call's work
    // holds it (and the record of the files it makes) through pointers that
    // share the call's own ownership: no allocation of their own.
    std::atomic<bool> stop{false};
    call_control::Outputs outputs;
    bool started = false;
    // Cancelled, or answered at its time limit: whatever the work still
    // gives is dropped.
    bool answered = false;
    // The time limit runs from when the call came, so the time it waits
    // behind other calls counts against its own limit.
    std::chrono::steady_clock::time_point deadline;
  };
  using CallPtr = std::shared_ptr<Call>;

  static bool conflict(const Call& later, const Call& earlier) {
    if (later.lane == Lane::Session || earlier.lane == Lane::Session) return true;
    if (later.lane == Lane::Listing || earlier.lane == Lane::Listing) return false;
    return later.doc == earlier.doc;
  }

  void write(const Json& reply) {
    const std::string line = json::compact(reply);
    std::lock_guard lock(write_mutex_);
    if (write_failed_.load()) return;
    if (!writer_(line)) write_failed_ = true;
  }

  Json failure_reply(const Call& call, const std::string& sentence) const {
    if (!call.tool) return error(call.id, -32603, sentence);
    return Json{{"id", call.id}, {"jsonrpc", "2.0"}, {"result", tool_error(sentence)}};
  }

  Json limit_reply(const Call& call) const {
    return failure_reply(
        call, fmt::format("{} was stopped: it ran past the time limit of {} seconds for one call (--call-time-limit)",
                          call.what, seconds_text(options_.call_time_limit)));
  }

  // A call that no thread could be started for: the process is at its
  // limit of threads or of address space. It fails and the server goes on.
  Json unstarted_reply(const Call& call) const {
    return failure_reply(call, fmt::format("{} could not run: the server could not start a thread for it ({}); "
                                           "try again once other calls have finished",
                                           call.what, spawn_failure_));
  }

  using Replies = std::vector<Json>;
  void write_all(const Replies& replies) {
    for (const auto& reply : replies) write(reply);
  }

  // mutex_, taken without sleeping while the other side holds it for the
  // moment its holds last (a few list and map steps): the reader and a
  // worker meet there once a call, and a sleep and wake-up on each meeting
  // would cost more than the work they guard.
  std::unique_lock<std::mutex> hold() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    for (int spin = 0; !lock.owns_lock() && spin < 256; ++spin) {
      quarn_platform::thread::cpu_pause();
      if (spin % 8 == 7) lock.try_lock();
    }
    if (!lock.owns_lock()) lock.lock();
    return lock;
  }

  // Whether no call is running or waiting and no open document has the id
  // `doc`. Only the reading thread adds calls, so on that thread the answer
  // holds until it queues one.
  bool refused_at_once(std::uint64_t doc) {
    auto lock = hold();
    if (!calls_.empty()) return false;
    const auto& documents = server_.automation.session.documents;
    return std::none_of(documents.begin(), documents.end(),
                        [&](const auto& d) { return d.id().value == doc; });
  }

  void queue(CallPtr call);
  void cancel(const Json& id);
  void cancel_locked(const Json& id);
  // Under mutex_: what may start once `gone` (finished, or cancelled before
  // it began) left the calls: the calls after it that no earlier unfinished
  // call holds back any more.
  void start_after(const Call& gone);
  // Under mutex_: lets `call` run, on a free worker or a new one. When no
  // thread can be started the call waits for a worker that is running;
  // with none at all, fail_stranded answers it.
  void start(const CallPtr& call);
  // Under mutex_: the watchdog, started when a call first may run late; a
  // watchdog that cannot start is tried again with the next call.
  void watch_from(std::chrono::steady_clock::time_point deadline);
  // Under mutex_: with no worker at all, no call let through can run: each
  // fails with the reason, and what it held back is let through (and fails
  // alike while no thread can be had). The replies are for the caller to
  // write once the lock is let go.
  Replies fail_stranded();
  void work();
  void run(const CallPtr& call);
  Json listing_reply(const Call& call);
  void watch(const std::stop_token& stop);

  McpServer& server_;
  Writer writer_;
  ServeOptions options_;

  std::mutex write_mutex_;
  std::atomic<bool> write_failed_{false};

  std::mutex mutex_;
  std::condition_variable ready_changed_;
  // Told when the last unfinished call is gone, for finish().
  std::condition_variable calls_changed_;
  // Told when a call starts that must be stopped before the watchdog would
  // next look: the watchdog sleeps until `watch_until_` otherwise, so a
  // stream of quick calls does not wake it once a call.
  std::condition_variable watch_changed_;
  std::chrono::steady_clock::time_point watch_until_ = std::chrono::steady_clock::time_point::max();
  std::list<CallPtr> calls_;  // unfinished, in the order they came
  std::deque<CallPtr> ready_;
  // Finished calls, let go by the reading thread that made them: what the
  // reader allocated is freed on its own thread, not against it.
  std::vector<CallPtr> done_;
  std::size_t free_workers_ = 0;
  // Workers asleep on ready_changed_: a call let through while none sleeps
  // is found by a worker that is still looking, without a wake-up.
  std::size_t sleeping_workers_ = 0;
  // Why the last thread could not be started, for unstarted_reply.
  std::string spawn_failure_;
  // ready_.size(), read without the lock by a worker looking for work.
  std::atomic<std::size_t> ready_count_{0};
  // stopping_, for the same reader.
  std::atomic<bool> stopping_flag_{false};
  bool stopping_ = false;
  // json::summary of each open document as the last call on it left it.
  std::map<std::uint64_t, Json> summaries_;
  std::vector<std::jthread> workers_;
  std::jthread watchdog_;
};

void McpServer::Service::accept(std::string_view line) {
  auto value = json::parse_strict(line);
  if (!value) {
    write(error(nullptr, -32700, "parse error: " + value.error()));
    return;
  }
  const Json& request = *value;
  if (auto refused = envelope_error(request)) {
    write(*refused);
    return;
  }
  const bool notification = !request.contains("id");
  // A notification may come without a method name; a request has one.
  const auto method_it = request.find("method");
  const std::string_view method = method_it != request.end() && method_it->is_string()
                                      ? std::string_view(method_it->get_ref<const std::string&>())
                                      : std::string_view();
  if (notification) {
    if (method == "notifications/cancelled") {
      auto params = request.find("params");
      if (params != request.end() && params->is_object() && params->contains("requestId"))
        cancel((*params)["requestId"]);
    }
    return;
  }
  // The request is read where it lies and moved into its call at the end:
  // none of it is copied on the way.
  static const Json kNull;
  const auto params_it = request.find("params");
  const Json& params = params_it != request.end() ? *params_it : kNull;
  // What the call is, worked out before it is made: a call answered here
  // makes none.
  Lane lane = Lane::Session;
  std::uint64_t doc = 0;
  bool tool = false;
  std::string what(method), listing;
  if (method == "tools/call" && params.is_object() && params.contains("name") && params["name"].is_string()) {
    std::string name = params["name"].get<std::string>();
    const auto args_it = params.find("arguments");
    std::optional<Json> unwrapped;
    const Json* args = args_it != params.end() ? &*args_it : &kNull;
    // Searching the catalogue touches no document.
    if (server_.compact && name == "tool_search") name.clear();
    if (server_.compact && name == "tool_call") {
      auto inner = unwrap_tool_call(*args);
      if (inner) {
        name = inner->first;
        args = &unwrapped.emplace(std::move(inner->second));
      }
    }
    if (name.empty()) {
      if (auto reply = server_.handle(request)) write(*reply);
      return;
    }
    tool = true;
    what = std::move(name);
    if (auto one = document_of(what, *args)) {
      lane = Lane::Document;
      doc = *one;
    } else if (what == "doc_list" && dispatch::available(what) && no_arguments(*args)) {
      lane = Lane::Listing;
      listing = "doc_list";
    }
  } else if (method == "tools/call") {
    tool = true;
  } else if (method == "resources/list") {
    lane = Lane::Listing;
    listing = method;
  } else if (method == "resources/read") {
    std::string_view uri;
    if (params.is_object() && params.contains("uri") && params["uri"].is_string())
      uri = params["uri"].get_ref<const std::string&>();
    constexpr std::string_view kDoc = "quarn://doc/";
    if (uri.starts_with(kDoc)) {
      std::string_view rest = uri.substr(kDoc.size());
      auto one = quarn_platform::numbers::parse_int<std::uint64_t>(rest.substr(0, rest.find('/')));
      if (one) {
        lane = Lane::Document;
        doc = *one;
      }
    }
  } else {
    // Everything else reads no session state: answered here and now.
    if (auto reply = server_.handle(request)) write(*reply);
    return;
  }
  // A call on a document that is not open can only be refused, at the
  // first step of its tool (finding its document): with no call running or
  // waiting it is answered here, as it would be at once on a worker,
  // without the hand-off.
  if (lane == Lane::Document && refused_at_once(doc)) {
    if (auto reply = server_.handle(request)) write(*reply);
    return;
  }
  auto call = std::make_shared<Call>();
  call->lane = lane;
  call->doc = doc;
  call->tool = tool;
  call->what = std::move(what);
  call->listing = std::move(listing);
  call->id = request["id"];
  call->request = std::move(*value);
  queue(std::move(call));
}

void McpServer::Service::queue(CallPtr call) {
  std::vector<CallPtr> finished;  // freed once the lock is let go
  Replies failed;
  {
    auto lock = hold();
    finished.swap(done_);
    call->deadline = std::chrono::steady_clock::now() + options_.call_time_limit;
    calls_.push_back(call);
    // Only the new call can be let through now; the first earlier call it
    // may not run beside holds it back until that one is gone.
    const bool held = std::any_of(calls_.begin(), std::prev(calls_.end()),
                                  [&](const CallPtr& before) { return conflict(*call, *before); });
    if (!held) start(call);
    // A call held back runs late from the moment it came as well.
    watch_from(call->deadline);
    failed = fail_stranded();
  }
  write_all(failed);
}

void McpServer::Service::cancel(const Json& id) {
  Replies failed;
  {
    auto lock = hold();
    cancel_locked(id);
    failed = fail_stranded();
  }
  write_all(failed);
}

void McpServer::Service::cancel_locked(const Json& id) {
  for (auto it = calls_.begin(); it != calls_.end(); ++it) {
    Call& call = **it;
    if (call.answered || call.id != id) continue;
    call.answered = true;
    call.stop.store(true);
    // One not begun is dropped; one running finishes as soon as its work
    // notices, and gives no reply.
    if (!call.started) {
      const CallPtr gone = *it;
      calls_.erase(it);
      start_after(*gone);
      if (calls_.empty()) calls_changed_.notify_all();
    }
    return;
  }
}

void McpServer::Service::start_after(const Call& gone) {
  // What the calls seen so far hold back: a later call is held by an
  // earlier one on the whole session, a call on the whole session by any
  // earlier call, and a call on a document by an earlier one on it.
  bool any = false;
  std::vector<std::uint64_t> docs;
  for (const CallPtr& ptr : calls_) {
    const Call& call = *ptr;
    bool held = false;
    switch (call.lane) {
      case Lane::Session: held = any; break;
      case Lane::Document: held = std::find(docs.begin(), docs.end(), call.doc) != docs.end(); break;
      case Lane::Listing: break;
    }
    if (!call.started && !held) start(ptr);
    any = true;
    if (call.lane == Lane::Document) docs.push_back(call.doc);
    // Everything past a call on the whole session waits for it; past the
    // first call on the document `gone` was on, the calls `gone` held back
    // are held by that one as well: nothing further changes.
    if (call.lane == Lane::Session) break;
    if (gone.lane == Lane::Document && call.lane == Lane::Document && call.doc == gone.doc) break;
  }
}

void McpServer::Service::start(const CallPtr& call) {
  call->started = true;
  ready_.push_back(call);
  ready_count_.store(ready_.size(), std::memory_order_release);
  // A worker for every call ready to run: none waits for another call's
  // worker to come free, unless no thread can be had.
  bool spawned = false;
  if (ready_.size() > free_workers_) {
    try {
      workers_.push_back(quarn_platform::thread::spawn("quarn-mcp-call", [this] { work(); }));
      ++free_workers_;
      spawned = true;
    } catch (const std::system_error& e) {
      spawn_failure_ = e.code().message();
      quarn_platform::log::warn("quarn_automation::mcp", "could not start a call worker: {}", e.what());
    } catch (const std::bad_alloc&) {
      spawn_failure_ = quarn_platform::exception_text(std::current_exception());
    }
  }
  if (!spawned && sleeping_workers_ > 0) ready_changed_.notify_one();
}

void McpServer::Service::watch_from(std::chrono::steady_clock::time_point deadline) {
  // The watch starts with the first call that can run late: a session
  // whose calls were all answered where they were read needs none.
  if (!watchdog_.joinable()) {
    try {
      watchdog_ =
          quarn_platform::thread::spawn("quarn-mcp-watch", [this](std::stop_token stop) { watch(stop); });
    } catch (const std::system_error& e) {
      quarn_platform::log::warn("quarn_automation::mcp", "could not start the time-limit watch: {}", e.what());
      return;
    }
  }
  if (deadline < watch_until_) {
    watch_until_ = deadline;
    watch_changed_.notify_one();
  }
}

McpServer::Service::Replies McpServer::Service::fail_stranded() {
  Replies replies;
  while (workers_.empty() && !ready_.empty()) {
    CallPtr call = std::move(ready_.front());
    ready_.pop_front();
    ready_count_.store(ready_.size(), std::memory_order_release);
    if (!call->answered) {
      call->answered = true;
      replies.push_back(unstarted_reply(*call));
    }
    calls_.erase(std::find(calls_.begin(), calls_.end(), call));
    start_after(*call);
    done_.push_back(std::move(call));
  }
  if (!replies.empty() && calls_.empty()) calls_changed_.notify_all();
  return replies;
}

void McpServer::Service::work() {
  auto lock = hold();
  while (true) {
    if (ready_.empty() && !stopping_) {
      // Calls tend to come in runs, one line read while the last one runs:
      // a worker that just finished looks for the next for a few
      // microseconds before it sleeps, so that a run of quick calls costs
      // no wake-up of a sleeping thread per call.
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + kLookForWork;
      for (unsigned spin = 1; ready_count_.load(std::memory_order_acquire) == 0 && !stopping_flag_.load();
           ++spin) {
        if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
        quarn_platform::thread::cpu_pause();
      }
      lock = hold();
    }
    ++sleeping_workers_;
    ready_changed_.wait(lock, [&] { return stopping_ || !ready_.empty(); });
    --sleeping_workers_;
    if (ready_.empty()) return;
    CallPtr call = std::move(ready_.front());
    ready_.pop_front();
    ready_count_.store(ready_.size(), std::memory_order_release);
    --free_workers_;
    lock.unlock();
    try {
      run(call);
    } catch (...) {
      // What escapes the work after its tool answered (publishing what it
      // left, under exhausted memory) ends this call, never the server.
      const std::string sentence =
          "internal error: " + error::fault_sentence(std::current_exception(), "quarn_automation::mcp");
      bool send = false;
      {
        auto relock = hold();
        send = !call->answered;
        call->answered = true;
      }
      if (send) write(failure_reply(*call, sentence));
    }
    lock = hold();
    ++free_workers_;
    calls_.erase(std::find(calls_.begin(), calls_.end(), call));
    start_after(*call);
    done_.push_back(std::move(call));
    if (calls_.empty()) calls_changed_.notify_all();
  }
}

Json McpServer::Service::listing_reply(const Call& call) {
  Json documents = Json::array();
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, summary] : summaries_) documents.push_back(summary);
  }
  Json out = Json::object();
  out["id"] = call.id;
  out["jsonrpc"] = "2.0";
  if (call.listing == "doc_list") {
    std::vector<dispatch::Content> parts;
    parts.push_back(dispatch::Content::json(Json{{"documents", std::move(documents)}}));
    out["result"] = tool_content("doc_list", parts);
    return out;
  }
  auto listed = server_.resources_of(documents);
  if (!listed) return error(call.id, listed.error().code, listed.error().message);
  out["result"] = std::move(*listed);
  return out;
}

void McpServer::Service::run(const CallPtr& call) {
  // Cancelled between being let through and reaching its worker.
  if (call->stop.load()) return;
  std::optional<Json> reply;
  bool send = false;
  // Whether the call was answered already, read under the lock that also
  // publishes what the call left: one hold of the lock for both.
  auto decide = [&] {
    send = !call->answered;
    call->answered = true;
  };
  if (call->lane == Lane::Listing) {
    reply = listing_reply(*call);
    auto lock = hold();
    decide();
  } else {
    call_control::Scope scope(call_control::Flag(call, &call->stop),
                              std::shared_ptr<call_control::Outputs>(call, &call->outputs));
    reply = server_.handle(call->request);
    // The call still holds its document (or the whole session): publish
    // what it left for the listings.
    std::map<std::uint64_t, Json> fresh;
    const auto& documents = server_.automation.session.documents;
    for (const auto& d : documents)
      if (call->lane == Lane::Session || d.id().value == call->doc) fresh[d.id().value] = json::summary(d);
    auto lock = hold();
    if (call->lane == Lane::Session)
      summaries_ = std::move(fresh);
    else if (fresh.empty())
      summaries_.erase(call->doc);
    else
      summaries_[call->doc] = std::move(fresh.begin()->second);
    decide();
  }
  // A call answered already (stopped at its time limit, or cancelled) was
  // told to have failed: the files it made go again, unless one became an
  // open document's file (a save that finished: the session holds it).
  // This happens while the call still holds its lane, so no later call
  // sees them.
  if (!send) {
    for (const auto& file : call->outputs.take()) {
      const auto& documents = server_.automation.session.documents;
      const bool kept = std::any_of(documents.begin(), documents.end(), [&](const auto& d) {
        // Only the documents this call holds are read: calls on others may
        // be changing theirs.
        if (call->lane == Lane::Document && d.id().value != call->doc) return false;
        return d.path() && std::filesystem::path(*d.path()) == file;
      });
      std::error_code ec;
      if (!kept) std::filesystem::remove(file, ec);
    }
  }
  if (send && reply) write(*reply);
}

void McpServer::Service::watch(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested() && !stopping_) {
    const auto now = std::chrono::steady_clock::now();
    Replies late;
    std::optional<std::chrono::steady_clock::time_point> next;
    // A call still waiting for an earlier one is answered as well, and
    // never runs.
    std::vector<CallPtr> dropped;
    for (const auto& call : calls_) {
      if (call->answered) continue;
      if (call->deadline <= now) {
        call->answered = true;
        call->stop.store(true);
        late.push_back(limit_reply(*call));
        if (!call->started) dropped.push_back(call);
      } else if (!next || call->deadline < *next) {
        next = call->deadline;
      }
    }
    // All of them leave before any is let go of: a call one of them held
    // back may be another of them.
    for (const CallPtr& gone : dropped) calls_.erase(std::find(calls_.begin(), calls_.end(), gone));
    for (const CallPtr& gone : dropped) start_after(*gone);
    if (!dropped.empty()) {
      Replies failed = fail_stranded();
      late.insert(late.end(), failed.begin(), failed.end());
      if (calls_.empty()) calls_changed_.notify_all();
    }
    if (!late.empty()) {
      lock.unlock();
      write_all(late);
      lock.lock();
      continue;
    }
    // Every call has the same time limit, so one that came later is due
    // later: queue() wakes this only while no call is due at all.
    watch_until_ = next.value_or(std::chrono::steady_clock::time_point::max());
    if (next)
      watch_changed_.wait_until(lock, *next);
    else
      watch_changed_.wait(lock);
  }
}

void McpServer::Service::finish() {
  {
    std::unique_lock lock(mutex_);
    calls_changed_.wait(lock, [&] { return calls_.empty(); });
    stopping_ = true;
    stopping_flag_ = true;
    ready_changed_.notify_all();
    watch_changed_.notify_all();
  }
  for (auto& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
  if (watchdog_.joinable()) {
    watchdog_.request_stop();
    {
      std::lock_guard lock(mutex_);
      watch_changed_.notify_all();
    }
    watchdog_.join();
  }
}

McpServer::McpServer(Automation automation, bool compact)
    : automation(std::move(automation)), compact(compact) {}

McpServer::~McpServer() {
  finish();
}

void McpServer::start(Writer write, ServeOptions options) {
  finish();
  service_ = std::make_unique<Service>(*this, std::move(write), options);
}

void McpServer::accept(std::string_view line) {
  if (service_) service_->accept(line);
}

void McpServer::finish() {
  if (!service_) return;
  service_->finish();
  output_failed_ = output_failed_ || service_->failed();
  service_.reset();
}

bool McpServer::output_failed() const {
  return output_failed_ || (service_ && service_->failed());
}

}  // namespace quarn_automation::mcp
