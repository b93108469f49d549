#pragma once
// What both encoder programs set up before their program object: COM on the starting thread, the
// graph's system classes, the AAC encoder the engine makes by its class id and the capture devices
// the profile and the defaults can name.
void StartEncoderProgram();
