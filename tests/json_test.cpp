// The JSON report (TALLYX_FORMAT=json), parsed with a real JSON parser and
// held to the text report of the same tree: every file with its counts, the
// totals, names in several scripts and names that are not UTF-8, runs that
// end early, at 1, 2 and 8 threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "output/json_report.h"
#include "program_runner.h"

#ifdef TALLYX_TEST_JSON
#include <nlohmann/json.hpp>
#define JSON_PARSER_NEEDED
#else
// GTEST_SKIP() returns from the function it stands in, so the macro belongs in the test body
// itself, not in a helper. With the parser it expands to nothing and leaves an empty statement.
#define JSON_PARSER_NEEDED GTEST_SKIP() << "built without nlohmann-json3-dev, the tests' JSON parser"
#endif

namespace {

#ifdef TALLYX_TEST_JSON
using json = nlohmann::json;

// The bytes a JSON text stands for: a string's UTF-8, or {"bytes": [...]}.
std::string bytes_of(const json& value)
{
    // Both forms give raw bytes, so a name compares equal to the one in the text report whichever
    // form it was written in. A value of neither form makes at() throw, which fails the test.
    if (value.is_string()) return value.get<std::string>();
    std::string bytes;
    for (const json& byte : value.at("bytes")) bytes.push_back(static_cast<char>(byte.get<int>()));
    return bytes;
}

// A file's counts as the text report's row shows them.
struct row {
    // The order of the members matters: read_text_report and row_of fill them by position, in the
    // order of the text report's columns.
    long long lines, code, commented, cpp, c, empty, brace;
    bool operator==(const row&) const = default;
};

// The text report's rows, by directory label and file name, and its
// "Cannot open file" lines, by name.
struct text_report {
    std::map<std::string, std::map<std::string, row>> rows;
    std::map<std::string, std::string> not_opened;
    // The two counts start at -1, which no real run reports, so a report without its "Processed"
    // line cannot pass for one of an empty tree.
    long long files = -1, directories = -1, total = 0, code = 0, commented = 0, cpp = 0, c = 0, empty = 0, brace = 0;
};

// Sorts each line by its opening words or shape. The label of the last "Directory: " line is kept
// and applies to the rows that follow it. Lines of no known shape, such as headers and ratios,
// change nothing.
text_report read_text_report(const std::string& out)
{
    text_report report;
    std::istringstream lines(out);
    std::string line, label;
    while (std::getline(lines, line)) {
        long long a[7];
        char comments[64];
        int used = 0;
        if (line.rfind("Directory: ", 0) == 0) {
            // 11 is the length of "Directory: ", as 17 below is that of "Cannot open file ".
            label = line.substr(11);
        } else if (std::sscanf(line.c_str(), "   %lld  %lld      %lld  %63s  %lld  %lld  %n", &a[0], &a[1], &a[2],
                               comments, &a[5], &a[6], &used) == 6 &&
                   std::sscanf(comments, "%lld/%lld", &a[3], &a[4]) == 2) {
            // The name is cut out at the offset %n stored, not read with %s, so blanks inside a
            // name survive. %n does not count as a conversion, hence 6 above. A row of 2, 1, 0,
            // 0/0, 1, 0 and plain.c gives {2, 1, 0, 0, 0, 1, 0} under "plain.c".
            report.rows[label][line.substr(static_cast<std::size_t>(used))] = {a[0], a[1], a[2], a[3],
                                                                               a[4], a[5], a[6]};
        } else if (line.rfind("Cannot open file ", 0) == 0) {
            // The last " (" starts the reason, so a name may hold one itself. For "Cannot open
            // file a.c (No)", 25 characters long, reason is 20: the name is the 3 characters from
            // 17, the text the 2 from 22, without the closing parenthesis.
            const std::size_t reason = line.rfind(" (");
            report.not_opened[line.substr(17, reason - 17)] = line.substr(reason + 2, line.size() - reason - 3);
        } else if (std::sscanf(line.c_str(), "Processed %lld files in %lld directories", &report.files,
                               &report.directories) == 2) {
        } else {
            // All five formats can be tried on every line, because sscanf stores nothing once the
            // fixed text differs. "Code lines per file    : 0.88" fails at the "p", where the
            // format wants a colon, and so leaves code as it is.
            std::sscanf(line.c_str(), "Total lines            : %lld", &report.total);
            std::sscanf(line.c_str(), "Code lines             : %lld", &report.code);
            std::sscanf(line.c_str(), "Commented lines        : %lld (C++: %lld; C: %lld)", &report.commented,
                        &report.cpp, &report.c);
            std::sscanf(line.c_str(), "Empty Lines            : %lld", &report.empty);
            std::sscanf(line.c_str(), "Brace Lines            : %lld", &report.brace);
        }
    }
    return report;
}

// at() throws on a missing key, so a count left out of the document fails the test instead of
// reading as zero.
row row_of(const json& file)
{
    return {file.at("lines").get<long long>(),     file.at("code").get<long long>(),
            file.at("commented").get<long long>(), file.at("cpp_comment").get<long long>(),
            file.at("c_comment").get<long long>(), file.at("empty").get<long long>(),
            file.at("brace").get<long long>()};
}

// The JSON report says what the text report says: the same files with the
// same counts in the same directories, the same errors and the same totals.
void expect_same_as_text(const json& document, const text_report& text, bool verbose)
{
    if (verbose) {
        std::map<std::string, std::map<std::string, row>> rows;
        std::map<std::string, std::string> not_opened;
        for (const json& directory : document.at("directories")) {
            const std::string label = bytes_of(directory.at("label"));
            std::string joined;
            for (const json& name : directory.at("path")) joined += bytes_of(name) + "\\";
            if (!directory.at("path").empty()) {
                EXPECT_EQ(label, joined);  // below the start directory, the label is its path
            }
            for (const json& file : directory.at("files")) {
                const std::string name = bytes_of(file.at("name"));
                if (file.contains("error"))
                    not_opened[name] = file.at("error").get<std::string>();
                else
                    rows[label][name] = row_of(file);
            }
        }
        EXPECT_EQ(rows, text.rows);
        EXPECT_EQ(not_opened, text.not_opened);
    } else {
        EXPECT_FALSE(document.contains("directories"));
        std::map<std::string, std::string> not_opened;
        for (const json& file : document.at("not_opened"))
            not_opened[bytes_of(file.at("name"))] = file.at("error").get<std::string>();
        EXPECT_EQ(not_opened, text.not_opened);
    }
    const json& totals = document.at("totals");
    EXPECT_EQ(totals.at("files").get<long long>(), text.files);
    EXPECT_EQ(totals.at("directories").get<long long>(), text.directories);
    EXPECT_EQ(totals.at("lines").get<long long>(), text.total);
    EXPECT_EQ(totals.at("code").get<long long>(), text.code);
    EXPECT_EQ(totals.at("commented").get<long long>(), text.commented);
    EXPECT_EQ(totals.at("cpp_comment").get<long long>(), text.cpp);
    EXPECT_EQ(totals.at("c_comment").get<long long>(), text.c);
    EXPECT_EQ(totals.at("empty").get<long long>(), text.empty);
    EXPECT_EQ(totals.at("brace").get<long long>(), text.brace);
    // The totals of the extensions add up to the totals.
    for (const char* count : {"files", "lines", "code", "commented", "cpp_comment", "c_comment", "empty", "brace"}) {
        long long sum = 0;
        for (const json& extension : document.at("extension_totals")) sum += extension.at(count).get<long long>();
        EXPECT_EQ(sum, totals.at(count).get<long long>()) << count;
    }
}
#endif

const char* const contents[] = {
    "int a;\n// c\n/* x */\n{\n\n", "x /* a\nb */ y // z\n", "a\r\r\nb\r\r\n", "", "\"open literal\n}\n",
};

// Names in several scripts, with quotes, backslashes and control characters,
// and (on POSIX systems) names that are not UTF-8.
void make_tree(const temporary_tree& tree)
{
    std::vector<std::string> names = {
        "plain.c",   "\xc3\xbc.c",   "\xe6\x97\xa5\xe6\x9c\xac.c", "\xce\xa9mega.h", "emoji \xf0\x9f\x98\x80.c",
        "q\"uote.c", "back\\slash.c"};
    // The first name has a byte that UTF-8 never uses, the second the first two bytes of a
    // three-byte sequence, and the third control characters that JSON must escape.
    if (!testing_windows_binary()) {
        names.push_back("bad\xff.c");
        names.push_back("half\xe6\x97.c");
        names.push_back("ctl\x01\x1f.c");
    }
    // A parent comes before its child. Every directory gets the same names with the same contents,
    // so only the label tells their rows apart in the comparison.
    for (const std::string dir : {"", "sub/", "sub/\xce\xb1\xce\xb2/", "z/"}) {
        if (!dir.empty()) tree.make_directory(dir);
        for (std::size_t i = 0; i < names.size(); ++i) tree.write(dir + names[i], contents[i % 5]);
    }
    // A directory name that is not UTF-8 puts such bytes into the label and path of the document,
    // not just into file names.
    if (!testing_windows_binary()) tree.make_directory("bad\xfe dir");
    if (!testing_windows_binary()) tree.write("bad\xfe dir/in.c", "int x;\n");
}

program_result run_report(const temporary_tree& tree, int threads, bool verbose, const char* format,
                          const std::string& start = ".")
{
    run_settings settings;
    settings.directory = tree.root();
    settings.threads = threads;
    // A null format adds no variable at all, while "" sets it to an empty value; format_setting
    // needs the two kept apart.
    if (format) settings.environment.push_back({"TALLYX_FORMAT", format});
    std::vector<std::string> arguments = {"-s", "-d", start, "c", "h"};
    if (verbose) arguments.insert(arguments.begin(), "-v");
    return run_tallyx(arguments, settings);
}

// What a script needs of the document besides the counts: the format it
// is in, apart from the program's version; for each file that could not
// be opened, without -v, the path of its directory, so that two of the same
// name are told apart; the totals of each extension, adding up to the
// totals; and the setting taken in any case.
TEST(json_report, names_its_format_places_files_not_opened_and_totals_each_extension)
{
    JSON_PARSER_NEEDED;
    POSIX_ONLY("permissions");
#ifdef TALLYX_TEST_JSON
    temporary_tree tree;
    tree.make_directory("lib");
    tree.make_directory("other/deep");
    tree.write("main.c", "int main(void)\n{\n    return 0; // done\n}\n");
    tree.write("lib/util.h", "/* one */\n\nint f(void);\n");
    tree.write("lib/secret.c", "x\n");
    tree.write("other/deep/secret.c", "y\n");
    tree.write("other/Upper.H", "// c\n");
    chmod(tree.path("lib/secret.c").c_str(), 0);
    chmod(tree.path("other/deep/secret.c").c_str(), 0);
    for (const char* setting : {"json", "JSON", "Json"}) {
        for (int threads : {1, 8}) {
            SCOPED_TRACE(std::string(setting) + ", " + std::to_string(threads) + " threads");
            run_settings settings;
            settings.directory = tree.root();
            settings.threads = threads;
            settings.unprivileged = true;
            settings.environment = {{"TALLYX_FORMAT", setting}};
            const program_result result = run_tallyx({"-s", "-d", ".", "c", "h"}, settings);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            const json document = json::parse(result.out);
            EXPECT_EQ(document.at("format"), json::parse(R"({"name":"tallyx-report","version":1})"));
            EXPECT_EQ(result.out.rfind("{\"format\":", 0), 0u) << "the format comes first";
            const json expected_not_opened = json::parse(R"([
                {"name":"secret.c","path":["lib"],"error":"Permission denied"},
                {"name":"secret.c","path":["other","deep"],"error":"Permission denied"}])");
            EXPECT_EQ(document.at("not_opened"), expected_not_opened);
            const json& totals = document.at("totals");
            EXPECT_EQ(totals.at("files"), 5);
            const json& by_extension = document.at("extension_totals");
            ASSERT_EQ(by_extension.size(), 2u);
            EXPECT_EQ(by_extension[0].at("extension"), "c");
            EXPECT_EQ(by_extension[1].at("extension"), "h");
            EXPECT_EQ(by_extension[0].at("files"), 3);  // two of them not opened
            EXPECT_EQ(by_extension[1].at("files"), 2);  // Upper.H among them
            EXPECT_EQ(by_extension[0].at("lines"), 5);
            EXPECT_EQ(by_extension[1].at("lines"), 6);  // a line end at a file's end counts one more, empty line
            for (const char* count :
                 {"files", "lines", "code", "commented", "cpp_comment", "c_comment", "empty", "brace"})
                EXPECT_EQ(by_extension[0].at(count).get<long long>() + by_extension[1].at(count).get<long long>(),
                          totals.at(count).get<long long>())
                    << count;
        }
    }
#endif
}

