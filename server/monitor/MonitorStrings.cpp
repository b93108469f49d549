/*
 * Keeps the monitor's Chinese texts in one constant table and fills in their placeholders.
 * MonitorString finds a text by its number; the two format functions copy that text and replace
 * placeholders by a plain search instead of printf. An argument without a placeholder is therefore
 * dropped, and a placeholder without an argument stays visible in the text. The table is never
 * written to, so calls do not affect one another.
 */
#include "MonitorStrings.h"

namespace {

// The text points to a string literal: it lives as long as the program and is not to be freed.
struct Row {
    uint32_t id;
    const char* text;
};

// The order of the rows serves only the reader, since the search compares numbers. An "&" marks
// the character after it as the mnemonic in Qt menus and buttons. Control 6101 has its tool tip at
// 20000 + 6101 = 26101, far above the highest other number, 310, so the two groups do not collide.
// Control numbers such as 6406 to 6408 have no row and get the empty text. An edited text must
// keep its placeholders, and their order, because the numbers are put in by position.
const Row kStrings[] = {
    {IDS_TITLE, "Mervik Media Server服务管理器"},                // "Mervik Media Server service manager"
    {IDS_WINDOW_CLASS, "MervikMediaServerServiceMonitorClass"},
    {IDS_ALREADY_RUNNING, "Mervik Media Server Monitor 已经启动"}, // "... has already started"
    {IDS_ERROR_CAPTION, "错误"},                                 // "Error"
    {IDS_TIP_ALL_RUNNING, "所有 Mervik Media Server 服务均在运行"}, // "All services run"
    {IDS_TIP_SOME_RUNNING, "%d 个 Mervik Media Server 服务中的 %d 个正在运行"}, // "%d of %d run"
    {IDS_TIP_NONE_RUNNING, "%d 个 Mervik Media Server 服务都未运行"}, // "None of the %d runs"
    {IDS_TIP_NO_SERVICE, "未安装Mervik Media Server 服务"},      // "No service installed"
    {IDS_OPEN_SERVICE_MANAGER, "打开服务管理界面"},             // "Open the service manager"
    {IDS_OPEN_MONITOR, "&打开Mervik Media Server Monitor"},      // "&Open the monitor"
    {IDS_EXIT, "&退出"},                                         // "E&xit"
    {IDS_STARTING, "正在启动 %s 服务."},                         // "Starting the %s service."
    {IDS_STARTED, "服务 %s 已经启动."},                          // "The service %s has started."
    {IDS_STOPPING, "正在停止 %s 服务."},                         // "Stopping the %s service."
    {IDS_STOPPED, "服务 %s 已经停止."},                          // "The service %s has stopped."
    {IDS_RESTARTING, "正在重启 %s 服务."},                       // "Restarting the %s service."
    {IDS_RESTARTED, "服务 %s 已经重启."},                        // "The service %s has restarted."
    {IDS_REQUEST_FAILED, "操作请求失败!"},                       // "The request failed!"
    {IDS_START_SERVICE, "&启动服务"},                           // "&Start the service"
    {IDS_STOP_SERVICE, "&停止服务"},                            // "S&top the service"
    {IDS_RESTART_SERVICE, "&重启服务"},                         // "&Restart the service"
    {IDS_MANAGE_SERVICES, "&管理服务"},                         // "&Manage services"
    {IDS_CONNECT, "&连接"},                                     // "&Connect"
    {IDS_REMOTE_UNREACHABLE, "无法连接远程计算机%s上的注册表"}, // "Cannot reach the registry of %s"
    {IDS_QRZ_SHEET, "QRZ配置选项"},                             // "QRZ options"
    {IDS_QRZAS_SHEET, "QRZAS配置选项"},                         // "QRZAS options"
    {IDS_TAB_CORE, "基本配置"},                                 // "Basic"
    {IDS_TAB_CDN, "CDN配置"},                                   // "CDN"
    {IDS_TAB_IRD, "IRD配置"},                                   // "IRD"
    {IDS_TAB_CONV, "自动转码配置"},                             // "Auto-transcoding"
    {IDS_TAB_MISC, "综合配置"},                                 // "General"
    {IDS_TAB_QRZAS, "QRZAS配置"},                               // "QRZAS"
    {IDS_RESTART_TITLE, "提示"},                                // "Note"
    {IDS_RESTART_PROMPT, "是否重启服务器进程使改动生效？"},     // "Restart the servers for the changes?"
    {IDS_CHOOSE_FOLDER, "选择文件夹..."},                       // "Choose a folder..."
    {IDS_TOOLTIP + 6101, "使用本地IP作为服务器的绑定地址。"},
    {IDS_TOOLTIP + 6102, "自定义服务器要绑定的IP地址。"},
    {IDS_TOOLTIP + 6103, "在此输入服务器要绑定的IP地址。"},
    {IDS_TOOLTIP + 6104, "设置QRZ服务器崩溃后是否自动重启。"},
    {IDS_TOOLTIP + 6105, "设置是否启用工作者线程设定功能。"},
    {IDS_TOOLTIP + 6106, "设置工作者线程数量。"},
    {IDS_TOOLTIP + 6107, "设置是否启用IP段限制功能。"},
    {IDS_TOOLTIP + 6108, "设置工作者线程数量。"},
    {IDS_TOOLTIP + 6109, "编辑IP段限制列表。"},
    {IDS_TOOLTIP + 6110, "设置媒体库文件夹路径。"},
    {IDS_TOOLTIP + 6111, "浏览文件系统以选择媒体库文件夹路径。"},
    {IDS_TOOLTIP + 6112, "设置是否启用并发连接数限制功能。"},
    {IDS_TOOLTIP + 6113, "设置允许的最大并发连接数。"},
    {IDS_TOOLTIP + 6114, "设置允许的最大并发连接数。"},
    {IDS_TOOLTIP + 6115, "设置是否启用活动连接检查功能。"},
    {IDS_TOOLTIP + 6116, "设置活动连接检查的间隔时间。"},
    {IDS_TOOLTIP + 6117, "设置活动连接检查的间隔时间。"},
    {IDS_TOOLTIP + 6118, "设置是否启用总上载带宽限制功能。"},
    {IDS_TOOLTIP + 6119, "设置允许使用的总最大上载带宽值。"},
    {IDS_TOOLTIP + 6120, "设置允许使用的总最大上载带宽值。"},
    {IDS_TOOLTIP + 6121, "设置是否启用总下载带宽限制功能。"},
    {IDS_TOOLTIP + 6122, "设置允许使用的总最大下载带宽值。"},
    {IDS_TOOLTIP + 6123, "设置允许使用的总最大下载带宽值。"},
    {IDS_TOOLTIP + 6124, "设置是否启用单连接上载带宽限制功能。"},
    {IDS_TOOLTIP + 6125, "设置单个连接允许使用的最大上载带宽值。"},
    {IDS_TOOLTIP + 6126, "设置单个连接允许使用的最大上载带宽值。"},
    {IDS_TOOLTIP + 6127, "设置是否启用单连接下载带宽限制功能。"},
    {IDS_TOOLTIP + 6128, "设置单个连接允许使用的最大下载带宽值。"},
    {IDS_TOOLTIP + 6129, "设置单个连接允许使用的最大下载带宽值。"},
    {IDS_TOOLTIP + 6130, "设置是否启用超时活动连接自动关闭功能。"},
    {IDS_TOOLTIP + 6131, "设置活动连接超时时间值。"},
    {IDS_TOOLTIP + 6132, "设置活动连接超时时间值。"},
    {IDS_TOOLTIP + 6133, "设置是否启用新建连接间隔等待功能。"},
    {IDS_TOOLTIP + 6134, "设置新建立连接最小间隔时间值。"},
    {IDS_TOOLTIP + 6135, "设置新建立连接最小间隔时间值。"},
    {IDS_TOOLTIP + 6136, "设置服务器监听端口值。"},
    {IDS_TOOLTIP + 6137, "设置是否启用超时不活动连接自动关闭功能。"},
    {IDS_TOOLTIP + 6138, "设置是否启用超时不活动连接自动关闭功能。"},
    {IDS_TOOLTIP + 6139, "设置是否启用超时不活动连接自动关闭功能。"},
    {IDS_TOOLTIP + 6201, "输入CDN服务器的IP地址。"},
    {IDS_TOOLTIP + 6202, "输入CDN服务器的端口。"},
    {IDS_TOOLTIP + 6203, "设置超时连接时间。"},
    {IDS_TOOLTIP + 6204, "设置超时连接时间。"},
    {IDS_TOOLTIP + 6205, "设置超时连接时间。"},
    {IDS_TOOLTIP + 6206, "设置本服务器以使其具备转发服务器功能。"},
    {IDS_TOOLTIP + 6207, "设置上级源服务器对外提供视频直播服务的服务IP地址。"},
    {IDS_TOOLTIP + 6208, "设置上级源服务器对外提供视频直播服务的服务端口。"},
    {IDS_TOOLTIP + 6209, "设置上级源服务器对外提供视频信息同步服务的同步IP地址。"},
    {IDS_TOOLTIP + 6210, "设置上级源服务器对外提供视频信息同步服务的同步端口。"},
    {IDS_TOOLTIP + 6211, "设置上级源服务器对外提供视频信息同步服务的同步口令。"},
    {IDS_TOOLTIP + 6212, "设置本服务器以使其具备源服务器功能。"},
    {IDS_TOOLTIP + 6213, "设置本服务器对外提供视频信息同步服务的同步IP地址。"},
    {IDS_TOOLTIP + 6214, "设置本服务器对外提供视频信息同步服务的同步端口。"},
    {IDS_TOOLTIP + 6215, "设置本服务器对外提供视频信息同步服务的同步口令。"},
    {IDS_TOOLTIP + 6301, "输入IRD服务器的IP地址。"},
    {IDS_TOOLTIP + 6302, "输入IRD服务器的端口。"},
    {IDS_TOOLTIP + 6303, "设置超时连接时间。"},
    {IDS_TOOLTIP + 6304, "设置超时连接时间。"},
    {IDS_TOOLTIP + 6305, "设置超时连接时间。"},
    {IDS_TOOLTIP + 6401, "输入CONV服务器的主机地址。"},
    {IDS_TOOLTIP + 6402, "输入CONV服务器的端口。"},
    {IDS_TOOLTIP + 6403, "设置启用自动转码。"},
    {IDS_TOOLTIP + 6404, "设置转码文件扫描时间间隔。"},
    {IDS_TOOLTIP + 6405, "设置转码文件扫描时间间隔。"},
    {IDS_TOOLTIP + 6409, "设置要转码的文件类型后缀名。"},
    {IDS_TOOLTIP + 6501, "设置是否将服务运行在用户模式下。"},
    {IDS_TOOLTIP + 6502, "设置服务运行的域名称。"},
    {IDS_TOOLTIP + 6503, "设置服务运行所使用的用户身份。"},
    {IDS_TOOLTIP + 6504, "设置服务运行所使用的用户身份的密码。"},
    {IDS_TOOLTIP + 6505, "获取缺省域(即当前计算机名称)。"},
    {IDS_TOOLTIP + 6506, "获取当前用户名。"},
    {IDS_TOOLTIP + 6512, "设置是否连接媒体访问控制服务器(QRZAS)以使用访问控制功能。"},
    {IDS_TOOLTIP + 6513, "设置QRZAS媒体访问控制服务器的IP地址。"},
    {IDS_TOOLTIP + 6514, "设置QRZAS媒体访问控制服务器的端口值。"},
    {IDS_TOOLTIP + 6515, "设置QRZAS媒体访问控制服务器的连接口令。"},
    {IDS_TOOLTIP + 6701, "设置是否启用QRZ超时活动连接自动关闭功能。"},
    {IDS_TOOLTIP + 6702, "设置活动QRZ连接超时时间值。"},
    {IDS_TOOLTIP + 6703, "设置活动QRZ连接超时时间值。"},
    {IDS_TOOLTIP + 6704, "设置QRZAS工作者线程数量。"},
    {IDS_TOOLTIP + 6705, "设置QRZAS工作者线程数量。"},
    {IDS_TOOLTIP + 6706, "设置QRZAS工作者线程数量。"},
    {IDS_TOOLTIP + 6707, "设置QRZAS是否使用IPv6。"},
    {IDS_TOOLTIP + 6708, "设置QRZAS授权服务器的IP地址。"},
    {IDS_TOOLTIP + 6709, "设置QRZAS授权服务器的端口值。"},
    {IDS_TOOLTIP + 6710, "设置QRZAS授权服务器的连接口令。"},
    {IDS_TOOLTIP + 6711, "设置是否启用QRZ超时不活动连接自动关闭功能。"},
    {IDS_TOOLTIP + 6712, "设置不活动QRZ连接超时时间值。"},
    {IDS_TOOLTIP + 6713, "设置不活动QRZ连接超时时间值。"},
    {IDS_TOOLTIP + 6714, "设置是否启用HTTP超时活动连接自动关闭功能。"},
    {IDS_TOOLTIP + 6715, "设置活动HTTP连接超时时间值。"},
    {IDS_TOOLTIP + 6716, "设置活动HTTP连接超时时间值。"},
    {IDS_TOOLTIP + 6717, "设置HTTP是否使用IPv6。"},
    {IDS_TOOLTIP + 6718, "设置HTTP授权服务器的IP地址。"},
    {IDS_TOOLTIP + 6719, "设置HTTP授权服务器的端口值。"},
    {IDS_TOOLTIP + 6720, "设置HTTP授权服务器的连接口令。"},
    {IDS_TOOLTIP + 6721, "设置是否启用HTTP超时不活动连接自动关闭功能。"},
    {IDS_TOOLTIP + 6722, "设置不活动HTTP连接超时时间值。"},
    {IDS_TOOLTIP + 6723, "设置不活动HTTP连接超时时间值。"},
};

} // namespace

