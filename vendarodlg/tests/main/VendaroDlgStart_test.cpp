// The start of a session from the window over the fake engine: the checks as a table (message
// and focus, or the names of the streams and files of a taken start), the engine's calls in their
// order, the session header in the log file and the "mp4:" warning.
#include <algorithm>

#include "platform/com/ClassRegistry.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/ui/CheckBox.h"
#include "profile/ProfileCodes.h"
#include "vendarodlg/tests/main/SessionFixture.h"

namespace {

using tabsettings::kBackupUrl;
using tabsettings::kFile;
using tabsettings::kHours;
using tabsettings::kLimitSize;
using tabsettings::kStream;
using tabsettings::kUrl;

// Keeps the two lists the same length, one 320x240 size for each bit rate. The count comes from
// the profile, because the parameter has been moved from by then.
void Rows(EncodingProfile& p, std::vector<std::u16string> bitrates) {
  p.videoDataRates = std::move(bitrates);
  p.outputSizes.assign(p.videoDataRates.size(), {u"320", u"240"});
}

// One row of the table. `shown` and `streams` together say how the start should end: no message
// means taken, a message without streams means refused, and a message with streams means warned
// but still taken.
struct StartCase {
  const char* what;
  std::function<void(EncodingProfile&)> change;
  // The first message box, "title : text", empty when the start is taken without one.
  std::string shown;
  // At 0 the focus is not checked at all, so a refusal that leaves it elsewhere still passes.
  int focus = 0;  // the panel control that has the focus after a refusal, 0 for none named
  // Compared only after a taken start. A case that expects a message and a taken start must fill
  // this in, or the table reads it as a refusal.
  std::vector<std::string> streams = {};
  std::vector<std::string> files = {};  // names in the video folder
};

// Compared as a whole with the title and text of the first box, so a single changed word in the
// dialog fails all the rows that share it.
const char kSizeLimit[] =
    "Invalid Value for Limit by Size : The value specified for Limit by Size is either empty or invalid. Please enter "
    "a valid integer value, greater than 0 and less than or equal to 99999 MB.";
const char kDurationLimit[] =
    "Invalid Value for Limit by Duration : The value specified for Limit by Duration is either empty or invalid. "
    "Please enter a valid integer value for hours and/or minutes, greater than 0 and less than or equal to 999 hours "
    "and 59 minutes.";
const char kPrimaryUrl[] =
    "Invalid Primary OBQ URL : Please enter Primary URL in rtmp[t]://hostname:[portno]/applicationpath format. "
    "Special characters in URL are not allowed.";

// Called with a text, it returns the change to the profile. The inner function keeps only the
// pointer, so the argument must outlive the table, as a string literal does.
const auto kSizeLimited = [](const char16_t* size) {
  return [size](EncodingProfile& p) {
    p.limitBySizeEnabled = true;
    p.limitSize = size;
  };
};
// Hours and minutes stay separate texts so that one can be empty while the other counts: empty
// hours with 30 minutes is a valid limit, 0 with 0 is not.
const auto kDurationLimited = [](const char16_t* hours, const char16_t* minutes) {
  return [hours, minutes](EncodingProfile& p) {
    p.limitByDurationEnabled = true;
    p.limitHours = hours;
    p.limitMinutes = minutes;
  };
};
// Two rows (200 and 500 kbit/s), the stream text and a file name per row.
const auto kTwoRows = [](const char16_t* streams) {
  // The file name carries %i, so the two files become out1.flv and out2.flv and never collide. A
  // refusal in these cases can then come only from the stream text.
  return [streams](EncodingProfile& p) {
    Rows(p, {u"200", u"500"});
    p.rtmpStream = streams;
    p.filePath = u"out%i.flv";
  };
};
// Sets both URLs at once, so that a case for one of them does not depend on what the profile held
// for the other. An empty backup is accepted.
const auto kUrls = [](const char16_t* primary, const char16_t* backup) {
  return [primary, backup](EncodingProfile& p) {
    p.rtmpUrl = primary;
    p.rtmpBackupUrl = backup;
  };
};

// Adds a start that cleans up after itself and a reader for the file names. The names are read
// after the stop, so the tests rely on the dialog keeping them once the session is over.
class VendaroDlgStartTest : public VendaroDlgSessionTest {
 protected:
  // The start's result; a taken start is stopped again.
  bool TryStart() {
    // Calls the start directly rather than through the button, because its result is what tells a
    // refusal from a taken start.
    const bool started = SUCCEEDED(dialog->StartEncoding());
    EXPECT_EQ(started, dialog->IsEncoding());
    // Without this stop the next case of the table would begin with a session still running.
    if (started) dialog->StopEncoding(true);
    return started;
  }
  // Returns bare names for comparison and checks on the way that each file lies directly in the
  // test's folder, so a relative name such as out.flv must have been resolved against it. A wrong
  // folder is reported but does not end the loop.
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const std::u16string& path : dialog->m_archiveNames) {
      names.push_back(std::filesystem::path(Utf16ToUtf8(path)).filename().string());
      EXPECT_EQ(std::filesystem::path(Utf16ToUtf8(path)).parent_path().string(), Folder());
    }
    return names;
  }
};

