// Reading the command line into the options and the extension set.
#pragma once

#include <string>
#include <vector>

#include "walk/run_options.h"

// Reads every argument after the program's name. The help, version and
// warranty options and an unknown option print their text (after
// before_text, when there is one) and end the process.
void read_arguments(const std::vector<std::string>& arguments, run_options& options, extension_set& extensions,
                    void (*before_text)() = nullptr);
