/*
 * Turns a password into hexadecimal cipher text and back. Encode checks the text, fills it to
 * whole blocks, encrypts and writes hexadecimal; Decode reverses the steps and cuts at the first
 * filler byte. Both use Cipher with the key bytes the constructor copied, and Cipher reports
 * failure by returning no bytes.
 */
#include "StoredPassword.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

#include "NWMP/NWLogFunctions.h"

namespace {

// 24 characters; an installation replaces it with a text of its own in the setting.
constexpr char kBuiltInKey[] = "QRZ-Stored-Password-Key!";
// sizeof also counts the closing zero, hence the minus 1.
static_assert(sizeof kBuiltInKey - 1 == StoredPassword::kKeyLength);

constexpr size_t kBlock = 16;
constexpr uint8_t kFiller = 0xFF;

uint8_t Nibble(char c)
{
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    // 'A' is 65, so it gives 10. The cast to unsigned char is needed because toupper is undefined
    // for negative values.
    return static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c)) - 55);
}

} // namespace

const char* StoredPassword::DefaultKey() { return kBuiltInKey; }

std::string StoredPassword::KeyFromSetting(const char* setting)
{
    const char* function = "StoredPassword::KeyFromSetting";
    if (setting == nullptr || setting[0] == '\0') {
        NW::nw_log_warning(__FILE__, __LINE__, function,
                           "%s is not set: the stored password uses the built-in key", kKeySetting);
        return kBuiltInKey;
    }
    // A value of the wrong length is neither cut nor filled up; the built-in key replaces it
    // whole.
    if (std::strlen(setting) != kKeyLength) {
        NW::nw_log_error(__FILE__, __LINE__, function,
                         "%s must be %zu characters long, not %zu: the stored password uses the built-in key",
                         kKeySetting, kKeyLength, std::strlen(setting));
        return kBuiltInKey;
    }
    return setting;
}

StoredPassword::StoredPassword(const std::string& key)
{
    // The smaller size keeps the copy inside both buffers; key bytes that are not supplied stay
    // zero from the member's initializer.
    std::memcpy(m_key, key.data(), std::min(key.size(), sizeof m_key));
}

std::vector<uint8_t> StoredPassword::Cipher(const std::vector<uint8_t>& input, bool encrypt) const
{
    // A partial block at the end is dropped: 37 bytes give 32, and fewer than 16 give none.
    std::vector<uint8_t> output(input.size() - input.size() % kBlock);
    if (output.empty()) return output;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    const uint8_t iv[kBlock] = {};
    int length = 0;
    // Padding is switched off before the update, so whole blocks come out at once and no final
    // step is needed. With it on, decryption would hold back the last block.
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, m_key, iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_CipherUpdate(context.get(), output.data(), &length, input.data(), static_cast<int>(output.size())) != 1)
        return {};
    output.resize(static_cast<size_t>(length));
    return output;
}

bool StoredPassword::Encode(const std::string& text, std::string& value, std::string& error) const
{
    if (text.empty()) {
        error = "an empty password is not stored";
        return false;
    }
    if (text.size() > kMaxTextLength) {
        error = "the password is longer than " + std::to_string(kMaxTextLength) + " bytes";
        return false;
    }
    // Decode stops at the first filler byte, so one inside the text would cut it short.
    if (text.find(static_cast<char>(kFiller)) != std::string::npos) {
        error = "the password holds the byte 0xFF";
        return false;
    }
    std::vector<uint8_t> plain(text.begin(), text.end());
    // At least one filler byte is added: 3 bytes become 16, and 16 become 32. The longest text,
    // 127 bytes, becomes 128, or 256 hexadecimal digits, which is just kMaxValueLength.
    plain.resize(plain.size() + kBlock - plain.size() % kBlock, kFiller);
    std::vector<uint8_t> cipher = Cipher(plain, true);
    // plain is never empty here, so the empty result of a failed Cipher shows as a different size.
    if (cipher.size() != plain.size()) {
        error = "the cipher failed";
        return false;
    }
    value = BytesToHexText(cipher.data(), cipher.size());
    return true;
}

bool StoredPassword::Decode(const std::string& value, std::string& text, std::string& error) const
{
    if (value.size() > kMaxValueLength) {
        error = "the stored password is longer than " + std::to_string(kMaxValueLength) + " characters";
        return false;
    }
    std::vector<uint8_t> plain = Cipher(HexTextToBytes(value, value.size() / 2), false);
    size_t end = 0;
    while (end < plain.size() && plain[end] != kFiller) ++end;
    text.assign(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

std::string StoredPassword::BytesToHexText(const uint8_t* bytes, size_t count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::vector<uint8_t> StoredPassword::HexTextToBytes(const std::string& text, size_t count)
{
    // Limits the count to the pairs present, so 7 characters give at most 3 bytes.
    count = std::min(count, text.size() / 2);
    std::vector<uint8_t> bytes(count);
    // The sum is cut to 8 bits, so digits beyond F spill over: "GG" is 256 + 16 = 272, stored as
    // 16.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((Nibble(text[2 * i]) << 4) + Nibble(text[2 * i + 1]));
    return bytes;
}
