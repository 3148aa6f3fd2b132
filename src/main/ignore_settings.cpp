/*
 * Turns three environment variables into what the walk leaves out and whether it outlives a
 * directory it cannot enter. An unknown rule set or keep-going value gets a warning and leaves the
 * default.
 */
#include "ignore_settings.h"

#include "output/texts.h"
#include "setting_value.h"

std::vector<std::string> exclude_items(const std::string& setting)
{
    std::vector<std::string> items;
    std::string item;
    for (std::size_t i = 0; i < setting.size(); ++i) {
        const char c = setting[i];
        if (c == '\\' && i + 1 < setting.size()) {
            // `a\,b,c\*` gives the items `a,b` and `c\*`. The character after a backslash is taken
            // here whatever it is, so in `\\,` both backslashes stay and the comma still splits.
            if (setting[i + 1] != ',') item += c;
            item += setting[++i];
        } else if (c == ',') {
            if (!item.empty()) items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty()) items.push_back(item);
    return items;
}

ignore_setup ignore_settings()
{
    ignore_setup setup;
    if (const char* rules = setting_value("TALLYX_IGNORE")) {
        if (setting_is(rules, "git"))
            setup.git = true;
        else if (!setting_is(rules, "none"))
            warn_unknown_ignore_rules(rules);
    }
    // A list of patterns: an empty one is a list too, of none.
    if (const char* exclude = setting_value("TALLYX_EXCLUDE")) setup.exclude_patterns = exclude_items(exclude);
    return setup;
}

bool keep_going_setting()
{
    const char* setting = setting_value("TALLYX_KEEP_GOING");
    if (!setting || setting_is(setting, "0")) return false;
    if (setting_is(setting, "1")) return true;
    warn_bad_keep_going(setting);
    return false;
}
