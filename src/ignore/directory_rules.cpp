/*
 * Turns the rules of the directory above into those of one directory and filters its listing with
 * them. Lists are kept weakest first: apply_ignore_rules appends at the back and is_ignored reads
 * from the back. A directory that adds no list shares the pointer of the one above; otherwise a
 * new immutable set is built, so sets already handed out stay as they were. Both name vectors must
 * arrive in byte order, because the lookups are binary searches, and filtering keeps that order.
 */
#include "directory_rules.h"

#include <algorithm>

#include "repository_rules.h"

namespace {

bool holds(const std::vector<std::string>& sorted_names, std::string_view name)
{
    return std::binary_search(sorted_names.begin(), sorted_names.end(), name,
                              [](std::string_view a, std::string_view b) {
                                  return a.compare(b) < 0;  // byte order, as the listing sorts them
                              });
}

void erase_name(std::vector<std::string>& sorted_names, std::string_view name)
{
    const auto found = std::lower_bound(sorted_names.begin(), sorted_names.end(), name,
                                        [](const std::string& a, std::string_view b) { return a.compare(b) < 0; });
    // lower_bound gives the first name not less than the wanted one, which may be a different
    // name, so equality is checked before erasing.
    if (found != sorted_names.end() && *found == name) sorted_names.erase(found);
}

// Takes out the names that the rules leave out, keeping the order.
void leave_out(const directory_rules& rules, bool fold_case, const std::string& directory_path,
               std::vector<std::string>& names, bool directories)
{
    std::string full = directory_path;
    if (!full.empty()) full += '/';
    // The prefix is built once and each name overwrites the last: for "src", name_at is 4, and
    // "a.c" makes "src/a.c".
    const std::size_t name_at = full.size();
    if (fold_case)
        for (char& c : full) c = static_cast<char>(fold_ascii_case(static_cast<unsigned char>(c)));
    std::erase_if(names, [&](const std::string& name) {
        full.resize(name_at);
        full += name;
        if (fold_case)
            for (std::size_t i = name_at; i < full.size(); ++i)
                full[i] = static_cast<char>(fold_ascii_case(static_cast<unsigned char>(full[i])));
        return is_ignored(rules, full, name_at, directories);
    });
}

}  // namespace

bool is_ignored(const directory_rules& rules, std::string_view full_path, std::size_t name_at, bool is_directory)
{
    const std::string_view name = full_path.substr(name_at);
    for (auto entry = rules.lists.rbegin(); entry != rules.lists.rend(); ++entry) {
        const long last = last_matching_pattern(*entry->list, name, full_path.substr(entry->offset), is_directory);
        // A negative pattern ends the search too: its match returns false at once, and weaker
        // lists are not asked.
        if (last >= 0) return !entry->list->patterns[static_cast<std::size_t>(last)].negative;
    }
    return false;
}

shared_rules apply_ignore_rules(const ignore_setup& setup, const shared_rules& above,
                                const platform_directory* directory, const std::string& walk_path,
                                std::vector<std::string>& files, std::vector<std::string>& subdirectories)
{
    if (!leaves_anything_out(setup)) return nullptr;
    std::string path = setup.start_path;
    if (!walk_path.empty()) path = path.empty() ? walk_path : path + '/' + walk_path;
    std::vector<rules_entry> lists;
    bool changed = false;
    // Copies the lists from above at most once, before the first addition.
    const auto change = [&] {
        if (!changed && above) lists = above->lists;
        changed = true;
    };
    if (setup.git) {
        // A repository below the start directory: its own rules, and the run's exclusions.
        if (!walk_path.empty() && (holds(subdirectories, ".git") || holds(files, ".git"))) {
            // Set directly, not through change(), so the lists from above are dropped and a later
            // change() does not bring them back.
            changed = true;
            if (setup.global) lists.push_back({setup.global, path_offset(path)});
            if (auto excludes = read_repository_excludes(directory, setup.fold_case))
                lists.push_back({std::move(excludes), path_offset(path)});
            if (setup.exclude) lists.push_back({setup.exclude, path_offset(setup.start_path)});
        }
        if (holds(files, ".gitignore"))
            if (auto own = read_ignore_file(directory, ".gitignore", false, setup.fold_case)) {
                change();
                lists.push_back({std::move(own), path_offset(path)});
            }
        // Must follow the repository test above, which looks for this name.
        erase_name(subdirectories, ".git");
    }
    if (walk_path.empty() && setup.exclude) {
        change();
        // Pushed after the start directory's own .gitignore, so it outranks that list.
        lists.push_back({setup.exclude, path_offset(setup.start_path)});
    }
    shared_rules rules = changed ? std::make_shared<const directory_rules>(directory_rules{std::move(lists)}) : above;
    if (rules && !rules->lists.empty()) {
        leave_out(*rules, setup.fold_case, path, files, false);
        leave_out(*rules, setup.fold_case, path, subdirectories, true);
    }
    return rules;
}
