/*
 * Builds the pair of handshake keys and holds the one setting the process shares. Configure starts
 * from the built-in pair, replaces each key whose text converts, and hands the result to
 * SetCurrent. Current and SetCurrent are the two ways to the shared setting and take the same
 * lock. Current gives out a copy, so a later change does not reach callers that already have
 * theirs.
 */
#include "IRDKeys.h"

#include <cctype>
#include <cstring>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWMutex.h"

#include "ServerPrefs.h"

using namespace NW;

namespace IRD {

namespace {

// The extra array byte holds the closing zero, which Defaults does not copy: 39 text bytes and the
// 32-byte tail make the 71-byte key.
const char kServerText[IRDKeys::kServerTextLength + 1] = "Quenmark Lumivex QRZ IRD Server Key 001";
const char kEdgeText[IRDKeys::kEdgeTextLength + 1] = "Quenmark Lumivex QRZ IRD Edge Key 001";
const uint8_t kServerTail[32] = {0x03, 0x54, 0x14, 0xAA, 0x76, 0x30, 0xB5, 0x7D, 0xA6, 0x31, 0x9B,
                                 0xFA, 0x5A, 0x8A, 0x0A, 0xE6, 0x3C, 0xFF, 0x05, 0x43, 0x34, 0x5D,
                                 0xCD, 0xAD, 0x9B, 0x4D, 0x4D, 0xE8, 0xAC, 0x07, 0x16, 0x77};
const uint8_t kEdgeTail[32] = {0xAB, 0xF2, 0xDF, 0x9E, 0xDF, 0x5E, 0x57, 0x35, 0xDF, 0xEB, 0x4B,
                               0x84, 0x25, 0x48, 0x60, 0x72, 0x5C, 0xF1, 0x7C, 0xB7, 0x28, 0xAA,
                               0xC3, 0x4B, 0x73, 0xB2, 0x9A, 0x30, 0xFF, 0xE4, 0x6F, 0xD5};

NWMutex& KeyLock()
{
    static NWMutex lock;
    return lock;
}

IRDKeys& Setting()
{
    // Built from the defaults on the first call, so Current has valid keys even before Configure
    // ran. Callers must hold KeyLock while they use the reference.
    static IRDKeys keys = IRDKeys::Defaults();
    return keys;
}

// True when the text is exactly length bytes as hexadecimal digits, which are then in key.
bool FromHex(const char* name, const char* text, uint8_t* key, uint32_t length)
{
    size_t digits = std::strlen(text);
    bool hex = true;
    for (size_t i = 0; i < digits && hex; ++i)
        hex = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    uint32_t size = length;
    // The digit count is tested before the conversion runs: a 71-byte key takes exactly 142
    // digits, a 69-byte key 138.
    if (!hex || digits != 2 * length || ServerPrefs::HexStringToBytes(text, key, &size) != 0) {
        nw_log_error(__FILE__, __LINE__, "IRD::IRDKeys::Configure",
                     "%s must be %u bytes as %u hexadecimal digits (found %u characters%s); the built-in key "
                     "is used",
                     name, length, 2 * length, static_cast<uint32_t>(digits), hex ? "" : ", not all hexadecimal");
        return false;
    }
    return true;
}

} // namespace

IRDKeys IRDKeys::Defaults()
{
    IRDKeys keys;
    std::memcpy(keys.server, kServerText, kServerTextLength);
    std::memcpy(keys.server + kServerTextLength, kServerTail, sizeof kServerTail);
    std::memcpy(keys.edge, kEdgeText, kEdgeTextLength);
    std::memcpy(keys.edge + kEdgeTextLength, kEdgeTail, sizeof kEdgeTail);
    return keys;
}

IRDKeys IRDKeys::Current()
{
    NWMutexLock lock(KeyLock());
    return Setting();
}

void IRDKeys::SetCurrent(const IRDKeys& keys)
{
    NWMutexLock lock(KeyLock());
    Setting() = keys;
}

void IRDKeys::Configure(const char* serverHex, const char* edgeHex)
{
    IRDKeys keys = Defaults();
    if (serverHex != nullptr && serverHex[0] != '\0' &&
        FromHex(kServerKeyName, serverHex, keys.server, kServerKeyLength))
        keys.serverIsDefault = false;
    if (edgeHex != nullptr && edgeHex[0] != '\0' && FromHex(kEdgeKeyName, edgeHex, keys.edge, kEdgeKeyLength))
        keys.edgeIsDefault = false;
    // A conversion that failed may have left bytes in the array, so a key still flagged as default
    // is copied in again.
    if (keys.serverIsDefault)
        std::memcpy(keys.server, Defaults().server, kServerKeyLength);
    if (keys.edgeIsDefault)
        std::memcpy(keys.edge, Defaults().edge, kEdgeKeyLength);
    // Both keys change in one assignment under the lock; a reader gets the old pair or the new
    // one, not a mixture.
    SetCurrent(keys);
}

void IRDKeys::WarnIfDefault(const char* endpoint)
{
    IRDKeys keys = Current();
    // A null entry stands for a key that was configured and is skipped below.
    const char* names[2] = {keys.serverIsDefault ? kServerKeyName : nullptr,
                            keys.edgeIsDefault ? kEdgeKeyName : nullptr};
    for (const char* name : names)
        if (name != nullptr)
            nw_log_warning(__FILE__, __LINE__, endpoint,
                           "%s runs on the built-in %s: set %s in the program's Config file (the same value "
                           "on every IRD endpoint of the installation)",
                           endpoint, name, name);
}

} // namespace IRD
