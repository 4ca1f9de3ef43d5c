#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

#include "platform/bundle.h"

namespace bx::platform {

// Where the program finds its bundle, the user's home and the temporary write location. Tests
// build their own so that nothing touches the real home, /tmp or /Library.
struct Environment {
    Bundle bundle;
    std::string homeDirectory;  // without a trailing slash
    // Where each save makes a fresh private folder for the file it hands to the scripts, with a
    // trailing slash.
    std::string writeDirectory = "/tmp/";
    // A preset that stands in for the bundle's initial configuration (the unattended runs'
    // --config); nothing for the bundle's own.
    std::optional<std::string> initialConfiguration;
    // That preset's settings as the run read them, once, from the file it checked: when set, they
    // are the initial configuration and the file above is only named.
    std::optional<std::map<std::string, std::string>> initialSettings;
    // The user's login name: the user level of the managed preferences is filed under it.
    std::string userName;
    // The folder that stands for "/" where "Library/Managed Preferences/" is looked for, and the
    // user who must own the managed preferences and every folder from there down to them: root
    // on a real system; tests give a folder and the user of their own.
    std::string systemRoot = "/";
    uid_t managedPreferencesOwner = 0;

    // The running program's bundle, the home, the user's name and the temporary folder
    // (temporaryWriteDirectory). An ordinary user's home is $HOME (or the password database). Run
    // as root, the home and the name always come from the password database: under sudo those of
    // the user who ran sudo (sudoInvokingUser), whose preferences these are, otherwise root's own,
    // never a $HOME that `su -m` or a login hook carried over from a user.
    static Environment current();
};

// The folder in which the saves make their private folders: "/tmp/" on Linux, the user's own
// temporary folder on macOS. With a trailing slash.
std::string temporaryWriteDirectory();

// The user who ran sudo, when the program runs as root through sudo: SUDO_UID, taken only when
// it is a plain number. Whoever sets a root program's environment is root already.
std::optional<uid_t> sudoInvokingUser();

}  // namespace bx::platform
