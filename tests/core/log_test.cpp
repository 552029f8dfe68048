/*
 * Exercises a Log through its file, its narrow and wide callbacks and the terminal. The fixture
 * names a file in a fresh folder and enables the log, but the file comes into being with the first
 * line written. From then on a test can read it while the log still has it open, since lines are
 * flushed as they are written. Threshold, header mode and message counter are state of the Log, so
 * the order of traces and setters within a test decides the expected text.
 */
#include "qvk/core/log.h"

#include "common/temp_dir.h"
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using qvk::Log;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The final newline adds no empty entry, whereas a blank line inside the text does, so the blank
// line after a simple trace counts as a line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        out.push_back(line);
    return out;
}

// Passed as the user pointer of the callbacks, it keeps copies of the texts in call order, narrow
// and wide apart. It must stay alive while lines are traced.
struct Recorder {
    std::vector<std::string> narrow;
    std::vector<std::wstring> wide;
    static void on_narrow(const char* text, void* user) {
        static_cast<Recorder*>(user)->narrow.push_back(text);
    }
    static void on_wide(const wchar_t* text, void* user) {
        static_cast<Recorder*>(user)->wide.push_back(text);
    }
};

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qvk::test::make_temp_dir("log_test");
        path_ = dir_ / "test.log";
        log_.set_filename(path_.c_str());
        log_.enable();
    }
    void TearDown() override {
        // Closing releases the file before its folder is removed; log_ itself lives on until the
        // fixture is destroyed, after TearDown.
        log_.close();
        fs::remove_all(dir_);
    }
    std::string contents() const { return read_file(path_); }

    fs::path dir_;
    fs::path path_;
    Log log_;
};

} // namespace

TEST_F(LogFile, Log_WritesHeaderAndTagInMode0) {
    log_.trace(qvk::LOG_LEVEL_INFO, "first");
    log_.tracef(qvk::LOG_LEVEL_ERROR, "second %d", 2);
    const auto lines = lines_of(contents());
    ASSERT_EQ(lines.size(), 2u);
    // Groups 1 to 3 are the date, 4 the counter, 5 the tag and 6 the message. The tag has five
    // characters between its brackets, which is why info is padded with a space.
    const std::regex layout(
        R"(^(\d{4})/(\d{1,2})/(\d{1,2})@\d{2}:\d{2}:\d{2}:\d{3}\((\d{7})\)\t(\[.....\])\t(.*)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, layout)) << lines[0];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(std::stoi(m[1]), local.tm_year + 1900);
    // tm_mon counts from 0, so March is 2 and must appear as 3, not 03.
    EXPECT_EQ(m[2].str(), std::to_string(local.tm_mon + 1)) << "month has no leading zero";
    EXPECT_EQ(m[4].str(), "0000001");
    EXPECT_EQ(m[5].str(), "[info ]");
    EXPECT_EQ(m[6].str(), "first");
    ASSERT_TRUE(std::regex_match(lines[1], m, layout)) << lines[1];
    EXPECT_EQ(m[4].str(), "0000002");
    EXPECT_EQ(m[5].str(), "[error]");
    EXPECT_EQ(m[6].str(), "second 2");
}

TEST_F(LogFile, Log_HeaderModesAndLevelTags) {
    struct Case {
        int mode;
        int level;
        const char* pattern;
    };
    // The second column is the raw level: 1 error, 2 warning, 3 info. Level 0 gives a line without
    // a tag, and in modes 1 and 5 even an error line shows neither tag nor counter.
    const Case cases[] = {
        {0, 2, R"(^\d{4}/\d{1,2}/\d{1,2}@\d{2}:\d{2}:\d{2}:\d{3}\(\d{7}\)\t\[warn \]\tmsg$)"},
        {0, 0, R"(^\d{4}/\d{1,2}/\d{1,2}@\d{2}:\d{2}:\d{2}:\d{3}\(\d{7}\)\tmsg$)"},
        {1, 1, R"(^\(\d{2}:\d{2}:\d{2}:\d{3}\)\tmsg$)"},
        {2, 3, R"(^\d{2}:\d{2}:\d{2}:\d{3}\(\d{7}\)\t\[info \]\tmsg$)"},
        {2, 1, R"(^\d{2}:\d{2}:\d{2}:\d{3}\(\d{7}\)\t\[error\]\tmsg$)"},
        {5, 1, R"(^msg$)"},
    };
    // Raised so that the debug line and level 7 get through below; the default threshold would
    // drop them.
    log_.set_trace_level_threshold(static_cast<qvk::LOG_LEVEL>(7));
    for (const auto& c : cases) {
        log_.set_trace_header_mode(c.mode);
        log_.trace(static_cast<qvk::LOG_LEVEL>(c.level), "msg");
    }
    log_.set_trace_header_mode(0);
    log_.trace(qvk::LOG_LEVEL_DEBUG, "msg");
    log_.trace(static_cast<qvk::LOG_LEVEL>(7), "msg");
    const auto lines = lines_of(contents());
    ASSERT_EQ(lines.size(), std::size(cases) + 2);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(cases[i].pattern)))
            << cases[i].mode << ": " << lines[i];
    // The six cases above were counted, even those whose mode hides the counter, so the debug line
    // is number 7.
    EXPECT_TRUE(std::regex_search(lines[6], std::regex(R"(\(0000007\)\t\[debug\]\tmsg$)"))) << lines[6];
    EXPECT_TRUE(std::regex_search(lines[7], std::regex(R"(\(0000008\)\tmsg$)"))) << lines[7];
}

