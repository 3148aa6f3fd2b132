/*
 * Turns the events of a run into a text, JSON or CSV report, each format being a table of
 * procedures that share one set of signatures. make_report_writer picks the table, and callers
 * then go through writer.format, while the writer carries what must last between events: the
 * scratch for shown names, the JSON list state, the CSV directory. Files are written either one by
 * one or in batches: lay_out_files runs the same file procedure into a string on the calling
 * thread, and write_laid_out_files later puts that string in its place in the report.
 */
#include "report_writer.h"

#include "directory_table.h"
#include "extension_list.h"
#include "report_output.h"
#include "run_summary.h"
#include "version.h"

namespace {

// The text report: the extension line, a table for each directory with -v,
// the lines for what cannot be opened or entered, the summary.

void text_begin(report_writer&, const std::string&, const std::vector<std::string>& extensions)
{
    print_extension_list(extensions);
}

void text_table_header(report_writer& writer, const std::string& label, const std::vector<std::string>&)
{
    // The result may live in writer.shown, so it holds only until the next shown_name with that
    // scratch.
    print_table_header(shown_name(label, writer.shown));
}

void text_directory_path(report_writer&, const std::vector<std::string>&) {}

void text_table_end(report_writer&) { print_table_end(); }

void text_file(report_writer& writer, const written_file& file)
{
    if (file.reason) {
        print_cannot_open(shown_name(*file.name, writer.shown), file.reason);
        return;
    }
    // The copied line ends go first, since end_with_message does not return and a row has to
    // follow them.
    put_default_rule_bytes(file.default_rule_bytes);
    if (file.fatal_message) end_with_message(file.fatal_message);
    if (file.row) print_table_row(*file.tally, shown_name(*file.name, writer.shown));
}

void text_cannot_enter(report_writer& writer, const std::string& name, const std::vector<std::string>&)
{
    print_cannot_enter(shown_name(name, writer.shown));
}

void text_not_entered(report_writer& writer, const std::string& label, const std::vector<std::string>&,
                      const char* reason)
{
    print_not_entered(shown_name(label, writer.shown), reason);
}

void text_end(report_writer&, const run_totals& totals, const std::vector<std::string>&, const std::vector<run_totals>&)
{
    print_run_summary(totals);
}

void text_last_words(report_writer&, const char*) {}

void text_begin_files(report_writer&, const std::vector<std::string>&) {}

// Also for the CSV report, whose rows carry all they need.
void put_laid_out(report_writer&, const laid_out_files& files) { put_out_text(files.text.data(), files.text.size()); }

// The entries go by position. text_directory_path and text_begin_files have the same signature, so
// swapping them would still compile.
constexpr report_format_procedures text_format = {
    true,           text_begin,      text_table_header, text_directory_path,
    text_table_end, text_file,       text_cannot_enter, text_not_entered,
    text_end,       text_last_words, text_begin_files,  put_laid_out,
    false,
};

// The JSON report: one document, written as the run goes.

void json_begin(report_writer& writer, const std::string& start_label, const std::vector<std::string>& extensions)
{
    write_json_head(writer.json, tallyx_version_major, tallyx_version_minor, tallyx_version_patch, start_label,
                    extensions, writer.ignore_rules, writer.exclusions);
}

void json_table_header(report_writer& writer, const std::string& label, const std::vector<std::string>& path)
{
    write_json_directory(writer.json, label, path);
}

void json_directory_path(report_writer& writer, const std::vector<std::string>& path)
{
    write_json_directory_path(writer.json, path);
}

void json_table_end(report_writer& writer) { write_json_directory_end(writer.json); }

// Both name and tally are dereferenced even when reason is set, so neither may be null for a file
// that could not be opened.
void json_file(report_writer& writer, const written_file& file)
{
    if (file.fatal_message) end_with_message(file.fatal_message);
    write_json_file(writer.json, *file.name, *file.tally, file.reason);
}

void json_last_words(report_writer& writer, const char* message)
{
    // A document ended by json_end or json_cannot_enter must not get a second ending, which would
    // make it invalid JSON.
    if (writer.closed) return;
    write_json_error(writer.json, message);
    writer.closed = true;
}

void json_cannot_enter(report_writer& writer, const std::string& name, const std::vector<std::string>& path)
{
    // The message goes to standard error too, for whoever reads the terminal.
    if (!writer.closed) {
        write_json_error(writer.json, ("Can't change directory to " + name).c_str(), &path);
        writer.closed = true;
    }
    warn_cannot_enter(name);
}

void json_not_entered(report_writer& writer, const std::string& label, const std::vector<std::string>& path,
                      const char* reason)
{
    // Unlike json_cannot_enter this leaves the document open: the element is kept in writer.json
    // for the end, so the list being written now is not broken.
    add_json_not_entered(writer.json, path, reason);
    warn_not_entered(label, reason);
}

void json_end(report_writer& writer, const run_totals& totals, const std::vector<std::string>& extensions,
              const std::vector<run_totals>& by_extension)
{
    write_json_totals(writer.json, totals, extensions, by_extension);
    writer.closed = true;
}

// The files' elements are laid out as if some came before them in the
// list, each after a comma: where none did, the first comma goes.
void json_begin_files(report_writer& writer, const std::vector<std::string>& path)
{
    json_report& json = writer.json;
    // The writer that lay_out_files passes has written no head and no directory, so the list state
    // they would have left is set here by hand.
    json.in_directory = json.verbose;
    if (!json.verbose) json.directory_path = path;
    json.first_in_list = false;
}

void json_laid_out(report_writer& writer, const laid_out_files& files)
{
    // A batch can be empty, as without -v only files that could not be opened are listed. Going on
    // would clear first_in_list with nothing written, and size() - 1 would wrap around.
    if (files.text.empty()) return;
    // With batches ",A,B" and then ",C", the first loses its comma and the second keeps it, giving
    // A,B,C.
    const std::size_t comma = writer.json.first_in_list ? 1 : 0;
    writer.json.first_in_list = false;
    put_out_text(files.text.data() + comma, files.text.size() - comma);
}

constexpr report_format_procedures json_format = {
    false,          json_begin,      json_table_header, json_directory_path,
    json_table_end, json_file,       json_cannot_enter, json_not_entered,
    json_end,       json_last_words, json_begin_files,  json_laid_out,
    true,
};

// The CSV report: a row for each file, written as the run goes; messages
// that the text report holds go to standard error.

void csv_begin(report_writer& writer, const std::string&, const std::vector<std::string>&)
{
    write_csv_head(writer.csv);
}

void csv_table_header(report_writer& writer, const std::string&, const std::vector<std::string>& path)
{
    set_csv_directory(writer.csv, path);
}

void csv_directory_path(report_writer& writer, const std::vector<std::string>& path)
{
    set_csv_directory(writer.csv, path);
}

void csv_table_end(report_writer&) {}

void csv_file(report_writer& writer, const written_file& file)
{
    if (file.fatal_message) end_with_message(file.fatal_message);
    // Stands in for a null extension. Counting threads may get here together; the static is
    // initialised once and never changed.
    static const std::string none;
    write_csv_file(writer.csv, *file.name, file.extension ? *file.extension : none, *file.tally, file.reason);
}

void csv_cannot_enter(report_writer&, const std::string& name, const std::vector<std::string>&)
{
    warn_cannot_enter(name);
}

void csv_not_entered(report_writer&, const std::string& label, const std::vector<std::string>&, const char* reason)
{
    warn_not_entered(label, reason);
}

void csv_end(report_writer&, const run_totals&, const std::vector<std::string>&, const std::vector<run_totals>&) {}

void csv_last_words(report_writer&, const char*) {}

void csv_begin_files(report_writer& writer, const std::vector<std::string>& path)
{
    set_csv_directory(writer.csv, path);
}

constexpr report_format_procedures csv_format = {
    false,           csv_begin, csv_table_header, csv_directory_path, csv_table_end, csv_file, csv_cannot_enter,
    csv_not_entered, csv_end,   csv_last_words,   csv_begin_files,    put_laid_out,  true,
};

}  // namespace

