// The CSV report (TALLYX_FORMAT=csv), run through the built binary: read
// back with a reader of RFC 4180 written here, its rows are the files of the
// verbose text report, in its order, with its counts, at every thread count.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "expected_report.h"
#include "program_runner.h"

namespace {

using csv_row = std::vector<std::string>;

// Fields split at commas outside quotes, rows at line ends outside quotes; a
// quoted field's doubled quotes are one. A CR LF is one line end, as the
// Windows build writes it.
std::vector<csv_row> read_csv(const std::string& text)
{
    std::vector<csv_row> rows;
    csv_row row;
    std::string field;
    bool quoted = false, was_quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty() && !was_quoted) {
            quoted = was_quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
            was_quoted = false;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r') ++i;
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            was_quoted = false;
        } else {
            field += c;
        }
    }
    EXPECT_FALSE(quoted) << "a quote left open";
    EXPECT_TRUE(field.empty() && row.empty()) << "a last row without a line end";
    return rows;
}

// The rows of a verbose text report, as CSV would give them: path, counts
// (or the reason), in report order; names holds the names with line ends in them.
std::vector<csv_row> rows_of_text_report(const std::string& report, const std::vector<std::string>& names)
{
    std::vector<csv_row> rows;
    for (const report_row& row : rows_of_verbose_report(report, names)) {
        csv_row fields{row.path};
        for (std::size_t i = 0; i < 7; ++i) fields.push_back(row.counts.empty() ? "" : row.counts[i]);
        fields.push_back(row.reason);
        rows.push_back(fields);
    }
    return rows;
}

// The CSV rows without their extension, in the text report's column order
// (lines, code, commented, C++, C, empty, brace).
std::vector<csv_row> without_extension(const std::vector<csv_row>& rows)
{
    std::vector<csv_row> out;
    for (const csv_row& row : rows) {
        if (row.size() != 10) {
            ADD_FAILURE() << "a row of " << row.size() << " fields";
            continue;
        }
        out.push_back({row[0], row[2], row[3], row[4], row[5], row[6], row[7], row[8], row[9]});
    }
    return out;
}

program_result run_report(const temporary_tree& tree, int threads, bool verbose, const char* format)
{
    run_settings settings;
    settings.directory = tree.root();
    settings.threads = threads;
    settings.unprivileged = permissions_reach_the_program();  // so that the unreadable file is one
    if (format) settings.environment = {{"TALLYX_FORMAT", format}};
    std::vector<std::string> arguments = {"-s", "-d", ".", "c", "H"};
    if (verbose) arguments.insert(arguments.begin(), "-v");
    return run_tallyx(arguments, settings);
}

TEST(csv_report, rows_are_the_files_of_the_text_report)
{
    temporary_tree tree;
    std::vector<std::string> names = {"plain.c", "comma,name.c", "\xc3\xbc.c", "Upper.h", "space name.h"};
    if (!testing_windows_binary()) {
        names.push_back("quote\"d.c");
        names.push_back("new\nline.c");
        names.push_back("bad\xff.c");
    }
    const char* const contents[] = {"int a;\n// c\n/* x */\n{\n\n", "x /* a\nb */ y // z\n", "a\r\r\nb\r\r\n", ""};
    for (const std::string dir : {"", "sub/", "sub/de,ep/", "z/"})
        for (std::size_t i = 0; i < names.size(); ++i) tree.write(dir + names[i], contents[(i + dir.size()) % 4]);
    if (permissions_reach_the_program()) {
        tree.write("sub/secret.c", "x\n");
        chmod(tree.path("sub/secret.c").c_str(), 0);
    }
    const program_result text = run_report(tree, 1, true, nullptr);
    ASSERT_EQ(text.status, 0);
    const std::vector<csv_row> expected = rows_of_text_report(text.out, names);
    ASSERT_GE(expected.size(), 4 * names.size());
    for (int threads : {1, 8})
        for (bool verbose : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + " threads" + (verbose ? ", -v" : ""));
            const program_result csv = run_report(tree, threads, verbose, "CSV");
            EXPECT_EQ(csv.status, 0);
            EXPECT_EQ(csv.err, "");
            const std::vector<csv_row> rows = read_csv(csv.out);
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows[0], (csv_row{"path", "extension", "lines", "code", "commented", "cpp_comment", "c_comment",
                                        "empty", "brace", "error"}));
            const std::vector<csv_row> files(rows.begin() + 1, rows.end());
            EXPECT_EQ(without_extension(files), expected);
            // The extension of the command line each was selected by, as typed.
            for (const csv_row& row : files) {
                const bool header = row[0].size() > 2 && (row[0].back() == 'h' || row[0].back() == 'H');
                EXPECT_EQ(row[1], header ? "H" : "c") << row[0];
            }
        }
}

// A run that cannot go on gives the rows before it, and the message on
// standard error, as the JSON report does.
TEST(csv_report, directory_that_cannot_be_entered_ends_the_rows)
{
    PERMISSIONS_NEEDED();
    temporary_tree tree;
    tree.write("a/a.c", "x\n");
    tree.write("b/locked/l.c", "x\n");
    chmod(tree.path("b/locked").c_str(), 0);
    const program_result csv = run_report(tree, 1, false, "csv");
    EXPECT_EQ(csv.out,
              "path,extension,lines,code,commented,cpp_comment,c_comment,empty,brace,error\n"
              "a/a.c,c,2,1,0,0,0,1,0,\n");
    EXPECT_EQ(csv.err, "Can't change directory to locked\n");
    EXPECT_EQ(csv.status, 254);
}

}  // namespace
