// Digests, CRC-32, AES and Base64 against the references they must keep up
// with: OpenSSL's EVP calls, zlib and coreutils' digest programs. Each pair
// is "<case>/qvk" and "<case>/ref", run interleaved; the end of the run
// prints qvk / ref of the median times for every pair (below 1: ours is
// faster), with the target where a pair has one.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"

#include "qvk/utils/aes.h"
#include "qvk/utils/base64.h"
#include "qvk/utils/crc32.h"
#include "qvk/utils/digest.h"
#include "qvk/utils/files.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Fills a buffer at the first request for its size and returns the same one afterwards, so both
// sides of a pair read identical input. Seeding with the size repeats the content from run to run.
// The returned references stay valid when other sizes are added, because std::map does not move
// its elements.
const Bytes& random_bytes(std::size_t size) {
    static std::map<std::size_t, Bytes> made;
    Bytes& bytes = made[size];
    if (bytes.empty()) {
        std::mt19937_64 generator(size);
        bytes.resize(size);
        for (auto& b : bytes)
            b = static_cast<unsigned char>(generator());
    }
    return bytes;
}

constexpr std::size_t big = 64u << 20;

// One row per digest, so that a single set of benchmark functions serves the whole table. buffer
// and file end with the same two outputs: the raw digest, then a char output that the benchmarks
// pass as null.
struct Algorithm {
    const char* name;
    const char* tool;
    const EVP_MD* (*evp)();
    bool (*buffer)(const void*, std::uint64_t, std::uint8_t*, char*);
    bool (*file)(const char*, std::uint8_t*, char*);
};

const Algorithm algorithms[] = {
    {"md5", "md5sum", EVP_md5, qvk::utils::md5_from_buffer, qvk::utils::md5_from_file},
    {"sha1", "sha1sum", EVP_sha1, qvk::utils::sha1_from_buffer, qvk::utils::sha1_from_file},
    {"sha256", "sha256sum", EVP_sha256, qvk::utils::sha256_from_buffer, qvk::utils::sha256_from_file},
    {"sha512", "sha512sum", EVP_sha512, qvk::utils::sha512_v3_from_buffer, qvk::utils::sha512_v3_from_file},
};

void digest_qvk(benchmark::State& state, const Algorithm& a, std::size_t size) {
    const Bytes& bytes = random_bytes(size);
    // 64 bytes hold the longest result in the table, SHA-512; MD5 fills only the first 16.
    std::uint8_t digest[64];
    for (auto _ : state) {
        a.buffer(bytes.data(), bytes.size(), digest, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void digest_evp(benchmark::State& state, const Algorithm& a, std::size_t size) {
    const Bytes& bytes = random_bytes(size);
    unsigned char digest[EVP_MAX_MD_SIZE];
    // Looked up before the loop, so the time holds only EVP_Digest, which sets up and releases a
    // context of its own on every call; that cost weighs most in the 64-byte case.
    const EVP_MD* md = a.evp();
    for (auto _ : state) {
        EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, md, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// A 256 MiB file, read once beforehand so both sides find it in the page cache.
const std::string& cached_file() {
    // The lambda runs once, at the first call, so the file is written only if a file benchmark
    // runs. Callers fetch the path before their timed loop, which keeps the writing and the first
    // read out of the measurement.
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "qvk_digest_bench.bin").string();
        const Bytes& chunk = random_bytes(big);
        std::ofstream out(p, std::ios::binary);
        for (int i = 0; i < 4; ++i)
            out.write(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        // Closed before the digest pass below, since the stream may still hold its last bytes in a
        // buffer and the whole file has to be read.
        out.close();
        std::uint8_t digest[64];
        qvk::utils::sha1_from_file(p.c_str(), digest, nullptr);
        return p;
    }();
    return path;
}

void file_qvk(benchmark::State& state, const Algorithm& a) {
    const std::string& path = cached_file();
    std::uint8_t digest[64];
    for (auto _ : state)
        a.file(path.c_str(), digest, nullptr);
}

void file_coreutils(benchmark::State& state, const Algorithm& a) {
    // The single quotes keep a path with spaces together as one argument. The time includes
    // starting a shell and the tool; as that work happens in child processes, real time is the
    // measure that shows it, and MedianTimes records real time.
    const std::string command = std::string(a.tool) + " '" + cached_file() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("digest program failed");
}

void crc_qvk(benchmark::State& state) {
    const Bytes& bytes = random_bytes(big);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            qvk::utils::crc32_from_buffer(bytes.data(), bytes.size(), 0xFFFFFFFFu, nullptr));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big));
}

void crc_zlib(benchmark::State& state) {
    const Bytes& bytes = random_bytes(big);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_z(0, bytes.data(), bytes.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big));
}

// --- AES ------------------------------------------------------------------------