report_writer make_report_writer(report_format format, bool verbose)
{
    report_writer writer;
    // Any value other than json and csv gives the text report.
    writer.format = format == report_format::json  ? &json_format
                    : format == report_format::csv ? &csv_format
                                                   : &text_format;
    writer.verbose = verbose;
    writer.json.verbose = verbose;
    return writer;
}

void lay_out_files(const report_writer& writer, const std::vector<std::string>& path, const written_file* files,
                   std::size_t count, laid_out_files& laid)
{
    // One writer for each thread, so that laying out never touches the scratch or list state of
    // the caller's writer, of which only format and verbose are read. It lasts from batch to
    // batch, hence the reset by begin_files.
    thread_local report_writer own;
    own.format = writer.format;
    own.verbose = writer.verbose;
    own.json.verbose = writer.verbose;
    // Runs before the capture starts, so a begin_files may only set state: what it printed would
    // go straight to standard output.
    own.format->begin_files(own, path);
    laid.text.clear();
    capture_output(&laid.text);
    try {
        for (std::size_t i = 0; i < count; ++i) own.format->file(own, files[i]);
    } catch (...) {
        // Left set, the capture would send this thread's later output into laid.text, which may be
        // gone by then.
        capture_output(nullptr);
        throw;
    }
    capture_output(nullptr);
}

// Batches must come in report order and one at a time, laid out with this writer's format and
// verbosity, since the JSON list state moves on with each.
void write_laid_out_files(report_writer& writer, const laid_out_files& laid) { writer.format->laid_out(writer, laid); }
