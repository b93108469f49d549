// The sheets and their pages' windows: the controls of the models' entries by id, the masked
// boxes, the arrows of a number field, OK, Cancel and Apply on copies of the shipped files
// (what changes in the file, what the programs then read, the stored password as the process
// master reads it), a failed save, and the restart of the service whose file was written,
// against the test back end and through systemctl.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "FakeServiceManager.h"
#include "OpenServiceConfiguration.h"
#include "ProcessTools.h"
#include "QRZASConfigModel.h"
#include "QRZConfigModel.h"
#include "QRZPrefs.h"
#include "QRZSheets.h"
#include "RawRtmpClient.h"
#include "ServiceControl.h"
#include "StoredPassword.h"
#include "SystemctlServiceManager.h"
#include "TempFolder.h"
#include "UpDownArrows.h"

namespace {

namespace fs = std::filesystem;
using MonitorTest::FakeServiceManager;
using State = ServiceManager::State;
using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the bytes as
// they are, so two results compare as exact file content.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every item of a configuration file by name, printed.
std::map<std::string, std::string> Items(const std::string& path)
{
    // The walk takes the root, its first child element as the container, and that container's
    // child elements as the items. A failed load is reported but does not stop the caller, because
    // this function returns a value; the null checks then lead to an empty map.
    TiXmlDocument document;
    EXPECT_TRUE(document.LoadFile(path.c_str(), TIXML_ENCODING_UTF8)) << path;
    std::map<std::string, std::string> items;
    const TiXmlElement* root = document.FirstChildElement();
    const TiXmlElement* container = root != nullptr ? root->FirstChildElement() : nullptr;
    for (const TiXmlElement* item = container != nullptr ? container->FirstChildElement() : nullptr; item != nullptr;
         item = item->NextSiblingElement()) {
        TiXmlPrinter printer;
        item->Accept(&printer);
        // Items that share a name are appended to one entry, and items without a name are gathered
        // under the empty one, so a change in a repeated item still shows. The printed text covers
        // the whole element with its attributes.
        items[item->Attribute("name") != nullptr ? item->Attribute("name") : ""] += printer.CStr();
    }
    return items;
}

// The names of the items that differ between two files.
std::vector<std::string> ChangedItems(const std::string& before, const std::string& after)
{
    // The result is in name order because the maps are sorted, so expected lists must be written
    // in that order, such as ConvServerPort before RtmpServicePort.
    std::map<std::string, std::string> a = Items(before), b = Items(after);
    std::vector<std::string> changed;
    for (const auto& [name, text] : b)
        if (a[name] != text) changed.push_back(name);
    // The loop's a[name] has already inserted each name found in the second file, so this check
    // fails exactly when a name was lost. With X and Y before and X and Z after, a grows to three
    // names against two, while Z alone is reported as changed.
    EXPECT_EQ(a.size(), b.size());
    return changed;
}

// Answers the modal windows as they come: message boxes with their OK, the restart prompt with
// the button given; each is recorded by its title and text.
class ModalAnswers {
public:
    // The object must exist before the click that opens a modal window, since that click does not
    // return until the window is closed. The timer keeps firing inside the window's own event
    // loop, and that is where the answer is given.
    explicit ModalAnswers(int promptButton = ConfigSheet::kOk) : m_button(promptButton)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(5);
    }
    std::vector<std::string> seen;

private:
    void Answer()
    {
        // A tick that finds no modal window does nothing and leaves the work to a later one. The
        // same holds for a window that is neither a message box nor has the wanted button.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back("box " + box->windowTitle().toStdString() + ": " + box->text().toStdString());
            // Ends the box's loop with IDOK as its result, without looking for a button in it.
            box->done(IDOK);
        } else if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(modal, m_button))) {
            seen.push_back("prompt " + modal->windowTitle().toStdString());
            button->click();
        }
    }
    QTimer m_timer;
    int m_button;
};