TEST_F(LogFile, Log_ThresholdDropsDebugWithoutCounting) {
    log_.trace(qvk::LOG_LEVEL_DEBUG, "dropped");
    log_.tracef(qvk::LOG_LEVEL_DEBUG, "dropped %d", 1);
    log_.simple_trace(qvk::LOG_LEVEL_DEBUG, "dropped");
    log_.trace(qvk::LOG_LEVEL_ERROR, "e");
    log_.trace(qvk::LOG_LEVEL_WARNING, "w");
    log_.trace(qvk::LOG_LEVEL_INFO, "i");
    const auto lines = lines_of(contents());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("(0000001)"), std::string::npos);
    // Had the three dropped lines been counted, info would be number 6.
    EXPECT_NE(lines[2].find("(0000003)\t[info ]\ti"), std::string::npos);
    log_.set_trace_level_threshold(qvk::LOG_LEVEL_ERROR);
    log_.trace(qvk::LOG_LEVEL_WARNING, "w2");
    EXPECT_EQ(lines_of(contents()).size(), 3u);
}

TEST_F(LogFile, Log_CallbackRunsBeforeTheFlushedFileLine) {
    // The callback must convert to a plain function pointer and so cannot capture; path and
    // results travel through user. It notes the file's size when called, with 0 for a file not
    // there yet, which tells whether the line had already been written.
    struct Probe {
        fs::path path;
        std::vector<std::string> texts;
        std::vector<std::size_t> file_sizes;
    } probe{path_, {}, {}};
    log_.set_trace_callback(
        [](const char* text, void* user) {
            auto* p = static_cast<Probe*>(user);
            p->texts.push_back(text);
            p->file_sizes.push_back(fs::exists(p->path) ? fs::file_size(p->path) : 0);
        },
        &probe);
    log_.trace(qvk::LOG_LEVEL_INFO, "plain");
    const std::size_t after_first = fs::file_size(path_); // flushed at once, stream still open
    log_.tracef(qvk::LOG_LEVEL_INFO, "formatted %s", "x");
    ASSERT_EQ(probe.texts.size(), 2u);
    EXPECT_EQ(probe.texts[0], "plain");
    // The formatted line goes to the callback with its header and tag, unlike the plain text
    // before it.
    EXPECT_TRUE(
        std::regex_match(probe.texts[1], std::regex(R"(^\d{4}/.*\(0000002\)\t\[info \]\tformatted x$)")))
        << probe.texts[1];
    EXPECT_EQ(probe.file_sizes[0], 0u);
    EXPECT_GT(after_first, 0u);
    // The second callback still sees the size left by the first line, so its own line was not in
    // the file yet.
    EXPECT_EQ(probe.file_sizes[1], after_first);
    EXPECT_GT(fs::file_size(path_), after_first);
}

