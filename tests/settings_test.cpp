// The settings of the environment, one rule for all of them: a word is taken
// in any case, a number as decimal digits within its range, and every other
// value, an empty one included, gets one line on standard error and the
// default. A value taken gives the report it names and nothing on standard
// error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runner.h"

namespace {

struct setting_case {
    const char* name;
    const char* value;
    const char* warning;  // all of standard error
    bool json = false;    // the report is the JSON document, not the text
};

const setting_case cases[] = {
    // Words, in any case.
    {"TALLYX_IO", "read", ""},
    {"TALLYX_IO", "READ", ""},
    {"TALLYX_IO", "Ring", ""},
    {"TALLYX_IO", "", "tallyx: TALLYX_IO= is neither read nor ring; using ring\n"},
    {"TALLYX_IO", "reads", "tallyx: TALLYX_IO=reads is neither read nor ring; using ring\n"},
    {"TALLYX_IO", " read", "tallyx: TALLYX_IO= read is neither read nor ring; using ring\n"},
    {"TALLYX_FORMAT", "JSON", "", true},
    {"TALLYX_FORMAT", "Text", ""},
    {"TALLYX_FORMAT", "", "tallyx: TALLYX_FORMAT= is none of text, json and csv; using text\n"},
    {"TALLYX_FORMAT", "jsonl", "tallyx: TALLYX_FORMAT=jsonl is none of text, json and csv; using text\n"},
    // Numbers: decimal digits, within the range of the setting.
    {"TALLYX_RING_AFTER", "0", ""},
    {"TALLYX_RING_AFTER", "0064", ""},
    {"TALLYX_RING_AFTER", "9223372036854775807", ""},
    {"TALLYX_RING_AFTER", "9223372036854775808",
     "tallyx: TALLYX_RING_AFTER=9223372036854775808 is not a number of files; using 64\n"},
    {"TALLYX_RING_AFTER", "99999999999999999999",
     "tallyx: TALLYX_RING_AFTER=99999999999999999999 is not a number of files; using 64\n"},
    {"TALLYX_RING_AFTER", "", "tallyx: TALLYX_RING_AFTER= is not a number of files; using 64\n"},
    {"TALLYX_RING_AFTER", "-1", "tallyx: TALLYX_RING_AFTER=-1 is not a number of files; using 64\n"},
    {"TALLYX_RING_AFTER", "1e3", "tallyx: TALLYX_RING_AFTER=1e3 is not a number of files; using 64\n"},
    {"TALLYX_PROGRESS", "0", ""},
    {"TALLYX_PROGRESS", "1", ""},
    {"TALLYX_PROGRESS", "", "tallyx: TALLYX_PROGRESS= is neither 0 nor 1; using 1\n"},
    {"TALLYX_PROGRESS_DELAY_MS", "999999999", ""},
    {"TALLYX_PROGRESS_DELAY_MS", "1000000000",
     "tallyx: TALLYX_PROGRESS_DELAY_MS=1000000000 is not a number of milliseconds; using 1000\n"},
    {"TALLYX_PROGRESS_DELAY_MS", "99999999999999999999",
     "tallyx: TALLYX_PROGRESS_DELAY_MS=99999999999999999999 is not a number of milliseconds; using 1000\n"},
    {"TALLYX_PROGRESS_DELAY_MS", "", "tallyx: TALLYX_PROGRESS_DELAY_MS= is not a number of milliseconds; using 1000\n"},
};

TEST(settings, each_value_is_taken_or_said_so)
{
    temporary_tree tree;
    tree.write("a.c", "int a;\n");
    tree.make_directory("sub");
    tree.write("sub/b.c", "// b\n\nint b;\n");
    run_settings plain;
    plain.directory = tree.root();
    plain.threads = 2;
    const std::vector<std::string> arguments = {"-s", "-v", "-d", ".", "c"};
    const program_result text = run_tallyx(arguments, plain);
    ASSERT_EQ(text.err, "");
    ASSERT_EQ(text.status, 0);
    run_settings as_json = plain;
    as_json.environment = {{"TALLYX_FORMAT", "json"}};
    const program_result json = run_tallyx(arguments, as_json);
    ASSERT_EQ(json.err, "");
    ASSERT_NE(json.out, text.out);
    for (const setting_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        run_settings settings = plain;
        settings.environment = {{c.name, c.value}};
        const program_result result = run_tallyx(arguments, settings);
        EXPECT_EQ(result.err, c.warning);
        EXPECT_EQ(result.out, c.json ? json.out : text.out);
        EXPECT_EQ(result.status, 0);
    }
}

}  // namespace
