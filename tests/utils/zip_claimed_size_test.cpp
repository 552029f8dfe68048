// An entry's sizes in the zip headers are the archive's claim. A tiny
// deflated entry that claims gigabytes must be refused without the library
// ever allocating anywhere near the claim.
#include "qvk/utils/zip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#else
#include <malloc.h>
#endif

namespace qvk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// The largest single allocation made while a probe is alive. Under the
// sanitizers their allocator reports every allocation; otherwise glibc's
// peak of mapped bytes stands for it (allocations this large are mapped).
class LargestAllocation {
public:
    LargestAllocation() : before_(peak()) {}
    // What an earlier allocation may hide (the glibc peak never falls).
    std::uint64_t hidden_below() const { return before_; }
    std::uint64_t bytes() const {
        const std::uint64_t now = peak();
        return now > before_ ? now : 0;
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    static std::atomic<std::uint64_t>& largest() {
        static std::atomic<std::uint64_t> value{0};
        return value;
    }
    static void on_malloc(const volatile void*, std::size_t size) {
        std::uint64_t seen = largest().load();
        while (size > seen && !largest().compare_exchange_weak(seen, size)) {
        }
    }
    static void on_free(const volatile void*) {}
    static std::uint64_t peak() {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
        EXPECT_TRUE(installed);
        return largest().load();
    }
#else
    // malloc_stats writes to stderr; it is pointed at a memory stream for the call.
    static std::uint64_t peak() {
        char* text = nullptr;
        std::size_t length = 0;
        FILE* stream = open_memstream(&text, &length);
        if (!stream) return 0;
        FILE* saved = stderr;
        stderr = stream;
        malloc_stats();
        stderr = saved;
        std::fclose(stream);
        unsigned long long value = 0;
        const char* at = std::strstr(text, "max mmap bytes");
        if (at && std::strchr(at, '=')) std::sscanf(std::strchr(at, '=') + 1, "%llu", &value);
        std::free(text);
        return value;
    }
#endif
    std::uint64_t before_;
};

class ZipClaimedSizeTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::make_temp_dir("zip_claim"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Python's zipfile writes one small deflated entry; then the uncompressed
    // size is patched in the local header (offset 22) and the central one
    // (offset 24), so only the claim changes.
    Bytes claiming_zip(std::uint32_t claim) const {
        const fs::path script = dir_ / "claim.py", archive = dir_ / "claim.zip";
        std::ofstream(script)
            << "import struct, sys, zipfile\n"
               "path, claim = sys.argv[1], int(sys.argv[2])\n"
               "with zipfile.ZipFile(path, 'w') as z:\n"
               "    z.writestr('big.bin', b'tiny entry', compress_type=zipfile.ZIP_DEFLATED)\n"
               "data = bytearray(open(path, 'rb').read())\n"
               "struct.pack_into('<I', data, 22, claim)\n"
               "central = data.find(b'PK\\x01\\x02')\n"
               "struct.pack_into('<I', data, central + 24, claim)\n"
               "open(path, 'wb').write(data)\n";
        const std::string command =
            "python3 '" + script.string() + "' '" + archive.string() + "' " + std::to_string(claim);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(archive, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

TEST_F(ZipClaimedSizeTest, TinyEntryClaimingGigabytesIsRefusedWithoutAllocatingTheClaim) {
    constexpr std::uint64_t MOST_BYTES_ALLOWED = 64u << 20;
    // One claim above the entry limit, one below it that the stream does not hold.
    for (const std::uint32_t claim : {3000000000u, 1500000000u}) {
        SCOPED_TRACE(claim);
        const Bytes zip = claiming_zip(claim);
        ASSERT_GT(zip.size(), 30u);
        ASSERT_LT(zip.size(), 400u);
        const std::string file = (dir_ / "claim.zip").string();
        LargestAllocation probe;
        ASSERT_LT(probe.hidden_below(), MOST_BYTES_ALLOWED) << "an earlier allocation hides this check";
        std::uint64_t size = 9;
        EXPECT_EQ(utils::zip_extract_file(file.c_str(), "big.bin", &size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(utils::zip_extract_file_from_memory(zip.data(), zip.size(), "big.bin", &size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_LT(probe.bytes(), MOST_BYTES_ALLOWED);
    }
}

TEST_F(ZipClaimedSizeTest, EntryOfTheClaimedSizeStillComesOutWhole) {
    const Bytes zip = claiming_zip(10);
    std::uint64_t size = 0;
    unsigned char* data = utils::zip_extract_file_from_memory(zip.data(), zip.size(), "big.bin", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "tiny entry");
    EXPECT_EQ(data[size], 0);
    utils::zip_free(data);
}

} // namespace
} // namespace qvk
