// The configuration pages' rules without a window: the value and enabling rules as a table of
// cases, the limited numbers, the number fields' arrows, the password box through the stored-
// password codec, the control tables against the models' entries, applying, the restart of
// the services whose file was written, and the placement of a window being shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "ConfigApply.h"
#include "FakePageControls.h"
#include "FakeServiceManager.h"
#include "QRZASConfigModel.h"
#include "QRZASSettings.h"
#include "QRZCDNSettings.h"
#include "QRZCONVSettings.h"
#include "QRZConfigModel.h"
#include "QRZCoreSettings.h"
#include "QRZIRDSettings.h"
#include "QRZMiscSettings.h"
#include "ServiceControl.h"
#include "StoredPassword.h"
#include "TempFolder.h"
#include "WindowPlacement.h"

namespace {

using MonitorTest::FakePageControls;
using MonitorTest::FakeServiceManager;
using State = ServiceManager::State;
using Values = std::vector<std::pair<const char*, const char*>>;

// Both models and the six pages over them, the basic page's media folder set.
struct Pages {
    // The models stand before the pages built over them, so they are made first and destroyed
    // last.
    QRZConfigModel qrz;
    QRZASConfigModel qrzas;
    std::vector<std::unique_ptr<PageSettings>> all;

    Pages()
    {
        // Without a folder the basic page loads none of its values and refuses to save, which
        // would fail each case on page 6100.
        qrz.Folders().values[0] = "/srv/media";
        all.push_back(std::make_unique<QRZCoreSettings>(qrz));
        all.push_back(std::make_unique<QRZCDNSettings>(qrz));
        all.push_back(std::make_unique<QRZIRDSettings>(qrz));
        all.push_back(std::make_unique<QRZCONVSettings>(qrz));
        all.push_back(std::make_unique<QRZMiscSettings>(qrz));
        all.push_back(std::make_unique<QRZASSettings>(qrzas));
    }
    // Finds a page by the id of its layout. An unknown id throws, so a wrong number in a table
    // ends the test instead of passing unnoticed.
    PageSettings& Page(int id)
    {
        for (auto& page : all)
            if (page->Layout().id == id) return *page;
        throw std::out_of_range("no page");
    }
};

// One row of the table below: the values put into the model, what is checked and done on the open
// page, and the values expected in the model after the save. Keys not listed in stored are not
// checked.
struct PageCase {
    const char* name;
    int page;
    Values loaded;                                             // the model's values before the page loads
    std::function<void(FakePageControls&, PageSettings&)> use; // what the page shows, what the operator does
    Values stored;                                             // the model's values after the save
};

// The four-digit numbers are ids: the one after the name selects the page, those inside the
// functions are its controls. Each row runs on models of its own, so the rows do not affect each
// other.
const PageCase kCases[] = {
    {"RtmpTimeoutAtTheOffValue", 6100, {{"RtmpTimeout", "268435456"}},
     [](FakePageControls& c, PageSettings&) {
         EXPECT_FALSE(c.IsChecked(6137));
         EXPECT_FALSE(c.IsEnabled(6138));
         EXPECT_FALSE(c.IsEnabled(6139));
         // The number stays visible although its box is clear and its field is closed.
         EXPECT_EQ(c.GetText(6138), "268435456");
     },
     {{"RtmpTimeout", "268435456"}}},
    {"AcceptIntervalTickedWith50", 6100, {{"RtmpAcceptInterval", "0"}},
     [](FakePageControls& c, PageSettings& p) {
         // This number is off at "0", unlike the timeout above, which is off at the number limit.
         EXPECT_FALSE(c.IsChecked(6133));
         EXPECT_FALSE(c.IsEnabled(6134));
         // Click gets the page too, so that the page reacts to the changed box and opens the
         // fields.
         c.Click(p, 6133);
         EXPECT_TRUE(c.IsEnabled(6134));
         EXPECT_TRUE(c.IsEnabled(6135));
         // Typing changes the control alone; the model gets the number when the page is saved.
         c.SetText(6134, "50");
     },
     {{"RtmpAcceptInterval", "50"}}},
    {"AcceptIntervalClearedAgain", 6100, {{"RtmpAcceptInterval", "50"}},
     [](FakePageControls& c, PageSettings& p) {
         EXPECT_TRUE(c.IsChecked(6133));
         // With the box clear the save stores "0", whatever number is left in the field.
         c.Click(p, 6133);
         EXPECT_FALSE(c.IsEnabled(6134));
     },
     {{"RtmpAcceptInterval", "0"}}},
    {"AcceptIntervalOffAtTheNumberLimitToo", 6100, {{"RtmpAcceptInterval", "268435456"}},
     [](FakePageControls& c, PageSettings&) { EXPECT_FALSE(c.IsChecked(6133)); },
     {{"RtmpAcceptInterval", "0"}}},
    {"PortAboveSixteenBits", 6100, {{"RtmpServicePort", "1935"}},
     [](FakePageControls& c, PageSettings&) {
         EXPECT_EQ(c.GetText(6136), "1935");
         // Above the port limit, so 65535 is stored in its place.
         c.SetText(6136, "70000");
     },
     {{"RtmpServicePort", "65535"}}},
    {"PortTyped", 6100, {{"RtmpServicePort", "1935"}},
     [](FakePageControls& c, PageSettings&) { c.SetText(6136, "8080"); }, {{"RtmpServicePort", "8080"}}},
    {"PortEmptied", 6100, {{"RtmpServicePort", "1935"}},
     [](FakePageControls& c, PageSettings&) { c.SetText(6136, ""); }, {{"RtmpServicePort", ""}}},
    {"ThreadsAboveTheirLimit", 6100, {{"RunNumberOfThreads", "4"}},
     [](FakePageControls& c, PageSettings&) {
         EXPECT_TRUE(c.IsChecked(6105));
         // The limit of this number is 200, far below the general number limit, and 500 is stored
         // as 200.
         c.SetText(6106, "500");
     },
     {{"RunNumberOfThreads", "200"}}},
    {"SwitchIsOnForAnythingButFalse", 6100, {{"EnableAutoRestart", "0"}},
     [](FakePageControls& c, PageSettings&) { EXPECT_TRUE(c.IsChecked(6104)); }, {{"EnableAutoRestart", "true"}}},
    {"LocalAddressChosen", 6100, {{"EnableManSetIP", "true"}, {"RtmpBindIPAddr", "10.1.2.3"}},
     [](FakePageControls& c, PageSettings& p) {
         EXPECT_TRUE(c.IsChecked(6102));
         EXPECT_FALSE(c.IsChecked(6101));
         EXPECT_TRUE(c.IsEnabled(6103));
         EXPECT_EQ(c.GetText(6103), "10.1.2.3");
         c.Click(p, 6101);
         EXPECT_FALSE(c.IsChecked(6102));
         EXPECT_FALSE(c.IsEnabled(6103));
     },
     {{"EnableManSetIP", "false"}, {"RtmpBindIPAddr", "0.0.0.0"}}},
    {"ManualAddressChosen", 6100, {{"EnableManSetIP", "false"}, {"RtmpBindIPAddr", "0.0.0.0"}},
     [](FakePageControls& c, PageSettings& p) {
         EXPECT_FALSE(c.IsEnabled(6103));
         c.Click(p, 6102);
         EXPECT_FALSE(c.IsChecked(6101));
         EXPECT_TRUE(c.IsEnabled(6103));
         // The field is open after the click, and the address typed here is stored in place of
         // 0.0.0.0.
         c.SetText(6103, "192.168.7.9");
     },
     {{"EnableManSetIP", "true"}, {"RtmpBindIPAddr", "192.168.7.9"}}},
    {"CdnTimeoutOn", 6200, {{"CdnTimeout", "30"}},
     [](FakePageControls& c, PageSettings&) {
         EXPECT_TRUE(c.IsChecked(6203));
         EXPECT_EQ(c.GetText(6204), "30");
         EXPECT_TRUE(c.IsEnabled(6204));
         EXPECT_TRUE(c.IsEnabled(6205));
         EXPECT_FALSE(c.IsEnabled(6203)); // only shown
     },
     {{"CdnTimeout", "30"}}},
    {"EdgeServerSwitchesItsFields", 6200, {{"EnableEdgeServer", "false"}, {"EnableSourceServer", "true"}},
     [](FakePageControls& c, PageSettings& p) {
         // The edge server's switch governs these five controls; the three of the source server
         // follow their own value and are open from the start.
         for (int id : {6207, 6208, 6209, 6210, 6211}) EXPECT_FALSE(c.IsEnabled(id)) << id;
         for (int id : {6213, 6214, 6215}) EXPECT_TRUE(c.IsEnabled(id)) << id;
         c.Click(p, 6206);
         for (int id : {6207, 6208, 6209, 6210, 6211}) EXPECT_TRUE(c.IsEnabled(id)) << id;
         // The port limit holds on this page too: 70000 is stored as 65535.
         c.SetText(6208, "70000");
     },
     {{"EnableEdgeServer", "true"}, {"SourceServerServicePort", "65535"}}},
    {"IrdTimeoutOn", 6300, {{"RealIrdTimeout", "60"}},
     [](FakePageControls& c, PageSettings&) {
         // With a timeout of 60 the control 6304 is open, while 6303 and 6301 stay closed.
         EXPECT_TRUE(c.IsEnabled(6304));
         EXPECT_FALSE(c.IsEnabled(6303));
         EXPECT_FALSE(c.IsEnabled(6301));
     },
     {{"RealIrdTimeout", "60"}}},
    {"EmptySegmentLengthLeavesTheOthersLoaded", 6400,
     {{"TsSegmentDuration", ""}, {"ConvServerPort", "8090"}, {"FileScanInterval", "10"}, {"EnableAutoConv", "true"}},
     [](FakePageControls& c, PageSettings&) {
         // The empty segment length must not keep the port, the interval and the switch from
         // loading.
         EXPECT_EQ(c.GetText(6402), "8090");
         EXPECT_EQ(c.GetText(6404), "10");
         // The empty value is not shown, so the 1 of the set-up stays in the field and the save
         // stores it in the model.
         EXPECT_EQ(c.GetText(6407), "1"); // as the number field was set up
         EXPECT_TRUE(c.IsChecked(6403));
     },
     {{"ConvServerPort", "8090"}, {"FileScanInterval", "10"}, {"TsSegmentDuration", "1"}}},
    {"IosOnWhileAutoTranscodingIsOff", 6400, {{"EnableIOS", "true"}, {"EnableAutoConv", "false"}},
     [](FakePageControls& c, PageSettings& p) {
         // The tick shows the model's value even while the box itself is closed.
         EXPECT_TRUE(c.IsChecked(6406));
         // Transcoding switches this whole group, including the iOS box 6406 with its own tick.
         for (int id : {6401, 6402, 6407, 6408, 6404, 6406, 6409, 6410}) EXPECT_FALSE(c.IsEnabled(id)) << id;
         c.Click(p, 6403);
         for (int id : {6401, 6402, 6407, 6408, 6404, 6406, 6409, 6410}) EXPECT_TRUE(c.IsEnabled(id)) << id;
         // Opening the group does not open this field, which depends on EnableFixedWH as well.
         EXPECT_FALSE(c.IsEnabled(6411)); // the fixed size is off
     },
     {{"EnableIOS", "true"}, {"EnableAutoConv", "true"}, {"EnableFixedWH", "false"}}},
    {"UserModeSwitchesTheAccount", 6500, {{"EnableUserMode", "false"}, {"EnableMediaAccess", "true"}},
     [](FakePageControls& c, PageSettings& p) {
         for (int id : {6502, 6503, 6504, 6505, 6506}) EXPECT_FALSE(c.IsEnabled(id)) << id;
         // Media access has its own switch and stays open while the account's controls are closed.
         for (int id : {6513, 6514, 6515}) EXPECT_TRUE(c.IsEnabled(id)) << id;
         c.Click(p, 6501);
         EXPECT_TRUE(c.IsEnabled(6504));
         // Emptied first, so that the name found after the click on 6505 must have been put there
         // by that click.
         c.SetText(6502, "");
         c.Click(p, 6505);
         EXPECT_FALSE(c.GetText(6502).empty());
         // One above the port limit, the smallest number that is replaced by 65535.
         c.SetText(6514, "65536");
     },
     {{"EnableUserMode", "true"}, {"MediaAccessServerPort", "65535"}}},
    {"AccessHttpTimeoutTickedWith30", 6700, {{"HttpTimeout", "0"}},
     [](FakePageControls& c, PageSettings& p) {
         // On this page 0 means off, and the field stays closed until the box is ticked.
         EXPECT_FALSE(c.IsChecked(6721));
         EXPECT_FALSE(c.IsEnabled(6722));
         c.Click(p, 6721);
         c.SetText(6722, "30");
     },
     {{"HttpTimeout", "30"}}},
    {"AccessHttpTimeoutClearedAgain", 6700, {{"HttpTimeout", "30"}},
     [](FakePageControls& c, PageSettings& p) {
         EXPECT_TRUE(c.IsChecked(6721));
         // The save stores "0" although the field held 30.
         c.Click(p, 6721);
     },
     {{"HttpTimeout", "0"}}},
    {"AccessNumbersAreStoredAsTyped", 6700, {{"RunNumOfThreads", "8"}},
     [](FakePageControls& c, PageSettings&) { c.SetText(6705, "500"); }, {{"RunNumOfThreads", "500"}}},
};

// Carries no state of its own; it gives the test one row of the table at a time.
class PageCaseTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageCaseTest, ShowsAndStores)
{
    const PageCase& test = GetParam();
    Pages pages;
    PageSettings& page = pages.Page(test.page);
    // The values go straight into the model, without a file, and before OnInit, which fills the
    // controls from them.
    for (const auto& [key, value] : test.loaded) {
        ConfigEntry* entry = page.Model().Find(key);
        // ASSERT ends the test here, because the pointer is used on the next line.
        ASSERT_NE(entry, nullptr) << key;
        entry->value = value;
    }
    FakePageControls controls(page.Layout());
    page.OnInit(controls);
    test.use(controls, page);
    std::string error;
    ASSERT_TRUE(page.Save(error)) << error;
    // Save moves the controls' values into the model, and that is where they are compared; no file
    // takes part.
    for (const auto& [key, value] : test.stored) EXPECT_EQ(page.Model().Find(key)->value, value) << key;
}