constexpr std::size_t aes_size = 16u << 20;
const char* const password = "bench password";
// CBC needs an initialization vector of one AES block, which these 16 characters fill exactly.
const char* const iv = "0123456789abcdef";

const std::string& aes_text() {
    static const std::string text = [] {
        std::string t(aes_size, 'a');
        const Bytes& bytes = random_bytes(aes_size);
        // Maps each byte onto the 95 printable ASCII characters: 200 % 95 is 10, and ' ' + 10 is
        // '*'. No zero byte can result, which matters because the encrypt call gets the text by
        // c_str() with length set to 0, and a zero would look like its end.
        for (std::size_t i = 0; i < aes_size; ++i)
            t[i] = static_cast<char>(' ' + bytes[i] % 95);
        return t;
    }();
    return text;
}

// The reference does what the library must: key from SHA-256, a fresh
// buffer, CBC without padding.
unsigned char* evp_aes(const unsigned char* in, std::size_t size, bool encrypt) {
    unsigned char key[32];
    EVP_Digest(password, std::strlen(password), key, nullptr, EVP_sha256(), nullptr);
    // The caller releases this buffer with std::free. The 16 spare bytes leave room for one more
    // block than the input holds.
    auto* out = static_cast<unsigned char*>(std::malloc(size + 16));
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex2(context, EVP_aes_256_cbc(), key, reinterpret_cast<const unsigned char*>(iv), encrypt,
                       nullptr);
    // With padding off the size has to be a multiple of 16, or the final step fails; 16 MiB is
    // 1,048,576 whole blocks. The output is then exactly as long as the input.
    EVP_CIPHER_CTX_set_padding(context, 0);
    int written = 0;
    EVP_CipherUpdate(context, out, &written, in, static_cast<int>(size));
    // The start address is computed before the call overwrites written. Without padding no bytes
    // are left to write, so written ends as 0.
    EVP_CipherFinal_ex(context, out + written, &written);
    EVP_CIPHER_CTX_free(context);
    return out;
}

void aes_encrypt_qvk(benchmark::State& state) {
    const std::string& text = aes_text();
    for (auto _ : state) {
        std::uint64_t length = 0;
        // Freed inside the loop, so that both sides pay for allocating and releasing a result, as
        // evp_aes and std::free do.
        qvk::utils::file_content_free(qvk::utils::aes256_encrypt_cbc(password, iv, text.c_str(), &length));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * aes_size));
}

void aes_encrypt_evp(benchmark::State& state) {
    const std::string& text = aes_text();
    for (auto _ : state)
        std::free(evp_aes(reinterpret_cast<const unsigned char*>(text.data()), aes_size, true));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * aes_size));
}

void aes_decrypt_qvk(benchmark::State& state) {
    // Random bytes can serve as ciphertext for the reference: without padding there is nothing to
    // check, and any whole blocks decrypt to some plaintext.
    const Bytes& cipher = random_bytes(aes_size);
    for (auto _ : state)
        qvk::utils::file_content_free(qvk::utils::aes256_decrypt_cbc(password, iv, cipher.data(), aes_size));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * aes_size));
}

void aes_decrypt_evp(benchmark::State& state) {
    const Bytes& cipher = random_bytes(aes_size);
    for (auto _ : state)
        std::free(evp_aes(cipher.data(), aes_size, false));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * aes_size));
}

// --- Base64 -----------------------------------------------------------------------

constexpr std::size_t base64_size = 12u << 20;

void base64_encode_qvk(benchmark::State& state) {
    const Bytes& bytes = random_bytes(base64_size);
    for (auto _ : state)
        qvk::utils::file_content_free(qvk::utils::base64_encode_buffer(bytes.data(), base64_size));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * base64_size));
}

void base64_encode_evp(benchmark::State& state) {
    const Bytes& bytes = random_bytes(base64_size);
    for (auto _ : state) {
        // 12 MiB is a multiple of 3, so the text has 12,582,912 / 3 * 4 = 16,777,216 characters
        // and no '='. The extra byte takes the zero that EVP_EncodeBlock appends.
        auto* out = static_cast<unsigned char*>(std::malloc(base64_size / 3 * 4 + 1));
        EVP_EncodeBlock(out, bytes.data(), static_cast<int>(base64_size));
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * base64_size));
}

const std::string& base64_text() {
    static const std::string text = [] {
        char* t = qvk::utils::base64_encode_buffer(random_bytes(base64_size).data(), base64_size);
        std::string s(t);
        qvk::utils::file_content_free(t);
        return s;
    }();
    return text;
}

void base64_decode_qvk(benchmark::State& state) {
    const std::string& text = base64_text();
    for (auto _ : state) {
        std::uint64_t length = 0;
        qvk::utils::file_content_free(qvk::utils::base64_decode_buffer(text.c_str(), &length));
    }
    // Counts decoded bytes rather than characters read, so the throughput compares directly with
    // the encoding cases.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * base64_size));
}

