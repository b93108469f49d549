/*
 * Joins the starting thread to COM's multithreaded apartment, then registers the classes and
 * devices in turn.
 */
#include "vendarodlg/ProgramStartup.h"

#include "media/aacencoder/AacEncoderRegistration.h"
#include "media/capture/CaptureDevices.h"
#include "platform/com/Apartment.h"
#include "platform/dshow/SystemClasses.h"

void StartEncoderProgram() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterSystemClasses();
  RegisterAacEncoderClass();
  RegisterCaptureDevices();
}