// Names each test after its row, so the names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Pages, PageCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ValueRulesTest, StoreLimitedNumber)
{
    // The rows sit on both sides of each rule: the limit itself is kept and one more is replaced.
    // Empty text and "abc" count as 0 and are kept as typed. Nine digits pass, while ten
    // characters take the limit even when their value is 1.
    const struct {
        const char* text;
        const char* limit;
        const char* stored;
    } cases[] = {
        {"65535", "65535", "65535"},   {"65536", "65535", "65535"}, {"70000", "65535", "65535"},
        {"8080", "65535", "8080"},     {"", "65535", ""},           {"abc", "65535", "abc"},
        {"200", "200", "200"},         {"201", "200", "200"},       {"123456789", "268435456", "123456789"},
        {"0000000001", "268435456", "268435456"}, // ten characters
        {"268435457", "268435456", "268435456"},
    };
    for (const auto& c : cases) {
        // A new entry for each row, so a value left from the row before cannot pass for a stored
        // one.
        ConfigEntry entry;
        ValueRules::StoreLimitedNumber(entry, c.text, c.limit);
        EXPECT_EQ(entry.value, c.stored) << c.text << " under " << c.limit;
    }
    ConfigEntry port;
    ValueRules::StorePort(port, "65536");
    EXPECT_EQ(port.value, "65535");
}

