// FormCalc's date, time and financial functions. Dates are day numbers
// (1900-01-01 is day 1), times milliseconds since midnight, all in universal
// time; locale arguments are accepted and never evaluated.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>

#include "builtins.hpp"
#include "quarn_js/formcalc/dates.hpp"

namespace quarn_js::formcalc::builtins {

using value::Val;

namespace {

// The day number of 1970-01-01: 70 years of 365 days plus 17 leap days is 25,567 days after
// 1900-01-01, which is itself day 1.
constexpr std::int64_t kDayOf1970 = 25'568;

// The fallback replaces only a missing argument; one that is present is evaluated and used even
// when it yields empty text.
Res<std::string> text_if(Interp& in, Args a, std::size_t i, std::string fallback) {
  if (a.size() <= i) return fallback;
  return in.arg_str(a, i);
}

// The system clock in milliseconds since 1970, 0 before 1970.
std::int64_t unix_millis() {
  const auto t = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
  // Keeps the division in fn_date and the remainder in fn_time from going negative.
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

Res<Val> fn_date(Interp&, Args) {
  // Integer division drops the time of day, so the number changes at midnight universal time.
  return Val::num(static_cast<double>(kDayOf1970 + unix_millis() / 86'400'000));
}

Res<Val> fn_time(Interp&, Args) {
  return Val::num(static_cast<double>(unix_millis() % 86'400'000));
}

// Tries the given picture first, then two fixed ones, so the caller's picture decides whenever a
// text fits several. Text that fits none gives 0, as does a date without a day number; callers get
// no error.
double day_number_of(std::string_view text, std::string_view picture) {
  auto date = dates::parse_date(text, picture);
  if (!date) date = dates::parse_date(text, "YYYYMMDD");
  if (!date) date = dates::parse_date(text, "YYYY-MM-DD");
  if (!date) return 0;
  return static_cast<double>(dates::days_from_civil(date->year, date->month, date->day).value_or(0));
}

Res<Val> fn_date2num(Interp& in, Args a) {
  auto d = in.arg_str(a, 0);
  if (!d) return fail(std::move(d.error()));
  auto picture = text_if(in, a, 1, "YYYY-MM-DD");
  if (!picture) return fail(std::move(picture.error()));
  return Val::num(day_number_of(*d, *picture));
}

Res<Val> fn_isodate2num(Interp& in, Args a) {
  auto d = in.arg_str(a, 0);
  if (!d) return fail(std::move(d.error()));
  return Val::num(day_number_of(*d, "YYYY-MM-DD"));
}

Res<Val> fn_datefmt(Interp& in, Args a) {
  std::int64_t style = 0;
  if (!a.empty()) {
    auto n = in.arg_num(a, 0);
    if (!n) return fail(std::move(n.error()));
    // NaN passes through clamp unchanged and must not reach the integer cast, so it keeps style 0.
    // Infinities are clamped to the 32-bit ends and land in the default case.
    if (!std::isnan(*n))
      style = static_cast<std::int64_t>(std::clamp(std::trunc(*n), -2147483648.0, 2147483647.0));
  }
  switch (style) {
    case 1:
      return Val::str("M/D/YY");
    case 3:
      return Val::str("MMMM D, YYYY");
    case 4:
      return Val::str("EEEE, MMMM D, YYYY");
    // Covers style 0, style 2 and every number without a case of its own.
    default:
      return Val::str("MMM D, YYYY");
  }
}

Res<Val> fn_timefmt(Interp&, Args) {
  return Val::str("HH:MM:SS");
}

Res<Val> fn_num2date(Interp& in, Args a) {
  auto n = in.arg_num(a, 0);
  if (!n) return fail(std::move(n.error()));
  auto picture = text_if(in, a, 1, "MMM D, YYYY");
  if (!picture) return fail(std::move(picture.error()));
  // Checked after the picture is evaluated, so an error there is still reported. The bound also
  // keeps the cast to an integer in range; a fraction is cut off, so 1.9 means day 1.
  if (!std::isfinite(*n) || std::fabs(*n) >= 100'000'000) return Val();
  return Val::str(dates::format_date(dates::civil_from_days(static_cast<std::int64_t>(*n)), *picture));
}

Res<Val> fn_num2time(Interp& in, Args a) {
  auto n = in.arg_num(a, 0);
  if (!n) return fail(std::move(n.error()));
  if (!std::isfinite(*n)) return Val();
  // Milliseconds are cut to whole seconds and negative input becomes 0, which prints as 00:00:00.
  const std::uint64_t s = count_of(*n / 1000, std::numeric_limits<std::uint64_t>::max());
  // Hours wrap at 24: 90,000,000 ms is 25 hours and prints as 01:00:00.
  return Val::str(fmt::format("{:02}:{:02}:{:02}", (s / 3600) % 24, (s / 60) % 60, s % 60));
}

Res<Val> fn_time2num(Interp& in, Args a) {
  auto t = in.arg_str(a, 0);
  if (!t) return fail(std::move(t.error()));
  // Strips the ISO markers at both ends, so "T13:30:15Z" is split as "13:30:15". The Z is only
  // dropped and shifts nothing, since times are universal already.
  std::string_view s = value::trim(*t);
  if (!s.empty() && (s.front() == 'T' || s.front() == 't')) s.remove_prefix(1);
  if (!s.empty() && (s.back() == 'Z' || s.back() == 'z')) s.remove_suffix(1);
  // The text split at ":"; parts after the third are ignored.
  std::optional<std::string_view> parts[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t colon = s.find(':');
    // Without a colon, substr takes the whole rest as the last part. Parts that were not written
    // stay unset, unlike empty ones.
    parts[i] = s.substr(0, colon);
    if (colon == std::string_view::npos) break;
    s.remove_prefix(colon + 1);
  }
  const std::uint64_t hours = Interp::time_part(parts[0]);
  const std::uint64_t minutes = Interp::time_part(parts[1]);
  double millis = 0;
  if (parts[2]) {
    // Seconds that are unreadable, negative or not finite count as 0. The cap bounds the result,
    // and rounding keeps whole milliseconds, so 15.25 adds 15,250.
    if (auto sec = Interp::seconds_part(*parts[2]); sec && *sec >= 0 && std::isfinite(*sec))
      millis = std::round(std::min(*sec, 1'000'000.0) * 1000);
  }
  return Val::num(static_cast<double>((hours * 3600 + minutes * 60) * 1000) + millis);
}

// --- Financial ---------------------------------------------------------------------

template <std::size_t N>
Res<std::array<double, N>> numbers(Interp& in, Args a) {
  // Evaluates exactly N arguments from left to right and stops at the first error, so the
  // financial functions can unpack them by position.
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    auto x = in.arg_num(a, i);
    if (!x) return fail(std::move(x.error()));
    out[i] = *x;
  }
  return out;
}

// "Greater than 0" as the tests state it: NaN is not refused.
bool not_positive(double x) {
  return x <= 0;
}

Res<Val> fn_apr(Interp& in, Args a) {
  auto v = numbers<3>(in, a);
  if (!v) return fail(std::move(v.error()));
  const auto [principal, payment, periods] = *v;
  if (not_positive(principal) || not_positive(payment) || not_positive(periods))
    return fail("Apr needs positive arguments");
  // Finds the monthly rate by bisection between 0 and 1, since the payment grows with the rate.
  // For principal 100, payment 110 and one period, m = 0.5 needs 150, so hi drops to 0.5; the
  // search closes in on 0.1 and the result is 1.2.
  double lo = 0, hi = 1;
  // A fixed number of halvings bounds the work without a convergence test, and exceeds what a
  // double can resolve.
  for (int i = 0; i < 200; ++i) {
    const double m = (lo + hi) / 2;
    // A rate of 0 would make the annuity formula 0 / 0, so that case divides the principal evenly.
    const double pay = m == 0 ? principal / periods : m * principal / (1 - std::pow(1 + m, -periods));
    if (pay > payment)
      hi = m;
    else
      lo = m;
  }
  return Val::num(12 * ((lo + hi) / 2));
}

Res<Val> fn_cterm(Interp& in, Args a) {
  auto v = numbers<3>(in, a);
  if (!v) return fail(std::move(v.error()));
  const auto [rate, future, present] = *v;
  if (not_positive(rate) || not_positive(future) || not_positive(present))
    return fail("CTerm needs positive arguments");
  // Solves present * (1 + rate)^n = future for n: with rate 1, future 8 and present 2 it is log 4
  // / log 2 = 2 periods.
  return Val::num(std::log(future / present) / std::log(1 + rate));
}

Res<Val> fn_fv(Interp& in, Args a) {
  auto v = numbers<3>(in, a);
  if (!v) return fail(std::move(v.error()));
  const auto [payment, rate, periods] = *v;
  // The general formula would be 0 / 0 without interest; its limit is the plain sum of the
  // payments.
  if (rate == 0) return Val::num(payment * periods);
  // With payment 100, rate 0.1 and 2 periods this is 100 * 0.21 / 0.1 = 210.
  return Val::num(payment * (std::pow(1 + rate, periods) - 1) / rate);
}

Res<Val> fn_pv(Interp& in, Args a) {
  auto v = numbers<3>(in, a);
  if (!v) return fail(std::move(v.error()));
  const auto [payment, rate, periods] = *v;
  if (rate == 0) return Val::num(payment * periods);
  // The value today of equal payments: with payment 100, rate 1 and 2 periods it is 100 * (1 -
  // 1/4) / 1 = 75. fn_pmt inverts this and turns 75 back into 100.
  return Val::num(payment * (1 - std::pow(1 + rate, -periods)) / rate);
}

Res<Val> fn_pmt(Interp& in, Args a) {
  auto v = numbers<3>(in, a);
  if (!v) return fail(std::move(v.error()));
  const auto [principal, rate, periods] = *v;
  // Zero periods would divide by zero in both formulas below.
  if (not_positive(periods)) return fail("Pmt needs a positive number of periods");
  if (rate == 0) return Val::num(principal / periods);
  return Val::num(principal * rate / (1 - std::pow(1 + rate, -periods)));
}

Res<Val> fn_rate(Interp& in, Args a) {
  auto v = numbers<3>(in, a);
  if (!v) return fail(std::move(v.error()));
  const auto [future, present, periods] = *v;
  if (not_positive(future) || not_positive(present) || not_positive(periods))
    return fail("Rate needs positive arguments");
  // The periods are a double, so 1 / periods keeps its fraction: 4 from 1 over 2 periods is 4^0.5
  // - 1 = 1.
  return Val::num(std::pow(future / present, 1 / periods) - 1);
}

Res<Val> fn_term(Interp& in, Args a) {
  auto v = numbers<3>(in, a);
  if (!v) return fail(std::move(v.error()));
  const auto [payment, rate, future] = *v;
  if (not_positive(payment) || not_positive(rate) || not_positive(future))
    return fail("Term needs positive arguments");
  // Inverts fn_fv for the number of periods: payment 100, rate 0.1 and future 210 give log 1.21 /
  // log 1.1 = 2.
  return Val::num(std::log(1 + future * rate / payment) / std::log(1 + rate));
}

Res<Val> fn_npv(Interp& in, Args a) {
  auto rate = in.arg_num(a, 0);
  if (!rate) return fail(std::move(rate.error()));
  std::vector<Val> list;
  if (a.size() > 1) {
    auto l = in.arg_values_keeping(a.subspan(1), false);
    if (!l) return fail(std::move(l.error()));
    list = std::move(*l);
  }
  double sum = 0;
  for (std::size_t i = 0; i < list.size(); ++i)
    sum += in.to_num(list[i]) / std::pow(1 + *rate, static_cast<double>(i + 1));
  return Val::num(sum);
}

// Upper bound for the last period that loan_part simulates, whatever the script asks for.
constexpr std::uint32_t kMaxPeriods = 10'000;

// Runs the loan period by period and sums interest and principal over the
// periods asked for; each period costs one step.
template <bool Interest>
Res<Val> loan_part(Interp& in, Args a) {
  auto v = numbers<5>(in, a);
  if (!v) return fail(std::move(v.error()));
  const auto [principal, rate, payment, first_in, count_in] = *v;
  // NaN or anything below 1 becomes 1 for both, which also keeps NaN away from the integer casts.
  const double first = std::isnan(first_in) ? 1 : std::max(first_in, 1.0);
  const double count = std::isnan(count_in) ? 1 : std::max(count_in, 1.0);
  // The last period is inclusive: first 3 and count 2 end at 4. A first period past the cap leaves
  // both sums at 0.
  const double last_d = std::min(count + first - 1, static_cast<double>(kMaxPeriods));
  const auto to_u32 = [](double x) {
    return x >= 4294967295.0 ? std::uint32_t{4294967295U} : static_cast<std::uint32_t>(x);
  };
  const std::uint32_t first_p = to_u32(first), last = to_u32(last_d);
  double balance = principal, interest_sum = 0, principal_sum = 0;
  // Starts at period 1 even when first is later, because the balance depends on every earlier
  // payment. For principal 100, rate 0.1 and payment 60, period 1 has interest 10 and repays 50;
  // period 2 has interest 5 and repays the last 50.
  for (std::uint32_t p = 1; p <= last; ++p) {
    if (auto c = in.charge(1); !c) return fail(std::move(c.error()));
    const double interest = rate * balance;
    const double due = payment - interest;
    // The final repayment never exceeds what is still owed. Comparisons with a NaN balance are
    // false, so that case picks due explicitly.
    const double part = std::isnan(balance) ? due : (due < balance ? due : balance);
    if (p >= first_p) {
      interest_sum += interest;
      principal_sum += part;
    }
    balance -= part;
    if (balance <= 0) break;
  }
  return Val::num(Interest ? interest_sum : principal_sum);
}

// Several names share one function: the local and GMT variants do the same as the plain ones
// because all times are universal.
constexpr Entry kEntries[] = {
    {"date", fn_date},
    {"date2num", fn_date2num},
    {"datefmt", fn_datefmt},
    {"isodate2num", fn_isodate2num},
    {"isotime2num", fn_time2num},
    {"localdatefmt", fn_datefmt},
    {"localtimefmt", fn_timefmt},
    {"num2date", fn_num2date},
    {"num2gmtime", fn_num2time},
    {"num2time", fn_num2time},
    {"time", fn_time},
    {"time2num", fn_time2num},
    {"timefmt", fn_timefmt},
    {"apr", fn_apr},
    {"cterm", fn_cterm},
    {"fv", fn_fv},
    {"ipmt", loan_part<true>},
    {"npv", fn_npv},
    {"pmt", fn_pmt},
    {"ppmt", loan_part<false>},
    {"pv", fn_pv},
    {"rate", fn_rate},
    {"term", fn_term},
};

}  // namespace

std::span<const Entry> dates_and_money() {
  return kEntries;
}

}  // namespace quarn_js::formcalc::builtins
