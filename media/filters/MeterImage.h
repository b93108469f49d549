#pragma once
// The level meter's picture of one channel: a bar of positions along one axis, lit from one end up
// to the fill fraction, coloured by level zones (optionally with a gradient inside zones 2 and 3
// and with segment gaps), drawn into an RGB32, RGB24, RGB555 or RGB565 frame. A pure function of
// the settings, the fraction and the frame's type.
#include <vector>

#include "media/filters/MeterSettings.h"
#include "platform/dshow/DShow.h"

namespace ryxds {

// The lit length and zone boundaries of a bar of `length` positions, segment-rounded when the
// settings say so (a lit length of -1 lights nothing).
struct MeterBar {
  int length = 0;
  int lit = 0;
  int boundary1 = 0;
  int boundary2 = 0;

  static MeterBar Of(const MeterSettings& settings, float fraction, int length);
};

// from at c = 0 to `to` at c = d - 1, per 8-bit component; a zone of one position (d <= 1) has
// its start colour.
MeterColour BlendColour(MeterColour from, MeterColour to, int c, int d);
MeterColour PositionColour(const MeterSettings& settings, const MeterBar& bar, int i);
// One pixel of the subtype at `pixel`; nothing for another subtype.
void WritePixel(REFGUID subtype, MeterColour colour, BYTE* pixel);
bool IsVerticalMeter(const MeterSettings& settings);

// Draws the frame into `buffer` of `size` bytes; `row` is scratch space for a horizontal bar.
// E_INVALIDARG for a type that is not a video frame or a buffer smaller than the frame.
HRESULT DrawMeter(const MeterSettings& settings, float fraction, const AM_MEDIA_TYPE& type, BYTE* buffer, LONG size,
                  std::vector<BYTE>& row);

}  // namespace ryxds