// The head names what the run leaves out: the ignore rules and the
// exclusions as given (a name that is not UTF-8 as bytes, as names are);
// "not_entered" is there, empty, in every completed run.
TEST(json_report, names_the_rules_it_applied)
{
    JSON_PARSER_NEEDED;
#ifdef TALLYX_TEST_JSON
    temporary_tree tree;
    tree.write("a.c", "x\n");
    tree.write("gen/g.c", "x\n");
    const struct {
        std::vector<std::pair<std::string, std::string>> environment;
        const char* ignore;
        long long files;
    } cases[] = {
        {{}, R"({"rules":"none","exclude":[]})", 2},
        {{{"TALLYX_IGNORE", "GIT"}}, R"({"rules":"git","exclude":[]})", 2},
        {{{"TALLYX_EXCLUDE", "gen/,a\\,b,\"q\""}}, R"({"rules":"none","exclude":["gen/","a,b","\"q\""]})", 1},
        {{{"TALLYX_EXCLUDE", "x\xff"}, {"TALLYX_IGNORE", "git"}},
         R"({"rules":"git","exclude":[{"bytes":[120,255]}]})",
         2},
    };
    for (const auto& c : cases) {
        if (testing_windows_binary() && std::string(c.ignore).find("bytes") != std::string::npos) continue;
        run_settings settings;
        settings.directory = tree.root();
        settings.environment = c.environment;
        settings.environment.emplace_back("TALLYX_FORMAT", "json");
        const program_result result = run_tallyx({"-s", "-d", ".", "c"}, settings);
        SCOPED_TRACE(result.out);
        EXPECT_EQ(result.status, 0);
        const json document = json::parse(result.out);
        EXPECT_EQ(document.at("ignore"), json::parse(c.ignore));
        EXPECT_EQ(document.at("not_entered"), json::array());
        EXPECT_EQ(document.at("totals").at("files"), c.files);
    }
