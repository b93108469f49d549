/*
 * Turns a mixer's active capture controls into plain entries and writes an entry's volume and
 * switch back to the mixer. An entry keeps no element pointer, so the write looks the element up
 * again by name and index.
 */
#include "media/capture/AlsaMixerControls.h"

std::vector<AlsaCaptureElement> ListCaptureElements(snd_mixer_t* mixer) {
  std::vector<AlsaCaptureElement> list;
  if (!mixer) return list;
  for (snd_mixer_elem_t* element = snd_mixer_first_elem(mixer); element; element = snd_mixer_elem_next(element)) {
    if (!snd_mixer_selem_is_active(element)) continue;
    AlsaCaptureElement entry{snd_mixer_selem_get_name(element), snd_mixer_selem_get_index(element),
                             snd_mixer_selem_has_capture_volume(element) != 0, 0, 0, 0,
                             snd_mixer_selem_has_capture_switch(element) != 0, true};
    if (!entry.hasVolume && !entry.hasSwitch) continue;
    if (entry.hasVolume) {
      snd_mixer_selem_get_capture_volume_range(element, &entry.minimum, &entry.maximum);
      // Only the front left channel is read, but SetCaptureElement sets all channels, so writing
      // an entry back levels out any difference between them.
      snd_mixer_selem_get_capture_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &entry.volume);
    }
    if (entry.hasSwitch) {
      int on = 1;
      snd_mixer_selem_get_capture_switch(element, SND_MIXER_SCHN_FRONT_LEFT, &on);
      entry.on = on != 0;
    }
    list.push_back(entry);
  }
  return list;
}

bool SetCaptureElement(snd_mixer_t* mixer, const AlsaCaptureElement& entry) {
  if (!mixer) return false;
  snd_mixer_selem_id_t* id = nullptr;
  snd_mixer_selem_id_alloca(&id);
  snd_mixer_selem_id_set_name(id, entry.name.c_str());
  snd_mixer_selem_id_set_index(id, entry.index);
  snd_mixer_elem_t* element = snd_mixer_find_selem(mixer, id);
  if (!element) return false;
  bool ok = true;
  if (entry.hasVolume) ok = snd_mixer_selem_set_capture_volume_all(element, entry.volume) == 0;
  // The call comes before "&& ok" so that the switch is still set when the volume failed; either
  // failure returns false.
  if (entry.hasSwitch) ok = snd_mixer_selem_set_capture_switch_all(element, entry.on ? 1 : 0) == 0 && ok;
  return ok;
}
