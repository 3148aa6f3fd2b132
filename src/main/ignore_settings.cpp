#include "ignore_settings.h"

#include <cstdlib>

#include "output/texts.h"

namespace {

bool ascii_equal(const char* text, const char* lower)
{
    for (; *text && *lower; ++text, ++lower) {
        const char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *lower) return false;
    }
    return *text == *lower;
}

}  // namespace

std::vector<std::string> exclude_items(const std::string& setting)
{
    std::vector<std::string> items;
    std::string item;
    for (std::size_t i = 0; i < setting.size(); ++i) {
        const char c = setting[i];
        if (c == '\\' && i + 1 < setting.size()) {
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
    const char* rules = std::getenv("TALLYX_IGNORE");
    if (rules && *rules) {
        if (ascii_equal(rules, "git"))
            setup.git = true;
        else if (!ascii_equal(rules, "none"))
            warn_unknown_ignore_rules(rules);
    }
    if (const char* exclude = std::getenv("TALLYX_EXCLUDE")) setup.exclude_patterns = exclude_items(exclude);
    return setup;
}

bool keep_going_setting()
{
    const char* setting = std::getenv("TALLYX_KEEP_GOING");
    if (!setting || !*setting || ascii_equal(setting, "0")) return false;
    if (ascii_equal(setting, "1")) return true;
    warn_bad_keep_going(setting);
    return false;
}
