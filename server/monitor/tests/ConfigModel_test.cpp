// The configuration models on files shaped like the shipped ones: what they read, what they
// write back and what they leave as it is, a failed save, and the choice of file and model.
#include "ConfigModel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "OpenServiceConfiguration.h"
#include "QRZASConfigModel.h"
#include "QRZConfigModel.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are in the file. A file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts the lines in sorted order without their indentation, so two files compare by content
// whatever the order or depth of their lines. Repeated lines are kept as often as they occur, and
// blank ones count as empty strings.
std::multiset<std::string> TrimmedLines(const std::string& text)
{
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        size_t start = line.find_first_not_of(" \t");
        lines.insert(start == std::string::npos ? "" : line.substr(start));
    }
    return lines;
}

// Lines of a that b lacks, counted.
std::multiset<std::string> Without(const std::multiset<std::string>& a, const std::multiset<std::string>& b)
{
    std::multiset<std::string> out;
    // set_difference needs sorted input, which a multiset gives, and it counts repeats: a line
    // found three times in a and once in b comes out twice.
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.begin()));
    return out;
}

// Gives each test its own temporary folder, as GoogleTest makes a new fixture object per test.
// Tests that save work on a copy, so the fixture files stay as they are.
class ConfigModelTest : public ::testing::Test {
protected:
    std::string Copy(const char* from, const char* name)
    {
        // The name may contain a subfolder, but that folder has to exist already.
        std::string path = m_dir.File(name);
        fs::copy_file(from, path, fs::copy_options::overwrite_existing);
        return path;
    }
    NW::test::TempFolder m_dir;
};

TEST_F(ConfigModelTest, ModelTablesInTheirOrder)
{
    QRZConfigModel qrz;
    // Counts and positions are both pinned, so an entry added, dropped or moved ahead of these
    // shows up here.
    ASSERT_EQ(qrz.Entries().size(), 55u);
    EXPECT_EQ(qrz.Entries()[1].key, "EnableManSetIP");
    EXPECT_EQ(qrz.Entries()[2].key, "RtmpBindIPAddr");
    EXPECT_EQ(qrz.Entries()[54].key, "FixedHeight");
    EXPECT_EQ(qrz.Find("EnableIOS")->checkControl, 6403);
    EXPECT_EQ(qrz.Find("MaximumConnections")->spinControl, 6114);
    // This entry exists in the model although no control edits it.
    EXPECT_EQ(qrz.Find("EnableIPv6")->valueControl, ConfigEntry::kNoControl);
    EXPECT_EQ(qrz.Find("Password")->page, 6500);
    // The key of the stored password is not among the entries, and Find answers an unknown key
    // with null.
    EXPECT_EQ(qrz.Find("StoredPasswordKey"), nullptr);
    QRZASConfigModel qrzas;
    ASSERT_EQ(qrzas.Entries().size(), 13u);
    EXPECT_EQ(qrzas.Entries()[12].key, "HttpServerToken");
    EXPECT_EQ(qrzas.Find("RealHttpTimeout")->checkControl, 6714);
    // A new set-up keeps the values.
    qrz.Find("UserName")->value = "svc";
    qrz.SetUpEntries();
    EXPECT_EQ(qrz.Find("UserName")->value, "svc");
}

TEST_F(ConfigModelTest, ReadsItemsListsAndFolders)
{
    QRZConfigModel model;
    // Load parses the file and ReadValues then fills the entries from it, so the two are called in
    // this order.
    ASSERT_TRUE(model.Load(QRZ_FIXTURE));
    ASSERT_TRUE(model.ReadValues());
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"RtmpServicePort", "1935"},   // a list: its first value
        {"MaximumConnections", "1000"},
        {"RtmpAcceptInterval", ""},    // an item without text
        {"MediaAccessServerToken", "0"}, // a list whose first value is empty
        {"ConvServerHost", "127.0.0.1"},
        {"CdnTimeout", ""},            // no item in the file
    };
    // The key is printed with a failure to tell which row of the table it came from.
    for (const auto& c : cases) EXPECT_EQ(model.Find(c.key)->value, c.value) << c.key;
    EXPECT_EQ(model.Folders().Count(), 3u);
    EXPECT_EQ(model.Folders().values[2], "Extra");

    // A file with one folder after one with three: one folder.
    std::string one = m_dir.File("one.xml");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(one) << "<ConfigurationRoot><ServerRoot><PrefListItem name=\"RtmpMediaFileFolder\">"
                          "<ValueItem>Only</ValueItem></PrefListItem></ServerRoot></ConfigurationRoot>";
    // The same model is used again on purpose of the check below: folders left over from the first
    // file would raise the count above one.
    ASSERT_TRUE(model.Load(one));
    ASSERT_TRUE(model.ReadValues());
    EXPECT_EQ(model.Folders().Count(), 1u);
    EXPECT_EQ(model.Folders().values[0], "Only");
    // Keys the second file lacks keep their values.
    EXPECT_EQ(model.Find("MaximumConnections")->value, "1000");
}