#endif
}

TEST(json_report, says_what_the_text_report_says_at_every_thread_count)
{
    JSON_PARSER_NEEDED;
#ifdef TALLYX_TEST_JSON
    temporary_tree tree;
    make_tree(tree);
    for (const bool verbose : {true, false}) {
        const program_result text = run_report(tree, 1, verbose, nullptr);
        ASSERT_EQ(text.status, 0);
        const text_report expected = read_text_report(text.out);
        // These two checks guard the reader: were the text report's layout to change, nothing
        // would be recognised, and an empty expectation must not be taken for the reference.
        ASSERT_GT(expected.files, 0);
        ASSERT_EQ(expected.rows.empty(), !verbose);
        std::string first;
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::string(verbose ? "-v, " : "") + std::to_string(threads) + " threads");
            const program_result result = run_report(tree, threads, verbose, "json");
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            const json document = json::parse(result.out);  // throws on anything but valid UTF-8 JSON
            EXPECT_EQ(document.at("program"), "tallyx");
            EXPECT_EQ(document.at("start_directory"), ".");
            EXPECT_EQ(document.at("extensions"), json::array({"c", "h"}));
            expect_same_as_text(document, expected, verbose);
            // The first run, at one thread, becomes the reference for the byte comparison, which
            // also covers the order that the maps ignore.
            if (first.empty()) first = result.out;
            EXPECT_EQ(result.out, first) << "the document depends on the thread count";
        }
    }
