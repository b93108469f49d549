/*
 * Assigns a newly built record, so each field's default stays in its declaration.
 */
#include "media/framework/CaptureSettings.h"

void CaptureSettings::Reset() { *this = CaptureSettings(); }
