/*
 * Describes the QRZAS page as data: one function places the controls, the other names the rule for
 * each key. The two are joined by the control ids in the model's table, so an id changed in the
 * layout has to change there as well. Loading, saving and clicks run in PageSettings without any
 * page rules of their own.
 */
#include "QRZASSettings.h"

namespace {

using K = ControlKind;
using R = PageSettings::Binding::Rule;

PageLayout MakeLayout()
{
    // The label width sets where the fields start: in the left group 10 + 62 + 2 puts the address
    // box at 74, and its width of 76 ends it at 150, inside the group's edge at 161.
    const int label = 62, check = 100;
    return LayoutBuilder(QRZASSettings::kTemplate)
        .Group("口令分发服务配置", 4, 2, 157, 64)
        .Add(K::kCheck, 6707, "启用IPv6", 10, 13, 60, 10)
        .Field(K::kIpAddress, 6708, "分发服务器地址:", 10, 25, label, 76)
        .Field(K::kDigits, 6709, "分发服务器端口:", 10, 38, label, 40)
        .Label("(0-65536)", 116, 38, 40)
        .Field(K::kMasked, 6710, "分发服务器口令:", 10, 51, label, 76)
        .Group("口令获取服务配置", 165, 2, 153, 64)
        .Add(K::kCheck, 6717, "启用IPv6", 171, 13, 60, 10)
        .Field(K::kIpAddress, 6718, "获取服务器地址:", 171, 25, label, 76)
        .Field(K::kDigits, 6719, "获取服务器端口:", 171, 38, label, 40)
        .Label("(0-65536)", 277, 38, 40)
        .Field(K::kMasked, 6720, "获取服务器口令:", 171, 51, label, 76)
        .Group("性能设置", 4, 68, 314, 24)
        .Number(6704, 6705, 6706, "工作者线程数量 :", "(1-200)", 10, 78, check)
        .Group("口令分发服务连接设置", 4, 94, 157, 40)
        .Number(6701, 6702, 6703, "关闭活动连接的间隔时间 :", "秒", 10, 104, check)
        .Number(6711, 6712, 6713, "关闭超时的不活动连接 :", "秒", 10, 118, check)
        .Group("口令获取服务连接设置", 165, 94, 153, 40)
        .Number(6714, 6715, 6716, "关闭活动连接的间隔时间 :", "秒", 171, 104, check)
        .Number(6721, 6722, 6723, "关闭超时的不活动连接 :", "秒", 171, 118, check)
        .Build();
}

// Covers all 13 keys of the model. Entries are found by key, so the order here need not match the
// table; a misspelt key would be skipped silently on load and save.
std::vector<PageSettings::Binding> MakeBindings()
{
    using ValueRules::ZeroSwitchedNumber;
    const int most = 268435456;
    return {
        {"EnableIPv6", R::kSwitch},
        {"MediaAccessServerIP", R::kText},
        {"MediaAccessServerPort", R::kPort},
        {"MediaAccessTimeout", R::kNumber, ZeroSwitchedNumber(most)},
        {"RealMediaAccessTimeout", R::kNumber, ZeroSwitchedNumber(most)},
        {"RunNumOfThreads", R::kNumber, ZeroSwitchedNumber(200)},
        {"MediaAccessServerToken", R::kText},
        {"HttpEnableIPv6", R::kSwitch},
        {"HttpServerIP", R::kText},
        {"HttpServerPort", R::kPort},
        {"HttpTimeout", R::kNumber, ZeroSwitchedNumber(most)},
        {"RealHttpTimeout", R::kNumber, ZeroSwitchedNumber(most)},
        {"HttpServerToken", R::kText},
    };
}

} // namespace

QRZASSettings::QRZASSettings(ConfigModel& model)
    : PageSettings(model, "QRZASSettings", MakeLayout(), MakeBindings())
{
}
