#pragma once
// Print jobs of the desktop program: one worker per job hands the
// print-ready PDF to the spooler and reports progress and exactly one final
// message over its channel; the frame drains the channels without waiting.
// A worker that cannot start, throws or ends without a word still leaves a
// final message, so no job stays "sending" for ever.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_print/error.hpp"
#include "weft_print/job.hpp"
#include "weft_print/print.hpp"

namespace quarn_desktop::workflows::print_ui::jobs {

namespace news {
struct Done {
  std::string summary;  // the spooler's, e.g. "spooled 2 sheet(s)"
};
struct Failed {
  std::string message;
};
struct Progress {
  std::size_t done = 0, total = 0;
};
}  // namespace news
using JobNews = std::variant<news::Done, news::Failed, news::Progress>;

inline constexpr std::string_view kStoppedUnexpectedly = "the print job stopped unexpectedly";

// An unbounded one-way channel: the worker sends, the frame takes what is
// there. Neither side waits on the other beyond copying a message.
template <typename T>
class Channel {
 public:
  // False when the receiving side is gone; the message is dropped.
  bool send(T value) {
    std::lock_guard lock(mutex_);
    if (receiver_gone_) return false;
    queue_.push_back(std::move(value));
    return true;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  void drop_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    queue_.clear();
  }
  // The next message if one waits; `closed` tells whether more may come.
  std::optional<T> try_take(bool& closed) {
    std::lock_guard lock(mutex_);
    closed = closed_ && queue_.empty();
    if (queue_.empty()) return std::nullopt;
    T value = std::move(queue_.front());
    queue_.pop_front();
    return value;
  }

 private:
  std::mutex mutex_;
  std::deque<T> queue_;
  bool closed_ = false;
  bool receiver_gone_ = false;
};

struct PrintJob {
  std::optional<std::pair<std::size_t, std::size_t>> progress;
  std::shared_ptr<Channel<JobNews>> news;
  std::string printer;
};

struct PrintTasks {
  std::shared_ptr<Channel<std::vector<weft_print::Printer>>> printer_list;  // present while a list is read
  std::vector<PrintJob> jobs;                                                // in the order they were started
  bool showing_status = false;
};

// What hands one job to the spooler (quarn_print::spool in the program, a
// script in tests). It may block; it is called on the job's worker thread.
using Submit = std::function<std::expected<std::string, quarn_print::PrintError>(
    std::span<const std::uint8_t> pdf, const weft_print::Job& job, const weft_print::Progress& progress)>;
// Asks the UI for a repaint; callable from any thread.
using Wake = std::function<void()>;

// Starts the worker of one job and records the job. When no thread can be
// started the job is recorded with its failure already waiting.
void send_to_printer(PrintTasks& tasks, std::string printer, weft_print::Job job, std::vector<std::uint8_t> pdf,
                     Submit submit, Wake wake);

// A job that ended, with the printer it went to.
struct Finished {
  std::string printer;
  std::variant<news::Done, news::Failed> outcome;
};
// Drains every job's channel: progress is kept, finished jobs are removed
// and returned in the order of `jobs`.
std::vector<Finished> poll_jobs(PrintTasks& tasks);

// The toast of a finished job, in the UI language: "Sent to {printer}:
// {msg}" (or "Sent to {printer}" with an empty summary); a failure is its
// own message.
std::string finished_text(const Finished& finished);

// The progress line of a job and its fraction 0 ... 1.
struct Status {
  std::string text;
  float fraction = 0;
};
Status progress_status(const PrintJob& job);

// The file name Save as PDF proposes for a document named `name`.
std::string save_name(std::string_view name);

}  // namespace quarn_desktop::workflows::print_ui::jobs
