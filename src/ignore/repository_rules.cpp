/*
 * Finds the ignore rules that hold before the walk reads the start directory's own file, and loads
 * them through one reader that yields nullptr when there is nothing to apply. Preparation compiles
 * the run's exclusions, then, with git's rules on, locates the user's excludes file, climbs from
 * the start directory to the nearest .git, and stacks the lists from weakest to strongest. Paths
 * are either absolute, with a null directory, or relative to a held directory, and the helpers
 * keep those two forms apart.
 */
#include "repository_rules.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/text_files.h"

namespace {

// A path after another: relative ones joined with '/', absolute ones as the system joins them.
std::string joined(const std::string& directory, const std::string& name)
{
    // With an empty directory the name stays relative to whatever directory the caller holds.
    if (directory.empty()) return name;
    return platform_path_is_absolute(directory) ? platform_join_path(directory, name) : directory + '/' + name;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(fold_ascii_case(static_cast<unsigned char>(c)));
    return out;
}

// A value of git's configuration: quotes taken away, escapes read, a
// comment (`#`, `;`) outside quotes ending it, spaces around it cut.
std::string config_value(std::string_view text)
{
    std::string value;
    // For `"a b"  # x` the value grows to five bytes, but kept stays at 3 from the closing quote
    // on, so the final resize leaves `a b`.
    std::size_t kept = 0;  // the value's length up to its last byte that is no space outside quotes
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
            kept = value.size();
            continue;
        }
        if (!quoted && (c == '#' || c == ';')) break;
        // Handled after the quote test, so an escaped quote arrives here as next and is added as a
        // plain byte without switching quoted; an escaped byte is kept even if it is a space.
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            value += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'b' ? '\b' : next;
            kept = value.size();
            continue;
        }
        value += c;
        if (quoted || (c != ' ' && c != '\t' && c != '\r')) kept = value.size();
    }
    value.resize(kept);
    const std::size_t start = value.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : value.substr(start);
}

// core.excludesFile of one configuration file, where it sets it.
void read_excludes_setting(const std::string& path, std::string& setting)
{
    std::string text;
    int error = 0;
    // An unreadable file leaves setting as it was, so a value from a file read earlier survives.
    if (!platform_read_small_file(nullptr, path, true, text, max_ignore_file_bytes, error)) return;
    std::string section;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        std::string_view line = trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            // For `[core]` close is 5 and four bytes are taken from position 1; without a bracket
            // the count is npos and the rest of the line is taken. A subsection stays in the text,
            // so it does not equal `core`.
            section = lower(trimmed(line.substr(1, close == std::string_view::npos ? close : close - 1)));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (section != "core" || equals == std::string_view::npos) continue;
        // Section and key are compared in lower case, but the value keeps its case; a later
        // assignment replaces an earlier one.
        if (lower(trimmed(line.substr(0, equals))) == "excludesfile") setting = config_value(line.substr(equals + 1));
    }
}

// The user's excludes file: core.excludesFile, else git/ignore in the
// configuration directory.
std::string global_excludes_path()
{
    std::string home, config_home;
    const bool have_home = platform_home_directory(home);
    // An empty variable counts as unset and falls back to .config in the home directory.
    const bool have_config_home = platform_environment("XDG_CONFIG_HOME", config_home) && !config_home.empty();
    if (!have_config_home && have_home) config_home = platform_join_path(home, ".config");
    std::string setting;
    if (!config_home.empty()) read_excludes_setting(platform_join_path(config_home, "git/config"), setting);
    // Read second so that its value overrides the one from git/config.
    if (have_home) read_excludes_setting(platform_join_path(home, ".gitconfig"), setting);
    // Without a home directory a `~/` path cannot be resolved, so it is dropped and the default
    // below applies.
    if (setting.rfind("~/", 0) == 0) setting = have_home ? platform_join_path(home, setting.substr(2)) : std::string();
    if (!setting.empty()) return setting;
    return config_home.empty() ? std::string() : platform_join_path(config_home, "git/ignore");
}