// Goes through the table from the top and stops at the first match, so a second row with the same
// number would never be reached.
const char* MonitorString(uint32_t id)
{
    for (const Row& row : kStrings)
        if (row.id == id) return row.text;
    // Empty rather than null, because the format functions below build a std::string from the
    // result, which a null pointer does not allow.
    return "";
}

// Only the first "%s" is replaced and the argument is not searched again, so a name that contains
// a percent sign goes in as it is. Number 266 with "QRZ" gives "服务 QRZ 已经启动."; a text without "%s"
// comes back unchanged.
std::string MonitorFormat(uint32_t id, const std::string& argument)
{
    std::string text = MonitorString(id);
    // The search compares bytes, yet in UTF-8 it cannot match inside a Chinese character, whose
    // bytes are all 0x80 or above. The 2 is the length of "%s".
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

// The first number belongs to the placeholder that stands first in the text. Number 259 names the
// total before the running count, so 5 and 3 say that 3 of 5 services run. Number 260 has a single
// "%d": it takes the first number, and the second, 0 by default, is dropped.
std::string MonitorFormatNumbers(uint32_t id, int first, int second)
{
    std::string text = MonitorString(id);
    // Each pass searches from the start again. The digits put in by the first pass contain no
    // "%d", so the second pass finds the next placeholder, or none and changes nothing.
    for (int number : {first, second})
        if (size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(number));
    return text;
}
