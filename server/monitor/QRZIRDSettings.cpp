/*
 * Describes the IRD page as a layout and three bound keys, leaving loading, saving and clicks to
 * PageSettings.
 */
#include "QRZIRDSettings.h"

namespace {

using K = ControlKind;
using R = PageSettings::Binding::Rule;

PageLayout MakeLayout()
{
    return LayoutBuilder(QRZIRDSettings::kTemplate)
        .Group("IRD IP地址和端口", 4, 2, 314, 40)
        .Field(K::kIpAddress, 6301, "IRD 服务器地址:", 10, 13, 66, 76)
        .Field(K::kDigits, 6302, "IRD 服务器端口 :", 10, 26, 66, 40)
        .Group("连接超时", 4, 44, 314, 24)
        .Number(6303, 6304, 6305, "关闭超时的不活动连接 :", "秒 (1-600)", 10, 54, 96)
        .Disable({6301, 6302, 6303, 6304, 6305})
        .Build();
}

// The keys stay bound although the template disables all five controls, since the bindings are
// what fill them with the model's values.
std::vector<PageSettings::Binding> MakeBindings()
{
    return {
        {"IrdServerIP", R::kText},
        {"IrdServicePort", R::kPort},
        {"RealIrdTimeout", R::kNumber, ValueRules::SwitchedNumber(72000)},
    };
}

} // namespace

QRZIRDSettings::QRZIRDSettings(ConfigModel& model)
    : PageSettings(model, "QRZIRDSettings", MakeLayout(), MakeBindings())
{
}
