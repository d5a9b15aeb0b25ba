#include "platform/byte_search.h"

#include <gtest/gtest.h>

#include <string>

// Every count up to a few 16-byte steps, every place of the byte looked for, both of the two,
// with the same byte just past the end, which must not count.
TEST(ByteSearch, FindsTheFirstOfTwoBytes) {
    for (std::size_t count = 0; count <= 70; ++count) {
        for (std::size_t at = 0; at <= count; ++at) {
            for (const char wanted : {'\n', '\r'}) {
                std::string bytes(count + 1, 'a');
                if (at < count) bytes[at] = wanted;
                bytes[count] = wanted;
                EXPECT_EQ(BytesFindEither(bytes.data(), count, '\n', '\r'), at) << "count " << count << ", at " << at;
            }
        }
    }
}

// NUL and bytes above 127 are values like any other: the loader looks for NUL and tab.
TEST(ByteSearch, TakesNulAndHighBytes) {
    std::string bytes(40, '\xDB');
    bytes[33] = '\0';
    EXPECT_EQ(BytesFindEither(bytes.data(), bytes.size(), '\0', '\t'), 33u);
    EXPECT_EQ(BytesFindEither(bytes.data(), bytes.size(), 0xDB, '\t'), 0u);
    EXPECT_EQ(BytesFindEither(bytes.data(), 0, 0xDB, 0xDB), 0u);
}

// Each of the four values at every place of ranges up to a few 16-byte steps, one of the others
// just past the end, which must not count.
TEST(ByteSearch, FindsTheFirstOfFourBytes) {
    const unsigned char values[4] = {'\n', '\r', '\0', '\t'};
    for (std::size_t count = 0; count <= 70; ++count) {
        for (std::size_t at = 0; at <= count; ++at) {
            for (const unsigned char wanted : values) {
                std::string bytes(count + 1, 'a');
                if (at < count) bytes[at] = static_cast<char>(wanted);
                bytes[count] = '\t';
                EXPECT_EQ(BytesFindAnyOfFour(bytes.data(), count, values), at)
                    << "count " << count << ", at " << at << ", value " << int{wanted};
            }
        }
    }
}
