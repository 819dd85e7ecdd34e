// Keeps the tests' settings files out of the user's own data folder: the whole test program
// gets a private XDG_DATA_HOME, and ScopedDataHome gives a block (and the child processes it
// starts) an empty one.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

namespace velmora_test {

class ScopedDataHome {
public:
    ScopedDataHome() : _previous(qgetenv("XDG_DATA_HOME"))
    {
        _folder.setAutoRemove(true);
        qputenv("XDG_DATA_HOME", _folder.path().toUtf8());
    }
    ~ScopedDataHome() { qputenv("XDG_DATA_HOME", _previous); }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

    QString path() const { return _folder.path(); }

private:
    QByteArray _previous;
    QTemporaryDir _folder{QDir::tempPath() + QStringLiteral("/velmora-data-XXXXXX")};
};

// Made once per test program, before main; child processes of death tests keep their
// parent's folder (the marker says it is already private).
struct PrivateDataHome {
    PrivateDataHome()
    {
        if (qEnvironmentVariableIsEmpty("VELMORA_TEST_PRIVATE_DATA_HOME")) {
            home = new ScopedDataHome();
            qputenv("VELMORA_TEST_PRIVATE_DATA_HOME", "1");
        }
    }
    ~PrivateDataHome() { delete home; }
    ScopedDataHome* home = nullptr;
};

inline const PrivateDataHome private_data_home;

}  // namespace velmora_test