TEST(ValueRulesTest, TextsAreCutAtTheControlsLimit)
{
    // Of 300 characters the first 259 stay.
    EXPECT_EQ(ValueRules::TextValue(std::string(300, 'x')).size(), 259u);
    // The bytes pass through unchanged in both directions, shown with text outside ASCII.
    EXPECT_EQ(ValueRules::Utf8ToOem("媒体/直播"), "媒体/直播");
    EXPECT_EQ(ValueRules::OemToUtf8("媒体/直播"), "媒体/直播");
}

TEST(SpinFieldTest, ArrowsStepTheNumberInTheRange)
{
    // In this small layout 10 is the check box, 11 the number's text and 12 the arrows.
    PageLayout layout = LayoutBuilder(1).Number(10, 11, 12, "n", "", 0, 0, 40).Build();
    FakePageControls controls(layout);
    SpinField field;
    field.Setup(controls, 10, 11, 12, 1, 10);
    EXPECT_EQ(controls.GetText(11), "1"); // zero limited to the range
    EXPECT_EQ(controls.GetSpinPos(12), 1);
    // The step starts from the text and not from the position of the arrows: 5 becomes 4 though
    // the arrows stand at 1.
    controls.SetText(11, "5");
    field.OnArrow(); // down at the bottom: the control stays at 1
    EXPECT_EQ(controls.GetText(11), "4");
    controls.SetText(11, "1");
    field.OnArrow();
    EXPECT_EQ(controls.GetText(11), "1"); // not below the minimum
    controls.SetSpinPos(12, 3);           // two steps up
    field.OnArrow();
    EXPECT_EQ(controls.GetText(11), "3");
    controls.SetText(11, "10");
    // A step up from the maximum, which has to leave the text at 10.
    controls.SetSpinPos(12, 4);
    field.OnArrow();
    EXPECT_EQ(controls.GetText(11), "10"); // not above the maximum
    // Switching off clears the check box and closes both the text and the arrows.
    field.Enable(false);
    EXPECT_FALSE(controls.IsChecked(10));
    EXPECT_FALSE(controls.IsEnabled(11));
    EXPECT_FALSE(controls.IsEnabled(12));
}

