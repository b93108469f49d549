#include "QRZPrefs.h"

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWMutex.h"

#include "QRZPrefRows.h"
#include "StoredPassword.h"

using namespace NW;

namespace QRZMaster {

namespace {

// The core server's rows for the keys both programs read, then the master's own.
const PrefInfo kMasterPrefTable[kQRZPrefKeyCount] = {
    QRZPrefRow(::kRtmpBindIPAddr),
    QRZPrefRow(::kRtmpServicePort),
    QRZPrefRow(::kRtmpMediaFileFolder),
    QRZPrefRow(::kEnableSpeedLimit),
    QRZPrefRow(::kActiveCheckInterval),
    QRZPrefRow(::kSpeedLimitInBoundTotal),
    QRZPrefRow(::kSpeedLimitOutBoundTotal),
    QRZPrefRow(::kSpeedLimitInBoundPerConnection),
    QRZPrefRow(::kSpeedLimitOutBoundPerConnection),
    QRZPrefRow(::kSpeedBurstTolerance),
    QRZPrefRow(::kRtmpWindowSize),
    QRZPrefRow(::kRtmpTimeout),
    QRZPrefRow(::kRtmpAcceptInterval),
    QRZPrefRow(::kCdnServerIP),
    QRZPrefRow(::kCdnServicePort),
    QRZPrefRow(::kCdnTimeout),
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

} // namespace

QRZPrefs& QRZPrefs::Get()
{
    static QRZPrefs* instance = new QRZPrefs(ProgramFolder());
    return *instance;
}

QRZPrefs::QRZPrefs(const std::string& programFolder)
    : ServerPrefs((programFolder + "Config/QRZ_Configure.xml").c_str(), kMasterPrefTable, kQRZPrefKeyCount,
                  "QRZPrefs")
{
    m_record.rtmpWindowSize = 48;
    m_record.irdServicePort = 1936;
    m_record.irdReportInterval = 10;
    BindKeys();
    RereadServerPreferences();
    m_key = StoredPassword::KeyFromSetting(m_record.storedPasswordKey);
}

void QRZPrefs::BindKeys()
{
    QRZPrefRecord& r = m_record;
    struct Binding {
        QRZPrefKey key;
        void* field;
        uint32_t width;
    };
    const Binding bindings[] = {
        {kRtmpBindIPAddr, r.rtmpBindIPAddr, sizeof r.rtmpBindIPAddr},
        {kRtmpServicePort, r.rtmpServicePort, sizeof r.rtmpServicePort},
        {kEnableSpeedLimit, &r.enableSpeedLimit, sizeof r.enableSpeedLimit},
        {kActiveCheckInterval, &r.activeCheckInterval, sizeof r.activeCheckInterval},
        {kSpeedLimitInBoundTotal, &r.speedLimitInBoundTotal, sizeof r.speedLimitInBoundTotal},
        {kSpeedLimitOutBoundTotal, &r.speedLimitOutBoundTotal, sizeof r.speedLimitOutBoundTotal},
        {kSpeedLimitInBoundPerConnection, &r.speedLimitInBoundPerConnection, sizeof r.speedLimitInBoundPerConnection},
        {kSpeedLimitOutBoundPerConnection, &r.speedLimitOutBoundPerConnection,
         sizeof r.speedLimitOutBoundPerConnection},
        {kSpeedBurstTolerance, &r.speedBurstTolerance, sizeof r.speedBurstTolerance},
        {kRtmpWindowSize, &r.rtmpWindowSize, sizeof r.rtmpWindowSize},
        {kRtmpTimeout, &r.rtmpTimeout, sizeof r.rtmpTimeout},
        {kRtmpAcceptInterval, &r.rtmpAcceptInterval, sizeof r.rtmpAcceptInterval},
        {kCdnServerIP, r.cdnServerIP, sizeof r.cdnServerIP},
        {kCdnServicePort, r.cdnServicePort, sizeof r.cdnServicePort},
        {kCdnTimeout, &r.cdnTimeout, sizeof r.cdnTimeout},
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
    if (!m_decoded && m_record.password[0] != '\0') {
        std::string text, error;
        if (!StoredPassword(m_key).Decode(m_record.password, text, error)) {
            nw_log_error(__FILE__, __LINE__, "QRZPrefs::GetPassword", "The stored Password is refused: %s",
                         error.c_str());
            text.clear();
        }
        // The decoded text replaces the stored one, as the file's value is read only once.
        std::fill(std::begin(m_record.password), std::end(m_record.password), '\0');
        std::copy(text.begin(), text.end(), m_record.password);
    }
    m_decoded = true;
    return m_record.password;
}

} // namespace QRZMaster
