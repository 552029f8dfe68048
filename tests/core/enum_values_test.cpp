// Kinds and levels are plain 32-bit numbers on the interface: plug-ins set
// their own kind and hosts may pass any level, so values outside the named
// ones must travel and compare without undefined behaviour (the sanitizer
// build aborts on a load outside an enum's range).
#include "common/temp_dir.h"
#include "qvk/core/log.h"
#include "qvk/core/plugin.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace qvk;

TEST(EnumValues, PluginKeepsAnyKindItSets) {
    Plugin plugin;
    for (int kind : {42, 0, -1, 8, INT_MAX, INT_MIN}) {
        plugin.set_type(static_cast<PLUGIN_TYPE>(kind));
        EXPECT_EQ(static_cast<int>(plugin.get_type()), kind);
    }
}

TEST(EnumValues, LogLevelsOutsideOneToFourPassTheThresholdWithoutATag) {
    const std::filesystem::path dir = qvk::test::make_temp_dir("enum_values_test");
    const std::filesystem::path file = dir / "levels.log";
    {
        Log log;
        log.set_filename(file.c_str());
        log.enable();
        log.trace(static_cast<LOG_LEVEL>(10), "dropped by the default threshold");
        log.set_trace_level_threshold(static_cast<LOG_LEVEL>(10));
        log.trace(static_cast<LOG_LEVEL>(10), "ten");
        log.tracef(static_cast<LOG_LEVEL>(11), "%s", "eleven is above the threshold");
        log.trace(static_cast<LOG_LEVEL>(-3), "minus three");
        log.close();
    }
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    // Header mode 0: date, time and counter, then the message with no tag.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(^\S+\(0000001\)\tten$)"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(^\S+\(0000002\)\tminus three$)"))) << lines[1];
    std::filesystem::remove_all(dir);
}
