// edit: each option becomes one engine edit, applied through the session in
// the order written, so page numbers always mean the document as the earlier
// options left it. Checks name the option and the page count at that point,
// which the engine's own refusals could not.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cli/commands.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_cli::commands {
namespace {

namespace qedit = quarn_engine::edit;
using quarn_engine::session::Session;

// US Letter, the size of an inserted blank page.
constexpr double kBlankWidth = 612;
constexpr double kBlankHeight = 792;

// One edit option: the option it came from names it in messages.
struct Step {
  // Views a string literal picked in take_option, not the caller's argument, so it stays valid
  // however long the step is kept.
  std::string_view option;
  qedit::Edit edit;
};

// What parse gathers before any file is touched. The optionals tell a missing argument from one
// that was given; parse returns a plan only when both are set, which lets edit dereference them
// untested.
struct Plan {
  std::optional<std::string> input;
  std::optional<std::string> out;
  bool full = false;
  std::vector<Step> steps;
};

// Yields the error half alone, which converts to any std::expected with a CliError, so functions
// with different result types can all return it.
std::unexpected<CliError> fail(std::string message) {
  return std::unexpected(CliError(std::move(message)));
}

// "PAGES:REST" split at the first colon, or nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> split_colon(std::string_view value) {
  // Only the first colon divides, so "1:2:3" gives "1" and "2:3". Both views point into the
  // argument and must not outlive it.
  auto colon = value.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{value.substr(0, colon), value.substr(colon + 1)};
}

// A signed 64-bit decimal with an optional sign of either kind.
std::optional<std::int64_t> parse_signed(std::string_view text) {
  // The plus is removed by hand, hence the second sign test: without it "+-90" would be passed on
  // as "-90" and accepted.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  return quarn_platform::numbers::parse_int<std::int64_t>(text);
}

std::expected<std::vector<std::size_t>, CliError> pages_of(std::string_view text) {
  // page_list has already turned page numbers into zero-based indexes, in the order typed and with
  // repeats kept: "3,1-2" becomes 2, 0, 1.
  auto pages = page_list(text);
  if (!pages) return fail(pages.error());
  return std::vector<std::size_t>(pages->begin(), pages->end());
}

// One option and its value into the plan.
std::expected<void, CliError> take_option(Plan& plan, std::string_view option, const std::string& value) {
  if (option == "--out") {
    // A repeated --out replaces the earlier one, while page and title options add a step each
    // time.
    plan.out = value;
  } else if (option == "--password") {
    // Taken and not used: opening here asks for no password.
  } else if (option == "--rotate") {
    auto parts = split_colon(value);
    if (!parts) return fail("--rotate PAGES:DEGREES");
    auto degrees = parse_signed(parts->second);
    if (!degrees)
      return fail(fmt::format("bad --rotate degrees: expected a whole number of degrees, got {}",
                              commands::quoted(parts->second)));
    // The remainder takes the sign of the dividend, so comparing with zero serves both directions:
    // -90 leaves 0, -45 leaves -45. Zero and turns beyond 360 pass, and the angle goes into the
    // edit unreduced.
    if (*degrees % 90 != 0)
      return fail(fmt::format(
          "bad --rotate degrees: expected a multiple of 90 (such as 90, -90 or 180), got {}", *degrees));
    auto pages = pages_of(parts->first);
    if (!pages) return std::unexpected(pages.error());
    plan.steps.push_back({"--rotate", qedit::RotatePages{std::move(*pages), *degrees}});
  } else if (option == "--delete") {
    auto pages = pages_of(value);
    if (!pages) return std::unexpected(pages.error());
    plan.steps.push_back({"--delete", qedit::DeletePages{std::move(*pages)}});
  } else if (option == "--move") {
    auto parts = split_colon(value);
    if (!parts) return fail("--move PAGES:TO");
    auto to = parse_unsigned(parts->second);
    // Zero has to be refused before the subtraction below, where the unsigned value would wrap to
    // the largest number.
    if (!to || *to == 0)
      return fail(fmt::format("bad --move target: expected a page number of at least 1, got {}",
                              commands::quoted(parts->second)));
    auto pages = pages_of(parts->first);
    if (!pages) return std::unexpected(pages.error());
    // The target is stored zero-based, so 5 becomes 4. Its upper bound depends on the steps before
    // it and is tested in check.
    plan.steps.push_back({"--move", qedit::MovePages{std::move(*pages), static_cast<std::size_t>(*to - 1)}});
  } else if (option == "--insert-blank") {
    auto n = parse_unsigned(value);
    if (!n || *n == 0)
      return fail(fmt::format("bad --insert-blank position: expected a page position of at least 1, got {}",
                              commands::quoted(value)));
    plan.steps.push_back({"--insert-blank", qedit::InsertBlankPage{static_cast<std::size_t>(*n - 1),
                                                                   kBlankWidth, kBlankHeight}});
  } else if (option == "--title" || option == "--author") {
    std::string key = option == "--title" ? "Title" : "Author";
    plan.steps.push_back(
        {option == "--title" ? "--title" : "--author", qedit::SetDocumentInfo{std::move(key), value}});
  } else {
    // --full is listed although it never arrives here: parse handles it first, since it takes no
    // value.
    return fail(fmt::format(
        "edit: unknown option {} (expected one of: --out, --password, --full, --rotate, --delete, --move, "
        "--insert-blank, --title, --author)",
        commands::quoted(option)));
  }
  return {};
}

