/*
 * Converts a rate by sliding a window of mFilterOrder inputs and taking a dot product wherever an
 * output instant falls. The setters reduce the two rates to a row count and a step in rows, Reset
 * turns those into the starting phase, and the first Process calls Init to build the rows. From
 * then on mAdvance tells how many inputs must pass before the next output and mRemainder which row
 * it uses. Both carry over between calls with the window and the waiting outputs, so a stream can
 * be fed in pieces.
 */
#include "media/filters/Resample.h"

#include <algorithm>
#include <cmath>

#include "media/framework/Assertion.h"

namespace {

const double kPi = 4 * std::atan(1.0);

bool HasFraction(double rate) { return rate != std::trunc(rate); }

}  // namespace

int Gcd(int a, int b) {
  int c = std::min(a, b);
  int d = std::max(a, b);
  while (c > 1) {
    const int rest = d % c;
    d = c;
    c = rest;
  }
  // The loop ends with c at 1 for coprime rates, else at 0 with the divisor in d: 48000 and 44100
  // leave d = 300.
  return c != 0 ? c : d;
}

double BesselI0(double x) {
  long double sum = 1;
  long double term = 1;
  const long double half = x / 2.0L;
  for (int k = 1; k <= 19; ++k) {
    // term is (x/2)^k / k!, built from the previous one; its square is the series term.
    term *= half / k;
    sum += term * term;
  }
  return static_cast<double>(sum);
}

Resample::Resample() {
  Reset();
  SetRates(48000, 44100, true);
  // Nothing is filtered until the owner sets rates.
  mNumTables = 0;
}

void Resample::SetIntegerRates(int in, int out) { SetRates(in, out, true); }

void Resample::SetRates(double in, double out, bool whole) {
  if (mIsInitialized) return;
  if (in > 0) mInRate = in;
  if (out > 0) mOutRate = out;
  if (mInRate == mOutRate) {
    mNumTables = 0;
    mDelay = 0;
    return;
  }
  if (whole) {
    mInRate = std::trunc(mInRate + 0.5);
    mOutRate = std::trunc(mOutRate + 0.5);
  } else if (HasFraction(mInRate) || HasFraction(mOutRate)) {
    mNumTables = kMaxTables;
    mStep = kMaxTables * mInRate / mOutRate;
    Reset();
    return;
  }
  const int f = static_cast<int>(std::trunc(mInRate + 0.5));
  const int g = static_cast<int>(std::trunc(mOutRate + 0.5));
  const int d = Gcd(f, g);
  const int l = g / d;
  if (l > kMaxTables) {
    mNumTables = kMaxTables;
    mStep = static_cast<double>(kMaxTables) * f / g;
  } else {
    // 48000 to 44100 has divisor 300, giving 147 rows and a step of 160 rows per output.
    mNumTables = l;
    mStep = f / d;
  }
  Reset();
}

void Resample::SetOrder(int n) {
  if (mIsInitialized) return;
  // 256 becomes 255, and 0 becomes 1. The row size is then rounded up to a multiple of 8, here
  // 256.
  mFilterOrder = std::max(1, ((n - 1) / 2) * 2 + 1);
  kRowSize = ((mFilterOrder + 7) / 8) * 8;
  Reset();
}

void Resample::Reset() {
  iCircBuf = 0;
  mPending = false;
  mHeldSum.clear();
  mHeldFraction.clear();
  mReady.clear();
  if (mInRate == mOutRate) {
    mNumTables = 0;
    mDelay = 0;
    return;
  }
  const double a = (mFilterOrder - 1) * 0.5 * mOutRate / mInRate;
  mDelay = static_cast<int>(std::trunc(a));
  if (mNumTables == 0) return;
  // The fraction of the delay sets the first phase. Order 255 at 48000 to 44100 gives a =
  // 116.68125, so e is 0.68125 * 160 + 147 = 256 and the first row 109. The 1e-12 keeps rounding
  // from truncating that to 108.
  const double e = (a - mDelay + 1e-12) * mStep + mNumTables;
  mRemainder = std::fmod(e, mNumTables);
  mAdvance = e / mNumTables - 1;
}

