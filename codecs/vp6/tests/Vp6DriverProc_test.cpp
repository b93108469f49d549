// The message protocol of Vp6DriverProc: opening, the format questions, the information and about
// answers, the alpha switches, unknown messages and the results without an instance or contexts.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/vp6/tests/driver/DriverTestSupport.h"

namespace vp6::test {
namespace {

// Messages go straight to the driver procedure through Send, and the returned numbers are compared
// with the Video for Windows codes: 0 success, -1 unsupported, -2 bad format, -6 bad parameter, -7
// bad size, -100 general error. A test opens an instance, and ICM_COMPRESS_BEGIN adds the contexts
// that coding a frame needs; Instance gives a look at the settings behind an id. Opens and closes
// share one process-wide set-up count, which a refused open raises too. The later tests change the
// address-space limit or TMPDIR, and confine that to a forked child or a fixture that restores it.
constexpr FOURCC kVP62 = MakeFourCC('V', 'P', '6', '2');
constexpr FOURCC kYV12 = MakeFourCC('Y', 'V', '1', '2');
constexpr FOURCC kI420 = MakeFourCC('I', '4', '2', '0');

// A wrong return size is recorded as a failure here, yet the handler is still returned, so the
// caller's own comparison runs as well.
FOURCC InfoHandler(DWORD_PTR id) {
  ICINFO info{};
  EXPECT_EQ(Send(id, ICM_GETINFO, P(&info), sizeof(info)), 568);
  return info.fccHandler;
}

TEST(Vp6DriverProc, OpenTakesOnlyCompressOrDecompressFlags) {
  // The value 3 sets the compress and decompress bits together, so it shows that the two modes
  // exclude each other, not just that one of them must be present.
  for (DWORD flags : {0u, 3u, 4u}) EXPECT_EQ(OpenCodec(flags), 0u) << "dwFlags " << flags;
  for (DWORD flags : {ICMODE_COMPRESS, ICMODE_DECOMPRESS}) {
    const DWORD_PTR id = OpenCodec(flags);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(CloseCodec(id), 1);
  }
}

TEST(Vp6DriverProc, HandlerGivesTheInstanceFourCC) {
  // Lower-case codes come back in upper case, and a code outside the family, here H264, still
  // opens but reports VP62.
  const struct {
    FOURCC handler;
    FOURCC expected;
  } cases[] = {{MakeFourCC('v', 'p', '6', '1'), MakeFourCC('V', 'P', '6', '1')},
               {MakeFourCC('V', 'P', '6', '0'), MakeFourCC('V', 'P', '6', '0')},
               {MakeFourCC('v', 'p', '6', '0'), MakeFourCC('V', 'P', '6', '0')},
               {MakeFourCC('H', '2', '6', '4'), kVP62},
               {kVP62, kVP62}};
  for (const auto& c : cases) {
    const DWORD_PTR id = OpenCodec(ICMODE_COMPRESS, c.handler);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(InfoHandler(id), c.expected);
    CloseCodec(id);
  }
}

TEST(Vp6DriverProc, FormatQuestions) {
  const DWORD_PTR id = OpenCodec();
  // The negative height marks a top-down picture. Sizes count its magnitude: 157696 is 320 * 240 *
  // 2 + 4096, while the output header keeps the sign.
  BITMAPINFOHEADER in = Header(320, -240, kYV12, 12);
  EXPECT_EQ(Send(id, ICM_COMPRESS_GET_SIZE, P(&in)), 157696);
  // Without an output pointer the message answers with the bytes the format needs, the 40 of a
  // BITMAPINFOHEADER; with one it fills the header and answers 0.
  EXPECT_EQ(Send(id, ICM_COMPRESS_GET_FORMAT, P(&in), 0), 40);
  BITMAPINFOHEADER out{};
  EXPECT_EQ(Send(id, ICM_COMPRESS_GET_FORMAT, P(&in), P(&out)), 0);
  EXPECT_EQ(out.biWidth, 320);
  EXPECT_EQ(out.biHeight, -240);
  EXPECT_EQ(out.biCompression, kVP62);
  EXPECT_EQ(out.biSizeImage, 157696u);
  EXPECT_EQ(Send(id, ICM_COMPRESS_QUERY, P(&in), P(&out)), 0);
  // Only the height differs from the format just proposed, by 16 rows, so the -2 comes from
  // comparing output with input.
  BITMAPINFOHEADER taller = out;
  taller.biHeight = -256;
  EXPECT_EQ(Send(id, ICM_COMPRESS_QUERY, P(&in), P(&taller)), -2);
  BITMAPINFOHEADER rgb16 = Header(320, 240, BI_RGB, 16);
  // A null output asks about the input alone, so this refusal is due to the 16-bit RGB input.
  EXPECT_EQ(Send(id, ICM_COMPRESS_QUERY, P(&rgb16), 0), -2);
  EXPECT_EQ(Send(id, ICM_COMPRESS_GET_FORMAT, P(&rgb16), P(&out)), -2);
  CloseCodec(id);
}

TEST(Vp6DriverProc, AcceptedInputFormats) {
  const DWORD_PTR id = OpenCodec();
  // For RGB the bit depth decides, as 24 and 32 pass but 16 and 8 do not. YV12 passes even with a
  // bit count of 0, so there the FourCC is enough. BI_BITFIELDS is refused although plain RGB of
  // the same 32 bits is taken.
  const struct {
    FOURCC compression;
    int bits;
    LRESULT expected;
  } cases[] = {{BI_RGB, 24, 0},
               {BI_RGB, 32, 0},
               {MakeFourCC('D', 'I', 'B', ' '), 24, 0},
               {BI_RGB, 16, -2},
               {BI_RGB, 8, -2},
               {BI_BITFIELDS, 32, -2},
               {kI420, 12, 0},
               {kYV12, 0, 0},
               {MakeFourCC('Y', '1', '2', 'I'), 12, 0},
               {MakeFourCC('Y', 'U', 'Y', '2'), 16, 0},
               {MakeFourCC('U', 'Y', 'V', 'Y'), 16, 0},
               {MakeFourCC('Y', 'V', 'Y', 'U'), 16, 0},
               {MakeFourCC('Y', 'V', '1', '6'), 16, 0},
               {MakeFourCC('Y', 'V', 'U', '9'), 9, 0},
               {MakeFourCC('K', 'W', 'Y', 'A'), 20, 0},
               {MakeFourCC('N', 'V', '1', '2'), 12, -2}};
  for (const auto& c : cases) {
    BITMAPINFOHEADER in = Header(64, 48, c.compression, c.bits);
    EXPECT_EQ(Send(id, ICM_COMPRESS_QUERY, P(&in), 0), c.expected) << std::hex << c.compression << " " << c.bits;
  }
  CloseCodec(id);
}

TEST(Vp6DriverProc, InformationAndAbout) {
  const DWORD_PTR id = OpenCodec();
  EXPECT_EQ(Send(id, ICM_GETINFO, 0, 0), 568);
  ICINFO info{};
  // The fill pattern makes untouched fields recognisable: after the call that is one byte short,
  // dwSize must still read 0x5A5A5A5A, which proves that nothing was written before the size
  // check.
  std::memset(&info, 0x5A, sizeof(info));
  EXPECT_EQ(Send(id, ICM_GETINFO, P(&info), 567), 0);
  EXPECT_EQ(info.dwSize, 0x5A5A5A5Au);
  EXPECT_EQ(Send(id, ICM_GETINFO, P(&info), 568), 568);
  EXPECT_EQ(info.dwSize, 568u);
  EXPECT_EQ(info.fccType, MakeFourCC('v', 'i', 'd', 'c'));
  EXPECT_EQ(info.dwFlags, 0x2Eu);
  EXPECT_EQ(info.dwVersion, 0x00010000u);
  EXPECT_EQ(info.dwVersionICM, 0x104u);
  EXPECT_EQ(info.szName[0], 0x5A5A) << "the names stay as the caller left them";
  // By the Video for Windows convention, -1 asks whether an about box exists, and any other value
  // is the parent window for showing it. The driver says yes to the question, yet answers
  // unsupported when told to show the box.
  EXPECT_EQ(Send(id, ICM_ABOUT, -1), 0);
  EXPECT_EQ(Send(id, ICM_ABOUT, 0x12345), -1);
  CloseCodec(id);
}

TEST(Vp6DriverProc, UnknownMessagesAreUnsupported) {
  const DWORD_PTR id = OpenCodec();
  for (UINT message : {2u, 5u, 0x4010u, 0x5003u, 0x500Au, 0x4099u}) EXPECT_EQ(Send(id, message), -1) << message;
  CloseCodec(id);
}

TEST(Vp6DriverProc, WithoutInstance) {
  BITMAPINFOHEADER in = Header(64, 48, kI420, 12);
  // The alpha messages get a valid pointer, so their -6 comes from the zero instance and not from
  // a null argument.
  std::int32_t word = 0;
  // The record has the full 4400 bytes, so that the state messages cannot fail on their size
  // instead of on the instance.
  std::vector<std::uint8_t> record(4400);
  // Two error codes are in use: reading or setting the alpha flag without an instance gives -6,
  // and the other messages listed give -100. ICM_COMPRESS passes a null record with a valid size,
  // so the instance has to be checked before the record is read.
  const struct {
    UINT message;
    LPARAM p1, p2;
    LRESULT expected;
  } cases[] = {{ICM_COMPRESS_GET_FORMAT, P(&in), 0, -100},
               {ICM_COMPRESS_QUERY, P(&in), 0, -100},
               {ICM_COMPRESS_BEGIN, P(&in), 0, -100},
               {ICM_COMPRESS, 0, sizeof(Vp6CompressParams), -100},
               {ICM_COMPRESS_END, 0, 0, -100},
               {ICM_GETINFO, 0, 0, -100},
               {ICM_GETSTATE, P(record.data()), 4400, -100},
               {ICM_SETSTATE, P(record.data()), 4400, -100},
               {ICM_COMPRESS_FRAMES_INFO, P(record.data()), 0, -100},
               {VP6_SET_ALPHA, P(&word), 0, -6},
               {VP6_GET_ALPHA, P(&word), 0, -6},
               {VP6_FORCE_ALPHA, 1, 0, -100},
               {VP6_RECOVERY_FRAME, 0, 0, -100},
               {VP6_SET_SCALING, 0, 0, -100}};
  for (const auto& c : cases) EXPECT_EQ(Send(0, c.message, c.p1, c.p2), c.expected) << std::hex << c.message;
}

TEST(Vp6DriverProc, ContextMessagesNeedBegin) {
  const DWORD_PTR id = OpenCodec();
  std::vector<std::uint8_t> record(200);
  std::int32_t percent = 0;
  BITMAPINFOHEADER in = Header(64, 48, kI420, 12);
  // The instance is open but not begun, so there are no contexts yet. The picture has its full 64
  // * 48 * 3 / 2 = 4608 bytes, which leaves the missing begin as the reason for the error.
  CompressCall call(in, 1);
  std::vector<std::uint8_t> picture(64 * 48 * 3 / 2);
  EXPECT_EQ(call.Run(id, picture.data()), -100);
  EXPECT_EQ(Send(id, ICM_COMPRESS_FRAMES_INFO, P(record.data())), -100);
  EXPECT_EQ(Send(id, VP6_GET_CODED_PERCENT, 0, P(&percent)), -100);
  CloseCodec(id);

  // An instance opened for decompression refuses to begin compressing, even with an input format
  // that a compressor accepts.
  const DWORD_PTR decompressor = OpenCodec(ICMODE_DECOMPRESS);
  EXPECT_EQ(Send(decompressor, ICM_COMPRESS_BEGIN, P(&in), 0), -100);
  CloseCodec(decompressor);
}

TEST(Vp6DriverProc, AlphaSwitchesAreRefusedOnceContextsExist) {
  const DWORD_PTR id = OpenCodec();
  std::int32_t on = 1, value = -1;
  // With a live instance -6 means the null pointer; the switch takes the address of a 32-bit
  // value, not the value itself.
  EXPECT_EQ(Send(id, VP6_SET_ALPHA, 0), -6);
  EXPECT_EQ(Send(id, VP6_GET_ALPHA, 0), -6);
  EXPECT_EQ(Send(id, VP6_SET_ALPHA, P(&on)), 0);
  EXPECT_EQ(Send(id, VP6_GET_ALPHA, P(&value)), 0);
  EXPECT_EQ(value, 1);
  std::int32_t off = 0;
  // Alpha goes off again before the begin, so the refused attempts below would show up as a change
  // from 0 to 1.
  EXPECT_EQ(Send(id, VP6_SET_ALPHA, P(&off)), 0);
  BITMAPINFOHEADER in = Header(64, 48, kI420, 12);
  ASSERT_EQ(Send(id, ICM_COMPRESS_BEGIN, P(&in), 0), 0);
  // Once contexts exist both ways of turning alpha on answer -1, while reading the flag still
  // works and returns the old 0.
  EXPECT_EQ(Send(id, VP6_SET_ALPHA, P(&on)), -1);
  EXPECT_EQ(Send(id, VP6_FORCE_ALPHA, 1), -1);
  EXPECT_EQ(Send(id, VP6_GET_ALPHA, P(&value)), 0);
  EXPECT_EQ(value, 0);
  // The frame after a refused switch is coded without alpha.
  CompressCall call(in, 1);
  std::vector<std::uint8_t> picture(64 * 48 * 3 / 2, 128);
  EXPECT_EQ(call.Run(id, picture.data()), 0);
  EXPECT_GT(call.outputHeaders[0].biSizeImage, 0u);
  EXPECT_EQ(Send(id, ICM_COMPRESS_END), 0);
  // Ending the compression lifts the refusal. VP6_FORCE_ALPHA takes its value directly in the
  // parameter, and reading back through VP6_GET_ALPHA shows that both messages work on the same
  // flag.
  EXPECT_EQ(Send(id, VP6_FORCE_ALPHA, 1), 0);
  EXPECT_EQ(Send(id, VP6_GET_ALPHA, P(&value)), 0);
  EXPECT_EQ(value, 1);
  CloseCodec(id);
}

TEST(Vp6DriverProc, CompressChecksItsRecordSize) {
  const DWORD_PTR id = OpenCodec();
  BITMAPINFOHEADER in = Header(64, 48, kI420, 12);
  ASSERT_EQ(Send(id, ICM_COMPRESS_BEGIN, P(&in), 0), 0);
  CompressCall call(in, 1);
  std::vector<std::uint8_t> picture(64 * 48 * 3 / 2, 100);
  // The input pointer is filled in first, so that the record is complete and only the stated size
  // of 124 can cause the -7.
  call.params.lpInput = picture.data();
  EXPECT_EQ(Send(id, ICM_COMPRESS, P(&call.params), 124), -7);
  // The same call object succeeds after the refusal, so a wrong size does no harm to the begun
  // contexts.
  EXPECT_EQ(call.Run(id, picture.data()), 0);
  EXPECT_EQ(call.ckid, 0x0043004Bu);
  CloseCodec(id);
}

TEST(Vp6DriverProc, FrameThatCannotBePreparedIsAnError) {
  const DWORD_PTR id = OpenCodec();
  BITMAPINFOHEADER in = Header(64, 48, kI420, 12);
  ASSERT_EQ(Send(id, ICM_COMPRESS_BEGIN, P(&in), 0), 0);
  // A format the codec does not convert, with no earlier picture to code from.
  CompressCall call(Header(64, 48, MakeFourCC('N', 'V', '1', '2'), 12), 1);
  std::vector<std::uint8_t> picture(64 * 48 * 3 / 2, 100);
  EXPECT_EQ(call.Run(id, picture.data()), -100);
  // A picture of another size than the begun one is not read.
  CompressCall smaller(Header(32, 48, kI420, 12), 1);
  EXPECT_EQ(smaller.Run(id, picture.data()), -2);
  CloseCodec(id);
}

TEST(Vp6DriverProc, GlobalCountFollowsLoadsOpensAndCloses) {
  // The count belongs to the process, and refused opens in other tests may have left it raised, so
  // everything is measured from this value and not from zero.
  const int before = Vp6GlobalSetupCount();
  EXPECT_EQ(Send(0, DRV_LOAD), 1);
  const DWORD_PTR a = OpenCodec();
  const DWORD_PTR b = OpenCodec();
  EXPECT_EQ(OpenCodec(0), 0u);  // counted too, as the open still set up
  // The four are the load, a, b and the refused open. The two closes, the bare DRV_CLOSE and
  // DRV_FREE below take one each, which brings the count back to where it began.
  EXPECT_EQ(Vp6GlobalSetupCount(), before + 4);
  CloseCodec(a);
  Send(0, DRV_CLOSE);  // balances the failed open
  EXPECT_EQ(Send(0, DRV_FREE), 1);
  CloseCodec(b);
  EXPECT_EQ(Vp6GlobalSetupCount(), before);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The flag is a constant and not an #if around the test, so a sanitizer build still compiles the
// test and reports it as skipped.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// In a child process whose address space leaves no room for the conversion buffers of a
// 4080 x 4080 picture (about 140 MB): the binary record is refused and the begin fails.
TEST(Vp6DriverProc, ConversionBuffersThatCannotBeMadeAreReported) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve address space of their own";
  // A lowered hard limit cannot be raised again by an ordinary process, so it is set in a child
  // and the other tests keep their address space.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The instance and the record are made before the limit applies, so only the conversion
    // buffers have to fit into what remains.
    const DWORD_PTR id = OpenCodec();
    std::vector<std::uint8_t> record = FilterRecord(4080, 4080);
    // The first number in statm is the total size of the process in pages. Zero stands for a
    // failed read and ends the child below.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    // Current use plus 64 MiB is too little for the large picture's buffers but leaves room for
    // the 64x48 begin at the end.
    const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (64u << 20);
    const rlimit bound{limit, limit};
    int failures = 0;
    // Exit code 90 means the conditions could not be set up. The checks set bits 1, 2, 4 and 8, at
    // most 15 together, so the two cannot be confused; a code of 5, for example, means the record
    // was accepted and the large begin did not fail.
    if (id == 0 || pages == 0 || setrlimit(RLIMIT_AS, &bound) != 0) _exit(90);
    if (SetState(id, record) != 0) failures |= 1;
    if (Instance(id).settings.frameSize != 0) failures |= 2;  // nothing applied
    BITMAPINFOHEADER in = Header(4080, 4080, MakeFourCC('I', '4', '2', '0'), 12);
    if (Send(id, ICM_COMPRESS_BEGIN, P(&in), 0) != -100) failures |= 4;
    BITMAPINFOHEADER small = Header(64, 48, MakeFourCC('I', '4', '2', '0'), 12);
    if (Send(id, ICM_COMPRESS_BEGIN, P(&small), 0) != 0) failures |= 8;  // still usable
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be printed twice.
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // This fails if a signal ended the child, as an abort after an uncaught allocation failure
  // would.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Points TMPDIR at a folder of this process, which has to happen before a codec is opened because
// the open derives its default paths from it. folder_ is the path the codec is expected to use;
// SetUp leaves it uncreated, so a test can see what the codec makes there or put something in its
// place.
class FirstPassFolder : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    // The value is copied because the pointer from getenv may stop being valid once setenv
    // replaces the variable.
    saved_ = old != nullptr ? old : "";
    hadTmp_ = old != nullptr;
    root_ = std::filesystem::path(testing::TempDir()) / ("vp6_tmp_" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    setenv("TMPDIR", root_.c_str(), 1);
    folder_ = root_ / ("lv-vp6-" + std::to_string(geteuid()));
  }
  void TearDown() override {
    // An empty TMPDIR and an unset one both leave saved_ empty, so hadTmp_ decides whether to
    // restore or to remove the variable.
    if (hadTmp_)
      setenv("TMPDIR", saved_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::filesystem::remove_all(root_);
  }
  std::string saved_;
  bool hadTmp_ = false;
  std::filesystem::path root_, folder_;
};

TEST_F(FirstPassFolder, DefaultFilesLiveInAPrivateFolder) {
  const DWORD_PTR id = OpenCodec();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(std::string(Instance(id).settings.firstPassPath), (folder_ / "firstpass.fpf").string());
  EXPECT_EQ(std::string(Instance(id).alphaSettings.firstPassPath), (folder_ / "alpha-firstpass.fpf").string());
  struct stat info {};
  // lstat does not follow links, so a symbolic link to a directory would fail the S_ISDIR check.
  ASSERT_EQ(lstat(folder_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  // A path the settings record names is used as given.
  std::vector<std::uint8_t> record = FilterRecord(64, 48);
  ASSERT_EQ(SetState(id, record), 4400);
  EXPECT_STREQ(Instance(id).settings.firstPassPath, "vp6.fpf");
  CloseCodec(id);
}

TEST_F(FirstPassFolder, PlantedLinkOrOpenFolderIsRefused) {
  const std::filesystem::path elsewhere = root_ / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  // The link leads to an existing directory of the same user, so being a link is the only ground
  // for refusing it.
  std::filesystem::create_directory_symlink(elsewhere, folder_);
  EXPECT_EQ(OpenCodec(), 0u);
  // A refused open has still raised the set-up count, and there is no id to close, so a close
  // without an instance takes it back.
  Send(0, DRV_CLOSE);
  std::filesystem::remove(folder_);
  std::filesystem::create_directories(folder_);
  // The mode is set explicitly because the umask would normally strip write permission from a
  // newly created directory.
  chmod(folder_.c_str(), 0777);
  EXPECT_EQ(OpenCodec(), 0u);
  Send(0, DRV_CLOSE);
}

// A file that cannot be opened gives an empty list, so a missing file shows up in the callers'
// size checks.
std::vector<std::string> Lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Control 258 through the control form of ICM_SETSTATE.
LRESULT LegacyStatistics(DWORD_PTR id, int value) {
  std::vector<std::uint8_t> control(16);
  PutWord(control, 0, static_cast<std::int32_t>(kVP62));
  PutWord(control, 8, 258);
  PutWord(control, 12, value);
  return SetState(id, control);
}

// Two streams of 64x48 frames: 1 writes the fixed-name files of the private folder, 2 reads them
// back in a later session and takes its floors from their totals; closing in Mode 5 with the
// delete flag leaves them, as it deletes only the configured pair.
TEST_F(FirstPassFolder, LegacyStatisticsControlWritesThenReadsTheFixedFiles) {
  constexpr int kFrames = 5, kStreams = 2;
  const BITMAPINFOHEADER input = Header(64, 48, kI420, 12);
  std::vector<std::uint8_t> picture(64 * 48 * 3 / 2);
  // Runs one codec lifetime: record, begin, control, frames, end, close. A failed ASSERT leaves
  // only this lambda, so the checks after a session still run.
  auto session = [&](int mode, int value, int frames) {
    const DWORD_PTR id = OpenCodec();
    ASSERT_NE(id, 0u);
    std::vector<std::uint8_t> record = FilterRecord(64, 48, kStreams, kStreams);
    PutWord(record, 264, mode);
    const std::string configured = (root_ / "configured.fpf").string();
    std::memcpy(record.data() + 276, configured.c_str(), configured.size() + 1);
    ASSERT_EQ(SetState(id, record), 4400);
    ASSERT_EQ(Send(id, ICM_COMPRESS_BEGIN, P(&input), 0), 0);
    // The control is sent after the begin so that it reaches the existing contexts, whose pass
    // number is then checked.
    ASSERT_EQ(LegacyStatistics(id, value), 16);
    for (const ContextParameters& c : Instance(id).contexts->parameters) EXPECT_EQ(c.pass, value);
    if (value == 2)
      for (int s = 0; s < kStreams; ++s) {
        const ContextRateControl& control = *Instance(id).contexts->rateControl[static_cast<std::size_t>(s)];
        EXPECT_TRUE(control.statistics.Reading()) << "stream " << s;
        // 12 macroblocks, 30 frames/s, 300 kbit/s; floor 63 - 45, highest index 64 - 4.
        const double x = 12 * control.statistics.Totals().bitsPerMacroblock * 30 / 300000;
        // x is the bit rate the first pass needed, relative to the target. At x = 1 the logarithm
        // is 0 and 63 - 37.5 = 25.5 is cut to 25; at x = 2 it is about 14.2, giving 11, which the
        // lower bound lifts to 18.
        const int q = std::min(std::max(static_cast<int>(63 - (std::log(x) / std::log(1.05) + 37.5)), 18), 60);
        EXPECT_EQ(control.state.currentFloor, q) << "stream " << s;
      }
    CompressCall call(input, kStreams);
    for (int f = 0; f < frames; ++f) {
      // The pattern depends only on position and frame number, so the second session codes the
      // same clip whose statistics it reads.
      for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7 + f * 13);
      ASSERT_EQ(call.Run(id, picture.data()), 0) << "frame " << f;
    }
    EXPECT_EQ(Send(id, ICM_COMPRESS_END), 0);
    EXPECT_EQ(CloseCodec(id), 1);
  };
  session(1, 1, kFrames);
  // The first stream has no suffix and the second has -1. The row file holds a heading and one
  // line per frame, the totals file the same heading and one line.
  for (const std::string suffix : {"", "-1"}) {
    const std::vector<std::string> rows = Lines(folder_ / ("firstpass.fst" + suffix));
    const std::vector<std::string> totals = Lines(folder_ / ("firstpass.sst" + suffix));
    ASSERT_EQ(rows.size(), 1u + kFrames) << suffix;
    ASSERT_EQ(totals.size(), 2u) << suffix;
    EXPECT_EQ(rows[0], totals[0]);
    EXPECT_NE(rows[0].find("bits/mb"), std::string::npos);
    int number = -1, count = 0;
    EXPECT_EQ(std::sscanf(totals[1].c_str(), "%d %d", &number, &count), 2);
    EXPECT_EQ(count, kFrames) << suffix;
  }
  EXPECT_FALSE(std::filesystem::exists(root_ / "configured.fpf"));

  session(5, 2, kFrames);
  for (const char* name : {"firstpass.fst", "firstpass.sst", "firstpass.fst-1", "firstpass.sst-1"})
    EXPECT_TRUE(std::filesystem::exists(folder_ / name)) << name;
}

}  // namespace
}  // namespace vp6::test