// Checks the tables in both directions. First each control named by an entry is looked up on the
// entry's page and noted; then each editing control of the pages must be among those noted. A
// control added to a layout without an entry, or an entry with a wrong id, fails here.
TEST(ControlTablesTest, EveryEntryControlIsOnItsPageAndEveryEditingControlHasAKey)
{
    Pages pages;
    std::map<int, std::set<int>> keyed; // page -> the controls the model's entries name
    for (ConfigModel* model : std::initializer_list<ConfigModel*>{&pages.qrz, &pages.qrzas})
        for (const ConfigEntry& entry : model->Entries()) {
            for (int id : {entry.valueControl, entry.checkControl, entry.spinControl}) {
                // An entry may lack a value, check or arrow control, and that place is skipped.
                if (id == ConfigEntry::kNoControl) continue;
                const PageControl* control = pages.Page(entry.page).Layout().Find(id);
                EXPECT_NE(control, nullptr) << entry.key << ": control " << id << " on page " << entry.page;
                keyed[entry.page].insert(id);
            }
        }
    // The folder list is kept apart from the entries, so its control is looked up and noted
    // separately; otherwise the second half would report it as having no key.
    const FolderListEntry& folders = pages.qrz.Folders();
    EXPECT_NE(pages.Page(folders.page).Layout().Find(folders.valueControl), nullptr);
    keyed[folders.page].insert(folders.valueControl);

    // The kinds that hold input of the operator. Controls of other kinds are passed over below.
    const std::set<ControlKind> editing = {ControlKind::kCheck,  ControlKind::kRadio,     ControlKind::kEdit,
                                           ControlKind::kDigits, ControlKind::kMasked,    ControlKind::kMultiLine,
                                           ControlKind::kIpAddress, ControlKind::kCombo};
    for (auto& page : pages.all) {
        for (const PageControl& control : page->Layout().controls) {
            if (editing.count(control.kind) == 0 || control.id == 6107) continue; // the address ranges have no key
            // For a page without noted controls the index operator makes an empty set, so its
            // controls count 0 and fail as they should.
            EXPECT_EQ(keyed[page->Layout().id].count(control.id), 1u)
                << page->Name() << ": control " << control.id << " edits no key of the model";
        }
        // A binding names its key as text, so a misspelt one shows up here, and so does one whose
        // entry belongs to another page.
        for (const PageSettings::Binding& binding : page->Bindings()) {
            const ConfigEntry* entry = page->Model().Find(binding.key);
            ASSERT_NE(entry, nullptr) << page->Name() << ": " << binding.key;
            EXPECT_EQ(entry->page, page->Layout().id) << binding.key;
        }
    }
}

