/*
 * Checks the INI reader and writer at two levels. The text functions work on a string in memory
 * and settle the rules for sections, keys, quotes, duplicates, cutting and refused edits. The file
 * functions are then tested on a real file in a folder of the test's own, where the questions are
 * missing files, links, file mode and leftovers of a failed rewrite. The small read and write
 * helpers turn the buffer and pointer interfaces into strings that can be compared directly.
 */
#include "qvk/utils/ini.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each odd line here serves a case below: padded names and values, quotes, a key before any
// section, a line without "=", a key repeated within its section, and a [display] section that
// comes back in another case after [ Audio ].
const std::string sample = "; settings of the demo\n"
                           "top=ignored outside any section\n"
                           "[Display]\n"
                           "  Width = 1280  \n"
                           "height=\"  720 \"\n"
                           "title='It''s'\n"
                           "mixed=\"a'\n"
                           "empty=\n"
                           "width=640\n"
                           "not a key line\n"
                           "\n"
                           "[ Audio ]\n"
                           "volume=7 ; not a comment here\n"
                           "[display]\n"
                           "depth=24\n"
                           "height=1\n";

std::string read(const std::string& text, const char* section, const char* key, const char* fallback = "",
                 std::size_t capacity = 64) {
    // The filler is a byte that the sample does not contain, so a count larger than what was
    // written shows up in the result.
    std::string out(capacity, '\x7f');
    const std::size_t count = qvk::utils::ini_text_read(text, section, key, fallback, out.data(), capacity);
    // Cutting by count instead of at the first zero keeps the embedded zeros that the name lists
    // below are compared with.
    return out.substr(0, count);
}

TEST(IniText, ReadsValuesByProfileRules) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"Display", "Width", "1280"},     // trimmed
        {"DISPLAY", "WIDTH", "1280"},     // ASCII case-insensitive; the first duplicate wins
        {" display ", " width ", "1280"}, // given names are trimmed too
        {"Display", "height", "  720 "},  // one quote pair removed, inside kept
        {"Display", "title", "It''s"},
        {"Display", "mixed", "\"a'"}, // quotes that do not match stay
        {"Display", "depth", "24"},   // a repeated section adds its keys
        {"Audio", "volume", "7 ; not a comment here"},
        {"Display", "top", "fallback"}, // keys before any section belong to none
        {"Display", "not a key line", "fallback"},
        {"Nowhere", "x", "fallback"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(sample, c.section, c.key, "fallback"), c.value) << c.section << "/" << c.key;
    // A key that is present with an empty value counts as found, so the fallback is not used.
    EXPECT_EQ(read(sample, "Display", "empty", "fallback"), "");
    // A null fallback acts like an empty one.
    EXPECT_EQ(read(sample, "Display", "missing", nullptr), "");
}

TEST(IniText, CutsAtCapacityMinusOneAndCountsWhatWasCopied) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    // Capacity 3 leaves room for two characters and the terminator, so "1280" becomes "12" and the
    // count is 2. The byte behind them must keep its 'x'.
    EXPECT_EQ(qvk::utils::ini_text_read(sample, "Display", "Width", "", out, 3), 2u);
    EXPECT_STREQ(out, "12");
    EXPECT_EQ(out[3], 'x');
    // With capacity 1 just the terminator fits; the old '1' in the first byte has to be
    // overwritten by it.
    EXPECT_EQ(qvk::utils::ini_text_read(sample, "Display", "Width", "", out, 1), 0u);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(qvk::utils::ini_text_read(sample, "Display", "Width", "", out, 0), 0u);
    EXPECT_EQ(qvk::utils::ini_text_read(sample, "Display", "Width", "", nullptr, 8), 0u);
}