void base64_decode_evp(benchmark::State& state) {
    const std::string& text = base64_text();
    for (auto _ : state) {
        // Like ours, the reference measures the text and allocates its result.
        const std::size_t length = std::strlen(text.c_str());
        auto* out = static_cast<unsigned char*>(std::malloc(length / 4 * 3 + 1));
        EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(length));
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * base64_size));
}

// The names carry meaning: print_ratios pairs "/qvk" with "/ref", and target_of reads the part
// before them. The library keeps its own copy of a name, so the temporary strings may end with
// their statement.
void register_all() {
    for (const Algorithm& a : algorithms) {
        const std::string name = a.name;
        benchmark::RegisterBenchmark((name + "_64MiB/qvk").c_str(), digest_qvk, a, big);
        benchmark::RegisterBenchmark((name + "_64MiB/ref").c_str(), digest_evp, a, big);
        benchmark::RegisterBenchmark((name + "_64B/qvk").c_str(), digest_qvk, a, std::size_t{64});
        benchmark::RegisterBenchmark((name + "_64B/ref").c_str(), digest_evp, a, std::size_t{64});
        // The fixed count becomes part of the run name, as in "md5_file_256MiB/qvk/iterations:3".
        // Both sides need the same count, or print_ratios finds no partner.
        benchmark::RegisterBenchmark((name + "_file_256MiB/qvk").c_str(), file_qvk, a)->Iterations(3);
        benchmark::RegisterBenchmark((name + "_file_256MiB/ref").c_str(), file_coreutils, a)->Iterations(3);
    }
    benchmark::RegisterBenchmark("crc32_64MiB/qvk", crc_qvk);
    benchmark::RegisterBenchmark("crc32_64MiB/ref", crc_zlib);
    benchmark::RegisterBenchmark("aes_encrypt_16MiB/qvk", aes_encrypt_qvk);
    benchmark::RegisterBenchmark("aes_encrypt_16MiB/ref", aes_encrypt_evp);
    benchmark::RegisterBenchmark("aes_decrypt_16MiB/qvk", aes_decrypt_qvk);
    benchmark::RegisterBenchmark("aes_decrypt_16MiB/ref", aes_decrypt_evp);
    benchmark::RegisterBenchmark("base64_encode_12MiB/qvk", base64_encode_qvk);
    benchmark::RegisterBenchmark("base64_encode_12MiB/ref", base64_encode_evp);
    benchmark::RegisterBenchmark("base64_decode_12MiB/qvk", base64_decode_qvk);
    benchmark::RegisterBenchmark("base64_decode_12MiB/ref", base64_decode_evp);
}

// The target of each qvk / ref pair; cases without one print their ratio alone.
double target_of(const std::string& name) {
    const bool md5 = name.rfind("md5", 0) == 0;
    const bool sha = name.rfind("sha", 0) == 0;
    const auto ends_with = [&](const char* tail) {
        const std::string t = tail;
        return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    // CRC, AES and Base64 pairs leave here with 0, which print_ratios takes as no target.
    if (!md5 && !sha) return 0.0;
    if (ends_with("_64MiB")) return 1.03;
    if (ends_with("_64B")) return 1.0;
    if (ends_with("_file_256MiB")) return md5 ? 1.05 : 0.6;
    return 0.0;
}

// The time unit cancels out because both sides of a pair use the same one: 9.8 over 10.0 prints
// 0.980. Pairs appear in the map's order, sorted by name.
void print_ratios(const std::map<std::string, double>& times) {
    std::printf("\nqvk / ref (median time per iteration of interleaved runs):\n");
    for (const auto& [name, seconds] : times) {
        const std::size_t mark = name.find("/qvk");
        if (mark == std::string::npos) continue;
        // Swaps only the four characters of "/qvk", on a copy, so a trailing "/iterations:3" stays
        // and still matches the reference's key. A pair is passed over when its other side was
        // filtered out, failed or has no positive time.
        const auto ref = times.find(std::string(name).replace(mark, 4, "/ref"));
        if (ref == times.end() || ref->second <= 0) continue;
        const std::string pair = name.substr(0, mark);
        const double target = target_of(pair);
        if (target > 0)
            std::printf("%s qvk / ref = %.3f (target <= %.2f)\n", pair.c_str(), seconds / ref->second,
                        target);
        else
            std::printf("%s qvk / ref = %.3f\n", pair.c_str(), seconds / ref->second);
    }
}

} // namespace

int main(int argc, char** argv) {
    register_all();
    print_ratios(qvk::bench::run_interleaved(argc, argv, 5));
    // The file exists only if a file benchmark ran; removing an absent file just returns false.
    std::filesystem::remove(std::filesystem::temp_directory_path() / "qvk_digest_bench.bin");
    benchmark::Shutdown();
    return 0;
}
