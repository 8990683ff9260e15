#pragma once
// The document-open worker: one thread "quarn-open" that reads files and
// prepares them as documents while the UI keeps drawing. It never touches
// the engine session or a view; it answers values on each job's own reply
// channel, and the UI thread adds a prepared document to the session.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "quarn_desktop/persist/recovery/store.hpp"
#include "quarn_engine/open.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/channel.hpp"

namespace quarn_desktop::open::open_worker {

using SharedBytes = quarn_engine::doc_state::SharedBytes;
using OpenError = quarn_engine::session::OpenError;
using Settings = quarn_engine::open::OpenContext;

// What the worker needs of the GUI toolkit's context: a repaint request,
// callable from any thread.
class GuiContext {
 public:
  virtual ~GuiContext() = default;
  virtual void request_repaint() = 0;
};
using ContextRef = std::shared_ptr<GuiContext>;

// Where a job's bytes come from.
struct Input {
  struct File {
    std::filesystem::path path;
  };
  // A local PDF named by a link in another document; read through the
  // engine's linked-document reader, which also vets the path.
  struct LinkedDocument {
    std::filesystem::path path;
  };
  struct Recovery {
    persist::recovery::RecoveryStore store;
    std::string key;
  };
  struct Bytes {
    SharedBytes bytes;
  };
  std::variant<File, LinkedDocument, Recovery, Bytes> value;
};

inline constexpr const char* kWorkerFailed = "opening failed unexpectedly in the background worker";

struct ResultMessage {
  // An image or a text file, for the converter.
  struct Convert {
    SharedBytes bytes;
  };
  // The outcome is boxed so a message stays a few words long.
  struct Prepared {
    SharedBytes bytes;
    std::unique_ptr<std::expected<quarn_engine::open::PreparedDocument, OpenError>> outcome;
  };
  struct ReadFailed {
    std::string text;
  };
  struct LinkFailed {
    std::string text;
  };
  struct RecoveryFailed {
    std::string text;
  };
  struct WorkerFailed {
    std::string text;
  };
  std::uint64_t id = 0;
  std::variant<Convert, Prepared, ReadFailed, LinkFailed, RecoveryFailed, WorkerFailed> kind;
};

using Sender = quarn_platform::channel::Sender<ResultMessage>;
using Receiver = quarn_platform::channel::Receiver<ResultMessage>;

struct Job {
  Settings settings;  // copied on the UI thread when the job was queued
  Sender reply;
  std::string name;
  std::optional<std::string> path;
  Input input;
  std::uint64_t id = 0;
};

// The prepare step; tests replace it to hold or break the worker.
using Prepare = std::function<std::expected<quarn_engine::open::PreparedDocument, OpenError>(
    const Settings&, std::string, std::optional<std::string>, SharedBytes)>;

// At most this many jobs wait; the one being worked on does not count.
inline constexpr std::size_t kMaxWaiting = 16;

// The handle the application keeps. Dropping it stops the worker: waiting
// jobs are dropped (closing their reply channels), a job in progress runs to
// its end, and nothing waits for the thread.
class OpenWorker {
 public:
  // Starts the thread. Fails with "couldn't start the document-open worker: "
  // and the system's text.
  static std::expected<OpenWorker, std::string> start(Prepare prepare = {});

  OpenWorker(OpenWorker&&) noexcept = default;
  OpenWorker& operator=(OpenWorker&& other) noexcept;
  OpenWorker(const OpenWorker&) = delete;
  OpenWorker& operator=(const OpenWorker&) = delete;
  ~OpenWorker();

  // Queues a job, or answers why not ("the document-open worker has
  // stopped", "too many documents are waiting to open"); a refused job is
  // dropped with its reply channel.
  std::expected<void, std::string> submit(Job job);
  // Stops the worker as dropping it does, then waits for the job in progress
  // to end and the thread to leave its loop: the quit path calls it before
  // the engine session goes.
  void stop_and_wait();
  void set_context(ContextRef context);
  std::size_t waiting() const;

  struct Shared;

 private:
  explicit OpenWorker(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  void stop();
  std::shared_ptr<Shared> shared_;
};

// A new one-result channel for a job.
std::pair<Sender, Receiver> reply_channel();

}  // namespace quarn_desktop::open::open_worker
