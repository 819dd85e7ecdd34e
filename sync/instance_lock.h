// An exclusive lock on one file, the single-instance guard's hold on the machine.
//
// The lock belongs to the open file (an open file description lock): it conflicts with every
// other holder, in another process or in this one, the kernel lets go of it when the process
// ends however it ends (a killed instance leaves nothing to clear), and it is found by the
// file's exact name. System V keys, which Qt's shared memory and system semaphores use here,
// are made by ftok from 16 bits of a file's inode and 8 of its device, so another program's
// key can be ours. A process forked from the holder shares the open file until it closes it;
// release() unlocks before closing, so such a child never keeps the lock. The file itself
// stays: removed while another start opens it, it would become two files, each locked.
#pragma once

#include <string>

class InstanceLock
{
public:
    enum class Claim {
        Taken,          // this object holds the lock now
        HeldElsewhere,  // another holder has it
        Unavailable,    // the file could not be opened or locked
    };

    explicit InstanceLock(std::string path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates the file when it is missing and takes the lock; never waits.
    Claim claim();
    // Lets go of the lock; does nothing when it is not held.
    void release();
    bool held() const { return _fd >= 0; }
    const std::string& path() const { return _path; }

    // Whether some open file holds the lock on path, this process's own included.
    static bool is_held(const std::string& path);

private:
    std::string _path;
    int _fd = -1;
};