TEST_F(LogFile, Log_SimpleLinesHaveNoHeaderAndAnEmptyLineAfter) {
    Recorder rec;
    log_.set_trace_callback(Recorder::on_narrow, &rec);
    log_.simple_trace(qvk::LOG_LEVEL_INFO, "one");
    log_.simple_tracef(qvk::LOG_LEVEL_INFO, "two %d", 2);
    log_.trace(qvk::LOG_LEVEL_INFO, "three");
    EXPECT_EQ(rec.narrow, (std::vector<std::string>{"one\n", "two 2\n", "three"}));
    const std::string text = contents();
    // The callback text ends in one newline and the file gets another, which makes the empty line.
    EXPECT_EQ(text.rfind("one\n\ntwo 2\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("(0000001)\t[info ]\tthree\n"), std::string::npos) << "simple lines do not count";
}

TEST_F(LogFile, Log_WideTextsReachTheFileAsUtf8) {
    Recorder rec;
    log_.set_trace_callback_w(Recorder::on_wide, &rec);
    log_.set_trace_header_mode(5);
    log_.trace_w(qvk::LOG_LEVEL_INFO, L"caf\u00E9 \U0001F600");
    log_.tracef_w(qvk::LOG_LEVEL_INFO, L"%ls=%d", L"\u20AC", 3);
    log_.simple_trace_w(qvk::LOG_LEVEL_INFO, L"\u00FC");
    log_.simple_tracef_w(qvk::LOG_LEVEL_INFO, L"%d\u00E9", 9);
    // A character beyond ASCII becomes 2 to 4 bytes: U+00E9 is C3 A9, U+20AC is E2 82 AC, U+1F600
    // is F0 9F 98 80. The two simple lines end in a double newline.
    EXPECT_EQ(contents(), "caf\xC3\xA9 \xF0\x9F\x98\x80\n\xE2\x82\xAC=3\n\xC3\xBC\n\n9\xC3\xA9\n\n");
    EXPECT_EQ(rec.wide,
              (std::vector<std::wstring>{L"caf\u00E9 \U0001F600", L"\u20AC=3", L"\u00FC\n", L"9\u00E9\n"}));
}

TEST_F(LogFile, Log_WideLineInFileIsCutAtAWholeCharacterWithin4094Bytes) {
    Recorder rec;
    log_.set_trace_callback_w(Recorder::on_wide, &rec);
    log_.set_trace_header_mode(5);
    // 1365 three-byte characters make 4095 bytes: the last one no longer fits.
    const std::wstring text(1365, L'\u20AC');
    log_.trace_w(qvk::LOG_LEVEL_INFO, text.c_str());
    const std::string line = contents();
    ASSERT_FALSE(line.empty());
    // 1364 characters fill 4092 bytes; one more would pass the limit of 4094, so it is dropped
    // whole rather than split. The newline makes 4093.
    EXPECT_EQ(line.size(), 1364u * 3 + 1);
    EXPECT_EQ(line.back(), '\n');
    ASSERT_EQ(rec.wide.size(), 1u);
    EXPECT_EQ(rec.wide[0], text) << "the callback gets the whole wide text";
}

TEST_F(LogFile, Log_FormattedMessagesAreCutAtTheirBuffers) {
    Recorder rec;
    log_.set_trace_callback(Recorder::on_narrow, &rec);
    log_.set_trace_callback_w(Recorder::on_wide, &rec);
    log_.set_trace_header_mode(5);
    const std::string big(10000, 'n');
    log_.tracef(qvk::LOG_LEVEL_INFO, "%s", big.c_str());
    log_.simple_tracef(qvk::LOG_LEVEL_INFO, "%s", big.c_str());
    const std::wstring wbig(5000, L'w');
    log_.tracef_w(qvk::LOG_LEVEL_INFO, L"%ls", wbig.c_str());
    ASSERT_EQ(rec.narrow.size(), 2u);
    EXPECT_EQ(rec.narrow[0], std::string(8191, 'n'));
    EXPECT_EQ(rec.narrow[1], std::string(8191, 'n') + "\n");
    ASSERT_EQ(rec.wide.size(), 1u);
    EXPECT_EQ(rec.wide[0], std::wstring(4095, L'w'));
    const auto lines = lines_of(contents());
    // Three calls give four lines: the simple one adds a blank line at index 2, so the wide line
    // sits at index 3.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 8191u);
    // The wide text is cut twice: from 5000 to 4095 characters while formatting, then to 4094
    // bytes for the file.
    EXPECT_EQ(lines[3], std::string(4094, 'w')) << "wide lines reach the file in at most 4094 bytes";
}

TEST_F(LogFile, Log_NullTextsAndDisabledLogWriteNothing) {
    Recorder rec;
    log_.set_trace_callback(Recorder::on_narrow, &rec);
    log_.trace(qvk::LOG_LEVEL_INFO, nullptr);
    log_.trace_w(qvk::LOG_LEVEL_INFO, nullptr);
    log_.tracef(qvk::LOG_LEVEL_INFO, nullptr);
    log_.tracef_w(qvk::LOG_LEVEL_INFO, nullptr);
    log_.simple_trace(qvk::LOG_LEVEL_INFO, nullptr);
    log_.simple_trace_w(qvk::LOG_LEVEL_INFO, nullptr);
    log_.simple_tracef(qvk::LOG_LEVEL_INFO, nullptr);
    log_.simple_tracef_w(qvk::LOG_LEVEL_INFO, nullptr);
    // A null name leaves the old one in place: once the log is enabled again, the line below lands
    // in path_.
    log_.set_filename(nullptr);
    log_.disable();
    log_.trace(qvk::LOG_LEVEL_ERROR, "off");
    EXPECT_TRUE(rec.narrow.empty());
    EXPECT_FALSE(fs::exists(path_)) << "nothing opened the file";
    log_.enable();
    log_.trace(qvk::LOG_LEVEL_ERROR, "on");
    // Still number 1, so neither the null texts nor the line traced while disabled were counted.
    EXPECT_NE(contents().find("(0000001)\t[error]\ton\n"), std::string::npos);
}

TEST_F(LogFile, Log_CloseThenLineTruncatesAndCounterGoesOn) {
    log_.trace(qvk::LOG_LEVEL_INFO, "a");
    log_.trace(qvk::LOG_LEVEL_INFO, "b");
    EXPECT_TRUE(log_.close());
    log_.trace(qvk::LOG_LEVEL_INFO, "c");
    const auto lines = lines_of(contents());
    ASSERT_EQ(lines.size(), 1u);
    // The file starts again from empty, so a and b are gone, but the counter belongs to the Log
    // and not to the file: c is number 3.
    EXPECT_NE(lines[0].find("(0000003)\t[info ]\tc"), std::string::npos) << lines[0];
}

TEST_F(LogFile, Log_AppendModeKeepsEarlierLines) {
    { std::ofstream(path_) << "earlier\n"; }
    log_.set_append_mode(true);
    log_.set_trace_header_mode(5);
    log_.trace(qvk::LOG_LEVEL_INFO, "later");
    EXPECT_EQ(contents(), "earlier\nlater\n");
    log_.close();
    // Passing false to open ends the append mode set above, so the next line starts the file anew.
    log_.open(path_.c_str(), false);
    log_.trace(qvk::LOG_LEVEL_INFO, "fresh");
    EXPECT_EQ(contents(), "fresh\n");
}

TEST_F(LogFile, Log_OpenKeepsTheFirstFileUntilClose) {
    const fs::path other = dir_ / "other.log";
    log_.set_trace_header_mode(5);
    log_.trace(qvk::LOG_LEVEL_INFO, "x");
    // open succeeds and takes the new name at once, but the stream already open stays in use; the
    // new name takes effect at the next opening, after close.
    EXPECT_TRUE(log_.open(other.c_str(), false));
    EXPECT_STREQ(log_.get_filename(), other.c_str());
    log_.trace(qvk::LOG_LEVEL_INFO, "y");
    EXPECT_EQ(contents(), "x\ny\n");
    EXPECT_FALSE(fs::exists(other));
    log_.close();
    log_.trace(qvk::LOG_LEVEL_INFO, "z");
    EXPECT_EQ(read_file(other), "z\n");
}

TEST_F(LogFile, Log_UnopenableFileStillFeedsCallbackAndIsNotRetried) {
    const fs::path missing = dir_ / "missing" / "x.log";
    Log log;
    log.enable();
    log.set_filename(missing.c_str());
    Recorder rec;
    log.set_trace_callback(Recorder::on_narrow, &rec);
    log.trace(qvk::LOG_LEVEL_INFO, "one");
    // Now the folder exists, so an open attempt for the second line would succeed. That the file
    // stays absent shows that the failure is remembered until close.
    fs::create_directories(missing.parent_path());
    log.trace(qvk::LOG_LEVEL_INFO, "two");
    EXPECT_EQ(rec.narrow, (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(fs::exists(missing)) << "the open is not retried per line";
    log.close();
    log.trace(qvk::LOG_LEVEL_INFO, "three");
    EXPECT_TRUE(fs::exists(missing)) << "close clears the attempt";
    log.close();
}

TEST_F(LogFile, Log_WriteToFileOffKeepsTheFileEmpty) {
    Recorder rec;
    log_.set_trace_callback(Recorder::on_narrow, &rec);
    log_.write_to_file(false);
    log_.trace(qvk::LOG_LEVEL_INFO, "cb only");
    EXPECT_EQ(rec.narrow.size(), 1u);
    // read_file also gives an empty string for a missing file, so this holds whether or not the
    // log created one.
    EXPECT_EQ(contents(), "");
}

TEST_F(LogFile, Log_TerminalGetsMessageAfterLeadingNewline) {
    log_.send_to_terminal(true);
    ::testing::internal::CaptureStdout();
    log_.trace(qvk::LOG_LEVEL_INFO, "plain");
    log_.tracef(qvk::LOG_LEVEL_INFO, "fmt %d", 1);
    log_.trace_w(qvk::LOG_LEVEL_INFO, L"w\u00E9");
    log_.simple_trace(qvk::LOG_LEVEL_INFO, "simple");
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Newlines lead and do not trail. trace puts the time with milliseconds in round brackets,
    // tracef the time without them in square ones, and simple_trace prints no time. The second
    // part is not a raw string because the bytes C3 A9 need their escapes resolved by the
    // compiler.
    const std::regex layout(R"(^\n\(\d{2}:\d{2}:\d{2}:\d{3}\) plain\n\[\d{2}:\d{2}:\d{2}\] fmt 1)"
                            "\n\\(\\d{2}:\\d{2}:\\d{2}:\\d{3}\\) w\xC3\xA9\nsimple$");
    EXPECT_TRUE(std::regex_match(out, layout)) << out;
}

TEST_F(LogFile, Log_CallbackMayTraceToTheSameLog) {
    struct Ctx {
        Log* log;
        int depth = 0;
    } ctx{&log_};
    log_.set_trace_callback(
        [](const char*, void* user) {
            auto* c = static_cast<Ctx*>(user);
            // depth ends the recursion after one step: the callback for outer finds 0 and traces
            // inner, whose callback finds 1 and returns. A non-recursive lock held while the
            // callback runs would deadlock here.
            if (c->depth++ == 0) c->log->trace(qvk::LOG_LEVEL_INFO, "inner");
        },
        &ctx);
    log_.trace(qvk::LOG_LEVEL_INFO, "outer");
    EXPECT_EQ(lines_of(contents()).size(), 2u);
}

TEST_F(LogFile, Log_LinesFromTwoThreadsStayWholeAndCountOnce) {
    log_.set_trace_header_mode(2);
    auto work = [&](char tag) {
        // Long runs of one letter make interleaving visible: a line mixing a and b fails the
        // pattern below.
        const std::string text(200, tag);
        for (int i = 0; i < 500; ++i)
            log_.trace(qvk::LOG_LEVEL_INFO, text.c_str());
    };
    std::thread a(work, 'a'), b(work, 'b');
    a.join();
    b.join();
    const auto lines = lines_of(contents());
    ASSERT_EQ(lines.size(), 1000u);
    const std::regex layout(R"(^\d{2}:\d{2}:\d{2}:\d{3}\((\d{7})\)\t\[info \]\t(a{200}|b{200})$)");
    std::set<int> counters;
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, layout)) << line;
        counters.insert(std::stoi(m[1]));
    }
    EXPECT_EQ(counters.size(), 1000u);
    // With 1000 different numbers and 1000 as the highest, no two lines shared a number and the
    // count did not run ahead of the lines.
    EXPECT_EQ(*counters.rbegin(), 1000);
}
