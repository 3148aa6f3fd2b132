// The full paths the Windows build walks by, built by hand: every form of a
// start directory names the directory as written, ".." never climbs above a
// drive or a share, and only links among reparse points are left out. Pure
// functions: UNC shares and cloud files cannot be reached under Wine.
#include "platform/windows_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/wide_names.h"

namespace {

std::u16string utf16(const std::string& text) { return utf16_from_wtf8(text); }

std::string utf8(const std::u16string& text) { return wtf8_from_utf16(text); }

struct start_case {
    const char* path;
    const char* working_directory;
    const char* drive_directory;
    const char* full;
};

// Device names, trailing dots and spaces kept in every form; "." and ".."
// taken by hand, and never above the root of a drive or of a share.
const start_case start_cases[] = {
    // relative
    {"con", "\\\\?\\Z:\\t\\", "", "\\\\?\\Z:\\t\\con\\"},
    {"dirdot.", "\\\\?\\Z:\\t\\", "", "\\\\?\\Z:\\t\\dirdot.\\"},
    {"a/../dirsp /./b", "\\\\?\\Z:\\t\\", "", "\\\\?\\Z:\\t\\dirsp \\b\\"},
    {"..\\..\\..", "\\\\?\\Z:\\t\\u\\", "", "\\\\?\\Z:\\"},
    {"..", "\\\\?\\UNC\\srv\\share\\", "", "\\\\?\\UNC\\srv\\share\\"},
    {"../../x.", "\\\\?\\UNC\\srv\\share\\d\\", "", "\\\\?\\UNC\\srv\\share\\x.\\"},
    {".", "\\\\?\\UNC\\srv\\share\\", "", "\\\\?\\UNC\\srv\\share\\"},
    // absolute
    {"Z:\\t3\\con", "\\\\?\\C:\\w\\", "", "\\\\?\\Z:\\t3\\con\\"},
    {"Z:/t3/aux/dirdot./", "\\\\?\\C:\\w\\", "", "\\\\?\\Z:\\t3\\aux\\dirdot.\\"},
    {"Z:\\..\\t3 ", "\\\\?\\C:\\w\\", "", "\\\\?\\Z:\\t3 \\"},
    // root-relative: the root of the working directory's drive or share
    {"\\t3\\con", "\\\\?\\Z:\\w\\x\\", "", "\\\\?\\Z:\\t3\\con\\"},
    {"/a.", "\\\\?\\UNC\\srv\\share\\w\\", "", "\\\\?\\UNC\\srv\\share\\a.\\"},
    {"\\..\\nul", "\\\\?\\UNC\\srv\\share\\w\\", "", "\\\\?\\UNC\\srv\\share\\nul\\"},
    // drive-relative: on the working directory's drive, or from that drive's own directory
    {"Z:t3\\dirdot.", "\\\\?\\Z:\\w\\", "", "\\\\?\\Z:\\w\\t3\\dirdot.\\"},
    {"z:..\\con", "\\\\?\\Z:\\w\\x\\", "", "\\\\?\\Z:\\w\\con\\"},
    {"D:t3\\prn", "\\\\?\\Z:\\w\\", "\\\\?\\D:\\dw\\", "\\\\?\\D:\\dw\\t3\\prn\\"},
    {"D:..\\..\\a ", "\\\\?\\Z:\\w\\", "\\\\?\\D:\\dw\\", "\\\\?\\D:\\a \\"},
    {"D:", "\\\\?\\Z:\\w\\", "", "\\\\?\\D:\\"},
    // UNC: the share is the top
    {"\\\\srv\\share\\a.", "\\\\?\\Z:\\w\\", "", "\\\\?\\UNC\\srv\\share\\a.\\"},
    {"//srv/share/../../com1", "\\\\?\\Z:\\w\\", "", "\\\\?\\UNC\\srv\\share\\com1\\"},
    {"\\\\srv\\share", "\\\\?\\Z:\\w\\", "", "\\\\?\\UNC\\srv\\share\\"},
    // the device prefix: its volume, or a share through its UNC name
    {"\\\\.\\Z:\\t\\d.", "\\\\?\\C:\\w\\", "", "\\\\?\\Z:\\t\\d.\\"},
    {"\\\\.\\Z:\\t\\..\\..\\s ", "\\\\?\\C:\\w\\", "", "\\\\?\\Z:\\s \\"},
    {"\\\\.\\UNC\\srv\\share\\..\\aux", "\\\\?\\C:\\w\\", "", "\\\\?\\UNC\\srv\\share\\aux\\"},
    {"//./Z:/t/con", "\\\\?\\C:\\w\\", "", "\\\\?\\Z:\\t\\con\\"},
    // the \\?\ prefix: as given
    {"\\\\?\\Z:\\t\\dir.", "\\\\?\\C:\\w\\", "", "\\\\?\\Z:\\t\\dir.\\"},
    {"\\\\?\\UNC\\srv\\share\\a \\", "\\\\?\\C:\\w\\", "", "\\\\?\\UNC\\srv\\share\\a \\"},
    // names outside ASCII, unchanged
    {"\xce\xa9mega.\\\xe6\x97\xa5", "\\\\?\\Z:\\w\\", "", "\\\\?\\Z:\\w\\\xce\xa9mega.\\\xe6\x97\xa5\\"},
};

TEST(windows_paths, every_form_of_a_start_directory_names_it_as_written)
{
    for (const start_case& c : start_cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + c.working_directory);
        EXPECT_EQ(utf8(verbatim_path(utf16(c.path), utf16(c.working_directory), utf16(c.drive_directory))), c.full);
    }
}

