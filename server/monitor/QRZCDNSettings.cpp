/*
 * Describes the CDN page and switches its two cluster blocks on and off. The layout and the
 * bindings go to PageSettings, which loads and saves the values and calls UpdateEnabling after a
 * load and after every click. Each block depends only on its own check box, so a server can have
 * either role, both or neither.
 */
#include "QRZCDNSettings.h"

namespace {

using K = ControlKind;
using R = PageSettings::Binding::Rule;

PageLayout MakeLayout()
{
    const int label = 104;
    return LayoutBuilder(QRZCDNSettings::kTemplate)
        .Group("CDN IP地址和端口", 4, 2, 314, 28)
        .Field(K::kIpAddress, 6201, "CDN 服务器地址:", 10, 13, 62, 76)
        .Field(K::kDigits, 6202, "CDN 服务器端口 :", 170, 13, 66, 40)
        .Group("连接超时", 4, 32, 314, 24)
        .Number(6203, 6204, 6205, "等待查找返回时间 :", "秒 (1-600)", 10, 42, 96)
        .Group("直播集群组网", 4, 58, 314, 126)
        .Add(K::kCheck, 6206, "使用直播流转发服务器功能", 10, 67, 140, 10)
        .Field(K::kIpAddress, 6207, "上级直播源服务器服务地址:", 10, 78, label, 76)
        .Field(K::kDigits, 6208, "上级直播源服务器服务端口:", 10, 89, label, 40)
        .Label("(0-65536)", 160, 89, 40)
        .Field(K::kIpAddress, 6209, "上级直播源服务器同步地址:", 10, 100, label, 76)
        .Field(K::kDigits, 6210, "上级直播源服务器同步端口:", 10, 111, label, 40)
        .Label("(0-65536)", 160, 111, 40)
        .Field(K::kMasked, 6211, "上级直播源服务器同步口令:", 10, 122, label, 120)
        .Add(K::kCheck, 6212, " 使用直播流源服务器功能", 10, 135, 140, 10)
        .Field(K::kIpAddress, 6213, "本地直播服务器同步地址:", 10, 146, label, 76)
        .Field(K::kDigits, 6214, "本地直播服务器同步端口:", 10, 157, label, 40)
        .Label("(0-65536)", 160, 157, 40)
        .Field(K::kMasked, 6215, "本地直播服务器同步口令:", 10, 168, label, 120)
        .Disable({6201, 6202, 6203, 6204, 6205})
        .Build();
}

// The three CDN keys are bound although the template disables their controls: the binding is what
// fills them on load, and Save passes the shown values back through the same rules.
std::vector<PageSettings::Binding> MakeBindings()
{
    return {
        {"CdnServerIP", R::kText},
        {"CdnServicePort", R::kPort},
        {"CdnTimeout", R::kNumber, ValueRules::SwitchedNumber(65535)},
        {"EnableEdgeServer", R::kSwitch},
        {"SourceServerServiceIP", R::kText},
        {"SourceServerServicePort", R::kPort},
        {"SourceServerSyncIP", R::kText},
        {"SourceServerSyncPort", R::kPort},
        {"SourceServerSyncToken", R::kText},
        {"EnableSourceServer", R::kSwitch},
        {"LocalServerSyncIP", R::kText},
        {"LocalServerSyncPort", R::kPort},
        {"LocalServerSyncToken", R::kText},
    };
}

} // namespace

QRZCDNSettings::QRZCDNSettings(ConfigModel& model)
    : PageSettings(model, "QRZCDNSettings", MakeLayout(), MakeBindings())
{
}

// Ticking 6206 opens 6207 to 6211, and ticking 6212 opens 6213 to 6215. This changes only the
// enabled state; Save does not look at it, so the fields of a block that is switched off are still
// written to the model.
void QRZCDNSettings::UpdateEnabling()
{
    const bool edge = Controls().IsChecked(6206);
    for (int id : {6207, 6208, 6209, 6210, 6211}) Controls().Enable(id, edge);
    const bool source = Controls().IsChecked(6212);
    for (int id : {6213, 6214, 6215}) Controls().Enable(id, source);
}
