/*
 * Writes the report as CSV, building each row in csv.row, which is handed to the output and
 * emptied before the next. The directory set last is put before the name of each file, so
 * set_csv_directory has to come before the files of that directory.
 */
#include "csv_report.h"

#include <charconv>

#include "report_output.h"

namespace {

// A field as RFC 4180 quotes it: in quotes, each quote doubled, where it
// holds a comma, a quote or a line end; as it is otherwise.
void append_field(std::string& out, const char* text, std::size_t size)
{
    bool quote = false;
    for (std::size_t i = 0; i < size && !quote; ++i)
        quote = text[i] == ',' || text[i] == '"' || text[i] == '\n' || text[i] == '\r';
    if (!quote) {
        out.append(text, size);
        return;
    }
    out += '"';
    for (std::size_t i = 0; i < size; ++i) {
        // The name a"b becomes "a""b".
        if (text[i] == '"') out += '"';
        out += text[i];
    }
    out += '"';
}

void append_field(std::string& out, const std::string& text) { append_field(out, text.data(), text.size()); }

void append_count(std::string& out, line_count value)
{
    // A 64-bit number needs at most 20 characters, so to_chars always has room and its error code
    // needs no look.
    char digits[24];
    out += ',';
    out.append(digits, std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr);
}

void put(csv_report& csv)
{
    put_out_text(csv.row.data(), csv.row.size());
    csv.row.clear();
}

}  // namespace

void write_csv_head(csv_report& csv)
{
    csv.row = "path,extension,lines,code,commented,cpp_comment,c_comment,empty,brace,error\n";
    put(csv);
}

void set_csv_directory(csv_report& csv, const std::vector<std::string>& path)
{
    // The names src and main give src/main/; an empty path gives no prefix at all.
    csv.directory.clear();
    for (const std::string& name : path) {
        csv.directory += name;
        csv.directory += '/';
    }
}

void write_csv_file(csv_report& csv, const std::string& name, const std::string& extension, const line_tally& tally,
                    const char* reason)
{
    std::string& out = csv.row;
    // The path is one field: the directory's and the name's bytes together.
    const std::string path = csv.directory + name;
    append_field(out, path);
    out += ',';
    append_field(out, extension);
    if (reason) {
        // One comma before each of the seven empty counts and one before the reason, which keeps
        // the row at the head's ten columns.
        out += ",,,,,,,,";
        append_field(out, reason, std::char_traits<char>::length(reason));
    } else {
        for (const line_count value :
             {tally.total, tally.code, tally.commented, tally.cpp_comment, tally.c_comment, tally.empty, tally.brace})
            append_count(out, value);
        // The error column of a counted file is there, but empty.
        out += ',';
    }
    out += '\n';
    put(csv);
}