// The assertion leaves only this helper when the button is missing; the calling test is marked
// failed but carries on.
void Click(QWidget* window, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(window, id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// Searches all descendants of the sheet's window for the page whose layout has the given template
// id. Gives null when the sheet has no such page, so callers that use the result directly rely on
// the page being there.
ConfigPageWindow* PageWindow(const ConfigSheet& sheet, int templateId)
{
    for (ConfigPageWindow* page : sheet.Window()->findChildren<ConfigPageWindow*>())
        if (page->Settings().Layout().id == templateId) return page;
    return nullptr;
}

// A program folder with a copy of a shipped file in its Config folder.
struct ProgramFolder {
    // Declared first because the initialisers of folder and shipped both use its path. The folder
    // string ends in a slash, so file names are appended to it directly.
    NW::test::TempFolder dir;
    std::string folder = dir.Path() + "/";
    std::string shipped;
    ProgramFolder(const char* file, const char* name) : shipped(dir.Path() + "/shipped.xml")
    {
        fs::create_directories(folder + "Config");
        fs::copy_file(file, folder + "Config/" + name);
        // This second copy stays outside Config as the baseline that the edited file is compared
        // with.
        fs::copy_file(file, shipped);
    }
};

// The QRZ sheet opened, as the configure command opens it, for a process master in a folder.
struct OpenQRZSheet {
    // Stands before the sheet so that the folder is made first and removed last.
    ProgramFolder program{QRZ_SHIPPED, "QRZ_Configure.xml"};
    QRZSheet sheet{QRZConfigModel::Instance()};
    std::vector<std::string> log;
    std::string path;

    // The callback holds this object's address, so an OpenQRZSheet must stay where it was built.
    OpenQRZSheet() { sheet.SetLog([this](const std::string& line) { log.push_back(line); }); }
    // Takes the file's path from the service name and program path, as the service list would
    // supply them, and keeps it for the checks. It can be called again on the same object, which
    // the cancel test does to reload the sheet. A failed assertion leaves only this method.
    void Configure()
    {
        OpenedConfiguration opened;
        ASSERT_TRUE(OpenServiceConfiguration("QRZ", program.folder + "QRZMaster", "", opened));
        path = opened.path;
        sheet.Configure(opened.path);
        ASSERT_TRUE(sheet.IsCreated());
    }
    ConfigPageWindow* Page(int id) { return PageWindow(sheet, id); }
};

TEST(SheetControlsTest, EveryEntryControlExistsOnItsPageWindow)
{
    // Both sheets are opened on shipped files, then each model's entries are looked up on the page
    // they name. A missing page ends the test, while missing controls are reported one by one with
    // their key and id.
    OpenQRZSheet qrz;
    qrz.Configure();
    ProgramFolder access(QRZAS_SHIPPED, "QRZAS_Configure.xml");
    QRZASSheet qrzas(QRZASConfigModel::Instance());
    qrzas.Configure(access.folder + QRZASConfigModel::kFileName);
    for (ConfigSheet* sheet : std::initializer_list<ConfigSheet*>{&qrz.sheet, &qrzas}) {
        // The cast gives both branches the common base type; without it the two model types could
        // not meet in one conditional expression.
        ConfigModel& model = sheet == &qrzas ? static_cast<ConfigModel&>(QRZASConfigModel::Instance())
                                             : QRZConfigModel::Instance();
        for (const ConfigEntry& entry : model.Entries()) {
            // Entries without a value control have nothing to show, so they are skipped before
            // their page is looked up. The check and spin controls are optional for the rest.
            if (entry.valueControl == ConfigEntry::kNoControl) continue;
            ConfigPageWindow* page = PageWindow(*sheet, entry.page);
            ASSERT_NE(page, nullptr) << entry.page;
            for (int id : {entry.valueControl, entry.checkControl, entry.spinControl}) {
                if (id != ConfigEntry::kNoControl) {
                    EXPECT_NE(page->GetDlgItem(id), nullptr) << entry.key << " " << id;
                }
            }
        }
    }
    // Page and control ids of the boxes that must hide their text. Control 6504 on page 6500 is
    // the one the stored-password test types into.
    const struct {
        ConfigSheet* sheet;
        int page, id;
    } masked[] = {{&qrz.sheet, 6500, 6504}, {&qrz.sheet, 6200, 6211}, {&qrz.sheet, 6200, 6215},
                  {&qrz.sheet, 6500, 6515}, {&qrzas, 6700, 6710},     {&qrzas, 6700, 6720}};
    for (const auto& m : masked) {
        auto* edit = qobject_cast<QLineEdit*>(PageWindow(*m.sheet, m.page)->GetDlgItem(m.id));
        ASSERT_NE(edit, nullptr) << m.id;
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << m.id;
    }
    EXPECT_EQ(qrz.Page(6100)->GetDlgItem(6101)->toolTip().toStdString(), "使用本地IP作为服务器的绑定地址。");
    EXPECT_EQ(qrz.sheet.Window()->windowTitle().toStdString(), "QRZ配置选项");
}

TEST(SheetControlsTest, ArrowDownAtTheBottomStepsByOneButNotBelowTheMinimum)
{
    OpenQRZSheet qrz;
    qrz.Configure();
    ConfigPageWindow* page = qrz.Page(6100);
    // A click toggles the box, so it is made only when the box is clear; otherwise it would switch
    // the arrows off.
    if (!page->IsChecked(6112)) Click(page, 6112);
    ASSERT_TRUE(page->IsEnabled(6114));
    page->SetText(6113, "7");
    auto* spin = qobject_cast<UpDownArrows*>(page->GetDlgItem(6114));
    ASSERT_NE(spin, nullptr);
    // Widget coordinates grow downwards, so a point two pixels above the bottom edge hits the down
    // arrow, and y = 2 further on hits the up arrow. The values run 7 to 6, then 1 stays 1 at the
    // minimum, then 1 to 2, which shows the arrows still work after the refused step.
    const QPoint lowerHalf(spin->width() / 2, spin->height() - 2);
    QTest::mouseClick(spin, Qt::LeftButton, {}, lowerHalf);
    EXPECT_EQ(page->GetText(6113), "6");
    page->SetText(6113, "1");
    QTest::mouseClick(spin, Qt::LeftButton, {}, lowerHalf);
    EXPECT_EQ(page->GetText(6113), "1");
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
    EXPECT_EQ(page->GetText(6113), "2");
}

TEST(SheetApplyTest, ApplyChangesExactlyTheEditedKeysAndTheCoreServerListensOnTheTypedPort)
{
    OpenQRZSheet qrz;
    // A media folder with Chinese characters, as the file holds it.
    const std::string media = qrz.program.folder + "媒体库";
    fs::create_directories(media);
    {
        // A separate model puts the folder into the file before the sheet opens. The saved file
        // then replaces the baseline, so neither this edit nor any reformatting by Save counts as
        // a change made by the sheet.
        QRZConfigModel model;
        ASSERT_TRUE(model.Load(qrz.program.folder + QRZConfigModel::kFileName) && model.ReadValues());
        model.Folders().values[0] = media;
        ASSERT_TRUE(model.WriteValues() && model.Save());
        fs::copy_file(qrz.program.folder + QRZConfigModel::kFileName, qrz.program.shipped,
                      fs::copy_options::overwrite_existing);
    }
    qrz.Configure();
    EXPECT_EQ(qrz.Page(6100)->GetItems(6110).at(0), media);
    const uint16_t rtmp = RawRtmp::FreePort(), http = RawRtmp::FreePort();
    qrz.Page(6100)->SetText(6136, std::to_string(rtmp));
    qrz.Page(6400)->SetText(6402, std::to_string(http));
    Click(qrz.sheet.Window(), ConfigSheet::kApply);
    // The list must match exactly: an edit that spilled into another item would add a name here,
    // and a lost one would fail the count inside ChangedItems.
    EXPECT_EQ(ChangedItems(qrz.program.shipped, qrz.path),
              (std::vector<std::string>{"ConvServerPort", "RtmpServicePort"}));
    EXPECT_EQ(Items(qrz.path)["RtmpMediaFileFolder"], Items(qrz.program.shipped)["RtmpMediaFileFolder"]);
    // The exit status is 0 only for well-formed XML. The quotes keep the shell from splitting the
    // path.
    EXPECT_EQ(std::system(("xmllint --noout '" + qrz.path + "'").c_str()), 0);

    // Apply twice writes the same file.
    const std::string first = ReadFile(qrz.path);
    Click(qrz.sheet.Window(), ConfigSheet::kApply);
    EXPECT_EQ(ReadFile(qrz.path), first);

    // The program is copied beside the Config folder and started from there, so it runs against
    // the file the sheet has just written.
    fs::copy_file(QRZCORE_PATH, qrz.program.folder + "QRZCore");
    const pid_t pid = MasterTest::Spawn(qrz.program.folder + "QRZCore", {"-i", std::to_string(getpid())});
    // Lists listening TCP sockets on that port without a header line. The pipeline's status is
    // that of grep, so 0 means a socket was found.
    const std::string listening = "ss -Hltn 'sport = :" + std::to_string(rtmp) + "' | grep -q LISTEN";
    EXPECT_TRUE(MasterTest::WaitUntil([&] { return std::system(listening.c_str()) == 0; }, 10000ms));
    kill(pid, SIGKILL);
    // Collects the killed child, which would otherwise remain as a zombie while the tests run.
    waitpid(pid, nullptr, 0);
}

TEST(SheetApplyTest, AccessServiceListensOnThePortOfItsSheet)
{
    ProgramFolder access(QRZAS_SHIPPED, "QRZAS_Configure.xml");
    QRZASSheet sheet(QRZASConfigModel::Instance());
    const std::string path = access.folder + QRZASConfigModel::kFileName;
    // This sheet gets its path directly, built from the program folder and the model's relative
    // file name, instead of through OpenServiceConfiguration.
    sheet.Configure(path);
    ConfigPageWindow* page = PageWindow(sheet, 6700);
    const uint16_t http = RawRtmp::FreePort(), ird = RawRtmp::FreePort();
    page->SetText(6719, std::to_string(http));
    page->SetText(6709, std::to_string(ird));
    Click(sheet.Window(), ConfigSheet::kApply);
    EXPECT_EQ(ChangedItems(access.shipped, path),
              (std::vector<std::string>{"HttpServerPort", "MediaAccessServerPort"}));
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
    fs::copy_file(QRZAS_PATH, access.folder + "QRZAS");
    const pid_t pid = MasterTest::Spawn(access.folder + "QRZAS", {"-d"});
    const std::string listening = "ss -Hltn 'sport = :" + std::to_string(http) + "' | grep -q LISTEN";
    EXPECT_TRUE(MasterTest::WaitUntil([&] { return std::system(listening.c_str()) == 0; }, 10000ms));
    kill(pid, SIGTERM);
    // Unlike the core server above, which is killed, this service must end by itself with status 0
    // within five seconds of SIGTERM.
    EXPECT_EQ(MasterTest::WaitExit(pid, 5000ms), 0);
}

// The shipped file with empty account items and, when given, the stored-password key: items the
// file already has keep their place (a list item its first value), the others are added.
void AddAccountItems(const std::string& path, const char* key)
{
    TiXmlDocument document;
    ASSERT_TRUE(document.LoadFile(path.c_str(), TIXML_ENCODING_UTF8));
    TiXmlElement* container = document.FirstChildElement()->FirstChildElement();
    const auto set = [&](const char* name, const char* value) {
        TiXmlElement* item = container->FirstChildElement();
        while (item != nullptr && std::string(item->Attribute("name") ? item->Attribute("name") : "") != name)
            item = item->NextSiblingElement();
        if (item == nullptr) {
            TiXmlElement added("PrefItem");
            added.SetAttribute("name", name);
            added.SetAttribute("type", "CharArray");
            // The document keeps a copy of the inserted element, so the work goes on with the
            // returned pointer and not with the local one.
            item = container->InsertEndChild(added)->ToElement();
        }
        // For a list item the text goes into its first ValueItem, and the other values stay. Clear
        // removes the child nodes but leaves the attributes, so name and type survive.
        if (TiXmlElement* first = item->FirstChildElement("ValueItem")) item = first;
        item->Clear();
        item->InsertEndChild(TiXmlText(value));
    };
    set("DomainToRun", "");
    set("UserName", "");
    set("Password", "");
    set("StoredPasswordKey", key != nullptr ? key : "");
    ASSERT_TRUE(document.SaveFile(path.c_str()));
}

TEST(SheetApplyTest, TypedPasswordReadsBackInTheProcessMaster)
{
    // The cast makes both elements const char*, without which the type of the list could not be
    // deduced. Each round has its own folder; the one with no key expects a single log line from
    // opening the sheet, the other none.
    for (const char* key : {"Installation-Key-24chars", static_cast<const char*>(nullptr)}) {
        OpenQRZSheet qrz;
        AddAccountItems(qrz.program.folder + QRZConfigModel::kFileName, key);
        qrz.Configure();
        EXPECT_EQ(qrz.log.size(), key == nullptr ? 1u : 0u);
        ConfigPageWindow* misc = qrz.Page(6500);
        if (!misc->IsChecked(6501)) Click(misc, 6501);
        misc->SetText(6503, "streamer");
        misc->SetText(6504, "Pa55 word");
        Click(qrz.sheet.Window(), ConfigSheet::kApply);
        const std::string stored = Items(qrz.path)["Password"];
        // The typed text must not appear in the file. The 9 characters typed are held as 32, and
        // the process master's own reader has to turn them back into the same text.
        EXPECT_EQ(stored.find("Pa55"), std::string::npos) << stored;
        QRZMaster::QRZPrefs prefs(qrz.program.folder);
        EXPECT_EQ(std::string(prefs.Record().password).size(), 32u);
        EXPECT_EQ(prefs.GetPassword(), "Pa55 word") << (key != nullptr ? key : "built-in key");
    }
}

// The typed 1111 must reach neither the file nor the next opening. Cancel hides the window, and
// the second Configure has to bring back the port read before the edit.
TEST(SheetApplyTest, CancelThenConfigureAgainShowsTheFilesValues)
{
    OpenQRZSheet qrz;
    qrz.Configure();
    const std::string port = qrz.Page(6100)->GetText(6136);
    qrz.Page(6100)->SetText(6136, "1111");
    Click(qrz.sheet.Window(), ConfigSheet::kCancel);
    EXPECT_FALSE(qrz.sheet.Window()->isVisible());
    qrz.Configure();
    EXPECT_TRUE(qrz.sheet.Window()->isVisible());
    EXPECT_EQ(qrz.Page(6100)->GetText(6136), port);
    EXPECT_EQ(ReadFile(qrz.path), ReadFile(qrz.program.shipped));
}

// A local process master, a second one in another folder and a remote one of the same program.
void AddMasters(FakeServiceManager& manager, const std::string& folder)
{
    // The three entries differ from one another in one respect at a time: the second has the same
    // program name in another folder, and the third has the same unit and path on another machine.
    // Matching by program name or by path alone would pick the wrong service.
    manager.Add("", "QRZ.service", folder + "QRZMaster", "Server", State::kRunning);
    manager.Add("", "QRZOther.service", "/opt/other/QRZMaster", "Other", State::kRunning);
    manager.Add("\\\\SRV1", "QRZ.service", folder + "QRZMaster", "Remote", State::kRunning);
}

TEST(SheetRestartTest, OkRestartsOnlyTheLocalServiceWhoseFileWasWritten)
{
    FakeServiceManager manager;
    ServiceControl control(manager, {[](const std::string&) {}, [](const std::string&, const std::string&) {}});
    control.SetPolling(1, 1000);
    OpenQRZSheet qrz;
    AddMasters(manager, qrz.program.folder);
    // The remote machine is connected first so that its identical service is a real candidate for
    // the restart.
    ASSERT_TRUE(control.ConnectMachine("\\\\SRV1"));
    qrz.sheet.SetServiceControl(&control);
    qrz.Configure();
    // Drops the calls made while connecting and opening, so the rest come from the click on OK.
    manager.Calls().clear();
    ModalAnswers answers;
    Click(qrz.sheet.Window(), ConfigSheet::kOk);
    EXPECT_EQ(answers.seen, (std::vector<std::string>{"prompt 提示"}));
    std::vector<std::string> changes;
    for (const std::string& call : manager.Calls())
        if (call.rfind("start", 0) == 0 || call.rfind("stop", 0) == 0) changes.push_back(call);
    EXPECT_EQ(changes, (std::vector<std::string>{"stop  QRZ.service", "start  QRZ.service"}));
    EXPECT_FALSE(qrz.sheet.Window()->isVisible());
}

TEST(SheetRestartTest, FailedSaveShowsItsReasonAndOffersNoRestart)
{
    FakeServiceManager manager;
    ServiceControl control(manager, {[](const std::string&) {}, [](const std::string&, const std::string&) {}});
    OpenQRZSheet qrz;
    AddMasters(manager, qrz.program.folder);
    qrz.sheet.SetServiceControl(&control);
    qrz.Configure();
    // A file replaced by a folder cannot be written, for root too.
    fs::remove(qrz.path);
    fs::create_directory(qrz.path);
    manager.Calls().clear();
    ModalAnswers answers;
    Click(qrz.sheet.Window(), ConfigSheet::kOk);
    // Stops the test before the list is indexed, should no window have appeared. A size of one
    // also rules out a restart prompt after the error box.
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0], "box 错误: " + QRZConfigModel::Instance().GetSaveError());
    EXPECT_NE(answers.seen[0].find(qrz.path), std::string::npos);
    // Not even a state query may follow a failed save.
    EXPECT_TRUE(manager.Calls().empty());
    EXPECT_TRUE(qrz.sheet.Window()->isVisible()); // the edits stay for another try
}