#endif
}

// Runs that end early still leave a document a parser accepts, with the
// message that ended them, and keep their exit status; the command line's
// own texts stay as they are.
TEST(json_report, every_end_of_a_run_leaves_a_document)
{
    JSON_PARSER_NEEDED;
#ifdef TALLYX_TEST_JSON
    temporary_tree tree;
    make_tree(tree);
    const program_result missing = run_report(tree, 2, true, "json", "no-such-directory");
    EXPECT_EQ(missing.status, 254);
    EXPECT_EQ(json::parse(missing.out).at("error"), "Can't change directory to no-such-directory");
    EXPECT_EQ(missing.err, "Can't change directory to no-such-directory\n");
    if (!testing_windows_binary()) {
        // A file whose read fails ends the run (status 2) with the scanner's message.
        symlink("/proc/self/mem", tree.path("sub/zz.c").c_str());
        // The document is cut short inside a directory, yet it must still parse as a whole and
        // carry the message, here without the line end that stderr has.
        const program_result failed = run_report(tree, 2, true, "json");
        EXPECT_EQ(failed.status, 2);
        EXPECT_EQ(json::parse(failed.out).at("error"), "input in flex scanner failed");
        EXPECT_EQ(failed.err, "input in flex scanner failed\n");
    }
    // The texts of the command line, as in a text report.
    run_settings settings;
    settings.directory = tree.root();
    const program_result text_help = run_tallyx({"-h"}, settings);
    // Set only after the plain help has been run, so text_help is free of it; the loop takes it
    // out again for each text run.
    settings.environment.push_back({"TALLYX_FORMAT", "json"});
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"-h"}, {"-V"}, {"-W"}, {"-x", "c"}, {"-d", "."}}) {
        SCOPED_TRACE(arguments[0]);
        run_settings text_settings = settings;
        text_settings.environment.clear();
        const program_result as_text = run_tallyx(arguments, text_settings);
        const program_result with_json = run_tallyx(arguments, settings);
        EXPECT_EQ(with_json.out, as_text.out);
        EXPECT_EQ(with_json.status, as_text.status);
    }
    // Shows that the help is really printed: two empty outputs would have passed the comparison
    // above.
    EXPECT_NE(text_help.out.find("Syntax: tallyx"), std::string::npos);