TEST(ControlTablesTest, PasswordAndTokensAreMasked)
{
    Pages pages;
    // Pairs of page and control: the password and the five token fields, which must not show their
    // text.
    const struct {
        int page, id;
    } masked[] = {{6500, 6504}, {6200, 6211}, {6200, 6215}, {6500, 6515}, {6700, 6710}, {6700, 6720}};
    for (const auto& m : masked) {
        const PageControl* control = pages.Page(m.page).Layout().Find(m.id);
        ASSERT_NE(control, nullptr) << m.id;
        EXPECT_EQ(control->kind, ControlKind::kMasked) << m.id;
    }
}

TEST(ControlTablesTest, ToolTipsComeFromTheStringTable)
{
    Pages pages;
    const auto tips = pages.Page(6100).ToolTips();
    // Gives empty text for a control without a tip, so a missing tip is reported as a difference
    // in the texts.
    const auto tip = [&](int id) {
        for (const auto& [control, text] : tips)
            if (control == id) return text;
        return std::string();
    };
    EXPECT_EQ(tip(6101), "使用本地IP作为服务器的绑定地址。");
    EXPECT_EQ(tip(6139), "设置是否启用超时不活动连接自动关闭功能。");
    EXPECT_EQ(pages.Page(6700).ToolTips().size(), 23u); // every control of the access page but none else
}