TEST_F(ConfigModelTest, WritesOnlyTheEditedValues)
{
    std::string baseline = m_dir.File("baseline.xml"), edited = Copy(QRZ_FIXTURE, "edited.xml");
    {
        // TinyXML's printing of the file as it is.
        QRZConfigModel plain;
        // Saved without WriteValues, the copy differs from the fixture in layout alone. Compared
        // with it, the edited file shows the changed values and not the printer's new formatting.
        fs::copy_file(QRZ_FIXTURE, baseline);
        ASSERT_TRUE(plain.Load(baseline));
        ASSERT_TRUE(plain.Save());
    }
    QRZConfigModel model;
    ASSERT_TRUE(model.Load(edited));
    // The entries are filled from the file before the edits, so WriteValues finds the file's own
    // values in the ones left alone.
    ASSERT_TRUE(model.ReadValues());
    model.Find("RtmpServicePort")->value = "2000";
    model.Find("RtmpAcceptInterval")->value = "5";      // an empty item gets the text
    model.Find("MediaAccessServerToken")->value = "tok"; // so does an empty first child
    model.Find("MaximumConnections")->value = "";       // emptied: the file's value stays
    model.Find("SpeedBurstTolerance")->value = "77";    // no control: not written
    model.Find("CdnTimeout")->value = "33";             // not in the file: not added
    // The fixture has three folders, so index 3 is the first free place and the file has to gain
    // an item for it.
    model.Folders().values[3] = "/srv/fourth";
    ASSERT_TRUE(model.WriteValues());
    ASSERT_TRUE(model.Save());

    // Needs xmllint on the search path; exit status 0 means that the result is well-formed XML.
    EXPECT_EQ(std::system(("xmllint --noout '" + edited + "'").c_str()), 0);
    std::multiset<std::string> before = TrimmedLines(ReadFile(baseline)), after = TrimmedLines(ReadFile(edited));
    // Four of the edits reach the file: the port, the interval, the token and the new folder. The
    // emptied value, the one without a control and the one without an item leave no trace.
    EXPECT_EQ(Without(after, before), (std::multiset<std::string>{
                                          "<ValueItem>2000</ValueItem>",
                                          "<PrefItem name=\"RtmpAcceptInterval\" type=\"UInt32\">5</PrefItem>",
                                          "<ValueItem>tok</ValueItem>",
                                          "<ValueItem>/srv/fourth</ValueItem>",
                                      }));
    // Three lines go while four come, because the fourth folder is added and replaces nothing.
    EXPECT_EQ(Without(before, after).size(), 3u) << "the old port, the empty item and the empty value";
    EXPECT_EQ(ReadFile(edited).find("CdnTimeout"), std::string::npos);
    // TinyXML prints four spaces per level: the list values stand at the third.
    EXPECT_NE(ReadFile(edited).find("\n            <ValueItem>9318</ValueItem>"), std::string::npos);

    // A second model reads the result, so the values compared come from the file and not from the
    // memory of the first one.
    QRZConfigModel reread;
    ASSERT_TRUE(reread.Load(edited));
    ASSERT_TRUE(reread.ReadValues());
    EXPECT_EQ(reread.Find("RtmpServicePort")->value, "2000");
    EXPECT_EQ(reread.Find("MaximumConnections")->value, "1000");
    // Still the file's 500, although the model held 77 when it was written.
    EXPECT_EQ(reread.Find("SpeedBurstTolerance")->value, "500");
    EXPECT_EQ(reread.Folders().Count(), 4u);
    EXPECT_EQ(reread.Folders().values[3], "/srv/fourth");
}

TEST_F(ConfigModelTest, ShippedAccessServiceFileRoundTrips)
{
    // Works on a copy, as the test saves over the file it loads.
    std::string path = Copy(QRZAS_SHIPPED, "QRZAS_Configure.xml");
    QRZASConfigModel model;
    ASSERT_TRUE(model.Load(path));
    ASSERT_TRUE(model.ReadValues());
    EXPECT_EQ(model.Find("HttpServerPort")->value, "8080");
    // An empty token reads as "0". The last check of this test makes sure that this 0 is not
    // written into the file.
    EXPECT_EQ(model.Find("HttpServerToken")->value, "0");
    model.Find("HttpServerPort")->value = "18080";
    model.Find("RealHttpTimeout")->value = "7200";
    ASSERT_TRUE(model.WriteValues());
    ASSERT_TRUE(model.Save());
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
    QRZASConfigModel reread;
    ASSERT_TRUE(reread.Load(path));
    ASSERT_TRUE(reread.ReadValues());
    EXPECT_EQ(reread.Find("HttpServerPort")->value, "18080");
    EXPECT_EQ(reread.Find("RealHttpTimeout")->value, "7200");
    EXPECT_EQ(reread.Find("RunNumOfThreads")->value, "2");
    // A value that was not edited is still there after the save.
    EXPECT_NE(ReadFile(path).find("<ValueItem>8081</ValueItem>"), std::string::npos);
    // The empty tokens stay empty.
    EXPECT_EQ(ReadFile(path).find("<ValueItem>0</ValueItem>"), std::string::npos);
}

