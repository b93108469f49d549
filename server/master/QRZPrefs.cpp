/*
 * Joins the chosen core rows and the master's own rows into one key table, binds the keys to
 * fields of m_record and has the base class read the XML file into them. A key's number is its
 * row's index in that table, so kCoreRows, kMasterRows and the enum QRZPrefKey must keep the same
 * order. The password stays in its stored form until GetPassword decodes it in place, under the
 * lock of the base class.
 */
#include "QRZPrefs.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWMutex.h"

#include "StoredPassword.h"

using namespace NW;

namespace QRZMaster {

namespace {

// The core server's rows the master takes, in its table's order.
constexpr ::QRZPrefKey kCoreRows[kCoreRowCount] = {
    ::kRtmpBindIPAddr,
    ::kRtmpServicePort,
    ::kRtmpMediaFileFolder,
    ::kEnableSpeedLimit,
    ::kActiveCheckInterval,
    ::kSpeedLimitInBoundTotal,
    ::kSpeedLimitOutBoundTotal,
    ::kSpeedLimitInBoundPerConnection,
    ::kSpeedLimitOutBoundPerConnection,
    ::kSpeedBurstTolerance,
    ::kRtmpWindowSize,
    ::kRtmpTimeout,
    ::kRtmpAcceptInterval,
    ::kCdnServerIP,
    ::kCdnServicePort,
    ::kCdnTimeout,
};

// The master's own rows, after the core rows.
const PrefInfo kMasterRows[kQRZPrefKeyCount - kCoreRowCount] = {
    {"IrdServerIP", kPrefTypeCharArray, 3, 1, "", nullptr},
    {"IrdServicePort", kPrefTypeUInt16, 3, 0, "1936", nullptr},
    {"IrdReportInterval", kPrefTypeUInt32, 3, 0, "10", nullptr},
    {"IrdTimeout", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"RealIrdTimeout", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"EnableUserMode", kPrefTypeBool16, 3, 0, "false", nullptr},
    {"DomainToRun", kPrefTypeCharArray, 3, 1, "", nullptr},
    {"UserName", kPrefTypeCharArray, 3, 1, "", nullptr},
    {"Password", kPrefTypeCharArray, 3, 1, "", nullptr},
    {"StoredPasswordKey", kPrefTypeCharArray, 3, 0, "", nullptr},
};

// Built on the first call and kept until the program ends, so the pointer from data() that the
// base class receives stays valid. Core rows take the indexes 0 to 15 and the master's rows 16 to
// 25, from kIrdServerIP to kStoredPasswordKey; a new row needs its enum entry at the same
// position.
const std::vector<PrefInfo>& MasterKeyTable()
{
    static const std::vector<PrefInfo> table = [] {
        std::vector<PrefInfo> rows;
        for (::QRZPrefKey row : kCoreRows) rows.push_back(QRZPrefRow(row));
        rows.insert(rows.end(), std::begin(kMasterRows), std::end(kMasterRows));
        return rows;
    }();
    return table;
}

// The master's key of a core row it takes.
uint32_t MasterKeyOf(::QRZPrefKey row)
{
    // The key is the row's position in kCoreRows: ::kRtmpServicePort stands second and gives 1.
    // The row must be in the list, as the search would otherwise end at 16, which is the number of
    // kIrdServerIP.
    return static_cast<uint32_t>(std::find(std::begin(kCoreRows), std::end(kCoreRows), row) - std::begin(kCoreRows));
}

} // namespace

QRZPrefs& QRZPrefs::Get()
{
    // A local static is initialized once even when two threads make the first call together.
    static QRZPrefs* instance = new QRZPrefs(ProgramFolder());
    return *instance;
}

QRZPrefs::QRZPrefs(const std::string& programFolder)
    : ServerPrefs((programFolder + "Config/QRZ_Configure.xml").c_str(), MasterKeyTable().data(), kQRZPrefKeyCount,
                  "QRZPrefs")
{
    // These defaults equal those of the table's rows and are set before the file is read, so that
    // a value from the file replaces them.
    m_record.irdServicePort = 1936;
    m_record.irdReportInterval = 10;
    // Binding and reading happen in this body because the base class is constructed before
    // m_record exists. The keys must be bound first, so that the read has fields to fill.
    BindKeys();
    RereadServerPreferences();
    // Only after the read does storedPasswordKey hold the file's text.
    m_key = StoredPassword::KeyFromSetting(m_record.storedPasswordKey);
}

// Hands out addresses inside m_record, so the object has to stay where it is for as long as the
// base class may write through them. The widths come from sizeof on the fields themselves: 260 for
// a text array, 2 for a uint16_t.
void QRZPrefs::BindKeys()
{
    QRZPrefRecord& r = m_record;
    for (const ::QRZPrefBinding& binding : ::QRZRtmpPrefBindings(r))
        BindKey(MasterKeyOf(binding.row), binding.field, binding.width);
    struct Binding {
        QRZPrefKey key;
        void* field;
        uint32_t width;
    };
    const Binding bindings[] = {
        {kIrdServerIP, r.irdServerIP, sizeof r.irdServerIP},
        {kIrdServicePort, &r.irdServicePort, sizeof r.irdServicePort},
        {kIrdReportInterval, &r.irdReportInterval, sizeof r.irdReportInterval},
        {kIrdTimeout, &r.irdTimeout, sizeof r.irdTimeout},
        {kRealIrdTimeout, &r.realIrdTimeout, sizeof r.realIrdTimeout},
        {kEnableUserMode, &r.enableUserMode, sizeof r.enableUserMode},
        {kDomainToRun, r.domainToRun, sizeof r.domainToRun},
        {kUserName, r.userName, sizeof r.userName},
        {kPassword, r.password, sizeof r.password},
        {kStoredPasswordKey, r.storedPasswordKey, sizeof r.storedPasswordKey},
    };
    for (const Binding& binding : bindings) BindKey(binding.key, binding.field, binding.width);
}

std::string QRZPrefs::GetPassword()
{
    NWMutexLock lock(GetLock());
    // m_decoded guards against a second decoding, which would treat the plain text as a stored
    // value.
    if (!m_decoded && m_record.password[0] != '\0') {
        std::string text, error;
        if (!StoredPassword(m_key).Decode(m_record.password, text, error)) {
            nw_log_error(__FILE__, __LINE__, "QRZPrefs::GetPassword", "The stored Password is refused: %s",
                         error.c_str());
            // A refused value ends up as an empty password. The refusal is logged once, since
            // later calls skip the decoding, and the keepers then take the console session, as
            // ProcessDaemon::CreateChild needs a password for a named account.
            text.clear();
        }
        // The decoded text replaces the stored one, as the file's value is read only once.
        std::fill(std::begin(m_record.password), std::end(m_record.password), '\0');
        // The zeros written just before terminate the copied text and leave nothing of a longer
        // stored value behind it.
        std::copy(text.begin(), text.end(), m_record.password);
    }
    m_decoded = true;
    return m_record.password;
}

} // namespace QRZMaster
