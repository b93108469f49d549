#pragma once
// The identity a child of the master runs under: the user, its primary group and its other
// groups, looked up before the child is made (the child only switches to them).
#include <sys/types.h>

#include <string>
#include <vector>

namespace QRZMaster {

struct ChildAccount {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;

    // 0, or the errno of the failure (ENOENT for an unknown user).
    static int Lookup(const std::string& name, ChildAccount& account);
    static int Lookup(uid_t uid, ChildAccount& account);
};

} // namespace QRZMaster