TEST(IniText, NullSectionOrKeyListsNamesWithDoubleZeroEnd) {
    // The count includes the zero behind each name but not the extra zero that ends the list: 8
    // for "Display" and 6 for "Audio" make 14. The repeated [display] is not listed again, and the
    // key argument plays no part.
    EXPECT_EQ(read(sample, nullptr, "ignored"), std::string("Display\0Audio\0", 14));
    // Keys of both [Display] parts are joined in file order. The second width and height are left
    // out, as is the line without "=", which gives 37 characters with their zeros.
    EXPECT_EQ(read(sample, "display", nullptr),
              std::string("Width\0height\0title\0mixed\0empty\0depth\0", 37));
    EXPECT_EQ(read(sample, "nowhere", nullptr), "");
    // Cut lists still end with two zeros.
    char out[6];
    std::memset(out, 'x', sizeof out);
    // Two of the six bytes are kept for the closing zeros, so four characters of "Display" remain.
    EXPECT_EQ(qvk::utils::ini_text_read(sample, nullptr, nullptr, "", out, sizeof out), 4u);
    EXPECT_EQ(std::string(out, 6), std::string("Disp\0\0", 6));
}

// Takes the text by value, so each case starts from an unchanged base. It also expects success,
// which makes a deletion that finds nothing count as success too.
std::string write(std::string text, const char* section, const char* key, const char* value) {
    EXPECT_TRUE(qvk::utils::ini_text_write(&text, section, key, value)) << text;
    return text;
}

TEST(IniText, WritesReplaceAddAndDeleteWhileKeepingOtherLines) {
    const std::string base = "; c\n[a]\nx=1\n\n[b]\ny=2\n";
    EXPECT_EQ(write(base, "A", "X", "9"), "; c\n[a]\nx=9\n\n[b]\ny=2\n");      // the file's spelling stays
    // The new key goes in front of the blank line, so the gap between the sections stays where it
    // was.
    EXPECT_EQ(write(base, "a", "z", "3"), "; c\n[a]\nx=1\nz=3\n\n[b]\ny=2\n"); // behind the last key
    // An unknown section is appended at the end together with its first key.
    EXPECT_EQ(write(base, "c", "k", "v"), base + "[c]\nk=v\n");
    // A null value deletes the key; the header stays even though the section is now empty.
    EXPECT_EQ(write(base, "a", "x", nullptr), "; c\n[a]\n\n[b]\ny=2\n");
    // A null key deletes the whole section, including the blank line before the next header.
    EXPECT_EQ(write(base, "A", nullptr, nullptr), "; c\n[b]\ny=2\n");
    EXPECT_EQ(write(base, "zz", "x", nullptr), base);
    EXPECT_EQ(write("", "s", "k", "v"), "[s]\nk=v\n");
    // The rewritten line keeps the line ending that the file uses.
    EXPECT_EQ(write("[s]\r\nk=1\r\n", "s", "k", "2"), "[s]\r\nk=2\r\n");
    // The last line has no newline, so one is put between it and the new key, and the text again
    // ends without one.
    EXPECT_EQ(write("[s]\nk=1", "s", "j", "2"), "[s]\nk=1\nj=2");
}

TEST(IniText, RefusesWritesThatWouldChangeTheStructure) {
    const std::string base = "[a]\nx=1\n";
    // One string goes through all refused calls and is compared once at the end, so a partial edit
    // by any of them would be noticed.
    std::string text = base;
    EXPECT_FALSE(qvk::utils::ini_text_write(&text, nullptr, "x", "1"));
    // Written as it stands, this value would open a new section on its second line.
    EXPECT_FALSE(qvk::utils::ini_text_write(&text, "a", "x", "1\n[evil]\nk=v"));
    // The line would be "x=y=1", which reads back as key x with the value "y=1".
    EXPECT_FALSE(qvk::utils::ini_text_write(&text, "a", "x=y", "1"));
    EXPECT_FALSE(qvk::utils::ini_text_write(&text, "a]", "x", "1"));
    EXPECT_FALSE(qvk::utils::ini_text_write(&text, "a", "", "1"));
    // A key with a leading semicolon would turn its line into a comment.
    EXPECT_FALSE(qvk::utils::ini_text_write(&text, "a", ";x", "1"));
    EXPECT_EQ(text, base);
}