// The limits are tried on both sides: 999:59 is taken while 1000:00 and 0:60 are refused, and a
// size of 100 is taken while 0 and 100000 are refused. The text 1e3 is refused too, although it
// could be read as the number 1000.
TEST_F(VendaroDlgStartTest, EveryCheckGivesItsMessageAndFocusOrTheNames) {
  const StartCase cases[] = {
      {"three rows and live_%v",
       [](EncodingProfile& p) {
         // %v stands for the row's bit rate, so live_%v gives live_200, live_500 and live_800, and
         // the file names follow the same way.
         Rows(p, {u"200", u"500", u"800"});
         p.rtmpStream = u"live_%v";
         p.filePath = u"out_%v.flv";
       },
       "", 0, {"live_200", "live_500", "live_800"}, {"out_200.flv", "out_500.flv", "out_800.flv"}},
      {"cam%i with two rows",
       kTwoRows(u"cam%i"),
       "", 0, {"cam1", "cam2"}, {"out1.flv", "out2.flv"}},
      {"cam with two rows",
       kTwoRows(u"cam"),
       "Invalid OBQ Stream name : On replacing tags in stream name with their values, two or more streams have the "
       "same name. Please use %i tag in stream name to prevent this from happening.",
       kStream},
      {"a;b;c with two rows",
       kTwoRows(u"a;b;c"),
       "", 0, {"a", "b"}, {"out1.flv", "out2.flv"}},
      {"a;a?x=1 with two rows",
       kTwoRows(u"a;a?x=1"),
       "Invalid OBQ Stream name : Two or more streams have the same name. Please provide valid and unique names for "
       "different streams, or use parameterized stream name.",
       kStream},
      {"one file name for two rows",
       [](EncodingProfile& p) {
         // The streams become s1 and s2 and pass. The file name is left as the profile has it,
         // without a tag, so both rows end with the same file and the start is refused.
         Rows(p, {u"200", u"500"});
         p.rtmpStream = u"s%i";
       },
       "Invalid Output file name : On replacing tags in filename with their values, two or more files have the same "
       "name. Please use %i tag in filename to prevent this from happening."},
      {"out.flv with H.264",
       [](EncodingProfile& p) {
         // This message is a warning and not a refusal: the start goes on with out.flv turned into
         // out.f4v.
         p.videoFormat = kVideoFormatH264;
         p.audioFormat = kAudioFormatAac;
       },
       "Changing the file extension : The extension provided in the filename is not supported by selected audio/video "
       "codec, changing the file extension to supported .f4v extension.",
       0, {"livestream"}, {"out.f4v"}},
      {"out.flv with VP6 and AAC", [](EncodingProfile& p) { p.audioFormat = kAudioFormatAac; }, "", 0, {"livestream"},
       {"out.flv"}},
      {"audio only keeps %v",
       [](EncodingProfile& p) {
         // With video off the two bit rates no longer make two streams. One stream is left, in
         // which %a becomes 48 while %v stays as typed, in the stream name and in the file name.
         p.videoEnabled = false;
         Rows(p, {u"200", u"500"});
         p.rtmpStream = u"s_%v_%a";
         p.filePath = u"out_%v.flv";
       },
       "", 0, {"s_%v_48"}, {"out_%v.flv"}},
      {"Limit by Size 100", kSizeLimited(u"100"), "", 0, {"livestream"}, {"out.flv"}},
      {"Limit by Size 1e3", kSizeLimited(u"1e3"), kSizeLimit, kLimitSize},
      {"Limit by Size empty", kSizeLimited(u""), kSizeLimit, kLimitSize},
      {"Limit by Size 100000", kSizeLimited(u"100000"), kSizeLimit, kLimitSize},
      {"Limit by Size 0", kSizeLimited(u"0"), kSizeLimit, kLimitSize},
      {"Limit by Duration 0:00", kDurationLimited(u"0", u"0"), kDurationLimit, kHours},
      {"Limit by Duration 999:59", kDurationLimited(u"999", u"59"), "", 0, {"livestream"}, {"out.flv"}},
      {"Limit by Duration 1000:00", kDurationLimited(u"1000", u"0"), kDurationLimit, kHours},
      {"Limit by Duration 0:60", kDurationLimited(u"0", u"60"), kDurationLimit, kHours},
      {"Limit by Duration empty hours and 30 minutes", kDurationLimited(u"", u"30"), "", 0, {"livestream"},
       {"out.flv"}},
      {"empty file name", [](EncodingProfile& p) { p.filePath = u"  "; },
       "Invalid output file name. : Filename cannot be empty.", kFile},
      {"file name with a refused character", [](EncodingProfile& p) { p.filePath = u"out?.flv"; },
       "Invalid output file name. : Filename cannot contain invalid characters(/:?*<>\"|) and the directory you are "
       "trying to store the file into must exist.",
       kFile},
      {"file in a folder that is not there", [](EncodingProfile& p) { p.filePath = u"missing/out.flv"; },
       "Invalid output file name. : Filename cannot contain invalid characters(/:?*<>\"|) and the directory you are "
       "trying to store the file into must exist."},
      {"no primary URL", kUrls(u"", u""),
       "Invalid Orbanth specification. : Both Orbanth URL and Stream name must be provided.", kUrl},
      {"no stream name", [](EncodingProfile& p) { p.rtmpStream = u""; },
       "Invalid Orbanth specification. : Both Orbanth URL and Stream name must be provided.", kStream},
      {"a stream name of blanks", [](EncodingProfile& p) { p.rtmpStream = u"   "; },
       "Invalid OBQ Stream name : Stream name can not be left blank. Please enter valid stream name.", kStream},
      {"backup equal but for case and a trailing /", kUrls(u"rtmp://host/live/", u"RTMP://HOST/LIVE"),
       "Invalid OBQ URL's : Primary and backup Orbanth URL's are the same.", kBackupUrl},
      {"rtmp://host", kUrls(u"rtmp://host", u""), kPrimaryUrl, kUrl},
      {"rtmpt://host:80/app", kUrls(u"rtmpt://host:80/app", u""), "", 0, {"livestream"}, {"out.flv"}},
      {"RTMP://host/app", kUrls(u"RTMP://host/app", u""), "", 0, {"livestream"}, {"out.flv"}},
      {"a blank in the URL", kUrls(u"rtmp://host/my app", u""), kPrimaryUrl, kUrl},
      {"a brace in the backup URL", kUrls(u"rtmp://host/app", u"rtmp://backup/{app}"),
       "Invalid Backup OBQ URL : Please enter Backup URL in rtmp[t]://hostname:[portno]/applicationpath format. "
       "Special characters in URL are not allowed.",
       kBackupUrl},
      {"a stream name with a prefix that is not allowed", [](EncodingProfile& p) { p.rtmpStream = u"abc:live"; },
       "Invalid OBQ Stream name : Special characters in stream name(\\ * \" < > |) are not allowed. Colon(:) is "
       "allowed only with prefixes like \"flv:\", \"mp4:\" or \"raw:\". Please enter valid stream name.",
       kStream},
      {"an empty name in a list",
       kTwoRows(u"a;;b"),
       "Invalid OBQ Stream name : One of the stream names is empty. Please enter valid stream names separated by a "
       "semicolon, or use parameterized stream name.",
       kStream},
      {"fewer names than rows",
       kTwoRows(u"a;"),
       "Invalid OBQ Stream name : The number of stream names provided is less than the number of streams being "
       "published. Please provide names for all the streams being published, or use parameterized stream name",
       kStream},
      {"an output width out of range", [](EncodingProfile& p) { p.outputSizes = {{u"1922", u"240"}}; },
       "Out of range output video size : One or more output video width and height are out of range. Please provide "
       "video size in range 80x60 to 1920x1080."},
      {"an output height of 59", [](EncodingProfile& p) { p.outputSizes = {{u"320", u"59"}}; },
       "Out of range output video size : One or more output video width and height are out of range. Please provide "
       "video size in range 80x60 to 1920x1080."},
      {"a bit rate of 0", [](EncodingProfile& p) { p.videoDataRates = {u"0"}; },
       "Invalid Video Bit Rate. : Please enter valid integer value."},
  };
  // All cases run one after the other in the same dialog, each with its own change to the profile.
  // The checks do not stop the loop, and the case's text in the output tells which row failed.
  for (const StartCase& c : cases) {
    Show(c.change);
    const bool started = TryStart();
    // For out.flv with H.264 there is a message but also the stream livestream, so a taken start
    // is expected. For an empty stream name there is a message and no stream, so a refusal is.
    EXPECT_EQ(started, c.shown.empty() || !c.streams.empty()) << c.what;
    // Only the first box is compared; later ones in the same start would go unnoticed here.
    EXPECT_EQ(dialog->shown.empty() ? "" : dialog->shown.front(), c.shown) << c.what;
    if (c.focus != 0) {
      EXPECT_TRUE(HasFocus(c.focus)) << c.what;
    }
    // A refused start may leave names that mean nothing for the case, so they are compared only
    // when it was taken. For a;b;c with two rows the list must hold just a and b.
    if (started) {
      EXPECT_EQ(Narrow(dialog->m_streamNames), c.streams) << c.what;
      EXPECT_EQ(FileNames(), c.files) << c.what;
    }
  }
}