TEST(SheetRestartTest, SheetOfAFileThatCannotBeReadHasNoPagesAndWritesNothing)
{
    NW::test::TempFolder dir;
    QRZASSheet sheet(QRZASConfigModel::Instance());
    // The temporary folder holds no Config folder, so loading fails. The sheet's window exists all
    // the same, and its OK button has to report the error and create no file.
    const std::string path = dir.Path() + "/Config/QRZAS_Configure.xml";
    sheet.Configure(path);
    EXPECT_TRUE(sheet.Window()->findChildren<ConfigPageWindow*>().empty());
    ModalAnswers answers;
    Click(sheet.Window(), ConfigSheet::kOk);
    EXPECT_EQ(answers.seen,
              (std::vector<std::string>{"box 错误: " + path + ": the file could not be read, so nothing is written"}));
    EXPECT_FALSE(fs::exists(path));
}

class SheetSystemctlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // PATH must be set, because a std::string cannot be built from null. The old value is kept
        // for TearDown.
        m_old = std::getenv("PATH");
        fs::copy_file(SYSTEMCTL_STAND_IN, m_bin.Path() + "/systemctl");
        setenv("PATH", (m_bin.Path() + ":" + m_old).c_str(), 1);
        setenv("FAKE_SYSTEMCTL", m_state.Path().c_str(), 1);
    }
    // The environment belongs to the whole process, so a changed PATH would carry over into later
    // tests.
    void TearDown() override { setenv("PATH", m_old.c_str(), 1); }
    // Writes a unit file and, beside it, a .state file with its current state, under a folder per
    // host; this machine's is named local. Both streams are temporaries, so the files are closed
    // before the method returns.
    void Unit(const char* host, const char* name, const std::string& program, const char* state)
    {
        fs::create_directories(m_state.Path() + "/" + host);
        std::ofstream(m_state.Path() + "/" + host + "/" + name)
            << "[Unit]\nDescription=" << name << "\n[Service]\nExecStart=" << program << "\n";
        std::ofstream(m_state.Path() + "/" + host + "/" + name + ".state") << state;
    }

    NW::test::TempFolder m_bin;
    NW::test::TempFolder m_state;
    std::string m_old;
};

