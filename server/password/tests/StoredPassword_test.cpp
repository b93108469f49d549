// The stored password: lengths, round trips, the lax hexadecimal reading, the key's part, and
// values that the openssl tool makes and reads.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "OpensslEnc.h"
#include "StoredPassword.h"

namespace {

const std::string kKey = "0123456789abcdefGHIJKLMN";

// Characters run from '!' (33) to 'z' (122) and start again after 90, so the text never holds the
// filler byte and any length can be asked for.
std::string Text(size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('!' + i % 90);
    return text;
}

// A refusal is reported with its reason, but the test goes on with whatever value holds.
std::string Encoded(const StoredPassword& codec, const std::string& text)
{
    std::string value, error;
    EXPECT_TRUE(codec.Encode(text, value, error)) << error;
    return value;
}

std::string Decoded(const StoredPassword& codec, const std::string& value)
{
    std::string text, error;
    EXPECT_TRUE(codec.Decode(value, text, error)) << error;
    return text;
}

std::string HexOf(const std::string& bytes)
{
    return StoredPassword::BytesToHexText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(StoredPasswordTest, ValueLengthsAndRoundTrips)
{
    StoredPassword codec(kKey);
    const struct {
        size_t textLength;
        // Lengths on both sides of a block border: 15 bytes fill up to 16, or 32 digits, while 16
        // need a second block of filler and give 64.
        size_t valueLength;
    } cases[] = {{1, 32}, {15, 32}, {16, 64}, {17, 64}, {31, 64}, {32, 96}, {127, 256}};
    for (const auto& c : cases) {
        std::string value = Encoded(codec, Text(c.textLength));
        EXPECT_EQ(value.size(), c.valueLength) << c.textLength;
        EXPECT_EQ(value.find_first_not_of("0123456789ABCDEF"), std::string::npos) << value;
    }
    // Every permitted length, so each possible amount of filler from 1 to 16 bytes is tried.
    for (size_t length = 1; length <= StoredPassword::kMaxTextLength; ++length)
        EXPECT_EQ(Decoded(codec, Encoded(codec, Text(length))), Text(length)) << length;
}

TEST(StoredPasswordTest, DeterministicLowerCaseAndOtherKey)
{
    StoredPassword codec(kKey);
    std::string value = Encoded(codec, "s3cret pass");
    // Nothing random enters the encoding: the same key and text give the same value.
    EXPECT_EQ(Encoded(codec, "s3cret pass"), value);
    std::string lower = value;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Decoded(codec, lower), "s3cret pass");
    // Only the first 16 characters are the key.
    EXPECT_EQ(Decoded(StoredPassword(kKey.substr(0, 16) + "zzzzzzzz"), value), "s3cret pass");
    // A wrong key is not reported as an error; Decoded still expects success and only the text
    // differs.
    EXPECT_NE(Decoded(StoredPassword("ffffffffffffffffffffffff"), value), "s3cret pass");
    EXPECT_NE(Encoded(StoredPassword(StoredPassword::DefaultKey()), "s3cret pass"), value);
}

TEST(StoredPasswordTest, RefusedTextsAndValues)
{
    StoredPassword codec(kKey);
    std::string value, error;
    // Empty, one byte over the limit, and holding the filler. The last literal is split because
    // the b would otherwise be read as part of the hexadecimal escape.
    for (const std::string& text : {std::string(), Text(128), std::string("a\xFF" "b")}) {
        error.clear();
        EXPECT_FALSE(codec.Encode(text, value, error)) << text.size();
        EXPECT_FALSE(error.empty());
    }
    std::string text;
    // 258 is the first even length above the limit of 256, so length alone causes the refusal.
    EXPECT_FALSE(codec.Decode(std::string(258, 'A'), text, error));
    EXPECT_FALSE(error.empty());
    // Not an encoding: whatever the decryption gives, no failure; odd lengths and a partial
    // block are read as far as they go.
    EXPECT_TRUE(codec.Decode("XYZ", text, error));
    // Three characters make one byte, which is less than a block, so nothing is left to decrypt.
    EXPECT_TRUE(text.empty());
    // 33 characters: the odd digit at the end belongs to no pair, and the 16 bytes before it
    // decode as usual.
    EXPECT_TRUE(codec.Decode(Encoded(codec, "abc") + "1", text, error));
    EXPECT_EQ(text, "abc");
}

TEST(StoredPasswordTest, HexTexts)
{
    const uint8_t bytes[] = {0x00, 0x9F, 0xA0, 0xFF};
    EXPECT_EQ(StoredPassword::BytesToHexText(bytes, 4), "009FA0FF");
    EXPECT_EQ(StoredPassword::HexTextToBytes("009fa0FF", 4), std::vector<uint8_t>(bytes, bytes + 4));
    // Eight bytes are asked for, but seven characters hold only three pairs; the last 0 is
    // ignored.
    EXPECT_EQ(StoredPassword::HexTextToBytes("0102030", 8), (std::vector<uint8_t>{1, 2, 3}));
    // Other characters are not refused: "G" is 16, so "1G" is 0x20.
    EXPECT_EQ(StoredPassword::HexTextToBytes("1G", 1), std::vector<uint8_t>{0x20});
}

TEST(StoredPasswordTest, KeyFromSetting)
{
    EXPECT_EQ(StoredPassword::KeyFromSetting(kKey.c_str()), kKey);
    EXPECT_EQ(StoredPassword::KeyFromSetting(""), StoredPassword::DefaultKey());
    EXPECT_EQ(StoredPassword::KeyFromSetting(nullptr), StoredPassword::DefaultKey());
    // One character short of kKeyLength: the default is used although the 16 bytes that form the
    // cipher key are all there.
    EXPECT_EQ(StoredPassword::KeyFromSetting(kKey.substr(0, 23).c_str()), StoredPassword::DefaultKey());
    EXPECT_EQ(std::string(StoredPassword::DefaultKey()).size(), StoredPassword::kKeyLength);
}

// openssl enc on the filled text gives the value we decode, and decrypts the value we make.
TEST(StoredPasswordTest, OpensslPeer)
{
    using StoredPasswordTest::Filled;
    using StoredPasswordTest::OpensslEnc;
    StoredPassword codec(kKey);
    // A short text, one that fills a block exactly and so gets a whole block of filler, and one of
    // several blocks.
    for (const std::string& text : {std::string("pw"), Text(16), Text(100)}) {
        std::string theirs = OpensslEnc(Filled(text), kKey, false);
        ASSERT_EQ(theirs.size(), Filled(text).size());
        EXPECT_EQ(Decoded(codec, HexOf(theirs)), text);
        // 256 is only an upper bound; the count is limited to the pairs in the value, so "pw"
        // gives 16 bytes.
        std::vector<uint8_t> ours = StoredPassword::HexTextToBytes(Encoded(codec, text), 256);
        // The tool runs without padding and so leaves the filler in place, which is why the result
        // is compared with the filled text.
        EXPECT_EQ(OpensslEnc(std::string(ours.begin(), ours.end()), kKey, true), Filled(text));
    }
}

} // namespace
