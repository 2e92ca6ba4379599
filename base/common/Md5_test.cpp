#include "base/common/Md5.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Velmix {

TEST(Md5Test, Rfc1321TestSuite) {
    struct Case {
        const char* input;
        const char16_t* digest;
    };
    const Case cases[] = {
        {"", u"d41d8cd98f00b204e9800998ecf8427e"},
        {"a", u"0cc175b9c0f1b6a831c399e269772661"},
        {"abc", u"900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", u"f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", u"c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", u"d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         u"57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getMd5Ascii(reinterpret_cast<const std::uint8_t*>(c.input), int(std::strlen(c.input))),
                  String(c.digest))
            << c.input;
    }
}

TEST(Md5Test, EmptyInputs) {
    const String empty(u"d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(getMd5Ascii(nullptr, 0), empty);
    const std::uint8_t byte = 0;
    EXPECT_EQ(getMd5Ascii(&byte, -5), empty);
    EXPECT_EQ(getMd5Ascii(&byte, 1), String(u"93b885adfe0da089cdf634904fd59f71"));
}

} // namespace Velmix
