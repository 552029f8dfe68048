/*
 * Checks how a command line is split into arguments, first by the splitter itself and then by
 * starting a helper program and reading back the arguments it received. Both tests use the same
 * table, so the splitter and process creation are held to the same rules. Shell characters must
 * arrive as plain text.
 */
#include "qvk/utils/command_line.h"

#include "qvk/utils/process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    const char* line;
    Args args; // after the program name
};

// The argument rules Windows programs apply, case by case.
const SplitCase split_cases[] = {
    {"prog", {}},
    {"prog a b\tc", {"a", "b", "c"}},
    {"prog   a    b  ", {"a", "b"}},
    {"prog \"a b\" c", {"a b", "c"}},
    {"prog a\"b c\"d", {"ab cd"}},
    {"prog \"\"", {""}},
    {"prog \"\" \"\"", {"", ""}},
    {"prog a\\b", {"a\\b"}},
    {"prog a\\\\b", {"a\\\\b"}},
    {"prog \\\"a", {"\"a"}},
    {"prog \\\\\"a b\"", {"\\a b"}},
    {"prog \\\\\\\"a", {"\\\"a"}},
    {"prog \"a\\\\\" b", {"a\\", "b"}},
    {"prog \"a \"\"quoted\"\" word\"", {"a \"quoted\" word"}},
    {"prog \"unterminated arg", {"unterminated arg"}},
    {"prog ; rm -rf / && echo $HOME `id` | cat",
     {";", "rm", "-rf", "/", "&&", "echo", "$HOME", "`id`", "|", "cat"}},
    {"prog caf\xc3\xa9", {"caf\xc3\xa9"}},
};

// Backslashes matter just before a quote: a pair gives one backslash, and an odd one left over
// makes the quote literal. So three backslashes, a quote and a give \"a, while two leave the quote
// free to open a group.
TEST(CommandLine, SplitsByWindowsArgumentRules) {
    for (const SplitCase& c : split_cases) {
        Args expected{"prog"};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(qvk::utils::command_line_split(c.line, true), expected) << c.line;
    }
}

TEST(CommandLine, ProgramNameKeepsBackslashesAndGroupsByQuotes) {
    EXPECT_EQ(qvk::utils::command_line_split("\"C:\\Program Files\\x.exe\" -v", true),
              (Args{"C:\\Program Files\\x.exe", "-v"}));
    // In the program name a backslash does not escape the quote. The quote opens a group that
    // takes in the space, giving a single argument. With false, as in the next check, the first
    // word follows the ordinary argument rules.
    EXPECT_EQ(qvk::utils::command_line_split("  dir\\tool\\\" x", true), (Args{"dir\\tool\\ x"}));
    EXPECT_EQ(qvk::utils::command_line_split("\\\"a b", false), (Args{"\"a", "b"}));
    EXPECT_TRUE(qvk::utils::command_line_split("", true).empty());
    EXPECT_TRUE(qvk::utils::command_line_split(" \t ", true).empty());
    EXPECT_TRUE(qvk::utils::command_line_split(nullptr, false).empty());
}

// What a real program receives: the helper writes its argv to a file.
Args arguments_received(const std::string& parameters) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("qvk_args_" + std::to_string(getpid()));
    // Removes a file left by the previous call, so old arguments cannot pass for new ones if the
    // helper fails to write.
    std::filesystem::remove(out);
    setenv("QVK_ARGS_OUT", out.c_str(), 1);
    std::uint32_t pid = 0;
    const std::string line = std::string("\"") + QVK_PRINT_ARGS + "\" " + parameters;
    if (!qvk::utils::process_create(line.c_str(), &pid)) return {"<not started>"};
    // Waits at most about five seconds (1000 * 5 ms), so a helper that hangs cannot block the test
    // for good.
    for (int i = 0; i < 1000 && qvk::utils::process_is_running(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    qvk::utils::process_close(pid);
    std::ifstream in(out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string all = bytes.str();
    Args args;
    // Each argument ends in a zero byte, which keeps empty ones: "a\0\0" gives "a" and "".
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\0', start);
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    std::filesystem::remove(out);
    return args;
}

TEST(CommandLine, ProgramsReceiveTheSplitArgumentsWithoutAShell) {
    for (const SplitCase& c : split_cases) {
        const std::string line = c.line;
        // Drops "prog" but keeps what follows, separators included; for the bare "prog" this is an
        // empty string.
        EXPECT_EQ(arguments_received(line.substr(4)), c.args) << c.line;
    }
}

} // namespace
