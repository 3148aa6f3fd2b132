/*
 * Writes the report as one JSON document in pieces, each laid out in json.text, handed to the
 * output and cleared. The head opens the list of entries; then come directories with their files
 * in a verbose report, or just the files not opened in a quiet one; the totals or an error close
 * the list and the document. first_in_list decides where commas go and in_directory whether a
 * directory's object is still open. Directories not entered gather in json.not_entered meanwhile
 * and are written with the totals.
 */
#include "json_report.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "report_output.h"

namespace {

// The length of the UTF-8 sequence at text[at], or 0 when none starts there
// (overlong forms, surrogates and values past U+10FFFF are none).
std::size_t utf8_sequence(const std::string& text, std::size_t at)
{
    // Through unsigned char, as a plain char may be negative for bytes from 0x80 on and would fail
    // the range tests.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) return 1;
    std::size_t length = 0;
    unsigned lowest = 0, highest = 0xBF;  // the second byte's range
    // C0 and C1 could only begin overlong forms of ASCII, 80 to BF only continue a sequence, and
    // F5 and up lie past U+10FFFF: all of these reach the last branch and give 0.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        // E0 80 80 would be an overlong zero, so A0 is the least byte after E0. After ED, 9F is
        // the highest, as ED A0 would begin the surrogates at U+D800.
        lowest = first == 0xE0 ? 0xA0 : 0x80;
        highest = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        // Below F0 90 lie code points that three bytes can hold, and F4 8F BF BF is U+10FFFF, the
        // last there is.
        lowest = first == 0xF0 ? 0x90 : 0x80;
        highest = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // Has to come before the later bytes are read: a sequence cut off by the end of the text
    // counts as none.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < lowest || byte(at + 1) > highest) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

bool is_utf8(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_sequence(text, at);
        // Besides giving the answer, this keeps a length of 0 from holding the loop at the same
        // byte for ever.
        if (length == 0) return false;
        at += length;
    }
    return true;
}

void append_number(std::string& out, long long value)
{
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A fixed key: ASCII, nothing to escape.
void append_key(std::string& out, const char* key)
{
    out += '"';
    out += key;
    out += "\":";
}

// Escapes quotes and backslashes only, so the text has to be UTF-8 without control characters;
// outside names go through append_json_text.
void append_fixed(std::string& out, const char* text)
{
    out += '"';
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') out += '\\';
        out += *c;
    }
    out += '"';
}

void put(json_report& json)
{
    put_out_text(json.text.data(), json.text.size());
    json.text.clear();
}

void next_element(json_report& json)
{
    // The comma goes before an element, so no writer needs to know which one is last. The one flag
    // serves both the entries and the files within a directory, which is why opening and ending a
    // directory both set it.
    if (!json.first_in_list) json.text += ',';
    json.first_in_list = false;
}

// The seven counts as members, laid out in one buffer: the JSON report
// writes them for every file, on the thread that writes the report.
void append_counts(std::string& out, const line_tally& tally)
{
    // In the order of values below, which are matched by index. Each key brings its own leading
    // comma, so the counts must follow a member already written.
    static constexpr std::string_view keys[] = {
        ",\"lines\":",     ",\"code\":",  ",\"commented\":", ",\"cpp_comment\":",
        ",\"c_comment\":", ",\"empty\":", ",\"brace\":"};
    const line_count values[] = {tally.total,     tally.code,  tally.commented, tally.cpp_comment,
                                 tally.c_comment, tally.empty, tally.brace};
    // The keys take 76 characters and seven numbers of at most 20 take 140, so 216 of the 256 are
    // the most used. A longer key or another count has to be reckoned in here, as std::copy checks
    // nothing.
    char members[256];
    char* at = members;
    for (int i = 0; i < 7; ++i) {
        at = std::copy(keys[i].begin(), keys[i].end(), at);
        at = std::to_chars(at, members + sizeof members, static_cast<long long>(values[i])).ptr;
    }
    out.append(members, static_cast<std::size_t>(at - members));
}

// A list of outside texts.
void append_json_list(std::string& out, const std::vector<std::string>& texts)
{
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ',';
        append_json_text(out, texts[i]);
    }
    out += ']';
}

// Closes what is open of the list of entries.
void close_entries(json_report& json)
{
    // The open directory is the last element of the list, so its object has to end before the
    // list's bracket.
    if (json.in_directory) write_json_directory_end(json);
    // The comma is right because both callers go on with another member.
    json.text += "],";
}

}  // namespace

void append_json_text(std::string& out, const std::string& text)
{
    // Most names are printable ASCII with nothing to escape: as they are.
    bool plain = true;
    // A byte from 0x80 on is negative or above 0x7E, depending on whether char is signed, and is
    // not plain either way.
    for (const char c : text) plain &= c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // A JSON string cannot hold such bytes, so the text becomes an object with their values and
    // nothing is lost: 61 FF in hexadecimal gives {"bytes":[97,255]}.
    if (!is_utf8(text)) {
        out += "{\"bytes\":[";
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i > 0) out += ',';
            append_number(out, static_cast<unsigned char>(text[i]));
        }
        out += "]}";
        return;
    }
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            // Bytes of longer UTF-8 sequences pass unchanged; is_utf8 has accepted the whole text
            // by now.
            out += c;
        }
    }
    out += '"';
}

