/*
 * Loads the service's configuration file into one plain record. The constructor gives ServerPrefs
 * the file path and the row table, BindKeys ties each key to the address and byte size of its
 * record field, and the reread then runs with those bindings in place. Rows stand in the order of
 * the QRZASPrefKey enumerators, so a new key needs its enumerator, its row at the same position, a
 * field and a BindKey line.
 */
#include "QRZASPrefs.h"

#include "IRDKeys.h"
#include "QRZPrefRows.h"

using namespace NW;

namespace {

// Two defaults, as many as httpServerPort has room for; the null pointer ends the list.
const char* const kDefaultHttpPorts[] = {"8080", "8081", nullptr};

// The rows the service shares with the core server are the core server's.
const PrefInfo kQRZASPrefTable[kQRZASPrefKeyCount] = {
    QRZPrefRow(kMediaAccessServerIP),
    QRZPrefRow(kMediaAccessServerPort),
    QRZPrefRow(kMediaAccessServerToken),
    QRZPrefRow(kEnableIPv6),
    {"RunNumOfThreads", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"MediaAccessTimeout", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"RealMediaAccessTimeout", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"HttpServerIP", kPrefTypeCharArray, 3, 1, "127.0.0.1", nullptr},
    {"HttpServerPort", kPrefTypeUInt16, 3, 1, "", kDefaultHttpPorts},
    {"HttpServerToken", kPrefTypeCharArray, 3, 1, "", nullptr},
    {"HttpEnableIPv6", kPrefTypeBool16, 3, 0, "false", nullptr},
    {"HttpTimeout", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"RealHttpTimeout", kPrefTypeUInt32, 3, 0, "0", nullptr},
    QRZPrefRow(kIrdServerKey),
    QRZPrefRow(kIrdEdgeKey),
};

} // namespace

QRZASPrefs& QRZASPrefs::Get()
{
    // Initialisation of a local static runs once even if several threads make the first call. No
    // destructor runs at exit, so the reference stays valid until the process ends.
    static QRZASPrefs* instance = new QRZASPrefs(ProgramFolder());
    return *instance;
}

QRZASPrefs::QRZASPrefs(const std::string& programFolder)
    : ServerPrefs((programFolder + "Config/QRZAS_Configure.xml").c_str(), kQRZASPrefTable, kQRZASPrefKeyCount,
                  "QRZASPrefs")
{
    // m_record is zeroed after the base constructor and before this body, so reading any earlier
    // would lose the loaded values.
    BindKeys();
    RereadServerPreferences();
}

void QRZASPrefs::BindKeys()
{
    QRZASPrefRecord& r = m_record;
    // The size is that of the whole field: 260 bytes for a text, 2 x 2 = 4 for a port pair.
    BindKey(kASMediaAccessServerIP, r.mediaAccessServerIP, sizeof r.mediaAccessServerIP);
    BindKey(kASMediaAccessServerPort, r.mediaAccessServerPort, sizeof r.mediaAccessServerPort);
    BindKey(kASMediaAccessServerToken, r.mediaAccessServerToken, sizeof r.mediaAccessServerToken);
    BindKey(kASEnableIPv6, &r.enableIPv6, sizeof r.enableIPv6);
    BindKey(kASRunNumOfThreads, &r.runNumOfThreads, sizeof r.runNumOfThreads);
    BindKey(kASMediaAccessTimeout, &r.mediaAccessTimeout, sizeof r.mediaAccessTimeout);
    BindKey(kASRealMediaAccessTimeout, &r.realMediaAccessTimeout, sizeof r.realMediaAccessTimeout);
    BindKey(kASHttpServerIP, r.httpServerIP, sizeof r.httpServerIP);
    BindKey(kASHttpServerPort, r.httpServerPort, sizeof r.httpServerPort);
    BindKey(kASHttpServerToken, r.httpServerToken, sizeof r.httpServerToken);
    BindKey(kASHttpEnableIPv6, &r.httpEnableIPv6, sizeof r.httpEnableIPv6);
    BindKey(kASHttpTimeout, &r.httpTimeout, sizeof r.httpTimeout);
    BindKey(kASRealHttpTimeout, &r.realHttpTimeout, sizeof r.realHttpTimeout);
    BindKey(kASIrdServerKey, r.irdServerKey, sizeof r.irdServerKey);
    BindKey(kASIrdEdgeKey, r.irdEdgeKey, sizeof r.irdEdgeKey);
}

// Construction doesn't install the keys; that takes this call.
void QRZASPrefs::ApplyIrdKeys() const { IRD::IRDKeys::Configure(m_record.irdServerKey, m_record.irdEdgeKey); }