// Gives each test an empty folder and the path of a settings file in it. The file itself is not
// created, so a test that needs one writes it first.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("qvk_ini_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "settings.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string contents() const {
        // Binary mode gives the bytes as stored, so line endings are compared as well.
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path dir_;
    std::string path_;
};

TEST_F(IniFile, MissingFileIsFalseEvenWithDefaultAndIsNeverCreated) {
    char out[16] = "untouched";
    // The default stands in for a missing key, not for a missing file: the call fails and the
    // buffer keeps its text.
    EXPECT_FALSE(qvk::utils::ini_file_read(path_.c_str(), "s", "k", "default", out, sizeof out));
    EXPECT_STREQ(out, "untouched");
    EXPECT_FALSE(qvk::utils::ini_file_write(path_.c_str(), "s", "k", "v"));
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_FALSE(qvk::utils::ini_file_read(dir_.c_str(), "s", "k", "default", out, sizeof out)); // a folder
    EXPECT_FALSE(qvk::utils::ini_file_read(nullptr, "s", "k", "default", out, sizeof out));
    EXPECT_FALSE(qvk::utils::ini_file_write(nullptr, "s", "k", "v"));
}

TEST_F(IniFile, ExistingFileGivesDefaultForMissingKeyAndRoundTrips) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the library opens it.
    std::ofstream(path_) << "[s]\nold=1\n";
    char out[16];
    EXPECT_TRUE(qvk::utils::ini_file_read(path_.c_str(), "s", "k", "default", out, sizeof out));
    EXPECT_STREQ(out, "default");
    // The key is missing here as well, but with an empty default there is nothing to hand back and
    // the result is false. With "default" above it was true.
    EXPECT_FALSE(qvk::utils::ini_file_read(path_.c_str(), "s", "k", "", out, sizeof out));
    ASSERT_TRUE(qvk::utils::ini_file_write(path_.c_str(), "s", "k", "value"));
    EXPECT_TRUE(qvk::utils::ini_file_read(path_.c_str(), "S", "K", "", out, sizeof out));
    EXPECT_STREQ(out, "value");
    EXPECT_EQ(contents(), "[s]\nold=1\nk=value\n");
    // The key has a value by now; a capacity of 0 alone makes the call fail.
    EXPECT_FALSE(qvk::utils::ini_file_read(path_.c_str(), "s", "k", "", out, 0));
}

TEST_F(IniFile, RewriteKeepsModeLeavesNoTemporaryAndFollowsLinks) {
    std::ofstream(path_) << "[s]\nk=1\n";
    // A mode set by hand, so that a replacement file with some default mode would be told apart
    // below.
    chmod(path_.c_str(), 0640);
    const std::string link = (dir_ / "link.ini").string();
    fs::create_symlink(path_, link);
    // Writing through the link has to change the file behind it. Replacing the path as given would
    // turn the link into a plain file and leave the old settings untouched.
    ASSERT_TRUE(qvk::utils::ini_file_write(link.c_str(), "s", "k", "2"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(), "[s]\nk=2\n");
    struct stat info {};
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_))
        ++entries;
    // The settings file and the link; a temporary left behind would be a third entry.
    EXPECT_EQ(entries, 2);
}

TEST_F(IniFile, FailedRewriteLeavesTheFileAsItWas) {
    std::ofstream(path_) << "[s]\nk=1\n";
    // Every temporary name taken by someone else: no sibling can be made.
    for (int i = 0; i < 100; ++i)
        std::ofstream(path_ + ".tmp" + std::to_string(i)) << "other\n";
    // Without a free temporary name the write has to give up instead of writing into the settings
    // file directly, where a failure halfway would lose the old text.
    EXPECT_FALSE(qvk::utils::ini_file_write(path_.c_str(), "s", "k", "2"));
    EXPECT_EQ(contents(), "[s]\nk=1\n");
    // The files that held the names must survive too; the first one stands for them.
    std::ifstream first(path_ + ".tmp0");
    std::string line;
    std::getline(first, line);
    EXPECT_EQ(line, "other");
}

} // namespace