void write_json_head(json_report& json, int major, int minor, int patch, const std::string& start_label,
                     const std::vector<std::string>& extensions, const std::string& ignore_rules,
                     const std::vector<std::string>& exclusions)
{
    std::string& out = json.text;
    out += '{';
    append_key(out, "format");
    out += "{\"name\":\"tallyx-report\",\"version\":1},";
    append_key(out, "program");
    out += "\"tallyx\",";
    append_key(out, "version");
    out += '"';
    append_number(out, major);
    out += '.';
    append_number(out, minor);
    out += '.';
    append_number(out, patch);
    out += "\",";
    append_key(out, "start_directory");
    append_json_text(out, start_label);
    out += ',';
    append_key(out, "extensions");
    append_json_list(out, extensions);
    out += ',';
    append_key(out, "ignore");
    out += '{';
    append_key(out, "rules");
    append_json_text(out, ignore_rules);
    out += ',';
    append_key(out, "exclude");
    append_json_list(out, exclusions);
    out += "},";
    // The key tells a reader which kind of element follows: directories that hold files, or files
    // alone.
    append_key(out, json.verbose ? "directories" : "not_opened");
    out += "[\n";
    json.first_in_list = true;
    put(json);
}

void write_json_directory(json_report& json, const std::string& label, const std::vector<std::string>& path)
{
    next_element(json);
    std::string& out = json.text;
    out += '{';
    append_key(out, "label");
    append_json_text(out, label);
    out += ',';
    append_key(out, "path");
    append_json_list(out, path);
    out += ',';
    append_key(out, "files");
    out += "[\n";
    json.in_directory = true;
    json.first_in_list = true;
    put(json);
}

// Nothing is written yet: in a quiet report, each file not opened repeats this path, so it has to
// be set before them.
void write_json_directory_path(json_report& json, const std::vector<std::string>& path) { json.directory_path = path; }

void write_json_directory_end(json_report& json)
{
    json.text += "]}\n";
    json.in_directory = false;
    json.first_in_list = false;  // the directory was an element of the list of directories
    put(json);
}

void write_json_file(json_report& json, const std::string& name, const line_tally& tally, const char* reason)
{
    if (json.verbose != json.in_directory) return;  // not opened, verbose: in a table; counted, quiet: nothing
    if (!json.verbose && !reason) return;
    next_element(json);
    std::string& out = json.text;
    out += '{';
    append_key(out, "name");
    append_json_text(out, name);
    // In a verbose report the directory's object around the file already gives the path.
    if (!json.verbose) {
        out += ',';
        append_key(out, "path");
        append_json_list(out, json.directory_path);
    }
    if (reason) {
        out += ',';
        append_key(out, "error");
        append_fixed(out, reason);
    } else {
        append_counts(out, tally);
    }
    out += "}\n";
    put(json);
}

void write_json_totals(json_report& json, const run_totals& totals, const std::vector<std::string>& extensions,
                       const std::vector<run_totals>& by_extension)
{
    close_entries(json);
    std::string& out = json.text;
    append_key(out, "not_entered");
    out += '[';
    // Already laid out as elements with their commas by add_json_not_entered; when empty, the list
    // is [].
    out += json.not_entered;
    out += "],\n";
    append_key(out, "totals");
    out += '{';
    append_key(out, "files");
    append_number(out, totals.files);
    out += ',';
    append_key(out, "directories");
    append_number(out, totals.directories);
    append_counts(out, totals.lines);
    out += "},\n";
    append_key(out, "extension_totals");
    out += '[';
    // The two lists are matched by index, and the shorter one ends the loop.
    for (std::size_t i = 0; i < extensions.size() && i < by_extension.size(); ++i) {
        if (i > 0) out += ',';
        out += "\n{";
        append_key(out, "extension");
        append_json_text(out, extensions[i]);
        out += ',';
        append_key(out, "files");
        append_number(out, by_extension[i].files);
        append_counts(out, by_extension[i].lines);
        out += '}';
    }
    out += "]}\n";
    put(json);
}

void add_json_not_entered(json_report& json, const std::vector<std::string>& path, const char* reason)
{
    std::string& out = json.not_entered;
    // Not next_element: this list grows while another is being written, and first_in_list belongs
    // to that one.
    if (!out.empty()) out += ',';
    out += "\n{";
    append_key(out, "path");
    append_json_list(out, path);
    out += ',';
    append_key(out, "error");
    append_fixed(out, reason);
    out += '}';
}

void write_json_error(json_report& json, const char* message, const std::vector<std::string>* path)
{
    // Stands in place of write_json_totals, as each of them closes the outermost object. The head
    // has to be out already, since this closes the list it opened.
    close_entries(json);
    std::string& out = json.text;
    append_key(out, "error");
    append_json_text(out, message);
    if (path) {
        out += ',';
        append_key(out, "error_path");
        append_json_list(out, *path);
    }
    out += "}\n";
    put(json);
}
