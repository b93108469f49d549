#pragma once
// The MP3 encoder kit: MPEG-1/2 Layer III encoding of interleaved floating-point PCM into whole
// frames, behind seven operations. On this platform a layer of our own over LAME.
#include <cstdint>

struct Mp3sEncoder;

enum Mp3sResult : int {
  MP3SENC_OK = 0,
  MP3SENC_ERR_ARGUMENT = -1,   // a null pointer or a negative count
  MP3SENC_ERR_SETTINGS = -2,   // a rate, bit rate, channel count or mode the encoder cannot use
  MP3SENC_ERR_MEMORY = -3,
  MP3SENC_ERR_ENCODE = -4,     // the encoder failed on the values offered
};

struct Mp3sEncInfo {
  int nSampleRate;    // of the frames written; the input rate
  int nChannels;
  int nBitRate;       // bit/s
  int nFrameSamples;  // samples per channel in one frame: 1152 (MPEG-1) or 576
};

// The encoder's version text and the date text of its build; static texts.
const char* mp3sEncGetVersion();
const char* mp3sEncGetDate();

// rate in Hz (8000 to 48000 of the Layer III rates), bitRate in bit/s, 1 or 2 channels, mode 0
// (the only one: stereo for two channels, mono for one). *encoder is null on failure.
int mp3sEncOpen(Mp3sEncoder** encoder, int rate, int bitRate, int channels, int mode);
// The interleaved values that complete the next frame: one frame's worth right after open.
int mp3sEncGetBlockSize(Mp3sEncoder* encoder, int* values);
int mp3sEncInfo(Mp3sEncoder* encoder, Mp3sEncInfo* info);
// Encodes *offered interleaved values (sample / 32768). On return *offered holds the values not
// consumed (a trailing part of a sample frame), *wantedNext the values that complete the next
// frame, and *written the bytes appended to output: whole frames only, at most capacity; frames
// that do not fit wait for the next call.
int mp3sEncEncode(Mp3sEncoder* encoder, const float* input, int* offered, int* wantedNext, int capacity,
                  std::uint8_t* output, int* written);
// Ends the stream: the values still inside the encoder, its last frame filled with silence, come
// out as whole frames in *written bytes of output (at most capacity). The encoder takes no more
// values after it.
int mp3sEncFlush(Mp3sEncoder* encoder, int capacity, std::uint8_t* output, int* written);
int mp3sEncClose(Mp3sEncoder* encoder);
