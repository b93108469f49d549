/*
 * Builds the general page and keeps its password apart from the other values. Load first reads the
 * stored-password key into m_key, then decodes the password into its box and leaves the rest to
 * PageSettings; Save encodes the box's text under that same key before the base saves. Load
 * therefore has to run before Save, EncryptPassword or DecryptPassword can work with the file's
 * key. Two check boxes decide which of the remaining controls can be edited.
 */
#include "QRZMiscSettings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>

#include "NWMP/NWLogFunctions.h"
#include "StoredPassword.h"

namespace {

using K = ControlKind;
using R = PageSettings::Binding::Rule;

constexpr int kUserMode = 6501;
constexpr int kMediaAccess = 6512;

PageLayout MakeLayout()
{
    return LayoutBuilder(QRZMiscSettings::kTemplate)
        .Group("服务运行模式", 4, 2, 314, 72)
        .Add(K::kCheck, kUserMode, "在用户模式下运行", 10, 13, 120, 10)
        .Field(K::kEdit, QRZMiscSettings::kDomain, "域名:", 10, 26, 30, 150)
        .Add(K::kButton, QRZMiscSettings::kCurrentDomain, "当前", 196, 25, 40, 14)
        .Field(K::kEdit, QRZMiscSettings::kUser, "用户:", 10, 41, 30, 150)
        .Add(K::kButton, QRZMiscSettings::kCurrentUser, "当前", 196, 40, 40, 14)
        .Field(K::kMasked, QRZMiscSettings::kPassword, "密码:", 10, 56, 30, 150)
        .Group("媒体访问控制配置", 4, 78, 314, 66)
        .Add(K::kCheck, kMediaAccess, "连接访问控制服务器(QRZAS)", 10, 89, 150, 10)
        .Field(K::kIpAddress, 6513, "QRZAS服务器地址:", 10, 101, 70, 76)
        .Field(K::kDigits, 6514, "QRZAS服务器端口:", 10, 114, 70, 40)
        .Label("(0-65536)", 126, 114, 40)
        .Field(K::kMasked, 6515, "QRZAS服务器口令:", 10, 127, 70, 150)
        .Build();
}

// The lines the stored-password code logs while the page reads its key go to the page's log.
const std::function<void(const std::string&)>* g_keyLog = nullptr;

// The log handler is a plain function without a context argument, so it finds the page's log
// through g_keyLog. Lines longer than 511 characters are cut by the buffer.
void ToKeyLog(int level, const char*, int, const char*, const char* format, va_list args)
{
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    if (g_keyLog != nullptr && *g_keyLog) (*g_keyLog)(std::string(NW::nw_log_level_text(level)) + " " + line);
}

std::string ComputerName()
{
    // The zeroed buffer and the byte held back keep the name terminated even when gethostname cuts
    // it.
    char host[260] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

std::string UserName()
{
    const passwd* user = getpwuid(geteuid());
    // getpwuid gives null for an id without a passwd entry; the box then becomes empty.
    return user != nullptr ? user->pw_name : "";
}

std::vector<PageSettings::Binding> MakeBindings()
{
    // Password has no binding here because Load and Save convert it themselves; a plain text
    // binding would show the enciphered value.
    return {
        {"EnableUserMode", R::kSwitch},        {"DomainToRun", R::kText},
        {"UserName", R::kText},                {"EnableMediaAccess", R::kSwitch},
        {"MediaAccessServerIP", R::kText},     {"MediaAccessServerPort", R::kPort},
        {"MediaAccessServerToken", R::kText},
    };
}

} // namespace

QRZMiscSettings::QRZMiscSettings(ConfigModel& model)
    : PageSettings(model, "QRZMiscSettings", MakeLayout(), MakeBindings())
{
}

void QRZMiscSettings::Log(const std::string& line) const
{
    if (m_log) m_log(line);
}

bool QRZMiscSettings::Load()
{
    const std::string setting = Model().ItemValue(StoredPassword::kKeySetting);
    g_keyLog = &m_log;
    // The handler is swapped only around the key read and the previous one put back, so that other
    // log lines do not land in this page's log.
    const NW::NWLogHandler previous = NW::nw_log_set_handler(ToKeyLog);
    m_key = StoredPassword::KeyFromSetting(setting.c_str());
    NW::nw_log_set_handler(previous);
    g_keyLog = nullptr;

    if (const ConfigEntry* password = Entry("Password"); password != nullptr && !password->value.empty()) {
        std::string text, error;
        // A value that cannot be decoded is logged and does not stop the other values from
        // loading.
        if (!DecryptPassword(password->value, text, error)) Log(error);
        Controls().SetText(kPassword, text);
    }
    return PageSettings::Load();
}

bool QRZMiscSettings::Save(std::string& error)
{
    if (ConfigEntry* password = Entry("Password")) {
        const std::string text = Controls().GetText(kPassword);
        // An empty box keeps the stored password: an empty value is never written.
        password->value.clear();
        // A refused text ends the save here, before the base's Save runs, with the reason in
        // error.
        if (!text.empty() && !EncryptPassword(text, password->value, error)) return false;
    }
    return PageSettings::Save(error);
}

bool QRZMiscSettings::EncryptPassword(const std::string& text, std::string& value, std::string& error) const
{
    return StoredPassword(m_key).Encode(text, value, error);
}

bool QRZMiscSettings::DecryptPassword(const std::string& value, std::string& text, std::string& error) const
{
    return StoredPassword(m_key).Decode(value, text, error);
}

void QRZMiscSettings::OnCommand(int id)
{
    if (id == kCurrentDomain) Controls().SetText(kDomain, ComputerName());
    if (id == kCurrentUser) Controls().SetText(kUser, UserName());
    PageSettings::OnCommand(id);
}

void QRZMiscSettings::UpdateEnabling()
{
    const bool userMode = Controls().IsChecked(kUserMode);
    for (int id : {kDomain, kUser, kPassword, kCurrentDomain, kCurrentUser}) Controls().Enable(id, userMode);
    const bool access = Controls().IsChecked(kMediaAccess);
    for (int id : {6513, 6514, 6515}) Controls().Enable(id, access);
}
