/*
 * Drives the window layer through its public calls and compares what comes out: pixel places,
 * control texts, commands, messages, timer ticks and tray icons. Recorder is the window in most of
 * the message tests; it logs what reaches its handlers. Posted messages and timer ticks arrive
 * through the event loop, so those tests run the loop before they compare. Modal runs block their
 * caller, so their input is queued with a zero timer beforehand.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "AddressEdit.h"
#include "MessageBoxes.h"
#include "NWMP/NWWindowMessage.h"
#include "TemplateDialog.h"
#include "TrayIcons.h"
#include "UpDownArrows.h"

namespace {

struct Received {
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    bool operator==(const Received&) const = default;
};

// A dialog that logs its messages and commands. With an outside vector the messages go there
// instead of into received, so they can still be read after the window is destroyed; the vector is
// not owned and must outlive the window.
class Recorder : public TemplateDialog {
public:
    explicit Recorder(std::vector<Received>* outside = nullptr) : m_outside(outside) {}
    bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override
    {
        (m_outside != nullptr ? *m_outside : received).push_back({message, wParam, lParam});
        return true;
    }
    void OnCommand(int id) override
    {
        // Logged first, then passed on, so that recording does not replace the base class's
        // handling of the command.
        commands.push_back(id);
        TemplateDialog::OnCommand(id);
    }
    std::vector<Received> received;
    std::vector<int> commands;

private:
    std::vector<Received>* m_outside;
};

// Covers the cases the dialog tests need: a label without a tab stop, a combo box whose template
// height of 60 is not its height on screen, a button with IDOK and a disabled one. There is no
// control with IDCANCEL.
const WindowTemplate kTemplate = {
    7, "标题", 100, 50, "MS Shell Dlg", 8, 0,
    {{MakeLabel, 10, "名称:", 4, 4, 40, 9, 0},
     {MakeControl<QLineEdit>, 11, "text", 48, 4, 40, 12, TemplateStyle::kTabStop},
     {MakeControl<QComboBox>, 12, "", 48, 20, 40, 60, TemplateStyle::kTabStop},
     {MakeControl<QPushButton>, IDOK, "OK", 4, 34, 30, 12, TemplateStyle::kTabStop},
     {MakeControl<QPushButton>, 13, "Off", 40, 34, 30, 12, TemplateStyle::kTabStop | TemplateStyle::kDisabled}}};

TEST(TemplateUnitsTest, DialogUnitsRoundToTheNearestPixelHalvesAwayFromZero)
{
    const TemplateUnits base{6, 13};
    EXPECT_EQ(TemplateToPixels(QRect(1, 3, 2, 8), base), QRect(2, 5, 3, 13));   // 1.5, 4.875, 3, 13
    // Place and size are scaled separately: the right edge here is -2 + 6 = 4, while its 3 units
    // scaled alone would give 5.
    EXPECT_EQ(TemplateToPixels(QRect(-1, -4, 4, 4), base), QRect(-2, -7, 6, 7)); // -1.5, -6.5, 6, 6.5
    EXPECT_EQ(TemplateToPixels(QRect(350, 262, 350, 262), base).width(), 525);
}

TEST(TemplateDialogTest, ControlsTakeTheirIdsTextsStylesAndPlaces)
{
    Recorder dialog;
    dialog.Create(kTemplate);
    // The units are measured from the dialog's own font, so the expected places hold whichever
    // font the machine supplies.
    const TemplateUnits units = TemplateUnitsOf(dialog.font());
    EXPECT_EQ(dialog.size(), TemplateToPixels(QRect(0, 0, 100, 50), units).size());
    EXPECT_EQ(dialog.windowTitle().toStdString(), "标题");
    EXPECT_EQ(ControlText(dialog.GetDlgItem(10)), "名称:");
    EXPECT_EQ(ControlText(dialog.GetDlgItem(11)), "text");
    EXPECT_EQ(dialog.GetDlgItem(11)->geometry(), TemplateToPixels(QRect(48, 4, 40, 12), units));
    // A combo box is as high as its field, not its list.
    EXPECT_EQ(dialog.GetDlgItem(12)->height(), dialog.GetDlgItem(12)->sizeHint().height());
    EXPECT_FALSE(dialog.GetDlgItem(13)->isEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(11)->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(dialog.GetDlgItem(10)->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(ControlId(dialog.GetDlgItem(11)), 11);
    EXPECT_EQ(dialog.GetDlgItem(99), nullptr);
}

TEST(TemplateDialogTest, ButtonsAndEscapeAreCommandsAndEndTheModalRunWithTheirIds)
{
    for (const int id : {IDOK, IDCANCEL}) {
        Recorder dialog;
        dialog.Create(kTemplate);
        // The zero timer fires only once DoModal runs the event loop, so the click or key meets a
        // dialog that is already modal.
        QTimer::singleShot(0, &dialog, [&] {
            if (id == IDOK) qobject_cast<QPushButton*>(dialog.GetDlgItem(IDOK))->click();
            else QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        EXPECT_EQ(dialog.DoModal(), id);
        // Exactly one entry: the id must reach OnCommand once, also for Escape, which has no
        // button behind it.
        EXPECT_EQ(dialog.commands, std::vector<int>{id});
    }
}

TEST(TemplateDialogTest, TextsOfEveryKindOfControl)
{
    QWidget window;
    const std::vector<QWidget*> controls = {new QLabel(&window), new QPushButton(&window), new QCheckBox(&window),
                                            new QLineEdit(&window), new QPlainTextEdit(&window)};
    for (QWidget* control : controls) {
        SetControlText(control, "名称 1");
        EXPECT_EQ(ControlText(control), "名称 1") << control->metaObject()->className();
    }
    auto* combo = new QComboBox(&window);
    // This combo box has no items, so only an editable field can hold a text set from outside.
    combo->setEditable(true);
    SetControlText(combo, "typed");
    EXPECT_EQ(ControlText(combo), "typed");
}

TEST(AddressEditTest, TypingKeepsOnlyWhatCanStillBecomeADottedAddress)
{
    // Keys arrive one at a time and each is judged against the text so far. In "256" the 6 would
    // pass 255 and is dropped; in "1.2.3.4.5" the fourth dot is dropped, so the 5 joins the 4 as
    // 45. "10.0." stays, being the start of an address.
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"192.168.1.20", "192.168.1.20"}, {"10.0.", "10.0."}, {"256", "25"}, {"1.2.3.4.5", "1.2.3.45"}, {"a.b", ""},
    };
    for (const auto& c : cases) {
        AddressEdit edit;
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.text().toStdString(), c.kept) << c.typed;
    }
}

TEST(UpDownArrowsTest, HalvesStepWithinTheRangeEitherWayRound)
{
    UpDownArrows arrows;
    // With a height of 20, a click at y = 2 falls in the upper half and one at y = 18 in the
    // lower.
    arrows.resize(16, 20);
    std::vector<int> steps;
    QObject::connect(&arrows, &UpDownArrows::positionChanged, [&](int position) { steps.push_back(position); });
    arrows.SetRange(1, 3);
    arrows.SetPosition(2);
    QTest::mouseClick(&arrows, Qt::LeftButton, {}, QPoint(8, 2));
    // Already at the upper end, so this click changes nothing and must not emit: steps gets one 3,
    // not two.
    QTest::mouseClick(&arrows, Qt::LeftButton, {}, QPoint(8, 2));
    EXPECT_EQ(arrows.Position(), 3);
    arrows.SetRange(10, 0); // reversed: up lowers
    arrows.SetPosition(5);
    QTest::mouseClick(&arrows, Qt::LeftButton, {}, QPoint(8, 2));
    EXPECT_EQ(arrows.Position(), 4);
    QTest::mouseClick(&arrows, Qt::LeftButton, {}, QPoint(8, 18));
    // Only clicks that moved the position are listed: 2 to 3, then 5 to 4 and back to 5. The
    // SetPosition calls added nothing.
    EXPECT_EQ(steps, (std::vector<int>{3, 4, 5}));
    // A position outside the range is brought to the nearer end, also when the range is given the
    // wrong way round.
    arrows.SetPosition(-7);
    EXPECT_EQ(arrows.Position(), 0);
}

TEST(PostedMessagesTest, ArriveInOrderLaterAndNotAfterTheWindowIsGone)
{
    std::vector<Received> received;
    auto window = std::make_unique<Recorder>(&received);
    window->PostMessage(1025, 1, 2);
    window->PostMessage(WM_COMMAND, 105, -1);
    // Posting must not call the handler at once; nothing may arrive before the loop runs.
    EXPECT_TRUE(received.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (std::vector<Received>{{1025, 1, 2}, {WM_COMMAND, 105, -1}}));
    // Still queued when the window is destroyed, so it must be dropped: the count stays at 2.
    window->PostMessage(1025, 0, 0);
    window.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(received.size(), 2u);
}

TEST(TimersTest, TimerComesAsWmTimerWithItsIdUntilKilled)
{
    Recorder window;
    window.SetTimer(10, 5);
    // Two ticks are awaited, not one, to show that the timer repeats.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.received.size() >= 2; }, 2000));
    window.KillTimer(10);
    // Lets a tick that was already queued arrive before the count is taken, so that any later
    // growth can only mean the timer still runs.
    QCoreApplication::processEvents();
    const size_t seen = window.received.size();
    ASSERT_GE(seen, 2u);
    EXPECT_EQ(window.received[0], (Received{WM_TIMER, 10, 0}));
    QTest::qWait(30);
    EXPECT_EQ(window.received.size(), seen);
}

TEST(TrayIconsTest, IconsAreKeptWithoutATrayHostTipCutAndGoWithTheirWindow)
{
    auto window = std::make_unique<Recorder>();
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The tip is 64 characters long and 63 are kept. The cut counts characters, not bytes: the
    // kept text is 60 + 3 * 3 = 69 bytes of UTF-8, with no character split.
    const std::string tip = std::string(60, 'a') + "中文字符";
    TrayIcon shown;
    // Modifying needs an icon that was added before, and adding needs a window; both refusals come
    // before the first successful add.
    EXPECT_FALSE(ChangeTrayIcon(TrayChange::kModify, {window.get(), 5, WM_APP + 1, picture, tip}));
    EXPECT_FALSE(ChangeTrayIcon(TrayChange::kAdd, {nullptr, 5, WM_APP + 1, picture, tip}));
    ASSERT_TRUE(ChangeTrayIcon(TrayChange::kAdd, {window.get(), 5, WM_APP + 1, picture, tip}));
    ASSERT_TRUE(FindTrayIcon(window.get(), 5, shown));
    EXPECT_EQ(shown.tip, std::string(60, 'a') + "中文字");
    EXPECT_EQ(shown.icon, picture);
    EXPECT_EQ(shown.callbackMessage, WM_APP + 1);
    EXPECT_FALSE(FindTrayIcon(window.get(), 6, shown));
    ASSERT_TRUE(ChangeTrayIcon(TrayChange::kModify, {window.get(), 5, WM_APP + 1, picture, "b"}));
    ASSERT_TRUE(FindTrayIcon(window.get(), 5, shown));
    EXPECT_EQ(shown.tip, "b");
    // Window and id are enough to find the icon to delete; picture and tip are left empty.
    ASSERT_TRUE(ChangeTrayIcon(TrayChange::kDelete, {window.get(), 5, 0, {}, ""}));
    EXPECT_FALSE(FindTrayIcon(window.get(), 5, shown));
    ASSERT_TRUE(ChangeTrayIcon(TrayChange::kAdd, {window.get(), 5, WM_APP + 1, picture, tip}));
    // The address is kept as the key for the lookup below, which must find nothing once the window
    // has taken its icon with it.
    const QWidget* gone = window.get();
    window.reset();
    EXPECT_FALSE(FindTrayIcon(gone, 5, shown));
    EXPECT_EQ(TaskbarCreatedMessage(), NW::nw_register_window_message("taskbarcreated"));
}

TEST(TrayIconsTest, MouseReachesTheWindowAsTheCallbackMessageWithTheIdAndTheButton)
{
    Recorder window;
    const QImage picture(16, 16, QImage::Format_ARGB32);
    ASSERT_TRUE(ChangeTrayIcon(TrayChange::kAdd, {&window, 7, WM_APP + 1, picture, "tip"}));
    // The tray icon is found as a child of its window, which also ties its lifetime to the window.
    QSystemTrayIcon* icon = window.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip().toStdString(), "tip");
    // The signal is emitted by hand, so no tray host or real mouse is needed. Four reasons go in
    // and three messages come out: the middle click has none.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context,
                        QSystemTrayIcon::MiddleClick})
        emit icon->activated(reason);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.received, (std::vector<Received>{{WM_APP + 1, 7, WM_LBUTTONUP},
                                                      {WM_APP + 1, 7, WM_LBUTTONDBLCLK},
                                                      {WM_APP + 1, 7, WM_RBUTTONUP}}));
}

TEST(MessageBoxTest, TheOkButtonCarriesItsIdAndTheSign)
{
    for (const auto& [sign, icon] :
         {std::pair{BoxSign::kWarning, QMessageBox::Warning}, {BoxSign::kError, QMessageBox::Critical}}) {
        bool seen = false;
        // Runs inside the box's own modal loop; without the click at its end ShowMessageBox would
        // not return.
        QTimer::singleShot(0, [&, icon = icon] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->icon(), icon);
            EXPECT_EQ(box->windowTitle().toStdString(), "标题");
            EXPECT_EQ(box->text().toStdString(), "文字");
            // The button's object name is its id in decimal, which is how it is found here.
            box->findChild<QPushButton*>(QString::number(IDOK))->click();
        });
        ShowMessageBox(nullptr, "标题", "文字", sign);
        // Shows that the checks in the timer's function really ran, since a box that never
        // appeared would otherwise go unnoticed.
        EXPECT_TRUE(seen);
    }
}

} // namespace