TEST_F(ConfigModelTest, BadFilesAndAFailedSave)
{
    QRZConfigModel model;
    std::string broken = m_dir.File("broken.xml"), empty = m_dir.File("empty.xml");
    // The elements are left open, so the parser has to refuse the file.
    std::ofstream(broken) << "<ConfigurationRoot><ServerRoot>";
    std::ofstream(empty) << "<?xml version=\"1.0\"?>\n<!-- nothing -->\n";
    EXPECT_FALSE(model.Load(m_dir.File("missing.xml")));
    EXPECT_FALSE(model.Load(broken));
    // The result of Load is left unchecked for a file without a root element; what counts is that
    // reading and writing values then both fail.
    model.Load(empty);
    EXPECT_FALSE(model.ReadValues());
    EXPECT_FALSE(model.WriteValues());

    // The file cannot be written: the save says so.
    std::string folder = m_dir.File("sub");
    fs::create_directories(folder);
    std::string path = Copy(QRZ_FIXTURE, "sub/QRZ_Configure.xml");
    ASSERT_TRUE(model.Load(path));
    // The document is already in memory, so removing the folder after Load makes the save itself
    // fail.
    fs::remove_all(folder);
    EXPECT_FALSE(model.Save());
    // The reason has to name the path, so the operator can tell which file was not written.
    EXPECT_NE(model.GetSaveError().find(path), std::string::npos) << model.GetSaveError();
    // A model that has loaded nothing fails to save as well, and gives a reason.
    QRZASConfigModel unopened;
    EXPECT_FALSE(unopened.Save());
    EXPECT_FALSE(unopened.GetSaveError().empty());
}

TEST_F(ConfigModelTest, ServiceProgramChoosesFileAndModel)
{
    fs::create_directories(m_dir.File("Config"));
    // The file of the other model is left out, which separates choosing a model from loading its
    // file.
    Copy(QRZ_FIXTURE, "Config/QRZ_Configure.xml");
    const std::string folder = m_dir.Path() + "/";
    // A null machine stands for this machine's own name, which has to count as local just as the
    // empty one does. The second row also shows that upper or lower case and an extension of the
    // program do not matter. The last two rows expect no model: one for its program, one for its
    // machine.
    const struct {
        const char* program;
        const char* machine;
        ConfigModel* model;
        const char* file;
    } cases[] = {
        {"QRZMaster", "", &QRZConfigModel::Instance(), "Config/QRZ_Configure.xml"},
        {"qrzmaster.bin", nullptr, &QRZConfigModel::Instance(), "Config/QRZ_Configure.xml"},
        {"QRZAS", "", &QRZASConfigModel::Instance(), "Config/QRZAS_Configure.xml"},
        {"QRZCore", "", nullptr, nullptr},
        {"QRZMaster", "\\\\SRV1", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        OpenedConfiguration opened;
        std::string machine = c.machine != nullptr ? c.machine : LocalMachineName();
        // The result says that a model fits the program, opened.loaded that its file was read:
        // QRZAS is chosen here though its file is missing.
        bool chosen = OpenServiceConfiguration("QRZ", folder + c.program, machine, opened);
        EXPECT_EQ(chosen, c.model != nullptr) << c.program;
        // Compared by address, so the shared instance itself has to come back and not an equal
        // model.
        EXPECT_EQ(opened.model, c.model) << c.program;
        if (c.model == nullptr) continue;
        EXPECT_EQ(opened.path, folder + c.file);
        // The QRZ file exists here, the QRZAS one does not.
        EXPECT_EQ(opened.loaded, c.model == &QRZConfigModel::Instance()) << c.program;
    }
    OpenedConfiguration remote;
    EXPECT_FALSE(OpenServiceConfiguration("QRZ", folder + "QRZMaster", "\\\\SRV1", remote));
    EXPECT_NE(remote.error.find("SRV1"), std::string::npos) << remote.error;
    // Opening also reads the values into the shared instance, and the refused remote attempt
    // leaves them there.
    EXPECT_EQ(QRZConfigModel::Instance().Find("RtmpServicePort")->value, "1935");
}

} // namespace
