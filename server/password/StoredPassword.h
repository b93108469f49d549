#pragma once
// The stored form of the service account's password, shared by the process master (which
// decodes it) and the server monitor (which encodes it): the text, 0xFF filler up to whole
// 16-byte blocks, AES-128-CBC with a zero initialisation vector, upper-case hexadecimal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class StoredPassword {
public:
    // The key text's length; its first 16 bytes are the AES-128 key.
    static constexpr size_t kKeyLength = 24;
    static constexpr size_t kMaxTextLength = 127;
    static constexpr size_t kMaxValueLength = 256;
    // Name of the installation setting that holds the key text.
    static constexpr const char* kKeySetting = "StoredPasswordKey";

    // The built-in key text, used where the installation sets none.
    static const char* DefaultKey();
    // The key text a program uses for the setting's value (null or empty: none set). Logs a
    // warning naming the setting when the default stands in, an error line when the value is
    // not kKeyLength characters long (the default then stands).
    static std::string KeyFromSetting(const char* setting);

    // The key text must be kKeyLength characters long (a shorter one is filled with zeros).
    explicit StoredPassword(const std::string& key);

    // false with the reason in error when the text is empty, longer than kMaxTextLength bytes
    // or holds the filler byte 0xFF.
    bool Encode(const std::string& text, std::string& value, std::string& error) const;
    // false with the reason in error when the value is longer than kMaxValueLength characters.
    // Any other value decodes to whatever the decryption yields up to the first 0xFF, as the
    // readers always did.
    bool Decode(const std::string& value, std::string& text, std::string& error) const;

    // Two upper-case hexadecimal digits per byte, high nibble first.
    static std::string BytesToHexText(const uint8_t* bytes, size_t count);
    // The first count byte pairs of the text: "0" to "9" give 0 to 9, any other character its
    // upper-case code minus 55 (so "a" to "f" read like "A" to "F").
    static std::vector<uint8_t> HexTextToBytes(const std::string& text, size_t count);

private:
    // AES-128-CBC with a zero initialisation vector over whole blocks.
    std::vector<uint8_t> Cipher(const std::vector<uint8_t>& input, bool encrypt) const;

    uint8_t m_key[16] = {};
};
