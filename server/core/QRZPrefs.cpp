/*
 * Loads the core server's settings into one plain record and resolves relative media names to
 * files. Construction binds record fields to keys of the table and then rereads the XML file, so
 * the values land directly in the record and readers need no key lookup. The media folder list has
 * no field: it stays in the base class's storage and is turned into a fixed table of paths on
 * first use. The static functions reach the same logic through the process's instance, which lets
 * them serve as plain callbacks.
 */
#include "QRZPrefs.h"

#include <cstring>

#include "NWMP/NWFileSystem.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWPString.h"
#include "NWMP/NWUtility.h"

#include "IRDKeys.h"

using namespace NW;

namespace {

bool IsFile(const std::string& path) { return nw_file_exists(path.c_str()) && !nw_is_directory(path.c_str()); }

// A stream name from a client must stay below the media folders.
bool IsContainedName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
    for (const char* part = name; *part != '\0';) {
        // Both slashes end a part, because FindMediaFileIn turns backslashes into forward slashes
        // afterwards. "a/../b" gives the part ".." and is refused, while "a..b" is one part of
        // four characters and passes.
        size_t length = std::strcspn(part, "/\\");
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        part += length;
        if (*part != '\0') ++part;
    }
    return true;
}

} // namespace

QRZPrefs& QRZPrefs::Get()
{
    // A local static is initialised once even when several threads make the first call together;
    // the others wait for it.
    static QRZPrefs* instance = new QRZPrefs(ProgramFolder());
    return *instance;
}

QRZPrefs::QRZPrefs(const std::string& programFolder)
    : QRZPrefs(programFolder, QRZPrefTable(), kQRZPrefKeyCount, "QRZPrefs", kConvServerPort)
{
    m_record.maxKeptHistoryMB = 256;
    // Must come before the reread: BindKey copies no stored value into the field, it only directs
    // later writes there.
    BindKey(kMaxKeptHistoryMB, &m_record.maxKeptHistoryMB, sizeof m_record.maxKeptHistoryMB);
    RereadServerPreferences();
}

QRZPrefs::QRZPrefs(const std::string& programFolder, const PrefInfo* table, uint32_t keyCount, const char* className,
                   uint32_t convServerPortKey)
    : ServerPrefs((programFolder + "Config/QRZ_Configure.xml").c_str(), table, keyCount, className),
      m_programFolder(programFolder)
{
    // Starting values for the time before a reread; the reread then writes the file's value or the
    // table's default over them.
    m_record.convServerPort = 80;
    m_record.httpHeadTimeout = 10;
    BindKeys(convServerPortKey);
}

void QRZPrefs::BindKeys(uint32_t convServerPortKey)
{
    QRZPrefRecord& r = m_record;
    // The width is the field's capacity in bytes. A port list of two 2-byte ports has 4: a third
    // port needs 6, so the base moves the list to a block of its own and the field keeps the first
    // two.
    const QRZPrefBinding bindings[] = {
        {kMaximumConnections, &r.maximumConnections, sizeof r.maximumConnections},
        {kEnableBreadOnAssert, &r.enableBreadOnAssert, sizeof r.enableBreadOnAssert},
        {kEnableAutoRestart, &r.enableAutoRestart, sizeof r.enableAutoRestart},
        {kRunNumberOfThreads, &r.runNumberOfThreads, sizeof r.runNumberOfThreads},
        {kEnableIPv6, &r.enableIPv6, sizeof r.enableIPv6},
        {kRealRtmpTimeout, &r.realRtmpTimeout, sizeof r.realRtmpTimeout},
        {kRtmpImageFolder, r.rtmpImageFolder, sizeof r.rtmpImageFolder},
        {kEnableEdgeServer, &r.enableEdgeServer, sizeof r.enableEdgeServer},
        {kSourceServerServiceIP, r.sourceServerServiceIP, sizeof r.sourceServerServiceIP},
        {kSourceServerServicePort, r.sourceServerServicePort, sizeof r.sourceServerServicePort},
        {kSourceServerSyncIP, r.sourceServerSyncIP, sizeof r.sourceServerSyncIP},
        {kSourceServerSyncPort, r.sourceServerSyncPort, sizeof r.sourceServerSyncPort},
        {kSourceServerSyncToken, r.sourceServerSyncToken, sizeof r.sourceServerSyncToken},
        {kEnableSourceServer, &r.enableSourceServer, sizeof r.enableSourceServer},
        {kLocalServerSyncIP, r.localServerSyncIP, sizeof r.localServerSyncIP},
        {kLocalServerSyncPort, r.localServerSyncPort, sizeof r.localServerSyncPort},
        {kLocalServerSyncToken, r.localServerSyncToken, sizeof r.localServerSyncToken},
        {kIrdReportUrl, r.irdReportUrl, sizeof r.irdReportUrl},
        {kEnableMediaAccess, &r.enableMediaAccess, sizeof r.enableMediaAccess},
        {kMediaAccessServerIP, r.mediaAccessServerIP, sizeof r.mediaAccessServerIP},
        {kMediaAccessServerPort, r.mediaAccessServerPort, sizeof r.mediaAccessServerPort},
        {kMediaAccessServerToken, r.mediaAccessServerToken, sizeof r.mediaAccessServerToken},
        {kIrdServerKey, r.irdServerKey, sizeof r.irdServerKey},
        {kIrdEdgeKey, r.irdEdgeKey, sizeof r.irdEdgeKey},
        {kHttpHeadTimeout, &r.httpHeadTimeout, sizeof r.httpHeadTimeout},
    };
    for (const QRZPrefBinding& binding : bindings) BindKey(binding.row, binding.field, binding.width);
    for (const QRZPrefBinding& binding : QRZRtmpPrefBindings(r)) BindKey(binding.row, binding.field, binding.width);
    BindKey(convServerPortKey, &r.convServerPort, sizeof r.convServerPort);
}

