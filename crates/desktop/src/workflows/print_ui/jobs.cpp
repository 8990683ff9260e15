/*
 * Sends print jobs on detached threads and reports how they end. Each worker talks to the frame
 * only through its channel: send_to_printer starts it and records the job in PrintTasks, poll_jobs
 * drains the channels without waiting, and the text functions word the progress and the result.
 * Closing the channel is what reveals a worker that ended without a result.
 */
#include "quarn_desktop/workflows/print_ui/jobs.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>

#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::workflows::print_ui::jobs {

namespace {

// Closes the worker's channel however the worker ends, so the frame can tell
// a worker that died without its final message.
struct CloseOnExit {
  std::shared_ptr<Channel<JobNews>> channel;
  Wake wake;
  // Closes first and wakes second, so the frame that is woken already finds the channel closed.
  ~CloseOnExit() {
    channel->close();
    if (wake) wake();
  }
};

void run_worker(const std::shared_ptr<Channel<JobNews>>& channel, const std::vector<std::uint8_t>& pdf,
                const weft_print::Job& job, const Submit& submit, const Wake& wake) {
  CloseOnExit closing{channel, wake};
  // Begins as a failure, so an exception from submit leaves a message to send.
  JobNews outcome = news::Failed{std::string(kStoppedUnexpectedly)};
  try {
    auto sent = submit(pdf, job, [&](std::size_t done, std::size_t total) {
      channel->send(news::Progress{done, total});
      if (wake) wake();
    });
    if (sent)
      outcome = news::Done{std::move(*sent)};
    else
      outcome = news::Failed{sent.error().message()};
  } catch (...) {
    // A worker that fails on its own ends as one that crashed: the
    // outcome already holds that sentence.
  }
  // Sent before closing is destroyed, so the result is in the channel ahead of the close.
  channel->send(std::move(outcome));
}

}  // namespace

void send_to_printer(PrintTasks& tasks, std::string printer, weft_print::Job job, std::vector<std::uint8_t> pdf,
                     Submit submit, Wake wake) {
  auto channel = std::make_shared<Channel<JobNews>>();
  try {
    std::thread([channel, pdf = std::move(pdf), job = std::move(job), submit = std::move(submit), wake]() {
      run_worker(channel, pdf, job, submit, wake);
    }).detach();
  } catch (const std::system_error& e) {
    // If no thread could be started, the failure goes into the channel in the worker's place. The
    // job is still listed below, so poll_jobs reports it like any other.
    channel->send(news::Failed{std::string(kStoppedUnexpectedly) + ": " + e.what()});
    channel->close();
  }
  tasks.jobs.push_back(PrintJob{std::nullopt, std::move(channel), std::move(printer)});
}

// Takes everything waiting for each job, keeps the latest progress, and removes the jobs that
// ended.
std::vector<Finished> poll_jobs(PrintTasks& tasks) {
  std::vector<Finished> finished;
  std::erase_if(tasks.jobs, [&](PrintJob& job) {
    for (;;) {
      bool closed = false;
      std::optional<JobNews> next = job.news->try_take(closed);
      if (!next) {
        // Empty but open means the worker is still busy. Empty and closed means it ended without a
        // final message, which is reported as a failure.
        if (!closed) return false;
        finished.push_back({job.printer, news::Failed{std::string(kStoppedUnexpectedly)}});
        return true;
      }
      if (const auto* p = std::get_if<news::Progress>(&*next)) {
        job.progress = std::pair{p->done, p->total};
        continue;
      }
      if (auto* done = std::get_if<news::Done>(&*next))
        finished.push_back({job.printer, std::move(*done)});
      else
        finished.push_back({job.printer, std::get<news::Failed>(std::move(*next))});
      // A final message ends the job, so nothing more is read from its channel.
      job.news->drop_receiver();
      return true;
    }
  });
  return finished;
}

std::string finished_text(const Finished& finished) {
  if (const auto* done = std::get_if<news::Done>(&finished.outcome)) {
    if (done->summary.empty())
      return i18n::fmt(i18n::t("Sent to {printer}"), {{"printer", finished.printer}});
    return i18n::fmt(i18n::t("Sent to {printer}: {msg}"),
                     {{"printer", finished.printer}, {"msg", done->summary}});
  }
  return std::get<news::Failed>(finished.outcome).message;
}

Status progress_status(const PrintJob& job) {
  // With 0 of 12 sent it reads sheet 1 of 12 and the bar is at 0; with 12 of 12 the cap keeps it
  // at 12 and the bar is full. A total of zero falls through to the plain text, avoiding the
  // division.
  if (job.progress && job.progress->second > 0) {
    const auto [done, total] = *job.progress;
    // Keeps the largest count from wrapping round to 0.
    const std::size_t next = done == std::numeric_limits<std::size_t>::max() ? done : done + 1;
    const std::size_t shown = std::min(next, total);
    return {i18n::fmt(i18n::t("Sending sheet {s} of {n} to {printer}…"),
                      {{"s", std::to_string(shown)}, {"n", std::to_string(total)}, {"printer", job.printer}}),
            static_cast<float>(done) / static_cast<float>(total)};
  }
  return {i18n::fmt(i18n::t("Sending to {printer}…"), {{"printer", job.printer}}), 0.0f};
}

// Repeated endings go too: "a.pdf.pdf" becomes "a (print).pdf".
std::string save_name(std::string_view name) {
  std::string_view stem = name;
  for (std::string_view ending : {std::string_view(".pdf"), std::string_view(".PDF")})
    while (stem.ends_with(ending)) stem.remove_suffix(ending.size());
  return std::string(stem) + " (print).pdf";
}

}  // namespace quarn_desktop::workflows::print_ui::jobs
