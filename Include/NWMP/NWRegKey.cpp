/*
 * Answers queries about one registry key from the settings store, which loads a key whole. The
 * first value query opens the key, and later ones read that loaded copy until the object is
 * destroyed, so changes made to the store in between are not seen. A failed open leaves the key
 * closed, so the next query tries again. Open failures and the results of the typed reads land in
 * m_lastError.
 */
#include "NWMP/NWRegKey.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace NW {

namespace {

// %NAME% references replaced by the environment; unknown names stay as they stand.
std::string ExpandEnvironmentStrings(const std::string& text)
{
    std::string out;
    size_t p = 0;
    while (p < text.size()) {
        size_t open = text.find('%', p);
        size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos) {
            out += text.substr(p);
            break;
        }
        out += text.substr(p, open - p);
        std::string name = text.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value != nullptr) {
            out += value;
            p = close + 1;
        } else {
            out += text.substr(open, close - open);
            // Resumes at the closing percent sign, not after it, because that sign may open the
            // next reference: with X unset and HOME=/root, "%X%HOME%" becomes "%X/root".
            p = close;
        }
    }
    return out;
}

} // namespace

// An index out of range becomes NW_HIVE_COUNT, which the store refuses with ERROR_INVALID_HANDLE
// when the key is opened.
NWRegKey::NWRegKey(int rootIndex, const char* path)
    : m_root(rootIndex >= 0 && rootIndex < NW_HIVE_COUNT ? static_cast<NWRegHive>(rootIndex) : NW_HIVE_COUNT),
      m_path(path)
{
    int length = m_path.GetLength();
    if (length > 0 && m_path.c_str()[length - 1] == '\\')
        m_path.Truncate(length - 1);
}

NWRegKey::~NWRegKey() { Close(); }

void NWRegKey::Close()
{
    if (m_key != nullptr) {
        m_key.reset();
        m_lastError = ERROR_SUCCESS;
    }
}

bool NWRegKey::OpenForReading()
{
    if (m_key != nullptr)
        return true;
    // Loaded into a local key first: m_key may become non-null only after success, since the other
    // methods take non-null as open.
    auto key = std::make_unique<NWSettingsKey>();
    m_lastError = NWSettingsStore::Open(m_root, m_path.c_str(), *key);
    if (m_lastError != ERROR_SUCCESS)
        return false;
    m_key = std::move(key);
    m_access = 0;
    return true;
}

bool NWRegKey::KeyExists()
{
    if (m_key != nullptr || m_path.IsEmpty())
        return true;
    // The probe is dropped again, so asking for existence neither opens the key nor changes
    // m_lastError.
    NWSettingsKey probe;
    return NWSettingsStore::Open(m_root, m_path.c_str(), probe) == ERROR_SUCCESS;
}

bool NWRegKey::ValueExists(const char* name)
{
    if (!OpenForReading())
        return false;
    NWSettingsValue value;
    return m_key->Query(name, value) == ERROR_SUCCESS;
}

bool NWRegKey::GetDWORD(const char* name, uint32_t& value)
{
    if (!OpenForReading())
        return false;
    NWSettingsValue v;
    m_lastError = m_key->Query(name, v);
    if (m_lastError == ERROR_SUCCESS && v.data.size() > sizeof(uint32_t))
        m_lastError = NW_ERROR_MORE_DATA;
    if (m_lastError != ERROR_SUCCESS)
        return false;
    // At most four bytes, least significant first, whatever the value's type.
    uint32_t n = 0;
    for (size_t i = 0; i < v.data.size(); ++i)
        n |= static_cast<uint32_t>(static_cast<unsigned char>(v.data[i])) << (8 * i);
    // A value shorter than four bytes replaces only the low bytes: 0x11223344 with the single byte
    // AA read becomes 0x112233AA. Four bytes take the constant mask, since shifting a 32-bit
    // number by 32 is undefined.
    if (!v.data.empty())
        value = (value & ~(v.data.size() < 4 ? (1u << (8 * v.data.size())) - 1 : 0xFFFFFFFFu)) | n;
    return true;
}

bool NWRegKey::GetString(const char* name, NWString& text, bool keepUnexpanded)
{
    if (!OpenForReading())
        return false;
    NWSettingsValue v;
    m_lastError = m_key->Query(name, v);
    if (m_lastError != ERROR_SUCCESS)
        return false;
    if (v.data.empty()) {
        text.Empty();
        return true;
    }
    // The text ends at its first zero byte.
    std::string value(v.data.c_str());
    if (v.type == REG_EXPAND_SZ && !keepUnexpanded)
        value = ExpandEnvironmentStrings(value);
    text.Assign(static_cast<int>(value.size()), value.c_str());
    return true;
}

} // namespace NW