// Both sizes go down to the even number below: 641 to 640 and 481 to 480.
TEST_F(VendaroDlgStartTest, AnOddWidthIsLoweredInTheRowAndItsBoxWithAWarningAndTheStartGoesOn) {
  Show([](EncodingProfile& p) { p.outputSizes = {{u"641", u"481"}}; });
  ASSERT_TRUE(SUCCEEDED(dialog->StartEncoding())) << LastShown();
  // The whole list is compared, so one warning must cover both width and height.
  EXPECT_EQ(dialog->shown, std::vector<std::string>{"Invalid output video size. : Odd values of video height and "
                                                    "width are not supported. Taking nearest even values."});
  // The boxes must show the lowered values too, or the panel would differ from what the engine
  // encodes.
  EXPECT_EQ(TextOf(PanelControl(tabsettings::kRowWidth[0])), "640");
  EXPECT_EQ(TextOf(PanelControl(tabsettings::kRowHeight[0])), "480");
  // Showing a preview also sends settings to the engine, so the last ones are taken as those of
  // this start.
  const CaptureSettings session = engine.SettingsCalls().back();
  // Has to end the test on failure, because the next lines index the first output.
  ASSERT_EQ(session.videoinfo.outputs.size(), 1u);
  EXPECT_EQ(session.videoinfo.outputs[0].width, 640);
  EXPECT_EQ(session.videoinfo.outputs[0].height, 480);
}

