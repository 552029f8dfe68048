/*
 * Pins down the byte-level behaviour of the text helpers: lowering, hex digits, filtering and
 * line-break cleanup. Most checks are tables of input and expected output, run in a loop. The
 * filter cases go through sanitize, which adds a guard behind the buffer and so checks each call
 * for overruns. Null pointers are passed as well: sanitize_string answers false, and the helpers
 * without a result must simply return.
 */
#include "qvk/utils/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qvk;

namespace {

struct SanitizeCase {
    const char* source;
    unsigned flags;
    const char* expected;
};

// Runs sanitize_string into a zero-filled buffer guarded by sentinels.
std::string sanitize(const char* source, unsigned flags, std::size_t capacity) {
    // sanitize_string may fill the capacity completely and leave no terminator, as "abcdef" into 4
    // does. The zero filling marks the end of shorter results, and with no zero found substr takes
    // the whole capacity.
    std::string buffer(capacity + 4, '\0');
    buffer.replace(capacity, 4, "####");
    EXPECT_TRUE(utils::sanitize_string(source, buffer.data(), capacity, flags));
    EXPECT_EQ(buffer.substr(capacity), "####") << "written beyond the capacity";
    const std::string written = buffer.substr(0, capacity);
    return written.substr(0, written.find('\0'));
}

} // namespace

TEST(Text, StrToLower_LowersInPlaceOfSameIndexWithoutTerminator) {
    char out[16];
    std::memset(out, 'X', sizeof out);
    utils::strtolower("MiXeD 42_Z", out);
    EXPECT_EQ(std::string(out, 10), "mixed 42_z");
    // Ten characters go in and ten are written. The caller has to add the terminator.
    EXPECT_EQ(out[10], 'X');

    char in_place[] = "ABC\xC9";
    utils::strtolower(in_place, in_place);
    EXPECT_STREQ(in_place, "abc\xC9") << "bytes above 127 stay as they are in the default locale";
    utils::strtolower(nullptr, out);
    utils::strtolower("A", nullptr);
}

TEST(Text, ToHex_GivesDigitValuesOfEitherCase) {
    // 16 is the answer for a character that is no hex digit, one above the largest digit value.
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'f', 15}, {'F', 15}, {'G', 16}};
    for (auto [c, value] : cases)
        EXPECT_EQ(utils::tohex(c), value) << c;
    EXPECT_EQ(utils::strtohex('0', '0', 'F', 'F'), 255u);
    // The first character is the highest digit: 1, 2, a, B gives 0x12AB.
    EXPECT_EQ(utils::strtohex('1', '2', 'a', 'B'), 0x12ABu);
    EXPECT_EQ(utils::strtohex('F', 'F', 'F', 'F'), 0xFFFFu);
}

TEST(Text, SanitizeString_KeepsWhatEachModeAllows) {
    // With flags 0 only printable ASCII stays. SANITIZE_LOW_32 drops the tab but keeps 0x7f, and
    // SANITIZE_HIGH_127 does the reverse. The two bytes of an accented letter also go under
    // SANITIZE_LOW_32 alone.
    const SanitizeCase cases[] = {
        {"my file.v2_-x!", utils::SANITIZE_IDENTIFIER, "myfilev2_-x"},
        {"caf\xC3\xA9_ok", utils::SANITIZE_IDENTIFIER, "caf_ok"},
        {"100%", utils::SANITIZE_ESCAPE_PCT, "100%%"},
        {"a\tb%c\x7f", utils::SANITIZE_ESCAPE_PCT, "a\tb%%c\x7f"},
        {"tab\there~\x7f\xC3\xA9!", 0, "tabhere~!"},
        {"a\tb\x7f", utils::SANITIZE_LOW_32, "ab\x7f"},
        {"a\tb\x7f", utils::SANITIZE_HIGH_127, "a\tb"},
        {"a\tb\x7f", utils::SANITIZE_LOW_32 | utils::SANITIZE_HIGH_127, "ab"},
        {"a\xC3\xA9", utils::SANITIZE_LOW_32, "a"},
        // Bit 0 wins over bit 3, bit 3 over the range bits.
        {"a%b c", utils::SANITIZE_IDENTIFIER | utils::SANITIZE_ESCAPE_PCT, "abc"},
        {"a%\t", utils::SANITIZE_ESCAPE_PCT | utils::SANITIZE_LOW_32, "a%%\t"},
    };
    for (const SanitizeCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(sanitize(c.source, c.flags, 32), c.expected) << "flags " << c.flags;
    }
}

TEST(Text, SanitizeString_StopsAtCapacityAndNeverSplitsAnEscapedPercent) {
    EXPECT_EQ(sanitize("abcdef", 0, 4), "abcd");
    // An escaped percent needs two places. After "abc" one is left, so the percent is dropped
    // whole, while after "ab" both halves fit exactly.
    EXPECT_EQ(sanitize("abc%", utils::SANITIZE_ESCAPE_PCT, 4), "abc");
    EXPECT_EQ(sanitize("ab%c", utils::SANITIZE_ESCAPE_PCT, 4), "ab%%");
    EXPECT_EQ(sanitize("%", utils::SANITIZE_ESCAPE_PCT, 1), "");
    EXPECT_EQ(sanitize("abc", 0, 0), "");
    char out[4] = {};
    EXPECT_FALSE(utils::sanitize_string(nullptr, out, sizeof out, 0));
    EXPECT_FALSE(utils::sanitize_string("abc", nullptr, 4, 0));
}

TEST(Text, CleanupLineBreaks_TurnsBreaksIntoSpacesAndMovesContinuationBackslash) {
    struct Case {
        void (*cleanup)(char*);
        const char* in;
        const char* out;
    };
    // A break becomes one space, and a backslash before it moves behind that space, so the length
    // stays the same. cleanup_lf leaves \r alone. cleanup_crlf replaces only the \r, so the \n of
    // a pair survives.
    const Case cases[] = {
        {utils::cleanup_lf, "a\\\nb", "a \\b"},
        {utils::cleanup_lf, "\nline\nnext\n", " line next "},
        {utils::cleanup_lf, "keep\r", "keep\r"},
        {utils::cleanup_crlf, "a\r\nb", "a \nb"},
        {utils::cleanup_crlf, "x\\\ry", "x \\y"},
        {utils::cleanup_crlf, "\\\r", " \\"},
        {utils::cleanup_crlf, "", ""},
    };
    for (const Case& c : cases) {
        // The helpers write into their argument, so each case works on a copy of its literal.
        std::string text = c.in;
        c.cleanup(text.data());
        EXPECT_EQ(text, c.out) << c.in;
    }
    utils::cleanup_lf(nullptr);
    utils::cleanup_crlf(nullptr);
}
