/*
 * Sets version 1.6 and runs the server on the semaphore that OnStop posts.
 */
#include "QRZASService.h"

#include "MediaAccessServer.h"

QRZASService::QRZASService() : Win32Service(kServiceName, kDisplayName, kDescription, 2)
{
    m_majorVersion = 1;
    m_minorVersion = 6;
    m_stop.Create(0);
}

int QRZASService::Run() { return MediaAccessServer::RunService(m_stop); }
