// The byte scrambler's tables and its unscramble direction, checked against
// the test's own scramble of known bytes.
#include "qvk/utils/scrambler.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qvk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The forward direction, kept in the test: XOR with a key byte, then a table lookup. The key byte
// is picked by masking the position with the key length minus one, which equals a modulo just for
// powers of two. The key must not be empty, as the mask would then have all bits set and index
// past its end.
Bytes scramble(const Bytes& plain, const Bytes& key) {
    const std::uint8_t* s = utils::scrambler_table();
    Bytes out(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        out[i] = s[plain[i] ^ key[i & (key.size() - 1)]];
    return out;
}

// 512 bytes, so each value occurs at two positions 256 apart and all table entries are used.
Bytes all_byte_values_twice() {
    Bytes b;
    for (int round = 0; round < 2; ++round)
        for (int v = 0; v < 256; ++v)
            b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

TEST(Scrambler, TablesArePermutationsAndInverseOfEachOther) {
    const std::uint8_t* s = utils::scrambler_table();
    const std::uint8_t* u = utils::scrambler_inverse_table();
    // Byte values can give at most 256 different entries, so a set of 256 means that none is
    // missing or repeated.
    std::set<int> seen;
    int fixed_points = 0;
    for (int x = 0; x < 256; ++x) {
        seen.insert(s[x]);
        EXPECT_EQ(u[s[x]], x);
        EXPECT_EQ(s[u[x]], x);
        if (s[x] == x) ++fixed_points;
    }
    EXPECT_EQ(seen.size(), 256u);
    // An identity-like table would leave files readable as they stand.
    EXPECT_LT(fixed_points, 8);
}

TEST(Scrambler, TablesAreThoseScrambledFilesWereWrittenWith) {
    // Scrambled files and archives read back only under these very values.
    const std::uint8_t* s = utils::scrambler_table();
    // The two ends are compared openly, so a changed table is easy to see in the failure message;
    // the digest then covers the entries between them.
    EXPECT_EQ(Bytes(s, s + 8), (Bytes{161, 190, 236, 215, 29, 140, 78, 36}));
    EXPECT_EQ(Bytes(s + 248, s + 256), (Bytes{63, 50, 164, 109, 44, 158, 179, 195}));
    // The digest depends on the order of the entries as well as on their values, so two swapped
    // entries do not go unnoticed as they would in a sum.
    std::uint32_t digest = 2166136261u;
    for (int x = 0; x < 256; ++x)
        digest = (digest ^ s[x]) * 16777619u;
    EXPECT_EQ(digest, 1311259687u) << "FNV-1a of the whole table";
}

TEST(Scrambler, UnscrambleUndoesScrambleForAnyKeyLength) {
    const Bytes plain = all_byte_values_twice();
    // Lengths 1, 2 and 8 are powers of two; 3, 7 and 120 are not. For 7 the mask is 6 and picks
    // key bytes 0, 2, 4 and 6. For 120 it is 119, which still reaches the final 'z' at position
    // 119.
    const std::string keys[] = {"k", "ab", "abc", "seven!!", "eight-by", std::string(119, 'q') + "z"};
    for (const std::string& k : keys) {
        const Bytes key(k.begin(), k.end());
        Bytes bytes = scramble(plain, key);
        // Guards the round trip: if scrambling changed nothing, an unscramble that does nothing
        // would pass too.
        ASSERT_NE(bytes, plain);
        // Works in place, so the scrambled bytes are overwritten by the result.
        utils::decypher_buffer_xor_rot(bytes.data(), static_cast<std::uint32_t>(bytes.size()), key.data(),
                                       static_cast<std::uint32_t>(key.size()));
        EXPECT_EQ(bytes, plain) << k.size();
    }
}

TEST(Scrambler, KeyBytesArePickedByMaskingThePosition) {
    // With three key bytes the mask is 2: key byte 1 never takes part.
    const Bytes plain = all_byte_values_twice();
    Bytes a = scramble(plain, {'a', 'b', 'c'});
    // The same scrambled bytes are undone with two keys that differ in byte 1 alone, and both must
    // give the plain text.
    Bytes b = a;
    const Bytes key_a = {'a', 'b', 'c'};
    const Bytes key_b = {'a', 'Z', 'c'};
    utils::decypher_buffer_xor_rot(a.data(), static_cast<std::uint32_t>(a.size()), key_a.data(), 3);
    utils::decypher_buffer_xor_rot(b.data(), static_cast<std::uint32_t>(b.size()), key_b.data(), 3);
    EXPECT_EQ(a, plain);
    EXPECT_EQ(b, plain);
    // Position 2 uses key byte 2, position 1 key byte 0.
    Bytes one = {utils::scrambler_table()[0]};
    const Bytes key = {0x10, 0x20, 0x30};
    Bytes at = {one[0], one[0], one[0]};
    utils::decypher_buffer_xor_rot(at.data(), 3, key.data(), 3);
    // Positions 0, 1 and 2 masked with 2 give 0, 0 and 2, hence 0x10, 0x10 and 0x30.
    EXPECT_EQ(at, (Bytes{0x10, 0x10, 0x30}));
}

TEST(Scrambler, UnscrambleDoesNothingWithoutBytesOrKey) {
    const Bytes original = {1, 2, 3, 4};
    const Bytes key = {9};
    Bytes bytes = original;
    // Each of the four calls lacks one thing: the key pointer, the key length, the byte count or
    // the buffer. All of them must return without touching memory.
    utils::decypher_buffer_xor_rot(bytes.data(), 4, nullptr, 1);
    utils::decypher_buffer_xor_rot(bytes.data(), 4, key.data(), 0);
    utils::decypher_buffer_xor_rot(bytes.data(), 0, key.data(), 1);
    utils::decypher_buffer_xor_rot(nullptr, 4, key.data(), 1);
    EXPECT_EQ(bytes, original);
}

} // namespace
} // namespace qvk
