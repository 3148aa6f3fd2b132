/*
 * Keeps the label, path, names and indexes in step as the walk enters and leaves directories.
 */
#include "walk_position.h"

#include <utility>

void enter_position(walk_position& position, std::string name, std::uint32_t index)
{
    position.label += name;
    position.label += '\\';
    if (!position.path.empty()) position.path += '/';
    position.path += name;
    position.components.push_back(std::move(name));
    position.place.push_back(index);
}

void leave_position(walk_position& position)
{
    const std::size_t name_size = position.components.back().size();
    position.label.resize(position.label.size() - name_size - 1);
    // The first name has no '/' before it, so leaving it empties the path.
    position.path.resize(position.components.size() > 1 ? position.path.size() - name_size - 1 : 0);
    position.components.pop_back();
    position.place.pop_back();
}