// Two rows use a and b, and c is dropped. The same start is taken without a message box in the
// table above, so the log is where the user learns of it.
TEST_F(VendaroDlgStartTest, MoreNamesThanRowsLogsTheDroppedOnes) {
  Show([](EncodingProfile& p) {
    Rows(p, {u"200", u"500"});
    p.rtmpStream = u"a;b;c";
    p.filePath = u"out%i.flv";
  });
  ASSERT_TRUE(SUCCEEDED(dialog->StartEncoding())) << LastShown();
  Settle();
  // The search text begins with the separator after the time stamp, so the stamp itself does not
  // matter.
  EXPECT_NE(LogView().find(" : The number of stream names provided are more than the number of streams being "
                           "published. Considering only first 2 stream names."),
            std::string::npos)
      << LogView();
}

// The video device is emptied as well. If the devices were checked first, another message would
// come to the front of the list.
TEST_F(VendaroDlgStartTest, AStartWithoutAcceleratedDisplayIsRefusedBeforeTheDevices) {
  Show([](EncodingProfile& p) { p.videoDevice = u""; });
  dialog->accelerated = false;
  EXPECT_FALSE(TryStart());
  ASSERT_FALSE(dialog->shown.empty());
  // Tests for a prefix, so only the title is fixed and the text after it may change.
  EXPECT_EQ(dialog->shown.front().rfind("Video Hardware Acceleration Warning : ", 0), 0u) << dialog->shown.front();
}

