// An exclusive lock on one file, the single-instance guard's hold on the machine.
//
// The lock belongs to the open file (an open file description lock): it conflicts with every
// other holder, in another process or in this one, the kernel lets go of it when the process
// ends however it ends (a killed instance leaves nothing to clear), and it is found by the
// file's exact name. A process forked from the holder shares the open file until it closes it;
// release() unlocks before closing, so such a child never keeps the lock. The file itself
// stays: removed while another start opens it, it would become two files, each locked.
//
// Only a file of this account's own, in a folder of its own that no other account may enter, is
// locked: a name in a folder that others write to could be taken, or made unusable, by anyone.
// The file carries the sticky bit, which tells the clean-ups of runtime and temporary folders
// (systemd-tmpfiles among them) to leave it however old it is.
#pragma once

#include <string>

class InstanceLock
{
public:
    enum class Claim {
        Taken,          // this object holds the lock now
        HeldElsewhere,  // another holder has it
        Unavailable,    // the file is not this account's own, or could not be opened or locked
    };

    InstanceLock(std::string folder, std::string name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates the file when it is missing and takes the lock; never waits.
    Claim claim();
    // Lets go of the lock; does nothing when it is not held.
    void release();
    bool held() const { return _fd >= 0; }
    std::string path() const { return _folder + "/" + _name; }
    // Why the last claim was Unavailable; empty after any other outcome.
    const std::string& failure() const { return _failure; }

    // Whether some open file holds the lock on path, this process's own included.
    static bool is_held(const std::string& path);

private:
    Claim unavailable(std::string why);

    std::string _folder;
    std::string _name;
    std::string _failure;
    int _fd = -1;
};