bool QRZPrefs::PrepareMediaFolders()
{
    // FindMediaFileIn and GetMediaFolderAt already hold this lock when they call here, and
    // GetValueCount and GetText take it again, so it has to be one that the same thread can
    // re-enter.
    NWMutexLock lock(GetLock());
    if (m_foldersPrepared) return m_folderCount > 0;
    // Set before the work, so an empty outcome is remembered too; a later reread of the
    // preferences does not change the folder table.
    m_foldersPrepared = true;
    uint32_t values = GetValueCount(kRtmpMediaFileFolder);
    for (uint32_t i = 0; i < values && m_folderCount < kMaxMediaFolders; ++i) {
        NWPString converted;
        const char* text = nw_utf8_to_oem(GetText(kRtmpMediaFileFolder, i), &converted);
        // The first empty value ends the list, even if more values follow it.
        if (text == nullptr || text[0] == '\0') break;
        // A relative folder is placed below the program folder: "media" with "/opt/app/" becomes
        // "/opt/app/media".
        std::string folder = nw_path_is_absolute(text) ? text : m_programFolder + text;
        nw_path_to_forward_slashes(folder.data());
        if (!nw_is_directory(folder.c_str())) nw_make_dir(folder.c_str());
        if (folder.back() != '/') folder += '/';
        // At most 511 characters plus the terminator, which is exactly the 512 bytes of one table
        // entry.
        if (folder.size() > kMaxFolderLength) folder.resize(kMaxFolderLength);
        std::memcpy(m_folders[m_folderCount], folder.c_str(), folder.size() + 1);
        ++m_folderCount;
    }
    return m_folderCount > 0;
}

int QRZPrefs::FindMediaFileIn(const char* name, std::string& result)
{
    if (!IsContainedName(name)) return 0;
    NWMutexLock lock(GetLock());
    if (!PrepareMediaFolders()) return 0;
    // Folders are tried in configured order, so the first one wins when several hold the same
    // name. On a miss the caller's result is left untouched.
    for (uint32_t i = 0; i < m_folderCount; ++i) {
        std::string candidate = std::string(m_folders[i]) + name;
        nw_path_to_forward_slashes(candidate.data());
        if (IsFile(candidate)) {
            result = candidate;
            return 1;
        }
    }
    return 0;
}

const char* QRZPrefs::GetMediaFolderAt(uint32_t index)
{
    NWMutexLock lock(GetLock());
    PrepareMediaFolders();
    // The pointer stays valid after the lock is released, since table entries are written once and
    // not moved.
    return index < m_folderCount ? m_folders[index] : nullptr;
}

void QRZPrefs::ApplyIrdKeys() const { IRD::IRDKeys::Configure(m_record.irdServerKey, m_record.irdEdgeKey); }

int QRZPrefs::FindMediaFile(const char* name, std::string& result) { return Get().FindMediaFileIn(name, result); }

const char* QRZPrefs::GetMediaFolder(uint32_t index) { return Get().GetMediaFolderAt(index); }
