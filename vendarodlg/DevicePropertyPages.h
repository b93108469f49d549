#pragma once
// Our own property page classes of the capture devices (V4L2 controls, ALSA capture mixer) in
// the class registry, where the property sheet creates the pages the filters name. Once per
// process; later calls do nothing.
void RegisterDevicePropertyPages();
