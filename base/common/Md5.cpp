#include "base/common/Md5.h"

#include <nettle/md5.h>

namespace Velmix {

String getMd5Ascii(const std::uint8_t* data, int length) {
    md5_ctx context;
    md5_init(&context);
    if (data && length > 0) {
        md5_update(&context, std::size_t(length), data);
    }
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context, MD5_DIGEST_SIZE, digest);

    static const char16_t HEX[] = u"0123456789abcdef";
    char16_t text[2 * MD5_DIGEST_SIZE];
    for (int i = 0; i < MD5_DIGEST_SIZE; ++i) {
        text[2 * i] = HEX[digest[i] >> 4];
        text[2 * i + 1] = HEX[digest[i] & 15];
    }
    return String(text, 2 * MD5_DIGEST_SIZE);
}

} // namespace Velmix
