#include "FLVIndexHeader.h"

namespace FLVUtils {

namespace {

class Writer {
public:
    explicit Writer(uint8_t* out) : m_out(out) {}
    void Put(uint64_t value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i) *m_out++ = static_cast<uint8_t>(value >> (8 * i));
    }

private:
    uint8_t* m_out;
};

class Reader {
public:
    explicit Reader(const uint8_t* in) : m_in(in) {}
    template <class T> void Get(T& value, int bytes)
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | *m_in++;
        value = static_cast<T>(v);
    }

private:
    const uint8_t* m_in;
};

} // namespace

void FLVIndexHeader::Encode(uint8_t* bytes) const
{
    Writer w(bytes);
    w.Put(fileSize, 8);
    w.Put(hasVideo, 1);
    w.Put(hasAudio, 1);
    w.Put(duration, 4);
    w.Put(lastVideoTime, 4);
    w.Put(height, 2);
    w.Put(width, 2);
    w.Put(videoCodec, 1);
    w.Put(videoDataRate, 4);
    w.Put(frameRate, 2);
    w.Put(audioCodec, 1);
    w.Put(sampleRate, 4);
    w.Put(sampleSize, 4);
    w.Put(stereo, 1);
    w.Put(videoTags, 4);
    w.Put(keyframes, 4);
    w.Put(records, 4);
    w.Put(hasAac, 1);
    w.Put(hasAvc, 1);
}

void FLVIndexHeader::Decode(const uint8_t* bytes)
{
    Reader r(bytes);
    r.Get(fileSize, 8);
    r.Get(hasVideo, 1);
    r.Get(hasAudio, 1);
    r.Get(duration, 4);
    r.Get(lastVideoTime, 4);
    r.Get(height, 2);
    r.Get(width, 2);
    r.Get(videoCodec, 1);
    r.Get(videoDataRate, 4);
    r.Get(frameRate, 2);
    r.Get(audioCodec, 1);
    r.Get(sampleRate, 4);
    r.Get(sampleSize, 4);
    r.Get(stereo, 1);
    r.Get(videoTags, 4);
    r.Get(keyframes, 4);
    r.Get(records, 4);
    r.Get(hasAac, 1);
    r.Get(hasAvc, 1);
}

} // namespace FLVUtils