int Resample::MaxOutput(int n) const {
  // Outputs held at a row wrap come out with the next inputs.
  return static_cast<int>(std::trunc(mOutRate * n / mInRate + 2)) + static_cast<int>(mHeldSum.size() + mReady.size());
}

Resample::Parameters Resample::Current() const {
  return {mFilterOrder, mNumTables, mInRate, mOutRate, mStep, mCutoff, mAttenuation};
}

void Resample::Clear(bool free) {
  if (free) Free();
  mIsInitialized = false;
}

void Resample::Free() {
  LV_ASSERT_OR_RETURN(!mWorking, );
  mRows.clear();
  mRows.shrink_to_fit();
  mCircBuf.clear();
  mCircBuf.shrink_to_fit();
  mCached = Parameters{};
  mIsInitialized = false;
}

void Resample::MakeFilterRow(int n, double x, double l, double* row) const {
  const double h = (n - 1) / 2;
  const double beta = 0.1102 * (mAttenuation - 8.7);
  const double m = (n + 1) / 2;
  for (int tap = 0; tap < n; ++tap) {
    const double t = (tap - h) - x;
    // pi (N - 1) (t / h) / 2l, which is pi t / l for odd N.
    const double r = kPi * t / l;
    const double s = r == 0 ? 1.0 : std::sin(r) / r;
    double w = 1;
    // Order 1 has h = 0 and keeps w = 1 here, which avoids dividing by h.
    if (h > 0 && mAttenuation < 60) {
      w = 0.42 + 0.5 * std::cos(kPi * t / h) + 0.08 * std::cos(2 * kPi * t / h);
    } else if (mAttenuation >= 60) {
      const double q = t / m;
      // m is h + 1, so for x below 1 the shifted tap stays inside the window and the root stays
      // real.
      w = BesselI0(beta * std::sqrt(std::max(0.0, 1 - q * q))) / BesselI0(beta);
    }
    row[tap] = s * w / l;
  }
}

void Resample::Init() {
  mIsInitialized = false;
  // Rows match as long as no parameter changed; then the window is zeroed and the costly rebuild
  // skipped.
  if (!mRows.empty() && Current() == mCached) {
    std::fill(mCircBuf.begin(), mCircBuf.end(), 0.0);
  } else {
    Free();
    if (mNumTables == 0) {
      mPending = false;
      return;
    }
    mRows.assign(static_cast<size_t>(mNumTables) * kRowSize, 0.0);
    mCircBuf.assign(static_cast<size_t>(kRowSize) * 2, 0.0);
    const double c = 12.5 / mFilterOrder;
    // The divisor widens the sinc. With order 255 and cutoff 0.3 it is about 1.088 for 48000 to
    // 44100 and about 1.009 for any upsampling.
    const double l = mOutRate < mInRate ? mStep / (mNumTables - mStep * c * (mCutoff - 0.31))
                                        : 1 / (1 - 0.6 * mCutoff * c);
    for (int i = 0; i < mNumTables; ++i)
      MakeFilterRow(mFilterOrder, static_cast<double>(i) / mNumTables, l, &mRows[static_cast<size_t>(i) * kRowSize]);
    mCached = Current();
  }
  mIsInitialized = true;
  mPending = false;
}

void Resample::StoreInput(float value) { mCircBuf[iCircBuf + mFilterOrder - 1] = value; }

double Resample::Dot(int row, int window) const {
  const double* coefficients = Row(row);
  const double* samples = &mCircBuf[window];
  long double sum = 0;
  for (int m = 0; m < mFilterOrder; ++m) sum += static_cast<long double>(coefficients[m]) * samples[m];
  return static_cast<double>(sum);
}

