/*
 * Fills a table of plain functions through which the program drives x264 by untyped instance
 * pointers. CreateInstance makes an X264Instance, the calls after it cast the pointer back and
 * forward to that object, and FreeInstance deletes it. The settings calls work on the caller's raw
 * record instead. The picture converters are shared state behind a lock.
 */
#include <mutex>

#include "Kestavc.h"
#include "X264Instance.h"
#include "X264Settings.h"

namespace kestavc {

namespace {

// The resolver serves libraries that allocate and print through the program; x264 does neither,
// so the layer does not call it.

std::mutex g_convertersLock;
PictureConverters g_converters;

// Returns a copy, so an instance keeps the set it was created with: a later SetPictureConverters
// reaches only instances created after it.
PictureConverters CurrentConverters() {
  std::lock_guard<std::mutex> lock(g_convertersLock);
  return g_converters;
}

X264Instance* AsInstance(void* instance) {
  return static_cast<X264Instance*>(instance);
}

int CheckSettings(Resolver, std::uint8_t* record, int, int) {
  return record ? CheckX264Settings(record) : 1;
}

void LoadPreset(std::uint8_t* record, int preset, int) {
  if (record) LoadX264Preset(record, preset);
}

void* CreateInstance(Resolver, std::uint8_t* record, int, int, int, int) {
  // The check may also write adjusted values into the caller's record. Result 4 therefore goes on
  // to Create with those values; only 1 refuses.
  if (!record || CheckX264Settings(record) == 1) return nullptr;
  return X264Instance::Create(record, CurrentConverters());
}

int AttachBufstream(void* instance, bufstream* output, int, int) {
  return instance ? AsInstance(instance)->Attach(output) : -1;
}

int GetParameterSets(void* instance, std::uint8_t*, std::uint8_t* buffer, int* length) {
  return instance ? AsInstance(instance)->ParameterSets(buffer, length) : -1;
}

int EncodePicture(void* instance, const std::uint8_t* pixels, int stride, int width, int height, std::uint32_t fourcc,
                  int, std::uintptr_t* extension) {
  return instance ? AsInstance(instance)->Encode(pixels, stride, width, height, fourcc, extension) : -1;
}

int FinishInstance(void* instance, int) {
  return instance ? AsInstance(instance)->Finish() : -1;
}

void FreeInstance(void* instance) {
  // A null instance is allowed, since deleting null does nothing.
  delete AsInstance(instance);
}

constexpr EntryPoints kX264Library{CheckSettings,    LoadPreset,    CreateInstance, AttachBufstream,
                                   GetParameterSets, EncodePicture, FinishInstance, FreeInstance};

}  // namespace

void SetPictureConverters(const PictureConverters& converters) {
  std::lock_guard<std::mutex> lock(g_convertersLock);
  g_converters = converters;
}

const EntryPoints& KestavcLibrary() {
  return kX264Library;
}

}  // namespace kestavc