TEST(BasicPageTest, ChineseFolderSurvivesAndWithoutFoldersNothingSaves)
{
    Pages pages;
    pages.qrz.Folders().values[0] = "/srv/媒体库/直播";
    pages.qrz.Folders().values[1] = "/srv/录像";
    // The cast is needed for AddFolder and holds because the page with id 6100 is made as a
    // QRZCoreSettings.
    QRZCoreSettings& page = static_cast<QRZCoreSettings&>(pages.Page(6100));
    FakePageControls controls(page.Layout());
    page.OnInit(controls);
    // The list shows the folders in the order of the model, with their names unchanged.
    EXPECT_EQ(controls.GetItems(6110), (std::vector<std::string>{"/srv/媒体库/直播", "/srv/录像"}));
    page.AddFolder("/srv/新的");
    std::string error;
    ASSERT_TRUE(page.Save(error));
    EXPECT_EQ(pages.qrz.Folders().values[0], "/srv/媒体库/直播");
    // The added folder takes index 2, the first free place after the two loaded ones.
    EXPECT_EQ(pages.qrz.Folders().values[2], "/srv/新的");
    EXPECT_EQ(pages.qrz.Folders().Count(), 3u);

    // Twenty folders: the add button goes off.
    for (int i = 3; i < 20; ++i) page.AddFolder("/f" + std::to_string(i));
    // Three folders were there and the loop adds seventeen, numbered 3 to 19, which makes twenty.
    EXPECT_FALSE(controls.IsEnabled(6111));

    Pages empty;
    // Takes away the folder the constructor sets, leaving the list empty.
    empty.qrz.Folders().values[0].clear();
    // A port that would appear in its field if loading went on; the check below expects the field
    // to be empty.
    empty.qrz.Find("RtmpServicePort")->value = "1935";
    PageSettings& bare = empty.Page(6100);
    FakePageControls bareControls(bare.Layout());
    bare.OnInit(bareControls);
    EXPECT_EQ(bareControls.GetText(6136), ""); // nothing loads after the empty list
    EXPECT_FALSE(bare.Save(error));
    // The reason names the key of the folder list.
    EXPECT_NE(error.find("RtmpMediaFileFolder"), std::string::npos);
}

// A core server's file with the account's items and, when given, the stored-password key.
std::string WriteAccountFile(const std::string& folder, const char* key, const char* password)
{
    const std::string path = folder + "/QRZ_Configure.xml";
    // The stream is closed when the function returns, so callers can load the file at once.
    std::ofstream file(path);
    // The folder item is there because the basic page neither loads nor saves with an empty folder
    // list.
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ConfigurationRoot>\n<ServerRoot>\n"
         << "<PrefListItem name=\"RtmpMediaFileFolder\" type=\"CharArray\"><ValueItem>/srv</ValueItem></PrefListItem>\n"
         << "<PrefItem name=\"EnableUserMode\" type=\"Bool16\">true</PrefItem>\n"
         << "<PrefItem name=\"Password\" type=\"CharArray\">" << password << "</PrefItem>\n";
    // A null key leaves the item out altogether, which is different from an item with empty text.
    if (key != nullptr) file << "<PrefItem name=\"StoredPasswordKey\" type=\"CharArray\">" << key << "</PrefItem>\n";
    file << "</ServerRoot>\n</ConfigurationRoot>\n";
    return path;
}