void Resample::FinishHeld() {
  if (mHeldSum.empty()) return;
  // The window now ends with the input that follows the wrap: its first row gives the second sum.
  const double next = Dot(0, iCircBuf);
  for (size_t i = 0; i < mHeldSum.size(); ++i)
    mReady.push_back(static_cast<float>((1 - mHeldFraction[i]) * mHeldSum[i] + mHeldFraction[i] * next));
  mHeldSum.clear();
  mHeldFraction.clear();
}

void Resample::ConsumeInput() {
  ++iCircBuf;
  mAdvance -= 1;
  // The buffer holds two windows, so inputs shift just once per mFilterOrder of them. The copy
  // brings the history to the front; its last slot is overwritten by the next StoreInput.
  if (iCircBuf == mFilterOrder) {
    std::copy_n(mCircBuf.begin() + mFilterOrder, mFilterOrder, mCircBuf.begin());
    iCircBuf = 0;
  }
}

int Resample::ProcessInput(const float* source, float* destination, int n) {
  return Process(source, destination, n, false);
}

int Resample::Process(const float* source, float* destination, int n, bool byOutputs) {
  if (n <= 0 || !source || !destination) return 0;
  if (!mIsInitialized) Init();
  if (mInRate == mOutRate) {
    std::copy_n(source, n, destination);
    return n;
  }
  if (!mIsInitialized || mNumTables == 0 || mRows.empty() || mCircBuf.empty()) return 0;
  LV_ASSERT_OR_RETURN(mFilterOrder - 1 + iCircBuf < kRowSize * 2 && mRemainder >= 0 && mRemainder < mNumTables, 0);

  mWorking = true;
  int inputs = 0;
  int outputs = 0;
  const auto drainReady = [&] {
    size_t taken = 0;
    while (taken < mReady.size() && (!byOutputs || outputs < n)) destination[outputs++] = mReady[taken++];
    mReady.erase(mReady.begin(), mReady.begin() + static_cast<std::ptrdiff_t>(taken));
  };
  const auto takeInput = [&] {
    StoreInput(source[inputs++]);
    FinishHeld();
  };
  const bool blend = mNumTables == kMaxTables;

  drainReady();
  while (byOutputs ? outputs < n : inputs < n) {
    // A pending input is already in the window from an earlier step, so loading another would skip
    // it.
    if (!mPending) {
      takeInput();
      drainReady();
      if (byOutputs && outputs == n) {
        mPending = true;
        break;
      }
    }
    mPending = false;
    bool full = false;
    while (mAdvance < 1) {
      const int k = static_cast<int>(mRemainder);
      const double sum = Dot(k, iCircBuf);
      if (!blend) {
        destination[outputs++] = static_cast<float>(sum);
      } else {
        const double f = std::fmod(mRemainder, 1.0);
        if (k + 1 < mNumTables) {
          destination[outputs++] = static_cast<float>((1 - f) * sum + f * Dot(k + 1, iCircBuf));
        } else {
          mHeldSum.push_back(sum);
          mHeldFraction.push_back(f);
        }
      }
      // The advance needs the old remainder, so it comes first. At 147 rows and step 160, row 135
      // leads to 295: the advance is 2.007 and the next row 1, so one input passes without an
      // output.
      mAdvance = (mRemainder + mStep) / mNumTables;
      mRemainder = std::fmod(mRemainder + mStep, mNumTables);
      if (byOutputs && outputs == n && mAdvance < 1) {
        // The current input stays in the window for the next call.
        mPending = true;
        full = true;
        break;
      }
    }
    if (full) break;
    ConsumeInput();
    if (byOutputs && outputs == n) {
      // The next input is loaded and counted as taken already here, so source must hold it even
      // though n outputs are written.
      takeInput();
      mPending = true;
      break;
    }
  }
  mWorking = false;
  return byOutputs ? inputs : outputs;
}