std::expected<Plan, CliError> parse(Args args) {
  Plan plan;
  // The loop header does not advance i, because a flag or file name uses one argument and an
  // option with its value uses two.
  for (std::size_t i = 0; i < args.size();) {
    const std::string& arg = args[i];
    if (arg == "--full") {
      plan.full = true;
      ++i;
      continue;
    }
    // Whatever lacks the two dashes counts as the input file, even "-x" or an empty argument. A
    // bare "--" goes on as an option.
    if (arg.size() < 2 || !arg.starts_with("--")) {
      if (plan.input)
        return fail(fmt::format("edit: unexpected argument {} (one input file, then options)",
                                commands::quoted(arg)));
      plan.input = arg;
      ++i;
      continue;
    }
    if (i + 1 >= args.size()) return fail(fmt::format("edit: {} needs a value", arg));
    const std::string& value = args[i + 1];
    if (!options::can_be_path_value(arg, value)) {
      if (value.empty()) return fail(fmt::format("edit: {} needs a value", arg));
      return fail(fmt::format(
          "edit: {} needs a value and `{}` is another option; write `./{}` for a file of that name", arg,
          value, value));
    }
    if (auto taken = take_option(plan, arg, value); !taken) return std::unexpected(taken.error());
    i += 2;
  }
  // Tested only after the loop, since the file and --out may come in any order.
  if (!plan.input) return fail("edit: missing file");
  if (!plan.out) return fail("edit: missing --out");
  return plan;
}

// The page-count checks of one step, made before the engine sees it so the
// message can name the option and the count the earlier options left.
std::expected<void, CliError> check(const Step& step, std::size_t count) {
  // Takes the page number as typed, counted from 1; callers add back the 1 that take_option
  // subtracted.
  auto past_end = [&](std::uint64_t n) {
    return fail(fmt::format("{} {} is past the end: it must be between 1 and {} (the document has {} pages)",
                            step.option == "--move" ? "--move target" : step.option, n, count + 1, count));
  };
  auto each_exists = [&](const std::vector<std::size_t>& pages) -> std::expected<void, CliError> {
    for (std::size_t index : pages)
      if (index >= count)
        return fail(
            fmt::format("{}: page {} does not exist; after the earlier options the document has {} pages",
                        step.option, static_cast<std::uint64_t>(index) + 1, count));
    return {};
  };
  const auto& value = step.edit.value;
  if (const auto* rotate = std::get_if<qedit::RotatePages>(&value)) return each_exists(rotate->pages);
  if (const auto* remove = std::get_if<qedit::DeletePages>(&value)) return each_exists(remove->pages);
  if (const auto* move = std::get_if<qedit::MovePages>(&value)) {
    // A destination equal to the count is allowed and means after the last page. With 3 pages,
    // target 4 is stored as 3 and passes; target 5 is stored as 4 and is refused.
    if (move->destination > count) return past_end(static_cast<std::uint64_t>(move->destination) + 1);
    return each_exists(move->pages);
  }
  if (const auto* blank = std::get_if<qedit::InsertBlankPage>(&value)) {
    if (blank->index > count) return past_end(static_cast<std::uint64_t>(blank->index) + 1);
  }
  // Title and author steps name no page, so they end up here unchecked.
  return {};
}

}  // namespace

std::expected<void, CliError> edit(Args args) {
  auto plan = parse(args);
  if (!plan) return std::unexpected(plan.error());
  // Read into memory rather than mapped, so --out may name the input file without disturbing the
  // bytes the session was opened on.
  auto bytes = read(*plan->input);
  if (!bytes) return std::unexpected(bytes.error());

  Session session;
  auto id = session.open(*plan->input, *plan->input, *bytes);
  if (!id) return fail(id.error().message());
  for (auto& step : plan->steps) {
    // Looked up again for each step because the previous edit may have changed the count: on 3
    // pages, "--delete 3 --rotate 3:90" fails at the rotation, which sees 2.
    const auto* document = session.get(*id);
    std::size_t count = document ? document->info().pages.size() : 0;
    if (auto checked = check(step, count); !checked) return checked;
    // The edit is moved out here, so check must read the step before this call.
    if (auto applied = session.apply(*id, std::move(step.edit)); !applied)
      return fail(applied.error().message());
  }

  auto saved = plan->full ? session.save_full_bytes(*id) : session.save_bytes(*id);
  if (!saved) return fail(saved.error().message());
  // The saved bytes are checked before anything is written; a failure here or in any earlier step
  // leaves the output path untouched.
  if (auto checked = session.check_save(*id, *saved); !checked) return fail(checked.error().message());
  return write_pdf(*plan->out, **saved);
}

}  // namespace quarn_cli::commands
