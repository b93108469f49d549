#include "MonitorStrings.h"

namespace {

struct Row {
    uint32_t id;
    const char* text;
};

const Row kStrings[] = {
    {IDS_ERROR_CAPTION, "错误"},                                 // "Error"
    {IDS_STARTING, "正在启动 %s 服务."},                         // "Starting the %s service."
    {IDS_STARTED, "服务 %s 已经启动."},                          // "The service %s has started."
    {IDS_STOPPING, "正在停止 %s 服务."},                         // "Stopping the %s service."
    {IDS_STOPPED, "服务 %s 已经停止."},                          // "The service %s has stopped."
    {IDS_RESTARTING, "正在重启 %s 服务."},                       // "Restarting the %s service."
    {IDS_RESTARTED, "服务 %s 已经重启."},                        // "The service %s has restarted."
    {IDS_REQUEST_FAILED, "操作请求失败!"},                       // "The request failed!"
    {IDS_REMOTE_UNREACHABLE, "无法连接远程计算机%s上的注册表"}, // "Cannot reach the registry of %s"
};

} // namespace

const char* MonitorString(uint32_t id)
{
    for (const Row& row : kStrings)
        if (row.id == id) return row.text;
    return "";
}

std::string MonitorFormat(uint32_t id, const std::string& argument)
{
    std::string text = MonitorString(id);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}