// The walk's own paths, and those below a held directory: ".." stops at the
// root, whatever its form.
TEST(windows_paths, parts_below_a_full_path_never_climb_above_its_root)
{
    const struct {
        const char* full;
        const char* parts;
        const char* result;
    } cases[] = {
        {"\\\\?\\UNC\\srv\\share\\", "..", "\\\\?\\UNC\\srv\\share\\"},
        {"\\\\?\\UNC\\srv\\share\\a\\", "../../../b", "\\\\?\\UNC\\srv\\share\\b\\"},
        {"\\\\?\\unc\\srv\\share\\a\\", "../..", "\\\\?\\unc\\srv\\share\\"},
        {"\\\\?\\Z:\\a\\", "../../b./c ", "\\\\?\\Z:\\b.\\c \\"},
        {"\\\\?\\Volume{1234}\\a\\", "../..", "\\\\?\\Volume{1234}\\"},
        {"\\\\?\\Z:\\a", "s/./t", "\\\\?\\Z:\\a\\s\\t\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.full) + " + " + c.parts);
        std::u16string full = utf16(c.full);
        append_path_parts(full, utf16(c.parts));
        EXPECT_EQ(utf8(full), c.result);
    }
}

// A drive-relative path on another drive is taken from that drive's own
// working directory; on the working directory's drive, from it.
TEST(windows_paths, a_drive_relative_path_on_another_drive_needs_its_directory)
{
    EXPECT_EQ(other_drive_of(u"d:x", u"\\\\?\\Z:\\w\\"), u'D');
    EXPECT_EQ(other_drive_of(u"D:", u"\\\\?\\UNC\\srv\\share\\"), u'D');
    EXPECT_EQ(other_drive_of(u"z:x", u"\\\\?\\Z:\\w\\"), 0);
    EXPECT_EQ(other_drive_of(u"D:\\x", u"\\\\?\\Z:\\w\\"), 0);
    EXPECT_EQ(other_drive_of(u"x", u"\\\\?\\Z:\\w\\"), 0);
    EXPECT_EQ(other_drive_of(u"\\\\srv\\share", u"\\\\?\\Z:\\w\\"), 0);
}

// The working directory as the system gives it, in the \\?\ form.
TEST(windows_paths, system_paths_take_the_long_path_prefix)
{
    const struct {
        const char* path;
        const char* full;
    } cases[] = {
        {"Z:\\t", "\\\\?\\Z:\\t\\"},
        {"Z:\\", "\\\\?\\Z:\\"},
        {"\\\\srv\\share", "\\\\?\\UNC\\srv\\share\\"},
        {"\\\\.\\Z:\\t\\", "\\\\?\\Z:\\t\\"},
        {"\\\\?\\Z:\\t", "\\\\?\\Z:\\t\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8(with_verbatim_prefix(utf16(c.path))), c.full) << c.path;
}

// Only name surrogates are links: a directory kept in the cloud (OneDrive's
// files on demand), a deduplicated one or a projected one is walked.
TEST(windows_paths, only_name_surrogates_among_reparse_points_are_links)
{
    const struct {
        std::uint32_t tag;
        bool link;
    } cases[] = {
        {0xA0000003u, true},   // mount point (junction)
        {0xA000000Cu, true},   // symbolic link
        {0xA000001Du, true},   // symbolic link of the Linux subsystem
        {0xA0000027u, true},   // container isolation link
        {0x9000001Au, false},  // cloud file
        {0x9000101Au, false},  // cloud file, first of its kinds
        {0x9000F01Au, false},  // cloud file, last of its kinds
        {0x9000001Cu, false},  // projected file system
        {0x80000013u, false},  // deduplicated
        {0x80000017u, false},  // Windows overlay filter
        {0x80000021u, false},  // OneDrive
        {0x8000001Bu, false},  // application execution alias
        {0x00000000u, false},
    };
    for (const auto& c : cases) EXPECT_EQ(reparse_tag_is_link(c.tag), c.link) << std::hex << c.tag;
}

}  // namespace