TEST_F(VendaroDlgStartTest, TheEngineCallsOfAStartComeInOrderAndTheProfileGoesIntoTheLogFileBetweenRules) {
  Show([](EncodingProfile& p) {
    p.logLevel = u"100";
    p.logDirectory = VideoFolder();
  });
  // The calls made while the profile was shown are already in the list; remembering its length
  // leaves them out of the comparison.
  const std::size_t before = engine.Calls().size();
  dialog->OnStartClicked();
  ASSERT_TRUE(dialog->IsEncoding()) << LastShown();
  const std::vector<std::string> all = engine.Calls();
  std::vector<std::string> names;
  // Calls can carry arguments in their text, so they are matched by their beginning and reduced to
  // the bare name. Calls outside the four names are skipped.
  for (std::size_t i = before; i < all.size(); ++i) {
    for (const char* name : {"Stop", "SetSettings", "Prepare", "Start"}) {
      if (all[i].rfind(name, 0) == 0) names.push_back(name);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Stop", "SetSettings", "Prepare", "Start"}));
  // Every session log file of the run: the start-up and each Show open one.
  std::string log;
  // The files come in no fixed order. That does no harm, as the header searched for below is found
  // as one connected piece.
  for (const auto& entry : std::filesystem::directory_iterator(SessionLogPath().parent_path())) {
    if (entry.path().filename().string().rfind("lvqe_session_", 0) == 0) log += lvtest::ReadWholeFile(entry.path());
  }
  // A rule is 58 equal signs and a line end, 60 characters in all.
  const std::string rule = std::string(58, '=') + "\r\n";
  // The profile must follow the rule directly, and the two line ends before the rule make an empty
  // line above it.
  const std::size_t first = log.find("\r\n\r\n" + rule + "<?xml");
  ASSERT_NE(first, std::string::npos) << log;
  const std::size_t xml = log.find("<lumivex_profile>", first);
  // The match starts at the 4 characters of the two line ends, so the XML begins 4 + 60 = 64
  // characters further on. Searching from there finds the closing rule and not the opening one
  // again.
  const std::size_t second = log.find(rule, first + 4 + rule.size());
  ASSERT_NE(xml, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(xml, second);
  EXPECT_NE(log.find("<path>out.flv</path>", xml), std::string::npos);
}

// A renderer without a video window: the previews cannot be bound to the new graph.
TEST_F(VendaroDlgStartTest, PreviewsThatCannotBeBoundEndTheStartBeforeTheEngineStarts) {
  // The window is shown before the filter is replaced, so only the graph of the coming start gets
  // the renderer without a window.
  Show();
  ComPtr<IBaseFilter> renderer;
  ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.ppv()),
            S_OK);
  engine.SetGraphFilter(u"Input Video Renderer", renderer.get());
  const std::size_t before = engine.Calls().size();
  dialog->OnStartClicked();
  EXPECT_FALSE(dialog->IsEncoding());
  const std::vector<std::string> all = engine.Calls();
  const std::vector<std::string> calls(all.begin() + std::ptrdiff_t(before), all.end());
  // Everything after Prepare is compared in full below. A Start directly behind it would mean that
  // the session's graph was run in spite of the failed previews.
  const auto prepare = std::find(calls.begin(), calls.end(), "Prepare");
  ASSERT_NE(prepare, calls.end());
  // The session's graph is never started; the preview graph is built and run again.
  EXPECT_EQ(std::vector<std::string>(prepare + 1, calls.end()),
            (std::vector<std::string>{"Stop", "SetSettings", "BuildSourceGraph(0)", "Start"}));
}

// Two H.264 rows without the prefix, a1 and a2, must still give a single warning.
TEST_F(VendaroDlgStartTest, TheMp4WarningIsLoggedOnceForH264WithDvrAutoRecord) {
  Show([](EncodingProfile& p) {
    p.videoFormat = kVideoFormatH264;
    p.filePath = u"out.f4v";
    Rows(p, {u"200", u"500"});
    p.rtmpStream = u"a%i";
    p.filePath = u"out%i.f4v";
  });
  static_cast<CheckBox*>(Control(kOwnerDvrAutoRecordBox))->SetCheck(1);
  ASSERT_TRUE(SUCCEEDED(dialog->StartEncoding())) << LastShown();
  Settle();
  // Nobody pressed the button: the ticked box alone started the recording, so the button already
  // offers the pause.
  EXPECT_EQ(TextOf(Control(kRecordButton)), "Pause");
  const std::string warning = "Warning : Please prefix 'mp4:' to the stream name to record H264/AAC/HE-AAC encoded "
                              "data at OBQ using DVR feature.";
  const std::string view = LogView();
  // The second search begins one character after the first match, so finding nothing there proves
  // that the warning came once.
  const std::size_t at = view.find(warning);
  EXPECT_NE(at, std::string::npos) << view;
  EXPECT_EQ(view.find(warning, at + 1), std::string::npos) << view;
  // The automatic recording travels inside the session's settings. Its append flag is off, as it
  // is for the first press on Record in a session.
  const CaptureSettings session = engine.SettingsCalls().back();
  EXPECT_TRUE(session.dvrEnabled);
  EXPECT_TRUE(session.dvr.startNow);
  EXPECT_FALSE(session.dvr.append);
}

}  // namespace
