// The report's form, from the environment: TALLYX_FORMAT=json for one JSON
// document in place of the text report; unset, empty or "text" for the text.
#pragma once

enum class report_format { text, json };

report_format report_format_setting();
