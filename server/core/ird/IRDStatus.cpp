/*
 * Compares secrets; the length test comes first, as CRYPTO_memcmp reads equally many bytes from
 * both.
 */
#include "IRDStatus.h"

#include <openssl/crypto.h>

namespace IRD {

bool SecretEquals(const std::string& offered, const std::string& expected)
{
    return offered.size() == expected.size() &&
           CRYPTO_memcmp(offered.data(), expected.data(), expected.size()) == 0;
}

} // namespace IRD
