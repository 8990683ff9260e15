#pragma once
// A table export's report as JSON, as the ocr_export_tables tool and
// `quarn-cli ocr-tables` both give it: files, fixed_words, merged, pages
// (one object a page), sheets, tables, uncertain_cells, unknown_words and
// words, keys sorted.

#include <nlohmann/json.hpp>

#include "quarn_engine/ocr/tables.hpp"

namespace quarn_automation {

nlohmann::json table_report(const quarn_engine::ocr::tables::TableExportReport& report);

}  // namespace quarn_automation
