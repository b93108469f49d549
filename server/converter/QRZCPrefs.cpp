/*
 * Extends the core preference table with the converter's keys and ties those keys to fields of
 * QRZCPrefRecord. The enum numbers, the rows of ConverterKeyTable and the BindKey calls describe
 * the same keys, so a new key needs a matching change in each. The base class gets the table
 * first; the constructor body then binds the fields and rereads the preferences.
 */
#include "QRZCPrefs.h"

#include <vector>

using namespace NW;

namespace {

// Key numbers of the converter's table: the core rows, ConvServerHost right before
// ConvServerPort, then the converter's other keys.
enum : uint32_t {
    // Takes the number the port has in the core table, which moves the port up by one here.
    kCConvServerHost = kConvServerPort,
    kCConvServerPort,
    kCTsSegmentDuration,
    kCFileScanInterval,
    kCConvFileExtList,
    kCEnableAutoConv,
    kCEnableIOS,
    kCEnableFixedWH,
    kCFixedWidth,
    kCFixedHeight,
    kQRZCPrefKeyCount
};

const std::vector<PrefInfo>& ConverterKeyTable()
{
    // Static, so the pointer from data() that the constructor passes on stays valid.
    static const std::vector<PrefInfo> table = [] {
        const PrefInfo* core = QRZPrefTable();
        // Copies core rows 0 to kConvServerPort - 1. If the port were row 20, rows 0 to 19 would
        // be copied, the host would become row 20 and the port row 21.
        std::vector<PrefInfo> rows(core, core + kConvServerPort);
        rows.push_back({"ConvServerHost", kPrefTypeCharArray, 3, 1, "", nullptr});
        rows.push_back(core[kConvServerPort]);
        rows.push_back({"TsSegmentDuration", kPrefTypeUInt32, 3, 0, "10", nullptr});
        rows.push_back({"FileScanInterval", kPrefTypeUInt32, 3, 0, "10", nullptr});
        rows.push_back({"ConvFileExtList", kPrefTypeCharArray, 3, 1, "", nullptr});
        rows.push_back({"EnableAutoConv", kPrefTypeBool16, 3, 0, "false", nullptr});
        rows.push_back({"EnableIOS", kPrefTypeBool16, 3, 0, "false", nullptr});
        rows.push_back({"EnableFixedWH", kPrefTypeBool16, 3, 0, "false", nullptr});
        rows.push_back({"FixedWidth", kPrefTypeUInt32, 3, 0, "400", nullptr});
        rows.push_back({"FixedHeight", kPrefTypeUInt32, 3, 0, "300", nullptr});
        return rows;
    }();
    return table;
}

} // namespace

QRZCPrefs& QRZCPrefs::Get()
{
    static QRZCPrefs* instance = new QRZCPrefs(ProgramFolder());
    return *instance;
}

QRZCPrefs::QRZCPrefs(const std::string& programFolder)
    : QRZPrefs(programFolder, ConverterKeyTable().data(), kQRZCPrefKeyCount, "QRZCPrefs", kCConvServerPort)
{
    QRZCPrefRecord& r = m_converter;
    r.tsSegmentDuration = 10;
    r.fileScanInterval = 10;
    // Binding has to happen in the body: m_converter is initialized only after the base
    // constructor has finished.
    BindKey(kCConvServerHost, r.convServerHost, sizeof r.convServerHost);
    BindKey(kCTsSegmentDuration, &r.tsSegmentDuration, sizeof r.tsSegmentDuration);
    BindKey(kCFileScanInterval, &r.fileScanInterval, sizeof r.fileScanInterval);
    BindKey(kCConvFileExtList, r.convFileExtList, sizeof r.convFileExtList);
    BindKey(kCEnableAutoConv, &r.enableAutoConv, sizeof r.enableAutoConv);
    BindKey(kCEnableIOS, &r.enableIOS, sizeof r.enableIOS);
    BindKey(kCEnableFixedWH, &r.enableFixedWH, sizeof r.enableFixedWH);
    BindKey(kCFixedWidth, &r.fixedWidth, sizeof r.fixedWidth);
    BindKey(kCFixedHeight, &r.fixedHeight, sizeof r.fixedHeight);
    // Comes last, when the converter's fields have their starting values and bindings.
    RereadServerPreferences();
}
