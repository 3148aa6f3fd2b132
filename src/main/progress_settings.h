// The settings of the status line: TALLYX_PROGRESS (unset or 1 shows it,
// 0 does not) and TALLYX_PROGRESS_DELAY_MS (how long a run goes on before
// it shows). A value either cannot take gets a line on standard error and
// the default.
#pragma once

struct progress_settings {
    bool wanted = true;
    long delay_ms = 1000;
};

progress_settings progress_settings_of_environment();
