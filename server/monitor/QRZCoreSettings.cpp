/*
 * Adds to the binding-driven page what a binding cannot express: the radio pair with its bind
 * address, and the list of media folders. Load and Save handle these parts first and then pass on
 * to PageSettings for the bound keys. Both return false early when the model has no folders, so
 * the rest of the page is then neither loaded nor saved. Folder names are converted on the way
 * into the list and back on the way out.
 */
#include "QRZCoreSettings.h"

namespace {

using K = ControlKind;
using R = PageSettings::Binding::Rule;
using namespace ValueRules;

constexpr int kLocalIp = 6101;
constexpr int kManualIp = 6102;
constexpr int kBindAddress = 6103;

PageLayout MakeLayout()
{
    // The right column is too narrow for one-row numbers: an edit box at 198 + 92 + 2 = 292 and
    // its up-down control would end at 331, past the page width of 322. On two rows the edit box
    // starts at 210, and each pair takes 11 + 12 = 23 units, hence 42, 65, 88 and 111.
    const int left = 8, right = 198, check = 92;
    return LayoutBuilder(QRZCoreSettings::kTemplate)
        .Group("IP地址和端口", 4, 2, 314, 28)
        .Add(K::kRadio, kLocalIp, "本地IP", 10, 15, 48, 10)
        .Add(K::kRadio, kManualIp, "手动设置 :", 60, 15, 54, 10)
        .Add(K::kIpAddress, kBindAddress, "", 116, 14, 76, 12)
        .Field(K::kDigits, 6136, "监听端口 :", 204, 14, 44, 40)
        .Group("连接限制", 4, 32, 186, 24)
        .Number(6112, 6113, 6114, "全局最大连接数限制(&G) :", "", left, 42, check)
        .Group("连接设置", 4, 58, 186, 58)
        .Number(6115, 6116, 6117, "活动连接检查时间间隔(&I) :", "秒", left, 68, check)
        .Number(6130, 6131, 6132, "关闭活动连接的间隔时间 :", "秒 (1-600)", left, 80, check)
        .Number(6137, 6138, 6139, "关闭超时的不活动连接 :", "秒 (0-60000)", left, 92, check)
        .Number(6133, 6134, 6135, "接受连接间隔时间 :", "毫秒 (0-60000)", left, 104, check)
        .Group("性能设置", 4, 118, 186, 36)
        .Number(6105, 6106, 6108, "工作者线程数量 :", "(1-200)", left, 128, check)
        .Add(K::kCheck, 6104, "崩溃后自动重启", left, 141, 100, 10)
        .Group("速度限制", 192, 32, 126, 104)
        .NumberOnTwoRows(6118, 6120, 6119, "全局最大上传速度(&L) :", "KB/s", right, 42, check)
        .NumberOnTwoRows(6121, 6122, 6123, "全局最大下载速度(&L) :", "KB/s", right, 65, check)
        .NumberOnTwoRows(6124, 6125, 6126, "单连接最大上传速度(&L) :", "KB/s", right, 88, check)
        .NumberOnTwoRows(6127, 6128, 6129, "单连接最大下载速度(&L) :", "KB/s", right, 111, check)
        .Group("IP段限制", 192, 137, 126, 21)
        .Add(K::kCheck, 6107, "启用IP段限制", right, 148, 70, 10)
        .Add(K::kButton, 6109, "编辑", 270, 146, 40, 11)
        .Group("路径设置", 4, 159, 314, 27)
        .Field(K::kCombo, QRZCoreSettings::kFolders, "媒体库路径 :", 10, 170, 50, 200)
        .Add(K::kButton, QRZCoreSettings::kAddFolder, "添加", 266, 169, 44, 13)
        .Disable({6107, 6109})
        .Build();
}

// EnableManSetIP and RtmpBindIPAddr are left out because one depends on a radio pair and the other
// on that choice; Load and Save treat them directly.
std::vector<PageSettings::Binding> MakeBindings()
{
    const int most = 268435456;
    return {
        {"RtmpServicePort", R::kPort},
        {"EnableAutoRestart", R::kSwitch},
        {"MaximumConnections", R::kNumber, SwitchedNumber(most)},
        {"SpeedLimitOutBoundTotal", R::kNumber, SwitchedNumber(most)},
        {"SpeedLimitInBoundTotal", R::kNumber, SwitchedNumber(most)},
        {"SpeedLimitOutBoundPerConnection", R::kNumber, SwitchedNumber(most)},
        {"SpeedLimitInBoundPerConnection", R::kNumber, SwitchedNumber(most)},
        {"ActiveCheckInterval", R::kNumber, SwitchedNumber(most)},
        {"RealRtmpTimeout", R::kNumber, SwitchedNumber(most)},
        {"RtmpTimeout", R::kNumber, SwitchedNumber(most)},
        {"RtmpAcceptInterval", R::kNumber, SwitchedNumberOffAtZero(kNumberLimit, most)},
        {"RunNumberOfThreads", R::kNumber, SwitchedNumberOffAtZero("200", 200)},
    };
}

} // namespace

