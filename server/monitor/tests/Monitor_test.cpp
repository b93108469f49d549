// The monitor's windows over the test back end on the offscreen platform (no tray there: the
// tests read the icon and tip that the tray area keeps).
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ConnectDialog.h"
#include "MonitorFixture.h"
#include "MonitorResources.h"
#include "MonitorStrings.h"
#include "OpenServiceConfiguration.h"
#include "QRZASConfigModel.h"
#include "QRZConfigModel.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace MonitorTest;
using State = ServiceManager::State;

// The tests read the icon through this helper. It uses EXPECT_TRUE because a fatal gtest assertion
// cannot stand in a function that returns a value, so a missing icon fails the test and the caller
// still goes on with whatever `shown` holds.
TrayIcon ShownIcon(Monitor& monitor)
{
    TrayIcon shown;
    EXPECT_TRUE(FindTrayIcon(monitor.Window(), Monitor::kTrayIconId, shown));
    return shown;
}

std::string Tip(Monitor& monitor) { return ShownIcon(monitor).tip; }

// Gives the texts in row order, so comparing the result with a vector checks the order and the
// number of rows as well as their wording.
std::vector<std::string> Lines(const QListWidget* list)
{
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

// A program of that name in the folder that writes its arguments, one "[word]" a line; what it
// wrote once it ran (empty when it did not within two seconds).
void RecordingProgram(const NW::test::TempFolder& bin, const char* name)
{
    // printf repeats its format for each argument, so the arguments "-e systemctl" give the lines
    // "[-e]" and "[systemctl]". The output goes to a ".new" file first and is then renamed, so
    // that Recorded, which waits for the final name to exist, cannot read half of it. mv is called
    // by its full path because a test may reduce PATH to this folder.
    std::ofstream(bin.File(name)) << "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > '" << bin.File("arguments") << ".new'\n"
                                  << "/bin/mv '" << bin.File("arguments") << ".new' '" << bin.File("arguments") << "'\n";
    // A file written by ofstream has no execute bit, and without one the script could not be
    // started from PATH.
    fs::permissions(bin.File(name), fs::perms::owner_all);
}

// Waits up to 100 times 20 ms for the renamed file. qWait keeps the event loop running meanwhile.
// If the file never comes, the stream does not open and the result is an empty string, which the
// caller's comparison then reports.
std::string Recorded(const NW::test::TempFolder& bin)
{
    for (int i = 0; i < 100 && !fs::exists(bin.File("arguments")); ++i) QTest::qWait(20);
    std::ifstream in(bin.File("arguments"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failed ASSERT here leaves only this function, so the calling test carries on after it. The
// button must be enabled because click() on a disabled button does nothing, and the test would
// then fail later for a less obvious reason. For a button that opens a modal dialog, click()
// returns only after that dialog has ended.
void Click(QWidget* dialog, int id)
{
    auto* button = qobject_cast<QPushButton*>(GetDlgItem(dialog, id));
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
}

using MonitorTrayTest = MonitorFixture;

// The cases cover no service, some running, all running and none running. One running service out
// of two is already enough for the running icon; only the tip tells "some" from "all".
TEST_F(MonitorTrayTest, TipAndIconTellHowManyServicesRun)
{
    const struct {
        std::vector<State> states;
        std::string tip;
        int icon;
    } cases[] = {
        {{}, MonitorString(IDS_TIP_NO_SERVICE), IDI_STOPPED},
        {{State::kRunning, State::kStopped}, MonitorFormatNumbers(IDS_TIP_SOME_RUNNING, 2, 1), IDI_RUNNING},
        {{State::kRunning, State::kRunning}, MonitorString(IDS_TIP_ALL_RUNNING), IDI_RUNNING},
        {{State::kStopped, State::kStopped}, MonitorFormatNumbers(IDS_TIP_NONE_RUNNING, 2), IDI_STOPPED},
    };
    // The cases build their expected tips with the same format function as the monitor's text, so
    // a swap of the two numbers could pass unseen there. This literal pins the order of the
    // arguments: the total (2) first, then the running count (1).
    EXPECT_EQ(MonitorFormatNumbers(IDS_TIP_SOME_RUNNING, 2, 1), "2 个 Mervik Media Server 服务中的 1 个正在运行");
    for (const auto& c : cases) {
        FakeServiceManager manager;
        for (size_t i = 0; i < c.states.size(); ++i)
            manager.Add("", "QRZ" + std::to_string(i) + ".service", "/opt/QRZMaster", "Server", c.states[i]);
        // Each case gets its own back end and monitor in place of the fixture's. The manager is
        // declared first and so outlives the monitor that was built on it.
        Monitor monitor(manager);
        ASSERT_EQ(monitor.CreateMonitorWindow(), 0);
        const TrayIcon shown = ShownIcon(monitor);
        EXPECT_EQ(Tip(monitor), c.tip);
        EXPECT_EQ(shown.icon, LoadMonitorResource(c.icon)) << c.tip;
        EXPECT_EQ(shown.callbackMessage, Monitor::kTrayMessage);
    }
}

TEST_F(MonitorTrayTest, ServiceInstalledWhileRunningIsListedAtTheTwentySecondScan)
{
    m_manager.Add("", "QRZ.service", "/opt/QRZMaster", "Server", State::kRunning);
    Create();
    std::vector<int> periods;
    // Only active timers count, and the periods are sorted because the order of the window's
    // children does not matter here. The result must be exactly one 2000 ms and one 20000 ms
    // timer.
    for (const QTimer* timer : m_monitor.Window()->findChildren<QTimer*>())
        if (timer->isActive()) periods.push_back(timer->interval());
    std::sort(periods.begin(), periods.end());
    EXPECT_EQ(periods, (std::vector<int>{2000, 20000}));

    WithMainDialog([&](MainDialog& dialog) {
        ASSERT_EQ(dialog.Services()->count(), 1);
        // The unit is added after Create() and with the dialog already showing one row, so it can
        // reach the table only through a later scan.
        m_manager.Add("", "QRZAS.service", "/opt/QRZAS", "Access");
        // The two-second check sees no change of state and leaves the table alone.
        m_monitor.MonitorWndProc(WM_TIMER, Monitor::kStateTimer, 0);
        EXPECT_EQ(m_monitor.Control().Services().size(), 1u);
        // The timer message is handed straight to the window procedure, so the test need not wait
        // twenty seconds. The table grows to two services, and the tip now counts one running out
        // of two, since the new unit is stopped.
        m_monitor.MonitorWndProc(WM_TIMER, Monitor::kScanTimer, 0);
        EXPECT_EQ(m_monitor.Control().Services().size(), 2u);
        EXPECT_EQ(Tip(m_monitor), MonitorFormatNumbers(IDS_TIP_SOME_RUNNING, 2, 1));
        // Lets the event loop run before the list widget is read; the service table itself was
        // already checked without any wait.
        QTest::qWait(50);
        EXPECT_EQ(Lines(dialog.Services()), (std::vector<std::string>{"Server", "Access"}));
    });
}

TEST_F(MonitorTrayTest, MenusFollowTheServicesStates)
{
    m_manager.Add("", "QRZ.service", "/opt/QRZMaster", "Server", State::kRunning);
    m_manager.Add("", "QRZAS.service", "/opt/QRZAS", "Access");
    Create();
    std::unique_ptr<QMenu> tray = m_monitor.BuildTrayMenu();
    std::vector<int> ids;
    // Separators carry no command, so -1 marks their place and the comparison also fixes where the
    // separator stands.
    for (const QAction* action : tray->actions()) ids.push_back(action->isSeparator() ? -1 : action->data().toInt());
    EXPECT_EQ(ids, (std::vector<int>{104, 121, -1, 105}));
    EXPECT_EQ(tray->defaultAction(), tray->actions()[0]);
    EXPECT_EQ(tray->actions()[0]->text().toStdString(), MonitorString(IDS_OPEN_MONITOR));

    std::unique_ptr<QMenu> services = m_monitor.BuildServicesMenu();
    ASSERT_EQ(services->actions().size(), 2);
    for (int i = 0; i < 2; ++i) {
        const bool running = i == 0;
        QAction* service = services->actions()[i];
        EXPECT_EQ(service->text().toStdString(), running ? "Server" : "Access");
        // The pixmap is brought to ARGB32 first because QImage's comparison also looks at the
        // format, and equal pictures in different formats can compare as unequal.
        EXPECT_EQ(service->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                  LoadMonitorResource(running ? IDB_SERVICE_RUNNING : IDB_SERVICE_STOPPED));
        const QList<QAction*> items = service->menu()->actions();
        ASSERT_EQ(items.size(), 3);
        // A command is the base of its operation plus the service's row in the table, so
        // kStartBase + 1 starts the second service. Menu and window procedure must agree on that
        // order. Start is enabled only for the stopped service, stop and restart only for the
        // running one.
        EXPECT_EQ(items[0]->data().toInt(), Monitor::kStartBase + i);
        EXPECT_EQ(items[0]->isEnabled(), !running);
        EXPECT_EQ(items[1]->data().toInt(), Monitor::kStopBase + i);
        EXPECT_EQ(items[1]->isEnabled(), running);
        EXPECT_EQ(items[2]->data().toInt(), Monitor::kRestartBase + i);
        EXPECT_EQ(items[2]->isEnabled(), running);
    }
    // The start item of the stopped service, as the menu hands it to the hidden window.
    m_manager.Calls().clear();
    m_monitor.MonitorWndProc(WM_COMMAND, Monitor::kStartBase + 1, 0);
    // The record was cleared just before the command, so the first call in it must be the start
    // itself and not a query left from building the menus.
    EXPECT_EQ(m_manager.Calls().front(), "start  QRZAS.service");
    EXPECT_TRUE(m_monitor.Control().QueryServiceRunning("QRZAS", ""));

    FakeServiceManager empty;
    Monitor nothing(empty);
    // Without services there is no menu at all but a null pointer, so a caller has to test the
    // result before popping it up.
    EXPECT_EQ(nothing.BuildServicesMenu(), nullptr);
}

using MainDialogTest = MonitorFixture;

TEST_F(MainDialogTest, DoubleClickStartsAStoppedServiceAndLogsIt)
{
    m_manager.Add("", "QRZ.service", "/opt/QRZMaster", "Server");
    Create();
    WithMainDialog([&](MainDialog& dialog) {
        QListWidget* list = dialog.Services();
        ASSERT_EQ(list->count(), 1);
        // The first row is selected without any click, so the buttons and the status bar already
        // describe that service when the dialog appears.
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_TRUE(GetDlgItem(&dialog, MainDialog::kStart)->isEnabled());
        EXPECT_FALSE(GetDlgItem(&dialog, MainDialog::kStop)->isEnabled());
        EXPECT_FALSE(GetDlgItem(&dialog, MainDialog::kDisconnect)->isEnabled());
        EXPECT_EQ(dialog.StatusBar()->currentMessage().toStdString(), "Server description");
        // Drops the calls made while the dialog was filled, so that front() below is the first
        // thing the mouse caused.
        m_manager.Calls().clear();
        const QPoint row = list->visualItemRect(list->item(0)).center();
        EXPECT_EQ(list->visualItemRect(list->item(0)).height(), MainDialog::kRowHeight);
        // visualItemRect gives viewport coordinates, so the mouse events must go to the viewport
        // and not to the list widget around it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
        // This has to be fatal, because front() on an empty vector is undefined behaviour.
        ASSERT_FALSE(m_manager.Calls().empty());
        EXPECT_EQ(m_manager.Calls().front(), "start  QRZ.service");
        // The whole log is compared: one starting line and one started line, so a second start
        // triggered by the click before the double click would show up here. The lines name the
        // service without its ".service" ending.
        EXPECT_EQ(Lines(dialog.Log()),
                  (std::vector<std::string>{MonitorFormat(IDS_STARTING, "QRZ"), MonitorFormat(IDS_STARTED, "QRZ")}));
        // The two-second check refreshes the list: the row now offers stop and restart.
        m_monitor.MonitorWndProc(WM_TIMER, Monitor::kStateTimer, 0);
        QTest::qWait(50);
        EXPECT_FALSE(GetDlgItem(&dialog, MainDialog::kStart)->isEnabled());
        EXPECT_TRUE(GetDlgItem(&dialog, MainDialog::kStop)->isEnabled());
        EXPECT_EQ(Tip(m_monitor), MonitorString(IDS_TIP_ALL_RUNNING));
    });
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(MainDialogTest, LogNeverHoldsMoreThanAHundredLines)
{
    Create();
    WithMainDialog([&](MainDialog& dialog) {
        for (int i = 1; i <= 250; ++i) {
            m_monitor.AddLogLine("line " + std::to_string(i));
            ASSERT_LE(dialog.Log()->count(), MainDialog::kLogLimit);
            if (i == 100) {
                EXPECT_EQ(dialog.Log()->count(), 100);
            } else if (i == 101) {
                EXPECT_EQ(Lines(dialog.Log()), std::vector<std::string>{"line 101"});
            }
        }
        // The newest line is also the current item, even after the list has been emptied on the
        // way.
        EXPECT_EQ(dialog.Log()->currentItem()->text().toStdString(), "line 250");
    });
}

TEST_F(MainDialogTest, ConfigureOpensTheSheetOfTheServicesProgram)
{
    NW::test::TempFolder folder;
    // copy_file does not create folders, so this one has to exist before the shipped files are
    // copied in.
    fs::create_directories(folder.File("Config"));
    fs::copy_file(QRZ_SHIPPED, folder.Path() + "/" + QRZConfigModel::kFileName);
    fs::copy_file(QRZAS_SHIPPED, folder.Path() + "/" + QRZASConfigModel::kFileName);
    m_manager.Add("", "QRZ.service", folder.File("QRZMaster"), "Server");
    m_manager.Add("", "QRZAS.service", folder.File("QRZAS"), "Access");
    // This service belongs to another machine, so its path means nothing in the local file system.
    // Its label gets the machine's name in front without the backslashes: "SRV1@Streaming".
    m_manager.Add("\\\\SRV1", "QRZ.service", "/srv/QRZMaster", "Streaming");
    ASSERT_TRUE(m_monitor.Control().ConnectMachine("\\\\SRV1"));
    Create();
    WithMainDialog([&](MainDialog& dialog) {
        ASSERT_EQ(Lines(dialog.Services()), (std::vector<std::string>{"Server", "Access", "SRV1@Streaming"}));
        Click(&dialog, MainDialog::kConfigure);
        ASSERT_TRUE(m_monitor.QrzSheet().IsCreated());
        EXPECT_TRUE(m_monitor.QrzSheet().Window()->isVisible());
        EXPECT_EQ(m_monitor.QrzSheet().GetPath(), folder.Path() + "/" + QRZConfigModel::kFileName);
        // A sheet is created only when a service of its program is first configured, so the other
        // one must not exist yet.
        EXPECT_FALSE(m_monitor.QrzasSheet().IsCreated());
        // Hidden by hand so that the later visibility checks prove that configuring another
        // service does not bring this sheet back.
        m_monitor.QrzSheet().Window()->hide();

        dialog.Services()->setCurrentRow(1);
        Click(&dialog, MainDialog::kConfigure);
        ASSERT_TRUE(m_monitor.QrzasSheet().IsCreated());
        EXPECT_TRUE(m_monitor.QrzasSheet().Window()->isVisible());
        EXPECT_EQ(m_monitor.QrzasSheet().GetPath(), folder.Path() + "/" + QRZASConfigModel::kFileName);
        EXPECT_FALSE(m_monitor.QrzSheet().Window()->isVisible());
        m_monitor.QrzasSheet().Window()->hide();
        EXPECT_TRUE(m_boxes.empty());

        // For a remote service the button only shows a box. Both sheets exist by now and were
        // hidden, so their staying hidden shows that neither was opened on a wrong local path.
        dialog.Services()->setCurrentRow(2);
        EXPECT_TRUE(GetDlgItem(&dialog, MainDialog::kDisconnect)->isEnabled());
        Click(&dialog, MainDialog::kConfigure);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(m_boxes[0].find("cannot be edited from this machine"), std::string::npos) << m_boxes[0];
        EXPECT_FALSE(m_monitor.QrzSheet().Window()->isVisible());
        EXPECT_FALSE(m_monitor.QrzasSheet().Window()->isVisible());

        // Disconnect drops the machine and its service at once.
        Click(&dialog, MainDialog::kDisconnect);
        QTest::qWait(50);
        EXPECT_EQ(Lines(dialog.Services()), (std::vector<std::string>{"Server", "Access"}));
    });
}

// Button 121 shows systemd's list of the units in the desktop's terminal (a fake one first on
// PATH writes down what it was asked to run); without a terminal a box says so. Button 124 has
// no browser behind it and says to type the name.
TEST_F(MainDialogTest, ServiceManagerRunsInTheDesktopsTerminal)
{
    NW::test::TempFolder bin;
    RecordingProgram(bin, "x-terminal-emulator");
    // Copied into a string at once, because setenv may replace the storage that getenv's pointer
    // refers to.
    const std::string path = std::getenv("PATH");
    Create();
    WithMainDialog([&](MainDialog& dialog) {
        // PATH holds the fake's folder alone, so a real terminal on the test machine cannot be
        // started instead.
        setenv("PATH", bin.Path().c_str(), 1);
        Click(&dialog, MainDialog::kServiceManager);
        // The pattern arrives as the literal word [QRZ*]: it is handed on as an argument and no
        // shell has expanded it against file names.
        EXPECT_EQ(Recorded(bin), "[-e]\n[systemctl]\n[list-units]\n[--all]\n[QRZ*]\n");
        EXPECT_TRUE(m_boxes.empty());
        setenv("PATH", "/nonexistent", 1);
        Click(&dialog, MainDialog::kServiceManager);
        // Put back before the first fatal check below, which would leave the lambda and keep the
        // useless PATH in place for the tests that follow.
        setenv("PATH", path.c_str(), 1);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(m_boxes[0].find("x-terminal-emulator"), std::string::npos) << m_boxes[0];
        // Queued before the click because the click on kConnect blocks in the modal dialog's own
        // event loop. The timer fires inside that loop, finds the dialog as the active modal
        // widget and cancels it, which lets the click return.
        QTimer::singleShot(0, [&] {
            auto* connect = qobject_cast<ConnectDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(connect, nullptr);
            Click(connect, ConnectDialog::kBrowse);
            Click(connect, IDCANCEL);
        });
        Click(&dialog, MainDialog::kConnect);
        ASSERT_EQ(m_boxes.size(), 2u);
        EXPECT_NE(m_boxes[1].find("type the computer's name"), std::string::npos) << m_boxes[1];
        // Cancelling adds nothing: the list still has only the local machine.
        EXPECT_EQ(m_monitor.Control().Machines().size(), 1u);
    });
    setenv("PATH", path.c_str(), 1);
}

// A file without its own StoredPasswordKey: the general page's warning about the built-in key
// reaches the main dialog's log.
TEST_F(MainDialogTest, PagesWarningsGoToTheLog)
{
    NW::test::TempFolder folder;
    fs::create_directories(folder.File("Config"));
    std::ifstream shipped(QRZ_SHIPPED);
    std::ofstream written(folder.Path() + "/" + QRZConfigModel::kFileName);
    // Drops each line that mentions the key, wherever the word stands in it, and copies the rest
    // unchanged.
    for (std::string line; std::getline(shipped, line);)
        if (line.find("StoredPasswordKey") == std::string::npos) written << line << "\n";
    // Flushes the file to disk before the monitor opens it; the stream object itself lives until
    // the end of the test.
    written.close();
    m_manager.Add("", "QRZ.service", folder.File("QRZMaster"), "Server");
    Create();
    WithMainDialog([&](MainDialog& dialog) {
        Click(&dialog, MainDialog::kConfigure);
        std::string lines;
        for (const std::string& line : Lines(dialog.Log())) lines += line + "\n";
        EXPECT_NE(lines.find("StoredPasswordKey"), std::string::npos) << lines;
        m_monitor.QrzSheet().Window()->hide();
    });
}

TEST_F(MainDialogTest, RemoteNameKeepsFifteenCharacters)
{
    // The first name has exactly fifteen characters and passes whole. "srv1-streaming-b" has
    // sixteen, so its last letter is lost and the hyphen ends the name. Both come back in upper
    // case with two backslashes in front.
    const struct {
        const char* typed;
        const char* machine;
    } cases[] = {{"abcdefghijklmno", "\\\\ABCDEFGHIJKLMNO"}, {"srv1-streaming-b", "\\\\SRV1-STREAMING-"}};
    Create();
    WithMainDialog([&](MainDialog& dialog) {
        for (const auto& c : cases) {
            // Capturing the loop's `c` by reference is sound because the timer fires during the
            // click below, within the same pass of the loop.
            QTimer::singleShot(0, [&] {
                auto* connect = qobject_cast<ConnectDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(connect, nullptr);
                EXPECT_EQ(connect->focusWidget(), GetDlgItem(connect, ConnectDialog::kName));
                qobject_cast<QLineEdit*>(GetDlgItem(connect, ConnectDialog::kName))->setText(c.typed);
                Click(connect, IDOK);
            });
            Click(&dialog, MainDialog::kConnect);
            EXPECT_EQ(m_monitor.Control().Machines().back().name, c.machine);
        }
    });
    // The local machine and the two names entered above.
    EXPECT_EQ(m_monitor.Control().Machines().size(), 3u);
}

// A fake pkexec first on PATH stands for the elevated copy and writes down its arguments.
TEST_F(MainDialogTest, RefusalHandsTheOperationToTheElevatedCopy)
{
    NW::test::TempFolder bin;
    RecordingProgram(bin, "pkexec");
    const std::string path = std::getenv("PATH");
    // The fake's folder goes in front of the old PATH, so its pkexec is found first while other
    // programs can still be found.
    setenv("PATH", (bin.Path() + ":" + path).c_str(), 1);
    m_manager.Add("", "QRZ.service", "/opt/QRZMaster", "Server");
    // Makes the back end refuse the operation on this unit, which is what sets off the hand-over.
    m_manager.Find("", "QRZ.service")->accessDenied = true;
    Create();
    WithMainDialog([&](MainDialog& dialog) { Click(&dialog, MainDialog::kStart); });
    setenv("PATH", path.c_str(), 1);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The elevated copy is this same executable, here the test binary. It gets the operation's
    // number (3 for a start), the service name without ".service" and the machine. The local
    // machine is passed by its real name and not as an empty string.
    EXPECT_EQ(Recorded(bin), "[" + self + "]\n[3]\n[QRZ]\n[" + LocalMachineName() + "]\n");
    // The refusal shows no box, since the operation was handed over. The message after << is
    // evaluated only when the check fails, so m_boxes[0] is not touched on an empty vector.
    EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
}

} // namespace
