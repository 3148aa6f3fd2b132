/*
 * Goes through the arguments once, left to right, adding extensions to the set and options to the
 * run's settings, or ends the run at an option that prints text.
 */
#include "arguments.h"

#include <cstdio>

#include "exit_status.h"
#include "output/report_output.h"
#include "output/texts.h"

void read_arguments(const std::vector<std::string>& arguments, run_options& options, extension_set& extensions,
                    void (*before_text)())
{
    const auto add_extension = [&extensions](const std::string& text) { extensions.insert(text); };
    const std::size_t argc = arguments.size();
    for (std::size_t i = 1; i < argc; ++i) {
        const char* argument = arguments[i].c_str();
        if (argument[0] == '\0') continue;  // an empty argument names nothing
        if (argument[0] != '-' && argument[0] != '/') {
            add_extension(argument);
            continue;
        }
        // Only this character counts, so "-java" reads as j, while a lone "-" gives the
        // terminating null and is reported as unknown.
        const char option = argument[1];
        // The options excluded here let the run go on; the rest print something and end it.
        if (before_text && option != 's' && option != 'v' && option != 'd' && option != 'c' && option != 'j')
            before_text();
        switch (option) {
        case 's': options.recursive = true; break;
        case 'v': options.verbose = true; break;
        case 'd':
            if (i + 1 < argc) {
                // Takes the next argument whatever it starts with, so an absolute path works here.
                options.start_directory = arguments[++i];
            } else {
                // A final d without a name also clears a directory given earlier.
                options.start_directory.reset();
            }
            break;
        case 'c':
            for (const char* extension : {"cpp", "cxx", "hpp", "h", "c"}) add_extension(extension);
            break;
        case 'j': add_extension("java"); break;
        case 'V': print_version(); end_run(exit_success);
        case 'W': print_warranty(); end_run(exit_success);
        case 'h':
        case '?': print_usage(); end_run(exit_success);
        default:
            print_unknown_option(argument);
            print_usage();
            end_run(exit_usage_error);
        }
    }
}