QRZCoreSettings::QRZCoreSettings(ConfigModel& model)
    : PageSettings(model, "QRZCoreSettings", MakeLayout(), MakeBindings())
{
}

bool QRZCoreSettings::Load()
{
    const FolderListEntry& folders = Model().Folders();
    std::vector<std::string> items;
    for (size_t i = 0; i < folders.Count(); ++i) items.push_back(Utf8ToOem(folders.values[i]));
    Controls().SetItems(kFolders, items);
    // The list has already been emptied here, but the radio pair, the bound keys and the enabling
    // rules are left untouched.
    if (items.empty()) return false;

    const ConfigEntry* manual = Entry("EnableManSetIP");
    const ConfigEntry* address = Entry("RtmpBindIPAddr");
    if (manual != nullptr && address != nullptr && !manual->value.empty()) {
        const bool manualAddress = SwitchTicked(manual->value);
        Controls().SetChecked(kManualIp, manualAddress);
        Controls().SetChecked(kLocalIp, !manualAddress);
        Controls().SetText(kBindAddress, address->value);
    }
    return PageSettings::Load();
}

bool QRZCoreSettings::Save(std::string& error)
{
    FolderListEntry& folders = Model().Folders();
    // Counts the model's folders, not the items on the page, and comes before any write, so a
    // refused save leaves the model unchanged.
    if (folders.Count() == 0) {
        error = Model().GetPath() + ": the file names no media folder (" + folders.key + "), so nothing is written";
        return false;
    }
    const std::vector<std::string> items = Controls().GetItems(kFolders);
    // Runs over every slot, not just the listed items, so that old folders do not linger: with 3
    // items, slots 0 to 2 are filled and the rest are cleared.
    for (size_t i = 0; i < FolderListEntry::kMaxFolders; ++i)
        folders.values[i] = i < items.size() ? OemToUtf8(TextValue(items[i])) : std::string();

    ConfigEntry* manual = Entry("EnableManSetIP");
    ConfigEntry* address = Entry("RtmpBindIPAddr");
    if (manual != nullptr && address != nullptr) {
        const bool local = Controls().IsChecked(kLocalIp);
        manual->value = SwitchValue(!local);
        address->value = local ? "0.0.0.0" : TextValue(Controls().GetText(kBindAddress));
    }
    return PageSettings::Save(error);
}

void QRZCoreSettings::OnCommand(int id)
{
    // Both buttons are set before the base call, because the enabling rules it runs read kManualIp
    // to open or close the address box.
    if (id == kLocalIp || id == kManualIp) {
        Controls().SetChecked(id, true);
        Controls().SetChecked(id == kLocalIp ? kManualIp : kLocalIp, false);
    }
    PageSettings::OnCommand(id);
}

// Changes only the list on the page; the model gets the folder on Save. A full list ignores the
// call, and duplicates are not filtered.
void QRZCoreSettings::AddFolder(const std::string& folder)
{
    std::vector<std::string> items = Controls().GetItems(kFolders);
    if (items.size() >= FolderListEntry::kMaxFolders) return;
    items.push_back(folder);
    Controls().SetItems(kFolders, items);
    UpdateEnabling();
}

void QRZCoreSettings::UpdateEnabling()
{
    Controls().Enable(kBindAddress, Controls().IsChecked(kManualIp));
    // The list holds 20 folders at most.
    Controls().Enable(kAddFolder, Controls().GetItems(kFolders).size() < FolderListEntry::kMaxFolders);
}