TEST_F(SheetSystemctlTest, PromptRestartsTheWrittenFilesUnitThroughSystemctl)
{
    SystemctlServiceManager manager;
    ServiceControl control(manager, {[](const std::string&) {}, [](const std::string&, const std::string&) {}});
    control.SetPolling(5, 5000);
    OpenQRZSheet qrz;
    Unit("local", "QRZ.service", qrz.program.folder + "QRZMaster", "active");
    Unit("local", "QRZOther.service", "/opt/other/QRZMaster", "active");
    Unit("SRV1", "QRZ.service", qrz.program.folder + "QRZMaster", "active");
    ASSERT_TRUE(control.ConnectMachine("\\\\SRV1"));
    qrz.sheet.SetServiceControl(&control);
    qrz.Configure();
    // Empties the call list, so what is read below was written after the sheet had opened.
    std::ofstream(m_state.Path() + "/calls", std::ios::trunc);
    ModalAnswers answers;
    Click(qrz.sheet.Window(), ConfigSheet::kOk);
    EXPECT_EQ(answers.seen, (std::vector<std::string>{"prompt 提示"}));
    const std::string calls = ReadFile(m_state.Path() + "/calls");
    // The search text includes the line end, so a longer unit name that starts the same way would
    // not match.
    EXPECT_NE(calls.find("--no-block stop QRZ.service\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("--no-block start QRZ.service\n"), std::string::npos) << calls;
    // Neither the other folder's service nor the remote one of the same program.
    EXPECT_EQ(calls.find("--no-block stop QRZOther"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("-H SRV1 --no-block"), std::string::npos) << calls;
    // The pending states were polled until the unit was active again.
    EXPECT_NE(calls.rfind("--no-block start QRZ.service\nshow -p ActiveState --value QRZ.service\n"
                          "show -p ActiveState --value QRZ.service\nshow -p ActiveState --value QRZ.service\n"),
              std::string::npos)
        << calls;
    EXPECT_EQ(ReadFile(m_state.Path() + "/local/QRZ.service.state"), "active");
}

TEST_F(SheetSystemctlTest, FailedSaveCallsNoSystemctl)
{
    SystemctlServiceManager manager;
    ServiceControl control(manager, {[](const std::string&) {}, [](const std::string&, const std::string&) {}});
    OpenQRZSheet qrz;
    Unit("local", "QRZ.service", qrz.program.folder + "QRZMaster", "active");
    qrz.sheet.SetServiceControl(&control);
    qrz.Configure();
    fs::remove(qrz.path);
    fs::create_directory(qrz.path);
    ModalAnswers answers;
    Click(qrz.sheet.Window(), ConfigSheet::kOk);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].rfind("box ", 0), 0u) << answers.seen[0];
    // The list is not emptied in this test, so its absence shows that opening the sheet made no
    // call either, nor did the failed OK.
    EXPECT_FALSE(fs::exists(m_state.Path() + "/calls"));
}

} // namespace
