#pragma once
// The media access service's identity and body for the service wrapper.
#include "NWMP/NWSemaphore.h"

#include "Win32Service.h"

class QRZASService : public Win32Service {
public:
    static constexpr const char* kServiceName = "QRZAS";
    static constexpr const char* kDisplayName = "Mervik Media Access Service(QRZAS)";
    // Media content and application access control server program, providing media content and
    // application access control to the media server.
    static constexpr const char* kDescription =
        "青鹿媒体内容及应用访问控制服务器程序，为QRZ提供媒体内容及应用访问控制服务.";

    QRZASService();

protected:
    int Run() override;
    void OnStop() override { m_stop.Post(); }

private:
    NW::NWSemaphore m_stop;
};
