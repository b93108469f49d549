/*
 * Describes the transcoding page, whose controls open in two levels: auto-transcoding opens the
 * main options, and among these the iOS and fixed-size boxes open their own fields. PageSettings
 * drives loading, saving and clicks, and asks this page for its extra up-down fields and enabling
 * rules.
 */
#include "QRZCONVSettings.h"

namespace {

using K = ControlKind;
using R = PageSettings::Binding::Rule;

constexpr int kAutoConv = 6403;
constexpr int kIos = 6406;
constexpr int kFixedSize = 6410;

PageLayout MakeLayout()
{
    // These number fields have no check box, so their up-down controls are placed by hand: the
    // first edit box starts at 10 + 70 + 2 = 82 and is 40 wide, hence the control at 122.
    return LayoutBuilder(QRZCONVSettings::kTemplate)
        .Group("视频参数", 4, 2, 314, 132)
        .Add(K::kCheck, kAutoConv, "启用自动转码", 10, 13, 100, 10)
        .Field(K::kDigits, 6404, "文件扫描时间间隔:", 10, 25, 70, 40)
        .Add(K::kUpDown, 6405, "", 122, 25, 9, 12)
        .Label("秒", 134, 25, 20)
        .Label("转换下列文件格式(后缀,以空格分隔):", 10, 38, 200)
        .Add(K::kMultiLine, 6409, "", 10, 50, 300, 22)
        .Add(K::kCheck, kIos, "启用iOS设备支持", 10, 76, 100, 10)
        .Field(K::kEdit, 6401, "服务器地址:", 10, 88, 50, 90)
        .Field(K::kDigits, 6402, "服务器端口:", 160, 88, 50, 40)
        .Label(" (1-65535)", 254, 88, 50)
        .Field(K::kDigits, 6407, "文件片段时间长度:", 10, 101, 70, 40)
        .Add(K::kUpDown, 6408, "", 122, 101, 9, 12)
        .Label("秒 (10-600)", 134, 101, 60)
        .Add(K::kCheck, kFixedSize, "固定分辨率输出", 10, 117, 80, 10)
        .Field(K::kDigits, 6411, "宽", 92, 116, 12, 36)
        .Field(K::kDigits, 6412, "X 高", 144, 116, 18, 36)
        .Group("音频参数", 4, 136, 314, 48)
        .Build();
}

std::vector<PageSettings::Binding> MakeBindings()
{
    return {
        {"ConvServerHost", R::kText},    {"ConvServerPort", R::kPort},   {"TsSegmentDuration", R::kText},
        {"FileScanInterval", R::kText},  {"ConvFileExtList", R::kText},  {"EnableAutoConv", R::kSwitch},
        {"EnableIOS", R::kSwitch},       {"EnableFixedWH", R::kSwitch},  {"FixedWidth", R::kText},
        {"FixedHeight", R::kText},
    };
}

} // namespace

QRZCONVSettings::QRZCONVSettings(ConfigModel& model)
    : PageSettings(model, "QRZCONVSettings", MakeLayout(), MakeBindings())
{
}

// The model's rows name no up-down control for these two edit boxes and their keys use the text
// rule, so OnInit would not create fields for them from the bindings.
std::vector<PageSettings::FreeSpin> QRZCONVSettings::FreeSpins() const
{
    return {{6404, 6405, 1, 72000}, {6407, 6408, 1, 72000}};
}

void QRZCONVSettings::UpdateEnabling()
{
    PageControls& controls = Controls();
    const bool on = controls.IsChecked(kAutoConv);
    for (int id : {6404, 6405, kIos, 6409, kFixedSize}) controls.Enable(id, on);
    // A ticked iOS box counts only while auto-transcoding is on, otherwise its fields would stay
    // open under a disabled box.
    const bool ios = on && controls.IsChecked(kIos);
    for (int id : {6401, 6402, 6407, 6408}) controls.Enable(id, ios);
    const bool fixed = on && controls.IsChecked(kFixedSize);
    for (int id : {6411, 6412}) controls.Enable(id, fixed);
}
