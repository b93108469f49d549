/*
 * Fills a ChildAccount from the system's user and group databases. Both Lookup overloads hand
 * their reentrant getpw call to Find, which copies the entry and then collects the groups.
 */
#include "ChildAccount.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

namespace QRZMaster {

namespace {

// getpwnam_r or getpwuid_r through one buffer.
template <typename Key, typename Call>
int Find(Key key, Call call, ChildAccount& account)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    int result = call(key, &entry, buffer.data(), buffer.size(), &found);
    // An unknown user can come back as result 0 with no entry, hence ENOENT.
    if (found == nullptr) return result != 0 ? result : ENOENT;
    account.name = entry.pw_name;
    account.uid = entry.pw_uid;
    account.gid = entry.pw_gid;
    int count = 64;
    account.groups.assign(static_cast<size_t>(count), 0);
    // With more than 64 groups this call fails but sets count to the number needed, so the second
    // try has room.
    if (getgrouplist(entry.pw_name, entry.pw_gid, account.groups.data(), &count) < 0) {
        account.groups.assign(static_cast<size_t>(count), 0);
        if (getgrouplist(entry.pw_name, entry.pw_gid, account.groups.data(), &count) < 0) return EINVAL;
    }
    account.groups.resize(static_cast<size_t>(count));
    return 0;
}

} // namespace

int ChildAccount::Lookup(const std::string& name, ChildAccount& account)
{
    return Find(name.c_str(), getpwnam_r, account);
}

int ChildAccount::Lookup(uid_t uid, ChildAccount& account) { return Find(uid, getpwuid_r, account); }

} // namespace QRZMaster
