// The instance registry between processes: areas made and read back by Python as an outside
// reader, registrations, the senders' requests and the running session's poll of its line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/FileMapping.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/InstanceRegistry.h"
#include "vendarocmd/VendaroCmd.h"

namespace fs = std::filesystem;

namespace {

// Checks the shared text area through which running sessions and the senders of stop and DVR
// requests reach one another. A line is the identifier, '#', the process ID and five numbers after
// colons: a sequence, then the stop, DVR start, DVR stop and DVR state flags. Sessions add and
// remove their line and poll it, while senders rewrite it. The fixture points the program's
// folders into a temporary one and lets a Python script write and read the area independently. A
// second fixture adds real processes, since a line's fate depends on whether its process still
// runs.
const std::u16string kSessionId = u"rtmp://127.0.0.1/live+cam";

// What the script reports about the area: its size in bytes, a flag for the zeros after the text,
// and the text itself as UTF-8.
struct Area {
  std::size_t size = 0;
  bool tailZero = false;
  std::string text;
};

// Puts an entry into one comparable string. The last group is the four flags in line order, so
// "b+2|22|1|1010" has sequence 1 with the stop and DVR stop flags set.
std::string Describe(const InstanceRegistryEntry& e) {
  return Utf16ToUtf8(e.identifier) + "|" + Utf16ToUtf8(e.processId) + "|" + std::to_string(e.sequence) + "|" +
         std::to_string(e.stopRequest) + std::to_string(e.dvrStartRequest) + std::to_string(e.dvrStopRequest) +
         std::to_string(e.dvrStateRequest);
}

class InstanceRegistryTest : public testing::Test {
 protected:
  // The variables must be set before a session or registry looks up its folders. The directory is
  // made but not the area file, so that the first registration has to create it.
  InstanceRegistryTest() {
    setenv("LV_COMMON_APPDATA", (folder.Path() / "common").c_str(), 1);
    setenv("HOME", (folder.Path() / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.Path() / "home" / ".config").c_str(), 1);
    fs::create_directories(folder.Path() / "common" / "Quenmark" / "Lumivex 3.1");
    areaPath = folder.Path() / "common" / "Quenmark" / "Lumivex 3.1" / "lvqsessions.dat";
  }
  ~InstanceRegistryTest() override {
    for (const char* name : {"LV_COMMON_APPDATA", "HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
  }

  // Returns void because ASSERT macros need that. A failed ASSERT ends this helper and not the
  // calling test, which goes on with the failure recorded.
  void Python(const char* command, const fs::path& other) {
    const std::string line = "python3 '" REGISTRY_AREA_PY "' " + std::string(command) + " '" + areaPath.string() +
                             "' '" + other.string() + "'";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }
  void WriteArea(const std::string& text) {
    std::ofstream(folder.Path() / "text.txt", std::ios::binary) << text;
    Python("write", folder.Path() / "text.txt");
  }
  // The script's output starts with a line such as "8192 1": the size up to the space, then the
  // flag as the last character before the line feed. Everything after that line is the text, which
  // may hold line feeds of its own.
  Area ReadArea() {
    Python("read", folder.Path() / "read.txt");
    const std::string out = lvtest::ReadWholeFile(folder.Path() / "read.txt");
    Area area;
    const std::size_t line = out.find('\n');
    area.size = std::stoul(out.substr(0, out.find(' ')));
    area.tailZero = out[line - 1] == '1';
    area.text = out.substr(line + 1);
    return area;
  }
  // Maps the area as another process does.
  void Open(InstanceRegistry& registry) {
    // OPEN_EXISTING means the area must already be there, so WriteArea or a registration has to
    // come first.
    HANDLE file = CreateFileW(Utf8ToUtf16(areaPath.string()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(registry.Create(file, PAGE_READWRITE, InstanceRegistry::kAreaSize, u"SharedFile"));
  }
  // Every entry of the area, read by a registry of its own.
  std::vector<std::string> Entries() {
    InstanceRegistry registry;
    Open(registry);
    std::vector<std::string> entries;
    std::u16string identifiers = registry.ListIdentifiers();
    // The list has a line feed after each identifier. The loop cuts one off the front per turn and
    // ends when no line feed is left, so an empty list gives no entries.
    for (std::size_t end; (end = identifiers.find(u'\n')) != std::u16string::npos; identifiers.erase(0, end + 1)) {
      InstanceRegistryEntry entry;
      EXPECT_TRUE(registry.FindEntry(identifiers.substr(0, end), entry));
      entries.push_back(Describe(entry));
    }
    return entries;
  }

  // A publishing session (the stream list filled as a session start fills it).
  std::unique_ptr<CVendaroCmd> Publisher(const std::u16string& stream = u"cam") {
    auto session = std::make_unique<CVendaroCmd>(u"prog");
    ConsoleSettings& s = session->Settings();
    s.publishingEnabled = true;
    s.primaryUrl = u"rtmp://127.0.0.1/live";
    s.streamName = stream;
    // The identifier is built from this list: the primary URL, '+' and the stream name. With the
    // list empty GetUniqueIdentifier fails, whatever streamName holds.
    s.streamNames = {stream};
    return session;
  }
  // Runs one invocation of the program with these arguments against the registry; its output.
  std::string Send(const std::vector<std::u16string>& arguments, HRESULT expected) {
    // A new object for each call stands for a separate invocation, so no parsed option carries
    // over from an earlier request.
    CVendaroCmd sender(u"prog");
    std::vector<std::u16string> argv{u"prog"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    testing::internal::CaptureStdout();
    EXPECT_EQ(sender.ParseCommandLine(argv), S_OK);
    const CommandOptions& o = sender.Options();
    // The parsed options choose the sender: /s goes to the stop command, and the three DVR options
    // go to one function as flags.
    const HRESULT result = o.stop ? sender.SendStopCommand()
                                  : sender.SendDvrCommand(o.dvrStart, o.dvrStop, o.dvrState);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, expected) << out;
    return out;
  }
  // Sessions and senders made by the tests run inside this process, so their lines carry its ID.
  static std::string Pid() { return std::to_string(getpid()); }

  lvtest::TestFolder folder;
  fs::path areaPath;
};

TEST_F(InstanceRegistryTest, ReadsAreasMadeOutside) {
  // Lines are read leniently. A line without '#' is skipped, and one without ':' keeps its
  // identifier but gets no process ID. The sequence is held in eight bits, so 300 becomes 300 -
  // 256 = 44. Of seven numbers the first five count. In "x9:1" the bad sequence reads as 0, the
  // stop flag is 1 and the absent flags are 0.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> entries;
  } cases[] = {
      {"zero area", "", {}},
      {"empty line between", "a+1#11:0:0:0:0:0\n\nb+2#22:1:1:0:1:0\n", {"a+1|11|0|0000", "b+2|22|1|1010"}},
      {"line without #", "no hash here\nc+3#33:0:0:0:0:0\n", {"c+3|33|0|0000"}},
      {"# without :", "d+4#justapid\n", {"d+4||0|0000"}},
      {"sequence of 300", "e+5#55:300:0:0:0:0\n", {"e+5|55|44|0000"}},
      {"seven numbers", "f+6#66:7:0:1:0:1:1:1\n", {"f+6|66|7|0101"}},
      {"missing and bad numbers", "g+7#77:x9:1\n", {"g+7|77|0|1000"}},
      {"last line without line feed", "h+8#88:1:0:0:0:1", {"h+8|88|1|0001"}},
  };
  for (const auto& c : cases) {
    WriteArea(c.text);
    EXPECT_EQ(Entries(), c.entries) << c.name;
  }
}

TEST_F(InstanceRegistryTest, ARegistrationWritesOneLineAndItsRemovalZeroesIt) {
  auto session = Publisher();
  ASSERT_EQ(session->RegisterInstance(), S_OK) << "no file yet: it is made";
  // The mode has to be exactly read and write for the owner, because a registry file that others
  // can write is refused later on.
  EXPECT_EQ(fs::status(areaPath).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  Area area = ReadArea();
  EXPECT_EQ(area.size, 8192u);
  EXPECT_TRUE(area.tailZero);
  // A new line starts with sequence 0, which means that no DVR request has been made yet, and with
  // the four flags clear.
  EXPECT_EQ(area.text, Utf16ToUtf8(kSessionId) + "#" + Pid() + ":0:0:0:0:0\n");
  EXPECT_EQ(session->UnregisterInstance(), S_OK);
  area = ReadArea();
  EXPECT_EQ(area.text, "");
  EXPECT_TRUE(area.tailZero);

  testing::internal::CaptureStdout();
  EXPECT_EQ(session->UnregisterInstance(), E_FAIL) << "the line is gone";
  EXPECT_NE(testing::internal::GetCapturedStdout().find("UnregisterAppShrdMem Failed!"), std::string::npos);
}

TEST_F(InstanceRegistryTest, RemovingTheFirstOfTwoMovesTheSecondToTheStart) {
  WriteArea("first+a#11:0:0:0:0:0\nsecond+b#22:2:0:1:0:0\n");
  InstanceRegistry registry;
  // The registry is worked on directly here, without a session, so the removal is seen apart from
  // the process checks.
  Open(registry);
  EXPECT_TRUE(registry.RemoveEntry(u"first+a"));
  EXPECT_FALSE(registry.RemoveEntry(u"first+a"));
  const Area area = ReadArea();
  // The second line moves up with its sequence 2 and DVR start flag untouched.
  EXPECT_EQ(area.text, "second+b#22:2:0:1:0:0\n");
  EXPECT_TRUE(area.tailZero);
}

TEST_F(InstanceRegistryTest, ALongerTextEndsAfterItsLastLineWhateverFollowedTheOldOne) {
  // The zero is added as a character because a string literal would end there. The text of the
  // area ends at its first zero, so "left over" is not an entry and must not reappear once the
  // registration has written past the old end.
  WriteArea(std::string("a+1#1:0:0:0:0:0\n") + '\0' + "left over#2:0:0:0:0:0\n");
  auto session = Publisher();
  ASSERT_EQ(session->RegisterInstance(), S_OK);
  EXPECT_EQ(ReadArea().text, "a+1#1:0:0:0:0:0\n" + Utf16ToUtf8(kSessionId) + "#" + Pid() + ":0:0:0:0:0\n");
}

TEST_F(InstanceRegistryTest, AFullAreaRefusesTheRegistrationAndKeepsItsTerminator) {
  // Padding each line to 90 units gives 45 * 90 = 4050. The area holds 8192 / 2 = 4096 UTF-16
  // units and the last one must stay 0, which leaves 4095 - 4050 = 45 units. The identifier
  // registered below is longer than that by itself.
  std::string text;
  for (int i = 0; i < 45; ++i) {
    std::string line = "rtmp://host/app+" + std::to_string(100 + i) + "#1:0:0:0:0:0\n";
    text += std::string(90 - line.size(), 'x') + line;
  }
  ASSERT_EQ(text.size(), 4050u);
  WriteArea(text);
  auto session = Publisher(u"a-stream-name-long-enough-not-to-fit-in-what-is-left");
  testing::internal::CaptureStdout();
  // A full area gives S_FALSE and not E_FAIL: the session may still run, but without a line, and
  // its mapping is closed again.
  EXPECT_EQ(session->RegisterInstance(), S_FALSE);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("The instance registry is full. The session runs unregistered."),
            std::string::npos);
  EXPECT_FALSE(session->Registry().IsMapped());
  const Area area = ReadArea();
  EXPECT_EQ(area.text, text);
  EXPECT_TRUE(area.tailZero);

  // A line that just fits leaves the last code unit 0.
  WriteArea(std::string(4095 - 14, 'y') + "+z#1:0:0:0:0:0");
  EXPECT_EQ(ReadArea().text.size(), 4095u);
  InstanceRegistry registry;
  Open(registry);
  EXPECT_FALSE(registry.AddEntry({u"q+1", u"1"})) << "4095 units and a line feed more";
  EXPECT_TRUE(registry.RemoveEntry(std::u16string(4095 - 14, u'y') + u"+z")) << "a line without its line feed";
  EXPECT_EQ(ReadArea().text, "");
}

TEST_F(InstanceRegistryTest, AStopRequestMovesTheLineToTheEndAndTheSessionSeesIt) {
  auto session = Publisher();
  ASSERT_EQ(session->RegisterInstance(), S_OK);
  {
    // The inner scope closes this registry before the sender opens the area. The line carries a
    // running process's ID because a sender drops the lines of processes that have ended.
    InstanceRegistry other;
    Open(other);
    // Another session of this program: this process too.
    ASSERT_TRUE(other.AddEntry({u"other+x", Utf8ToUtf16(Pid())}));
  }
  EXPECT_FALSE(session->IsStopRequested());
  EXPECT_NE(Send({u"/s", kSessionId}, S_OK).find("Stop command send to LVQE.\n"), std::string::npos);
  // The changed line is taken out and added again at the end, so other+x is now first. The stop
  // flag is set while the sequence stays 0.
  EXPECT_EQ(ReadArea().text,
            "other+x#" + Pid() + ":0:0:0:0:0\n" + Utf16ToUtf8(kSessionId) + "#" + Pid() + ":0:1:0:0:0\n");
  EXPECT_TRUE(session->IsStopRequested());
  bool start, stop, state;
  // DVR requests are noticed by a changed sequence, and a stop does not change it. The two polls
  // can therefore not be mistaken for one another.
  EXPECT_FALSE(session->ReadOwnCommand(start, stop, state)) << "a stop is no DVR request";
}

TEST_F(InstanceRegistryTest, EveryDvrRequestIsSeenOnceWithTheLastFlags) {
  auto session = Publisher();
  ASSERT_EQ(session->RegisterInstance(), S_OK);
  bool start, stop, state;
  EXPECT_FALSE(session->ReadOwnCommand(start, stop, state)) << "sequence 0: nothing yet";

  EXPECT_NE(Send({u"/dvrstart", kSessionId}, S_OK).find("DVR Start command send to LVQE.\n"), std::string::npos);
  EXPECT_NE(Send({u"/dvrstop", kSessionId}, S_OK).find("DVR Stop command send to LVQE.\n"), std::string::npos);
  // Two requests raise the sequence to 2, but the flags are replaced and not gathered: the DVR
  // start flag of the first is gone once the stop is written.
  EXPECT_EQ(ReadArea().text, Utf16ToUtf8(kSessionId) + "#" + Pid() + ":2:0:0:1:0\n");
  ASSERT_TRUE(session->ReadOwnCommand(start, stop, state));
  EXPECT_FALSE(start);
  EXPECT_TRUE(stop);
  EXPECT_FALSE(session->ReadOwnCommand(start, stop, state)) << "acted on once";

  // Two more within one poll after the session saw a request: one more action, the second's flags.
  EXPECT_NE(Send({u"/dvrstart", kSessionId}, S_OK).find("DVR Start"), std::string::npos);
  EXPECT_NE(Send({u"/dvrstate", kSessionId}, S_OK).find("DVR State command send to LVQE.\n"), std::string::npos);
  // The sequence went from 2 to 4 between two polls, yet the session sees one change and gets the
  // flags of the later request.
  ASSERT_TRUE(session->ReadOwnCommand(start, stop, state));
  EXPECT_FALSE(start);
  EXPECT_TRUE(state);
  EXPECT_FALSE(session->ReadOwnCommand(start, stop, state));
  EXPECT_FALSE(session->IsStopRequested());

  // The count wraps from 255 to 1, never to 0.
  WriteArea(Utf16ToUtf8(kSessionId) + "#" + Pid() + ":255:0:0:0:0\n");
  Send({u"/dvrstart", kSessionId}, S_OK);
  EXPECT_EQ(ReadArea().text, Utf16ToUtf8(kSessionId) + "#" + Pid() + ":1:0:1:0:0\n");
}

TEST_F(InstanceRegistryTest, TheIdentifierGivenToASender) {
  auto session = Publisher();
  ASSERT_EQ(session->RegisterInstance(), S_OK);
  // A session that only records is known by the full path of its output file; the bare name
  // rec.flv is placed in the videos folder below HOME.
  auto recorder = std::make_unique<CVendaroCmd>(u"prog");
  recorder->Settings().fileEnabled = true;
  recorder->Settings().outputFiles = {u"rec.flv"};
  ASSERT_EQ(recorder->RegisterInstance(), S_OK);
  const std::string listing = "All running LVQE sessions are:\n" + Utf16ToUtf8(kSessionId) + "\n" +
                              (folder.Path() / "home" / "Videos" / "rec.flv").string() + "\n";
  // An option without an identifier lists the sessions and succeeds. A bare file name is completed
  // to its path in the videos folder before the lookup, so rec.flv is found, but rec.FLV is not
  // since case counts. The two requests that change a line come last, after the cases that compare
  // the listing.
  const struct {
    std::vector<std::u16string> arguments;
    HRESULT result;
    std::string output;
  } cases[] = {
      {{u"/s"}, S_OK, listing},
      {{u"/dvrstop"}, S_OK, listing},
      {{u"/dvrstate"}, S_OK, listing},
      {{u"/s", u"rec.FLV"}, S_FALSE, "LVQE with provided Unique Identifier not running."},
      {{u"/s", u"no-plus-sign"}, S_FALSE, "LVQE with provided Unique Identifier not running."},
      {{u"/dvrstart", u"rtmp://127.0.0.1/live+other"}, S_FALSE, listing},
      {{u"/dvrstate", u"rec.flv"}, S_OK, "DVR State command send to LVQE.\n"},
      {{u"/s", u"rec.flv"}, S_OK, "Stop command send to LVQE.\n"},
  };
  for (const auto& c : cases) {
    const std::string out = Send(c.arguments, c.result);
    EXPECT_NE(out.find(c.output), std::string::npos) << Utf16ToUtf8(c.arguments.back()) << "\n" << out;
  }
  // The stop reached the session it named and left the other one running.
  EXPECT_TRUE(recorder->IsStopRequested());
  EXPECT_FALSE(session->IsStopRequested());
}

// Processes a line can name: one that has ended, a running copy of this program and a process
// running another program; the running ones end with the test.
class RegistryProcessesTest : public InstanceRegistryTest {
 protected:
  // Waiting for the first child matters: until it is collected, an ended process still holds its
  // ID and would look as if it existed. The children leave through _exit so that they do not run
  // the test program's own exit handling.
  RegistryProcessesTest() {
    ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    copy = fork();  // the same program file
    if (copy == 0) {
      pause();
      _exit(0);
    }
    // Until its exec this child still runs the test program's file and would count as a copy of
    // it, so the constructor waits for the change, at most 1000 * 10 ms = 10 seconds.
    other = fork();
    if (other == 0) {
      execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
      _exit(1);
    }
    // The exec has happened once the process shows the new program.
    for (int i = 0; i < 1000 && fs::read_symlink("/proc/" + std::to_string(other) + "/exe").filename() != "sleep"; ++i)
      usleep(10000);
  }
  ~RegistryProcessesTest() override {
    // The process that ended is left out: it has been collected already, and its ID may belong to
    // another process by now.
    for (pid_t pid : {copy, other}) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  static std::string Line(const std::string& identifier, pid_t pid) {
    return identifier + "#" + std::to_string(pid) + ":0:0:0:0:0\n";
  }

  pid_t ended = 0, copy = 0, other = 0;
};

TEST_F(RegistryProcessesTest, AnEntryOfTheSameIdentifierIsReplacedOnlyWhenItsProcessIsNotThisProgram) {
  // Existence alone does not protect a line. A running process counts as the owner when it runs
  // this same program file; an ID taken over by another program, like an ended one, lets the new
  // session replace the line.
  const struct {
    const char* name;
    pid_t pid;
    HRESULT result;
  } cases[] = {
      {"ended", ended, S_OK},
      {"copy of this program", copy, E_FAIL},
      {"another program", other, S_OK},
  };
  for (const auto& c : cases) {
    const std::string line = Line(Utf16ToUtf8(kSessionId), c.pid);
    WriteArea(line);
    auto session = Publisher();
    EXPECT_EQ(session->RegisterInstance(), c.result) << c.name;
    // A refused registration must leave the existing line exactly as it was; an accepted one puts
    // this process's ID in its place.
    EXPECT_EQ(ReadArea().text, c.result == S_OK ? Line(Utf16ToUtf8(kSessionId), getpid()) : line) << c.name;
  }
}

// A session killed or crashed keeps its line until a sender meets it: the listing and the
// requests pass the lines of processes that no longer exist by and remove them, and keep those of
// running processes.
TEST_F(RegistryProcessesTest, SendersRemoveTheLinesOfSessionsThatNoLongerRun) {
  const std::string running = Line("b+copy", copy) + Line("c+other", other);
  // Asking for a+ended gives S_FALSE and a listing that no longer names it. A sender asks merely
  // that the process exists, so c+other is kept although it runs another program.
  const struct {
    std::vector<std::u16string> arguments;
    HRESULT result;
    std::string output;
  } cases[] = {
      {{u"/s"}, S_OK, "All running LVQE sessions are:\nb+copy\nc+other\n"},
      {{u"/s", u"a+ended"}, S_FALSE, "All running LVQE sessions are:\nb+copy\nc+other\n"},
      {{u"/dvrstate", u"d+nopid"}, S_FALSE, "not running"},
      {{u"/dvrstop", u"b+copy"}, S_OK, "DVR Stop command send to LVQE.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.arguments.back()));
    // The line d+nopid names no process at all and is expected to be removed along with that of
    // the ended process.
    WriteArea(Line("a+ended", ended) + running + "d+nopid#\n");
    const std::string out = Send(c.arguments, c.result);
    EXPECT_NE(out.find(c.output), std::string::npos) << out;
    const std::string area = ReadArea().text;
    // The DVR stop request moves the line of b+copy to the end with a new sequence, which leaves
    // c+other first. In the other cases both running lines stay as written.
    EXPECT_TRUE(area.starts_with(Line("c+other", other)) || area == running) << area;
    EXPECT_EQ(area.find("ended"), std::string::npos) << area;
    EXPECT_EQ(area.find("nopid"), std::string::npos) << area;
  }
}

TEST_F(InstanceRegistryTest, SessionsThatCannotRegister) {
  // With neither publishing nor a file output there is nothing to build an identifier from, so the
  // registration fails outright with E_FAIL.
  auto neither = std::make_unique<CVendaroCmd>(u"prog");
  testing::internal::CaptureStdout();
  EXPECT_EQ(neither->RegisterInstance(), E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("GetUniqueIdentifier Failed!"), std::string::npos);

  auto noStream = Publisher();
  noStream->Settings().streamNames.clear();
  std::u16string identifier;
  EXPECT_EQ(noStream->GetUniqueIdentifier(identifier), E_FAIL);

  // A '#' ends the identifier in a line, so a stream name containing one could not be read back.
  // Such a session runs unregistered and writes no line.
  auto hash = Publisher(u"cam#2");
  testing::internal::CaptureStdout();
  EXPECT_EQ(hash->RegisterInstance(), S_FALSE);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("The session runs unregistered."), std::string::npos);
  EXPECT_FALSE(hash->Registry().IsMapped());
  EXPECT_EQ(ReadArea().text, "");
  // A file others may write is not used: the session runs unregistered and the file stays as it is.
  fs::permissions(areaPath, fs::perms::group_write, fs::perm_options::add);
  auto exposed = Publisher();
  testing::internal::CaptureStdout();
  EXPECT_EQ(exposed->RegisterInstance(), S_FALSE);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("The instance registry " + areaPath.string() +
                                                        " is not used: it must belong to this user and be writable by "
                                                        "no one else. The session runs unregistered."),
            std::string::npos);
  EXPECT_FALSE(exposed->Registry().IsMapped());
  EXPECT_EQ(ReadArea().text, "");
}

TEST_F(InstanceRegistryTest, ARegistryFileOthersCouldChangeIsNotUsed) {
  const struct {
    const char* name;
    fs::perms perms;
    bool otherOwner;
  } cases[] = {
      {"group-writable", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write, false},
      {"writable by all", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write, false},
      {"another user's", fs::perms::owner_read | fs::perms::owner_write, true},
  };
  for (const auto& c : cases) {
    // Giving a file to another owner needs root, so that case is passed over for other users.
    if (c.otherOwner && geteuid() != 0) continue;
    // The line holds the very identifier that is asked for below. The answer "not running"
    // therefore shows that the sender did not use the file, and not that the line was absent.
    WriteArea(Utf16ToUtf8(kSessionId) + "#1:0:0:0:0:0\n");
    fs::permissions(areaPath, c.perms);
    if (c.otherOwner) {
      ASSERT_EQ(chown(areaPath.c_str(), 65534, 65534), 0);
    }
    auto session = Publisher();
    testing::internal::CaptureStdout();
    EXPECT_EQ(session->RegisterInstance(), S_FALSE) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("is not used: it must belong to this user and be writable by no one else. The session runs "
                       "unregistered."),
              std::string::npos)
        << c.name << out;
    EXPECT_FALSE(session->Registry().IsMapped()) << c.name;
    EXPECT_NE(Send({u"/s", kSessionId}, S_FALSE).find("not running"), std::string::npos) << c.name;
    // Removing the file keeps its mode and owner from carrying over into the next case.
    fs::remove(areaPath);
  }
}

TEST_F(InstanceRegistryTest, TheDvrStreamPrefixWarning) {
  const std::string warning = "Warning : Please prefix 'mp4:' to the stream name";
  // The warning depends on the formats and the names together: H.264 video or AAC audio needs the
  // prefix, VP6 with MP3 does not. One name without it is enough. MP4: in capitals counts as the
  // prefix, while another one such as live: does not.
  const struct {
    const char* name;
    int videoFormat;
    int audioFormat;
    std::vector<std::u16string> streams;
    bool warned;
  } cases[] = {
      {"H.264, one name without", 2, 1, {u"mp4:a", u"b"}, true},
      {"H.264, all with", 2, 1, {u"mp4:a", u"MP4:b"}, false},
      {"AAC", 1, 3, {u"a"}, true},
      {"HE-AAC", 1, 4, {u"live:a"}, true},
      {"VP6 and MP3", 1, 1, {u"a"}, false},
      {"no names", 2, 3, {}, false},
  };
  for (const auto& c : cases) {
    auto session = Publisher();
    ConsoleSettings& s = session->Settings();
    s.videoEnabled = s.audioEnabled = true;
    s.videoFormat = c.videoFormat;
    s.audioFormat = c.audioFormat;
    s.streamNames = c.streams;
    testing::internal::CaptureStdout();
    session->CheckDvrStreamPrefixes();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find(warning) != std::string::npos, c.warned) << c.name;
    // The first and last positions are equal when the warning stands there once, and also when it
    // is absent, since both searches then give npos.
    EXPECT_EQ(out.find(warning), out.rfind(warning)) << "once: " << c.name;
  }
  auto offline = Publisher();
  offline->Settings().publishingEnabled = false;
  testing::internal::CaptureStdout();
  // A DVR command needs a stream to act on, so with publishing off it is refused before anything
  // is sent.
  EXPECT_EQ(offline->RunDvrCommand(true, false), E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Streaming to OBQ is disabled. Requested DVR operation will not be performed."),
            std::string::npos);
}

// Registrations that race each other all end up in the area.
TEST_F(InstanceRegistryTest, TwentyProcessesRegisteringAtOnceAllAppear) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 20; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The read below ends when no process holds the write end any longer, so a child that kept
      // its copy would block itself and the others.
      close(go[1]);
      char byte;
      (void)!read(go[0], &byte, 1);  // returns once the parent closes its end: all start together
      auto session = Publisher(u"stream" + Utf8ToUtf16(std::to_string(i)));
      // The result leaves the child as its exit status, because a failed expectation inside a
      // child would not reach the parent's test result.
      _exit(session->RegisterInstance() == S_OK ? 0 : 1);
    }
    children.push_back(child);
  }
  close(go[0]);
  // Closing the parent's write end is the starting signal. It comes after the last fork, so no
  // child begins before the others exist.
  close(go[1]);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The children have ended by now, but their lines are still there: reading entries does not
  // remove the lines of ended processes, as a sender would.
  const std::vector<std::string> entries = Entries();
  EXPECT_EQ(entries.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    // The closing '|' keeps stream1 from also matching stream10 to stream19, which would spoil the
    // count of exactly one.
    const std::string id = "rtmp://127.0.0.1/live+stream" + std::to_string(i) + "|";
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [&id](const std::string& e) { return e.starts_with(id); }), 1)
        << id;
  }
}

}  // namespace