// The excludes of the repository whose top is at top (below the held
// directory, or absolute where it is nullptr): in .git/info/exclude, or
// where a .git file sends (a worktree's or a submodule's), in the common
// directory that its own commondir names.
std::shared_ptr<const ignore_list> excludes_at(const platform_directory* directory, const std::string& top,
                                               bool fold_case)
{
    const std::string dot_git = joined(top, ".git");
    std::string text;
    int error = 0;
    // When .git cannot be read as a file, it is taken for a directory that holds info/exclude
    // itself.
    if (!platform_read_small_file(directory, dot_git, true, text, 4096, error))
        return read_ignore_file(directory, joined(dot_git, "info/exclude"), true, fold_case);
    const std::string_view line = trimmed(std::string_view(text).substr(0, text.find('\n')));
    if (line.rfind("gitdir:", 0) != 0) return nullptr;
    std::string git_directory(trimmed(line.substr(7)));
    if (git_directory.empty()) return nullptr;
    const bool absolute = platform_path_is_absolute(git_directory);
    // A relative gitdir counts from the directory that holds the .git file, not from the process's
    // current one.
    if (!absolute) git_directory = joined(top, git_directory);
    const platform_directory* const from = absolute ? nullptr : directory;
    std::string common;
    if (platform_read_small_file(from, joined(git_directory, "commondir"), true, common, 4096, error)) {
        std::string named(trimmed(std::string_view(common).substr(0, common.find('\n'))));
        // A relative commondir counts from the git directory: `../..` in `/r/.git/worktrees/w`
        // leads back to `/r/.git`, where info/exclude is.
        if (!named.empty()) git_directory = platform_path_is_absolute(named) ? named : joined(git_directory, named);
    }
    // Asked again because commondir may have replaced a relative path with an absolute one, which
    // must be read without the held directory.
    const bool common_absolute = platform_path_is_absolute(git_directory);
    return read_ignore_file(common_absolute ? nullptr : from, joined(git_directory, "info/exclude"), true, fold_case);
}

}  // namespace

std::shared_ptr<const ignore_list> read_ignore_file(const platform_directory* directory, const std::string& path,
                                                    bool follow_links, bool fold_case)
{
    std::string text;
    int error = 0;
    if (!platform_read_small_file(directory, path, follow_links, text, max_ignore_file_bytes, error)) return nullptr;
    auto list = std::make_shared<ignore_list>();
    // Must come before the text is added, as each pattern is folded while it is being added.
    list->fold_case = fold_case;
    add_ignore_text(*list, text);
    if (list->patterns.empty()) return nullptr;
    return list;
}

std::shared_ptr<const ignore_list> read_repository_excludes(const platform_directory* top, bool fold_case)
{
    // The empty top makes the path plain `.git`, relative to the held directory; a null one is
    // refused here because excludes_at would take it to mean absolute paths.
    return top ? excludes_at(top, std::string(), fold_case) : nullptr;
}

void prepare_ignore_rules(ignore_setup& setup)
{
    setup.fold_case = platform_names_fold_case();
    if (!setup.exclude_patterns.empty()) {
        auto exclude = std::make_shared<ignore_list>();
        exclude->fold_case = setup.fold_case;
        // Each item goes in as a single line, so it follows the same rules for `!`, `#` and
        // slashes as a line of a file.
        for (const std::string& pattern : setup.exclude_patterns) add_ignore_line(*exclude, pattern);
        if (!exclude->patterns.empty()) setup.exclude = std::move(exclude);
    }
    // The exclusions above are compiled even when git's rules are off.
    if (!setup.git) return;
    const std::string global_path = global_excludes_path();
    if (!global_path.empty()) setup.global = read_ignore_file(nullptr, global_path, true, setup.fold_case);
    // The top of the repository: the nearest directory upward, the start
    // directory's own included, that holds .git.
    std::string here;
    int error = 0;
    std::vector<std::string> above;  // the start directory's ancestors, nearest first, and their names
    std::vector<std::string> names;
    bool found = false;
    if (platform_walk_path(here, error)) {
        // With .git in `/r` and a start in `/r/a/b`, above ends as `/r/a`, `/r` and names as `b`,
        // `a`: names[i] is the step down from above[i].
        for (std::string directory = here;;) {
            if (platform_path_exists(platform_join_path(directory, ".git"))) {
                found = true;
                break;
            }
            std::string name;
            if (!platform_parent_path(directory, name)) break;
            names.push_back(name);
            above.push_back(directory);
        }
    }
    auto rules = std::make_shared<directory_rules>();
    if (setup.global) rules->lists.push_back({setup.global, 0});
    if (found) {
        // above stays empty when the start directory itself holds .git.
        const std::string top = above.empty() ? here : above.back();
        if (auto excludes = excludes_at(nullptr, top, setup.fold_case)) rules->lists.push_back({excludes, 0});
        // The ignore files from the top down to the start directory's parent.
        std::string path;
        // Runs backwards because above is nearest first while the lists go weakest first. In the
        // example, `/r` gets offset 0 and `/r/a` gets 2, which cuts `a/b/x` to `b/x`. The start
        // directory's own file is not read here.
        for (std::size_t i = above.size(); i-- > 0;) {
            if (auto list =
                    read_ignore_file(nullptr, platform_join_path(above[i], ".gitignore"), false, setup.fold_case))
                rules->lists.push_back({std::move(list), path_offset(path)});
            // Extended only after the list is added, since the offset needs the path of the
            // directory that holds the file; after the last round it is the start directory's
            // path.
            path = path.empty() ? names[i] : path + '/' + names[i];
        }
        setup.start_path = path;
    }
    // Set even when no list was found, so with git's rules on the pointer is not null.
    setup.above_start = std::move(rules);
}
