#pragma once
// One channel of sample-rate conversion (32-bit floats in and out) with a polyphase
// windowed-sinc filter: every output is the dot product of one precomputed coefficient row with
// the last N inputs, the row chosen by the fractional position of the output instant between two
// inputs. Not thread-safe: one thread uses an instance at a time.
#include <cstddef>
#include <vector>

class Resample {
 public:
  // The most coefficient rows (phases) kept; beyond it adjacent rows are blended.
  static constexpr int kMaxTables = 1000;

  Resample();

  // Ignored once initialised. A rate above 0 replaces the stored one; whole rounds both to
  // whole rates.
  void SetRates(double in, double out, bool whole);
  void SetIntegerRates(int in, int out);
  // Ignored once initialised; an even order becomes the odd one below it.
  void SetOrder(int n);
  // The start phase, advance and delay from the rates and the order; empties the window.
  void Reset();
  // Builds the coefficient rows (kept when nothing changed) and freezes rates and order.
  void Init();
  // Counting by inputs: takes n inputs and returns the outputs written. Counting by outputs:
  // writes n outputs and returns the inputs taken (source must hold enough of them).
  int Process(const float* source, float* destination, int n, bool byOutputs);
  int ProcessInput(const float* source, float* destination, int n);
  // The most outputs n inputs can produce, for sizing the destination.
  int MaxOutput(int n) const;
  // The number of leading outputs that belong to the filter's delay.
  int GetDelay() const { return mDelay; }
  // Unfreezes rates and order; with free, also drops rows and window.
  void Clear(bool free);
  void Free();

  // The coefficients of phase x (0 <= x < 1) for order n with cutoff divisor l.
  void MakeFilterRow(int n, double x, double l, double* row) const;

  int FilterOrder() const { return mFilterOrder; }
  int NumTables() const { return mNumTables; }
  int RowSize() const { return kRowSize; }
  double Step() const { return mStep; }
  double Remainder() const { return mRemainder; }
  double Advance() const { return mAdvance; }
  const double* Row(int index) const { return &mRows[static_cast<std::size_t>(index) * kRowSize]; }

 private:
  struct Parameters {
    int order = 0;
    int tables = 0;
    double in = 0, out = 0, step = 0, cutoff = 0, attenuation = 0;
    bool operator==(const Parameters&) const = default;
  };

  Parameters Current() const;
  void StoreInput(float value);
  double Dot(int row, int window) const;
  // Outputs at a row wrap wait for the next input; they are finished once it is in the window.
  void FinishHeld();
  void ConsumeInput();

  bool mIsInitialized = false;
  bool mWorking = false;
  int mFilterOrder = 255;
  double mInRate = 48000;
  double mOutRate = 44100;
  int mNumTables = 0;
  double mStep = 0;
  int mDelay = 0;
  int kRowSize = 256;
  Parameters mCached;
  double mRemainder = 0;
  double mAdvance = 0;
  int iCircBuf = 0;
  bool mPending = false;
  std::vector<double> mRows;
  std::vector<double> mCircBuf;
  double mAttenuation = 150;
  double mCutoff = 0.3;
  std::vector<double> mHeldSum;       // first-row sums of outputs waiting at a wrap
  std::vector<double> mHeldFraction;  // and their blend fractions
  std::vector<float> mReady;          // finished outputs not yet handed out (counting by outputs)
};

// The greatest common divisor of two rates.
int Gcd(int a, int b);
// The zeroth-order modified Bessel function of the first kind, by its series to k = 19.
double BesselI0(double x);
