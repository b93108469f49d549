// The master's children under accounts: a named account checked through PAM (as root, with an
// account made and removed here), the refusal without root, and the wait for a console user.
#include <gtest/gtest.h>

#include <pwd.h>

#include <cstdlib>

#include "ConsoleSession.h"
#include "MasterProcess.h"
#include "StoredPassword.h"

namespace {

using namespace MasterTest;

const std::string kKey = "Account-Test-Key-24chars";

std::string Item(const char* name, const std::string& value, const char* type)
{
    return std::string("<PrefItem name=\"") + name + "\" type=\"" + type + "\">" + value + "</PrefItem>\n";
}

std::string ListItem(const char* name, const std::string& value)
{
    return std::string("<PrefListItem name=\"") + name + "\" type=\"CharArray\"><ValueItem>" + value +
           "</ValueItem></PrefListItem>\n";
}

std::string UserModeConfig(const std::string& user, const std::string& password)
{
    std::string value, error;
    if (!password.empty()) {
        EXPECT_TRUE(StoredPassword(kKey).Encode(password, value, error)) << error;
    }
    return Item("EnableUserMode", "true", "Bool16") + Item("StoredPasswordKey", kKey, "CharArray") +
           ListItem("DomainToRun", ".") + ListItem("UserName", user) + ListItem("Password", value);
}

// An account of its own for one test, removed at the end.
class ThrowawayAccount {
public:
    ThrowawayAccount() : m_name("qrzt" + std::to_string(getpid()))
    {
        m_made = std::system(("useradd -M -s /usr/sbin/nologin " + m_name + " 2>/dev/null").c_str()) == 0;
        if (passwd* entry = getpwnam(m_name.c_str())) m_uid = entry->pw_uid;
    }
    ~ThrowawayAccount()
    {
        if (m_made) std::system(("userdel " + m_name + " 2>/dev/null").c_str());
    }
    bool SetPassword(const std::string& password) const
    {
        return std::system(("echo '" + m_name + ":" + password + "' | chpasswd").c_str()) == 0;
    }
    bool IsMade() const { return m_made; }
    const std::string& Name() const { return m_name; }
    uid_t Uid() const { return m_uid; }

private:
    std::string m_name;
    bool m_made = false;
    uid_t m_uid = 0;
};

class QRZMasterAccountsTest : public MasterFolderTest {
protected:
    // The account's children write their logs into the folder.
    void GiveFolderTo(const ThrowawayAccount& account)
    {
        std::string command = "chown -R " + account.Name() + " '" + m_folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
};

TEST_F(QRZMasterAccountsTest, NamedAccountRunsTheChildrenOnceTheLogonSucceeds)
{
    if (geteuid() != 0) GTEST_SKIP() << "making an account needs root";
    ThrowawayAccount account;
    ASSERT_TRUE(account.IsMade());
    ASSERT_TRUE(account.SetPassword("Other-Pass-1"));
    GiveFolderTo(account);
    WriteConfig(UserModeConfig(account.Name(), "Right-Pass-2"));
    StartMaster();
    // The stored password is not the account's: a logon failure every 5 s, no child.
    const std::string failure = "Failed to logon as user : " + account.Name() + "[Error code : ";
    ASSERT_TRUE(WaitUntil([&] { return LogCount(failure) >= 2; }, 15000ms)) << Log();
    EXPECT_EQ(Child("QRZCore"), 0);
    ASSERT_TRUE(account.SetPassword("Right-Pass-2"));
    ASSERT_TRUE(WaitChild("QRZCore", 15000ms));
    ASSERT_TRUE(WaitChild("QRZConv"));
    for (const char* name : {"QRZCore", "QRZConv"}) {
        ProcessInfo child;
        ASSERT_TRUE(Info(Child(name), child));
        EXPECT_EQ(child.uid, account.Uid()) << name;
    }
    // The core server, running as the account, reaches the master's endpoint.
    struct stat info{};
    ASSERT_EQ(stat((m_runtime.Folder() + "/QRZMasterCommandWindow").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    EXPECT_TRUE(Listening());
    EXPECT_EQ(StopMaster(), 0);
}

TEST_F(QRZMasterAccountsTest, NamedAccountIsRefusedWithoutRoot)
{
    std::unique_ptr<ThrowawayAccount> account;
    uid_t runAs = static_cast<uid_t>(-1);
    if (geteuid() == 0) {
        // Root runs the master as an ordinary account.
        account = std::make_unique<ThrowawayAccount>();
        ASSERT_TRUE(account->IsMade());
        GiveFolderTo(*account);
        chmod(m_runtime.Folder().c_str(), 0777);
        runAs = account->Uid();
    }
    WriteConfig(UserModeConfig("root", "anything"));
    StartMaster(runAs);
    // Error lines reach the file at once.
    ASSERT_TRUE(WaitUntil([&] { return LogCount("User mode needs the master to run as root") >= 3; }, 5000ms))
        << Log();
    EXPECT_TRUE(Children(m_master).empty());
    EXPECT_EQ(StopMaster(1000ms), 0);
}

// An empty Password with EnableUserMode: the children are the console user's. Without a
// desktop session the keepers wait, and the stop still ends the master at once.
// Realtime: the stop within 1 s of wall time; run few at a time, the master ends at once when scheduled.
TEST_F(QRZMasterAccountsTest, ConsoleUserModeWaitsForASession)
{
    uid_t console = 0;
    if (QRZMaster::ConsoleSession::ActiveUser(console) == 0) GTEST_SKIP() << "a desktop session is active";
    WriteConfig(UserModeConfig("someone", ""));
    StartMaster();
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(Children(m_master).empty());
    auto stopAt = std::chrono::steady_clock::now();
    EXPECT_EQ(StopMaster(2000ms), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 1000ms);
    EXPECT_EQ(LogCount("No user is logged on at seat0"), 3u) << Log();
}

} // namespace
