/*
 * Checks the parsers for the system's name, version and CPU on fixed texts, then the filled record
 * of the running machine. The parsers take text rather than a path, so their cases do not depend
 * on the host.
 */
#include "qvk/platform/system_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qvk::platform::SystemInfo;

TEST(SystemInfo, OsReleaseGivesPrettyNameAndVersionNumbers) {
    struct Case {
        const char* text;
        const char* name;
        int major, minor, build;
    };
    // PRETTY_NAME wins over NAME. Version parts are read as numbers, so 22.04.3 gives 22, 4, 3,
    // and absent or non-numeric parts give 0.
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "Debian GNU/Linux 12 (bookworm)", 12, 0, 0},
        {"NAME='Some OS'\nVERSION_ID=22.04.3\n", "Some OS", 22, 4, 3},
        {"# comment=x\nNAME=Arch\nVERSION_ID=rolling\n", "Arch", 0, 0, 0},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\"", 0, 0, 0},
        {"", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh record keeps values of one case from passing into the next.
        SystemInfo info;
        qvk::platform::system_info_parse_os_release(c.text, &info);
        EXPECT_EQ(info.os_name, c.name);
        EXPECT_EQ(info.os_version_major, c.major);
        EXPECT_EQ(info.os_version_minor, c.minor);
        EXPECT_EQ(info.os_version_build, c.build);
    }
    // A null record must be accepted without a crash.
    qvk::platform::system_info_parse_os_release("NAME=x", nullptr);
}

TEST(SystemInfo, CpuNameIsFirstModelName) {
    const std::string text =
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Example CPU @ 3.00GHz  \n"
        "processor\t: 1\nmodel name\t: Second\n";
    // The trailing blanks are cut, and the second processor's name is ignored.
    EXPECT_EQ(qvk::platform::system_info_parse_cpu_name(text), "Example CPU @ 3.00GHz");
    EXPECT_EQ(qvk::platform::system_info_parse_cpu_name("processor: 0\n"), "");
}

TEST(SystemInfo, InitReadsThisMachine) {
    EXPECT_TRUE(qvk::platform::system_info_init());
    // Repeating the call must succeed as well.
    EXPECT_TRUE(qvk::platform::system_info_init());
    const SystemInfo& info = qvk::platform::system_info_get();
    EXPECT_EQ(info.platform_name, "Linux");
    EXPECT_EQ(info.sysname, "Linux");
    EXPECT_FALSE(info.release.empty());
    EXPECT_FALSE(info.machine.empty());
}

} // namespace