#endif
}

TEST(json_report, format_setting)
{
    temporary_tree tree;
    tree.write("a.c", "int a;\n");
    const program_result text = run_report(tree, 1, true, nullptr);
    for (const char* setting : {"text", "TEXT"}) {
        const program_result same = run_report(tree, 1, true, setting);
        EXPECT_EQ(same.out, text.out) << setting;
        EXPECT_EQ(same.err, "") << setting;
    }
    for (const char* setting : {"xml", ""}) {
        const program_result bad = run_report(tree, 1, true, setting);
        EXPECT_EQ(bad.out, text.out) << setting;
        EXPECT_EQ(bad.err,
                  "tallyx: TALLYX_FORMAT=" + std::string(setting) + " is none of text, json and csv; using text\n");
        EXPECT_EQ(bad.status, 0) << setting;
    }
}

// Every byte string comes back from the JSON value written for it, and two
// different ones never give the same value.
TEST(json_report, names_come_back_exactly_from_what_is_written)
{
    JSON_PARSER_NEEDED;
#ifdef TALLYX_TEST_JSON
    // Among these are an encoded surrogate, an overlong slash, a code point above U+10FFFF and a
    // sequence cut short, all invalid UTF-8 although their lead bytes may look right. The last
    // literal is split because "b" would be read as another hex digit.
    std::vector<std::string> names = {"",
                                      "a",
                                      "\"",
                                      "\\",
                                      "\x7f",
                                      "\xc3\xbc",
                                      "\xed\xa0\x80",
                                      "\xc0\xaf",
                                      "\xf4\x90\x80\x80",
                                      "\xf0\x9f\x98\x80",
                                      "\xe6\x97",
                                      "a\xff"
                                      "b"};
    // Building from a count and a character keeps the zero byte, which a C string would lose.
    for (int byte = 0; byte < 256; ++byte) names.emplace_back(1, static_cast<char>(byte));
    // The fixed seed gives the same names in every run, so a failure can be repeated.
    std::mt19937 random(20261225);
    for (int i = 0; i < 2000; ++i) {
        std::string name(random() % 12, '\0');
        // One byte in four is arbitrary; the others come from the six bytes of "a" and two
        // multibyte characters, so that whole sequences and broken ones both turn up often.
        for (char& c : name)
            c = static_cast<char>(random() % 4 == 0 ? random() % 256 : "a\xc3\xbc\xe6\x97\xa5"[random() % 6]);
        names.push_back(name);
    }
    std::map<std::string, std::string> seen;  // written value to name
    for (const std::string& name : names) {
        std::string written;
        append_json_text(written, name);
        const json value = json::parse(written);
        EXPECT_EQ(bytes_of(value), name) << testing::PrintToString(name) << " as " << written;
        // emplace keeps the earlier entry when the text is already there. That is allowed only for
        // a repeated name, such as "a", which is in the list above and comes again among the
        // single bytes.
        const auto [at, fresh] = seen.emplace(written, name);
        EXPECT_TRUE(fresh || at->second == name) << written;
    }
#endif
}

}  // namespace
