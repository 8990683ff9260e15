#include "quarn_forms/af/format.hpp"

namespace quarn_forms::af::format {

DateNames DATE_NAMES{
    {}, {"January",   "February", "March",    "April",     "May",      "June",   "July",     "August",
         "September", "October",  "November", "December",  "Jan",      "Feb",    "Mar",      "Apr",
         "May",       "Jun",      "Jul",      "Aug",       "Sep",      "Oct",    "Nov",      "Dec",
         "Sunday",    "Monday",   "Tuesday",  "Wednesday", "Thursday", "Friday", "Saturday", "Sun",
         "Mon",       "Tue",      "Wed",      "Thu",       "Fri",      "Sat"}};

}  // namespace quarn_forms::af::format