// The general page open on such a file, its log kept.
struct AccountPage {
    // The order of the members matters: the page is built over the model and the controls from the
    // page's layout.
    NW::test::TempFolder dir;
    QRZConfigModel model;
    QRZMiscSettings page{model};
    std::vector<std::string> log;
    FakePageControls controls{page.Layout()};

    explicit AccountPage(const char* key)
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(model.Load(WriteAccountFile(dir.Path(), key, "")));
        EXPECT_TRUE(model.ReadValues());
        // Set before OnInit, so that lines logged while the page opens are kept too.
        page.SetLog([this](const std::string& line) { log.push_back(line); });
        page.OnInit(controls);
    }
};

TEST(PasswordBoxTest, TypedPasswordIsStoredUnderTheFilesKey)
{
    const char* key = "Installation-Key-24chars";
    AccountPage open(key);
    QRZConfigModel& model = open.model;
    QRZMiscSettings& page = open.page;
    FakePageControls& controls = open.controls;
    // With a key in the file there is nothing to report.
    EXPECT_TRUE(open.log.empty());
    controls.SetText(QRZMiscSettings::kPassword, "s3cret pass");
    std::string error;
    ASSERT_TRUE(page.Save(error)) << error;
    const std::string stored = model.Find("Password")->value;
    // The eleven characters typed take 32 in the file.
    EXPECT_EQ(stored.size(), 32u);
    std::string text;
    ASSERT_TRUE(StoredPassword(key).Decode(stored, text, error));
    EXPECT_EQ(text, "s3cret pass");
    // Decoding under the built-in key also reports success but gives other text, which shows that
    // the file's key was the one used.
    ASSERT_TRUE(StoredPassword(StoredPassword::DefaultKey()).Decode(stored, text, error));
    EXPECT_NE(text, "s3cret pass");

    // Loaded again, the box shows the password; an emptied box keeps the stored value.
    ASSERT_TRUE(model.WriteValues());
    page.Load();
    EXPECT_EQ(controls.GetText(QRZMiscSettings::kPassword), "s3cret pass");
    controls.SetText(QRZMiscSettings::kPassword, "");
    ASSERT_TRUE(page.Save(error));
    // The model's value becomes empty, and WriteValues leaves an item alone when its value is
    // empty, so the password in the file stays.
    EXPECT_EQ(model.Find("Password")->value, "");

    // A password the codec refuses stops the save with its reason.
    controls.SetText(QRZMiscSettings::kPassword, std::string(128, 'p'));
    EXPECT_FALSE(page.Save(error));
    EXPECT_FALSE(error.empty());
}

TEST(PasswordBoxTest, WithoutAKeyTheBuiltInKeyServesAndTheLogSaysSo)
{
    AccountPage open(nullptr);
    // Exactly one line, so the missing key is reported once while the page opens.
    ASSERT_EQ(open.log.size(), 1u);
    EXPECT_NE(open.log[0].find("StoredPasswordKey"), std::string::npos);
    std::string value, error, text;
    QRZMiscSettings& page = open.page;
    ASSERT_TRUE(page.EncryptPassword("pw", value, error));
    // Decoded here apart from the page, to show which key it used; the page then has to read back
    // its own value.
    ASSERT_TRUE(StoredPassword(StoredPassword::DefaultKey()).Decode(value, text, error));
    EXPECT_EQ(text, "pw");
    ASSERT_TRUE(page.DecryptPassword(value, text, error));
    EXPECT_EQ(text, "pw");
}

