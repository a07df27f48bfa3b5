/*
 * Checks Base64 encoding and decoding in both directions, the length helpers, and the input that
 * decoding refuses by returning null.
 */
#include "baselib/network/base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
std::string Std(const CSTRING& s)
{
    return std::string(s.c_str(), s.length());
}
} // namespace

TEST(Base64Test, EncodesByTheStandard)
{
    const struct
    {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Std(Base64EncodeString(CSTRING(c.plain))), c.encoded) << c.plain;
        EXPECT_EQ(Std(Base64DecodeString(CSTRING(c.encoded))), c.plain) << c.encoded;
    }
    EXPECT_EQ(Base64EncodedLength(4), 8u);
    // An upper bound taken from the length alone: "Zm9vYg==" also has 8 characters but decodes to
    // 4 bytes.
    EXPECT_EQ(Base64DecodedLength(8), 6u);
    // The pointer and length form is needed because the first byte is zero and would end a C
    // string.
    const unsigned char binary[] = {0x00, 0xFF, 0xFE, 0x80};
    EXPECT_EQ(Std(Base64EncodeString(binary, 4)), "AP/+gA==");
}

TEST(Base64Test, DecodingRefusesWhatItCannotRead)
{
    std::size_t n = 99;
    EXPECT_EQ(Base64Decode("Zm9", 3, &n), nullptr);
    EXPECT_EQ(n, 99u); // not written for a bad length
    EXPECT_EQ(Base64Decode(nullptr, 4, &n), nullptr);
    EXPECT_EQ(Base64Decode("Zm*v", 4, &n), nullptr);
    EXPECT_EQ(n, 0u);
    // A line feed inside counts for the length but adds no bits.
    unsigned char* bytes = Base64Decode("Zm9\nvYmE=", 8, &n);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), n), "fooba");
    std::free(bytes);
    EXPECT_TRUE(IsBase64Char('+'));
    EXPECT_FALSE(IsBase64Char('='));
    EXPECT_FALSE(IsBase64Char(0));
}