TEST(ApplyTest, FirstFailureEndsTheApplyWithItsReason)
{
    NW::test::TempFolder dir;
    QRZConfigModel model;
    const std::string path = WriteAccountFile(dir.Path(), nullptr, "");
    ASSERT_TRUE(model.Load(path));
    ASSERT_TRUE(model.ReadValues());
    QRZCoreSettings core(model);
    FakePageControls controls(core.Layout());
    core.OnInit(controls);
    std::string error;
    // The same page and model first apply without trouble, so each failure below comes from the
    // one thing changed before it.
    EXPECT_TRUE(ApplyPages({&core}, model, error)) << error;

    model.Folders().values[0].clear();
    EXPECT_FALSE(ApplyPages({&core}, model, error));
    // The reason of the page's save reaches the caller, naming the key of the empty list.
    EXPECT_NE(error.find("RtmpMediaFileFolder"), std::string::npos);

    // A file replaced by a folder cannot be written, for root too.
    model.Folders().values[0] = "/srv";
    std::filesystem::remove(path);
    // With a folder under the file's name, opening it for writing fails whatever the rights of the
    // user.
    std::filesystem::create_directory(path);
    EXPECT_FALSE(ApplyPages({&core}, model, error));
    // When the page saves but the file cannot be written, the reason is the one the model gives.
    EXPECT_EQ(error, model.GetSaveError());
    EXPECT_NE(error.find(path), std::string::npos);
}

TEST(RestartTest, OnlyThisMachinesServicesOfTheWrittenFile)
{
    FakeServiceManager manager;
    std::vector<std::string> log;
    // The log lines are collected; the second callback has nothing to do here.
    ServiceControl control(manager, {[&](const std::string& line) { log.push_back(line); },
                                     [](const std::string&, const std::string&) {}});
    control.SetPolling(1, 1000);
    // The first service is the one to restart. The others each differ from it in one respect that
    // must rule them out: the folder, the program, or the machine.
    manager.Add("", "QRZ.service", "/opt/a/QRZMaster", "Server A", State::kRunning);
    manager.Add("", "QRZB.service", "/opt/b/QRZMaster", "Server B", State::kRunning);
    manager.Add("", "QRZAS.service", "/opt/a/QRZAS", "Access", State::kRunning);
    manager.Add("\\\\SRV1", "QRZ.service", "/opt/a/QRZMaster", "Remote", State::kRunning);
    // The control is on the other machine when the restart is asked for, and still the local
    // service must be the one restarted.
    ASSERT_TRUE(control.ConnectMachine("\\\\SRV1"));
    // Drops the calls made while connecting, so that what follows belongs to the restart.
    manager.Calls().clear();
    ASSERT_TRUE(RestartConfiguredServices(control, "/opt/a/Config/QRZ_Configure.xml"));
    // Keeps the calls that change a service and leaves out the queries between them. Their order
    // is compared too: stop comes before start.
    std::vector<std::string> changes;
    for (const std::string& call : manager.Calls())
        if (call.rfind("start", 0) == 0 || call.rfind("stop", 0) == 0) changes.push_back(call);
    EXPECT_EQ(changes, (std::vector<std::string>{"stop  QRZ.service", "start  QRZ.service"}));

    // With the service manager down the restart has to report failure.
    manager.SetDown(true);
    EXPECT_FALSE(RestartConfiguredServices(control, "/opt/a/Config/QRZ_Configure.xml"));
}

TEST(WindowPlacementTest, WindowsComeBackOntoTheScreen)
{
    // The work area ends 40 pixels above the screen's lower edge, which tells the two rectangles
    // apart: the window at 1075 lies below the bound of 1063 and moves up by 1475 less 1040, that
    // is 435, to 640.
    const ScreenRect screen{0, 0, 1920, 1080}, work{0, 0, 1920, 1040};
    const struct {
        ScreenRect window;
        int left, top;
    } cases[] = {
        {{100, 100, 600, 500}, 100, 100},       // on the screen: stays
        {{1910, 100, 2410, 500}, 1420, 100},    // off to the right: its right edge at the work area's
        {{-600, 100, -100, 500}, 0, 100},       // off to the left: at the work area's left edge
        {{100, 1075, 600, 1475}, 100, 640},     // below
        {{100, -500, 600, -100}, 100, 0},       // above
        {{1890, 100, 2390, 500}, 1890, 100},    // the caption still reachable: stays
    };
    for (const auto& c : cases) {
        int left = 0, top = 0;
        // With a caption of 17 the right-hand bound is 1903, so 1910 is moved and 1890 stays. At
        // the left and the top a window moves when its far edge lies before 17, as -100 does.
        KeepOnVirtualScreen(c.window, screen, work, 17, left, top);
        EXPECT_EQ(left, c.left) << c.window.left << "," << c.window.top;
        EXPECT_EQ(top, c.top) << c.window.left << "," << c.window.top;
    }
}

} // namespace
